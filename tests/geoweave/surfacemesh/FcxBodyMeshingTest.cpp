// Host bodies meshed one at a time into a given object and all of a table in parallel.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "SurfaceMeshFixture.h"
#include "common/HostViewScope.h"
#include "corvane/SurfaceData.h"
#include "geoweave/IGES_GUI.h"
#include "surfacemesh/internal/FcxBodyMeshing.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

using namespace surfacemesh_test;

namespace {

// Each undirected node pair of the triangles with the number of triangles using it.
std::map<std::pair<const CVertexData*, const CVertexData*>, int> EdgeUses(const CSurfaceData& s) {
    std::map<std::pair<const CVertexData*, const CVertexData*>, int> uses;
    for (const CTriangleData* face : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) {
            const CVertexData* a = face->m_Vertex[k];
            const CVertexData* b = face->m_Vertex[(k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    return uses;
}

// Closed and conformal: every node pair of the triangles is used by exactly two of them.
void ExpectClosed(const CSurfaceData& s) {
    ASSERT_FALSE(s.m_FaceArray.empty());
    for (const auto& [pair, count] : EdgeUses(s)) ASSERT_EQ(count, 2);
}

// Box of the nodes: minimum then maximum corner.
std::pair<Vec3f, Vec3f> Extent(const CSurfaceData& s) {
    Vec3f lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (const CVertexData* v : s.m_VertexArray)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v->m_Position[k]);
            hi[k] = std::max(hi[k], v->m_Position[k]);
        }
    return {lo, hi};
}

// The mean edge length of the triangles.
double MeanEdge(const CSurfaceData& s) {
    double sum = 0;
    int n = 0;
    for (const auto& [pair, count] : EdgeUses(s)) {
        const Vec3f d = pair.first->m_Position - pair.second->m_Position;
        sum += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ++n;
    }
    return sum / n;
}

// A CAD object ready for the single-body call at `size` millimetres.
std::unique_ptr<CSurfaceData> Object(double size, int sizeMode) {
    auto object = std::make_unique<CSurfaceData>();
    object->m_MeshSize = size;
    object->m_Gradation = 1.2;
    object->m_MinSizeRatio = -1.0;
    object->m_SizeMode = sizeMode;
    object->m_HostBodyIndex = 0;
    return object;
}

// A body table (key: a body number, value: the body) over the bodies of a document.
struct BodyTable {
    std::vector<CComPtr<IForgeBody>> bodies;
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    explicit BodyTable(std::vector<CComPtr<IForgeBody>> list) : bodies(std::move(list)) {
        for (size_t i = 0; i < bodies.size(); ++i)
            g_hash_table_insert(table, GINT_TO_POINTER(static_cast<int>(i) + 1), bodies[i].p());
    }
    ~BodyTable() { g_hash_table_destroy(table); }
};

// Meshes the table in parallel at 3 mm (a plain local-size run with 3 mm tables).
std::unique_ptr<CSurfaceData> MeshParallel(GHashTable* table, int physical = 2, int geometric = 0,
                                           double size = 3.0) {
    std::vector<double> faces(16, size), edges(40, size);
    FcxParallelRunValues values;
    values.PhysicalSizeMode = physical;
    values.GeometricSizeMode = geometric;
    values.GlobalSize = size;
    values.BodySize = size;
    CSurfaceData* combined = nullptr;
    MeshFcxBodiesInParallel(&combined, table, nullptr, nullptr, faces, edges, values);
    return std::unique_ptr<CSurfaceData>(combined);
}

// A body that answers as the wrapped one except that it has no faces: its description is
// empty and the mesher has nothing to mesh.
class FacelessBody final : public IForgeBody {
public:
    explicit FacelessBody(IForgeBody* body) : body_(body) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IForgeBody::kIid || iid == IDispatch::kIid || iid == IUnknown::kIid) {
            *out = static_cast<IForgeBody*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetEntityId(LONG key, LONG which, LONG* id, VARIANT_BOOL* isSet) override {
        return body_->GetEntityId(key, which, id, isSet);
    }
    HRESULT SetEntityId(LONG key, LONG id) override { return body_->SetEntityId(key, id); }
    HRESULT GetFaceCount(LONG* count) override { return *count = 0, S_OK; }
    HRESULT GetFaces(LONG, IForgeFace**) override { return E_FAIL; }
    HRESULT EnumFaces(IForgeEnumFaces** faces) override { return *faces = nullptr, E_FAIL; }
    HRESULT GetEdgeCount(LONG* count) override { return body_->GetEdgeCount(count); }
    HRESULT GetEdges(LONG count, IForgeEdge** edges) override {
        return body_->GetEdges(count, edges);
    }
    HRESULT GetVertexCount(LONG* count) override { return body_->GetVertexCount(count); }
    HRESULT GetVertices(LONG count, IForgeVertex** vertices) override {
        return body_->GetVertices(count, vertices);
    }
    HRESULT GetOpenEdgeCount(LONG* count) override { return body_->GetOpenEdgeCount(count); }
    HRESULT GetPointIdBase(LONG* base) override { return body_->GetPointIdBase(base); }
    HRESULT SetMeshed(VARIANT_BOOL meshed) override { return body_->SetMeshed(meshed); }
    HRESULT GetMeshed(VARIANT_BOOL* meshed) override { return body_->GetMeshed(meshed); }

private:
    CComPtr<IForgeBody> body_;
    ULONG refs_ = 1;
};

}  // namespace

TEST(FcxSingleBody, ReplacesTheMeshWithAClosedBoxMeshInMillimetres) {
    HostScope host;
    HostViewScope view;
    auto doc = OpenDocument(Box(10, 20, 30, 5));
    CComPtr<IForgeBody> body = Bodies(doc)[0];
    auto object = Object(4.0, 0);
    // An earlier mesh that the call must replace.
    CSurfaceData* old = m_DataSurfaceTool.BuildBoxMesh(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
    object->m_VertexArray = old->m_VertexArray;
    object->m_FaceArray = old->m_FaceArray;
    object->UpdateHashTable(nullptr);
    old->m_VertexArray.clear();
    old->m_FaceArray.clear();
    g_hash_table_remove_all(old->m_FaceTable);
    delete old;

    IGES_GUI gui;
    std::vector<AssignTriangleSizeEx> sizes;
    ASSERT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(object.get(), body.p(), sizes, false), 0);
    EXPECT_EQ(object->m_bOutOfMemory, 0);
    ExpectClosed(*object);
    const auto [lo, hi] = Extent(*object);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], k == 0 ? 5.0 : 0.0, 1e-9);
        EXPECT_NEAR(hi[k], (k == 0 ? 15.0 : 10.0 * (k + 1)), 1e-9);
    }
    // Normals face outwards; every triangle carries its host face and body.
    std::set<int> tags;
    const Vec3f centre(10, 10, 15);
    for (const CTriangleData* face : object->m_FaceArray) {
        const Vec3f& a = face->m_Vertex[0]->m_Position;
        EXPECT_GT((a - centre).x * face->m_Normal.x + (a - centre).y * face->m_Normal.y +
                      (a - centre).z * face->m_Normal.z,
                  0.0);
        EXPECT_EQ(face->m_BodyIndex, 1);
        tags.insert(face->m_CadFaceTag);
    }
    EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_NEAR(MeanEdge(*object), 4.0, 1.5);
    // Relations are built: every node knows its edges.
    for (const CVertexData* v : object->m_VertexArray) EXPECT_FALSE(v->m_EdgeArray.empty());
}

