// `molvex surface` end to end: the host binary runs on CAD files (the bundled sample and
// STEP files written here), and its mesh files are read back with the engine's own readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/LeakCheckPause.h"
#include "corvane/SolidDataNew.h"
#include "corvane/TetrahedralDataNew.h"
#include "SurfaceCommand.h"
#include "SurfaceHost.h"
#include "trellis/BodyCheck.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "win/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "molvex-surface-XXXXXX").string();
        path = mkdtemp(pattern.data());
        fs::create_directories(path / "data" / "Molvex");
    }
    ~Folder() { fs::remove_all(path); }
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the host with `args`, both streams captured, its mesher log in the folder's data;
// `variables` are set for the host alone.
Result RunHost(const Folder& folder, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& variables = {}) {
    const fs::path out = folder.path / "stdout.txt", err = folder.path / "stderr.txt";
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    setenv("MOLVEX_DATA", (folder.path / "data").c_str(), 1);
    win::ChildRequest request;
    request.program = MOLVEX_EXE;
    request.arguments = args;
    request.descriptors = {{1, o}, {2, e}};
    request.variables = variables;
    const win::ChildOutcome outcome = win::RunChildProcess(request, 600);
    close(o);
    close(e);
    Result r;
    r.status = outcome.end == win::ChildEnd::Exited ? outcome.exitCode : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    // The sanitizer's closing summary of a test build is not the command's output.
    const size_t summary = r.err.find(
        "-----------------------------------------------------\n"
        "Suppressions used:");
    if (summary != std::string::npos) r.err.resize(summary);
    return r;
}

size_t CountLines(const std::string& text) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++n;
    return n;
}

bool WriteStep(const TopoDS_Shape& shape, const fs::path& path) {
    const test_support::LeakCheckPause exchange;
    STEPControl_Writer writer;
    return writer.Transfer(shape, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(path.c_str()) == IFSelect_RetDone;
}

// mode 0 writes faces, 1 a boundary representation.
bool WriteIges(const std::vector<TopoDS_Shape>& shapes, const fs::path& path, int mode = 0) {
    const test_support::LeakCheckPause exchange;
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", mode);
    for (const TopoDS_Shape& shape : shapes)
        if (!writer.AddShape(shape)) return false;
    writer.ComputeModel();
    return writer.Write(path.c_str());
}

// Boxes given by corner and extents, as one compound.
TopoDS_Compound Boxes(const std::vector<std::array<double, 6>>& boxes) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const auto& b : boxes)
        builder.Add(compound,
                    BRepPrimAPI_MakeBox(gp_Pnt(b[0], b[1], b[2]), b[3], b[4], b[5]).Shape());
    return compound;
}

struct SurfaceDeleter {
    void operator()(CSurfaceData* s) const { DeleteCsurfaceData(s, true, true); }
};
using SurfacePtr = std::unique_ptr<CSurfaceData, SurfaceDeleter>;

// Every triangle side matched by exactly one opposite side: closed and oriented.
bool ClosedAndOriented(const CSurfaceData& s) {
    std::map<std::pair<const CVertexData*, const CVertexData*>, int> sides;
    for (const CTriangleData* f : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) ++sides[{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}];
    for (const auto& [side, count] : sides) {
        const auto back = sides.find({side.second, side.first});
        if (count != 1 || back == sides.end() || back->second != 1) return false;
    }
    return !sides.empty();
}

double SmallestAngle(const CSurfaceData& s, size_t* above20) {
    double smallest = 180;
    *above20 = 0;
    for (const CTriangleData* f : s.m_FaceArray) {
        double m = 180;
        for (int k = 0; k < 3; ++k) {
            const Vec3f a = f->m_Vertex[(k + 1) % 3]->m_Position - f->m_Vertex[k]->m_Position;
            const Vec3f b = f->m_Vertex[(k + 2) % 3]->m_Position - f->m_Vertex[k]->m_Position;
            const double c = (a.x * b.x + a.y * b.y + a.z * b.z) /
                             std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) *
                                       (b.x * b.x + b.y * b.y + b.z * b.z));
            m = std::min(m, std::acos(std::max(-1.0, std::min(1.0, c))) * 180 / M_PI);
        }
        if (m > 20) ++*above20;
        smallest = std::min(smallest, m);
    }
    return smallest;
}

// The surface of a written GMF file, relations built.
SurfacePtr ReadMesh(const fs::path& path) {
    SurfacePtr s(m_DataFileTool.ReadMeshFile_b(CString::FromUtf8(path.string())));
    if (s) m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s;
}

TEST(SurfaceCommand, SamplePartGivesAClosedSurfaceThatTheVolumeRoadMeshes) {
    Folder folder;
    const fs::path out = folder.path / "out";
    const Result r =
        RunHost(folder, {"surface", std::string(MOLVEX_SOURCE_DIR) + "/examples/ribbed_plate.step",
                         "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m,
        std::regex(
            R"(ribbed_plate_1: (\d+) triangles, smallest angle ([\d.]+) degrees, ([\d.]+)% above)")))
        << r.out;
    const size_t triangles = std::stoul(m[1]);
    const double angle = std::stod(m[2]), share = std::stod(m[3]);

    // The GMF and STL files hold the same closed surface the command reported.
    SurfacePtr mesh = ReadMesh(out / "ribbed_plate_1.mesh");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->m_FaceArray.size(), triangles);
    EXPECT_TRUE(ClosedAndOriented(*mesh));
    size_t above20 = 0;
    EXPECT_NEAR(SmallestAngle(*mesh, &above20), angle, 0.01);
    EXPECT_NEAR(100.0 * above20 / triangles, share, 0.05);
    SurfacePtr stl(
        m_DataFileTool.ReadStlFile(CString::FromUtf8((out / "ribbed_plate_1.stl").string())));
    ASSERT_TRUE(stl);
    EXPECT_EQ(stl->m_FaceArray.size(), triangles);
    SurfacePtr pg2(
        m_DataFileTool.ReadPg2File(CString::FromUtf8((out / "ribbed_plate_1.pg2").string())));
    ASSERT_TRUE(pg2);
    EXPECT_EQ(pg2->m_FaceArray.size(), triangles);

    // The volume road takes the surface as it is.
    const Result v = RunHost(folder, {"volume", (out / "ribbed_plate_1.mesh").string(), "-o",
                                      (folder.path / "volume").string()});
    ASSERT_EQ(v.status, 0) << v.err;
    std::unique_ptr<CSolidDataNew, void (*)(CSolidDataNew*)> solid(
        m_DataFileTool.ReadMeshFile_Solid(
            CString::FromUtf8((folder.path / "volume" / "ribbed_plate_1.mesh").string())),
        [](CSolidDataNew* s) { DeleteSolidDataNew(s, true); });
    ASSERT_TRUE(solid);
    ASSERT_FALSE(solid->m_TetrahedralDataVector->empty());
    // Cells in table order: a positive cell has ((p1-p0)x(p2-p0)).(p3-p0) < 0.
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        const Vec3f& p0 = nodes[static_cast<size_t>(t.m_NodeIndex[0])];
        const Vec3f a = nodes[static_cast<size_t>(t.m_NodeIndex[1])] - p0,
                    b = nodes[static_cast<size_t>(t.m_NodeIndex[2])] - p0,
                    c = nodes[static_cast<size_t>(t.m_NodeIndex[3])] - p0;
        const double volume = (a.y * b.z - a.z * b.y) * c.x + (a.z * b.x - a.x * b.z) * c.y +
                              (a.x * b.y - a.y * b.x) * c.z;
        ASSERT_LT(volume, 0.0);
    }
}

// The nodes of a surface on the plane x = `x`, rounded to 1e-6 mm.
std::set<std::tuple<long, long, long>> NodesOnPlaneX(const CSurfaceData& s, double x) {
    std::set<std::tuple<long, long, long>> out;
    for (const CVertexData* v : s.m_VertexArray)
        if (std::abs(v->m_Position.x - x) < 1e-6)
            out.insert({std::lround(v->m_Position.x * 1e6), std::lround(v->m_Position.y * 1e6),
                        std::lround(v->m_Position.z * 1e6)});
    return out;
}

// The two bodies of one STEP file that touch come out closed and share their contact nodes.
TEST(SurfaceCommand, TouchingBoxesShareTheNodesOfTheirContactFace) {
    Folder folder;
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape());
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 10, 10, 10).Shape());
    ASSERT_TRUE(WriteStep(compound, folder.path / "pair.step"));
    const Result r = RunHost(folder, {"surface", (folder.path / "pair.step").string(), "-o",
                                      (folder.path / "out").string(), "--size", "2.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 bodies, 2 in groups of touching bodies"), std::string::npos) << r.out;
    SurfacePtr a = ReadMesh(folder.path / "out" / "pair_1.mesh");
    SurfacePtr b = ReadMesh(folder.path / "out" / "pair_2.mesh");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(ClosedAndOriented(*a));
    EXPECT_TRUE(ClosedAndOriented(*b));
    const auto onA = NodesOnPlaneX(*a, 10.0), onB = NodesOnPlaneX(*b, 10.0);
    EXPECT_GE(onA.size(), 16u);  // 5 x 5 at 2.5 mm at the least
    EXPECT_EQ(onA, onB);
}

// The area of the triangles that both surfaces hold, node for node (positions rounded to
// 1e-6 mm): the part of their contact that they mesh conformally.
double SharedArea(const CSurfaceData& a, const CSurfaceData& b) {
    using Key = std::set<std::tuple<long, long, long>>;
    auto key = [](const CTriangleData* f) {
        Key k;
        for (int j = 0; j < 3; ++j) {
            const Vec3f& p = f->m_Vertex[j]->m_Position;
            k.insert({std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)});
        }
        return k;
    };
    std::set<Key> inA;
    for (const CTriangleData* f : a.m_FaceArray) inA.insert(key(f));
    double area = 0;
    for (const CTriangleData* f : b.m_FaceArray)
        if (inA.count(key(f)) != 0) {
            const Vec3f& p = f->m_Vertex[0]->m_Position;
            area += 0.5 *
                    (f->m_Vertex[1]->m_Position - p).cross(f->m_Vertex[2]->m_Position - p).length();
        }
    return area;
}

