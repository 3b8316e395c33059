// Surface meshing of a CAD body of 287 faces (a 200 x 200 x 10 plate with a 10 x 10 grid of
// cylindrical bosses on top and a 9 x 9 grid of through holes between them) at one size
// everywhere, chosen so that the CAD-surface mesher lattix-facetor makes about 500k
// triangles. Three meshers, in triangles per second:
// - lattix-facetor through Open CASCADE evaluation callbacks on one and on three threads (the
//   compute alone; the CAD description is made once), with the smallest angle of its
//   triangles and the share of triangles whose smallest angle is above 20 degrees;
// - Open CASCADE's BRepMesh_IncrementalMesh on one thread, which has no size bound: its
//   deflections are chosen so that its triangle count is of the same order (its planar faces
//   get no inner vertices, hence the slivers its angle counters show);
// - the gmsh program on one thread ("gmsh" on the PATH; skipped when absent) on the body saved
//   as STEP with the same size as its smallest and largest size, its rate over its own 1D + 2D
//   meshing time as its log reports it (the whole run's time apart), its triangles and angles read
//   from the .msh file it writes.
// gmsh runs first so that the facetor's run can report its rate and smallest angle against it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "FacetorOcc.h"
#include "GmshRun.h"

namespace {

using lattix_test::TriangleMesh;

constexpr double kSize = 0.8;            // the target size of every mesher (mm)
constexpr double kOccDeflection = 0.01;  // BRepMesh's linear deflection (mm)
constexpr double kOccAngle = 0.03;       // BRepMesh's angular deflection (rad)

// The plate with its bosses fused on top and its holes cut through.
TopoDS_Shape MakeBody() {
    const double length = 200, thickness = 10, pitch = 20;
    TopTools_ListOfShape plate, bosses, holes;
    plate.Append(BRepPrimAPI_MakeBox(length, length, thickness).Shape());
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            gp_Ax2 axis(gp_Pnt(10 + pitch * i, 10 + pitch * j, thickness), gp::DZ());
            bosses.Append(BRepPrimAPI_MakeCylinder(axis, 4.0, 8.0).Shape());
        }
    for (int i = 1; i < 10; ++i)
        for (int j = 1; j < 10; ++j) {
            gp_Ax2 axis(gp_Pnt(pitch * i, pitch * j, -1.0), gp::DZ());
            holes.Append(BRepPrimAPI_MakeCylinder(axis, 3.0, thickness + 2.0).Shape());
        }
    BRepAlgoAPI_Fuse fuse;
    fuse.SetArguments(plate);
    fuse.SetTools(bosses);
    fuse.Build();
    TopTools_ListOfShape fused;
    fused.Append(fuse.Shape());
    BRepAlgoAPI_Cut cut;
    cut.SetArguments(fused);
    cut.SetTools(holes);
    cut.Build();
    return cut.Shape();
}

// The body every benchmark meshes, made once.
const TopoDS_Shape& Body() {
    static const TopoDS_Shape body = MakeBody();
    return body;
}

int FaceCount(const TopoDS_Shape& shape) {
    int n = 0;
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) ++n;
    return n;
}

// The angle counters of a mesh: its smallest angle and the share of triangles above 20 degrees.
void ReportAngles(benchmark::State& state, const TriangleMesh& mesh) {
    const std::vector<double> angles = mesh.minAngles();
    state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
    state.counters["min_angle"] =
        angles.empty() ? 0.0 : *std::min_element(angles.begin(), angles.end());
    state.counters["share_above_20"] = lattix_test::shareWithin(angles, 20.0, 180.0);
}

// What the gmsh run found, for the facetor's comparison; zero until it has run.
double g_gmshRate = 0, g_gmshMinAngle = 0;

void BM_Gmsh(benchmark::State& state) {
    if (!bench::haveGmsh()) {
        state.SkipWithError("gmsh is not on the PATH");
        return;
    }
    bench::WorkFolder folder;
    const std::string step = folder.path + "/body.step", msh = folder.path + "/body.msh",
                      log = folder.path + "/gmsh.log";
    STEPControl_Writer writer;
    if (folder.path.empty() || writer.Transfer(Body(), STEPControl_AsIs) != IFSelect_RetDone ||
        writer.Write(step.c_str()) != IFSelect_RetDone) {
        state.SkipWithError("the body could not be saved as STEP");
        return;
    }
    const std::string h = std::to_string(kSize);
    const std::vector<std::string> args = {"gmsh", "-2",      "-nt",  "1",  "-clmin", h,   "-clmax",
                                           h,      "-format", "msh2", "-o", msh,      step};
    double meshing = 0, whole = 0;
    TriangleMesh mesh;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = bench::run(args, log);
        const double seconds = bench::since(start);
        const double stages = bench::gmshMeshingSeconds(log);
        mesh = TriangleMesh();
        if (status != 0 || stages < 0 || !bench::readMsh2(msh, &mesh)) {
            state.SkipWithError("gmsh failed or its mesh could not be read");
            return;
        }
        state.SetIterationTime(stages);
        meshing += stages;
        whole += seconds;
    }
    const double triangles = static_cast<double>(mesh.triangles.size());
    const double runs = static_cast<double>(state.iterations());
    ReportAngles(state, mesh);
    state.counters["tri_per_s"] = triangles * runs / meshing;
    state.counters["whole_run_s"] = whole / runs;
    g_gmshRate = triangles * runs / meshing;
    g_gmshMinAngle = state.counters["min_angle"];
}

