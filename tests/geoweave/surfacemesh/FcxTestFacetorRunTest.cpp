// The fixed-option mesher run over the host's bodies: refusals, entity numbers written on the
// host, and the mesh file of a whole part.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/TestData.h"
#include "forge/ForgeHostApp.h"
#include "forge/ForgeVertex.h"
#include "geoweave/IGES_GUI.h"
#include "lattix/mesh.h"
#include "platform/forge/OccFixtures.h"
#include "surfacemesh/internal/FcxTestFacetorRun.h"
#include "trellis/io/IoTestSupport.h"

namespace {

using forge_test::Bodies;
using forge_test::Edges;
using forge_test::Faces;
using forge_test::MakeBox;
using forge_test::OpenDocument;
using forge_test::Vertices;
using iotest::TempDir;

// A document that is not a part (a drawing, say): the run must not touch it.
class OtherDocument : public CForgeDocument {
public:
    HRESULT GetType(LONG* type) override {
        *type = 2;
        return S_OK;
    }
};

// The host with its add-in key, the document active.
struct Host {
    CComPtr<CForgeHostApp> app;
    LONG key = 0;
    explicit Host(IForgeDoc* doc) {
        app.Attach(CForgeHostApp::Create());
        // Entity numbers are stored per add-in key. Registering under the run's own add-in name
        // lets a test read the numbers the run writes, and set numbers that the run will find.
        key = app->RegisterAddIn(kTestFcxAddInName);
        app->SetActiveDocument(doc);
    }
};

// Gives 0 for an entity without a number: id starts at 0 and the call's result is not looked at.
// The numbers the run gives out start at 1, so the two cannot be confused.
template <class T>
LONG IdOf(T* entity, LONG key) {
    LONG id = 0;
    entity->GetEntityId(key, FORGE_ID_STORED, &id, nullptr);
    return id;
}

// Runs in `folder` as the current folder, and back.
struct CurrentFolder {
    // The current folder belongs to the whole process, so the tests keep this object in a block of
    // its own around the run, and the old folder is back before the results are checked.
    char previous[4096] = {};
    explicit CurrentFolder(const std::string& folder) {
        // Google Test's fatal ASSERT macros cannot be used in a constructor or destructor, hence
        // EXPECT.
        EXPECT_NE(::getcwd(previous, sizeof previous), nullptr);
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~CurrentFolder() { EXPECT_EQ(::chdir(previous), 0); }
};

// Lines of `text` that contain `prefix` and after it `infix` (a message without line end may
// stand before a printed line).
int CountLines(const std::string& text, const std::string& prefix, const std::string& infix) {
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line end gives npos, which min cuts to the text's length; start
        // then passes the end and the loop stops after counting that line.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const size_t at = line.find(prefix);
        // The infix is searched from where the prefix begins, so text standing before the prefix
        // cannot supply it.
        if (at != std::string::npos && line.find(infix, at) != std::string::npos) ++n;
        start = end + 1;
    }
    return n;
}

// Vertex and triangle counts of a mesh file, and whether every edge of its triangles is shared
// by exactly two of them, once in each direction.
struct MeshFileCheck {
    // The counts stay at -1 when the file cannot be read, so they cannot equal a number of printed
    // lines.
    int vertices = -1, triangles = -1;
    bool closed = false;
};
MeshFileCheck CheckMeshFile(const std::string& path) {
    MeshFileCheck check;
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* mesh = lattix_mesh_new_read_mesh(context, path.c_str());
    if (mesh != nullptr) {
        lattix_mesh_get_vertex_count(mesh, &check.vertices);
        lattix_mesh_get_triangle_count(mesh, &check.triangles);
        // Counts directed edges: triangle 1, 2, 3 adds (1, 2), (2, 3) and (3, 1). A neighbour with
        // the same orientation runs along a shared edge the other way and so adds (2, 1).
        std::map<std::pair<int, int>, int> uses;
        for (int t = 1; t <= check.triangles; ++t) {
            int v[3] = {0, 0, 0};
            lattix_mesh_get_triangle_vertices(mesh, t, v);
            for (int k = 0; k < 3; ++k) ++uses[{v[k], v[(k + 1) % 3]}];
        }
        // A mesh without triangles has no edge to fail the loop below, so it is ruled out here.
        check.closed = check.triangles > 0;
        // A count of 2 means two triangles run along the edge in the same direction; a missing
        // reverse means the edge lies on a border.
        for (const auto& [edge, n] : uses)
            if (n != 1 || uses.count({edge.second, edge.first}) == 0) check.closed = false;
        lattix_mesh_delete(mesh);
    }
    lattix_context_delete(context);
    return check;
}

}  // namespace

