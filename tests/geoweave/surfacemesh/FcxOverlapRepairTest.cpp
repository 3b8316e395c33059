// Overlap repair between the surfaces of touching bodies: two boxes meeting on x = 10 are
// meshed together (the combined mesh) and alone, and each surface then takes over the other
// body's mesh of the contact.
#include <algorithm>

#include "../../common/RelationChecker.h"
#include "TouchingPairFixture.h"

using namespace surfacemesh_test;

// Each body meshed alone has its own mesh of the contact, unlike the combined mesh's. Without
// the coincidence tables, or for a group without coincidences, nothing changes. The repair
// then gives each surface the contact mesh of the lower-numbered body: both end closed and
// consistently oriented with the area of their boxes (nothing covered twice), the two contact
// faces share their nodes, and each body's contact triangles carry its own face id.
TEST(FcxOverlapRepair, TouchingBoxesEndWithConformalContactFaces) {
    TouchingPair pair(2.5, 2.5);
    ASSERT_NE(pair.combined, nullptr);
    CSurfaceData* a = pair.request.objects[0];
    CSurfaceData* b = pair.request.objects[1];
    ASSERT_NE(ContactNodes(*a), ContactNodes(*b)) << "the fixture must start non-conformal";

    std::vector<std::vector<CTriangleData*>> before = {a->m_FaceArray, b->m_FaceArray};
    COCCGeometry worker;
    worker.RepairOverlapBetweenSurfaces(3, pair.request.groups[0], pair.request.objects,
                                        pair.combined.get());
    GHashTable* tables = BodyEntityTables;
    BodyEntityTables = nullptr;
    worker.RepairOverlapBetweenSurfaces(0, pair.request.groups[0], pair.request.objects,
                                        pair.combined.get());
    BodyEntityTables = tables;
    EXPECT_EQ(a->m_FaceArray, before[0]);
    EXPECT_EQ(b->m_FaceArray, before[1]);

    pair.Repair();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(testing::Message() << "body " << k);
        CSurfaceData* s = pair.request.objects[k];
        ExpectSoundBox(s);
        int contact = 0;
        for (const CTriangleData* f : s->m_FaceArray) {
            const bool onContact = std::all_of(f->m_Vertex, f->m_Vertex + 3, [](auto* v) {
                return std::abs(v->m_Position.x - 10.0) < 1e-9;
            });
            if (onContact) {
                ++contact;
                EXPECT_EQ(f->m_CadFaceTag, pair.ContactFaceId(k));
            }
            EXPECT_EQ(f->m_BodyIndex, k + 1);
        }
        EXPECT_GT(contact, 0);
    }
    EXPECT_EQ(ContactNodes(*a), ContactNodes(*b));
}

