// Closed surfaces for the volume-mesher tests (boxes, unions of voxels, an icosphere), and the
// checks that a tetrahedral mesh of such a surface must pass.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/SurfaceFixtures.h"
#include "corvane/DataModel.h"
#include "trellis/CellVolume.h"
#include "trellis/SolidMesh.h"

namespace volume_fixtures {

using fixtures::FaceNodes;
using fixtures::SurfacePtr;

/// A solid the test owns, freed with DeleteSolidDataNew.
struct SolidDeleter {
    void operator()(CSolidDataNew* s) const { DeleteSolidDataNew(s, true); }
};
using SolidPtr = std::unique_ptr<CSolidDataNew, SolidDeleter>;

/// Appends the box [lo, hi] as 12 triangles with outward normals (inward with `inward`).
inline void AddBox(CSurfaceData* s, const Vec3f& lo, const Vec3f& hi, bool inward) {
    const int base = static_cast<int>(s->m_VertexArray.size());
    for (int k = 0; k < 8; ++k)
        s->m_VertexArray.push_back(
            new CVertexData(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z));
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces) {
        if (inward)
            fixtures::AddFace(s, {base + f[0], base + f[2], base + f[1]});
        else
            fixtures::AddFace(s, {base + f[0], base + f[1], base + f[2]});
    }
}

/// The box [lo, hi] alone.
inline SurfacePtr Box(const Vec3f& lo, const Vec3f& hi) {
    SurfacePtr s(new CSurfaceData);
    AddBox(s.get(), lo, hi, false);
    return s;
}

/// The boundary of a union of voxels of edge `size`: voxel (i, j, k) of the nx x ny x nz grid
/// is in when filled(i, j, k). Every voxel face between a voxel in and one out becomes two
/// triangles with outward normals; grid points are shared nodes. The voxels must not meet
/// along an edge only (the result would not be a manifold).
template <class Filled>
SurfacePtr VoxelSurface(int nx, int ny, int nz, double size, Filled filled) {
    auto in = [&](int i, int j, int k) {
        return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz && filled(i, j, k);
    };
    std::vector<Vec3f> points;
    std::map<std::array<int, 3>, int> numbers;
    auto node = [&](int i, int j, int k) {
        auto [it, added] = numbers.emplace(std::array<int, 3>{i, j, k}, points.size());
        if (added) points.emplace_back(i * size, j * size, k * size);
        return it->second;
    };
    std::vector<FaceNodes> faces;
    // Adds the quad a-b-c-d (counter-clockwise seen from outside) as two triangles.
    auto quad = [&](std::array<int, 3> a, std::array<int, 3> b, std::array<int, 3> c,
                    std::array<int, 3> d) {
        const int na = node(a[0], a[1], a[2]), nb = node(b[0], b[1], b[2]);
        const int nc = node(c[0], c[1], c[2]), nd = node(d[0], d[1], d[2]);
        faces.push_back({na, nb, nc});
        faces.push_back({na, nc, nd});
    };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                if (!in(i, j, k)) continue;
                const int I = i + 1, J = j + 1, K = k + 1;
                if (!in(i - 1, j, k)) quad({i, j, k}, {i, j, K}, {i, J, K}, {i, J, k});
                if (!in(i + 1, j, k)) quad({I, j, k}, {I, J, k}, {I, J, K}, {I, j, K});
                if (!in(i, j - 1, k)) quad({i, j, k}, {I, j, k}, {I, j, K}, {i, j, K});
                if (!in(i, j + 1, k)) quad({i, J, k}, {i, J, K}, {I, J, K}, {I, J, k});
                if (!in(i, j, k - 1)) quad({i, j, k}, {i, J, k}, {I, J, k}, {I, j, k});
                if (!in(i, j, k + 1)) quad({i, j, K}, {I, j, K}, {I, J, K}, {i, J, K});
            }
    return fixtures::MakeSurface(points, faces);
}

