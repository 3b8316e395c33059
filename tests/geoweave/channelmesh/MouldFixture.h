// Small fixtures of the mould join tests: a box mould surface and hexahedral grids placed
// across its faces.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../common/SurfaceFixtures.h"
#include "../../trellis/solid/SolidFixtures.h"
#include "trellis/ToolObjects.h"

namespace mouldfix {

/// The box [lo, hi] as 12 outward triangles, relations built. Freed with everything it holds.
inline fixtures::SurfacePtr Box(const Vec3f& lo, const Vec3f& hi) {
    fixtures::SurfacePtr box = fixtures::Cube();
    for (CVertexData* v : box->m_VertexArray) {
        Vec3f& p = v->m_Position;
        p = Vec3f(lo.x + p.x * (hi.x - lo.x), lo.y + p.y * (hi.y - lo.y),
                  lo.z + p.z * (hi.z - lo.z));
    }
    m_DataSurfaceTool.BuildRelationship(true, box.get(), false);
    return box;
}

/// An nx x ny x nz grid of hexahedra of side h whose first node sits at `origin`; returns the
/// lattice for node and cell numbers.
inline solidfix::Lattice HexGrid(CSolidDataNew* s, int nx, int ny, int nz, const Vec3f& origin,
                                 double h) {
    solidfix::Lattice l(s, nx, ny, nz);
    for (Vec3f& p : *s->m_VertexDataVector) p = origin + p * h;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) solidfix::AddHex(s, l.Cell(i, j, k));
    return l;
}

// Empty when every edge of the surface lies in exactly two faces running it in opposite
// directions; otherwise what broke.
inline std::string ClosedAndConsistent(CSurfaceData* s) {
    std::map<std::pair<CVertexData*, CVertexData*>, int> directed;
    for (CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < 3; ++i) ++directed[{f->m_Vertex[i], f->m_Vertex[(i + 1) % 3]}];
    for (const auto& e : directed) {
        if (e.second != 1) return "an edge is run twice in one direction";
        if (!directed.count({e.first.second, e.first.first})) return "an edge has one face";
    }
    return "";
}

// The volume enclosed by a closed triangle surface, positive when its faces point outward.
inline double EnclosedVolume(CSurfaceData* s) {
    double v = 0.0;
    for (CTriangleData* f : s->m_FaceArray)
        v += f->m_Vertex[0]->m_Position.dot(
                 f->m_Vertex[1]->m_Position.cross(f->m_Vertex[2]->m_Position)) /
             6.0;
    return v;
}

/// A closed cylinder of radius 1 about the z axis from z = 0 to z = `rings` - 1: n nodes per
/// ring, each side quadrangle as two triangles, fan caps; faces outward, relations built.
/// With `gapAt` >= 0 the two triangles of side quadrangle `gapAt` of the middle band are left
/// out (an open surface).
inline fixtures::SurfacePtr Cylinder(int n, int rings, int gapAt = -1) {
    std::vector<Vec3f> p;
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * M_PI * i / n;
            p.emplace_back(std::cos(a), std::sin(a), r);
        }
    const int bottom = static_cast<int>(p.size()), top = bottom + 1;
    p.emplace_back(0, 0, 0);
    p.emplace_back(0, 0, rings - 1);
    std::vector<fixtures::FaceNodes> f;
    auto at = [n](int r, int i) { return r * n + (i % n); };
    for (int r = 0; r + 1 < rings; ++r)
        for (int i = 0; i < n; ++i) {
            if (r == (rings - 1) / 2 && i == gapAt) continue;
            f.push_back({at(r, i), at(r, i + 1), at(r + 1, i + 1)});
            f.push_back({at(r, i), at(r + 1, i + 1), at(r + 1, i)});
        }
    for (int i = 0; i < n; ++i) {
        f.push_back({bottom, at(0, i + 1), at(0, i)});
        f.push_back({top, at(rings - 1, i), at(rings - 1, i + 1)});
    }
    fixtures::SurfacePtr s = fixtures::MakeSurface(p, f);
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s;
}

}  // namespace mouldfix
