// The CAD-surface mesher on real parts written by other CAD systems: the STEP and IGES models
// Debian installs with netgen-doc (its examples) and freecad-common (its component library).
// Each model is meshed at a coarse size (its box's diagonal / 25) so that the suite stays
// quick: every face meshes, and a model whose shells are closed comes out closed.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "FacetorOcc.h"
#include "SurfaceFixtures.h"
#include "geoweave/ShapeHealing.h"

namespace lattix_test {
namespace {

const char* const kNetgenExamples = "/usr/share/doc/netgen/examples";
const char* const kComponentLibrary = "/usr/share/freecad/Mod/Idf/Idflibs";

// Open CASCADE's data exchange keeps process-wide tables and controllers for the life of the
// process: what it allocates while reading is not ours to report as leaks.
struct ExchangeAllocations {
#if defined(__SANITIZE_ADDRESS__)
    ExchangeAllocations() { __lsan_disable(); }
    ~ExchangeAllocations() { __lsan_enable(); }
#endif
};

// The shape of a model file as read, before the shape import's repair.
TopoDS_Shape readModel(const std::string& file) {
    ExchangeAllocations ignored;
    Message::DefaultMessenger()->ChangePrinters().Clear();
    TopoDS_Shape shape;
    const std::string ext = std::filesystem::path(file).extension().string();
    if (ext == ".igs") {
        IGESControl_Reader reader;
        if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) return shape;
        reader.TransferRoots();
        return reader.OneShape();
    }
    STEPControl_Reader reader;
    if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) return shape;
    reader.TransferRoots();
    return reader.OneShape();
}

// The shape of a model file as the shape import sees it: repaired and healed.
TopoDS_Shape loadModel(const std::string& file) { return RepairLoadedShape(readModel(file)); }

// Meshes cad at one global size: the diagonal of shape's box over `divisor`.
int meshAtFraction(lattix_context_t* context, OccCad& cad, const TopoDS_Shape& shape,
                   double divisor, TriangleMesh* mesh) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    const double h = std::sqrt(box.SquareExtent()) / divisor;
    return meshCad(context, cad.cad(),
                   {{"physical_size_mode", "global"}, {"global_physical_size", std::to_string(h)}},
                   mesh);
}

// True when every edge of shape that is not degenerate bounds two face sides (a seam counts
// twice on its face): its shells are closed.
bool closedShells(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) {
        if (BRep_Tool::Degenerated(TopoDS::Edge(faces.FindKey(i)))) continue;
        if (faces(i).Extent() != 2) return false;
    }
    return true;
}

struct Model {
    const char* folder;
    const char* file;
};

class CorpusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = lattix_context_new();
        lattix_context_set_message_callback(context_, MessageLog::callback, &log_);
    }
    void TearDown() override { lattix_context_delete(context_); }

    lattix_context_t* context_ = nullptr;
    MessageLog log_;
};

class FacetorCorpus : public CorpusFixture, public ::testing::WithParamInterface<Model> {};

TEST_P(FacetorCorpus, EveryFaceMeshesAndClosedShellsStayClosed) {
    const std::string file = std::string(GetParam().folder) + "/" + GetParam().file;
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << file << " is missing: install Debian's netgen-doc and freecad-common";
    }
    const TopoDS_Shape shape = loadModel(file);
    ASSERT_FALSE(shape.IsNull()) << file;
    OccCad cad(context_, shape);
    TriangleMesh mesh;
    const int status = meshAtFraction(context_, cad, shape, 25.0, &mesh);
    EXPECT_EQ(status, 0) << log_.withNumber(3008001).size() << " faces cannot be meshed";
    const std::set<int> meshed(mesh.triangleTags.begin(), mesh.triangleTags.end());
    EXPECT_EQ(static_cast<int>(meshed.size()), cad.faceCount());
    if (closedShells(shape)) {
        EXPECT_EQ(mesh.closedProblem(), "");
    }
}

