// Binding the host's bodies, groups and view through the facade, and the required-point
// record.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <BRep_Builder.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <string>

#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "forge/ForgeHostApp.h"
#include "geoweave/FacetorRestrictPt.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/Exceptions.h"
#include "mfc/Wnd.h"
#include "platform/forge/OccFixtures.h"

using namespace forge_test;

namespace {

// References held on `body` beyond the caller's. The host's entities share their document's
// count, so this counts references to any entity of the document.
ULONG References(IForgeBody* body) {
    const ULONG count = body->AddRef();
    body->Release();
    return count - 1;
}

// Writes `shape` as a STEP file in a fresh folder under $TMPDIR; returns its path, empty on
// failure. The folder and file are removed by RemoveStepFile.
std::string WriteStepFile(const TopoDS_Shape& shape) {
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/binding-XXXXXX";
    if (!mkdtemp(folder.data())) return {};
    const std::string path = folder + "/two-bodies.step";
    STEPControl_Writer writer;
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone ||
        writer.Write(path.c_str()) != IFSelect_RetDone)
        return {};
    return path;
}

void RemoveStepFile(const std::string& path) {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

// The two bodies (a box and a cylinder) of a STEP file, as the host hands them over.
struct TwoBodies : ::testing::Test {
    CComPtr<CForgeDocument> doc;
    std::vector<CComPtr<IForgeBody>> bodies;
    CArray<CComPtr<IForgeBody>> list, numbered;
    ULONG held[2] = {};  // each body's references before any binding

    void SetUp() override {
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        builder.Add(compound, MakeBox());
        builder.Add(compound, MakeCylinder());
        const std::string path = WriteStepFile(compound);
        ASSERT_FALSE(path.empty());
        std::string error;
        doc.Attach(LoadOccForgeDocument(path, {}, &error));
        RemoveStepFile(path);
        ASSERT_TRUE(doc) << error;
        bodies = Bodies(doc);
        ASSERT_EQ(bodies.size(), 2u);
        for (const auto& body : bodies) {
            list.Add(body);
            numbered.Add(body);
        }
        held[0] = References(bodies[0]);
        held[1] = References(bodies[1]);
    }
    void TearDown() override {
        IGES_GUI().RemoveForgecadBodyData();
        CArray<GHashTable*> none;
        CArray<int> noIds;
        IGES_GUI gui;
        gui.SetCoincidentGroupInformation(none, nullptr);
        gui.SetSelectGroupIds(noIds);
    }
};

}  // namespace

TEST_F(TwoBodies, BindingReplacesAndUnbindingReleasesEveryReference) {
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    IGES_GUI gui;
    gui.SetForgecadBodyData(list, numbered, table, true);
    EXPECT_EQ(ForgecadBodyTable[0].GetSize(), 2);
    EXPECT_EQ(ForgecadBodyTable[1][1].p(), bodies[1].p());
    EXPECT_EQ(HostBodyEntityTable, table);
    EXPECT_TRUE(HostBodyClosedQuery);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(References(bodies[k]), held[k] + 2);  // both lists

    {
        // A second binding replaces the first: one body in each list.
        CArray<CComPtr<IForgeBody>> one;
        one.Add(bodies[1]);
        gui.SetForgecadBodyData(one, one, nullptr, false);
        EXPECT_EQ(ForgecadBodyTable[0].GetSize(), 1);
        EXPECT_EQ(ForgecadBodyTable[1].GetSize(), 1);
        EXPECT_EQ(References(bodies[0]), held[0]);
        EXPECT_EQ(References(bodies[1]), held[1] + 1 + 2);  // `one` and the two stored copies
        EXPECT_EQ(HostBodyEntityTable, nullptr);
        EXPECT_FALSE(HostBodyClosedQuery);
    }

    gui.SetForgecadBodyData(list, numbered, table, true);
    gui.RemoveForgecadBodyData();
    EXPECT_TRUE(ForgecadBodyTable[0].IsEmpty());
    EXPECT_TRUE(ForgecadBodyTable[1].IsEmpty());
    EXPECT_EQ(HostBodyEntityTable, nullptr);
    EXPECT_FALSE(HostBodyClosedQuery);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(References(bodies[k]), held[k]);
    // Unbinding again changes nothing.
    gui.RemoveForgecadBodyData();
    EXPECT_TRUE(ForgecadBodyTable[0].IsEmpty());
    g_hash_table_destroy(table);
}

