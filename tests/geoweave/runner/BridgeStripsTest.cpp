// Bridge strips: a disc zipped to the inner loop of an annulus around it, guided by matched
// point rings; the strip's shape, its diagonals, its orientation along the gate axis, and the
// refusals that leave the first surface as it was.
#include <cmath>
#include <vector>

#include "../../common/SurfaceFixtures.h"
#include "corvane/SurfaceData.h"
#include "gtest/gtest.h"
#include "runner/internal/GateOverlapSteps.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

using namespace runner_internal;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// n points on the circle of radius r in z = 0, counter-clockwise from +x (reversed when asked).
std::vector<Vec3f> Circle(int n, double r, bool reversed = false) {
    std::vector<Vec3f> p;
    for (int i = 0; i < n; ++i) {
        const double a = kTwoPi * i / n;
        p.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
    }
    if (reversed) std::reverse(p.begin(), p.end());
    return p;
}

// A fan from the origin over the loop.
CSurfaceData* Disc(const std::vector<Vec3f>& loop) {
    std::vector<Vec3f> p = loop;
    p.emplace_back(0, 0, 0);
    const int c = static_cast<int>(loop.size());
    std::vector<fixtures::FaceNodes> f;
    for (int i = 0; i < c; ++i) f.push_back({c, i, (i + 1) % c});
    return fixtures::MakeSurface(p, f).release();
}

// The band between two loops of equal count (inner first).
fixtures::SurfacePtr Annulus(const std::vector<Vec3f>& inner, const std::vector<Vec3f>& outer) {
    std::vector<Vec3f> p = inner;
    p.insert(p.end(), outer.begin(), outer.end());
    const int n = static_cast<int>(inner.size());
    std::vector<fixtures::FaceNodes> f;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        f.push_back({i, n + i, n + j});
        f.push_back({i, n + j, j});
    }
    return fixtures::MakeSurface(p, f);
}

GateNode Gate(const Vec3f& axis) {
    GateNode gate;
    gate.Axis = axis;
    gate.Radius = gate.RingRadius = 5.0;
    return gate;
}

// Counts of the triangles with two nodes on the circle of radius ra and one on rb, and with
// one on ra and two on rb: the strip triangles of either kind.
std::pair<int, int> StripKinds(const CSurfaceData* s, double ra, double rb) {
    int onA = 0, onB = 0;
    for (const CTriangleData* f : s->m_FaceArray) {
        int a = 0, b = 0;
        for (int k = 0; k < 3; ++k) {
            const double r = f->m_Vertex[k]->m_Position.length();
            a += std::fabs(r - ra) < 1e-9;
            b += std::fabs(r - rb) < 1e-9;
        }
        onA += a == 2 && b == 1;
        onB += a == 1 && b == 2;
    }
    return {onA, onB};
}

// Every face's unit normal dotted with `axis` is positive.
bool AllFacesAlong(CSurfaceData* s, const Vec3f& axis) {
    for (CTriangleData* f : s->m_FaceArray) {
        CTriangleDataImplement().CalCulate_Face_Normal(f);
        if (!(f->m_Normal.dot(axis) > 0.5)) return false;
    }
    return true;
}

bool HasEdge(const CSurfaceData* s, const Vec3f& p, const Vec3f& q) {
    for (const CTriangleData* f : s->m_FaceArray) {
        int hits = 0;
        for (int k = 0; k < 3; ++k)
            hits += (f->m_Vertex[k]->m_Position - p).length() < 1e-12 ||
                    (f->m_Vertex[k]->m_Position - q).length() < 1e-12;
        if (hits == 2) return true;
    }
    return false;
}

}  // namespace

