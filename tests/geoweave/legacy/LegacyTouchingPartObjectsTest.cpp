// The legacy per-object driver over touching part objects, the GTS surface of an object's
// mesh, the overlap repair's tolerance and the STEP round trip of a shape.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "LegacyDriverFixture.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyPartObjects.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "win/ProcessCleanup.h"

namespace {

using namespace legacy_test;

// An object of `shape` as a CAD object waiting for meshing (its face areas listed), domain
// code `code`.
CSurfaceData* AddCadObject(DriverModel& model, const TopoDS_Shape& shape, int code) {
    CSurfaceData* object = model.Add(shape, code);
    object->m_State = CSurfaceData::kCadNotMeshed;
    const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[object->m_ShapeIndex];
    for (int i = 1; i <= faces.Extent(); ++i) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(faces(i), props);
        object->m_FaceAreaList.Add(props.Mass());
    }
    return object;
}

// A stale node in an object, to see whether the driver replaced its mesh.
CVertexData* GiveStaleNode(CSurfaceData* object) {
    auto* node = new CVertexData(-5, -5, -5);
    object->m_VertexArray.push_back(node);
    return node;
}

using Point = std::tuple<double, double, double>;
Point Key(const CVertexData* node) {
    return {node->m_Position.x, node->m_Position.y, node->m_Position.z};
}

