// Volume proximity through the tetrahedral mesher.
#include "engine/VolumeProximity.h"
#include "messages/Messages.h"

namespace polish {

int apply_volume_proximity(WorkMesh* /*mesh*/) {
    prierr(KIND_WARNING, 2001, -1);
    return 1;
}

}  // namespace polish