/// An icosphere of radius r centred at the origin: the icosahedron with each triangle split
/// into four `levels` times (20 * 4^levels triangles), points pushed onto the sphere.
inline SurfacePtr Sphere(double r, int levels) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Vec3f> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                            {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                            {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<FaceNodes> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            auto [it, added] = middles.emplace(std::minmax(a, b), p.size());
            if (added) p.push_back((p[a] + p[b]) * 0.5);
            return it->second;
        };
        std::vector<FaceNodes> next;
        for (const FaceNodes& face : f) {
            const int a = face[0], b = face[1], c = face[2];
            const int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            next.insert(next.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
        }
        f.swap(next);
    }
    for (Vec3f& q : p) q = q * (r / q.length());
    return fixtures::MakeSurface(p, f);
}

/// Six times the signed volume of (a, b, c, d): positive when d lies on the side of the normal
/// (b - a) x (c - a).
inline double Orient(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
    return (b - a).cross(c - a).dot(d - a);
}

/// Six times the volume of the tetrahedron (a, b, c, d) in the orientation of the cell tables
/// (lumivex/PG3Data.h): positive when its first face (a, b, c) points out of it, i.e. d lies
/// on the side opposite the normal (b - a) x (c - a).
inline double TableVolume6(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
    return -Orient(a, b, c, d);
}

/// The volume the surface encloses (divergence theorem; positive for outward normals).
inline double EnclosedVolume(const CSurfaceData* s) {
    const Vec3f origin(0, 0, 0);
    double six = 0;
    for (const CTriangleData* f : s->m_FaceArray)
        six += Orient(origin, f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position,
                      f->m_Vertex[2]->m_Position);
    return six / 6.0;
}

/// Node numbers of a triangle of the surface (its place in the node vector), sorted.
inline std::array<int, 3> SortedFace(const CSurfaceData* s, const CTriangleData* f) {
    std::array<int, 3> key;
    for (int k = 0; k < 3; ++k)
        key[k] = static_cast<int>(
            std::find(s->m_VertexArray.begin(), s->m_VertexArray.end(), f->m_Vertex[k]) -
            s->m_VertexArray.begin());
    std::sort(key.begin(), key.end());
    return key;
}

/// What a tetrahedral mesh of a surface looks like against it.
struct TetMeshCensus {
    double volume = 0;           ///< summed tetrahedron volumes, signed as TableVolume6
    int nonPositive = 0;         ///< tetrahedra not positively oriented (TableVolume6 <= 0)
    int overShared = 0;          ///< faces shared by more than two tetrahedra
    int strayBoundaryFaces = 0;  ///< faces of one tetrahedron that are no surface triangle
    int missingTriangles = 0;    ///< surface triangles that are no face of the mesh
    int outsideTriangles = 0;    ///< surface triangles met by one tetrahedron on their outer side
    int movedNodes = 0;          ///< surface nodes whose coordinates changed
    std::map<std::array<int, 3>, int> useCount;  ///< surface triangle -> tetrahedra on it
};