// Six faces of this part, as written, have no area: two slivers, each bounded by two edges
// that run over one another, and four strips under 2e-6 mm wide (the ones the import's
// healing drops, see below), each between one edge and a chain of edges that runs over it
// (one of them, meshed as it was, had sides crossing in its parameter space). Meshed without
// the healing, they alone are reported, each with its reason, and everything else meshes.
TEST_F(FacetorCorpus, FacesWithoutAreaAreReportedWithTheReason) {
    const std::string file = std::string(kComponentLibrary) + "/SOD_323.stp";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is missing";
    const TopoDS_Shape shape = readModel(file);
    ASSERT_FALSE(shape.IsNull());
    OccCad cad(context_, shape);
    TriangleMesh mesh;
    EXPECT_EQ(meshAtFraction(context_, cad, shape, 25.0, &mesh), 1);
    std::map<int, std::string> reported;
    for (const auto& message : log_.withNumber(3008001)) {
        ASSERT_FALSE(message.integers.empty());
        const std::string why = message.description.substr(0, message.description.find(':'));
        reported.emplace(message.integers[0], why);
    }
    const std::string noArea = "it has no area (its edges run over one another)";
    EXPECT_EQ(
        reported,
        (std::map<int, std::string>{
            {15, noArea}, {16, noArea}, {21, noArea}, {22, noArea}, {27, noArea}, {28, noArea}}));
    const std::set<int> meshed(mesh.triangleTags.begin(), mesh.triangleTags.end());
    EXPECT_EQ(static_cast<int>(meshed.size()), cad.faceCount() - 6);
}

// The same part through the import's healing: its 75 loose faces lose the six of no area
// (the two above and four strips under 2e-6 mm wide) and are sewn. Every face meshes. The
// part stays open where the file lacks faces, so no closed mesh is asked for; its worst
// triangle, at the benchmark's size, lies at the tip of a wedge face whose long sides meet
// at about 0.2 degrees.
TEST_F(FacetorCorpus, HealedFacesOfNoAreaAreGoneAndEveryFaceMeshes) {
    const std::string file = std::string(kComponentLibrary) + "/SOD_323.stp";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is missing";
    const TopoDS_Shape shape = loadModel(file);
    ASSERT_FALSE(shape.IsNull());
    TopTools_IndexedMapOfShape faces, solids;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
    EXPECT_EQ(faces.Extent(), 69);
    EXPECT_EQ(solids.Extent(), 1);  // the one shell that sewing closes
    OccCad cad(context_, shape);
    TriangleMesh mesh;
    EXPECT_EQ(meshAtFraction(context_, cad, shape, 100.0, &mesh), 0);
    EXPECT_TRUE(log_.withNumber(3008001).empty());
    const std::set<int> meshed(mesh.triangleTags.begin(), mesh.triangleTags.end());
    EXPECT_EQ(static_cast<int>(meshed.size()), cad.faceCount());
    const std::vector<double> angles = mesh.minAngles();
    ASSERT_FALSE(angles.empty());
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 0.25);
}

// At the benchmark's size (diagonal / 100), models whose worst triangles were mended, each
// with a smallest angle a little below what it reaches now.
struct AngleCase {
    const char* folder;
    const char* file;
    double smallestAngle;  // degrees, at least
    const char* where;     // what held the angle down
};

void PrintTo(const AngleCase& c, std::ostream* out) { *out << c.file; }

class FacetorCorpusAngles : public CorpusFixture,
                            public ::testing::WithParamInterface<AngleCase> {};

TEST_P(FacetorCorpusAngles, SmallestAngleHoldsAtTheBenchmarkSize) {
    const std::string file = std::string(GetParam().folder) + "/" + GetParam().file;
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is missing";
    const TopoDS_Shape shape = loadModel(file);
    ASSERT_FALSE(shape.IsNull());
    OccCad cad(context_, shape);
    TriangleMesh mesh;
    ASSERT_EQ(meshAtFraction(context_, cad, shape, 100.0, &mesh), 0);
    const std::vector<double> angles = mesh.minAngles();
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), GetParam().smallestAngle)
        << GetParam().where;
    EXPECT_EQ(mesh.closedProblem(), "");
}

