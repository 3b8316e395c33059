// Filters of the required-point tables: pruning by shared faces and edges, thinning by radius
// and by local sizes. Each marks first where it can and compacts the table once.
#include "surfacemesh/internal/RestrictPointFilters.h"

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"

namespace {

using TreePtr = std::unique_ptr<ANNTree, void (*)(ANNTree*)>;

// A kd-tree over the positions of the records that pass `keep` (null when none does); the
// tree's point numbers are positions in the filtered list, not in the table.
template <typename Keep>
TreePtr TreeOf(const CArray<FacetorRestrictPt>& table, Keep keep) {
    std::vector<Vec3f> points;
    for (const FacetorRestrictPt& r : table)
        if (keep(r)) points.emplace_back(r.x, r.y, r.z);
    return TreePtr(ANNTtool::MakeAnnTool(points), &ANNTtool::DestroyANNkdtree);
}

// A radius squared in single precision, as the records store radii and sizes.
double SquaredInFloat(float r) { return static_cast<double>(r * r); }

Vec3f PositionOf(const FacetorRestrictPt& r) { return Vec3f(r.x, r.y, r.z); }

// How many tree points lie within the squared radius of `p`.
int CountWithin(ANNTree* tree, const Vec3f& p, double squaredRadius) {
    int index = -1;
    double d2 = 0.0;
    return ANNTtool::AnnSearchClosePt(tree, p, squaredRadius, 1, &index, &d2);
}

// The numbers of every tree point within the squared radius of `p`, nearest first.
std::vector<int> AllWithin(ANNTree* tree, const Vec3f& p, double squaredRadius) {
    const int n = CountWithin(tree, p, squaredRadius);
    std::vector<int> indices(static_cast<size_t>(n > 0 ? n : 1), -1);
    std::vector<double> d2(indices.size());
    if (n > 0) ANNTtool::AnnSearchClosePt(tree, p, squaredRadius, n, indices.data(), d2.data());
    indices.resize(static_cast<size_t>(n > 0 ? n : 0));
    return indices;
}

// Keeps the records whose flag is 0, in order.
void Compact(CArray<FacetorRestrictPt>& table, const std::vector<uint8_t>& marked) {
    CArray<FacetorRestrictPt> kept;
    for (int i = 0; i < table.GetSize(); ++i)
        if (!marked[static_cast<size_t>(i)]) kept.Add(table[i]);
    table.Copy(kept);
}

// Local sizes by (object, face or edge number), the first record winning.
struct SizeMaps {
    std::unordered_map<int64_t, float> Faces, Edges;

    static int64_t Key(int object, int number) {
        return (static_cast<int64_t>(object) << 32) | static_cast<uint32_t>(number);
    }
    static float Find(const std::unordered_map<int64_t, float>& map, int object, int number) {
        const auto it = map.find(Key(object, number));
        return it == map.end() ? 0.0f : it->second;
    }
};

// The face and edge sizes of AssignTriangleSizeTable for every object of non-negative index.
SizeMaps ReadSizeMaps() {
    SizeMaps maps;
    for (const AssignTriangleSize& a : AssignTriangleSizeTable) {
        if (a.ObjectIndex < 0) continue;
        const float size = static_cast<float>(a.Size);
        if (a.FaceIndex != -1)
            maps.Faces.emplace(SizeMaps::Key(a.ObjectIndex, a.FaceIndex), size);
        else if (a.EdgeIndex != -1)
            maps.Edges.emplace(SizeMaps::Key(a.ObjectIndex, a.EdgeIndex), size);
    }
    return maps;
}

// Removes, from the last record to the first, the second-table records of `object` whose
// number (`field`) is one of the non-zero numbers that first-table records of `object` have.
void PruneByNumber(int object, int32_t FacetorRestrictPt::*field) {
    std::set<int> numbers;
    for (const FacetorRestrictPt& r : FacetorRestrictPtTable)
        if (r.ObjectIndex == object && r.*field != 0) numbers.insert(r.*field);
    for (int i = FacetorRestrictPtTable2.GetSize() - 1; i >= 0; --i) {
        const FacetorRestrictPt& r = FacetorRestrictPtTable2[i];
        if (r.ObjectIndex == object && numbers.count(r.*field)) FacetorRestrictPtTable2.RemoveAt(i);
    }
}

}  // namespace

