#include "VolumeCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TerminalView.h"
#include "trellis/DataFileImplement.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/GmfVolumeFile.h"
#include "trellis/LattixTools.h"
#include "trellis/ReadFailure.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

const char kVolumeUsage[] =
    "usage: molvex volume SURFACE [-o DIR] [--gradation G] "
    "[--optimisation light|medium|standard|strong] [--time-limit SECONDS] [--program] "
    "[--yes|--no]\n";

namespace {

namespace fs = std::filesystem;

// The tetrahedral mesher's message for a run that failed (as opposed to a refused surface).
constexpr int kMesherFailed = -1001500;
// Its message for a surface it cannot read or mesh (the text names the fault).
constexpr int kUnmeshableInput = -1001030;

struct VolumeOptions {
    std::string surface;
    std::string folder = ".";
    double gradation = 1.05;
    int optimisationLevel = 3;
    double timeLimit = -1;  // seconds; 0 none; below 0: derived from the surface's size
    bool answerYes = false;
    bool program = false;  // through the tetrahedral program over exchange files
};

// The time limit of a run when none is given: ten minutes, and 10 ms more per triangle
// (the sample part of 116k triangles meshes in under a minute), so that only a mesher that
// hangs reaches it.
double DefaultTimeLimit(size_t triangles) { return 600.0 + 0.01 * static_cast<double>(triangles); }

// A failure that ends the command with its one-line message.
struct CommandError {
    std::string message;
};

struct SurfaceDeleter {
    void operator()(CSurfaceData* s) const { DeleteCsurfaceData(s, true, true); }
};
struct SolidDeleter {
    void operator()(CSolidDataNew* s) const { DeleteSolidDataNew(s, true); }
};
using SurfacePtr = std::unique_ptr<CSurfaceData, SurfaceDeleter>;
using SolidPtr = std::unique_ptr<CSolidDataNew, SolidDeleter>;

// Parses the arguments; false (with a message printed) for a wrong one.
bool ParseOptions(int argc, char** argv, VolumeOptions& options) {
    static const char* const kLevels[] = {"light", "medium", "standard", "strong"};
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-o" && hasValue) {
            options.folder = argv[++i];
        } else if (arg == "--gradation" && hasValue) {
            char* end = nullptr;
            options.gradation = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.gradation >= 1.0) ||
                options.gradation > 1e6) {
                std::fprintf(stderr, "molvex volume: the gradation must be a number >= 1\n");
                return false;
            }
        } else if (arg == "--optimisation" && hasValue) {
            const std::string level = argv[++i];
            const auto* found = std::find(std::begin(kLevels), std::end(kLevels), level);
            if (found == std::end(kLevels)) {
                std::fprintf(stderr, "molvex volume: unknown optimisation level '%s'\n",
                             level.c_str());
                return false;
            }
            options.optimisationLevel = static_cast<int>(found - std::begin(kLevels));
        } else if (arg == "--time-limit" && hasValue) {
            char* end = nullptr;
            options.timeLimit = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.timeLimit >= 0.0) ||
                options.timeLimit > 1e9) {
                std::fprintf(stderr,
                             "molvex volume: the time limit must be a number of seconds "
                             ">= 0 (0 for none)\n");
                return false;
            }
        } else if (arg == "--program") {
            options.program = true;
        } else if (arg == "--yes" || arg == "--no") {
            options.answerYes = arg == "--yes";
        } else if (!arg.empty() && arg[0] != '-' && options.surface.empty()) {
            options.surface = arg;
        } else {
            std::fprintf(stderr, "%s", kVolumeUsage);
            return false;
        }
    }
    if (options.surface.empty()) {
        std::fprintf(stderr, "%s", kVolumeUsage);
        return false;
    }
    return true;
}

