// Contact faces replaced from the combined mesh: two boxes meeting on x = 10 are meshed
// together and alone; each surface gives up its own mesh of the contact for the combined
// mesh of the other box's contact face.
#include "TouchingPairFixture.h"

using namespace surfacemesh_test;

namespace {

// The positions of the nodes of the faces tagged `tag`.
std::set<Point> NodesOfTag(const CSurfaceData& s, int tag) {
    std::set<Point> out;
    for (const CTriangleData* f : s.m_FaceArray)
        if (f->m_CadFaceTag == tag)
            for (int k = 0; k < 3; ++k) out.insert(Rounded(f->m_Vertex[k]->m_Position));
    return out;
}

void Replace(TouchingPair& pair, int group = 0) {
    COCCGeometry().ReplaceContactFacesFromCombined(group, pair.request.groups[0],
                                                   pair.request.objects, pair.combined.get());
}

}  // namespace

// The combined mesh is twice as coarse as each body's own: each surface takes the other
// box's contact mesh, tagged with its own contact face, and the seams close by merging each
// loose node between two shared ones into the shared one that is not its anchor (the faces
// that flattens go). Both surfaces end closed, consistently oriented, with the area of their
// box, and their contact nodes are the copy's.
TEST(ContactFaceReplacement, TakesTheOtherContactMeshAndClosesTheSeams) {
    TouchingPair pair(5.0, 2.5);
    ASSERT_NE(pair.combined, nullptr);
    COCCGeometry().CleanFacetorResult(pair.request.objects, pair.combined.get());
    ASSERT_NE(ContactNodes(*pair.request.objects[0]),
              NodesOfTag(*pair.combined, pair.ContactFaceId(1)))
        << "the fixture must start non-conformal";
    Replace(pair);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(testing::Message() << "body " << k);
        CSurfaceData* s = pair.request.objects[k];
        ExpectSoundBox(s);
        EXPECT_EQ(ContactNodes(*s), NodesOfTag(*pair.combined, pair.ContactFaceId(1 - k)));
        int contact = 0;
        for (const CTriangleData* f : s->m_FaceArray)
            if (std::all_of(f->m_Vertex, f->m_Vertex + 3,
                            [](auto* v) { return std::abs(v->m_Position.x - 10.0) < 1e-9; })) {
                ++contact;
                EXPECT_EQ(f->m_CadFaceTag, pair.ContactFaceId(k));
            }
        EXPECT_GT(contact, 0);
    }
    for (const CTriangleData* g : pair.combined->m_FaceArray) ASSERT_EQ(g->m_Flag, 0);
}

// Nothing changes without the coincidence tables, for a group without a record, or when
// each surface's contact faces coincide face for face with the combined mesh's (the body
// meshed alone at the combined size): those faces stay, and the copy they duplicate is not
// taken.
TEST(ContactFaceReplacement, LeavesSurfacesAloneWithoutTablesOrWithDuplicates) {
    TouchingPair pair(2.5, 2.5);
    ASSERT_NE(pair.combined, nullptr);
    COCCGeometry().CleanFacetorResult(pair.request.objects, pair.combined.get());
    const std::vector<CTriangleData*> before[2] = {pair.request.objects[0]->m_FaceArray,
                                                   pair.request.objects[1]->m_FaceArray};
    ASSERT_NE(ContactNodes(*pair.request.objects[0]), ContactNodes(*pair.request.objects[1]));
    GHashTable* tables = BodyEntityTables;
    BodyEntityTables = nullptr;
    Replace(pair);
    BodyEntityTables = tables;
    Replace(pair, 3);
    Replace(pair);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(pair.request.objects[k]->m_FaceArray, before[k]);
}
