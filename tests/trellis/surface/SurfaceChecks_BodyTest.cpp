#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/BodyCheck.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

// The cube with face (0,1,5) split at the middle m of edge 0-1 into (0,m,5) and (m,1,5), and
// the sliver (0,1,m) closing the gap: closed and manifold, one face of no area.
SurfacePtr CubeWithSliver() {
    std::vector<Vec3f> p;
    for (int k = 0; k < 8; ++k) p.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    p.emplace_back(0.5, 0, 0);
    return MakeSurface(p, {{0, 2, 3},
                           {0, 3, 1},
                           {4, 5, 7},
                           {4, 7, 6},
                           {0, 8, 5},
                           {8, 1, 5},
                           {0, 1, 8},
                           {0, 5, 4},
                           {2, 6, 7},
                           {2, 7, 3},
                           {0, 4, 6},
                           {0, 6, 2},
                           {1, 3, 7},
                           {1, 7, 5}});
}

// Both surfaces in one, nodes shared where they coincide.
SurfacePtr Both(SurfacePtr a, SurfacePtr b) {
    std::vector<SurfacePtr> parts;
    parts.push_back(std::move(a));
    parts.push_back(std::move(b));
    return Join(parts);
}

SurfacePtr WithoutFace(SurfacePtr s, int face) {
    CTriangleData* f = s->m_FaceArray[face];
    g_hash_table_remove(s->m_FaceTable, f);
    s->m_FaceArray.erase(s->m_FaceArray.begin() + face);
    delete f;
    return s;
}

SurfacePtr Flipped(SurfacePtr s, int face) {
    std::swap(s->m_FaceArray[face]->m_Vertex[0], s->m_FaceArray[face]->m_Vertex[1]);
    return s;
}