/// Takes the census of `solid` against `surface`, where node i of the solid must be node i of
/// the surface and the surface's triangles have outward normals.
inline TetMeshCensus TakeCensus(const CSurfaceData* surface, const CSolidDataNew* solid) {
    TetMeshCensus c;
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    for (size_t i = 0; i < surface->m_VertexArray.size(); ++i) {
        const Vec3f& p = surface->m_VertexArray[i]->m_Position;
        if (i >= nodes.size() || nodes[i].x != p.x || nodes[i].y != p.y || nodes[i].z != p.z)
            ++c.movedNodes;
    }
    // Every face of every tetrahedron, sorted, with its tetrahedron's fourth node.
    std::vector<std::tuple<std::array<int, 3>, int>> faces;
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        const int32_t* n = t.m_NodeIndex;
        const double six = TableVolume6(nodes[n[0]], nodes[n[1]], nodes[n[2]], nodes[n[3]]);
        c.volume += six / 6.0;
        if (!(six > 0)) ++c.nonPositive;
        for (int k = 0; k < 4; ++k) {
            std::array<int, 3> key;
            for (int m = 0, j = 0; m < 4; ++m)
                if (m != k) key[j++] = n[m];
            std::sort(key.begin(), key.end());
            faces.emplace_back(key, n[k]);
        }
    }
    std::sort(faces.begin(), faces.end());
    std::map<std::array<int, 3>, const CTriangleData*> triangles;
    for (const CTriangleData* f : surface->m_FaceArray) triangles[SortedFace(surface, f)] = f;
    for (size_t i = 0; i < faces.size();) {
        size_t j = i;
        while (j < faces.size() && std::get<0>(faces[j]) == std::get<0>(faces[i])) ++j;
        const auto& key = std::get<0>(faces[i]);
        auto found = triangles.find(key);
        if (j - i > 2) ++c.overShared;
        if (found == triangles.end()) {
            if (j - i == 1) ++c.strayBoundaryFaces;
        } else {
            c.useCount[key] = static_cast<int>(j - i);
            const CTriangleData* f = found->second;
            const Vec3f& opposite = nodes[std::get<1>(faces[i])];
            if (j - i == 1 && Orient(f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position,
                                     f->m_Vertex[2]->m_Position, opposite) > 0)
                ++c.outsideTriangles;
        }
        i = j;
    }
    for (const auto& [key, face] : triangles)
        if (c.useCount.count(key) == 0) ++c.missingTriangles;
    return c;
}

/// Expects a valid tetrahedral mesh of the surface enclosing `volume`: tetrahedra only, each
/// of positive volume, conforming (no face shared by more than two), bounded exactly by the
/// surface's triangles (met from their inner side), surface nodes unmoved, volumes equal
/// within 1e-9 relative.
inline TetMeshCensus ExpectValidTetMesh(const CSurfaceData* surface, const CSolidDataNew* solid,
                                        double volume) {
    EXPECT_TRUE(solid->m_PyramidDataVector->empty());
    EXPECT_TRUE(solid->m_PrismDataVector->empty());
    EXPECT_TRUE(solid->m_HexahedralDataVector->empty());
    EXPECT_FALSE(solid->m_TetrahedralDataVector->empty());
    TetMeshCensus c = TakeCensus(surface, solid);
    EXPECT_EQ(c.movedNodes, 0);
    EXPECT_EQ(c.nonPositive, 0);
    EXPECT_EQ(c.overShared, 0);
    EXPECT_EQ(c.strayBoundaryFaces, 0);
    EXPECT_EQ(c.missingTriangles, 0);
    EXPECT_EQ(c.outsideTriangles, 0);
    EXPECT_NEAR(c.volume, volume, 1e-9 * std::abs(volume));
    return c;
}

/// Points the common application-data folder at a private folder of the test while it
/// lives (so runs empty a log file of the test's own), removed with everything in it.
class DataFolder {
public:
    DataFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "volumetest.XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
        const char* old = std::getenv("MOLVEX_DATA");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("MOLVEX_DATA", m_path.c_str(), 1);
    }
    ~DataFolder() {
        if (m_had)
            setenv("MOLVEX_DATA", m_old.c_str(), 1);
        else
            unsetenv("MOLVEX_DATA");
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    bool m_had = false;
    std::string m_old;
};

