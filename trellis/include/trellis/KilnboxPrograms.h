// Where the engine finds the meshing family's programs: the "Kilnbox" folder beside the
// folder of its libraries, or $MOLVEX_KILNBOX (win::KilnboxFolder). Every launcher of a family
// program looks its program up here.
#pragma once

#include "mfc/String.h"

/// File name of the adaptive surface remesher.
constexpr const char* kAdaptiveRemesherProgram = "reshapex";

/// Full path of the family program `name`; the file need not exist.
CString GetKilnboxProgramPath(const char* name);
