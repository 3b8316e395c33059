// Triangle surfaces as sewn planar faces, and the test remesh through the CAD-surface mesher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "../../common/HostViewScope.h"
#include "../../common/SurfaceFixtures.h"
#include "../cad/CadTestSupport.h"
#include "corvane/DataModel.h"
#include "geoweave/IGES_GUI.h"
#include "runner/internal/TriangleFaceShape.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace geoweave_test {
namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using runner_internal::TriangleFaceShape;

// The surface with its relations built, so that its shortest edge is measured on its edges.
SurfacePtr Related(SurfacePtr s) {
    // The relations are built on the surface in place, so `s` keeps the ownership and the returned
    // pointer is not needed.
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s;
}

// Distinct edges of the shape, and how many of them two faces share.
std::pair<int, int> EdgesAndShared(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    // The map takes an edge once whatever its orientation, so the common edge of two sewn faces is
    // one entry with two faces in its list. Its indices start at 1.
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int shared = 0;
    for (int i = 1; i <= faces.Extent(); ++i)
        if (faces(i).Extent() == 2) ++shared;
    return {faces.Extent(), shared};
}

int CountOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
    int n = 0;
    // The explorer meets a sub-shape once for each parent that holds it, so a shared edge or
    // vertex would count more than once. The tests here ask for faces.
    for (TopExp_Explorer e(shape, kind); e.More(); e.Next()) ++n;
    return n;
}

TEST(TriangleFaceShape, NeighbouringTrianglesBecomeFacesSewnAlongTheirCommonEdge) {
    HostViewScope host;
    const SurfacePtr s = Related(fixtures::TwoTriangles());
    TriangleFaceShape shape;
    ASSERT_TRUE(shape.Build(s.get(), 1.0));
    ASSERT_EQ(shape.triangleFaces.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_FALSE(shape.triangleFaces[k].IsNull());
        EXPECT_EQ(shape.FaceOf(s->m_FaceArray[k]), &shape.triangleFaces[k]);
    }
    EXPECT_EQ(CountOf(shape.sewnShape, TopAbs_FACE), 2);
    // Two triangles bring 3 + 3 edges and sewing merges one pair, which leaves 5 distinct edges, 1
    // of them shared.
    EXPECT_EQ(EdgesAndShared(shape.sewnShape), std::make_pair(5, 1));
    EXPECT_EQ(shape.sourceSurface, s.get());

    // A quadrangle gives the triangle of its first three nodes.
    const SurfacePtr quad = Related(fixtures::Rectangle());
    // The same object is built again without a Clear, so slot 0 must now hold the quadrangle's
    // face.
    ASSERT_TRUE(shape.Build(quad.get(), 1.0));
    ASSERT_FALSE(shape.triangleFaces[0].IsNull());
    int vertices = 0;
    for (TopExp_Explorer v(shape.triangleFaces[0], TopAbs_VERTEX); v.More(); v.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(v.Current()));
        EXPECT_FALSE(p.Distance(gp_Pnt(0, 1, 0)) < 1e-9) << "the fourth node is left out";
        ++vertices;
    }
    EXPECT_EQ(vertices, 6) << "three vertices, each met by two edges";

    shape.Clear();
    EXPECT_TRUE(shape.triangleFaces.empty() && shape.sewnShape.IsNull());
    EXPECT_EQ(shape.faceOfTriangle, nullptr);
    EXPECT_FALSE(shape.Build(nullptr, 1.0));
}

TEST(TriangleFaceShape, TrianglesWithNodesCloserThanATenThousandthGetNoFace) {
    HostViewScope host;
    const struct {
        double gap;
        bool face;
    } cases[] = {{0.00005, false}, {0.0002, true}};
    // The two gaps lie on either side of the limit of 0.0001: 0.00005 gives no face, 0.0002 gives
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        // One sound triangle beside one whose nodes 1 and 2 are `gap` apart.
        const SurfacePtr s =
            MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {4, c.gap, 0}},
                        {{0, 1, 2}, {3, 4, 5}});
        TriangleFaceShape shape;
        ASSERT_TRUE(shape.Build(s.get(), 1.0));
        // The build succeeds even with a degenerate triangle. Its slot stays in place as a null
        // face, so slot k still belongs to triangle k.
        EXPECT_EQ(shape.triangleFaces[1].IsNull(), !c.face);
        EXPECT_EQ(shape.FaceOf(s->m_FaceArray[1]), &shape.triangleFaces[1])
            << "mapped to its slot, face or not";
        EXPECT_EQ(CountOf(shape.sewnShape, TopAbs_FACE), c.face ? 2 : 1);
    }
}

