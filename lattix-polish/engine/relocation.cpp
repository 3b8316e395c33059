// Relocation of free vertices: optpo1, optpo2, optlen and the parabola kernel.
#include "engine/Relocation.h"

namespace polish {

int optpo1(WorkMesh*, int, double, double, int*) { return 0; }
int optlen(WorkMesh*, int, double, double, int*) { return 0; }
int optpo2(WorkMesh*, double, double, double, int*) { return 0; }
int opticu(WorkMesh*) { return 0; }
int line_parabola(const double[3], const double[3], const double[3], double[3], double[3],
                  double[2]) {
    return 0;
}

}  // namespace polish