TEST(FcxTestFacetorRun, WithoutAPartDocumentNothingIsBuiltOrWritten) {
    CComPtr<CForgeDocument> other;
    other.Attach(new OtherDocument);
    // Open but never made active in the loop below, so the run has to refuse instead of falling
    // back on it.
    CComPtr<CForgeDocument> part = OpenDocument(MakeBox());
    const struct {
        const char* what;
        IForgeDoc* doc;
    } cases[] = {{"no active document", nullptr}, {"a document of another type", other.p()}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(c.doc);
        lattix_context_t* context = lattix_context_new();
        lattix_cad_t* cad = nullptr;
        // The refusal must also leave the caller's pointer null, as there is then nothing to
        // delete.
        EXPECT_EQ(BuildTestFcxCad(host.app, context, &cad), -1);
        EXPECT_EQ(cad, nullptr);
        lattix_context_delete(context);
        {
            CurrentFolder here(dir.Folder());
            IGES_GUI().TestForgecadFacetorFunction(host.app);
        }
        EXPECT_TRUE(dir.Entries().empty());
    }
    // The box's entities were never numbered.
    Host host(part);
    for (const auto& face : Faces(Bodies(part)[0])) EXPECT_EQ(IdOf(face.p(), host.key), 0);
}

TEST(FcxTestFacetorRun, NumbersPresentStayAndNewOnesContinueEachCounter) {
    CComPtr<CForgeDocument> doc = OpenDocument(MakeBox());
    Host host(doc);
    const auto body = Bodies(doc)[0];
    const auto faces = Faces(body);
    const auto edges = Edges(body);
    ASSERT_EQ(faces.size(), 6u);
    // Both numbers lie far above the entity counts. A counter that went on from the largest number
    // present would give the next face 41, while the expected new faces are 1 to 5.
    faces[2]->SetEntityId(host.key, 40);
    edges[0]->SetEntityId(host.key, 70);
    lattix_context_t* context = lattix_context_new();
    lattix_cad_t* cad = nullptr;
    ASSERT_EQ(BuildTestFcxCad(host.app, context, &cad), 0);
    ASSERT_NE(cad, nullptr);
    std::vector<LONG> faceIds, edgeIds, vertexIds;
    for (const auto& f : faces) faceIds.push_back(IdOf(f.p(), host.key));
    for (const auto& e : edges) edgeIds.push_back(IdOf(e.p(), host.key));
    for (const auto& v : Vertices(body)) vertexIds.push_back(IdOf(v.p(), host.key));
    EXPECT_EQ(faceIds[2], 40);
    EXPECT_EQ(edgeIds[0], 70);
    // The other five faces got 1 to 5, the other eleven edges 1 to 11, the vertices 1 to 8.
    std::vector<LONG> others = faceIds;
    // Erased before sorting, while slot 2 is still the face that was numbered beforehand.
    others.erase(others.begin() + 2);
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<LONG>{1, 2, 3, 4, 5}));
    std::sort(edgeIds.begin(), edgeIds.end());
    EXPECT_EQ(edgeIds.front(), 1);
    // Of the twelve sorted numbers, slots 0 to 10 are the new ones and slot 11 is the 70 set
    // beforehand.
    EXPECT_EQ(edgeIds[10], 11);
    EXPECT_EQ(edgeIds.back(), 70);
    std::sort(vertexIds.begin(), vertexIds.end());
    EXPECT_EQ(vertexIds, (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7, 8}));
    lattix_cad_delete(cad);
    lattix_context_delete(context);
}

TEST(FcxTestFacetorRun, TheExportWritesTheMeshFileIntoTheCurrentFolder) {
    CComPtr<CForgeDocument> doc = OpenDocument(MakeBox());
    Host host(doc);
    TempDir dir;
    testing::internal::CaptureStdout();
    {
        CurrentFolder here(dir.Folder());
        IGES_GUI().TestForgecadFacetorFunction(host.app);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    // The whole folder listing is compared, so a stray second file would fail as well.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{kTestFacetorMeshFile}));
    const MeshFileCheck check = CheckMeshFile(dir.Path(kTestFacetorMeshFile));
    EXPECT_TRUE(check.closed);
    // Ties the printout to the file: one printed line for each vertex read back.
    EXPECT_EQ(CountLines(printed, "vertex ", "coordinates are"), check.vertices);
}

TEST(FcxTestFacetorRun, RibbedPlateGivesAClosedTriangleMeshFile) {
    std::string error;
    CComPtr<CForgeDocument> doc;
    doc.Attach(
        LoadOccForgeDocument(testdata::Folder() + "/../../examples/ribbed_plate.step", {}, &error));
    ASSERT_TRUE(doc) << error;
    Host host(doc);
    lattix_context_t* context = lattix_context_new();
    lattix_cad_t* cad = nullptr;
    ASSERT_EQ(BuildTestFcxCad(host.app, context, &cad), 0);
    TempDir dir;
    testing::internal::CaptureStdout();
    // The folder is passed in here, so the current folder need not change.
    const int status = RunTestFacetor(context, cad, dir.Folder());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    lattix_cad_delete(cad);
    lattix_context_delete(context);
    // The file is read back in a context of its own, after the run's model and context are gone,
    // so the check rests on the file alone.
    const MeshFileCheck check = CheckMeshFile(dir.Path(kTestFacetorMeshFile));
    EXPECT_GT(check.triangles, 100);
    EXPECT_TRUE(check.closed);
    EXPECT_EQ(CountLines(printed, "vertex ", "coordinates are"), check.vertices);
    EXPECT_EQ(CountLines(printed, "triangle ", "vertices are"), check.triangles);
    // Every face of the mesh carries a host face number.
    EXPECT_EQ(CountLines(printed, "triangle ", "first tag is 0"), 0);
}