TEST(FcxSingleBody, AFaceSizeRequestRefinesThatFace) {
    HostScope host;
    auto doc = OpenDocument(Box(10, 20, 30));
    CComPtr<IForgeBody> body = Bodies(doc)[0];
    IGES_GUI gui;
    std::vector<AssignTriangleSizeEx> none;
    auto coarse = Object(5.0, 0);
    ASSERT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(coarse.get(), body.p(), none, false), 0);
    // The numbering is on the host now; ask for 1 mm on face 1.
    AssignTriangleSizeEx fine;
    fine.FaceIndex = 1;
    fine.Size = 1.0;
    auto local = Object(5.0, 0);
    std::vector<AssignTriangleSizeEx> sizes{fine};
    ASSERT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(local.get(), body.p(), sizes, false), 0);
    ExpectClosed(*local);
    const auto count = [](const CSurfaceData& s, int tag) {
        return std::count_if(s.m_FaceArray.begin(), s.m_FaceArray.end(),
                             [tag](const CTriangleData* f) { return f->m_CadFaceTag == tag; });
    };
    EXPECT_GT(count(*local, 1), 4 * count(*coarse, 1));
}

TEST(FcxSingleBody, MemoryShortLeavesTheMeshAndSetsTheFlag) {
    HostScope host;
    HostViewScope view;
    auto doc = OpenDocument(Box(10, 20, 30));
    CComPtr<IForgeBody> body = Bodies(doc)[0];
    IGES_GUI gui;
    std::vector<AssignTriangleSizeEx> sizes;
    auto object = Object(0.001, 0);
    EXPECT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(object.get(), body.p(), sizes, false), -5);
    EXPECT_EQ(object->m_bOutOfMemory, 1);
    EXPECT_TRUE(object->m_FaceArray.empty());
    ASSERT_EQ(view.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(view.view.Messages().back().text, CString(L"Not Enough Memory"));
    object->m_MeshSize = 5.0;
    EXPECT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(object.get(), body.p(), sizes, false), 0);
    EXPECT_EQ(object->m_bOutOfMemory, 0);
    // Neither an object nor a body: nothing.
    EXPECT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(nullptr, body.p(), sizes, false), -1);
    EXPECT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(object.get(), nullptr, sizes, false), -1);
}

