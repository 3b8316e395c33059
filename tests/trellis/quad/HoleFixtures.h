// Quad surfaces with holes, built in code, and lookups by position for the hole tests.
#pragma once

#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "QuadFixtures.h"

namespace quadtest {

using Cells = std::set<std::pair<int, int>>;

/// Collects corners by integer position, numbering each once.
struct PointIndex {
    Domain* domain;
    std::map<std::tuple<int, int, int>, int> index;
    int operator()(int x, int y, int z) {
        auto [it, added] = index.emplace(std::make_tuple(x, y, z), 0);
        if (added) {
            it->second = static_cast<int>(domain->points.size());
            domain->points.push_back(Vec3f(x, y, z));
        }
        return it->second;
    }
};

/// Adds the cell (o, o+u, o+u+v, o+v), counter-clockwise seen along u x v, as a quadrangle or
/// as two triangles on the diagonal o+u to o+v.
inline void AddCell(Domain& d, PointIndex& at, const int o[3], const int u[3], const int v[3],
                    bool triangles) {
    const int p0 = at(o[0], o[1], o[2]);
    const int p1 = at(o[0] + u[0], o[1] + u[1], o[2] + u[2]);
    const int p2 = at(o[0] + u[0] + v[0], o[1] + u[1] + v[1], o[2] + u[2] + v[2]);
    const int p3 = at(o[0] + v[0], o[1] + v[1], o[2] + v[2]);
    if (triangles) {
        d.triangles.push_back({p0, p1, p3});
        d.triangles.push_back({p1, p2, p3});
    } else {
        d.quadrangles.push_back({p0, p1, p2, p3});
    }
}

/// An nx by ny sheet of unit cells in the plane z = 0, facing +z, without the cells listed.
inline Domain Sheet(int nx, int ny, const Cells& holes, bool triangles = false) {
    Domain d;
    PointIndex at{&d, {}};
    const int u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            if (!holes.count({x, y})) {
                const int o[3] = {x, y, 0};
                AddCell(d, at, o, u, v, triangles);
            }
    return d;
}

/// The closed box [0,n]x[0,n]x[0,1] of unit quadrangles facing outward, without the cells of
/// its top (z = 1) listed.
inline Domain BoxWithTopHoles(int n, const Cells& holes) {
    Domain d;
    PointIndex at{&d, {}};
    struct Side {
        int o[3], u[3], v[3];
        int nu, nv;
    };
    const Side sides[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, n, n},  // top, +z
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, n, n},  // bottom, -z
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, n, 1},  // y = 0, -y
        {{0, n, 0}, {0, 0, 1}, {1, 0, 0}, 1, n},  // y = n, +y
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, n},  // x = 0, -x
        {{n, 0, 0}, {0, 1, 0}, {0, 0, 1}, n, 1},  // x = n, +x
    };
    for (const Side& s : sides)
        for (int j = 0; j < s.nv; ++j)
            for (int i = 0; i < s.nu; ++i) {
                if (&s == &sides[0] && holes.count({i, j})) continue;
                int o[3];
                for (int k = 0; k < 3; ++k) o[k] = s.o[k] + i * s.u[k] + j * s.v[k];
                AddCell(d, at, o, s.u, s.v, false);
            }
    return d;
}

/// The tetrahedron without its face 1-2-3: a hole of three edges.
inline Domain OpenTetrahedron() {
    Domain d = Tetrahedron();
    d.triangles.pop_back();
    return d;
}

/// The vertex at a position, or null.
inline CQVertex* VertexAt(CQUSurface& s, const Vec3f& p) {
    for (CQFACE* f : s.m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (f->m_Vertex[i]->m_Position.distance(p) < 1e-12) return f->m_Vertex[i];
    return nullptr;
}

/// The edge between two positions, or null.
inline CQEDGE* EdgeAt(CQUSurface& s, const Vec3f& a, const Vec3f& b) {
    CQVertex* va = VertexAt(s, a);
    CQVertex* vb = VertexAt(s, b);
    return va && vb ? va->FindConnectEdge(vb) : nullptr;
}

/// The loop's edges in order.
inline std::vector<CQEDGE*> Edges(GSList* loop) {
    std::vector<CQEDGE*> edges;
    for (GSList* l = loop; l; l = l->next) edges.push_back(static_cast<CQEDGE*>(l->data));
    return edges;
}

/// True when no vertex or edge of the live faces holds an attach word.
inline ::testing::AssertionResult NoAttachWords(CQUSurface& s) {
    if (!s.m_FaceTable) s.UpdataHastable();
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, s.m_FaceTable);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CQFACE*>(key);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            if (f->m_Vertex[i]->m_AttachData)
                return ::testing::AssertionFailure()
                       << "vertex word set at " << f->m_Vertex[i]->m_Position.x << ","
                       << f->m_Vertex[i]->m_Position.y << "," << f->m_Vertex[i]->m_Position.z;
        }
    }
    return ::testing::AssertionSuccess();
}

/// The boundary edges of the live faces.
inline std::vector<CQEDGE*> BoundaryEdges(CQUSurface& s) {
    if (!s.m_FaceTable) s.UpdataHastable();
    std::set<CQEDGE*> seen;
    std::vector<CQEDGE*> out;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, s.m_FaceTable);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CQFACE*>(key);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (f->m_Edge[i]->IsBoundaryEdge() && seen.insert(f->m_Edge[i]).second)
                out.push_back(f->m_Edge[i]);
    }
    return out;
}

}  // namespace quadtest
