// Mould blocks and channel sections for the mould-surface tests: a box of grid triangles with
// relations built, a circular section loop owned by the test, and the closedness oracle.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../common/RelationChecker.h"
#include "../../common/SurfaceFixtures.h"
#include "corvane/DataModel.h"
#include "trellis/ToolObjects.h"

namespace mouldfixture {

/// The box [lo, hi] with every side split into n x n squares of two outward triangles, nodes
/// shared along the box edges, relations built. The test owns it.
inline fixtures::SurfacePtr BoxMould(const Vec3f& lo, const Vec3f& hi, int n) {
    std::vector<Vec3f> points;
    std::map<std::tuple<int, int, int>, int> indexOf;
    const auto node = [&](int i, int j, int k) {
        const auto key = std::make_tuple(i, j, k);
        auto found = indexOf.find(key);
        if (found != indexOf.end()) return found->second;
        points.emplace_back(lo.x + (hi.x - lo.x) * i / n, lo.y + (hi.y - lo.y) * j / n,
                            lo.z + (hi.z - lo.z) * k / n);
        indexOf[key] = int(points.size()) - 1;
        return int(points.size()) - 1;
    };
    std::vector<fixtures::FaceNodes> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    // (u, v) runs so that u x v points out of the box on this side.
                    const auto at = [&](int u, int v) {
                        int c[3];
                        c[axis] = side * n;
                        c[(axis + 1) % 3] = side ? u : v;
                        c[(axis + 2) % 3] = side ? v : u;
                        return node(c[0], c[1], c[2]);
                    };
                    const int p00 = at(a, b), p10 = at(a + 1, b), p11 = at(a + 1, b + 1),
                              p01 = at(a, b + 1);
                    faces.push_back({p00, p10, p11});
                    faces.push_back({p00, p11, p01});
                }
    fixtures::SurfacePtr s = fixtures::MakeSurface(points, faces);
    m_DataSurfaceTool.BuildRelationship(false, s.get(), false);
    return s;
}

/// Nodes of a section loop, owned by the test.
struct Loop {
    std::vector<std::unique_ptr<CVertexData>> owned;
    std::vector<CVertexData*> nodes;
};

/// m nodes on the circle of radius r about `centre` in the plane x = centre.x.
inline Loop CircleOnX(const Vec3f& centre, double r, int m) {
    Loop loop;
    for (int k = 0; k < m; ++k) {
        const double t = 2.0 * M_PI * k / m;
        loop.owned.push_back(
            std::make_unique<CVertexData>(centre + Vec3f(0.0, r * std::cos(t), r * std::sin(t))));
        loop.nodes.push_back(loop.owned.back().get());
    }
    return loop;
}

/// Empty when the surface is closed, 2-manifold, consistently oriented and its relations
/// agree; otherwise what broke.
inline std::string ClosedManifold(CSurfaceData* s) {
    const std::string relations = fixtures::CheckRelations(s);
    if (!relations.empty()) return relations;
    for (CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < 3; ++i)
            if (f->m_Edge[i]->m_FaceArray.size() != 2) return "an edge without two faces";
    if (!fixtures::IsConsistentlyOriented(s)) return "faces disagree on orientation";
    return "";
}

/// The node positions of the surface, for "no node moved" checks.
inline std::set<std::tuple<double, double, double>> Positions(CSurfaceData* s) {
    std::set<std::tuple<double, double, double>> out;
    for (CVertexData* v : s->m_VertexArray)
        out.emplace(v->m_Position.x, v->m_Position.y, v->m_Position.z);
    return out;
}

/// True when some node of the surface lies within tol of p.
inline bool HasNodeAt(CSurfaceData* s, const Vec3f& p, double tol = 1e-9) {
    for (CVertexData* v : s->m_VertexArray)
        if (v->m_Position.distance(p) <= tol) return true;
    return false;
}

}  // namespace mouldfixture