TEST(TriangleFaceShape, SewingToleranceIsAtMostATenthOfTheShortestEdge) {
    HostViewScope host;
    // Two unit triangles whose long edges lie 0.05 apart; with `tiny`, a far triangle of edge
    // 0.1 makes the shortest edge 0.1.
    const auto pair = [](bool tiny) {
        // The facing edges have length 1 and the other sides about 1.118, so a tenth of the
        // shortest edge is 0.1, enough to span the gap of 0.05.
        std::vector<Vec3f> p{{0, 0, 0},     {1, 0, 0},     {0.5, 1, 0},
                             {0, -0.05, 0}, {1, -0.05, 0}, {0.5, -1, 0}};
        // The order 3, 5, 4 gives the lower triangle the same +z normal as the upper one, so the
        // facing edges run in opposite directions, as in a consistently oriented shell.
        std::vector<fixtures::FaceNodes> f{{0, 1, 2}, {3, 5, 4}};
        if (tiny) {
            // A tenth of edge 0.1 is 0.01, short of the gap of 0.05. The triangle lies too far off
            // to share an edge itself, so it changes the result only through the tolerance.
            p.insert(p.end(), {{5, 5, 0}, {5.1, 5, 0}, {5, 5.1, 0}});
            f.push_back({6, 7, 8});
        }
        return Related(MakeSurface(p, f));
    };
    const struct {
        const char* name;
        bool tiny;
        double tolerance;
        int shared;
    } cases[] = {
        {"a tenth of edge 0.5 reaches the gap", false, 1.0, 1},
        {"a smaller argument wins", false, 0.01, 0},
        {"a tenth of edge 0.1 does not reach it", true, 1.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfacePtr s = pair(c.tiny);
        TriangleFaceShape shape;
        ASSERT_TRUE(shape.Build(s.get(), c.tolerance));
        EXPECT_EQ(EdgesAndShared(shape.sewnShape).second, c.shared);
    }
}

// The remesh: $MOLVEX_DATA points at a private folder for each test.
class TestRemesh : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("MOLVEX_DATA");
        // The value is copied before setenv, which may invalidate the string getenv returned. The
        // flag tells a variable that was unset from one that was set but empty.
        if (old) m_oldData = old, m_hadData = true;
        setenv("MOLVEX_DATA", dir.Folder().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadData)
            setenv("MOLVEX_DATA", m_oldData.c_str(), 1);
        else
            unsetenv("MOLVEX_DATA");
        // The tests release their surfaces into `objects`, so the fixture has to free them. The
        // host view is a member and still exists at this point.
        for (CSurfaceData* s : objects) DeleteCsurfaceData(s, false, true);
    }
    std::string DebugFolder() const { return dir.Folder() + "/Molvex/MeshDebug"; }
    std::string ResultPath() const { return DebugFolder() + "/qq.stl"; }
    int LogLines(const std::string& text) const {
        int n = 0;
        // Counts messages that contain the text, not its occurrences, so a fragment of a log line
        // is enough to find it.
        for (const CRecordingView::Message& m : host.view.Messages())
            if (m.text.ToUtf8().find(text) != std::string::npos) ++n;
        return n;
    }

    HostViewScope host;
    cadtest::TempDir dir;
    CArray<CSurfaceData*> objects;
    bool m_hadData = false;
    std::string m_oldData;
};