TEST(FcxParallel, ThreeBodiesGiveOneSurfaceWhateverTheThreadCount) {
    HostScope host;
    auto doc = OpenDocument(ThreeBoxes());
    BodyTable table(Bodies(doc));
    ASSERT_EQ(table.bodies.size(), 3u);
    auto combined = MeshParallel(table.table);
    ASSERT_NE(combined, nullptr);
    ExpectClosed(*combined);
    const auto [lo, hi] = Extent(*combined);
    EXPECT_NEAR(lo.x, 0.0, 1e-9);
    EXPECT_NEAR(hi.x, 65.0, 1e-9);  // millimetres
    EXPECT_NEAR(hi.z, 30.0, 1e-9);

    // The largest body runs on a share of its own while the others share the rest: the
    // bodies still join in table order, node for node as on one thread, whether the largest
    // comes first or last.
    auto bodies = Bodies(doc);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "largest last" : "largest first");
        if (reversed) std::reverse(bodies.begin(), bodies.end());
        BodyTable order(bodies);
        std::map<unsigned int, std::unique_ptr<CSurfaceData>> meshes;
        for (const unsigned int threads : {1u, 4u}) {
            const ThreadBudgetScope budget(threads);
            meshes[threads] = MeshParallel(order.table);
            ASSERT_NE(meshes[threads], nullptr);
        }
        const CSurfaceData &serial = *meshes[1], &parallel = *meshes[4];
        EXPECT_EQ(Extent(serial), Extent(*combined));
        ASSERT_EQ(serial.m_VertexArray.size(), parallel.m_VertexArray.size());
        ASSERT_EQ(serial.m_FaceArray.size(), parallel.m_FaceArray.size());
        for (size_t i = 0; i < serial.m_VertexArray.size(); ++i)
            ASSERT_TRUE(serial.m_VertexArray[i]->m_Position ==
                        parallel.m_VertexArray[i]->m_Position)
                << "node " << i;
        const CVertexData* first = serial.m_VertexArray.front();
        EXPECT_EQ(first->m_Position.x < 20.0, !reversed);  // the first body's node leads
    }
}

TEST(FcxParallel, AFailingBodyIsLeftOut) {
    HostScope host;
    auto doc = OpenDocument(ThreeBoxes());
    std::vector<CComPtr<IForgeBody>> bodies = Bodies(doc);
    CComPtr<IForgeBody> faceless;
    faceless.Attach(new FacelessBody(bodies[1]));
    bodies[1] = faceless;
    BodyTable table(bodies);
    auto combined = MeshParallel(table.table);
    ASSERT_NE(combined, nullptr);
    ExpectClosed(*combined);
    // The first and third boxes only: nothing lies between x = 10 and x = 60.
    for (const CVertexData* v : combined->m_VertexArray)
        EXPECT_TRUE(v->m_Position.x <= 10.0 + 1e-9 || v->m_Position.x >= 60.0 - 1e-9);

    // No body meshed: the out pointer stays as it was.
    std::vector<CComPtr<IForgeBody>> onlyFaceless{faceless};
    BodyTable none(onlyFaceless);
    EXPECT_EQ(MeshParallel(none.table), nullptr);
}

TEST(FcxParallel, SameBodyBothRoadsInMillimetresAtTheSameSize) {
    HostScope host;
    auto doc = OpenDocument(Box(10, 20, 30));
    std::vector<CComPtr<IForgeBody>> bodies = Bodies(doc);
    BodyTable table(bodies);
    // Global size 3 mm on both roads (size mode 1: physical global, geometric local).
    auto parallel = MeshParallel(table.table, 2, 0, 3.0);
    auto single = Object(3.0, 1);
    IGES_GUI gui;
    std::vector<AssignTriangleSizeEx> sizes;
    ASSERT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(single.get(), bodies[0].p(), sizes, false), 0);
    ASSERT_NE(parallel, nullptr);
    EXPECT_EQ(Extent(*parallel), Extent(*single));
    EXPECT_NEAR(Extent(*single).second.z, 30.0, 1e-9);
    EXPECT_NEAR(MeanEdge(*parallel), 3.0, 1.0);
    EXPECT_NEAR(MeanEdge(*single), 3.0, 1.0);
    EXPECT_NEAR(MeanEdge(*parallel) / MeanEdge(*single), 1.0, 0.2);
}

TEST(FcxParallel, ResultCleaningDropsCollapsedTrianglesAndLooseNodes) {
    auto s = std::make_unique<CSurfaceData>();
    const auto node = [&](double x, double y) {
        s->m_VertexArray.push_back(new CVertexData(x, y, 0));
        return s->m_VertexArray.back();
    };
    CVertexData* a = node(0, 0);
    CVertexData* b = node(1, 0);
    CVertexData* c = node(0, 1);
    CVertexData* near = node(1e-7, 0);  // 1e-7 from a
    node(5, 5);                         // used by no face
    const auto face = [&](CVertexData* p, CVertexData* q, CVertexData* r) {
        auto* f = new CTriangleData();
        f->m_Vertex[0] = p, f->m_Vertex[1] = q, f->m_Vertex[2] = r;
        s->m_FaceArray.push_back(f);
    };
    face(a, b, c);
    face(near, a, c);
    ASSERT_TRUE(CleanFcxBodyResult(s.get()));
    ASSERT_EQ(s->m_FaceArray.size(), 1u);
    EXPECT_EQ(s->m_VertexArray.size(), 3u);

    auto empty = std::make_unique<CSurfaceData>();
    EXPECT_FALSE(CleanFcxBodyResult(empty.get()));
}