// A ball of radius 1 around `centre`: the octahedron, its faces split in four `levels` times,
// its nodes moved onto the sphere (8 * 4^levels faces, closed and outward).
SurfacePtr Ball(int levels, const Vec3f& centre) {
    std::vector<Vec3f> p{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<FaceNodes> faces{{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4},
                                 {1, 0, 5}, {2, 1, 5}, {3, 2, 5}, {0, 3, 5}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middles;
        const auto middle = [&](int a, int b) {
            const auto [it, added] =
                middles.emplace(std::make_pair(std::min(a, b), std::max(a, b)), 0);
            if (added) {
                it->second = static_cast<int>(p.size());
                p.push_back((p[a] + p[b]) * 0.5);
            }
            return it->second;
        };
        std::vector<FaceNodes> split;
        for (const FaceNodes& f : faces) {
            const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            split.insert(split.end(),
                         {{f[0], ab, ca}, {ab, f[1], bc}, {ca, bc, f[2]}, {ab, bc, ca}});
        }
        faces.swap(split);
    }
    for (Vec3f& q : p) q = q * (1.0 / q.length()) + centre;
    return MakeSurface(p, faces);
}

// A ball whose top pole is pulled down through it to below its bottom: the pole's faces fold
// through the ball and cut its lower faces.
SurfacePtr FoldedBall() {
    SurfacePtr s = Ball(4, Vec3f(0, 0, 0));
    for (CVertexData* v : s->m_VertexArray)
        if (v->m_Position.z > 0.999) v->m_Position = Vec3f(0.01, 0.02, -1.5);
    return s;
}

struct BodyCase {
    const char* name;
    std::function<SurfacePtr()> make;
    BodyDefect::Kind kind;
    size_t count;  // 0: any number above 0
    Vec3f position;
};

// Every kind of defect, each on a body that has that one alone, and sound bodies beside them.
TEST(BodyCheck, FindsTheFirstDefectItsPositionAndCount) {
    const BodyCase cases[] = {
        {"cube", [] { return Cube(); }, BodyDefect::kNone, 0, {}},
        {"empty", [] { return SurfacePtr(new CSurfaceData); }, BodyDefect::kNoFaces, 0, {}},
        {"open", [] { return WithoutFace(Cube(), 0); }, BodyDefect::kOpenEdge, 3, {0.5, 0.5, 0}},
        {"sharing an edge",
         [] { return Both(Cube(), CubeAt(1, 1, 0)); },
         BodyDefect::kNonManifold,
         1,
         {1, 1, 0.5}},
        {"flipped face",
         [] { return Flipped(Cube(), 0); },
         BodyDefect::kSameDirection,
         3,
         {0, 0.5, 0}},
        {"sliver", CubeWithSliver, BodyDefect::kZeroArea, 1, {0.5, 0, 0}},
        {"overlapping",
         [] { return Both(Cube(), CubeAt(0.5, 0.5, 0.5)); },
         BodyDefect::kCrossing,
         0,
         {}},
        {"apart", [] { return Both(Cube(), CubeAt(2, 0, 0)); }, BodyDefect::kNone, 0, {}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = c.make();
        const BodyDefect d = CheckBody(s.get());
        EXPECT_EQ(d.kind, c.kind) << DescribeBodyDefect(d);
        if (c.kind == BodyDefect::kNone || c.kind == BodyDefect::kNoFaces) continue;
        if (c.count > 0) {
            EXPECT_EQ(d.count, c.count);
            EXPECT_NEAR(d.position.distance(c.position), 0.0, 1e-12);
        } else {
            EXPECT_GT(d.count, 0u);
        }
    }
    EXPECT_EQ(CheckBody(nullptr).kind, BodyDefect::kNoFaces);
}

// Two cubes sharing a face that is kept once: each edge of that face bounds three faces, the
// smallest number past two, and is non-manifold; the diagonal of the face stays manifold.
TEST(BodyCheck, AnEdgeOfThreeFacesIsNonManifold) {
    SurfacePtr s = WithoutFace(WithoutFace(Both(Cube(), CubeAt(1, 0, 0)), 21), 20);
    const BodyDefect d = CheckBody(s.get());
    EXPECT_EQ(d.kind, BodyDefect::kNonManifold) << DescribeBodyDefect(d);
    EXPECT_EQ(d.count, 4u);
    EXPECT_EQ(d.position.x, 1.0);
}

// The check leaves the surface as it found it: no relations when it had none, relations kept
// when it had them, and the marks and attach words the crossing search uses put back.
TEST(BodyCheck, LeavesRelationsAndScratchWordsAsTheyWere) {
    SurfacePtr s = Both(Cube(), CubeAt(0.5, 0.5, 0.5));
    for (CTriangleData* f : s->m_FaceArray) f->m_AttachData = 7, f->m_Flag = 3;
    for (CVertexData* v : s->m_VertexArray) v->m_AttachData = 5;
    ASSERT_EQ(CheckBody(s.get()).kind, BodyDefect::kCrossing);
    for (CTriangleData* f : s->m_FaceArray) {
        EXPECT_EQ(f->m_Edge[0], nullptr);
        EXPECT_EQ(f->m_AttachData, 7);
        EXPECT_EQ(f->m_Flag, 3);
    }
    for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, 5);

    SurfacePtr related = Related(Cube());
    EXPECT_TRUE(CheckBody(related.get()).Sound());
    for (CTriangleData* f : related->m_FaceArray) EXPECT_NE(f->m_Edge[0], nullptr);
}

// The first defect, its position and count are the same at budgets 1 and 4, body by body and
// for all bodies checked together: the crossing searches of the balls (2,048 faces and more)
// are split over the budget's threads, and the bodies are checked side by side.
TEST(BodyCheck, EveryBudgetFindsTheSameFirstDefect) {
    const struct {
        const char* name;
        std::function<SurfacePtr()> make;
        BodyDefect::Kind kind;
    } cases[] = {
        // Not in order of size: the bodies are checked largest first.
        {"sharing an edge", [] { return Both(Cube(), CubeAt(1, 1, 0)); }, BodyDefect::kNonManifold},
        {"overlapping balls",
         [] { return Both(Ball(4, Vec3f(0, 0, 0)), Ball(4, Vec3f(0.9, 0.2, 0.1))); },
         BodyDefect::kCrossing},
        {"folded ball", FoldedBall, BodyDefect::kCrossing},
        {"sound ball", [] { return Ball(4, Vec3f(0, 0, 0)); }, BodyDefect::kNone},
        {"flipped face", [] { return Flipped(Ball(3, Vec3f(0, 0, 0)), 7); },
         BodyDefect::kSameDirection},
    };
    std::vector<SurfacePtr> bodies;
    std::vector<BodyDefect> alone;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bodies.push_back(c.make());
        BodyDefect atOne, atFour;
        {
            const ThreadBudgetScope one(1);
            atOne = CheckBody(bodies.back().get());
        }
        {
            const ThreadBudgetScope four(4);
            atFour = CheckBody(bodies.back().get());
        }
        EXPECT_EQ(atOne.kind, c.kind) << DescribeBodyDefect(atOne);
        EXPECT_EQ(DescribeBodyDefect(atFour), DescribeBodyDefect(atOne));
        EXPECT_TRUE(atFour.position == atOne.position);
        // A cut marks both faces of each pair.
        if (c.kind == BodyDefect::kCrossing) {
            EXPECT_GE(atOne.count, 2u);
        }
        alone.push_back(atOne);
    }
    std::vector<CSurfaceData*> all;
    for (const SurfacePtr& b : bodies) all.push_back(b.get());
    all.push_back(nullptr);
    const ThreadBudgetScope four(4);
    const std::vector<BodyDefect> together = CheckBodies(all);
    ASSERT_EQ(together.size(), all.size());
    for (size_t i = 0; i < alone.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(DescribeBodyDefect(together[i]), DescribeBodyDefect(alone[i]));
        EXPECT_TRUE(together[i].position == alone[i].position);
    }
    EXPECT_EQ(together.back().kind, BodyDefect::kNoFaces);
}

