#include "DefaultSizes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "VolumeShared.h"
#include "corvane/SurfaceData.h"

namespace molvex_surface {

using molvex_volume::CommandError;

namespace {

// "1-3, 5 and 7": body numbers (from 1) of the objects at `positions` (ascending).
std::string BodyRanges(const std::vector<int>& positions) {
    std::vector<std::string> runs;
    for (size_t a = 0; a < positions.size();) {
        size_t b = a;
        while (b + 1 < positions.size() && positions[b + 1] == positions[b] + 1) ++b;
        runs.push_back(std::to_string(positions[a] + 1) +
                       (b > a ? "-" + std::to_string(positions[b] + 1) : ""));
        a = b + 1;
    }
    std::string out;
    for (size_t m = 0; m < runs.size(); ++m) {
        if (m > 0) out += m + 1 == runs.size() ? " and " : ", ";
        out += runs[m];
    }
    return out;
}

// Triangles an area takes at a size: equilateral triangles of side `size`.
double TriangleEstimate(double area, double size) {
    return area / (std::sqrt(3.0) / 4.0 * size * size);
}

// Why a default size is what it is; `box` names the box whose diagonal sets the floor.
std::string SizeReason(const ObjectSize& o, const char* box) {
    char text[192];
    switch (o.source) {
        case SizeSource::kFloor:
            std::snprintf(text, sizeof text, "1/%.0f of %s box diagonal, above its own %.4g mm",
                          1.0 / kDefaultFloorPerDiagonal, box, o.own);
            return text;
        case SizeSource::kSmallestFace:
            std::snprintf(text, sizeof text, "its smallest face, above its own %.4g mm", o.own);
            return text;
        case SizeSource::kBorrowed:
            return "the finest suggested near it, as none is for it";
        case SizeSource::kFaceBudget:
            std::snprintf(text, sizeof text,
                          "its area at about %.0f triangles a face, above its own %.4g mm",
                          kDefaultTrianglesPerFace, o.own);
            return text;
        case SizeSource::kGroupBudget:
            std::snprintf(text, sizeof text,
                          "its area at about %.0f triangles a face, within %.4g times the group's "
                          "finest and %.0f widths of its narrowest face, above its own %.4g mm",
                          kDefaultTrianglesPerFace, kDefaultContactGrowth, kDefaultStripWidths,
                          o.own);
            return text;
        default:
            return "its own size";
    }
}

// The diagonal of the box around the boxes of every body of `group` (millimetres).
double GroupDiagonal(const std::vector<int>& groupOf,
                     const std::vector<CSurfaceHost::BodyExtent>& extents, int group) {
    double box[6] = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (size_t i = 0; i < groupOf.size(); ++i) {
        if (groupOf[i] != group) continue;
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], extents[i].box[k]);
            box[k + 3] = std::max(box[k + 3], extents[i].box[k + 3]);
        }
    }
    if (box[0] > box[3]) return 0.0;
    return std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
}

// The size at which a body's area takes kDefaultTrianglesPerFace triangles per face, at most
// kDefaultLargestPerDiagonal of its box diagonal; 0 for a body without faces or area.
double BudgetSize(const CSurfaceHost::BodyExtent& extent) {
    if (extent.faces <= 0 || !(extent.area > 0.0)) return 0.0;
    const double triangles = kDefaultTrianglesPerFace * extent.faces;
    const double size = std::sqrt(extent.area / (std::sqrt(3.0) / 4.0 * triangles));
    const double* b = extent.box;
    const double largest =
        kDefaultLargestPerDiagonal * std::hypot(b[3] - b[0], b[4] - b[1], b[5] - b[2]);
    return std::min(size, largest);
}

// BudgetSize of a body in a group of touching bodies whose finest suggested size is `finest`:
// 0 (no raise) for a body suggested that finest itself, else at most kDefaultContactGrowth
// times it and kDefaultStripWidths widths of the body's narrowest face. Raised past either,
// appliance panels lost up to 11 degrees of smallest angle: along a contact, where the coarser
// side grades from the finer one's nodes, and along the strips of sheet rims, crossed by
// triangles about a quarter of the size long.
double GroupBudgetSize(const CSurfaceHost::BodyExtent& extent, double own, double finest) {
    if (!(own > finest)) return 0.0;
    return std::min({BudgetSize(extent), kDefaultContactGrowth * finest,
                     kDefaultStripWidths * extent.narrowestFace});
}

}  // namespace

