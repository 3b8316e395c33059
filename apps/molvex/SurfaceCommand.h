// `molvex surface`: the surface meshes of the bodies of a CAD file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

/// Where an object's element size comes from.
enum class SizeSource {
    kGiven,         ///< --size
    kOwn,           ///< the size suggested for the body itself
    kBorrowed,      ///< none suggested for it: the smallest suggested in its group, else the part
    kFaceBudget,    ///< raised until its area takes kDefaultTrianglesPerFace a face
    kFloor,         ///< raised to 1/1000 of its group's box diagonal
    kSmallestFace,  ///< raised to its smallest face, which is below that floor
};

/// An object's element size (millimetres), where it comes from, and the size suggested for
/// it (or borrowed) before any floor.
struct ObjectSize {
    double size = 0.0;
    SizeSource source = SizeSource::kOwn;
    double own = 0.0;
};

/// The smallest default a body takes, as a share of its group's box diagonal.
constexpr double kDefaultFloorPerDiagonal = 0.001;
/// The triangles a default size lets a body's area take per face of the body (equilateral
/// triangles of the size's side), unless that asks for more than kDefaultLargestPerDiagonal.
constexpr double kDefaultTrianglesPerFace = 80.0;
/// The largest default that bound raises a body's size to, as a share of its box diagonal
/// (the suggestion's own cap).
constexpr double kDefaultLargestPerDiagonal = 0.05;
/// The turn one element may make on curved faces and edges at the default sizes, degrees
/// (a size given with --size keeps the mesher's own, kMesherCurvatureAngle).
constexpr double kDefaultCurvatureAngle = 30.0;
constexpr double kMesherCurvatureAngle = 8.0;

/// The element size of each object: `given` (millimetres) for all when above 0, else each
/// body its own suggested size, a lone body's raised until its area takes at most
/// kDefaultTrianglesPerFace triangles per face of the body (never past
/// kDefaultLargestPerDiagonal of its box diagonal, nor a size below the floor below),
/// and raised to 1/1000 of the box diagonal of its group of touching
/// bodies (`groupOf`, CSurfaceHost::BodyGroups; `extents`, CSurfaceHost::MeasureBodies) or to
/// its smallest face's diagonal when that is smaller. The contacts of touching bodies take the
/// finer side's size in the mesher's group tables. A body without a suggestion takes the
/// smallest of its group, else of the part. CommandError naming `part` when nothing is
/// suggested.
std::vector<ObjectSize> DefaultSizes(const CArray<CSurfaceData*>& objects,
                                     const std::vector<int>& groupOf,
                                     const std::vector<CSurfaceHost::BodyExtent>& extents,
                                     double given, const std::string& part);

/// The sizes alone of DefaultSizes, the objects measured here.
std::vector<double> ObjectSizes(const CArray<CSurfaceData*>& objects,
                                const std::vector<int>& groupOf, double given,
                                const std::string& part);

/// CommandError when single precision (the mesh's coordinates) cannot resolve a body's
/// coordinates to 1/100 of its element size.
void CheckCoordinateRange(const std::vector<CSurfaceHost::BodyExtent>& extents,
                          const std::vector<double>& sizes);

}  // namespace molvex_surface
