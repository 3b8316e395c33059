/*
 * Runs small boxes through CLattixTools' hexahedral mesher and checks the solids that come back,
 * the parameters sent on the way and what a failure leaves behind. Quiet() gives the record the
 * runs start from, and a lattix_spy::Recording opened around a run collects the parameters or
 * makes one call fail. CheckedVolume measures the resulting cells, so a wrong corner order shows
 * as a negative volume. The message callback, the error texts and the split by tag are called
 * directly, without a meshing run. Tests that swap a global view or host must put the previous one
 * back before their local view goes out of scope.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LattixSpy.h"
#include "VolumeFixtures.h"
#include "gmf/BinaryMeshIO.h"
#include "hostview/HostMessages.h"
#include "hostview/RecordingView.h"
#include "lattix/message.h"
#include "lumivex/MainView.h"
#include "trellis/CellVolume.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace volume_fixtures;
using Texts = std::vector<std::pair<std::string, std::string>>;

// A record that sends the least: every optional field off.
CLXHexaOptParameter Quiet() {
    // The braces zero every field not set below, so the optional sizes, levels and flags start
    // off. The two ridge and angle flags are true because it is false that sends something: the
    // full record below sets computeRidges to false and gets "compute_ridges" with "no". Component
    // mode 3 and element order 2 lie outside the values that are sent.
    CLXHexaOptParameter p{};
    p.componentsMode = 3;
    p.tagsMode = 0;
    p.elementOrder = 2;
    p.computeRidges = true;
    p.recoverSharpAngles = true;
    p.boundaryLayerSizeMode = "global";
    return p;
}

// The names of the recorded parameters, in order.
std::vector<std::string> Names(const Texts& texts) {
    std::vector<std::string> names;
    for (const auto& t : texts) names.push_back(t.first);
    return names;
}

// Every hexahedron of the solids positive in the tables' orientation; their total volume.
double CheckedVolume(const std::vector<CSolidDataNew*>& solids) {
    // Each cell is tested by itself, since a sum alone could hide a turned cell behind the others.
    // EXPECT_GT does not stop the loop, so a bad cell is reported and its negative volume still
    // enters the total.
    double total = 0;
    for (const CSolidDataNew* solid : solids) {
        for (const auto& cell : *solid->m_HexahedralDataVector) {
            Vec3f corners[8];
            for (int k = 0; k < 8; ++k)
                corners[k] = (*solid->m_VertexDataVector)[size_t(cell.GetNodeIndices()[k])];
            const double v = trellis::TableHexahedronVolume(corners);
            EXPECT_GT(v, 0);
            total += v;
        }
    }
    return total;
}

// With an edge of 1 the 4 x 2 x 2 box holds 4 * 2 * 2 = 16 cells on 5 * 3 * 3 = 45 nodes; a higher
// node count would mean that neighbouring cells do not share their corners. The word 77 is set
// before the run, so finding it afterwards shows that the caller's data survived.
TEST(TransformTriangleToCubix, MeshesABoxIntoPositiveHexahedraAndPutsTheAttachWordsBack) {
    SurfacePtr box = Box(Vec3f(0, 0, 0), Vec3f(4, 2, 2));
    for (CVertexData* v : box->m_VertexArray) v->m_AttachData = 77;
    CLXHexaOptParameter p = Quiet();
    p.maxSize = 1;
    std::vector<LXSizemapData> noSizes;
    SolidPtr solid(CLattixTools::TransformTriangleToCubix(box.get(), noSizes, p));
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->m_HexahedralDataVector->size(), 16u);
    EXPECT_EQ(solid->m_VertexDataVector->size(), 5u * 3u * 3u);
    EXPECT_NEAR(CheckedVolume({solid.get()}), 16.0, 1e-9);
    for (CVertexData* v : box->m_VertexArray) EXPECT_EQ(v->m_AttachData, 77);
}

TEST(SetHexaParameter, SendsTheFieldsInTheirOrderUnderTheirConditions) {
    SurfacePtr box = Box(Vec3f(0, 0, 0), Vec3f(2, 2, 2));
    std::vector<LXSizemapData> noSizes;
    {
        // Values outside the choices send nothing; the always-sent fields and the two
        // overwritten counts come in the list's order.
        lattix_spy::Recording rec;
        // The recording has to exist before the run, as only calls made during its life are noted.
        // The result is not checked here, only the names sent.
        SolidPtr solid(CLattixTools::TransformTriangleToCubix(box.get(), noSizes, Quiet()));
        EXPECT_EQ(
            Names(rec.parameters),
            (std::vector<std::string>{"verbose", "manifold_geometry", "max_number_of_threads",
                                      "max_memory", "boundary_layer_size_mode", "ridge_angle"}));
    }
    {
        // Turns on each optional field with a value that is sent, so the list below shows the
        // complete order of 23 names. A new parameter must be added to that list at the place
        // where the setter sends it.
        CLXHexaOptParameter all{};
        all.componentsMode = 1;
        all.minSize = 0.5f;
        all.maxSize = 1;
        all.physicalSizeLocal = true;
        all.manifoldGeometry = true;
        all.flattenHexaSides = true;
        all.tagsMode = 2;
        all.minLevel = 1;
        all.maxLevel = 3;
        all.allowInvalidElements = true;
        all.boundaryLayerSizeMode = "global";
        all.elementOrder = 0;
        all.enforceConstantLayerSize = true;
        all.computeRidges = false;
        all.fillHoles = true;
        all.geometricApproximationAngle = 8;
        all.geometricSizeGlobal = true;
        all.recoverSharpAngles = false;
        all.ridgeAngle = 45;
        all.sizemapLevel = 2;
        lattix_spy::Recording rec;
        SolidPtr solid(CLattixTools::TransformTriangleToCubix(box.get(), noSizes, all));
        const std::vector<std::string> order = {"verbose",
                                                "components",
                                                "min_size",
                                                "max_size",
                                                "physical_size_mode",
                                                "manifold_geometry",
                                                "flatten_hexa_sides",
                                                "tags",
                                                "max_number_of_threads",
                                                "max_memory",
                                                "min_level",
                                                "max_level",
                                                "allow_invalid_elements",
                                                "boundary_layer_size_mode",
                                                "element_order",
                                                "enforce_constant_layer_size",
                                                "compute_ridges",
                                                "fill_holes",
                                                "geometric_approximation_angle",
                                                "geometric_size_mode",
                                                "recover_sharp_angles",
                                                "ridge_angle",
                                                "sizemap_level"};
        EXPECT_EQ(Names(rec.parameters), order);
        // The indices follow the order list, where "verbose" is 0 and "components" is 1. The
        // values show how fields become text: component mode 1 is "outside_skin_only", tags mode 2
        // is "respect", and 0.5 is written with six decimals.
        EXPECT_EQ(rec.parameters[1].second, "outside_skin_only");
        EXPECT_EQ(rec.parameters[2].second, "0.500000");
        EXPECT_EQ(rec.parameters[7].second, "respect");
        EXPECT_EQ(rec.parameters[16].second, "no");
        EXPECT_EQ(rec.parameters[21].second, "45.000000");
    }
}

// The record asks for 0.5 while maxSize says 1. On a box of side 2 an edge of 0.5 gives 4 * 4 * 4
// = 64 cells, where an edge of 1 would give 8, so the count tells which of the two won. Quiet()
// leaves physicalSizeLocal off, so "local" can only come from the size map being filled.
TEST(TransformTriangleToCubix, AOneRecordSizeMapSendsLocalSizesAndSetsTheCubeEdge) {
    SurfacePtr box = Box(Vec3f(0, 0, 0), Vec3f(2, 2, 2));
    std::vector<LXSizemapData> sizes = {{0.5f, 1.0, 1.0, 1.0}};
    CLXHexaOptParameter p = Quiet();
    p.maxSize = 1;
    lattix_spy::Recording rec;
    SolidPtr solid(CLattixTools::TransformTriangleToCubix(box.get(), sizes, p));
    ASSERT_TRUE(solid);
    const Texts& sent = rec.parameters;
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                        std::pair<std::string, std::string>("physical_size_mode", "local")),
              sent.end());
    EXPECT_EQ(solid->m_HexahedralDataVector->size(), 64u);  // edge 0.5, smaller than 1
}

TEST(TransformTriangleToCubix, ARefusedParameterFailsTheRunWithALogLineAndChangesNothing) {
    SurfacePtr box = Box(Vec3f(0, 0, 0), Vec3f(2, 2, 2));
    for (CVertexData* v : box->m_VertexArray) v->m_AttachData = 5;
    for (CTriangleData* f : box->m_FaceArray) f->m_AttachData = 1;
    std::vector<LXSizemapData> noSizes;
    CRecordingView view;
    CView* previous = m_mainframwindows_view;
    m_mainframwindows_view = &view;
    CLXHexaOptParameter p = Quiet();
    p.boundaryLayerSizeMode = "global";
    {
        // Both entry points run under the same forced failure. The single one answers null and the
        // multi one an empty list, and each writes one log line, which makes the two lines counted
        // below.
        lattix_spy::Recording rec;
        rec.failingCall = "lattix_hexa_set_param";
        EXPECT_EQ(CLattixTools::TransformTriangleToCubix(box.get(), noSizes, p), nullptr);
        std::vector<CSolidSubDomainData> none;
        EXPECT_TRUE(
            CLattixTools::TransformTriangleToCubix_Multi(box.get(), noSizes, p, none).empty());
    }
    // The view lives on this test's stack, so the global pointer must be put back before the test
    // ends. The checks above are EXPECT, not ASSERT, so a failed one still gets here.
    m_mainframwindows_view = previous;
    EXPECT_EQ(view.Count(hostview::MSG_LOG_LINE), 2);
    for (CVertexData* v : box->m_VertexArray) EXPECT_EQ(v->m_AttachData, 5);
}

// The cases build on each other and must stay in this order. From -1005150 the sign and the
// million are dropped, leaving 5150; the number 0 then keeps that 5150; 2002270 replaces it with
// 2270. The start value 17 shows that the first message really wrote.
TEST(CubixMessageCallback, KeepsTheLastNonZeroNumberModuloAMillion) {
    lattix_context_t* context = lattix_context_new();
    int32_t last = 17;
    CubixMessageRecord record{nullptr, &last};
    struct Case {
        int number;
        int32_t expected;
    };
    for (const Case c : {Case{-1005150, 5150}, Case{0, 5150}, Case{2002270, 2270}}) {
        lattix_message_t* message = lattix_message_new(context, c.number, "text", nullptr);
        CubixMessageCallback(message, &record);
        lattix_message_delete(message);
        EXPECT_EQ(last, c.expected) << c.number;
    }
    lattix_context_delete(context);
}

// Several numbers can share one host text: 3010 and 3090 both read string 1237, while 2210 reads
// 1230. For 1234 the view holds no text, so the fallback comes back with the number written into
// it.
TEST(GetCubixErrorMsg, TakesTheHostTextByNumberElseTheEmptyMeshText) {
    CRecordingView view;
    view.SetString(1237, L"the cell quality is too low");
    view.SetString(1230, L"open");
    CAfxHost* previous = AfxSetHost(&view);
    EXPECT_EQ(CLattixTools::GetCubixErrorMsg(1234), CString(L"Error 1234 : Empty hex-mesh"));
    EXPECT_EQ(CLattixTools::GetCubixErrorMsg(3010), CString(L"the cell quality is too low"));
    EXPECT_EQ(CLattixTools::GetCubixErrorMsg(3090), CString(L"the cell quality is too low"));
    EXPECT_EQ(CLattixTools::GetCubixErrorMsg(2210), CString(L"open"));
    AfxSetHost(previous);
}

TEST(TransformLattixMeshToSolidDataByTag, SplitsByTagAscendingAndTurnsRightHandedCells) {
    // Two right-handed unit cubes side by side, tags 7 and 3, in a GMF file the family reads.
    const std::string path = ::testing::TempDir() + "bytag.mesh";
    auto write = [&](int lastCorner) {
        const int file = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, 2, 3);
        BinaryMeshIO::GmfSetKwd(file, GmfVertices, 12);
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    BinaryMeshIO::GmfSetLin(file, GmfVertices, double(x), double(y), double(z), 0);
        // Node numbers start at 1 and follow the writing loops, x fastest and z slowest. The last
        // corner of the second cube is v(1, 1, 1) = 1 + 1 + 3 + 6 = 11, which is why write(11)
        // gives a sound mesh and write(13) names a node past the 12 written.
        auto v = [](int x, int y, int z) { return 1 + x + 3 * y + 6 * z; };
        BinaryMeshIO::GmfSetKwd(file, GmfHexahedra, 2);
        for (int c = 0; c < 2; ++c)
            BinaryMeshIO::GmfSetLin(file, GmfHexahedra, v(c, 0, 0), v(c + 1, 0, 0), v(c + 1, 1, 0),
                                    v(c, 1, 0), v(c, 0, 1), v(c + 1, 0, 1), v(c + 1, 1, 1),
                                    c == 1 ? lastCorner : v(c, 1, 1), c == 0 ? 7 : 3);
        ASSERT_EQ(BinaryMeshIO::GmfCloseMesh(file), 1);
    };
    write(11);
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* mesh = lattix_mesh_new_read_mesh(context, path.c_str());
    ASSERT_NE(mesh, nullptr);
    std::vector<CSolidDataNew*> solids = CLattixTools::TransformLattixMeshToSolidDataByTag(mesh);
    ASSERT_EQ(solids.size(), 2u);
    // The file holds tag 7 first, so finding 3 in front proves the sort. The cubes are written
    // right-handed, and CheckedVolume passes only if the conversion has turned them.
    EXPECT_EQ((*solids[0]->m_HexahedralDataVector)[0].m_Attribute, 3u);
    EXPECT_EQ((*solids[1]->m_HexahedralDataVector)[0].m_Attribute, 7u);
    EXPECT_EQ((*solids[0]->m_VertexDataVector)[0].x, 1.0);  // the tag-3 cube is the second
    EXPECT_NEAR(CheckedVolume(solids), 2.0, 1e-12);
    // The solids come back as raw pointers that the caller has to release.
    for (CSolidDataNew* s : solids) DeleteSolidDataNew(s, true);
    // A cell naming a vertex beyond the mesh gives nothing.
    write(13);
    lattix_mesh_t* bad = lattix_mesh_new_read_mesh(context, path.c_str());
    // The reader may already refuse this file. Only when it hands out a mesh is there a conversion
    // to check.
    if (bad != nullptr) {
        EXPECT_TRUE(CLattixTools::TransformLattixMeshToSolidDataByTag(bad).empty());
    }
    lattix_context_delete(context);
}

}  // namespace
