// A synthetic runner end at a gate, without the channel road: a straight runner volume mesh of
// ring sections along the +z axis ending in the section through the gate point P = (0, 0, 0),
// and the flat cavity plate whose face through P makes the chosen angle with the axis.
//
// Runner: section s (0 .. S - 1) lies in the plane z = -(S - 1 - s) * spacing, so the last one
// is the gate section. Each section has a centre node and rings of nodes, innermost first, ring
// i of radius R * (i + 1) / n with its nodes at angles 2 pi k / K_i (counter-clockwise seen from
// +z). Node numbers: section s starts at s * B (B = 1 + sum K_i), the centre first, then the
// rings in order. Between two sections the core is prisms (centre, ring 0); a band between two
// rings of the same count is hexahedra, and between rings of different counts prisms over a
// strip of triangles. Every cell is positive in the table convention (lumivex/PG3Data.h).
//
// Plate: a closed box of triangles, outward normals, relations built. Its gate face lies in the
// plane through P with outward normal -n, n = (sin theta, 0, cos theta), so the runner axis
// (+z) meets it at theta; the plate extends from there by its thickness along n.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../../common/SurfaceFixtures.h"
#include "../../common/VolumeMeshCheck.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/DataModel.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"

namespace geoweave_test {

struct RingMeshLayout {
    int sections = 8;                     ///< S
    std::vector<int> ringNodes{6, 6, 6};  ///< K_i per ring, innermost first
    double radius = 5.0;                  ///< R, the outermost ring
    double spacing = 2.0;                 ///< between sections along the axis
};

struct PlateLayout {
    double theta = 0.0;      ///< angle between the runner axis and the plate normal (radians)
    double halfSide = 30.0;  ///< the gate face spans [-h, h] in both of its directions
    int divisions = 24;      ///< squares per side of the gate face (two triangles each)
    double thickness = 4.0;
};

/// Node count of one runner section.
inline int SectionNodeCount(const RingMeshLayout& layout) {
    int b = 1;
    for (int k : layout.ringNodes) b += k;
    return b;
}

/// The node number of ring `ring`, node `k` of section `s` (ring -1 is the centre).
inline int RingNode(const RingMeshLayout& layout, int s, int ring, int k) {
    int n = s * SectionNodeCount(layout);
    if (ring < 0) return n;
    n += 1;
    for (int i = 0; i < ring; ++i) n += layout.ringNodes[static_cast<size_t>(i)];
    return n + k % layout.ringNodes[static_cast<size_t>(ring)];
}

namespace ringmesh_detail {

constexpr double kTwoPi = 6.283185307179586;

// Signed area in the xy-plane of the polygon of the given nodes.
inline double SignedArea(const std::vector<Vec3f>& p, const std::vector<int>& poly) {
    double a = 0.0;
    for (size_t j = 0; j < poly.size(); ++j) {
        const Vec3f& u = p[static_cast<size_t>(poly[j])];
        const Vec3f& v = p[static_cast<size_t>(poly[(j + 1) % poly.size()])];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2.0;
}

// The band between ring `inner` (or the centre for -1) and the next ring, as planar polygons
// of section 0's numbering, clockwise seen from +z: a table-positive cell has its first face
// turned away from the second.
inline std::vector<std::vector<int>> BandPolygons(const RingMeshLayout& layout,
                                                  const std::vector<Vec3f>& p, int inner) {
    std::vector<std::vector<int>> polys;
    const int ko = layout.ringNodes[static_cast<size_t>(inner + 1)];
    if (inner < 0) {
        for (int k = 0; k < ko; ++k)
            polys.push_back(
                {RingNode(layout, 0, -1, 0), RingNode(layout, 0, 0, k), RingNode(layout, 0, 0, k + 1)});
    } else if (layout.ringNodes[static_cast<size_t>(inner)] == ko) {
        for (int k = 0; k < ko; ++k)
            polys.push_back({RingNode(layout, 0, inner, k), RingNode(layout, 0, inner, k + 1),
                             RingNode(layout, 0, inner + 1, k + 1), RingNode(layout, 0, inner + 1, k)});
    } else {
        // Rings of different counts: triangles, advancing on whichever ring's next node comes
        // first by angle.
        const int ki = layout.ringNodes[static_cast<size_t>(inner)];
        int i = 0, j = 0;
        while (i < ki || j < ko) {
            const double ai = static_cast<double>(i + 1) / ki, aj = static_cast<double>(j + 1) / ko;
            if (j == ko || (i < ki && ai < aj)) {
                polys.push_back({RingNode(layout, 0, inner, i), RingNode(layout, 0, inner, i + 1),
                                 RingNode(layout, 0, inner + 1, j)});
                ++i;
            } else {
                polys.push_back({RingNode(layout, 0, inner, i), RingNode(layout, 0, inner + 1, j + 1),
                                 RingNode(layout, 0, inner + 1, j)});
                ++j;
            }
        }
    }
    for (std::vector<int>& poly : polys)
        if (SignedArea(p, poly) > 0.0) std::reverse(poly.begin() + 1, poly.end());
    return polys;
}

}  // namespace ringmesh_detail

/// Appends the runner mesh of `layout` to `solid` (made by InitialSolidDataNew); node numbers as
/// in the file comment, offset by the nodes the solid had.
inline void BuildRingMesh(const RingMeshLayout& layout, CSolidDataNew& solid) {
    using namespace ringmesh_detail;
    const int n = static_cast<int>(layout.ringNodes.size());
    const int b = SectionNodeCount(layout);
    const int base = static_cast<int>(solid.m_VertexDataVector->size());
    std::vector<Vec3f> p;
    for (int s = 0; s < layout.sections; ++s) {
        const double z = -(layout.sections - 1 - s) * layout.spacing;
        p.emplace_back(0.0, 0.0, z);
        for (int i = 0; i < n; ++i) {
            const int k = layout.ringNodes[static_cast<size_t>(i)];
            const double r = layout.radius * (i + 1) / n;
            for (int j = 0; j < k; ++j)
                p.emplace_back(r * std::cos(kTwoPi * j / k), r * std::sin(kTwoPi * j / k), z);
        }
    }
    solid.m_VertexDataVector->insert(solid.m_VertexDataVector->end(), p.begin(), p.end());
    for (int ring = -1; ring + 1 < n; ++ring)
        for (const std::vector<int>& poly : BandPolygons(layout, p, ring))
            for (int s = 0; s + 1 < layout.sections; ++s) {
                const int lo = base + s * b, hi = base + (s + 1) * b;
                if (poly.size() == 3) {
                    CPrismDataNew c;
                    for (int j = 0; j < 3; ++j)
                        c.m_NodeIndex[j] = lo + poly[j], c.m_NodeIndex[j + 3] = hi + poly[j];
                    solid.m_PrismDataVector->push_back(c);
                } else {
                    CHexahedralDataNew c;
                    for (int j = 0; j < 4; ++j)
                        c.m_NodeIndex[j] = lo + poly[j], c.m_NodeIndex[j + 4] = hi + poly[j];
                    solid.m_HexahedralDataVector->push_back(c);
                }
            }
    solid.m_VertexDataVectorCount = static_cast<int32_t>(solid.m_VertexDataVector->size());
    solid.m_PrismCount = static_cast<int32_t>(solid.m_PrismDataVector->size());
    solid.m_HexahedralCount = static_cast<int32_t>(solid.m_HexahedralDataVector->size());
}

/// The unit normal n of the plate (its gate face's outward normal is -n).
inline Vec3f PlateNormal(const PlateLayout& layout) {
    return {std::sin(layout.theta), 0.0, std::cos(layout.theta)};
}

/// The cavity plate of `layout` as a new closed triangle surface with outward normals and its
/// relations built. Gate face nodes come first: (a, b) grid point i + (d + 1) j at
/// P + a u + b v, u = (cos theta, 0, -sin theta), v = (0, 1, 0), a and b from -h in steps of
/// 2h / d; then the same grid moved by the thickness along n.
inline fixtures::SurfacePtr BuildCavityPlate(const PlateLayout& layout) {
    const int d = layout.divisions;
    const Vec3f u(std::cos(layout.theta), 0.0, -std::sin(layout.theta)), v(0.0, 1.0, 0.0);
    const Vec3f n = PlateNormal(layout);
    const double step = 2.0 * layout.halfSide / d;
    std::vector<Vec3f> p;
    for (int layer = 0; layer < 2; ++layer)
        for (int j = 0; j <= d; ++j)
            for (int i = 0; i <= d; ++i)
                p.push_back(u * (-layout.halfSide + i * step) + v * (-layout.halfSide + j * step) +
                            n * (layer * layout.thickness));
    const int g = (d + 1) * (d + 1);
    auto at = [&](int layer, int i, int j) { return layer * g + i + (d + 1) * j; };
    std::vector<std::vector<int>> quads;
    for (int layer = 0; layer < 2; ++layer)
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i)
                quads.push_back({at(layer, i, j), at(layer, i + 1, j), at(layer, i + 1, j + 1),
                                 at(layer, i, j + 1)});
    // The four sides: one band of quads around the rim between the two layers.
    std::vector<std::pair<int, int>> rim;
    for (int i = 0; i < d; ++i) rim.push_back({i, 0});
    for (int j = 0; j < d; ++j) rim.push_back({d, j});
    for (int i = d; i > 0; --i) rim.push_back({i, d});
    for (int j = d; j > 0; --j) rim.push_back({0, j});
    for (size_t k = 0; k < rim.size(); ++k) {
        const auto [i0, j0] = rim[k];
        const auto [i1, j1] = rim[(k + 1) % rim.size()];
        quads.push_back({at(0, i0, j0), at(0, i1, j1), at(1, i1, j1), at(1, i0, j0)});
    }
    // Split each quad and turn every triangle outwards (the box is convex).
    Vec3f centre = n * (layout.thickness / 2.0);
    std::vector<fixtures::FaceNodes> faces;
    for (const std::vector<int>& q : quads)
        for (std::vector<int> t : {std::vector<int>{q[0], q[1], q[2]}, {q[0], q[2], q[3]}}) {
            const Vec3f& a = p[static_cast<size_t>(t[0])];
            const Vec3f normal =
                (p[static_cast<size_t>(t[1])] - a).cross(p[static_cast<size_t>(t[2])] - a);
            if (normal.dot(a - centre) < 0.0) std::swap(t[1], t[2]);
            faces.push_back(t);
        }
    fixtures::SurfacePtr plate = fixtures::MakeSurface(p, faces);
    CSurfaceImplement().BuildRelationship(true, plate.get(), false);
    return plate;
}

/// A test with an empty SolidMeshUnderConstruction and a recording host view; the solid and
/// anything the test put into it are freed afterwards.
class RingMeshTest : public ::testing::Test {
protected:
    void SetUp() override { SolidMeshUnderConstruction = InitialSolidDataNew(0); }
    void TearDown() override {
        DeleteSolidDataNew(SolidMeshUnderConstruction, true);
        SolidMeshUnderConstruction = nullptr;
    }
    static CSolidDataNew& Solid() { return *SolidMeshUnderConstruction; }
    /// Log lines of the host view containing `text`.
    int LogLines(const std::string& text) const {
        int count = 0;
        for (const CRecordingView::Message& m : host.view.Messages())
            if (m.text.ToUtf8().find(text) != std::string::npos) ++count;
        return count;
    }

    HostViewScope host;
};

}  // namespace geoweave_test