// The host's sizes on a small part whose body has fillets of 0.0125 mm all round: the size is
// the diagonal / 20, its minimum a quarter of it, with curvature sizes and a gradation of
// 1.2. The bend limit keeps the fillets' sides at their radius, and the faces beside them
// must grow from there: they took the minimum size at once and came out at 9.5 degrees
// (27.4 now).
TEST_F(FacetorCorpus, FacesBesideSmallFilletsKeepTheirAnglesAtTheHostsSizes) {
    const std::string file = std::string(kComponentLibrary) + "/SOT23.stp";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is missing";
    const TopoDS_Shape shape = loadModel(file);
    ASSERT_FALSE(shape.IsNull());
    OccCad cad(context_, shape);
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    const double h = std::sqrt(box.SquareExtent()) / 20.0;
    TriangleMesh mesh;
    ASSERT_EQ(meshCad(context_, cad.cad(),
                      {{"physical_size_mode", "global"},
                       {"global_physical_size", std::to_string(h)},
                       {"size_min", std::to_string(h / 4.0)},
                       {"geometric_size_mode", "global"},
                       {"gradation", "1.2"}},
                      &mesh),
              0);
    const std::vector<double> angles = mesh.minAngles();
    ASSERT_FALSE(angles.empty());
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 25.0);
    EXPECT_EQ(mesh.closedProblem(), "");
}

INSTANTIATE_TEST_SUITE_P(
    MendedParts, FacetorCorpusAngles,
    ::testing::Values(
        // Small fillets and thin strips: free vertices too many at their corners and along
        // their edges are collapsed, not left to squeeze their neighbours (20.2 degrees).
        AngleCase{kComponentLibrary, "SMC_DO_214AB.stp", 32.0,
                  "corners of small fillets and thin strips"},
        // A small rectangle face with one free vertex in its middle (33.7 degrees); without
        // it the face is four right triangles.
        AngleCase{kComponentLibrary, "TCMT1107_4.stp", 36.5,
                  "a free vertex too many in a small rectangle"},
        // A right-angled CAD corner split among three triangles (29.4 degrees): one free
        // vertex placed anew stands for two.
        AngleCase{kNetgenExamples, "screw.step", 35.5, "a CAD corner split among too many"},
        // Free vertices next to CAD edges left at the first place that passed 35 degrees.
        AngleCase{kComponentLibrary, "SOT428_DPAK.stp", 38.5, "free vertices next to CAD edges"},
        // An arc leaving a short line tangentially: sizes graded down to the face's width
        // there flattened the triangle at the corner (0.97 degrees), and with the arc's
        // first chord as long as the line its angle stayed at 2.64 degrees.
        AngleCase{kComponentLibrary, "MSOP_10.stp", 4.7,
                  "the corner between a line and a tangent arc"},
        // Free vertices of nine triangles inside plane faces, whose angles there average 40
        // degrees wherever the vertex goes (39.70 degrees).
        AngleCase{kComponentLibrary, "1210_SMD.stp", 40.3, "free vertices of many triangles"}),
    [](const ::testing::TestParamInfo<AngleCase>& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

INSTANTIATE_TEST_SUITE_P(
    RealParts, FacetorCorpus,
    ::testing::Values(
        Model{kNetgenExamples, "frame.step"}, Model{kNetgenExamples, "screw.step"},
        Model{kComponentLibrary, "2225_SMD.stp"}, Model{kComponentLibrary, "0805_SMD.stp"},
        Model{kComponentLibrary, "CAP_50SGV_8_10.stp"}, Model{kComponentLibrary, "EPL22_6_16.stp"},
        Model{kComponentLibrary, "I22_2_5_16withEPL22_6_16.stp"},
        Model{kComponentLibrary, "MSOP_10.stp"}, Model{kComponentLibrary, "RLF_12545.igs"},
        Model{kComponentLibrary, "RLF_7030.stp"}, Model{kComponentLibrary, "SMB_DO_214AA.stp"},
        Model{kComponentLibrary, "SOT23.igs"}, Model{kComponentLibrary, "SOT_96.stp"},
        Model{kComponentLibrary, "TCMT1107_4.stp"},
        Model{kComponentLibrary, "TSM_104_01_L_DV_A.stp"}),
    [](const ::testing::TestParamInfo<Model>& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace lattix_test