// Every directed edge of the faces appears once and its reverse once: closed and
// consistently oriented.
bool ClosedAndOriented(const CSurfaceData* object) {
    if (object->m_FaceArray.empty()) return false;
    std::map<std::pair<const CVertexData*, const CVertexData*>, int> directed;
    for (const CTriangleData* f : object->m_FaceArray)
        for (int k = 0; k < 3; ++k) ++directed[{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        if (count != 1) return false;
        const auto back = directed.find({edge.second, edge.first});
        if (back == directed.end() || back->second != 1) return false;
    }
    return true;
}

// The triangles of the object lying in the plane x = `x`, as sets of node positions; `flagged`
// counts those with both shared-face flags.
std::set<std::set<Point>> SharedTriangles(const CSurfaceData* object, int& flagged,
                                          double x = 10.0) {
    std::set<std::set<Point>> triangles;
    flagged = 0;
    for (const CTriangleData* f : object->m_FaceArray) {
        bool onPlane = true;
        std::set<Point> t;
        for (int k = 0; k < 3; ++k) {
            onPlane = onPlane && std::abs(f->m_Vertex[k]->m_Position.x - x) < 1e-9;
            t.insert(Key(f->m_Vertex[k]));
        }
        if (!onPlane) continue;
        triangles.insert(t);
        flagged += f->m_SharedFace1 == 1 && f->m_SharedFace2 == 1;
    }
    return triangles;
}

void RunDriver(DriverModel& model, double size) {
    COCCGeometry().MeshTouchingPartObjects(model.objects, 0, 0, size, 1.2, 'c', false, 0.0, size,
                                           -1.0, false);
}

// The names of this process's private temporary folders.
std::set<std::string> OwnTemporaryFolders() {
    std::set<std::string> names;
    const std::string prefix = "molvex-" + std::to_string(::getpid()) + "-";
    if (DIR* dir = ::opendir(win::TemporaryBase().c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

}  // namespace

TEST(LegacyTouchingPartObjects, TwoTouchingBoxesEndConformal) {
    DriverModel model;
    // A mould block without shape first, so that object and CAD shape indices differ.
    for (int i = 0; i < 2; ++i) {
        ObjectShapeTable.Add(TopoDS_Shape());
        ObjectFaceMapTable.Add(TopTools_IndexedMapOfShape());
        ObjectEdgeMapTable.Add(TopTools_IndexedMapOfShape());
    }
    model.objects.Add(new CSurfaceData());
    model.objects[0]->m_DomainCode = 0;
    AddCadObject(model, Box10(), -1);
    AddCadObject(model, BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 10.0, 10.0, 10.0).Shape(), -2);
    ASSERT_NE(model.objects[1]->m_ShapeIndex, 1);
    FacetorRestrictPtTable.Add(FacetorRestrictPt());
    LegacyFaceIdTable.Add(3);
    // Twice: the second run meshes each box through the nodes of the other's mesh.
    for (int run = 0; run < 2; ++run) {
        RunDriver(model, 3.0);
        const std::string where = "run " + std::to_string(run);
        for (int i = 1; i <= 2; ++i)
            EXPECT_TRUE(ClosedAndOriented(model.objects[i])) << where << " object " << i;
        int flagged1 = 0, flagged2 = 0;
        const auto shared1 = SharedTriangles(model.objects[1], flagged1);
        const auto shared2 = SharedTriangles(model.objects[2], flagged2);
        EXPECT_FALSE(shared1.empty()) << where;
        EXPECT_EQ(shared1, shared2) << where;
        EXPECT_EQ(flagged1, static_cast<int>(shared1.size())) << where;
        EXPECT_EQ(flagged2, static_cast<int>(shared2.size())) << where;
        EXPECT_EQ(FacetorRestrictPtTable.GetSize(), 0) << where;
        EXPECT_EQ(LegacyFaceIdTable.GetSize(), 0) << where;
    }
    ExpectEmptyWorkingState();
    EXPECT_EQ(LegacyKdSearch.Tree, nullptr);
}

TEST(LegacyTouchingPartObjects, ASmallerBoxOnALargerOneSharesItsWholeContactFace) {
    // A cube of side `side` centred on the face x = 10 of the 10-box. Its contact face lies
    // inside the larger face, so its border nodes reach the larger box's mesh only on the
    // second run, which meshes each box through the other's nodes.
    struct Case {
        double side, size;
    };
    for (const Case c : {Case{6.0, 3.0}, Case{4.0, 2.5}}) {
        DriverModel model;
        CSurfaceData* large = AddCadObject(model, Box10(), -1);
        const double o = (10.0 - c.side) / 2;
        CSurfaceData* small = AddCadObject(
            model, BRepPrimAPI_MakeBox(gp_Pnt(10, o, o), c.side, c.side, c.side).Shape(), -2);
        RunDriver(model, c.size);
        RunDriver(model, c.size);
        const std::string where = "side " + std::to_string(c.side);
        EXPECT_TRUE(ClosedAndOriented(large)) << where;
        EXPECT_TRUE(ClosedAndOriented(small)) << where;
        int flaggedLarge = 0, flaggedSmall = 0;
        const auto onLarge = SharedTriangles(large, flaggedLarge);
        const auto onSmall = SharedTriangles(small, flaggedSmall);
        ASSERT_FALSE(onSmall.empty()) << where;
        for (const auto& t : onSmall) EXPECT_EQ(onLarge.count(t), 1u) << where;
        EXPECT_EQ(flaggedSmall, static_cast<int>(onSmall.size())) << where;
        EXPECT_EQ(flaggedLarge, static_cast<int>(onSmall.size())) << where;
    }
}

TEST(LegacyTouchingPartObjects, ThePairPassesMakeTheLargerMeshFollowTheSmaller) {
    // A cube of side `side` against the face x = 0 of the 10-box, off its centre by `shift`.
    // Meshed through each other's nodes, the two contact faces still differ in a diagonal or
    // two; in the first case only the edge swaps mend it, in the second only the merge.
    struct Case {
        const char* pass;
        double side, size, shift;
    };
    for (const Case c : {Case{"edge swaps", 2.7, 2.0, 0.37}, Case{"merge", 3.4, 2.5, 1.1}}) {
        SCOPED_TRACE(c.pass);
        DriverModel model;
        CSurfaceData* large = AddCadObject(model, Box10(), -1);
        const double o = (10.0 - c.side) / 2 + c.shift;
        CSurfaceData* small = AddCadObject(
            model, BRepPrimAPI_MakeBox(gp_Pnt(-c.side, o, o), c.side, c.side, c.side).Shape(), -2);
        RunDriver(model, c.size);
        RunDriver(model, c.size);
        EXPECT_TRUE(ClosedAndOriented(large));
        EXPECT_TRUE(ClosedAndOriented(small));
        int flaggedLarge = 0, flaggedSmall = 0;
        const auto onLarge = SharedTriangles(large, flaggedLarge, 0.0);
        const auto onSmall = SharedTriangles(small, flaggedSmall, 0.0);
        ASSERT_FALSE(onSmall.empty());
        for (const auto& t : onSmall) EXPECT_EQ(onLarge.count(t), 1u);
        EXPECT_EQ(flaggedSmall, static_cast<int>(onSmall.size()));
        EXPECT_EQ(flaggedLarge, static_cast<int>(onSmall.size()));
    }
}

TEST(LegacyTouchingPartObjects, OnlyPartObjectsAreMeshed) {
    DriverModel model;
    CSurfaceData* part = AddCadObject(model, Box10(), -1);
    struct Other {
        const char* what;
        CSurfaceData* object;
    };
    std::vector<Other> others = {
        {"code -200", AddCadObject(model, Box10(), -200)},
        {"code 0", AddCadObject(model, Box10(), 0)},
        {"code 1", AddCadObject(model, Box10(), 1)},
        {"hidden", AddCadObject(model, Box10(), -3)},
        {"without CAD shape", AddCadObject(model, Box10(), -4)},
    };
    others[3].object->m_bVisible = 0;
    others[4].object->m_ShapeIndex = -1;
    std::vector<CVertexData*> stale;
    for (const Other& o : others) stale.push_back(GiveStaleNode(o.object));
    RunDriver(model, 3.0);
    EXPECT_TRUE(ClosedAndOriented(part));
    for (size_t i = 0; i < others.size(); ++i) {
        const CSurfaceData* o = others[i].object;
        EXPECT_EQ(o->m_VertexArray, std::vector<CVertexData*>{stale[i]}) << others[i].what;
        EXPECT_TRUE(o->m_FaceArray.empty()) << others[i].what;
        EXPECT_EQ(o->m_State, CSurfaceData::kCadNotMeshed) << others[i].what;
    }
}

TEST(LegacyTouchingPartObjects, GtsSurfaceWeldsNodesEqualInSinglePrecision) {
    auto* object = new CSurfaceData();
    const std::vector<Vec3f> points = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1 + 1e-9, 0, 0),
                                       Vec3f(0, 1, 0), Vec3f(1, 1, 0)};
    for (const Vec3f& p : points) object->m_VertexArray.push_back(new CVertexData(p));
    struct Face {
        int a, b, c, tag;
    };
    // The second face has two welded nodes and is left out; the third uses the welded node.
    for (const Face& f : std::vector<Face>{{0, 1, 3, 0}, {0, 1, 2, 7}, {2, 4, 3, 3}}) {
        auto* face = new CTriangleData();
        face->m_Vertex[0] = object->m_VertexArray[static_cast<size_t>(f.a)];
        face->m_Vertex[1] = object->m_VertexArray[static_cast<size_t>(f.b)];
        face->m_Vertex[2] = object->m_VertexArray[static_cast<size_t>(f.c)];
        face->m_CadFaceTag = f.tag;
        object->m_FaceArray.push_back(face);
    }
    object->UpdateHashTable();
    CArray<CSurfaceData*> objects;
    objects.Add(object);
    GHashTable* faceMap = nullptr;
    GtsSurface* surface = COCCGeometry().BuildGtsSurfaceFromObject(objects, 0, &faceMap);
    ASSERT_NE(faceMap, nullptr);
    EXPECT_EQ(gts_surface_vertex_number(surface), 4u);
    EXPECT_EQ(gts_surface_face_number(surface), 2u);
    std::set<std::pair<int, int>> tags;  // (reserved tag, map value)
    std::pair<std::set<std::pair<int, int>>*, GHashTable*> walk(&tags, faceMap);
    gts_surface_foreach_face(
        surface,
        [](gpointer face, gpointer data) -> gint {
            auto* d = static_cast<std::pair<std::set<std::pair<int, int>>*, GHashTable*>*>(data);
            d->first->insert({legacy_internal::ReservedInt(face),
                              GPOINTER_TO_INT(g_hash_table_lookup(d->second, face))});
            return 0;
        },
        &walk);
    EXPECT_EQ(tags, (std::set<std::pair<int, int>>{{0, 1}, {3, 4}}));
    gts_surface_foreach_face(surface, FreeGtsFaceReserved, nullptr);
    gts_object_destroy(GTS_OBJECT(surface));
    g_hash_table_destroy(faceMap);
    delete object;
}