// Touching bodies: a block on part of a plate's top, three blocks in a row, and faces that
// only partly overlap (neither inside the other): two offset blocks (touching, or a gap within
// the contact tolerance apart), a block straddling a plate's edge, a block across the joint
// of two others. Each body comes out closed with the area of its own box (no contact kept
// twice), each contact is meshed once and shared node for node by both bodies, so that the
// outputs together cover the union's boundary plus each contact once per side. The job also
// ends with about the triangles its area asks for at the size (not tens of times more).
TEST(SurfaceCommand, TouchingBodiesShareEachContactOnceAndEndClosed) {
    struct Box {
        gp_Pnt corner;
        double dx, dy, dz;
    };
    struct Contact {
        size_t a, b;  // bodies, from 0
        double area;
    };
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::vector<Contact> contacts;
        double unionArea;  // the boundary of the union of the boxes
    };
    const Case cases[] = {
        {"plate", {{gp_Pnt(0, 0, 0), 30, 24, 3}, {gp_Pnt(9, 6, 3), 10, 8, 6}}, {{0, 1, 80}}, 1980},
        {"row",
         {{gp_Pnt(0, 0, 0), 14, 12, 4},
          {gp_Pnt(14, 0, 0), 14, 12, 4},
          {gp_Pnt(28, 0, 0), 14, 12, 4}},
         {{0, 1, 48}, {1, 2, 48}, {0, 2, 0}},
         1440},
        // The row with its middle body listed last: the two ends touch only through it.
        {"chain",
         {{gp_Pnt(0, 0, 0), 14, 12, 4},
          {gp_Pnt(28, 0, 0), 14, 12, 4},
          {gp_Pnt(14, 0, 0), 14, 12, 4}},
         {{0, 2, 48}, {1, 2, 48}, {0, 1, 0}},
         1440},
        {"offset",
         {{gp_Pnt(0, 0, 0), 10, 10, 10}, {gp_Pnt(5, 5, 10), 10, 10, 10}},
         {{0, 1, 25}},
         1150},
        // The same a gap below the contact tolerance apart.
        {"gap",
         {{gp_Pnt(0, 0, 0), 10, 10, 10}, {gp_Pnt(5, 5, 10.005), 10, 10, 10}},
         {{0, 1, 25}},
         1150},
        {"straddle",
         {{gp_Pnt(0, 0, 0), 30, 24, 3}, {gp_Pnt(24, 6, 3), 10, 8, 6}},
         {{0, 1, 48}},
         2044},
        {"across",
         {{gp_Pnt(0, 0, 0), 14, 12, 4}, {gp_Pnt(14, 0, 0), 14, 12, 4}, {gp_Pnt(8, 2, 4), 12, 8, 3}},
         {{0, 1, 48}, {0, 2, 48}, {1, 2, 48}},
         1112},
    };
    const double h = 2.0;
    const double kSmallestRimAngle = 27.0;  // degrees
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        for (const Box& b : c.boxes)
            builder.Add(compound, BRepPrimAPI_MakeBox(b.corner, b.dx, b.dy, b.dz).Shape());
        const fs::path part = folder.path / (std::string(c.name) + ".step");
        ASSERT_TRUE(WriteStep(compound, part));
        // No answer to any question: the repair must close what it opens on its own.
        const Result r = RunHost(folder, {"surface", part.string(), "-o",
                                          (folder.path / "out").string(), "--size", "2"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("No corner"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        double triangles = 0, estimate = 0, total = 0;
        std::vector<SurfacePtr> meshes;
        for (size_t k = 0; k < c.boxes.size(); ++k) {
            SCOPED_TRACE(k + 1);
            const Box& b = c.boxes[k];
            meshes.push_back(
                ReadMesh(folder.path / "out" /
                         (std::string(c.name) + "_" + std::to_string(k + 1) + ".mesh")));
            ASSERT_TRUE(meshes.back());
            EXPECT_TRUE(ClosedAndOriented(*meshes.back()));
            // No needles where the body's own mesh meets the contact it took over.
            size_t above20 = 0;
            EXPECT_GT(SmallestAngle(*meshes.back(), &above20), kSmallestRimAngle);
            const double area = CSurfaceImplement::CalSurfMeshArea(meshes.back().get());
            EXPECT_NEAR(area, 2 * (b.dx * b.dy + b.dy * b.dz + b.dz * b.dx), 0.1);
            total += area;
            triangles += static_cast<double>(meshes.back()->m_FaceArray.size());
            estimate +=
                2 * (b.dx * b.dy + b.dy * b.dz + b.dz * b.dx) / (std::sqrt(3.0) / 4 * h * h);
        }
        double shared = 0;
        for (const Contact& contact : c.contacts) {
            SCOPED_TRACE(testing::Message() << "bodies " << contact.a + 1 << ", " << contact.b + 1);
            const double area = SharedArea(*meshes[contact.a], *meshes[contact.b]);
            EXPECT_NEAR(area, contact.area, 0.1);
            shared += area;
        }
        EXPECT_NEAR(total - 2 * shared, c.unionArea, 0.2);
        // The job as a whole against the area of its bodies over that of a triangle of side h.
        EXPECT_GT(triangles, estimate / 2);
        EXPECT_LT(triangles, 3 * estimate);
    }
}

// At coarse sizes the plate's own nodes lie a fraction of an edge beside the block's edges;
// none may be fused with a node of the other body and so leave its face. Every node of each
// output lies on its own box, and the footprint is shared exactly, with no more area than it
// has.
TEST(SurfaceCommand, TouchingBodiesAtCoarseSizesKeepEveryNodeOnTheirOwnBox) {
    struct Case {
        double x, y, dx, dy;  // the block's footprint on the plate's top (z = 3)
        double size;          // millimetres
    };
    const Case cases[] = {{9, 6, 10, 8, 3.0},
                          {9, 6, 10, 8, 4.0},
                          {7.7, 6.2, 12.6, 9.9, 3.0},
                          {9.3, 6.7, 10.4, 8.3, 3.5},
                          {24, 6, 10, 8, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "block at " << c.x << ", " << c.y << ", size " << c.size);
        Folder folder;
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 30, 24, 3).Shape());
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(c.x, c.y, 3), c.dx, c.dy, 6).Shape());
        ASSERT_TRUE(WriteStep(compound, folder.path / "coarse.step"));
        std::ostringstream size;
        size << c.size;
        const Result r = RunHost(folder, {"surface", (folder.path / "coarse.step").string(), "-o",
                                          (folder.path / "out").string(), "--size", size.str()});
        ASSERT_EQ(r.status, 0) << r.err;
        const double lo[2][3] = {{0, 0, 0}, {c.x, c.y, 3}};
        const double hi[2][3] = {{30, 24, 3}, {c.x + c.dx, c.y + c.dy, 9}};
        std::vector<SurfacePtr> meshes;
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << "body " << k + 1);
            meshes.push_back(
                ReadMesh(folder.path / "out" / ("coarse_" + std::to_string(k + 1) + ".mesh")));
            ASSERT_TRUE(meshes.back());
            EXPECT_TRUE(ClosedAndOriented(*meshes.back()));
            double worst = 0;  // the largest distance of a node from its box's surface
            for (const CVertexData* v : meshes.back()->m_VertexArray) {
                const double p[3] = {v->m_Position.x, v->m_Position.y, v->m_Position.z};
                double outside = 0, inside = 1e9;
                for (int a = 0; a < 3; ++a) {
                    outside = std::max({outside, lo[k][a] - p[a], p[a] - hi[k][a]});
                    inside = std::min({inside, p[a] - lo[k][a], hi[k][a] - p[a]});
                }
                worst = std::max(worst, outside > 0 ? outside : inside);
            }
            EXPECT_LT(worst, 1e-4);
        }
        // The footprint, or the part of it on the plate where the block overhangs.
        const double contact = (std::min(c.x + c.dx, 30.0) - c.x) * c.dy;
        EXPECT_NEAR(SharedArea(*meshes[0], *meshes[1]), contact, 1e-3);
    }
}

// The line naming a body that is written but not sound, from its kind of defect on.
std::string BrokenBodyLine(const Result& r, const std::string& body) {
    const std::string head = ": " + body + " is not sound: ";
    const size_t at = r.err.find(head);
    if (at == std::string::npos) return "";
    const size_t end = r.err.find('\n', at);
    return r.err.substr(at + head.size(), end - at - head.size());
}

// A sheet body meshes to an open surface: its files are written, and one line names it with
// its first open edge, while the closed body beside it is not named. The run fails, whether
// the sheet is the smaller body or the one most of the faces are on (checked first, on its own).
TEST(SurfaceCommand, AnOpenSurfaceIsWrittenAndNamedAndTheRunFails) {
    for (const auto& [width, height] : {std::pair{10.0, 8.0}, std::pair{40.0, 30.0}}) {
        SCOPED_TRACE(width);
        Folder folder;
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 6, 6, 6).Shape());
        builder.Add(compound, BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(20, 0, 0), gp_Dir(0, 0, 1)), 0,
                                                      width, 0, height)
                                  .Face());
        ASSERT_TRUE(WriteStep(compound, folder.path / "mixed.step"));
        const Result r =
            RunHost(folder, {"surface", (folder.path / "mixed.step").string(), "-o",
                             (folder.path / "out").string(), "--size", "2", "--threads", "4"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(std::regex_search(BrokenBodyLine(r, "body 2 (mixed_2)"),
                                      std::regex("^[0-9]+ open edges .*, the first at \\(")))
            << r.err;
        EXPECT_EQ(BrokenBodyLine(r, "body 1 (mixed_1)"), "") << r.err;
        EXPECT_NE(r.out.find("mixed_2: "), std::string::npos) << r.out;
        SurfacePtr sheet = ReadMesh(folder.path / "out" / "mixed_2.mesh");
        ASSERT_TRUE(sheet);
        EXPECT_NEAR(CSurfaceImplement::CalSurfMeshArea(sheet.get()), width * height, 1e-6);
    }
}

