// `molvex surface`: the surface meshes of the bodies of a CAD file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DefaultSizes.h"
#include "SurfaceHost.h"
#include "geoweave/CadReader.h"
#include "mfc/Array.h"

class CSurfaceData;
class CView;
class IGES_GUI;

/// What one run meshed, summed over its bodies (for measuring the command).
struct SurfaceSummary {
    size_t triangles = 0;
    double smallestAngle = 0;  ///< degrees
    double shareAbove20 = 0;   ///< percent of the triangles whose smallest angle is above 20
    double size = 0;           ///< the element size used (the smallest of them), millimetres
};

/// Runs the command with the arguments after "surface". Returns the process exit status: 0
/// when every body was meshed and written, 1 with a one-line message on standard error for a
/// file that cannot be read or a body left unmeshed (the others are still written), 2 for a
/// wrong argument. `summary`, when given, receives what was meshed.
int RunSurfaceCommand(int argc, char** argv, SurfaceSummary* summary = nullptr);

/// The usage line of the command.
extern const char kSurfaceUsage[];

/// For a process that ends once the command returns: the meshes of a run that ends normally
/// are left to the process's end instead of being freed one object at a time, which on a
/// large assembly takes longer than meshing some of its bodies. They stay reachable from a
/// process-wide list. Builds with AddressSanitizer free them as before: the model's pools go
/// back to the system at exit, and what their objects hold would be reported as leaked.
void LeaveSurfaceMeshesToProcessEnd();

/// What the jobs that mesh a CAD part share (the runner job meshes its part as this one does).
/// Failures are molvex_volume::CommandError with the job's one-line message.
namespace molvex_surface {

/// The CAD objects of a loaded file, freed with their meshes.
struct LoadedObjects {
    CArray<CSurfaceData*> objects;
    LoadedObjects() = default;
    LoadedObjects(const LoadedObjects&) = delete;
    LoadedObjects& operator=(const LoadedObjects&) = delete;
    ~LoadedObjects();
};

/// Reads the CAD file `part` (.step, .stp, .iges, .igs, .brep) through the facade's loader for
/// its kind (no meshing-parameter file) into `objects`, with the reader helper's `limits`;
/// CommandError for an unknown kind, a file that cannot be opened or read (an Open CASCADE
/// error included) and one without a surface or solid; also when `check` (if any) refuses the
/// file's bodies, which it is asked before they are imported.
void LoadPart(IGES_GUI& gui, const std::string& part, const CadReaderLimits& limits, CView* view,
              CArray<CSurfaceData*>& objects, const CadBodiesCheck& check = nullptr);

/// CommandError when single precision (the mesh's coordinates) cannot resolve a body's
/// coordinates to 1/100 of its element size.
void CheckCoordinateRange(const std::vector<CSurfaceHost::BodyExtent>& extents,
                          const std::vector<double>& sizes);

}  // namespace molvex_surface