void PruneRestrictPointsOfSide(CArray<CSurfaceData*>& /*objects*/, int object) {
    PruneByNumber(object, &FacetorRestrictPt::FaceNumber);
    PruneByNumber(object, &FacetorRestrictPt::EdgeNumber);
}

void ThinCloseRestrictPoints() {
    CArray<FacetorRestrictPt>& table = FacetorRestrictPtTable2;
    if (table.GetSize() == 0) return;
    TreePtr tree = TreeOf(table, [](const FacetorRestrictPt&) { return true; });
    std::vector<uint8_t> marked(static_cast<size_t>(table.GetSize()), 0);
    for (int i = 0; i < table.GetSize(); ++i) {
        const FacetorRestrictPt& a = table[i];
        if (a.Radius == 0.0f) continue;
        if (CountWithin(tree.get(), PositionOf(a), SquaredInFloat(a.Radius)) <= 1) continue;
        const bool onEdge = a.Kind == 1;
        const int32_t FacetorRestrictPt::*number =
            onEdge ? &FacetorRestrictPt::EdgeNumber : &FacetorRestrictPt::FaceNumber;
        for (int j : AllWithin(tree.get(), PositionOf(a), SquaredInFloat(a.Radius))) {
            const FacetorRestrictPt& b = table[j];
            if (j == i || b.Radius == 0.0f || b.Kind != (onEdge ? 1 : 2)) continue;
            if (b.ObjectIndex == a.ObjectIndex && b.*number == a.*number) continue;
            // The first competing point decides.
            marked[static_cast<size_t>(i)] = a.Radius > b.Radius;
            break;
        }
    }
    for (int i = 0; i < table.GetSize(); ++i)
        if (table[i].Radius == 0.0f) marked[static_cast<size_t>(i)] = 1;
    Compact(table, marked);
}

void PruneRestrictPointsNearSide(void* /*unused*/, int object) {
    CArray<FacetorRestrictPt>& second = FacetorRestrictPtTable2;
    std::unordered_map<int, float> faceSizes;
    for (const AssignTriangleSize& a : AssignTriangleSizeTable)
        if (a.ObjectIndex == object && a.FaceIndex != -1)
            faceSizes.emplace(a.FaceIndex, static_cast<float>(a.Size));

    // 1. Points near the first-table points inside the faces of the object.
    auto onFace = [object](const FacetorRestrictPt& r) {
        return r.ObjectIndex == object && r.FaceNumber != 0;
    };
    TreePtr faceTree = TreeOf(FacetorRestrictPtTable, onFace);
    std::set<int> faces;
    for (const FacetorRestrictPt& r : FacetorRestrictPtTable)
        if (onFace(r)) faces.insert(r.FaceNumber);
    std::vector<uint8_t> marked(static_cast<size_t>(second.GetSize()), 0);
    for (int i = 0; i < second.GetSize(); ++i) {
        const FacetorRestrictPt& r = second[i];
        if (marked[static_cast<size_t>(i)] || r.ObjectIndex != object || !faces.erase(r.FaceNumber))
            continue;
        const auto size = faceSizes.find(r.FaceNumber);
        if (size == faceSizes.end()) continue;
        const double squared = SquaredInFloat(size->second) / 9.0;
        for (int j = i; j < second.GetSize(); ++j)
            if (CountWithin(faceTree.get(), PositionOf(second[j]), squared) > 0)
                marked[static_cast<size_t>(j)] = 1;
    }
    Compact(second, marked);

    // 2. Edge points near the first-table edge points of the object, whatever their object.
    TreePtr edgeTree = TreeOf(FacetorRestrictPtTable, [object](const FacetorRestrictPt& r) {
        return r.ObjectIndex == object && r.EdgeNumber != 0;
    });
    marked.assign(static_cast<size_t>(second.GetSize()), 0);
    for (int j = 0; j < second.GetSize(); ++j) {
        const FacetorRestrictPt& r = second[j];
        if (r.EdgeNumber != 0 &&
            CountWithin(edgeTree.get(), PositionOf(r), SquaredInFloat(r.Radius) / 9.0) > 0)
            marked[static_cast<size_t>(j)] = 1;
    }
    Compact(second, marked);
}

