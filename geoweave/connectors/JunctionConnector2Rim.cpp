// The second-variant junction connector's hole face made to meet the ring stitching: the
// stitching joins consecutive restrict points by one edge, so the hole face's boundary must
// run through the rim points and nothing else. The surface mesher (or the triangulation from
// the edges when it fails) may put a node of its own on a rim edge between two of them; such
// a node is merged into a neighbour on the boundary.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "connectors/internal/JunctionConnector2.h"
#include "corvane/SurfaceData.h"
#include "trellis/SurfaceImplement.h"

namespace connectors_internal {

namespace {

using Triangle = std::array<int, 3>;

// A triangle's normal times twice its area.
Vec3f AreaNormal(const std::vector<Vec3f>& x, const Triangle& t) {
    return (x[size_t(t[1])] - x[size_t(t[0])]).cross(x[size_t(t[2])] - x[size_t(t[0])]);
}

// Whether the triangle names a node twice.
bool Degenerate(const Triangle& t) { return t[0] == t[1] || t[1] == t[2] || t[0] == t[2]; }

// The triangle's nodes in ascending order: one key for a triangle in either orientation.
Triangle SortedKey(Triangle t) {
    std::sort(t.begin(), t.end());
    return t;
}

// Per node, the nodes it shares a boundary edge with (an edge of one triangle only).
std::vector<std::vector<int>> BoundaryNeighbours(const RimMesh& mesh) {
    std::map<std::pair<int, int>, int> uses;
    for (const Triangle& t : mesh.triangles)
        for (int i = 0; i < 3; ++i) {
            const int a = t[size_t(i)], b = t[size_t((i + 1) % 3)];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    std::vector<std::vector<int>> around(mesh.nodes.size());
    for (const auto& [edge, count] : uses)
        if (count == 1) {
            around[size_t(edge.first)].push_back(edge.second);
            around[size_t(edge.second)].push_back(edge.first);
        }
    return around;
}

// Merges node `from` into `onto` when every triangle that keeps area keeps its side and no
// triangle comes to double another; false (mesh unchanged) otherwise.
bool TryMerge(RimMesh& mesh, int from, int onto) {
    std::vector<Triangle> kept;
    kept.reserve(mesh.triangles.size());
    std::set<Triangle> seen;
    for (const Triangle& t : mesh.triangles) {
        Triangle moved = t;
        std::replace(moved.begin(), moved.end(), from, onto);
        if (Degenerate(moved)) continue;
        if (moved != t) {
            const Vec3f before = AreaNormal(mesh.nodes, t), after = AreaNormal(mesh.nodes, moved);
            // A triangle that turns over or folds flat would fold the prism layers above it.
            if (!(before.dot(after) > 1e-3 * before.lengthSquared())) return false;
        }
        if (!seen.insert(SortedKey(moved)).second) return false;
        kept.push_back(moved);
    }
    mesh.triangles.swap(kept);
    return true;
}

}  // namespace

bool MergeExtraRimNodes(RimMesh& mesh, const std::vector<char>& isRim) {
    auto& triangles = mesh.triangles;
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(), Degenerate),
                    triangles.end());
    const auto rim = [&](int n) { return size_t(n) < isRim.size() && isRim[size_t(n)]; };
    // Each merge removes a node from the boundary for good: the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        const std::vector<std::vector<int>> around = BoundaryNeighbours(mesh);
        for (size_t n = 0; n < around.size() && !merged; ++n) {
            if (around[n].empty() || rim(int(n))) continue;
            std::vector<int> targets = around[n];
            std::sort(targets.begin(), targets.end(), [&](int a, int b) {
                return mesh.nodes[n].distanceSquared(mesh.nodes[size_t(a)]) <
                       mesh.nodes[n].distanceSquared(mesh.nodes[size_t(b)]);
            });
            for (const int onto : targets)
                if (TryMerge(mesh, int(n), onto)) {
                    merged = true;
                    break;
                }
            if (!merged) return false;
        }
    }
    return true;
}

CSurfaceData* ConformHoleRim(CSurfaceData& surface, const std::vector<gp_Pnt>& rim, double size) {
    CSurfaceImplement().MergeToocloseNode(&surface, std::min(0.001 * size, 1e-6));
    // 1. Plain arrays of the faces' nodes.
    RimMesh mesh;
    std::unordered_map<const CVertexData*, int> index;
    for (const CTriangleData* face : surface.m_FaceArray) {
        if (!face->m_bTriangle) return nullptr;
        Triangle t;
        for (int c = 0; c < 3; ++c) {
            const auto [it, added] = index.emplace(face->m_Vertex[c], int(mesh.nodes.size()));
            if (added) mesh.nodes.push_back(face->m_Vertex[c]->m_Position);
            t[size_t(c)] = it->second;
        }
        mesh.triangles.push_back(t);
    }
    // 2. Each rim point claims its nearest node, as the prism layers will.
    std::vector<char> isRim(mesh.nodes.size(), 0);
    for (const gp_Pnt& p : rim) {
        const Vec3f at(p.X(), p.Y(), p.Z());
        int nearest = -1;
        double best = 0;
        for (size_t n = 0; n < mesh.nodes.size(); ++n) {
            const double d = mesh.nodes[n].distanceSquared(at);
            if (nearest < 0 || d < best) nearest = int(n), best = d;
        }
        if (nearest < 0 || isRim[size_t(nearest)]) return nullptr;
        isRim[size_t(nearest)] = 1;
    }
    if (!MergeExtraRimNodes(mesh, isRim)) return nullptr;
    // 3. A new surface of the nodes still in use.
    auto* result = new CSurfaceData();
    std::vector<CVertexData*> vertexOf(mesh.nodes.size(), nullptr);
    for (const Triangle& t : mesh.triangles) {
        auto* face = new CTriangleData();
        for (int c = 0; c < 3; ++c) {
            CVertexData*& vertex = vertexOf[size_t(t[size_t(c)])];
            if (!vertex) {
                vertex = new CVertexData(mesh.nodes[size_t(t[size_t(c)])]);
                result->m_VertexArray.push_back(vertex);
            }
            face->m_Vertex[c] = vertex;
        }
        result->m_FaceArray.push_back(face);
    }
    result->UpdateHashTable();
    return result;
}

}  // namespace connectors_internal