TEST_F(TwoBodies, HandingBackTheStoredArraysIsRefusedAndKeepsTheBinding) {
    IGES_GUI gui;
    gui.SetForgecadBodyData(list, numbered, nullptr, true);
    EXPECT_THROW(gui.SetForgecadBodyData(ForgecadBodyTable[0], numbered, nullptr, false),
                 CInvalidArgException);
    EXPECT_THROW(gui.SetForgecadBodyData(list, ForgecadBodyTable[1], nullptr, false),
                 CInvalidArgException);
    EXPECT_EQ(ForgecadBodyTable[0].GetSize(), 2);
    EXPECT_EQ(ForgecadBodyTable[1].GetSize(), 2);
    EXPECT_TRUE(HostBodyClosedQuery);
    EXPECT_EQ(References(bodies[1]), held[1] + 2);
}

TEST_F(TwoBodies, HostViewGroupsAndSelectedIdsAreKeptForTheProcess) {
    CView view;
    GHashTable* group = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* faces = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(group, GINT_TO_POINTER(1), bodies[0].p());
    {
        IGES_GUI gui;
        gui.SetHalyard(nullptr, 77);
        gui.SetFacetorInit(&view);
        EXPECT_EQ(gui.m_ForgeCookie, 77);
        CArray<GHashTable*> groups;
        groups.Add(group);
        gui.SetCoincidentGroupInformation(groups, faces);
        CArray<int> ids;
        ids.Add(0);
        ids.Add(3);
        gui.SetSelectGroupIds(ids);
        ids.Add(4);  // the facade keeps its own copy
    }
    // Another facade object sees the same binding.
    EXPECT_EQ(ForgeEntityKey, 77);
    EXPECT_EQ(ForgeHostApplication, nullptr);
    EXPECT_EQ(FacetorProgressView, &view);
    ASSERT_EQ(CoincidentGroupTable.GetSize(), 1);
    EXPECT_EQ(CoincidentGroupTable[0], group);
    EXPECT_EQ(CoincidentFaceTable, faces);
    ASSERT_EQ(SelectedGroupIds.GetSize(), 2);
    EXPECT_EQ(SelectedGroupIds[1], 3);
    IGES_GUI().SetFacetorInit(nullptr);
    g_hash_table_destroy(group);
    g_hash_table_destroy(faces);
}

TEST(FacetorRestrictPt, DefaultRecordAndCopiesInBothDirections) {
    const FacetorRestrictPt blank;
    EXPECT_EQ(blank.Kind, -1);
    EXPECT_EQ(blank.x + blank.y + blank.z + blank.t + blank.u + blank.v + blank.Value + blank.Size,
              0.0);
    EXPECT_EQ(blank.EdgeNumber | blank.FaceNumber | blank.ObjectIndex | blank.Flag | blank.Flag2,
              0);
    EXPECT_EQ(blank.Radius, 0.0f);

    FacetorRestrictPt a;
    a.x = 1;
    a.y = 2;
    a.z = 3;
    a.t = 0.5;
    a.u = 4;
    a.v = 5;
    a.EdgeNumber = 6;
    a.FaceNumber = 7;
    a.ObjectIndex = 8;
    a.Kind = 1;
    a.Flag = 9;
    a.Value = 10;
    a.Radius = 11.5f;
    a.Flag2 = 12;
    a.Size = 13;
    const auto same = [](const FacetorRestrictPt& p, const FacetorRestrictPt& q) {
        return p.x == q.x && p.y == q.y && p.z == q.z && p.t == q.t && p.u == q.u && p.v == q.v &&
               p.EdgeNumber == q.EdgeNumber && p.FaceNumber == q.FaceNumber &&
               p.ObjectIndex == q.ObjectIndex && p.Kind == q.Kind && p.Flag == q.Flag &&
               p.Value == q.Value && p.Radius == q.Radius && p.Flag2 == q.Flag2 && p.Size == q.Size;
    };
    const FacetorRestrictPt original = a;
    FacetorRestrictPt b;
    CopySizeConstraintRecord(a, b, true);
    EXPECT_TRUE(same(a, original));
    EXPECT_TRUE(same(b, original));
    FacetorRestrictPt c;
    CopySizeConstraintRecord(c, a, false);
    EXPECT_TRUE(same(a, original));
    EXPECT_TRUE(same(c, original));
}

