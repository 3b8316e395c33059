// Small named surface meshes built in code, shared by the tests. Each returns a new surface the
// test owns (std::unique_ptr frees it with everything it holds); faces are in the order given,
// nodes in the order of the point list, the face set is in step with the face vector.
#pragma once

#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "corvane/DataModel.h"

namespace fixtures {

using SurfacePtr = std::unique_ptr<CSurfaceData>;

/// A face by 0-based point numbers: three for a triangle, four for a quadrangle.
using FaceNodes = std::vector<int>;

inline CTriangleData* AddFace(CSurfaceData* s, const FaceNodes& nodes) {
    auto* f = new CTriangleData;
    f->m_bTriangle = nodes.size() == 3;
    for (size_t i = 0; i < nodes.size(); ++i) f->m_Vertex[i] = s->m_VertexArray.at(nodes[i]);
    const Vec3f a = f->m_Vertex[1]->m_Position - f->m_Vertex[0]->m_Position;
    const Vec3f b = f->m_Vertex[2]->m_Position - f->m_Vertex[0]->m_Position;
    f->m_Normal = a.cross(b);
    f->m_Normal.normalize();
    s->m_FaceArray.push_back(f);
    g_hash_table_insert(s->m_FaceTable, f, f);
    return f;
}

inline SurfacePtr MakeSurface(const std::vector<Vec3f>& points, const std::vector<FaceNodes>& faces) {
    SurfacePtr s(new CSurfaceData);
    for (const Vec3f& p : points) s->m_VertexArray.push_back(new CVertexData(p));
    for (const FaceNodes& f : faces) AddFace(s.get(), f);
    return s;
}

/// Two triangles sharing the edge 1-2 in opposite directions: (0,1,2) and (2,1,3).
inline SurfacePtr TwoTriangles() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
}

/// A closed tetrahedron with outward normals.
inline SurfacePtr Tetrahedron() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                       {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
}

/// The unit cube [0,1]^3 as 12 outward triangles; node k has x = k&1, y = (k>>1)&1,
/// z = (k>>2)&1.
inline SurfacePtr Cube() {
    std::vector<Vec3f> p;
    for (int k = 0; k < 8; ++k) p.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    return MakeSurface(p, {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                           {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
}

/// An open strip of n quadrangles along x, nodes 2i (y = 0) and 2i+1 (y = 1).
inline SurfacePtr QuadStrip(int n) {
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    for (int i = 0; i <= n; ++i) p.emplace_back(i, 0, 0), p.emplace_back(i, 1, 0);
    for (int i = 0; i < n; ++i) f.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    return MakeSurface(p, f);
}

/// Three triangles on the node pair 0-1 (a non-manifold fin).
inline SurfacePtr Fin() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                       {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
}

/// Two triangles touching only at node 0 (a bow-tie).
inline SurfacePtr BowTie() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
                       {{0, 1, 2}, {0, 3, 4}});
}

/// A hexagonal fan of six triangles around node 0 (nodes 1 to 6 on the unit circle, 60
/// degrees apart), with (2,1,7) and (4,3,8) outside its edges 1-2 and 3-4, and (7,10,9)
/// touching the rest only at node 7: rings 1, 2 and 3 around node 0 differ.
inline SurfacePtr Fan() {
    const double step = 1.0471975511965976;  // 60 degrees
    std::vector<Vec3f> p{{0, 0, 0}};
    for (int k = 0; k < 6; ++k) p.emplace_back(std::cos(k * step), std::sin(k * step), 0);
    p.insert(p.end(), {{1.2, 1.0, 0}, {-1.2, 1.0, 0}, {1.5, 2.0, 0}, {2.0, 1.5, 0}});
    return MakeSurface(p, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1},
                           {2, 1, 7}, {4, 3, 8}, {7, 10, 9}});
}

/// One quadrangle, the rectangle 2 x 1: equal diagonals.
inline SurfacePtr Rectangle() {
    return MakeSurface({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
}

/// One quadrangle, a rhombus whose diagonal 1-3 (length 4) is longer than 0-2 (length 2).
inline SurfacePtr Rhombus() {
    return MakeSurface({{0, -1, 0}, {2, 0, 0}, {0, 1, 0}, {-2, 0, 0}}, {{0, 1, 2, 3}});
}

/// Two triangles on the same three nodes facing opposite ways: they share every edge and the
/// node opposite each edge.
inline SurfacePtr DoubleSided() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 0, 2}});
}

/// Two triangles that run their shared edge 1-2 the same way: (0,1,2) and (1,2,3).
inline SurfacePtr FlippedPair() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 2, 3}});
}

/// The square [x0, x0 + n h] x [y0, y0 + n h] at height z as 2 n^2 triangles (sides h, h and
/// h sqrt 2); node (i, j) is i + (n + 1) j.
inline SurfacePtr Grid(int n, double h, double z = 0.0, double x0 = 0.0, double y0 = 0.0) {
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) p.emplace_back(x0 + i * h, y0 + j * h, z);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = i + (n + 1) * j, b = a + 1, c = a + n + 1, d = c + 1;
            f.push_back({a, b, d});
            f.push_back({a, d, c});
        }
    return MakeSurface(p, f);
}

/// The unit cube of Cube() moved by (x, y, z).
inline SurfacePtr CubeAt(double x, double y, double z) {
    SurfacePtr s = Cube();
    for (CVertexData* v : s->m_VertexArray) v->m_Position += Vec3f(x, y, z);
    return s;
}

/// All faces of the given surfaces in one surface, nodes shared where the positions coincide.
inline SurfacePtr Join(const std::vector<SurfacePtr>& parts) {
    std::vector<Vec3f> points;
    std::vector<FaceNodes> faces;
    auto index = [&points](const Vec3f& p) {
        for (size_t i = 0; i < points.size(); ++i)
            if ((points[i] - p).length() < 1e-12) return static_cast<int>(i);
        points.push_back(p);
        return static_cast<int>(points.size()) - 1;
    };
    for (const SurfacePtr& s : parts)
        for (CTriangleData* f : s->m_FaceArray) {
            FaceNodes nodes;
            for (int i = 0; i < f->GetNodeCount(); ++i)
                nodes.push_back(index(f->m_Vertex[i]->m_Position));
            faces.push_back(nodes);
        }
    return MakeSurface(points, faces);
}

/// Three disjoint unit cubes in one surface, cube k moved by 3k along x: faces 12k..12k+11 and
/// nodes 8k..8k+7 as in Cube().
inline SurfacePtr ThreeBoxes() {
    const SurfacePtr cube = Cube();
    const std::vector<CVertexData*>& nodes = cube->m_VertexArray;
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    for (int k = 0; k < 3; ++k) {
        for (CVertexData* v : nodes) p.push_back(v->m_Position + Vec3f(3.0 * k, 0, 0));
        for (CTriangleData* t : cube->m_FaceArray) {
            FaceNodes face;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 8; ++j)
                    if (nodes[j] == t->m_Vertex[i]) face.push_back(8 * k + j);
            f.push_back(face);
        }
    }
    return MakeSurface(p, f);
}

}  // namespace fixtures
