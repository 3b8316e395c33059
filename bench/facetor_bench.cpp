// CAD-surface meshing of a plate with a 12 x 12 grid of bosses and holes (222 faces) at
// about 500k triangles, in triangles per second: the family's CAD-surface mesher (through
// evaluation callbacks over the Open CASCADE faces), Open CASCADE's incremental mesher on
// the same shape, and gmsh's 2D mesher on the same shape written as STEP (when the gmsh
// program is on the PATH; its time includes reading the STEP file).
//
// Open CASCADE's incremental mesher has no element size: it is given a linear deflection of
// a tenth of the size and reports its own triangle count, so its rate, not its count, is the
// comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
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
#include <TopoDS_Face.hxx>
#include <cstdio>
#include <fstream>
#include <gp_Ax2.hxx>
#include <string>
#include <vector>

#include "FacetorOcc.h"

extern char** environ;

namespace {

constexpr double kSize = 0.75;  // about 500k triangles on the plate

// The plate: 200 x 200 x 5 with bosses (radius 4, height 6) and through holes (radius 3)
// alternating on a 12 x 12 grid.
const TopoDS_Shape& plate() {
    static const TopoDS_Shape shape = [] {
        TopoDS_Shape body = BRepPrimAPI_MakeBox(200.0, 200.0, 5.0).Shape();
        TopTools_ListOfShape bosses, holes;
        for (int i = 0; i < 12; ++i) {
            for (int j = 0; j < 12; ++j) {
                gp_Pnt at(10.0 + 16.0 * i, 10.0 + 16.0 * j, 0.0);
                if ((i + j) % 2 == 0) {
                    bosses.Append(
                        BRepPrimAPI_MakeCylinder(
                            gp_Ax2(gp_Pnt(at.X(), at.Y(), 5.0), gp_Dir(0, 0, 1)), 4.0, 6.0)
                            .Shape());
                } else {
                    holes.Append(
                        BRepPrimAPI_MakeCylinder(
                            gp_Ax2(gp_Pnt(at.X(), at.Y(), -1.0), gp_Dir(0, 0, 1)), 3.0, 7.0)
                            .Shape());
                }
            }
        }
        TopTools_ListOfShape arguments;
        arguments.Append(body);
        BRepAlgoAPI_Fuse fuse;
        fuse.SetArguments(arguments);
        fuse.SetTools(bosses);
        fuse.Build();
        TopTools_ListOfShape fused;
        fused.Append(fuse.Shape());
        BRepAlgoAPI_Cut cut;
        cut.SetArguments(fused);
        cut.SetTools(holes);
        cut.Build();
        return cut.Shape();
    }();
    return shape;
}

int faceCount(const TopoDS_Shape& shape) {
    int n = 0;
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) ++n;
    return n;
}

void BM_Facetor(benchmark::State& state) {
    const TopoDS_Shape& shape = plate();
    size_t triangles = 0;
    double wellShaped = 0.0;
    for (auto _ : state) {
        lattix_context_t* context = lattix_context_new();
        {
            lattix_test::OccCad cad(context, shape);
            lattix_test::TriangleMesh mesh;
            lattix_test::meshCad(context, cad.cad(),
                                 {{"global_physical_size", std::to_string(kSize)},
                                  {"max_number_of_threads", std::to_string(state.range(0))}},
                                 &mesh);
            triangles = mesh.triangles.size();
            state.PauseTiming();
            wellShaped = lattix_test::shareWithin(mesh.minAngles(), 20.0, 180.0);
            state.ResumeTiming();
        }
        lattix_context_delete(context);
    }
    state.counters["faces"] = faceCount(shape);
    state.counters["share above 20 deg"] = wellShaped;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(triangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Facetor)->Arg(1)->Arg(3)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_OccIncrementalMesh(benchmark::State& state) {
    size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TopoDS_Shape shape = plate();
        BRepTools::Clean(shape);
        state.ResumeTiming();
        BRepMesh_IncrementalMesh mesher(shape, kSize / 10.0, false, 0.5, false);
        state.PauseTiming();
        triangles = 0;
        for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
            TopLoc_Location location;
            Handle(Poly_Triangulation) t =
                BRep_Tool::Triangulation(TopoDS::Face(x.Current()), location);
            if (!t.IsNull()) triangles += static_cast<size_t>(t->NbTriangles());
        }
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(triangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OccIncrementalMesh)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Runs argv with its output into log; its exit status, -1 when it could not run.
int run(std::vector<char*> argv, const std::string& log) {
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Triangles (element type 2) of a gmsh mesh file in format 2.
size_t gmshTriangles(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line) && line != "$Elements") {
    }
    size_t count = 0, total = 0;
    in >> total;
    for (size_t k = 0; k < total && std::getline(in >> std::ws, line); ++k) {
        int id = 0, type = 0;
        if (std::sscanf(line.c_str(), "%d %d", &id, &type) == 2 && type == 2) ++count;
    }
    return count;
}

void BM_Gmsh2D(benchmark::State& state) {
    char folder[] = "/tmp/facetor_benchXXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    const std::string step = dir + "/plate.step", msh = dir + "/plate.msh", log = dir + "/log";
    STEPControl_Writer writer;
    writer.Transfer(plate(), STEPControl_AsIs);
    if (writer.Write(step.c_str()) != IFSelect_RetDone) {
        state.SkipWithError("the STEP file could not be written");
        return;
    }
    std::string size = std::to_string(kSize);
    std::vector<std::string> args = {"gmsh",    step,   "-2",  "-clmin", size, "-clmax", size,
                                     "-format", "msh2", "-nt", "1",      "-o", msh};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    size_t triangles = 0;
    for (auto _ : state) {
        if (run(argv, log) != 0) {
            state.SkipWithError("gmsh did not run (not on the PATH?)");
            break;
        }
        triangles = gmshTriangles(msh);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(triangles) * state.iterations(), benchmark::Counter::kIsRate);
    for (const std::string& f : {step, msh, log}) std::remove(f.c_str());
    rmdir(folder);
}
BENCHMARK(BM_Gmsh2D)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
