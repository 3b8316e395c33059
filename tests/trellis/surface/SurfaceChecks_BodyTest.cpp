#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/BodyCheck.h"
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