void ThinRestrictPointsBySizeMaps(int object) {
    CArray<FacetorRestrictPt>& first = FacetorRestrictPtTable;
    const CArray<FacetorRestrictPt>& second = FacetorRestrictPtTable2;
    if (first.GetSize() == 0) return;
    TreePtr tree = TreeOf(first, [](const FacetorRestrictPt&) { return true; });
    const SizeMaps maps = ReadSizeMaps();

    // 1. The local size of each point of both tables (0 for none).
    std::vector<float> s2(static_cast<size_t>(second.GetSize()), 0.0f);
    for (int i = 0; i < second.GetSize(); ++i) {
        const FacetorRestrictPt& r = second[i];
        if (r.FaceNumber != 0)
            s2[static_cast<size_t>(i)] = SizeMaps::Find(maps.Faces, r.ObjectIndex, r.FaceNumber);
        else if (r.EdgeNumber != 0)
            s2[static_cast<size_t>(i)] = SizeMaps::Find(maps.Edges, r.ObjectIndex, r.EdgeNumber);
    }
    std::vector<float> s1(static_cast<size_t>(first.GetSize()), 0.0f);
    for (int j = 0; j < first.GetSize(); ++j) {
        const FacetorRestrictPt& r = first[j];
        if (r.EdgeNumber == 0) {
            if (r.FaceNumber != 0)
                s1[static_cast<size_t>(j)] =
                    SizeMaps::Find(maps.Faces, r.ObjectIndex, r.FaceNumber);
        } else {
            s1[static_cast<size_t>(j)] = SizeMaps::Find(maps.Edges, r.ObjectIndex, r.EdgeNumber);
        }
    }

    // 2. Protection: the nearest first-table point close to a point of another object stays.
    for (int i = 0; i < second.GetSize(); ++i) {
        const FacetorRestrictPt& r = second[i];
        const float s = s2[static_cast<size_t>(i)] != 0.0f ? s2[static_cast<size_t>(i)] : r.Radius;
        int nearest = -1;
        double d2 = 0.0;
        const int n = ANNTtool::AnnSearchClosePt(tree.get(), PositionOf(r),
                                                 SquaredInFloat(s) / 400.0, 1, &nearest, &d2);
        if (n > 0 && r.ObjectIndex != object) s1[static_cast<size_t>(nearest)] = -1.0f;
    }

    // 3. Thinning within 0.8 of the size.
    std::vector<uint8_t> marked(static_cast<size_t>(first.GetSize()), 0);
    for (int i = 0; i < second.GetSize(); ++i) {
        const FacetorRestrictPt& r = second[i];
        double s = s2[static_cast<size_t>(i)];
        bool ownRadius = false;
        if (s == 0.0) {
            s = r.Radius;
            ownRadius = r.Kind == 1;
        }
        if (CountWithin(tree.get(), PositionOf(r), s * s) <= 1) continue;
        for (int j : AllWithin(tree.get(), PositionOf(r), 0.64 * s * s)) {
            const float size = s1[static_cast<size_t>(j)];
            if (ownRadius ? (first[j].Kind != 2 && size >= 0.0f) : size > 0.0f)
                marked[static_cast<size_t>(j)] = 1;
        }
    }
    Compact(first, marked);
}
