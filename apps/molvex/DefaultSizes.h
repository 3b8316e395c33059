// The default element sizes of `molvex surface`: per body, per group of touching bodies, and
// the line that says which sizes were chosen and why.
#pragma once

#include <string>
#include <vector>

#include "SurfaceHost.h"
#include "mfc/Array.h"

class CSurfaceData;

namespace molvex_surface {

/// Where an object's element size comes from.
enum class SizeSource {
    kGiven,         ///< --size
    kOwn,           ///< the size suggested for the body itself
    kBorrowed,      ///< none suggested for it: the smallest suggested in its group, else the part
    kFaceBudget,    ///< raised until its area takes kDefaultTrianglesPerFace a face
    kGroupBudget,   ///< in a group: so raised, within GroupBudgetSize's bounds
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
/// The most the per-face bound raises a body's default in a group of touching bodies: as a
/// multiple of the group's finest suggested size, and in widths of the body's narrowest face
/// (BodyExtent::narrowestFace). The body suggested the group's finest keeps it.
constexpr double kDefaultContactGrowth = 2.5;
constexpr double kDefaultStripWidths = 6.0;
/// The turn one element may make on curved faces and edges at the default sizes, degrees
/// (a size given with --size keeps the mesher's own, kMesherCurvatureAngle).
constexpr double kDefaultCurvatureAngle = 30.0;
constexpr double kMesherCurvatureAngle = 8.0;

/// The element size of each object: `given` (millimetres) for all when above 0, else each
/// body its own suggested size, raised until its area takes at most
/// kDefaultTrianglesPerFace triangles per face of the body (never past
/// kDefaultLargestPerDiagonal of its box diagonal, nor a size below the floor below; in a
/// group of touching bodies, never the body suggested the group's finest, nor past
/// kDefaultContactGrowth times that finest or kDefaultStripWidths of its narrowest face),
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

/// A group of touching bodies (or a lone body) as meshed: its objects, sizes and estimate.
struct GroupPlan {
    std::vector<int> members;  ///< object positions, ascending
    int finest = -1;           ///< the member with the least size (the first of equals)
    double least = 0.0;        ///< millimetres
    double most = 0.0;
    double area = 0.0;       ///< square millimetres
    double triangles = 0.0;  ///< estimated, each body at its own size
};

/// The groups (`groupOf`, CSurfaceHost::BodyGroups) in order of their first body, with their
/// estimates.
std::vector<GroupPlan> PlanGroups(const std::vector<int>& groupOf,
                                  const std::vector<ObjectSize>& sizes,
                                  const std::vector<CSurfaceHost::BodyExtent>& extents);

/// "bodies 1-3 at 0.5 to 2 mm (the finest set by body 2: its own size; about 1200 triangles),
/// body 4 at 0.5 mm (its own size; about 80 triangles)": each group's sizes, the body that set
/// its finest and why, and its estimate. A size given for all has no why.
std::string DescribePlans(const std::vector<GroupPlan>& plans,
                          const std::vector<ObjectSize>& sizes);

/// CommandError for a run whose estimate passes `limit`, naming the one size that would fit
/// it; at the default sizes, also the sizes chosen and why.
void CheckEstimate(const std::vector<GroupPlan>& plans, const std::vector<ObjectSize>& sizes,
                   double limit);

}  // namespace molvex_surface