// The job's thread budget changes how fast it runs, never what it gives: two groups of
// touching bodies (a block on a plate, two blocks side by side), two lone boxes and a sheet
// (an open body) mesh to the same lines and the same bytes in every file at one thread, at
// four (the plate's group beside the others, one after another) and at eight (both groups and
// the lone bodies at once), and the sheet alone is named as not sound. The mesher log stays
// in the job's private folder: nothing is left in the application-data folder.
TEST(SurfaceCommand, EveryThreadCountWritesTheSameFilesAndLines) {
    Folder folder;
    TopoDS_Compound compound = Boxes({{0, 0, 0, 30, 24, 3},
                                      {9, 6, 3, 10, 8, 6},
                                      {40, 0, 0, 8, 8, 8},
                                      {60, 0, 0, 12, 6, 4},
                                      {0, 40, 0, 10, 6, 5},
                                      {10, 40, 0, 7, 6, 5}});
    BRep_Builder builder;
    builder.Add(
        compound,
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(80, 0, 0), gp_Dir(0, 0, 1)), 0, 10, 0, 8).Face());
    ASSERT_TRUE(WriteStep(compound, folder.path / "set.step"));
    std::map<std::string, std::map<std::string, std::string>> files;  // by thread count
    std::map<std::string, Result> results;
    const fs::path data = folder.path / "data";
    for (const std::string threads : {"1", "4", "8"}) {
        const fs::path out = folder.path / ("out" + threads);
        const Result r = RunHost(folder, {"surface", (folder.path / "set.step").string(), "-o",
                                          out.string(), "--size", "2", "--threads", threads});
        EXPECT_EQ(r.status, 1) << r.err;
        for (const auto& entry : fs::directory_iterator(out))
            files[threads][entry.path().filename().string()] = Slurp(entry.path());
        for (const auto& entry : fs::recursive_directory_iterator(data))
            if (entry.is_regular_file())
                files[threads][fs::relative(entry.path(), data).string()] = Slurp(entry.path());
        results[threads] = r;
    }
    // Three files for each of the seven bodies.
    EXPECT_EQ(files["1"].size(), 21u);
    for (const std::string threads : {"4", "8"}) {
        SCOPED_TRACE(threads + " threads");
        for (const auto& [name, bytes] : files["1"]) {
            SCOPED_TRACE(name);
            ASSERT_EQ(files[threads].count(name), 1u);
            EXPECT_FALSE(bytes.empty());
            EXPECT_TRUE(bytes == files[threads][name]);
        }
        EXPECT_EQ(files[threads].size(), files["1"].size());
        EXPECT_EQ(results["1"].out, results[threads].out);
        EXPECT_EQ(results["1"].err, results[threads].err);
    }
    EXPECT_NE(results["1"].err.find("bodies 1-2 at 2 mm"), std::string::npos) << results["1"].err;
    EXPECT_NE(results["1"].err.find("bodies 5-6 at 2 mm"), std::string::npos) << results["1"].err;
    for (int body = 1; body <= 6; ++body)
        EXPECT_EQ(BrokenBodyLine(results["4"], "body " + std::to_string(body) + " (set_" +
                                                   std::to_string(body) + ")"),
                  "")
            << results["4"].err;
    EXPECT_NE(BrokenBodyLine(results["4"], "body 7 (set_7)").find("open edges"), std::string::npos)
        << results["4"].err;
}

// A screw (a head on a shank) and a block standing on a plate with holes: each contact face's
// required points come from every node of the group's mesh on it (the block's bottom holds
// several hundred, far more than eight threads' first chunks), looked for side by side, so
// that all threads classify points against the same faces at once. Eight threads write the
// bytes one thread writes.
TEST(SurfaceCommand, LargeContactsAtEightThreadsWriteTheBytesOfOne) {
    Folder folder;
    // The plate's top holds three holes: its classifier keeps a boundary per wire.
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0), gp_Pnt(20, 14, 0),
                                       gp_Pnt(0, 14, 0), true);
    BRepBuilderAPI_MakeFace sheet(outline.Wire(), true);
    const gp_Dir up(0, 0, 1);
    for (const auto& [x, y, r] :
         {std::array<double, 3>{16, 2.5, 0.8}, {16, 11.5, 0.8}, {18.8, 7, 0.5}})
        sheet.Add(TopoDS::Wire(BRepBuilderAPI_MakeWire(
                                   BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(x, y, 0), up), r)))
                                   .Wire()
                                   .Reversed()));
    TopoDS_Compound compound = Boxes({{2, 2, 2, 10, 10, 3}});
    BRep_Builder builder;
    builder.Add(compound, BRepPrimAPI_MakePrism(sheet.Face(), gp_Vec(0, 0, 2)).Shape());
    builder.Add(compound, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(16, 7, 2), up), 1.2, 5).Shape());
    builder.Add(compound, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(16, 7, 7), up), 1.8, 1.2).Shape());
    ASSERT_TRUE(WriteStep(compound, folder.path / "plate.step"));
    std::map<std::string, std::map<std::string, std::string>> files;  // by thread count
    for (const std::string threads : {"1", "8"}) {
        const fs::path out = folder.path / ("out" + threads);
        const Result r = RunHost(folder, {"surface", (folder.path / "plate.step").string(), "-o",
                                          out.string(), "--size", "0.9", "--threads", threads});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& entry : fs::directory_iterator(out))
            files[threads][entry.path().filename().string()] = Slurp(entry.path());
    }
    ASSERT_EQ(files["1"].size(), files["8"].size());
    for (const auto& [name, bytes] : files["1"]) {
        SCOPED_TRACE(name);
        ASSERT_EQ(files["8"].count(name), 1u);
        EXPECT_TRUE(bytes == files["8"][name]);
    }
    // The work the loop shares out: the block's bottom nodes.
    const SurfacePtr block = ReadMesh(folder.path / "out8" / "plate_1.mesh");
    ASSERT_TRUE(block);
    size_t bottom = 0;
    for (const CVertexData* v : block->m_VertexArray)
        bottom += std::abs(v->m_Position.z - 2) < 1e-6;
    EXPECT_GT(bottom, 8u * 16u);
}

// A file that cannot be placed (a folder of its name is in the way) fails the run once its
// bodies are meshed and written side by side: exit 1, the line naming the file, and the
// output folder as it was, with no file of the run and the file it would have replaced kept.
TEST(SurfaceCommand, AFileThatCannotBeWrittenLeavesTheFolderAsItWas) {
    Folder folder;
    ASSERT_TRUE(WriteStep(Boxes({{0, 0, 0, 6, 6, 6}, {20, 0, 0, 6, 6, 6}, {40, 0, 0, 4, 4, 4}}),
                          folder.path / "three.step"));
    const fs::path out = folder.path / "out";
    fs::create_directories(out / "three_2.mesh");
    std::ofstream(out / "three_1.stl") << "old";
    for (const std::string threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const Result r = RunHost(folder, {"surface", (folder.path / "three.step").string(), "-o",
                                          out.string(), "--size", "2", "--threads", threads});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("molvex surface: cannot write " + (out / "three_2.mesh").string() +
                             ": a folder of that name is in the way\n"),
                  std::string::npos)
            << r.err;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"three_1.stl", "three_2.mesh"}));
        EXPECT_EQ(Slurp(out / "three_1.stl"), "old");
    }
}

