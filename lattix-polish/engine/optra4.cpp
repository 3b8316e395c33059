// The final optimisation pass.
#include "engine/FinalPass.h"

namespace polish {

int optra4(WorkMesh*, int) { return 1; }

}  // namespace polish