// A block on part of a plate: the plate takes the block's footprint mesh into its top and
// fills the seams around it. Both end closed, sharing the footprint node for node, every
// node on its box, every triangle of the plate's top and of the block's bottom carrying that
// face's id (the filled ones too), and no thin triangle where the plate's own mesh meets the
// copy. The footprints put plate nodes close beside the copy's border (at 3 mm one of the
// plate's top lies a tenth of a millimetre beside the block's edge, and must not pull the
// block's node off its bottom).
TEST(FcxOverlapRepair, BlockOnPlateEndsTaggedAndWithoutThinTriangles) {
    const double kSmallestAngle = 27.0;  // degrees
    const struct {
        Footprint block;
        double size;  // millimetres, the combined mesh and each body alone
    } cases[] = {{{9, 6, 10, 8}, 2.0},         {{9, 6, 10, 8}, 3.0},
                 {{9, 6, 10, 8}, 4.0},         {{7.7, 6.2, 12.6, 9.9}, 2.0},
                 {{7.7, 6.2, 12.6, 9.9}, 3.0}, {{9.3, 6.7, 10.4, 8.3}, 2.5}};
    for (const auto& c : cases) {
        const Footprint& b = c.block;
        SCOPED_TRACE(testing::Message()
                     << "block at " << b.x << ", " << b.y << ", size " << c.size);
        TouchingPair pair(c.size, c.size, &b);
        ASSERT_NE(pair.combined, nullptr);
        pair.Repair();
        const double lo[2][3] = {{0, 0, 0}, {b.x, b.y, 3}};
        const double hi[2][3] = {{30, 24, 3}, {b.x + b.dx, b.y + b.dy, 9}};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << "body " << k);
            CSurfaceData* s = pair.request.objects[k];
            EXPECT_EQ(fixtures::CheckRelations(s), "");
            EXPECT_EQ(CheckClosedOriented(*s), "");
            EXPECT_GT(SmallestAngle(*s), kSmallestAngle);
            int onTop = 0, otherTag = 0, untagged = 0;
            for (const CTriangleData* f : s->m_FaceArray) {
                untagged += f->m_CadFaceTag == -1 ? 1 : 0;
                if (std::all_of(f->m_Vertex, f->m_Vertex + 3,
                                [](auto* v) { return std::abs(v->m_Position.z - 3.0) < 1e-9; })) {
                    ++onTop;
                    otherTag += f->m_CadFaceTag != pair.ContactFaceId(k) ? 1 : 0;
                }
            }
            EXPECT_EQ(untagged, 0);
            EXPECT_EQ(otherTag, 0);
            EXPECT_GT(onTop, 0);
            // Every node on the boundary of its box.
            int off = 0;
            for (const CVertexData* v : s->m_VertexArray) {
                const double p[3] = {v->m_Position.x, v->m_Position.y, v->m_Position.z};
                bool onSide = false, inside = true;
                for (int a = 0; a < 3; ++a) {
                    inside = inside && p[a] > lo[k][a] - 1e-6 && p[a] < hi[k][a] + 1e-6;
                    onSide = onSide || std::abs(p[a] - lo[k][a]) < 1e-6 ||
                             std::abs(p[a] - hi[k][a]) < 1e-6;
                }
                if (!(inside && onSide) && off++ == 0)
                    ADD_FAILURE() << "a node off its box: " << v->m_Position.x << " "
                                  << v->m_Position.y << " " << v->m_Position.z;
            }
        }
        // The footprint: the block's bottom nodes are nodes of the plate.
        std::set<Point> plate, bottom;
        for (const CVertexData* v : pair.request.objects[0]->m_VertexArray)
            plate.insert(Rounded(v->m_Position));
        for (const CVertexData* v : pair.request.objects[1]->m_VertexArray)
            if (std::abs(v->m_Position.z - 3.0) < 1e-9) bottom.insert(Rounded(v->m_Position));
        EXPECT_TRUE(std::includes(plate.begin(), plate.end(), bottom.begin(), bottom.end()));
    }
}

// A node of the block's wall a fraction of the node tolerance above a node of its bottom's rim,
// and met first: at sizes near the tolerance every wall node of the first row lies so. It is
// on no contact face, so it is not the copy's rim node: it stays where it is, the rim node
// keeps the copy's node, and the block ends closed with its footprint on the plate's nodes.
TEST(FcxOverlapRepair, WallNodeBesideTheRimIsNotTakenForTheCopysNode) {
    const double kAboveRim = 0.02;  // millimetres, within the repair's node tolerance
    const Footprint b{9, 6, 10, 8};
    TouchingPair pair(2.0, 2.0, &b);
    ASSERT_NE(pair.combined, nullptr);
    CSurfaceData* block = pair.request.objects[1];
    // 1. A rim node where the combined mesh has one, and a wall node joined to it, lowered
    // above it where none of its triangles turns over.
    auto normals = [](const CVertexData* v) {
        std::vector<Vec3f> out;
        for (const CEdgeData* e : v->m_EdgeArray)
            for (const CTriangleData* f : e->m_FaceArray) {
                const Vec3f& p = f->m_Vertex[0]->m_Position;
                out.push_back(
                    (f->m_Vertex[1]->m_Position - p).cross(f->m_Vertex[2]->m_Position - p));
            }
        return out;
    };
    std::set<Point> combined;
    for (const CVertexData* v : pair.combined->m_VertexArray)
        combined.insert(Rounded(v->m_Position));
    CVertexData* wall = nullptr;
    for (CVertexData* rim : block->m_VertexArray) {
        if (std::abs(rim->m_Position.z - 3.0) > 1e-9 || wall != nullptr ||
            combined.count(Rounded(rim->m_Position)) == 0)
            continue;
        for (CEdgeData* e : rim->m_EdgeArray) {
            CVertexData* w = e->m_Vertex[0] == rim ? e->m_Vertex[1] : e->m_Vertex[0];
            if (w->m_Position.z < 3.5) continue;
            const Vec3f was = w->m_Position;
            const std::vector<Vec3f> before = normals(w);
            w->m_Position = rim->m_Position + Vec3f(0, 0, kAboveRim);
            const std::vector<Vec3f> after = normals(w);
            bool turns = false;
            for (size_t i = 0; i < before.size(); ++i)
                turns = turns || before[i].dot(after[i]) <= 0;
            if (!turns) {
                wall = w;
                break;
            }
            w->m_Position = was;
        }
    }
    ASSERT_NE(wall, nullptr) << "the fixture has no wall node to lower";
    const Vec3f placed = wall->m_Position;
    std::iter_swap(block->m_VertexArray.begin(),
                   std::find(block->m_VertexArray.begin(), block->m_VertexArray.end(), wall));

    // 2. The repair alone: the clean-up's snapping would merge the two nodes first.
    COCCGeometry worker;
    worker.RepairOverlapBetweenSurfaces(0, pair.request.groups[0], pair.request.objects,
                                        pair.combined.get());
    EXPECT_EQ(fixtures::CheckRelations(block), "");
    EXPECT_EQ(CheckClosedOriented(*block), "");
    EXPECT_EQ(Rounded(wall->m_Position), Rounded(placed));
    int flat = 0;
    for (const CTriangleData* f : block->m_FaceArray) {
        const Vec3f& p = f->m_Vertex[0]->m_Position;
        flat +=
            (f->m_Vertex[1]->m_Position - p).cross(f->m_Vertex[2]->m_Position - p).length() < 1e-9
                ? 1
                : 0;
    }
    EXPECT_EQ(flat, 0) << "triangles of no area";
    std::set<Point> plate, bottom;
    for (const CVertexData* v : pair.request.objects[0]->m_VertexArray)
        plate.insert(Rounded(v->m_Position));
    for (const CVertexData* v : block->m_VertexArray)
        if (std::abs(v->m_Position.z - 3.0) < 1e-9) bottom.insert(Rounded(v->m_Position));
    EXPECT_FALSE(bottom.empty());
    EXPECT_TRUE(std::includes(plate.begin(), plate.end(), bottom.begin(), bottom.end()));
}