TEST(LegacyTouchingPartObjects, OverlapToleranceIsATenthOfTheShortestEdgeAtMost015) {
    const std::pair<double, double> cases[] = {
        {0.5, 0.05}, {1.0, 0.1}, {1.5, 0.15}, {3.0, 0.15}, {DBL_MAX, 0.15}};
    for (const auto& [edge, tolerance] : cases)
        EXPECT_DOUBLE_EQ(legacy_internal::PartOverlapTolerance(edge), tolerance) << edge;
}

TEST(LegacyTouchingPartObjects, OverlapRepairLeavesObjectsOfOtherKindsAlone) {
    DriverModel model;
    for (int code : {0, 1, 2, 201}) {
        CSurfaceData* object = AddCadObject(model, Box10(), code);
        auto* node = new CVertexData(0, 0, 0);
        object->m_VertexArray = {node, new CVertexData(1, 0, 0), new CVertexData(0, 1, 0)};
        auto* face = new CTriangleData();
        for (int k = 0; k < 3; ++k)
            face->m_Vertex[k] = object->m_VertexArray[static_cast<size_t>(k)];
        object->m_FaceArray.push_back(face);
        object->UpdateHashTable();
    }
    COCCGeometry().FixOverlapsBetweenPartObjects(model.objects);
    for (int i = 0; i < model.objects.GetSize(); ++i)
        EXPECT_EQ(model.objects[i]->m_FaceArray[0]->m_Edge[0], nullptr) << i;
    EXPECT_EQ(model.view.view.Count(hostview::MSG_PROGRESS_START), 0);
}

TEST(LegacyTouchingPartObjects, StepPassLeavesNoFileBehind) {
    const std::set<std::string> before = OwnTemporaryFolders();
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(1, 2, 3), 10.0, 20.0, 30.0).Shape();
    const TopoDS_Shape back = COCCGeometry().PassShapeThroughStepFile(box, 'c');
    ASSERT_FALSE(back.IsNull());
    EXPECT_FALSE(back.IsSame(box));
    GProp_GProps props;
    BRepGProp::VolumeProperties(back, props);
    EXPECT_NEAR(props.Mass(), 6000.0, 1e-6);
    Bnd_Box bounds;
    BRepBndLib::Add(back, bounds);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x0, 1.0, 1e-3);
    EXPECT_NEAR(z1, 33.0, 1e-3);
    EXPECT_EQ(OwnTemporaryFolders(), before);
    // A shape the writer cannot transfer comes back as it is, and nothing is written.
    const TopoDS_Shape none;
    EXPECT_TRUE(COCCGeometry().PassShapeThroughStepFile(none, 'c').IsNull());
    EXPECT_EQ(OwnTemporaryFolders(), before);
}