TEST_F(TestRemesh, ClosedBoxIsWrittenWholeAsAClosedStlInTheDebugFolder) {
    // The cube of side 10 as 12 triangles.
    objects.Add(fixtures::Cube().release());
    // Scaled before the relations are built, so that they describe the cube with sides of 10.
    for (CVertexData* v : objects[0]->m_VertexArray) v->m_Position *= 10.0;
    m_DataSurfaceTool.BuildRelationship(true, objects[0], false);
    // The working directory belongs to the whole process, so a change left by the remesh would
    // reach later tests.
    const std::filesystem::path cwd = std::filesystem::current_path();

    EXPECT_TRUE(IGES_GUI().ReMeshByFacetor(objects, 0, 123.0, 2.5));

    EXPECT_EQ(std::filesystem::current_path(), cwd);
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
    EXPECT_EQ(LogLines("transform time "), 1);
    EXPECT_EQ(LogLines("facetor time "), 1);
    EXPECT_EQ(LogLines("qq.stl"), 1) << "the written path is logged";
    EXPECT_EQ(objects[0]->m_FaceArray.size(), 12u) << "the object is not changed";
    CSurfaceData* read = m_DataFileTool.ReadStlFile(CString::FromUtf8(ResultPath()));
    ASSERT_NE(read, nullptr);
    // Edges of about 2.5 divide a side of 10 into about four, so the mesh must have more than the
    // 12 triangles it started from.
    EXPECT_GT(read->m_FaceArray.size(), 12u) << "remeshed at size 2.5 on sides of 10";
    // Closed: every edge is shared by exactly two triangles.
    std::map<std::pair<CVertexData*, CVertexData*>, int> edges;
    // An STL file repeats the corners of each triangle, so this count relies on the reader merging
    // equal points into one vertex. Ordering the two pointers makes a-b and b-a the same key.
    for (CTriangleData* t : read->m_FaceArray)
        for (int j = 0; j < 3; ++j) {
            CVertexData *a = t->m_Vertex[j], *b = t->m_Vertex[(j + 1) % 3];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    int open = 0;
    for (const auto& e : edges) open += e.second != 2;
    EXPECT_EQ(open, 0);
    // This surface is not in `objects`, so TearDown would not free it.
    DeleteCsurfaceData(read, false, true);
}

TEST_F(TestRemesh, RefusedRequestsWriteNothing) {
    objects.Add(m_DataSurfaceTool.BuildRelationship(true, fixtures::Cube().release(), false));
    // Every triangle degenerate: no face, so the mesher gives nothing.
    objects.Add(MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 0.00005, 0}}, {{0, 1, 2}}).release());
    objects.Add(nullptr);
    objects.Add(MakeSurface({{0, 0, 0}}, {}).release());
    // The indices follow the order of the Add calls: 0 is a sound cube, 1 degenerate, 2 null, 3
    // without triangles, which makes 4 the first index past the end. The size cases use the cube,
    // so only the size can refuse them. NaN needs its own case because it compares false with any
    // number, and a check for size <= 0 would let it pass.
    const struct {
        const char* name;
        int index;
        double size;
        const char* log;
    } cases[] = {
        {"index past the objects", 4, 0.25, "no object 4"},
        {"negative index", -1, 0.25, "no object -1"},
        {"null object", 2, 0.25, "no object 2"},
        {"object without triangles", 3, 0.25, "has no triangles"},
        {"zero size", 0, 0.0, "not a positive number"},
        {"size not a number", 0, std::nan(""), "not a positive number"},
        {"the mesher gives no mesh", 1, 0.25, "gave no mesh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, messages of the earlier cases would be counted again; several cases expect
        // the same text.
        host.view.Clear();
        EXPECT_FALSE(IGES_GUI().ReMeshByFacetor(objects, c.index, 0.0, c.size));
        EXPECT_EQ(LogLines(c.log), 1);
        EXPECT_FALSE(std::filesystem::exists(ResultPath()));
    }
}

TEST_F(TestRemesh, DebugFolderOthersMayWriteToGetsNothing) {
    objects.Add(m_DataSurfaceTool.BuildRelationship(true, fixtures::Cube().release(), false));
    std::filesystem::create_directories(DebugFolder());
    // The mode is set explicitly because the umask would normally take write permission for others
    // away from a newly created folder.
    chmod(DebugFolder().c_str(), 0777);
    EXPECT_FALSE(runner_internal::RemeshSurfaceByCadMesher(objects, 0, 0.25));
    EXPECT_TRUE(std::filesystem::is_empty(DebugFolder()));
    EXPECT_EQ(LogLines("no private debug folder"), 1);
}

}  // namespace
}  // namespace geoweave_test