TEST(ZipBoundaryLoops, CoaxialTwelveLoopsGiveAnAlternatingStripAlongTheAxis) {
    const struct {
        const char* name;
        bool firstReversed, secondReversed;
        Vec3f axis;
        bool nearest;
    } cases[] = {
        {"guides counter-clockwise", false, false, {0, 0, 1}, false},
        {"guides clockwise", true, true, {0, 0, 1}, false},
        {"guides clockwise, axis down", true, true, {0, 0, -1}, false},
        {"nearest loop of the first surface", false, false, {0, 0, -1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSurfaceData* first = Disc(Circle(12, 4.0));
        fixtures::SurfacePtr second = Annulus(Circle(12, 6.0), Circle(12, 8.0));
        GateNode gate = Gate(c.axis);
        const auto zip = c.nearest ? ZipNearestBoundaryLoops : ZipBoundaryLoops;
        CSurfaceData* result = zip(&gate, first, second.get(), Circle(12, 4.0, c.firstReversed),
                                   Circle(12, 6.0, c.secondReversed));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->m_FaceArray.size(), 12u + 24u);
        EXPECT_EQ(StripKinds(result, 4.0, 6.0), std::make_pair(12, 12));
        EXPECT_TRUE(AllFacesAlong(result, c.axis));
        EXPECT_TRUE(first->m_FaceArray.empty());
        EXPECT_TRUE(first->m_VertexArray.empty());
        EXPECT_EQ(second->m_FaceArray.size(), 24u);  // the second surface keeps its mesh
        EXPECT_EQ(second->m_VertexArray.size(), 24u);
        DeleteCsurfaceData(result, false, true);
        delete first;
    }
}

TEST(ZipBoundaryLoops, EqualDiagonalsAdvanceTheSecondLoop) {
    // Squares of radius 1 and 2: |A_k - B_k+1| and |B_k - A_k+1| are both sqrt 5, so every
    // quad is split along A_k - B_k+1 (the second loop moves first). With two guides the
    // indices 0, 2 rise once and fall once, which counts as forward: the same split.
    const std::vector<Vec3f> a{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    const std::vector<Vec3f> b{{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}};
    const struct {
        const char* name;
        std::vector<Vec3f> firstGuides, secondGuides;
    } cases[] = {{"a guide per vertex", a, b},
                 {"as many rises as falls", {a[0], a[2]}, {b[0], b[2]}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSurfaceData* first = Disc(a);
        fixtures::SurfacePtr second = Annulus(b, {{3, 0, 0}, {0, 3, 0}, {-3, 0, 0}, {0, -3, 0}});
        GateNode gate = Gate({0, 0, 1});
        CSurfaceData* result =
            ZipBoundaryLoops(&gate, first, second.get(), c.firstGuides, c.secondGuides);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->m_FaceArray.size(), 4u + 8u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_TRUE(HasEdge(result, a[k], b[(k + 1) % 4])) << k;
            EXPECT_FALSE(HasEdge(result, a[(k + 1) % 4], b[k])) << k;
        }
        DeleteCsurfaceData(result, false, true);
        delete first;
    }
}

TEST(ZipBoundaryLoops, EmptyGuidesGiveAnOrientedCopyOfTheFirstSurface) {
    CSurfaceData* first = Disc(Circle(12, 4.0));
    fixtures::SurfacePtr second = Annulus(Circle(12, 6.0), Circle(12, 8.0));
    GateNode gate = Gate({0, 0, -1});
    CSurfaceData* result = ZipBoundaryLoops(&gate, first, second.get(), {}, {});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->m_FaceArray.size(), 12u);
    EXPECT_TRUE(AllFacesAlong(result, {0, 0, -1}));
    EXPECT_TRUE(first->m_FaceArray.empty());
    DeleteCsurfaceData(result, false, true);
    delete first;
}

TEST(ZipBoundaryLoops, RefusalsLeaveTheFirstSurfaceAsItWas) {
    // Zigzag guides send the first loop round and round until the strip bound is reached.
    std::vector<Vec3f> zigzag;
    const std::vector<Vec3f> ring = Circle(12, 4.0);
    for (int k = 0; k < 6; ++k) zigzag.push_back(ring[k]), zigzag.push_back(ring[k + 6]);
    const struct {
        const char* name;
        bool closedFirst;
        std::vector<Vec3f> firstGuides, secondGuides;
        bool nearest;
    } cases[] = {
        {"no boundary loop", true, Circle(12, 4.0), Circle(12, 6.0), false},
        {"second guide list shorter", false, Circle(12, 4.0), Circle(6, 6.0), false},
        {"strip bound reached", false, zigzag, Circle(12, 6.0), false},
        {"nearest: no boundary loop", true, Circle(12, 4.0), Circle(12, 6.0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSurfaceData* first = c.closedFirst ? fixtures::Cube().release() : Disc(Circle(12, 4.0));
        const size_t faces = first->m_FaceArray.size(), nodes = first->m_VertexArray.size();
        fixtures::SurfacePtr second = Annulus(Circle(12, 6.0), Circle(12, 8.0));
        GateNode gate = Gate({0, 0, 1});
        const auto zip = c.nearest ? ZipNearestBoundaryLoops : ZipBoundaryLoops;
        EXPECT_EQ(zip(&gate, first, second.get(), c.firstGuides, c.secondGuides), nullptr);
        EXPECT_EQ(first->m_FaceArray.size(), faces);
        EXPECT_EQ(first->m_VertexArray.size(), nodes);
        delete first;
    }
}

TEST(ZipBoundaryLoops, TheWholeResultTurnsOnlyBeyondNinetyDegreesFromTheAxis) {
    // The disc alone (no guides): the first orientation pass leaves its faces facing -z; the
    // second pass runs only when the mean normal is more than 90 degrees from the axis.
    const struct {
        Vec3f axis;
        double normalZ;
    } cases[] = {
        {{1, 0, 0}, -1.0},      // exactly 90 degrees: kept
        {{1, 0, -0.01}, -1.0},  // less: kept
        {{1, 0, 0.01}, 1.0},    // more: turned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis.z);
        CSurfaceData* first = Disc(Circle(12, 4.0));
        fixtures::SurfacePtr second = Annulus(Circle(12, 6.0), Circle(12, 8.0));
        GateNode gate = Gate(c.axis);
        CSurfaceData* result = ZipBoundaryLoops(&gate, first, second.get(), {}, {});
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(AllFacesAlong(result, {0, 0, c.normalZ}));
        DeleteCsurfaceData(result, false, true);
        delete first;
    }
}
