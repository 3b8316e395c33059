// Pyramid apex clean-up of transition pyramids and prism layers grown from triangle surfaces.
#include <algorithm>
#include <cfloat>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumivex/ANNTtool.h"
#include "solid/internal/SolidCells.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"
#include "trellis/VertexDataImplement.h"

namespace {

// Entries 0 to 3 of a pyramid's node indices are its base, entry 4 its apex.
constexpr int kApex = 4;
// Base sides in the order the neighbour test visits them.
constexpr int kBaseSides[4][2] = {{0, 1}, {0, 3}, {1, 2}, {2, 3}};

// Both merge methods call this before they index the nodes unchecked. The pyramid vector itself
// must exist.
bool PyramidsInRange(const CSolidDataNew& solid) {
    const int64_t nodes = solid_internal::NodeCount(solid);
    for (const CPyramidDataNew& p : *solid.m_PyramidDataVector)
        for (int32_t n : p.m_PyramidNodeIndex)
            if (n < 0 || n >= nodes) return false;
    return true;
}

// Circumradius over inradius of the triangle with sides d1, d2, d3 (2 when equilateral).
double ShapeRatio(double d1, double d2, double d3) {
    // With s half the perimeter and A the area, the radii are d1*d2*d3/(4A) and A/s, and Heron's
    // formula gives A squared, so no root is needed. Sides 3, 4, 5 give s = 6 and 360/144 = 2.5.
    // The ratio grows without bound as the triangle flattens.
    const double s = (d1 + d2 + d3) * 0.5;
    return d1 * d2 * d3 * s / (s * 4.0 * (s - d1) * (s - d2) * (s - d3));
}

}  // namespace

// Joins pyramid apexes that nearly coincide by pointing the pyramids at one common node. Returns
// true only when some pyramid got another apex.
bool CSolidDataNewImplement::MergePyramidTooCloseNode(CSolidDataNew* solid) {
    if (!solid || !solid->m_PyramidDataVector || solid->m_PyramidDataVector->empty() ||
        !PyramidsInRange(*solid))
        return false;
    std::vector<CPyramidDataNew>& pyramids = *solid->m_PyramidDataVector;
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    const size_t count = pyramids.size();

    // Holds a squared length, hence the 25 below: a shortest distance of 10 gives 100, then 4,
    // which is a search radius of 2.
    double least = DBL_MAX;
    // New apex numbers are gathered here, and the pyramids stay untouched until the search is
    // over.
    std::vector<int32_t> apex(count);
    std::vector<Vec3f> apexPoints(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t* n = pyramids[i].m_PyramidNodeIndex;
        const Vec3f centre = (nodes[n[0]] + nodes[n[1]] + nodes[n[2]] + nodes[n[3]]) / 4.0;
        least = std::min(least, (nodes[n[kApex]] - centre).lengthSquared());
        apex[i] = n[kApex];
        apexPoints[i] = nodes[n[kApex]];
    }
    // A squared radius: apexes within a fifth of the shortest centre-to-apex distance.
    const double squaredRadius = least / 25.0;

    // The tree has one point per pyramid, so a hit is a position in the pyramid vector, not a node
    // number.
    ANNTree* tree = ANNTtool::MakeAnnTool(apexPoints);
    if (!tree) return false;
    std::vector<bool> visited(count, false);
    int k = 2;
    std::vector<int> found(static_cast<size_t>(k));
    for (size_t p = 0; p < count; ++p) {
        // A pyramid gets a new apex only together with its visited mark. One that starts a search
        // therefore still has its own apex, and no chains of replacements arise.
        if (visited[p]) continue;
        visited[p] = true;
        int hits = ANNTtool::AnnSearchClosePt(tree, apexPoints[p], squaredRadius, k, found.data(),
                                              nullptr);
        // The search reports how many points lie in the radius, even beyond k. With k = 2 and 5
        // hits the buffer grows to 5 and the search runs again to fetch them all; the larger k
        // stays for later pyramids.
        if (hits > k) {
            k = hits;
            found.resize(static_cast<size_t>(k));
            hits = ANNTtool::AnnSearchClosePt(tree, apexPoints[p], squaredRadius, k, found.data(),
                                              nullptr);
        }
        // A single hit is the apex itself.
        if (hits <= 1) continue;
        for (int h = 0; h < std::min(hits, k); ++h) {
            const int q = found[static_cast<size_t>(h)];
            if (q < 0 || static_cast<size_t>(q) >= count) continue;
            apex[static_cast<size_t>(q)] = apex[p];
            visited[static_cast<size_t>(q)] = true;
        }
    }
    ANNTtool::DestroyANNkdtree(tree);

    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        if (pyramids[i].m_PyramidNodeIndex[kApex] == apex[i]) continue;
        pyramids[i].m_PyramidNodeIndex[kApex] = apex[i];
        changed = true;
    }
    // Replaced apexes may now belong to no cell, so the node clean-up runs once, after all
    // rewrites.
    if (changed) Remove_UnusedNode(solid);
    return changed;
}