std::string LowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Reads the surface mesh file through the engine's reader for its extension.
SurfacePtr ReadSurface(const std::string& path) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) throw CommandError{"cannot open " + path};
    std::fclose(probe);
    const CString file = CString::FromUtf8(path);
    const std::string ext = LowerExtension(path);
    const std::string given = fs::path(path).extension().string();
    if ((ext == ".mesh" || ext == ".meshb") && given != ext) {
        // GMF files are told text or binary by their name, in lower case only.
        throw CommandError{"cannot read " + path +
                           ": GMF files are recognised by the lower-case "
                           "extension " +
                           ext + " only; rename the file"};
    }
    trellis::ClearReadFailure();
    CSurfaceData* surface = nullptr;
    if (ext == ".stl")
        surface = m_DataFileTool.ReadStlFile(file);
    else if (ext == ".obj")
        surface = m_DataFileTool.ReadObjFile(file);
    else if (ext == ".off")
        surface = m_DataFileTool.ReadOFFFile(file);
    else if (ext == ".mesh" || ext == ".meshb")
        surface = m_DataFileTool.ReadMeshFile_b(file);
    else if (ext == ".pg2")
        surface = m_DataFileTool.ReadPg2File(file);
    else
        throw CommandError{"unknown surface file kind '" + ext +
                           "' (stl, obj, off, mesh, "
                           "meshb or pg2)"};
    if (!surface) {
        const std::string why = trellis::LastReadFailure();
        throw CommandError{"cannot read the surface mesh in " + path +
                           (why.empty() ? std::string() : ": " + why)};
    }
    SurfacePtr owned(surface);
    if (surface->m_FaceArray.empty()) throw CommandError{path + " holds no triangle"};
    return owned;
}

// Merges repeated nodes and drops repeated faces and unused nodes, leaving relations built.
void CleanSurface(CSurfaceData* surface) {
    m_DataSurfaceTool.MergeTooCloseNode(surface);
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
    m_DataSurfaceTool.RemoveUn_UsedNodeData(surface);
    m_DataSurfaceTool.Remove_Repeat(surface, false);
}

// The number of triangle sides not matched by exactly one opposite side of another triangle:
// 0 for a closed, consistently oriented surface.
size_t CountUnmatchedSides(const CSurfaceData* surface) {
    std::map<std::pair<const CVertexData*, const CVertexData*>, int> sides;
    for (const CTriangleData* f : surface->m_FaceArray) {
        for (int k = 0; k < 3; ++k) ++sides[{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}];
    }
    size_t unmatched = 0;
    for (const auto& [side, count] : sides) {
        const auto back = sides.find({side.second, side.first});
        if (count != 1 || back == sides.end() || back->second != 1) ++unmatched;
    }
    return unmatched;
}

// Minimum, median, worst decile and worst of the tetrahedra's ratios (larger is worse).
void PrintQuality(CSolidDataNew* solid) {
    CSolidDataNewImplement tool;
    std::unique_ptr<float[]> ratios(tool.CheckAspectRatio(solid));
    const size_t count = solid->m_TetrahedralDataVector->size();
    if (!ratios || count == 0) return;
    std::vector<float> sorted(ratios.get(), ratios.get() + count);
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted[static_cast<size_t>(q * (count - 1))]; };
    std::printf(
        "quality (circumscribed diameter / inscribed radius, 6 is regular, larger is worse):\n"
        "  best %.3f  median %.3f  worst decile from %.3f  worst %.3f\n",
        sorted.front(), at(0.5), at(0.9), sorted.back());
}