std::vector<ObjectSize> DefaultSizes(const CArray<CSurfaceData*>& objects,
                                     const std::vector<int>& groupOf,
                                     const std::vector<CSurfaceHost::BodyExtent>& extents,
                                     double given, const std::string& part) {
    const size_t n = static_cast<size_t>(objects.GetSize());
    std::vector<ObjectSize> out(n);
    if (given > 0.0) {
        for (ObjectSize& o : out) o = {given, SizeSource::kGiven, given};
        return out;
    }
    std::map<int, double> smallest;  // by group
    double model = DBL_MAX;
    for (size_t i = 0; i < n; ++i) {
        const double suggested = objects[static_cast<int>(i)]->m_MeshSize;
        if (!(suggested > 0.0)) continue;
        auto [it, added] = smallest.emplace(groupOf[i], suggested);
        if (!added) it->second = std::min(it->second, suggested);
        model = std::min(model, suggested);
    }
    if (model == DBL_MAX)
        throw CommandError{"no element size can be suggested for " + part +
                           "; give one with --size"};
    std::map<int, double> diagonals;  // by group
    for (size_t i = 0; i < n; ++i) {
        ObjectSize& o = out[i];
        o.own = objects[static_cast<int>(i)]->m_MeshSize;
        o.source = SizeSource::kOwn;
        if (!(o.own > 0.0)) {
            const auto it = smallest.find(groupOf[i]);
            o.own = it != smallest.end() ? it->second : model;
            o.source = SizeSource::kBorrowed;
        }
        o.size = o.own;
        auto [it, added] = diagonals.emplace(groupOf[i], 0.0);
        if (added) it->second = GroupDiagonal(groupOf, extents, groupOf[i]);
        const double floor = it->second * kDefaultFloorPerDiagonal;
        // A wall thickness far below the body's features (a thread's teeth, a thin sheet) asks
        // for triangles by the hundred thousand where a few per face would do: the body's area
        // takes a bounded number per face, as its faces, not its wall, make its detail. A foil
        // below the floor is left to it: meshed much coarser than its wall, its rim came apart.
        const bool lone = std::count(groupOf.begin(), groupOf.end(), groupOf[i]) == 1;
        const double finest = smallest.count(groupOf[i]) ? smallest[groupOf[i]] : o.own;
        const double budget =
            lone ? BudgetSize(extents[i]) : GroupBudgetSize(extents[i], o.own, finest);
        // (A raise within 1 % is the same cap the suggestion met: no reason of its own.)
        if (o.size >= floor && 1.01 * o.size < budget)
            o.size = budget, o.source = lone ? SizeSource::kFaceBudget : SizeSource::kGroupBudget;
        // A thin wall or a small body must not set a size the rest of the group cannot
        // afford; only a face smaller than that floor asks for less.
        const double face = extents[i].smallestFace;
        if (face > 0.0 && face < floor) {
            if (o.size < face) o.size = face, o.source = SizeSource::kSmallestFace;
        } else if (o.size < floor) {
            o.size = floor, o.source = SizeSource::kFloor;
        }
    }
    return out;
}

std::vector<double> ObjectSizes(const CArray<CSurfaceData*>& objects,
                                const std::vector<int>& groupOf, double given,
                                const std::string& part) {
    std::vector<double> sizes;
    for (const ObjectSize& o :
         DefaultSizes(objects, groupOf, CSurfaceHost::MeasureBodies(objects), given, part))
        sizes.push_back(o.size);
    return sizes;
}

std::vector<GroupPlan> PlanGroups(const std::vector<int>& groupOf,
                                  const std::vector<ObjectSize>& sizes,
                                  const std::vector<CSurfaceHost::BodyExtent>& extents) {
    std::vector<GroupPlan> plans;
    std::map<int, size_t> planOf;
    for (size_t i = 0; i < groupOf.size(); ++i) {
        auto [it, added] = planOf.emplace(groupOf[i], plans.size());
        const double size = sizes[i].size;
        if (added) plans.push_back({{}, static_cast<int>(i), size, size, 0.0, 0.0});
        GroupPlan& plan = plans[it->second];
        plan.members.push_back(static_cast<int>(i));
        if (size < plan.least) plan.least = size, plan.finest = static_cast<int>(i);
        plan.most = std::max(plan.most, size);
        plan.area += extents[i].area;
        plan.triangles += TriangleEstimate(extents[i].area, size);
    }
    return plans;
}

std::string DescribePlans(const std::vector<GroupPlan>& plans,
                          const std::vector<ObjectSize>& sizes) {
    std::string out;
    for (const GroupPlan& plan : plans) {
        const bool lone = plan.members.size() == 1;
        if (!out.empty()) out += ", ";
        out += (lone ? "body " : "bodies ") + BodyRanges(plan.members);
        char text[160];
        if (plan.least == plan.most)
            std::snprintf(text, sizeof text, " at %.4g mm (", plan.least);
        else
            std::snprintf(text, sizeof text, " at %.4g to %.4g mm (", plan.least, plan.most);
        out += text;
        const ObjectSize& finest = sizes[static_cast<size_t>(plan.finest)];
        if (finest.source != SizeSource::kGiven) {
            if (!lone)
                out += (plan.least == plan.most ? "set by body " : "the finest set by body ") +
                       std::to_string(plan.finest + 1) + ": ";
            out += SizeReason(finest, lone ? "its" : "the group's") + "; ";
        }
        std::snprintf(text, sizeof text, "about %.0f triangles)", plan.triangles);
        out += text;
    }
    return out;
}

void CheckEstimate(const std::vector<GroupPlan>& plans, const std::vector<ObjectSize>& sizes,
                   double limit) {
    double triangles = 0.0, area = 0.0;
    for (const GroupPlan& plan : plans) {
        triangles += plan.triangles;
        area += plan.area;
    }
    if (!(triangles > limit)) return;
    // Two significant digits, rounded up so that the size named does fit.
    double fits = std::sqrt(area / (std::sqrt(3.0) / 4.0 * limit));
    const double unit = std::pow(10.0, std::floor(std::log10(fits)) - 1.0);
    fits = std::ceil(fits / unit) * unit;
    const bool given = !sizes.empty() && sizes.front().source == SizeSource::kGiven;
    const std::string at = given ? (plans.size() > 1 ? "the element sizes" : "the element size")
                                 : "the default sizes (" + DescribePlans(plans, sizes) + ")";
    char text[256];
    std::snprintf(text, sizeof text,
                  ", past the limit of %.4g; --size %.2g fits (or raise the limit with "
                  "--max-triangles)",
                  limit, fits);
    char count[64];
    std::snprintf(count, sizeof count, "about %.4g triangles at ", triangles);
    throw CommandError{count + at + text};
}

}  // namespace molvex_surface