namespace {

// References held on the application beyond the caller's one.
ULONG References(IForgeApp* app) {
    const ULONG count = app->AddRef();  // the caller's, the others and this one
    app->Release();
    return count - 2;
}

}  // namespace

TEST(HostApplicationBinding, EveryHolderTakesItsOwnReferenceAndRebindingGivesThemBack) {
    CComPtr<CForgeHostApp> first, second;
    first.Attach(CForgeHostApp::Create());
    second.Attach(CForgeHostApp::Create());
    {
        IGES_GUI gui;
        gui.SetHalyard(first, 5);
        EXPECT_EQ(References(first), 2u);  // the facade object and the process
        {
            IGES_GUI copy(gui);
            IGES_GUI assigned;
            assigned = gui;
            EXPECT_EQ(References(first), 4u);
            // Another facade object sees the process-wide binding.
            EXPECT_EQ(ForgeHostApplication, static_cast<IForgeApp*>(first.p()));
        }
        EXPECT_EQ(References(first), 2u);
        gui.SetHalyard(second, 6);
        EXPECT_EQ(References(first), 0u);
        EXPECT_EQ(References(second), 2u);
        gui.SetHalyard(second, 6);  // binding the same application again keeps one each
        EXPECT_EQ(References(second), 2u);
        gui.SetHalyard(nullptr, 0);
        EXPECT_EQ(References(second), 0u);
        gui.SetHalyard(first, 5);
    }
    // The process keeps its reference after the facade object is gone, until unbound.
    EXPECT_EQ(References(first), 1u);
    IGES_GUI().SetHalyard(nullptr, 0);
    EXPECT_EQ(References(first), 0u);
    EXPECT_EQ(ForgeHostApplication, nullptr);
}

TEST(HostApplicationBinding, RemovingCoincidentGroupsFreesTheIdListsAndKeepsTheHostsTables) {
    GHashTable* group = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* faces = g_hash_table_new(g_direct_hash, g_direct_equal);
    IGES_GUI gui;
    CArray<GHashTable*> groups;
    groups.Add(group);
    groups.Add(group);
    gui.SetCoincidentGroupInformation(groups, faces);
    CoincidentGroupIdLists.SetSize(2);
    CoincidentGroupIdLists[0].Add(4);
    CoincidentGroupIdLists[1].Add(7);
    for (int pass = 0; pass < 2; ++pass) {  // the second call finds nothing to free
        gui.RemoveCoincidentGroupInformation();
        EXPECT_TRUE(CoincidentGroupTable.IsEmpty());
        EXPECT_TRUE(CoincidentGroupIdLists.IsEmpty());
        EXPECT_EQ(CoincidentFaceTable, faces);
    }
    // The host's tables are still the host's to free.
    g_hash_table_insert(group, GINT_TO_POINTER(1), GINT_TO_POINTER(2));
    EXPECT_EQ(g_hash_table_size(group), 1u);
    CArray<GHashTable*> none;
    gui.SetCoincidentGroupInformation(none, nullptr);
    g_hash_table_destroy(group);
    g_hash_table_destroy(faces);
}