// Merges the apexes of pyramids that share a base edge when their side faces on it are nearly flat
// to each other, the apexes are close and the gap between them is a sliver. The vertex relation
// must exist with one record per node; a negative limit makes the call do nothing.
void CSolidDataNewImplement::MergePyramidVertexWithFaceAngleAndVertexDis(CSolidDataNew* solid,
                                                                         double faceAngle,
                                                                         double vertexDistance,
                                                                         double shapeRatio) {
    if (faceAngle < 0 || vertexDistance < 0 || shapeRatio < 0) return;
    if (!solid || !solid->m_PyramidDataVector || !solid->m_pSVertexData ||
        solid->m_pSVertexData->size() != solid->m_VertexDataVector->size() ||
        !PyramidsInRange(*solid))
        return;
    std::vector<CPyramidDataNew>& pyramids = *solid->m_PyramidDataVector;
    std::vector<CSVertexData>& records = *solid->m_pSVertexData;
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    const auto point = [&records](int32_t n) { return *records[static_cast<size_t>(n)].m_pPoint; };

    std::unordered_map<int32_t, int32_t> remap;  // merged apex -> the apex it went to
    // An edge is examined once, from the first pyramid that reaches it.
    std::unordered_set<CSEdgeData*> handled;
    std::vector<CPyramidDataNew*> candidates;
    bool merged = false;
    for (CPyramidDataNew& p : pyramids) {
        int32_t* pn = p.m_PyramidNodeIndex;
        // Takes up a merge made by an earlier pyramid. This follows one step only; longer chains
        // are resolved when the nodes are renumbered.
        if (auto it = remap.find(pn[kApex]); it != remap.end()) pn[kApex] = it->second;
        const Vec3f P = nodes[static_cast<size_t>(pn[kApex])];
        candidates.clear();
        for (const auto& side : kBaseSides) {
            const int32_t i = pn[side[0]], j = pn[side[1]];
            const Vec3f xi = point(i), xj = point(j);
            Vec3f n1 = (xj - xi).cross(P - xi);
            n1.normalize();
            CSEdgeData* edge =
                FindEdgeExist(&records[static_cast<size_t>(j)], &records[static_cast<size_t>(i)]);
            if (!edge || !handled.insert(edge).second) continue;
            for (CSolidBasicCell* cell : edge->m_CellArray) {
                if (!cell || cell->m_Type != CSolidBasicCell::kPyramid || cell == &p) continue;
                auto* m = static_cast<CPyramidDataNew*>(cell);
                const int32_t* mn = m->m_PyramidNodeIndex;
                const int* shared = nullptr;
                // Finds which base side of the neighbour is this edge. If the edge is one of its
                // sides rising to the apex, nothing matches and the neighbour is skipped.
                for (const auto& other : kBaseSides)
                    if (FindEdgeExist(&records[static_cast<size_t>(mn[other[1]])],
                                      &records[static_cast<size_t>(mn[other[0]])]) == edge) {
                        shared = other;
                        break;
                    }
                if (!shared || mn[kApex] == pn[kApex]) continue;
                const Vec3f Q = nodes[static_cast<size_t>(mn[kApex])];
                const Vec3f xk = point(mn[shared[0]]), xl = point(mn[shared[1]]);
                Vec3f n2 = (xl - xk).cross(Q - xk);
                n2.normalize();
                const double angle = AngleOf2Vector(n1, n2, true);
                const double d1 = (P - Q).length();
                // Both triangles span the two apexes and one end of the shared edge; a high ratio
                // means a thin gap.
                const double ratioK = ShapeRatio(d1, (Q - xk).length(), (xk - P).length());
                const double ratioL = ShapeRatio(d1, (Q - xl).length(), (xl - P).length());
                // The normals may point the same or opposite ways depending on node order, so both
                // ends count: a limit of 20 accepts angles below 20 and above 160.
                const bool flat = angle < faceAngle || angle > 180.0 - faceAngle;
                if (flat && d1 < vertexDistance && (ratioK > shapeRatio || ratioL > shapeRatio) &&
                    std::find(candidates.begin(), candidates.end(), m) == candidates.end())
                    candidates.push_back(m);
            }
        }
        if (candidates.empty()) continue;
        merged = true;
        // Merging waits until all four sides are tested. The old apex must be recorded before it
        // is overwritten, and emplace keeps the first target if two candidates share an apex.
        for (CPyramidDataNew* m : candidates) {
            remap.emplace(m->m_PyramidNodeIndex[kApex], pn[kApex]);
            m->m_PyramidNodeIndex[kApex] = pn[kApex];
        }
    }
    if (!merged) return;

    // Merged apexes leave the node vector; every cell (not only the pyramids, which may share
    // an apex with other cells) follows a merge chain to its end.
    const size_t nodeCount = nodes.size();
    // New numbers of the surviving nodes: with node 2 of 5 merged away this is 0, 1, -1, 2, 3.
    std::vector<int32_t> kept(nodeCount, -1);
    int keptCount = 0;
    for (size_t n = 0; n < nodeCount; ++n)
        if (!remap.count(static_cast<int32_t>(n))) kept[n] = keptCount++;
    std::vector<int32_t> number(nodeCount);
    for (size_t n = 0; n < nodeCount; ++n) {
        int32_t target = static_cast<int32_t>(n);
        // With 7 merged into 5 and 5 into 3, node 7 ends at 3 and takes the new number of 3.
        for (size_t steps = 0; steps < nodeCount; ++steps) {
            auto it = remap.find(target);
            if (it == remap.end()) break;
            target = it->second;
        }
        number[n] = kept[static_cast<size_t>(target)];
    }
    // The edge relation names nodes by address: it does not survive the compaction.
    RemoveAllRelation(solid);
    // Cells use the number at the end of the merge chain, while nodes move by `kept`, where -1
    // drops them.
    solid_internal::RenumberCellNodes(*solid, number);
    solid_internal::CompactNodes(*solid, kept, keptCount);
    solid->m_VertexDataVectorCount = keptCount;
}