void BM_Facetor(benchmark::State& state) {
    const TopoDS_Shape& body = Body();
    lattix_context_t* context = lattix_context_new();
    lattix_test::OccCad cad(context, body);
    const std::string h = std::to_string(kSize), threads = std::to_string(state.range(0));
    double seconds = 0;
    TriangleMesh mesh;
    for (auto _ : state) {
        lattix_facetor_session_t* session = lattix_facetor_session_new(context);
        lattix_facetor_data_set_cad(session, cad.cad());
        lattix_facetor_set_param(session, "physical_size_mode", "global");
        lattix_facetor_set_param(session, "global_physical_size", h.c_str());
        lattix_facetor_set_param(session, "max_number_of_threads", threads.c_str());
        const auto start = std::chrono::steady_clock::now();
        const int status = lattix_facetor_compute_mesh(session);
        const double run = bench::since(start);
        lattix_mesh_t* result = nullptr;
        if (status != 0 || lattix_facetor_data_get_mesh(session, &result) != 0) {
            lattix_facetor_session_delete(session);
            state.SkipWithError("the mesher failed or left faces out");
            break;
        }
        mesh = TriangleMesh::read(result);
        lattix_facetor_data_regain_mesh(session, result);
        lattix_facetor_session_delete(session);
        state.SetIterationTime(run);
        seconds += run;
    }
    lattix_context_delete(context);
    if (mesh.triangles.empty()) return;
    const double rate = static_cast<double>(mesh.triangles.size()) *
                        static_cast<double>(state.iterations()) / seconds;
    state.counters["faces"] = FaceCount(body);
    ReportAngles(state, mesh);
    state.counters["tri_per_s"] = rate;
    // Above 1: faster than gmsh; the angle difference is positive when ours is larger.
    if (g_gmshRate > 0) {
        state.counters["rate_to_gmsh"] = rate / g_gmshRate;
        state.counters["min_angle_minus_gmsh"] = state.counters["min_angle"] - g_gmshMinAngle;
    }
}

// The triangulation BRepMesh left on the shape's faces, as one mesh (nodes not shared).
TriangleMesh OccTriangles(const TopoDS_Shape& shape) {
    TriangleMesh mesh;
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
        TopLoc_Location where;
        Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(x.Current()), where);
        if (t.IsNull()) continue;
        const int base = static_cast<int>(mesh.points.size());
        for (int i = 1; i <= t->NbNodes(); ++i) {
            const gp_Pnt p = t->Node(i).Transformed(where.Transformation());
            mesh.points.push_back({p.X(), p.Y(), p.Z()});
        }
        for (int i = 1; i <= t->NbTriangles(); ++i) {
            int a = 0, b = 0, c = 0;
            t->Triangle(i).Get(a, b, c);
            mesh.triangles.push_back({base + a - 1, base + b - 1, base + c - 1});
        }
    }
    return mesh;
}

void BM_OccIncrementalMesh(benchmark::State& state) {
    TopoDS_Shape body = Body();
    IMeshTools_Parameters parameters;
    parameters.Deflection = kOccDeflection;
    parameters.Angle = kOccAngle;
    parameters.InParallel = Standard_False;
    double seconds = 0;
    TriangleMesh mesh;
    for (auto _ : state) {
        BRepTools::Clean(body);
        const auto start = std::chrono::steady_clock::now();
        BRepMesh_IncrementalMesh mesher(body, parameters);
        const double run = bench::since(start);
        if (!mesher.IsDone()) {
            state.SkipWithError("BRepMesh failed");
            return;
        }
        state.SetIterationTime(run);
        seconds += run;
        mesh = OccTriangles(body);
    }
    ReportAngles(state, mesh);
    state.counters["tri_per_s"] = static_cast<double>(mesh.triangles.size()) *
                                  static_cast<double>(state.iterations()) / seconds;
    state.counters["deflection"] = kOccDeflection;
    state.counters["angle_rad"] = kOccAngle;
}

}  // namespace

BENCHMARK(BM_Gmsh)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Facetor)->Arg(1)->Arg(3)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OccIncrementalMesh)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