// Adds the time since the last lap to one phase.
class PhaseClock {
public:
    explicit PhaseClock(VolumeTimings* timings) : m_timings(timings) {}
    void Lap(double VolumeTimings::*phase) {
        const auto now = std::chrono::steady_clock::now();
        if (m_timings) m_timings->*phase += std::chrono::duration<double>(now - m_last).count();
        m_last = now;
    }

private:
    VolumeTimings* m_timings;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// The in-process road: the tetrahedral mesher through its function interface.
SolidPtr MeshInProcess(CSurfaceData* surface, const VolumeOptions& options, double timeLimit) {
    CLXTetraParameter parameter;
    parameter.gradation = options.gradation;
    parameter.optimisationLevel = options.optimisationLevel;
    parameter.timeLimit = timeLimit;
    SolidPtr solid(CLattixTools::TransformTriangleToTetra(surface, parameter));
    if (!solid) {
        // A mesher that failed (crashed, timed out) says so; a refused surface names its
        // first fault; without an error the boundary step could only keep the volume by
        // splitting the surface, which the job does not accept.
        std::string reason;
        const int number = CLattixTools::GetLastLattixError(&reason);
        if (number == kMesherFailed || number == kUnmeshableInput)
            throw CommandError{options.surface + ": " + reason};
        if (number == 0) {
            throw CommandError{options.surface +
                               ": the tetrahedral mesher could not keep the surface as given "
                               "(it would have to split some of its triangles)"};
        }
        throw CommandError{options.surface +
                           ": the tetrahedral mesher refused the surface (it cuts itself, is "
                           "flat somewhere or encloses no volume): " +
                           reason};
    }
    return solid;
}

// The program road: the surface handed to the tetrahedral program as a GMF file under a
// claimed work name, the result read back; the work files go in every case.
SolidPtr MeshThroughProgram(CSurfaceData* surface, const VolumeOptions& options, double timeLimit) {
    CDataProjectSolidTool::WhenProgramStart();
    const CString base = CDataProjectSolidTool::GetExecuteName();
    if (base.IsEmpty()) throw CommandError{"no work file name is free in the work folder"};
    if (CDataProjectSolidTool::SaveMeshBFile(surface, base) != 1) {
        CDataProjectSolidTool::DeleteusedFile(base);
        throw CommandError{"cannot write the tetrahedral program's input " + base.ToUtf8() +
                           ".meshb"};
    }
    const double previous = CDataProjectSolidTool::SetProgramTimeLimit(timeLimit);
    SolidPtr solid(CDataProjectSolidTool::ExecuteVolumex_2012(base, 1.0, 1, false));
    CDataProjectSolidTool::SetProgramTimeLimit(previous);
    if (!solid) {
        throw CommandError{options.surface +
                           ": the tetrahedral program gave no volume mesh (it failed, was "
                           "stopped at the time limit, or refused the surface)"};
    }
    return solid;
}

int Run(const VolumeOptions& options, VolumeTimings* timings) {
    CTerminalView view(stderr, options.answerYes);
    view.Install();
    PhaseClock clock(timings);

    // The reader's messages and plain progress lines wait: a refused file ends with one line.
    view.Hold();
    SurfacePtr surface = ReadSurface(options.surface);
    view.Release(true);
    clock.Lap(&VolumeTimings::read);
    CleanSurface(surface.get());
    const size_t unmatched = CountUnmatchedSides(surface.get());
    if (unmatched > 0) {
        throw CommandError{options.surface + ": the surface is not closed (" +
                           std::to_string(unmatched) +
                           " triangle sides without a matching neighbour)"};
    }
    clock.Lap(&VolumeTimings::clean);

    std::error_code ec;
    fs::create_directories(options.folder, ec);
    if (!fs::is_directory(options.folder)) {
        throw CommandError{"cannot create the output folder " + options.folder};
    }

    const double timeLimit =
        options.timeLimit >= 0 ? options.timeLimit : DefaultTimeLimit(surface->m_FaceArray.size());
    SolidPtr solid = options.program ? MeshThroughProgram(surface.get(), options, timeLimit)
                                     : MeshInProcess(surface.get(), options, timeLimit);
    clock.Lap(&VolumeTimings::mesh);

    const std::string name = fs::path(options.surface).stem().string();
    const std::string bdf = (fs::path(options.folder) / (name + ".bdf")).string();
    const std::string mesh = (fs::path(options.folder) / (name + ".mesh")).string();
    CArray<CSolidDataNew*> solids;
    solids.Add(solid.get());
    CSolidDataNewImplement tool;
    if (!tool.WriteNastranFile(CString::FromUtf8(bdf), solids)) {
        throw CommandError{"cannot write " + bdf};
    }
    if (!trellis::WriteGmfVolume(*solid, CString::FromUtf8(mesh)))
        throw CommandError{"cannot write " + mesh};
    // The analyses' own file; its BCM3 companion comes only for cells with mirror faces.
    const std::string pg3 = (fs::path(options.folder) / (name + ".pg3")).string();
    CArray<int> noSourceIndices;
    if (!tool.WritePG3File(CString::FromUtf8(pg3), solids, noSourceIndices, true))
        throw CommandError{"cannot write " + pg3};
    clock.Lap(&VolumeTimings::write);

    std::printf("%s: %zu nodes, %zu tetrahedra\n", options.surface.c_str(),
                solid->m_VertexDataVector->size(), solid->m_TetrahedralDataVector->size());
    PrintQuality(solid.get());
    std::printf("wrote %s, %s and %s\n", bdf.c_str(), mesh.c_str(), pg3.c_str());
    clock.Lap(&VolumeTimings::report);
    return 0;
}

}  // namespace

int RunVolumeCommand(int argc, char** argv, VolumeTimings* timings) {
    VolumeOptions options;
    if (!ParseOptions(argc, argv, options)) return 2;
    try {
        return Run(options, timings);
    } catch (const CommandError& error) {
        std::fprintf(stderr, "molvex volume: %s\n", error.message.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "molvex volume: %s\n", error.what());
    }
    return 1;
}