// A box shell without its top face cannot end closed whatever the mesher does: the body is
// written, named with the open edges of its faces in the file (the four of the top rim) and
// the run fails. The closed cylinder beside it (body 1: solids come first), whose seam bounds
// its face on both sides, is not named.
TEST(SurfaceCommand, ABodyTheFileLeavesOpenIsNamedWithItsOpenEdgesInTheFile) {
    Folder folder;
    TopoDS_Shell open;
    BRep_Builder builder;
    builder.MakeShell(open);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) {
        Bnd_Box bounds;
        BRepBndLib::Add(f.Current(), bounds);
        if (bounds.CornerMin().Z() < 9.0) builder.Add(open, f.Current());
    }
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    builder.Add(compound, open);
    builder.Add(compound,
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 0, 0), gp_Dir(0, 0, 1)), 4, 8).Shape());
    ASSERT_TRUE(BRepTools::Write(compound, (folder.path / "cup.brep").string().c_str()));
    const Result r = RunHost(folder, {"surface", (folder.path / "cup.brep").string(), "-o",
                                      (folder.path / "out").string(), "--size", "2"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::smatch m;
    const std::string line = BrokenBodyLine(r, "body 2 (cup_2)");
    ASSERT_TRUE(std::regex_search(
        line, m,
        std::regex(
            R"(^([0-9]+) open edges in the file .*, the first at \(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\): the file lacks faces)")))
        << r.err;
    EXPECT_EQ(std::stoi(m[1]), 4);
    EXPECT_NEAR(std::stod(m[4]), 10.0, 1e-6);  // on the top rim
    EXPECT_EQ(BrokenBodyLine(r, "body 1 (cup_1)"), "") << r.err;
    for (const char* name : {"cup_1.mesh", "cup_2.mesh"}) {
        SurfacePtr body = ReadMesh(folder.path / "out" / name);
        ASSERT_TRUE(body) << name;
    }
}

// Two boxes sharing one edge, sewn into one shell of one solid: the shared edge bounds four
// faces, so the body's mesh has edges of four triangles. It is written, named on standard
// error with its first non-manifold edge on the shared edge, and the run fails.
TEST(SurfaceCommand, ABodyMadeNonManifoldIsWrittenAndNamedAndTheRunFails) {
    Folder folder;
    TopoDS_Solid solid;
    BRep_Builder builder;
    builder.MakeSolid(solid);
    for (const gp_Pnt& corner : {gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 0)})
        builder.Add(solid, BRepPrimAPI_MakeBox(corner, 10, 10, 10).Shell());
    // Open CASCADE's own format keeps the solid as built.
    ASSERT_TRUE(BRepTools::Write(solid, (folder.path / "edge.brep").c_str()));

    // Two threads: a lone body is checked on its own before it is written beside the rest.
    const Result r =
        RunHost(folder, {"surface", (folder.path / "edge.brep").string(), "-o",
                         (folder.path / "out").string(), "--size", "2.5", "--threads", "2"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::smatch m;
    const std::string line = BrokenBodyLine(r, "body 1 (edge_1)");
    ASSERT_TRUE(std::regex_search(
        line, m,
        std::regex(
            R"(^([0-9]+) non-manifold edges .*, the first at \(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\))")))
        << r.err;
    // At 2.5 mm the shared edge of 10 mm is four segments, each of four triangles.
    EXPECT_EQ(std::stoi(m[1]), 4);
    EXPECT_NEAR(std::stod(m[2]), 10.0, 1e-3);
    EXPECT_NEAR(std::stod(m[3]), 10.0, 1e-3);
    EXPECT_NE(r.out.find("edge_1: "), std::string::npos) << r.out;
    SurfacePtr body = ReadMesh(folder.path / "out" / "edge_1.mesh");
    ASSERT_TRUE(body);
    EXPECT_EQ(CheckBody(body.get()).kind, BodyDefect::kNonManifold);
    EXPECT_NEAR(CSurfaceImplement::CalSurfMeshArea(body.get()), 1200.0, 1e-3);
}

// A trimmer capacitor whose file joins four faces along one edge: its body is named with that
// edge of the file rather than with the edges of its mesh, and the run fails.
TEST(SurfaceCommand, ABodyNonManifoldInTheFileIsNamedWithItsEdgeInTheFile) {
    const fs::path part =
        "/usr/share/kicad/3dmodels/Capacitor_SMD.3dshapes/C_Trimmer_Murata_TZY2.step";
    if (!fs::exists(part)) GTEST_SKIP() << part << " is missing: install kicad-packages3d";
    Folder folder;
    const Result r = RunHost(folder, {"surface", part.string(), "-o", (folder.path / "out").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(BrokenBodyLine(r, "body 1 (C_Trimmer_Murata_TZY2_1)"),
              "1 non-manifold edges in the file (edges of its faces that bound more than two "
              "faces), the first at (-1.5, 0, 0.66): the file joins more faces there than a "
              "closed body has")
        << r.err;
}

// A part written by another CAD system, with tubes of a radius far below a quarter of the
// default size: at the default size and at a hundredth of its box diagonal (11.19 mm) its
// body comes out sound, where half circles left as one chord made edges of four faces.
TEST(SurfaceCommand, FramePartIsSoundAtTheDefaultSizeAndAHundredthOfItsDiagonal) {
    const fs::path part = "/usr/share/doc/netgen/examples/frame.step";
    if (!fs::exists(part)) GTEST_SKIP() << part << " is missing: install Debian's netgen-doc";
    Folder folder;
    for (const std::vector<std::string>& size :
         {std::vector<std::string>{}, std::vector<std::string>{"--size", "11.19"}}) {
        SCOPED_TRACE(size.empty() ? "default size" : "a hundredth of the diagonal");
        std::vector<std::string> args = {"surface", part.string(), "-o",
                                         (folder.path / "out").string()};
        args.insert(args.end(), size.begin(), size.end());
        const Result r = RunHost(folder, args);
        EXPECT_EQ(r.status, 0) << r.err;
        SurfacePtr body = ReadMesh(folder.path / "out" / "frame_1.mesh");
        ASSERT_TRUE(body);
        const BodyDefect defect = CheckBody(body.get());
        EXPECT_TRUE(defect.Sound()) << DescribeBodyDefect(defect);
        EXPECT_TRUE(ClosedAndOriented(*body));
    }
}

// A part whose rounded corners are eighth spheres with no edge at the pole: the host's
// p-curves put the pole at one place for both meridians, where the sides of one corner
// crossed and left six open edges, and at a hundredth of its box diagonal (0.0796 mm) a place
// beyond both meridians, where the corner's triangles folded over the rounded edges beside it.
// (The default size is in the corpus test below.)
TEST(SurfaceCommand, RoundedCornersMeetingAtASpherePoleAreSoundAtAHundredthOfTheDiagonal) {
    const fs::path part = "/usr/share/freecad/Mod/Idf/Idflibs/SOT_96.stp";
    if (!fs::exists(part)) GTEST_SKIP() << part << " is missing: install freecad-common";
    Folder folder;
    const Result r = RunHost(folder, {"surface", part.string(), "-o",
                                      (folder.path / "out").string(), "--size", "0.0796"});
    EXPECT_EQ(r.status, 0) << r.err;
    SurfacePtr body = ReadMesh(folder.path / "out" / "SOT_96_1.mesh");
    ASSERT_TRUE(body);
    const BodyDefect defect = CheckBody(body.get());
    EXPECT_TRUE(defect.Sound()) << DescribeBodyDefect(defect);
    EXPECT_TRUE(ClosedAndOriented(*body));
}

// A damaged copy of a part from freecad-common: four numbers of its spline surfaces changed
// (lines of the parameter section, columns kept). One face's sizes then ask for far more
// points than its first triangulation promised; its refinement ends at its work bound, in
// seconds where the whole run took minutes. The face is named with its body and left out, the
// rest of the body is written, and the run fails.
TEST(SurfaceCommand, AFaceThatCannotFinishItsRefinementIsNamedWithItsBodyAndTheRunFails) {
    const fs::path sample = "/usr/share/freecad/Mod/Idf/Idflibs/SOT23.igs";
    if (!fs::exists(sample)) GTEST_SKIP() << sample << " is missing: install freecad-common";
    const std::map<size_t, std::string> damage = {
        {3504, "0.2685222,0.2685222,1.240286918E-02,1.248286918E-02,2.907517131, 0000323P0000823"},
        {6229, "0.277771351,1.,1.,1.,1.,2.875984252E-06,3.827671846E-02,         0001327P0003548"},
        {6251, "1.,1.,1.,1.,2.875984252E-02,9.545643679E-02,1.714267442E-02,     0001353P0003570"},
        {6740, "-4.627952756E-02,3.228333355E-02,3.990434971E-03,-0.19741E-08,   0001551P0004059"},
    };
    Folder folder;
    const fs::path damaged = folder.path / "damaged.igs";
    {
        std::ifstream in(sample);
        std::ofstream out(damaged);
        std::string line;
        for (size_t number = 1; std::getline(in, line); ++number) {
            const auto changed = damage.find(number);
            if (changed != damage.end()) {
                // The same entity's line: only the numbers differ.
                ASSERT_EQ(line.substr(64), changed->second.substr(64)) << "line " << number;
                line = changed->second;
            }
            out << line << "\n";
        }
    }
    const Result r =
        RunHost(folder, {"surface", damaged.string(), "-o", (folder.path / "out").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    // Which of the damaged faces gives out depends on where its edges are placed on it.
    const std::string named = "molvex surface: warning: " + damaged.string() + ": body 1, face ";
    const size_t at = r.err.find(named);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_search(r.err.substr(at + named.size()),
                                  std::regex("^[0-9]+: its refinement reached its work bound of ")))
        << r.err;
    EXPECT_EQ(r.err.substr(r.err.find('\n', at) - 22, 22), "; the face is left out") << r.err;
    EXPECT_NE(r.err.find(": body 1 (damaged_1) is not sound: "), std::string::npos) << r.err;
    SurfacePtr body = ReadMesh(folder.path / "out" / "damaged_1.mesh");
    ASSERT_TRUE(body);
    EXPECT_GT(body->m_FaceArray.size(), 10000u);
}

TEST(SurfaceCommand, BadInputEndsWithOneLineAndWritesNothing) {
    Folder folder;
    std::ofstream(folder.path / "damaged.step") << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((";
    std::ofstream(folder.path / "part.txt") << "x";
    const std::string dir = folder.path.string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {"damaged STEP", {"surface", dir + "/damaged.step", "-o", dir + "/o1"}, 1, "cannot read"},
        {"missing file", {"surface", dir + "/none.step", "-o", dir + "/o2"}, 1, "cannot open"},
        {"unknown kind", {"surface", dir + "/part.txt", "-o", dir + "/o3"}, 1, "unknown"},
        {"bad size", {"surface", dir + "/damaged.step", "--size", "-1"}, 2, "size"},
        {"no part", {"surface", "-o", dir}, 2, "usage"},
        {"no threads", {"surface", dir + "/damaged.step", "--threads", "0"}, 2, "thread count"},
        {"part of a thread", {"surface", dir + "/damaged.step", "--threads", "1.5"}, 2, "thread"},
        {"threads past any machine",
         {"surface", dir + "/damaged.step", "--threads", "99999999999999999999"},
         2,
         "thread count"},
        {"threads not a number",
         {"surface", dir + "/damaged.step", "--threads", "all"},
         2,
         "thread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunHost(folder, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    for (const char* sub : {"o1", "o2", "o3"}) EXPECT_FALSE(fs::exists(folder.path / sub)) << sub;
}

// Damaged CAD files on which Open CASCADE's readers crash or loop: the read runs in a helper
// program, so each ends the command within the read's time limit with one line naming the
// reader's failure, and leaves neither an output folder nor a temporary folder behind. The
// helper's test switch shows its death by a signal the same way.
TEST(SurfaceCommand, ACadFileThatCrashesOrHangsTheReaderEndsWithOneLine) {
    Folder folder;
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    ASSERT_TRUE(WriteStep(box, folder.path / "box.step"));
    ASSERT_TRUE(WriteIges({box}, folder.path / "box.igs", 1));
    ASSERT_TRUE(BRepTools::Write(box, (folder.path / "box.brep").c_str()));
    const std::string step = Slurp(folder.path / "box.step");
    const std::string igesText = Slurp(folder.path / "box.igs");
    const std::string brep = Slurp(folder.path / "box.brep");
    // The first vertex's point becomes entity #0, which the file does not have.
    std::string reference = step;
    const size_t vertex = reference.find("VERTEX_POINT('',#");
    ASSERT_NE(vertex, std::string::npos);
    const size_t point = vertex + std::strlen("VERTEX_POINT('',");
    reference.replace(point, reference.find(')', point) - point, "#0");
    std::string notANumber = step;
    const size_t corner = notANumber.find("CARTESIAN_POINT('',(0.,0.,10.))");
    ASSERT_NE(corner, std::string::npos);
    notANumber.replace(corner + std::strlen("CARTESIAN_POINT('',("), 2, "NaN");
    std::ofstream(folder.path / "truncated.igs") << igesText.substr(0, igesText.size() * 3 / 4);
    std::ofstream(folder.path / "reference.step") << reference;
    std::ofstream(folder.path / "truncated.brep") << brep.substr(0, brep.size() * 2 / 5);
    std::ofstream(folder.path / "nan.step") << notANumber;

    const struct {
        const char* file;
        const char* fault;  // the helper's test switch, or null
        const char* reason;
    } cases[] = {
        {"truncated.igs", nullptr, ""},
        {"reference.step", nullptr, ""},
        {"truncated.brep", nullptr, "still running after 10 s"},
        {"nan.step", nullptr, "still running after 10 s"},
        {"box.step", "crash", "ended by signal 11"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path temporary = folder.path / ("tmp" + std::to_string(++run));
        const fs::path out = folder.path / ("out" + std::to_string(run));
        fs::create_directories(temporary);
        std::vector<std::pair<std::string, std::string>> variables = {
            {"TMPDIR", temporary.string()}};
        if (c.fault != nullptr) variables.push_back({"MOLVEX_TEST_CADREAD_FAULT", c.fault});
        const std::string part = (folder.path / c.file).string();
        const Result r = RunHost(
            folder, {"surface", part, "-o", out.string(), "--read-time-limit", "10"}, variables);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        const std::string line = "molvex surface: " + part + ": the CAD reader failed (";
        EXPECT_EQ(r.err.substr(0, line.size()), line) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// Files that hold nothing `molvex surface` meshes, and runs it refuses before meshing (past
// the triangle limit, coordinates single precision cannot resolve at the size): one line
// naming what the file holds or the figures, exit 1, nothing written.
TEST(SurfaceCommand, RefusalsSayWhatTheFileHoldsAndWriteNothing) {
    Folder folder;
    const fs::path dir = folder.path;
    ASSERT_TRUE(WriteIges({BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge(),
                           BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 10, 0)).Edge()},
                          dir / "curves.igs"));
    std::vector<TopoDS_Shape> faces;
    for (int k = 0; k < 3; ++k)
        faces.push_back(
            BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(20 * k, 0, 0), gp_Dir(0, 0, 1)), 0, 10, 0, 8)
                .Face());
    ASSERT_TRUE(WriteIges(faces, dir / "faces.igs"));
    ASSERT_TRUE(BRepTools::Write(faces[0], (dir / "sheet.brep").string().c_str()));
    // A box without its top: one open shell, nothing closed.
    TopoDS_Shell cup;
    BRep_Builder builder;
    builder.MakeShell(cup);
    for (TopExp_Explorer f(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), TopAbs_FACE); f.More();
         f.Next()) {
        Bnd_Box bounds;
        BRepBndLib::Add(f.Current(), bounds);
        if (bounds.CornerMin().Z() < 9.0) builder.Add(cup, f.Current());
    }
    ASSERT_TRUE(BRepTools::Write(cup, (dir / "cup.brep").string().c_str()));
    ASSERT_TRUE(WriteStep(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), dir / "box.step"));
    ASSERT_TRUE(WriteStep(Boxes({{1e9, 0, 0, 10, 10, 10}}), dir / "far.step"));
    const std::string b = (dir / "box.step").string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"curves", {(dir / "curves.igs").string()}, "curves.igs holds no surface or solid to mesh"},
        {"free faces",
         {(dir / "faces.igs").string()},
         "faces.igs: it holds 3 free faces and no solid; molvex surface meshes closed bodies"},
        {"one free face",
         {(dir / "sheet.brep").string()},
         "sheet.brep: it holds 1 free face and no solid; molvex surface meshes closed bodies"},
        {"an open shell",
         {(dir / "cup.brep").string()},
         "cup.brep: it holds 1 shell and no solid; molvex surface meshes closed bodies"},
        {"limit",
         {b, "--size", "0.05", "--max-triangles", "10000"},
         "box.step: about 5.543e+05 triangles at the element size, past the limit of 1e+04; "
         "--size 0.38 fits (or raise the limit with --max-triangles)"},
        // At the default size the refusal says which size it chose and why.
        {"limit at the default",
         {b, "--max-triangles", "10"},
         " triangles at the default sizes (body 1 at 0.866 mm (its own size; about "},
        {"far",
         {(dir / "far.step").string()},
         "far.step: coordinates out of range: body 1 reaches "
         "x = 1e+09 mm, where single precision"},
        {"far at a size", {(dir / "far.step").string(), "--size", "5"}, "resolves only 64 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"surface"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", (dir / "out").string()});
        const Result r = RunHost(folder, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("molvex surface: " + dir.string() + "/", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // The size named fits: the run goes ahead, its first line naming size and estimate.
    const Result r = RunHost(
        folder, {"surface", b, "--size", "0.38", "--max-triangles", "10000", "-o", dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              b + ": meshing body 1 at 0.38 mm (about 9596 triangles)");
    const Result bad = RunHost(folder, {"surface", b, "--max-triangles", "0"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("triangle limit"), std::string::npos) << bad.err;
}

// A wedge whose sharp edge forces a few triangles under 20 degrees among thousands: the
// share above 20 degrees is never printed as 100.0%, and never rounded up.
TEST(SurfaceCommand, TheShareAbove20DegreesIsNotAllWhenSomeAreBelow) {
    Folder folder;
    const double angle = 15.0 * M_PI / 180.0;
    BRepBuilderAPI_MakePolygon base(gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0),
                                    gp_Pnt(100 * std::cos(angle), 100 * std::sin(angle), 0), true);
    const TopoDS_Shape wedge =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(base.Wire()).Face(), gp_Vec(0, 0, 20))
            .Shape();
    ASSERT_TRUE(WriteStep(wedge, folder.path / "wedge.step"));
    const Result r = RunHost(folder, {"surface", (folder.path / "wedge.step").string(), "-o",
                                      (folder.path / "out").string(), "--size", "1.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m,
        std::regex(R"(wedge_1: \d+ triangles, smallest angle ([\d.]+) degrees, ([\d.]+)%)")))
        << r.out;
    SurfacePtr mesh = ReadMesh(folder.path / "out" / "wedge_1.mesh");
    ASSERT_TRUE(mesh);
    size_t above20 = 0;
    ASSERT_LT(SmallestAngle(*mesh, &above20), 20.0);
    const double share = 100.0 * above20 / mesh->m_FaceArray.size();
    ASSERT_GT(share, 99.95);  // the case that rounds to 100.0
    EXPECT_NE(m[2].str(), "100.0");
    EXPECT_LE(std::stod(m[2]), share);
    EXPECT_GT(std::stod(m[2]), share - 0.01);
}

// A body of more triangles than one task measures has its angles measured in pieces side by
// side: its summary line counts every triangle of its file once, with the file's smallest
// angle and share above 20 degrees, the same at one thread and at four.
TEST(SurfaceCommand, ALargeBodysAngleSummaryCountsEveryTriangleOnce) {
    Folder folder;
    ASSERT_TRUE(WriteStep(Boxes({{0, 0, 0, 30, 30, 6}}), folder.path / "slab.step"));
    std::map<std::string, std::string> lines;
    for (const std::string threads : {"1", "4"}) {
        SCOPED_TRACE(threads + " threads");
        const fs::path out = folder.path / ("out" + threads);
        const Result r = RunHost(folder, {"surface", (folder.path / "slab.step").string(), "-o",
                                          out.string(), "--size", "0.7", "--threads", threads});
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            r.out, m,
            std::regex(R"(slab_1: (\d+) triangles, smallest angle ([\d.]+) degrees, ([\d.]+)%)")))
            << r.out;
        lines[threads] = m[0].str();
        SurfacePtr mesh = ReadMesh(out / "slab_1.mesh");
        ASSERT_TRUE(mesh);
        ASSERT_GT(mesh->m_FaceArray.size(), 8192u);
        EXPECT_EQ(std::stoul(m[1].str()), mesh->m_FaceArray.size());
        size_t above20 = 0;
        EXPECT_NEAR(std::stod(m[2].str()), SmallestAngle(*mesh, &above20), 0.011);
        EXPECT_NEAR(std::stod(m[3].str()), 100.0 * above20 / mesh->m_FaceArray.size(), 0.051);
    }
    EXPECT_EQ(lines["1"], lines["4"]);
}

// Without --size each body takes the size it takes alone, however different from its
// neighbour's (a small block on a large plate; a lone box beside them), and their contact is meshed
// once and shared node for node; a body's size never falls below 1/1000 of its group's box
// diagonal (a foil on a plate) unless one of its faces is smaller than that (a tiny cube on
// it). The first line names the group's finest size, the body that set it and why.
TEST(SurfaceCommand, DefaultSizesArePerBodyWithConformingContacts) {
    using Box = std::array<double, 6>;
    struct Case {
        const char* name;
        std::vector<Box> boxes;  // body 1 touches body 2; any further body is lone
        double contact;          // area of the contact of bodies 1 and 2
        double smallSize;        // body 2's size; 0: the size it takes alone
        const char* why;         // the first line's reason for the group's finest size
    };
    const Box plate = {0, 0, 0, 100, 100, 10};
    const double diagonal = std::sqrt(100 * 100 + 100 * 100 + 10.02 * 10.02);
    const Case cases[] = {
        {"block", {{0, 0, 0, 60, 40, 6}, {28, 18, 6, 2, 2, 1}, {80, 0, 0, 5, 5, 5}}, 4, 0,
         "set by body 2: its own size"},
        {"foil", {plate, {40, 40, 10, 4, 4, 0.02}}, 16, diagonal / 1000,
         "set by body 2: 1/1000 of the group's box diagonal, above its own 0.02 mm"},
        {"speck", {plate, {50, 50, 10, 0.05, 0.05, 0.05}}, 0.0025, 0.05 * std::sqrt(2.0),
         "set by body 2: its smallest face, above its own"},
    };
    const std::regex sized(R"(_(\d+): (\d+) triangles, .*, element size ([\d.e+-]+) mm)");
    // Each body's size and triangles from the summary, by body number.
    auto sizesOf = [&](const std::string& out) {
        std::map<int, std::pair<double, double>> found;
        for (std::sregex_iterator it(out.begin(), out.end(), sized), end; it != end; ++it)
            found[std::stoi((*it)[1])] = {std::stod((*it)[3]), std::stod((*it)[2])};
        return found;
    };
    Folder folder;
    std::map<Box, double> alone;  // the size each box takes alone
    auto aloneSize = [&](const Box& box) {
        if (alone.count(box) == 0) {
            const fs::path part = folder.path / ("alone" + std::to_string(alone.size()) + ".step");
            EXPECT_TRUE(WriteStep(Boxes({box}), part));
            const Result r =
                RunHost(folder, {"surface", part.string(), "-o", (folder.path / "alone").string()});
            EXPECT_EQ(r.status, 0) << r.err;
            alone[box] = sizesOf(r.out)[1].first;
        }
        return alone[box];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path part = folder.path / (std::string(c.name) + ".step");
        ASSERT_TRUE(WriteStep(Boxes(c.boxes), part));
        const fs::path out = folder.path / c.name;
        const Result r = RunHost(folder, {"surface", part.string(), "-o", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto used = sizesOf(r.out);
        ASSERT_EQ(used.size(), c.boxes.size()) << r.out;
        for (size_t k = 0; k < c.boxes.size(); ++k) {
            SCOPED_TRACE(k + 1);
            const double expected = k == 1 && c.smallSize > 0 ? c.smallSize : aloneSize(c.boxes[k]);
            EXPECT_NEAR(used.at(static_cast<int>(k) + 1).first, expected, 1e-3 * expected);
        }
        ASSERT_LT(used.at(2).first, used.at(1).first / 5);  // sizes far apart
        // The larger body grades from its contact: far fewer triangles than at the finer size.
        const auto& b = c.boxes[0];
        const double area = 2 * (b[3] * b[4] + b[4] * b[5] + b[5] * b[3]);
        const double fine = used.at(2).first;
        EXPECT_LT(used.at(1).second, 0.2 * area / (std::sqrt(3.0) / 4 * fine * fine));
        SurfacePtr first = ReadMesh(out / (std::string(c.name) + "_1.mesh"));
        SurfacePtr second = ReadMesh(out / (std::string(c.name) + "_2.mesh"));
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(ClosedAndOriented(*first));
        EXPECT_TRUE(ClosedAndOriented(*second));
        EXPECT_NEAR(SharedArea(*first, *second), c.contact, 1e-3 * c.contact);
        const std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(line.find(std::string(c.name) + ".step: meshing bodies 1-2 at "),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        if (c.boxes.size() > 2) EXPECT_NE(line.find("), body 3 at "), std::string::npos) << line;
    }
}

// A block 40 mm on a side with a hole of radius 3 mm through it (its own size 3.46 mm), alone
// and beside a box it touches (meshed with it as a group first). At its default size the
// hole's rim takes one segment per 30 degrees of turn, as the user asked for no accuracy;
// given that size, the mesher's own 8 degrees (held at the minimum size, a quarter of it)
// give it 22.
TEST(SurfaceCommand, ADefaultRunTurnsFurtherPerElementOnCurvedFaces) {
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(40, 0, 0), gp_Pnt(40, 40, 0),
                                       gp_Pnt(0, 40, 0), true);
    BRepBuilderAPI_MakeFace base(outline.Wire(), true);
    base.Add(TopoDS::Wire(
        BRepBuilderAPI_MakeWire(
            BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(20, 20, 0), gp_Dir(0, 0, 1)), 3)))
            .Wire()
            .Reversed()));
    const TopoDS_Shape block = BRepPrimAPI_MakePrism(base.Face(), gp_Vec(0, 0, 40)).Shape();
    // The nodes on the hole's rim on the block's top.
    auto rimNodes = [](const CSurfaceData& s) {
        int count = 0;
        for (const CVertexData* v : s.m_VertexArray) {
            const Vec3f& p = v->m_Position;
            if (std::fabs(p.z - 40) < 1e-3 && std::fabs(std::hypot(p.x - 20, p.y - 20) - 3) < 1e-3)
                ++count;
        }
        return count;
    };
    Folder folder;
    for (const bool touching : {false, true}) {
        SCOPED_TRACE(touching ? "touching a box" : "alone");
        TopoDS_Compound compound =
            Boxes(touching ? std::vector<std::array<double, 6>>{{40, 0, 0, 10, 10, 10}}
                           : std::vector<std::array<double, 6>>{});
        BRep_Builder().Add(compound, block);
        const std::string name = touching ? "pair" : "block";
        const fs::path part = folder.path / (name + ".step");
        ASSERT_TRUE(WriteStep(compound, part));
        // The block is the last body written.
        const std::string mesh = name + (touching ? "_2.mesh" : "_1.mesh");
        std::map<bool, int> rim;  // by size given
        for (const bool given : {false, true}) {
            const fs::path out = folder.path / (name + (given ? "_given" : "_default"));
            std::vector<std::string> args = {"surface", part.string(), "-o", out.string()};
            if (given) args.insert(args.end(), {"--size", "3.464"});
            const Result r = RunHost(folder, args);
            ASSERT_EQ(r.status, 0) << r.err;
            SurfacePtr s = ReadMesh(out / mesh);
            ASSERT_TRUE(s);
            EXPECT_TRUE(ClosedAndOriented(*s));
            rim[given] = rimNodes(*s);
        }
        EXPECT_EQ(rim[false], 12);
        EXPECT_EQ(rim[true], 22);
    }
}

// Bodies of one group of touching bodies, measured by hand for DefaultSizes: each a cube of
// the diagonal given at the origin.
struct MeasuredGroup {
    std::vector<SurfacePtr> owned;
    CArray<CSurfaceData*> objects;
    std::vector<CSurfaceHost::BodyExtent> extents;
    // A body suggested `own` mm, of `area` mm2 and `faces` faces; its extent, to adjust.
    CSurfaceHost::BodyExtent& Add(double own, double area, double diagonal, int faces) {
        owned.emplace_back(new CSurfaceData);
        owned.back()->m_MeshSize = own;
        objects.Add(owned.back().get());
        CSurfaceHost::BodyExtent& e = extents.emplace_back();
        e.area = area;
        e.faces = faces;
        const double edge = diagonal / std::sqrt(3.0);
        const double box[6] = {0, 0, 0, edge, edge, edge};
        std::copy(box, box + 6, e.box);
        return e;
    }
    std::vector<molvex_surface::ObjectSize> Sizes() const {
        return molvex_surface::DefaultSizes(objects, std::vector<int>(extents.size(), 0), extents,
                                            0.0, "part");
    }
};

// A wall far thinner than a body's features asks for triangles by the hundred thousand: a
// lone body's default is raised until its area takes about 80 triangles a face, never past
// 1/20 of its box diagonal, and a suggestion already coarser is kept; a foil below the floor
// (1/1000 of its box diagonal) takes the floor, and a body touching another keeps its own.
TEST(SurfaceCommand, DefaultSizesBoundTheTrianglesPerFaceOfALoneBody) {
    using molvex_surface::SizeSource;
    struct Case {
        const char* name;
        double own, area, diagonal;  // millimetres; the box is a cube of that diagonal
        int faces;
        bool touching;  // a body of 100 mm diagonal inside its box, in its group
        double size;    // expected
        SizeSource source;
    };
    const double perTriangle = std::sqrt(3.0) / 4.0;
    const Case cases[] = {
        // 10 faces, 3000 mm2: 800 triangles of 3000 / 800 / perTriangle.
        {"thread", 0.4, 3000, 200, 10, false, std::sqrt(3000 / 800.0 / perTriangle),
         SizeSource::kFaceBudget},
        {"clamped", 0.4, 3000, 40, 10, false, 2.0, SizeSource::kFaceBudget},
        {"coarser own", 3.5, 3000, 200, 10, false, 3.5, SizeSource::kOwn},
        {"many faces", 0.4, 3000, 200, 1000, false, 0.4, SizeSource::kOwn},
        // Its faces alone would take it to 0.28 mm.
        {"foil", 0.01, 16, 15, 6, false, 0.015, SizeSource::kFloor},
        {"touching", 0.4, 3000, 200, 10, true, 0.4, SizeSource::kOwn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasuredGroup group;
        group.Add(c.own, c.area, c.diagonal, c.faces);
        if (c.touching) group.Add(5.0, 60000, 100, 6);
        const std::vector<molvex_surface::ObjectSize> sizes = group.Sizes();
        EXPECT_NEAR(sizes[0].size, c.size, 1e-9 * c.size);
        EXPECT_EQ(sizes[0].source, c.source);
        EXPECT_EQ(sizes[0].own, c.own);
    }
}

// In a group of touching bodies the per-face bound raises every body but the one suggested
// the group's finest size, and no further than 2.5 times that finest size nor 6 widths of
// the body's narrowest face: past either, contacts and sheet rims came out with slivers.
TEST(SurfaceCommand, DefaultSizesInAGroupRaiseTheCoarserBodiesWithinBounds) {
    using molvex_surface::SizeSource;
    struct Case {
        const char* name;
        double finest;   // the other body's suggestion (a 100 mm cube of 6 faces)
        double own;      // the body's, in a 200 mm cube of 10 faces and 3000 mm2
        double narrow;   // its narrowest face's width
        double size;     // expected
        SizeSource source;
    };
    const double perTriangle = std::sqrt(3.0) / 4.0;
    const double budget = std::sqrt(3000 / 800.0 / perTriangle);  // 2.94 mm
    const Case cases[] = {
        {"per-face bound", 2.0, 2.5, 50, budget, SizeSource::kGroupBudget},
        {"contact growth", 0.8, 1.0, 50, 2.0, SizeSource::kGroupBudget},
        {"narrowest face", 0.8, 1.0, 0.3, 1.8, SizeSource::kGroupBudget},
        {"face narrower than its wall", 0.8, 1.0, 0.1, 1.0, SizeSource::kOwn},
        {"the group's finest", 1.0, 1.0, 50, 1.0, SizeSource::kOwn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasuredGroup group;
        group.Add(c.own, 3000, 200, 10).narrowestFace = c.narrow;
        group.Add(c.finest, 60000, 100, 6).narrowestFace = 50;
        const std::vector<molvex_surface::ObjectSize> sizes = group.Sizes();
        const std::vector<CSurfaceHost::BodyExtent>& extents = group.extents;
        EXPECT_NEAR(sizes[0].size, c.size, 1e-9 * c.size);
        EXPECT_EQ(sizes[0].source, c.source);
        EXPECT_EQ(sizes[1].size, c.finest);
        // The first line names the raise with its bounds when the raised body sets the finest.
        if (c.source == SizeSource::kGroupBudget) {
            const std::string line = molvex_surface::DescribePlans(
                molvex_surface::PlanGroups(std::vector<int>{0}, {sizes[0]}, {extents[0]}), {sizes[0]});
            EXPECT_NE(line.find("within 2.5 times the group's finest and 6 widths of its "
                                "narrowest face, above its own"),
                      std::string::npos)
                << line;
        }
    }
}

// A plate 2 mm thick (its own size 2 mm) under a sheet 1 mm thick that touches it: the plate,
// not the group's finest, is raised to 2.5 times the sheet's size, where alone its six faces
// would take it to 1/20 of its box diagonal; both end closed and their smallest angles stay
// well shaped.
TEST(SurfaceCommand, ThePlateUnderASheetIsRaisedWithinTheGroupsBounds) {
    Folder folder;
    const fs::path part = folder.path / "stack.step";
    ASSERT_TRUE(WriteStep(Boxes({{0, 0, 0, 100, 100, 2}, {40, 40, 2, 20, 20, 1}}), part));
    const Result r = RunHost(folder, {"surface", part.string(), "-o", (folder.path / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(line.find("meshing bodies 1-2 at 1 to 2.5 mm (the finest set by body 2: its own "
                        "size;"),
              std::string::npos)
        << line;
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        SurfacePtr mesh = ReadMesh(folder.path / "out" / ("stack_" + std::to_string(k) + ".mesh"));
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(ClosedAndOriented(*mesh));
        size_t above20 = 0;
        EXPECT_GE(SmallestAngle(*mesh, &above20), 20.0);
    }
    EXPECT_NE(r.out.find("stack_1: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", element size 2.5 mm"), std::string::npos) << r.out;
}

// A sheet 0.5 mm thick and 60 mm wide: at its wall thickness about 68,000 triangles; its six
// faces take its default to 1/20 of its box diagonal, and the first line says why.
TEST(SurfaceCommand, AThinSheetsDefaultFollowsItsFacesNotItsWall) {
    Folder folder;
    const fs::path part = folder.path / "sheet.step";
    ASSERT_TRUE(WriteStep(Boxes({{0, 0, 0, 60, 60, 0.5}}), part));
    const Result r = RunHost(folder, {"surface", part.string(), "-o", (folder.path / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = r.err.substr(0, r.err.find('\n'));
    const double size = std::sqrt(60 * 60 * 2 + 0.25) / 20;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m,
                                  std::regex(R"(meshing body 1 at ([\d.]+) mm \(its area at about 80 triangles a face, above its own ([\d.]+) mm)")))
        << line;
    EXPECT_NEAR(std::stod(m[1].str()), size, 1e-3 * size);
    EXPECT_NEAR(std::stod(m[2].str()), 0.5, 0.05);
    SurfacePtr mesh = ReadMesh(folder.path / "out" / "sheet_1.mesh");
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(ClosedAndOriented(*mesh));
    EXPECT_LT(mesh->m_FaceArray.size(), 6000u);
    // Its rims, 0.5 mm wide, are crossed by triangles about twice as long (16 degrees).
    size_t above20 = 0;
    EXPECT_GE(SmallestAngle(*mesh, &above20), 10.0);
}

// SOT404 of freecad-common's library: a disc 0.01 mm thick (body 2) touches the package's
// skin (body 5). Once the whole group took the disc's size (7.9 million triangles estimated,
// memory exhausted); now the disc stops at the group's floor and the skin keeps its own size.
TEST(SurfaceCommand, AThinDiscDoesNotSetTheSizeOfTheBodyItTouches) {
    const fs::path part = "/usr/share/freecad/Mod/Idf/Idflibs/SOT404.stp";
    if (!fs::exists(part)) GTEST_SKIP() << part << " is missing: install freecad-common";
    Folder folder;
    const Result r = RunHost(folder, {"surface", part.string(), "-o", (folder.path / "out").string()});
    const std::string line = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(line.find("bodies 2 and 5 at 0.0154 to 0.7696 mm (the finest set by body 2: 1/1000 "
                        "of the group's box diagonal, above its own 0.01 mm"),
              std::string::npos)
        << line;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(total: (\d+) triangles)"))) << r.out;
    EXPECT_LT(std::stod(m[1]), 50000);
    for (int k = 1; k <= 5; ++k)
        EXPECT_TRUE(fs::exists(folder.path / "out" / ("SOT404_" + std::to_string(k) + ".mesh")))
            << k;
}

// A block with rounded edges (its own size 3.64 mm, fillets of 1.5 mm) carries a foil 0.2 mm
// thick (its own size 0.2 mm) on its top. The contact takes the foil's size and the block
// grades away from it; once the block took the foil's size as its minimum everywhere, and
// its fillets, far from the foil, came out ten times finer (59,590 triangles against 5,164).
TEST(SurfaceCommand, AFineContactSetsTheSizeOnlyNearIt) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(60, 40, 10)).Shape();
    BRepFilletAPI_MakeFillet rounding(box);
    for (TopExp_Explorer e(box, TopAbs_EDGE); e.More(); e.Next())
        rounding.Add(1.5, TopoDS::Edge(e.Current()));
    const TopoDS_Shape block = rounding.Shape();
    const TopoDS_Shape foil = BRepPrimAPI_MakeBox(gp_Pnt(28, 18, 10), gp_Pnt(32, 22, 10.2)).Shape();
    const gp_Pnt contact(30, 20, 10);
    // The block's triangles whose corners all lie 12 mm or more from the contact: their count
    // and their shortest longest side.
    struct Far {
        size_t count = 0;
        double shortest = HUGE_VAL;
    };
    auto farFrom = [&](const CSurfaceData& s) {
        Far far;
        for (const CTriangleData* f : s.m_FaceArray) {
            double longest = 0, nearest = HUGE_VAL;
            for (int k = 0; k < 3; ++k) {
                const Vec3f& p = f->m_Vertex[k]->m_Position;
                nearest = std::min(nearest, contact.Distance(gp_Pnt(p.x, p.y, p.z)));
                longest = std::max(longest, (f->m_Vertex[(k + 1) % 3]->m_Position - p).length());
            }
            if (nearest < 12) continue;
            ++far.count;
            far.shortest = std::min(far.shortest, longest);
        }
        return far;
    };
    Folder folder;
    std::map<std::string, Far> found;
    for (const bool withFoil : {false, true}) {
        const std::string name = withFoil ? "foiled" : "alone";
        SCOPED_TRACE(name);
        TopoDS_Compound part;
        BRep_Builder builder;
        builder.MakeCompound(part);
        builder.Add(part, block);
        if (withFoil) builder.Add(part, foil);
        ASSERT_TRUE(WriteStep(part, folder.path / (name + ".step")));
        const fs::path out = folder.path / name;
        const Result r = RunHost(
            folder, {"surface", (folder.path / (name + ".step")).string(), "-o", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        SurfacePtr first = ReadMesh(out / (name + "_1.mesh"));
        ASSERT_TRUE(first);
        EXPECT_TRUE(ClosedAndOriented(*first));
        found[name] = farFrom(*first);
        if (!withFoil) continue;
        EXPECT_NE(r.out.find("element size 0.2 mm"), std::string::npos) << r.out;
        SurfacePtr second = ReadMesh(out / (name + "_2.mesh"));
        ASSERT_TRUE(second);
        EXPECT_TRUE(ClosedAndOriented(*second));
        EXPECT_NEAR(SharedArea(*first, *second), 16, 1e-3 * 16);
    }
    const Far& alone = found["alone"];
    const Far& foiled = found["foiled"];
    ASSERT_GT(alone.count, 1000u);
    EXPECT_LT(foiled.count, 1.2 * alone.count);
    EXPECT_GT(foiled.shortest, 0.8 * alone.shortest);
}

// The parts written by other CAD systems that Debian installs (netgen-doc's examples,
// freecad-common's component library and Open CASCADE's samples in occt-misc), each meshed as
// a user would, at the default size:
// every body written passes the check it had before it was written, and reads back sound.
// 0805_SMD, 2512_SMD and MSOP_10 hold faces a few micrometres wide that the mesher closes up
// (meshed as they are, their neighbours cut each other); SOT_96 holds strips 1.7 micrometres
// wide whose one long side is a chain of edges broken by the leads' tiny steps. SOD_323 has
// a test of its own. linkrods holds one solid with a p-curve that differs from its edge at
// equal parameters and is sound as written: the solid stays whole. CrankArm's second body
// has spline faces folded into a point at a corner, whose sizes collapsed there until two of
// its faces' boundaries crossed.
class SurfaceCorpus : public ::testing::TestWithParam<const char*> {};

namespace {

// Meshes the part with the options given and checks that every body written is sound.
void ExpectEveryBodySound(const fs::path& part, const std::vector<std::string>& options) {
    Folder folder;
    const fs::path out = folder.path / "out";
    std::vector<std::string> args = {"surface", part.string(), "-o", out.string()};
    args.insert(args.end(), options.begin(), options.end());
    const Result r = RunHost(folder, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is not sound"), std::string::npos) << r.err;
    int bodies = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() != ".mesh") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++bodies;
        SurfacePtr body = ReadMesh(entry.path());
        ASSERT_TRUE(body);
        const BodyDefect defect = CheckBody(body.get());
        EXPECT_TRUE(defect.Sound()) << DescribeBodyDefect(defect);
    }
    EXPECT_GT(bodies, 0);
}

}  // namespace

TEST_P(SurfaceCorpus, EveryBodyIsSoundAtTheDefaultSize) {
    const fs::path part = GetParam();
    if (!fs::exists(part))
        GTEST_SKIP() << part << " is missing: install netgen-doc, freecad-common and occt-misc";
    ExpectEveryBodySound(part, {});
}

// An electrolytic capacitor of kicad-packages3d whose can folds at its rim seam when meshed
// at the default's coarser turn (8 faces cutting another), and is sound at the mesher's own:
// the run meshes it again at that and ends sound, never losing a body the coarser turn broke.
TEST(SurfaceCommand, ABodyTheCoarserTurnBreaksIsMeshedAgainAtTheMeshersOwn) {
    const fs::path part = "/usr/share/kicad/3dmodels/Capacitor_SMD.3dshapes/CP_Elec_5x3.step";
    if (!fs::exists(part)) GTEST_SKIP() << part << " is missing: install kicad-packages3d";
    ExpectEveryBodySound(part, {});
}

// A connector of kicad-packages3d that comes out broken at the coarser turn and sound at the
// mesher's own, beside a lone cylinder: only the connector is meshed again, on the part as
// first read, and the cylinder keeps its first mesh at the coarser turn: 36 nodes on its top
// rim, where the mesher's own turn puts 44.
TEST(SurfaceCommand, OnlyTheBodiesTheCoarserTurnBreaksAreMeshedAgain) {
    const fs::path part =
        "/usr/share/kicad/3dmodels/Connector_Molex.3dshapes/"
        "Molex_PicoBlade_53261-0671_1x06-1MP_P1.25mm_Horizontal.step";
    if (!fs::exists(part)) GTEST_SKIP() << part << " is missing: install kicad-packages3d";
    Folder folder;
    TopoDS_Shape connector;
    {
        const test_support::LeakCheckPause exchange;
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(part.c_str()), IFSelect_RetDone);
        reader.TransferRoots();
        connector = reader.OneShape();
    }
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, connector);
    builder.Add(both,
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(100, 100, 0), gp_Dir(0, 0, 1)), 3, 6).Shape());
    ASSERT_TRUE(BRepTools::Write(both, (folder.path / "both.brep").c_str()));

    const Result r = RunHost(folder, {"surface", (folder.path / "both.brep").string(), "-o",
                                      (folder.path / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("body 1 came out broken at 30 degrees a triangle on curved faces; "
                         "meshing it again at the mesher's own 8"),
              std::string::npos)
        << r.err;
    for (const char* name : {"both_1.mesh", "both_2.mesh"}) {
        SurfacePtr body = ReadMesh(folder.path / "out" / name);
        ASSERT_TRUE(body) << name;
        EXPECT_TRUE(CheckBody(body.get()).Sound()) << name;
    }
    // The cylinder's top rim, at its size and the coarser turn.
    SurfacePtr cylinder = ReadMesh(folder.path / "out" / "both_2.mesh");
    ASSERT_TRUE(cylinder);
    int rim = 0;
    for (const CVertexData* v : cylinder->m_VertexArray) {
        const double r = std::hypot(v->m_Position.x - 100.0, v->m_Position.y - 100.0);
        if (std::fabs(v->m_Position.z - 6.0) < 1e-4 && std::fabs(r - 3.0) < 1e-4) ++rim;
    }
    EXPECT_GE(rim, 12);
    EXPECT_LT(rim, 40);
}

// Bodies touching at a point only (a ball on a block) share no face: each is meshed alone,
// at its own size, where imprinting them on one another cut the block's face at the touch.
// A block sharing a face with the first stays in a group with it.
TEST(SurfaceCommand, BodiesThatShareNoFaceAreMeshedAlone) {
    Folder folder;
    TopoDS_Compound compound = Boxes({{0, 0, 0, 20, 20, 5}, {20, 0, 0, 10, 20, 5}});
    BRep_Builder builder;
    builder.Add(compound, BRepPrimAPI_MakeSphere(gp_Pnt(10, 10, 9), 4.0).Shape());
    ASSERT_TRUE(BRepTools::Write(compound, (folder.path / "ball.brep").c_str()));
    const Result r = RunHost(folder, {"surface", (folder.path / "ball.brep").string(), "-o",
                                      (folder.path / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ball.brep: 3 bodies, 2 in groups of touching bodies"), std::string::npos)
        << r.out;
    for (const char* name : {"ball_1.mesh", "ball_2.mesh", "ball_3.mesh"}) {
        SurfacePtr body = ReadMesh(folder.path / "out" / name);
        ASSERT_TRUE(body) << name;
        EXPECT_TRUE(CheckBody(body.get()).Sound()) << name;
    }
}

// Outside parts at a size of their own. CrankArm at 1 mm: with the points of its second
// body's edges projected onto its spline faces instead of taken from the file's p-curves, 141
// of their triangles cut others.
TEST(SurfaceCommand, OutsidePartsAreSoundAtSizesOfTheirOwn) {
    const struct {
        const char* part;
        const char* size;
    } cases[] = {{"/usr/share/opencascade/data/occ/CrankArm.brep", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " at " + c.size);
        if (!fs::exists(c.part)) GTEST_SKIP() << c.part << " is missing: install occt-misc";
        ExpectEveryBodySound(c.part, {"--size", c.size});
    }
}

INSTANTIATE_TEST_SUITE_P(
    OutsideParts, SurfaceCorpus,
    ::testing::Values("/usr/share/doc/netgen/examples/screw.step",
                      "/usr/share/freecad/Mod/Idf/Idflibs/2225_SMD.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/CAP_50SGV_8_10.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/EPL22_6_16.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/I22_2_5_16withEPL22_6_16.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/RLF_12545.igs",
                      "/usr/share/freecad/Mod/Idf/Idflibs/RLF_7030.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/SMB_DO_214AA.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/SOT23.igs",
                      "/usr/share/freecad/Mod/Idf/Idflibs/TCMT1107_4.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/TSM_104_01_L_DV_A.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/SMC_DO_214AB.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/SOT428_DPAK.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/1210_SMD.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/0805_SMD.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/2512_SMD.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/MSOP_10.stp",
                      "/usr/share/freecad/Mod/Idf/Idflibs/SOT_96.stp",
                      "/usr/share/opencascade/data/step/linkrods.step",
                      "/usr/share/opencascade/data/occ/solid.brep",
                      "/usr/share/opencascade/data/occ/CrankArm.brep",
                      "/usr/share/opencascade/data/occ/wedge_ok.brep"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = fs::path(info.param).stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A diode written as 75 loose faces: the import sews them into three bodies (the moulded
// body, the leads with the plate under it, the skin over the body) and the file lacks faces of
// the last two (a side of the plate, the skin's bottom), so they cannot close. The run names
// each of them with the open edges of its faces in the file and fails; all three are written.
// The moulded body, with two pin holes a micrometre wide, is written sound at the default size
// and at a hundredth of its box diagonal (0.0314 mm), where the nodes of its walls' first row
// lie within the contact repair's node tolerance of its bottom's rim and were taken for the
// rim's, opening the bottom where it sits on the plate.
TEST(SurfaceCommand, DiodeOfLooseFacesNamesTheBodiesTheFileLeavesOpen) {
    const fs::path part = "/usr/share/freecad/Mod/Idf/Idflibs/SOD_323.stp";
    if (!fs::exists(part)) GTEST_SKIP() << part << " is missing: install freecad-common";
    const std::regex inFile(R"(^([0-9]+) open edges in the file .*: the file lacks faces)");
    const struct {
        const char* body;
        int openEdges;  // 0: closed in the file
    } cases[] = {{"body 1 (SOD_323_1)", 0}, {"body 2 (SOD_323_2)", 21}, {"body 3 (SOD_323_3)", 16}};
    for (const char* size : {"", "0.0314"}) {
        SCOPED_TRACE(*size == 0 ? "default size" : "a hundredth of the diagonal");
        Folder folder;
        const fs::path out = folder.path / "out";
        std::vector<std::string> args = {"surface", part.string(), "-o", out.string()};
        if (*size != 0) args.insert(args.end(), {"--size", size});
        const Result r = RunHost(folder, args);
        EXPECT_EQ(r.status, 1) << r.err;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.body);
            const std::string line = BrokenBodyLine(r, c.body);
            std::smatch m;
            if (c.openEdges == 0) {
                EXPECT_EQ(line, "") << "named as not sound";
                continue;
            }
            ASSERT_TRUE(std::regex_search(line, m, inFile)) << r.err;
            EXPECT_EQ(std::stoi(m[1]), c.openEdges);
        }
        for (int k = 1; k <= 3; ++k) {
            const std::string name = "SOD_323_" + std::to_string(k) + ".mesh";
            SurfacePtr body = ReadMesh(out / name);
            ASSERT_TRUE(body) << name;
            if (k > 1) continue;
            const BodyDefect defect = CheckBody(body.get());
            EXPECT_TRUE(defect.Sound()) << DescribeBodyDefect(defect);
            EXPECT_TRUE(ClosedAndOriented(*body));
        }
    }
}

}  // namespace