/// The box [0, edge]^3 with n x n quadrangles per side, outward; the faces of the side
/// z = edge carry CAD face number `topTag` (the others none).
inline SurfacePtr QuadBox(int n, double edge, int topTag = -1) {
    std::vector<Vec3f> points;
    std::map<std::array<int, 3>, int> numbers;
    auto node = [&](std::array<int, 3> g) {
        auto [it, added] = numbers.emplace(g, int(points.size()));
        if (added) points.emplace_back(g[0] * edge / n, g[1] * edge / n, g[2] * edge / n);
        return it->second;
    };
    std::vector<FaceNodes> faces;
    std::vector<int> tags;
    for (int a = 0; a < 3; ++a)
        for (int side : {0, n})
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < n; ++v) {
                    // Axes b, c follow a cyclically: e_b x e_c = e_a points out of the side at n.
                    const int b = (a + 1) % 3, c = (a + 2) % 3;
                    auto at = [&](int du, int dv) {
                        std::array<int, 3> g{};
                        g[size_t(a)] = side;
                        g[size_t(b)] = u + du;
                        g[size_t(c)] = v + dv;
                        return node(g);
                    };
                    FaceNodes q = {at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
                    if (side == 0) std::reverse(q.begin(), q.end());
                    faces.push_back(q);
                    tags.push_back(a == 2 && side == n ? topTag : -1);
                }
    SurfacePtr s = fixtures::MakeSurface(points, faces);
    for (size_t i = 0; i < tags.size(); ++i) s->m_FaceArray[i]->m_CadFaceTag = tags[i];
    return s;
}

/// The signed volume of every cell in the cell tables' convention (positive for a valid
/// cell), kind by kind: tetrahedra, pyramids, prisms, hexahedra.
inline std::vector<double> CellVolumes(const CSolidDataNew& s) {
    std::vector<double> v;
    const auto& p = *s.m_VertexDataVector;
    const auto add = [&](const auto& cells, int corners) {
        for (const auto& c : cells) {
            Vec3f q[8];
            for (int k = 0; k < corners; ++k) q[k] = p[size_t(c.GetNodeIndices()[k])];
            v.push_back(trellis::TableCellVolume(q, corners));
        }
    };
    add(*s.m_TetrahedralDataVector, 4);
    add(*s.m_PyramidDataVector, 5);
    add(*s.m_PrismDataVector, 6);
    add(*s.m_HexahedralDataVector, 8);
    return v;
}

/// The faces of the cells that belong to one cell only (the mesh's boundary), each as its
/// sorted node numbers; a conforming mesh of a closed surface has exactly that surface's faces
/// here.
inline std::multiset<std::vector<int>> OpenCellFaces(const CSolidDataNew& s) {
    std::map<std::vector<int>, int> count;
    const auto add = [&](const auto& cells, int faces, auto row) {
        for (const auto& c : cells)
            for (int f = 0; f < faces; ++f) {
                std::vector<int> nodes;
                for (int k : row(f))
                    if (k >= 0) nodes.push_back(c.GetNodeIndices()[k]);
                std::sort(nodes.begin(), nodes.end());
                ++count[nodes];
            }
    };
    const auto rows = [](const int* r, int n) { return std::vector<int>(r, r + n); };
    add(*s.m_TetrahedralDataVector, 4, [&](int f) { return rows(PG3Data::m_TETFaceIndex[f], 3); });
    add(*s.m_PyramidDataVector, 5, [&](int f) { return rows(PG3Data::m_PyramidFaceIndex[f], 4); });
    add(*s.m_PrismDataVector, 5, [&](int f) { return rows(PG3Data::m_PrisamFaceIndex[f], 4); });
    add(*s.m_HexahedralDataVector, 6, [&](int f) { return rows(PG3Data::m_HexFaceIndex[f], 4); });
    std::multiset<std::vector<int>> open;
    for (const auto& [nodes, n] : count)
        if (n == 1) open.insert(nodes);
    return open;
}

/// The faces of the surface as sorted node positions in its node vector.
inline std::multiset<std::vector<int>> SurfaceFaces(const CSurfaceData* s) {
    std::map<const CVertexData*, int> index;
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i) index[s->m_VertexArray[i]] = int(i);
    std::multiset<std::vector<int>> faces;
    for (const CTriangleData* f : s->m_FaceArray) {
        std::vector<int> nodes;
        for (int k = 0; k < (f->m_bTriangle ? 3 : 4); ++k)
            nodes.push_back(index.at(f->m_Vertex[k]));
        std::sort(nodes.begin(), nodes.end());
        faces.insert(nodes);
    }
    return faces;
}

}  // namespace volume_fixtures