// A node of the block's bottom rim lowered below the plate's top, off the box of every copy's
// nodes: within the node tolerance of its copy node it is still found and takes that node's
// place (the box is grown by more than the tolerance, so no node that could map is spared the
// search); farther, it keeps its own.
TEST(FcxOverlapRepair, RimNodeBelowTheCopysBoxMapsOnlyWithinTheTolerance) {
    const struct {
        double below;  // millimetres under z = 3
        bool maps;
    } cases[] = {{0.015, true}, {0.1, false}};
    const Footprint b{9, 6, 10, 8};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.below << " mm below");
        TouchingPair pair(2.0, 2.0, &b);
        ASSERT_NE(pair.combined, nullptr);
        CSurfaceData* block = pair.request.objects[1];
        std::set<Point> combined;
        for (const CVertexData* v : pair.combined->m_VertexArray)
            combined.insert(Rounded(v->m_Position));
        // A rim node (on the bottom and a wall, not a corner) where the combined mesh has one.
        CVertexData* rim = nullptr;
        for (CVertexData* v : block->m_VertexArray) {
            const Vec3f& p = v->m_Position;
            const bool onWall =
                std::abs(p.x - b.x) < 1e-9 && p.y > b.y + 0.5 && p.y < b.y + b.dy - 0.5;
            if (std::abs(p.z - 3.0) < 1e-9 && onWall && combined.count(Rounded(p)) != 0) {
                rim = v;
                break;
            }
        }
        ASSERT_NE(rim, nullptr) << "the fixture has no rim node on the copy";
        const Vec3f copyNode = rim->m_Position;
        rim->m_Position = copyNode - Vec3f(0, 0, c.below);
        const Vec3f placed = rim->m_Position;

        COCCGeometry().RepairOverlapBetweenSurfaces(0, pair.request.groups[0], pair.request.objects,
                                                    pair.combined.get());
        EXPECT_EQ(fixtures::CheckRelations(block), "");
        const bool kept = std::find(block->m_VertexArray.begin(), block->m_VertexArray.end(),
                                    rim) != block->m_VertexArray.end();
        ASSERT_TRUE(kept) << "the rim node went";
        EXPECT_EQ(Rounded(rim->m_Position), Rounded(c.maps ? copyNode : placed));
        if (c.maps) {
            EXPECT_EQ(CheckClosedOriented(*block), "");
        }
    }
}