// A face's first corner moved onto its second: it and the face across that edge have no area,
// and the surface stays closed and manifold.
SurfacePtr Collapsed(SurfacePtr s, int face) {
    CTriangleData* f = s->m_FaceArray[face];
    f->m_Vertex[0]->m_Position = f->m_Vertex[1]->m_Position;
    return s;
}

// A ball of 32,768 faces, checked at budget 4, has its edge and area checks split in parts:
// the parts' finds merge into what one pass over all the faces finds (budget 1), the earlier
// kind winning over a part that met a later kind first, counts added over the parts, the
// first instance from the earliest part.
TEST(BodyCheck, ALargeBodysPartsFindWhatOnePassFinds) {
    const struct {
        const char* name;
        std::function<SurfacePtr()> make;
        BodyDefect::Kind kind;
        size_t count;
    } cases[] = {
        {"flipped in three parts",
         [] { return Flipped(Flipped(Flipped(Ball(6, Vec3f(0, 0, 0)), 100), 20000), 30000); },
         BodyDefect::kSameDirection, 9},
        {"flipped early, open late",
         [] { return WithoutFace(Flipped(Ball(6, Vec3f(0, 0, 0)), 100), 30000); },
         BodyDefect::kOpenEdge, 3},
        {"no area in two parts",
         [] { return Collapsed(Collapsed(Ball(6, Vec3f(0, 0, 0)), 100), 30000); },
         BodyDefect::kZeroArea, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = c.make();
        ASSERT_GT(s->m_FaceArray.size(), 30000u);
        BodyDefect atOne, atFour;
        {
            const ThreadBudgetScope one(1);
            atOne = CheckBody(s.get());
        }
        {
            const ThreadBudgetScope four(4);
            atFour = CheckBody(s.get());
        }
        EXPECT_EQ(atOne.kind, c.kind) << DescribeBodyDefect(atOne);
        EXPECT_EQ(atOne.count, c.count);
        EXPECT_EQ(DescribeBodyDefect(atFour), DescribeBodyDefect(atOne));
        EXPECT_TRUE(atFour.position == atOne.position);
    }
}

// The crossing search reads the surface only, yet finds the faces the repair tools' search
// marks: as many, the first of them in face order where it reports the first, at budgets 1
// and 4.
TEST(BodyCheck, CrossingsAreTheFacesTheRepairSearchMarks) {
    const struct {
        const char* name;
        std::function<SurfacePtr()> make;
    } cases[] = {
        {"overlapping cubes", [] { return Both(Cube(), CubeAt(0.5, 0.5, 0.5)); }},
        {"overlapping balls",
         [] { return Both(Ball(4, Vec3f(0, 0, 0)), Ball(4, Vec3f(0.9, 0.2, 0.1))); }},
        {"folded ball", FoldedBall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = c.make();
        std::vector<BodyDefect> found;
        for (unsigned int budget : {1u, 4u}) {
            const ThreadBudgetScope scope(budget);
            found.push_back(CheckBody(s.get()));
        }
        m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
        ASSERT_TRUE(
            CDataProjectCheckSurfaceSituation().CheckSurfaceSituation_IntersectionMain(s.get()));
        size_t marked = 0;
        Vec3f first;
        for (CTriangleData* f : s->m_FaceArray)
            if (f->m_AttachData == 1 && marked++ == 0) first = m_DataTriangleTool.MissCenter(f);
        for (const BodyDefect& d : found) {
            EXPECT_EQ(d.kind, BodyDefect::kCrossing) << DescribeBodyDefect(d);
            EXPECT_EQ(d.count, marked);
            EXPECT_TRUE(d.position == first) << DescribeBodyDefect(d);
        }
    }
}

TEST(BodyCheck, DescribesTheDefectInOneLine) {
    BodyDefect d;
    EXPECT_EQ(DescribeBodyDefect(d), "sound");
    d.kind = BodyDefect::kNonManifold;
    d.count = 26;
    d.position = Vec3f(497.5, 266.7, 215.9);
    EXPECT_EQ(DescribeBodyDefect(d),
              "26 non-manifold edges (used by three or more faces), the first at (497.5, "
              "266.7, 215.9)");
}

}  // namespace