namespace {

// Node normals of the surface and its nodes numbered through their attach words, which are
// given back afterwards.
struct OffsetBase {
    std::vector<Vec3f> normals;
    std::vector<int64_t> savedAttach;
};

// Builds one prism per face and layer between successive node levels. `offsets` holds distances
// from the surface, one per level, so two are the least that make a layer. The caller gets a new
// solid.
CSolidDataNew* BuildOffsetSolid(CSurfaceData* surface, const std::vector<double>& offsets) {
    if (!surface || offsets.size() < 2) return nullptr;
    const std::vector<CVertexData*>& vertices = surface->m_VertexArray;
    const size_t n = vertices.size();
    // Null entries are ruled out before any attach word changes, so these returns leave the
    // surface untouched.
    for (CVertexData* v : vertices)
        if (!v) return nullptr;
    for (CTriangleData* f : surface->m_FaceArray)
        if (!f || !f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2]) return nullptr;

    OffsetBase base;
    base.normals.reserve(n);
    base.savedAttach.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        base.normals.push_back(m_DataVertexTool.CalPtNormal(vertices[k]));
        base.savedAttach.push_back(vertices[k]->m_AttachData);
        // Counting from 1 makes an attach word of 0 come out as -1 below, which is rejected.
        vertices[k]->m_AttachData = static_cast<int64_t>(k) + 1;
    }
    const size_t layers = offsets.size() - 1;
    CSolidDataNew* solid = InitialSolidDataNew(0);
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    // Nodes lie level by level: with 100 surface nodes, node 7 of level 2 is number 207.
    nodes.resize((layers + 1) * n);
    for (size_t l = 0; l <= layers; ++l)
        for (size_t k = 0; k < n; ++k)
            nodes[l * n + k] = vertices[k]->m_Position + base.normals[k] * offsets[l];

    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    std::vector<CPrismDataNew>& prisms = *solid->m_PrismDataVector;
    prisms.resize(layers * faces.size());
    bool consistent = true;
    for (size_t l = 0; l < layers; ++l)
        for (size_t f = 0; f < faces.size(); ++f) {
            int32_t* c = prisms[l * faces.size() + f].m_NodeIndex;
            for (int i = 0; i < 3; ++i) {
                // A face whose node is not in the node vector has no attach word of this build.
                const int64_t k = faces[f]->m_Vertex[i]->m_AttachData - 1;
                // A foreign attach word can fall in range by chance, so the vertex address is
                // compared too.
                if (k < 0 || static_cast<size_t>(k) >= n ||
                    vertices[static_cast<size_t>(k)] != faces[f]->m_Vertex[i])
                    consistent = false;
                // Corners 0 to 2 lie on level l, 3 to 5 above them: face 4, 7, 9 in layer 1 with
                // 100 nodes gives 104, 107, 109, 204, 207, 209.
                c[i] = static_cast<int32_t>(k + static_cast<int64_t>(l * n));
                c[i + 3] = static_cast<int32_t>(k + static_cast<int64_t>((l + 1) * n));
            }
        }
    // The attach words are given back before either return.
    for (size_t k = 0; k < n; ++k) vertices[k]->m_AttachData = base.savedAttach[k];
    if (!consistent) return DeleteSolidDataNew(solid, true);
    return solid;
}

}  // namespace

// Takes one thickness per layer and sums them: 1, 2, 0.5 give levels 0, 1, 3, 3.5. An empty array
// leaves only level 0, and the result is null.
CSolidDataNew* CSolidDataNewImplement::MakeOffsetSolid(CSurfaceData* surface,
                                                       CArray<double>& thicknesses) {
    std::vector<double> offsets{0.0};
    for (int l = 0; l < thicknesses.GetSize(); ++l)
        offsets.push_back(offsets.back() + thicknesses[l]);
    return BuildOffsetSolid(surface, offsets);
}

// Splits the total into equal layers: 4 layers over 2.0 give levels 0, 0.5, 1, 1.5, 2. The count
// is checked first because it is the divisor.
CSolidDataNew* CSolidDataNewImplement::MakeOffsetSolid(CSurfaceData* surface, int layerCount,
                                                       double totalThickness) {
    if (layerCount < 1) return nullptr;
    std::vector<double> offsets;
    for (int l = 0; l <= layerCount; ++l) offsets.push_back(l * (totalThickness / layerCount));
    return BuildOffsetSolid(surface, offsets);
}
