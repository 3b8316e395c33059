#include "VolumeCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CellEstimate.h"
#include "HexaVolume.h"
#include "LayerVolume.h"
#include "OutputSet.h"
#include "TerminalView.h"
#include "VolumeShared.h"
#include "trellis/CellVolume.h"
#include "trellis/DataFileImplement.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/GmfVolumeFile.h"
#include "trellis/LXPolishParameter.h"
#include "trellis/LattixTools.h"
#include "trellis/ReadFailure.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "win/FileKinds.h"

const char kVolumeUsage[] =
    "usage: molvex volume SURFACE [-o DIR] [--cells tetra|hexa|layers|extrude] [--gradation G] "
    "[--optimisation light|medium|standard|strong] [--time-limit SECONDS] [--remesh MM] "
    "[--max-cells N] [--program] [--yes|--no]\n";

namespace {

namespace fs = std::filesystem;
using namespace molvex_volume;

struct VolumeOptions {
    std::string surface;
    std::string folder = ".";
    double gradation = 1.05;
    int optimisationLevel = 3;
    double timeLimit = -1;  // seconds; 0 none; below 0: derived from the surface's size
    double remeshSize = 0;  // millimetres; 0: the surface is meshed as given
    double maxCells = kDefaultMaxCells;  // the estimate's limit with --remesh
    bool answerYes = false;
    bool program = false;  // through the tetrahedral program over exchange files
};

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
        } else if (arg == "--remesh" && hasValue) {
            char* end = nullptr;
            options.remeshSize = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.remeshSize > 0.0) ||
                options.remeshSize > 1e6) {
                std::fprintf(stderr,
                             "molvex volume: the remeshing size must be a number of millimetres "
                             "above 0\n");
                return false;
            }
        } else if (arg == "--max-cells" && hasValue) {
            if (!ParseVolumeMaxCells(argv[++i], options.maxCells)) return false;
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

}  // namespace

namespace molvex_volume {

namespace {

// The tetrahedral mesher's message for a run that failed (as opposed to a refused surface).
constexpr int kMesherFailed = -1001500;
// Its message for a surface it cannot read or mesh (the text names the fault).
constexpr int kUnmeshableInput = -1001030;

}  // namespace

// The time limit of a run when none is given: ten minutes, and 10 ms more per triangle
// (the sample part of 116k triangles meshes in under a minute), so that only a mesher that
// hangs reaches it.
double DefaultTimeLimit(size_t triangles) { return 600.0 + 0.01 * static_cast<double>(triangles); }

SolidPtr MeshTetrahedra(CSurfaceData* surface, const TetraSettings& settings,
                        const std::string& what) {
    CLXTetraParameter parameter;
    parameter.gradation = settings.gradation;
    parameter.optimisationLevel = settings.optimisationLevel;
    parameter.timeLimit = settings.timeLimit >= 0 ? settings.timeLimit
                                                  : DefaultTimeLimit(surface->m_FaceArray.size());
    SolidPtr solid(CLattixTools::TransformTriangleToTetra(surface, parameter));
    if (!solid) {
        // A mesher that failed (crashed, timed out) says so; a refused surface names its
        // first fault; without an error the boundary step could only keep the volume by
        // splitting the surface, which the job does not accept.
        std::string reason;
        const int number = CLattixTools::GetLastLattixError(&reason);
        if (number == kMesherFailed || number == kUnmeshableInput)
            throw CommandError{what + ": " + reason};
        if (number == 0) {
            throw CommandError{what +
                               ": the tetrahedral mesher could not keep the surface as given "
                               "(it would have to split some of its triangles)"};
        }
        throw CommandError{what +
                           ": the tetrahedral mesher refused the surface (it cuts itself, is "
                           "flat somewhere or encloses no volume): " +
                           reason};
    }
    return solid;
}

std::string LowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Reads the surface mesh file through the engine's reader for its extension.
SurfacePtr ReadSurface(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw CommandError{path + " is a folder, not a surface mesh file"};
    if (!fs::exists(path, ec)) throw CommandError{"cannot open " + path};
    // Before any open: a FIFO would block it, a device would never end.
    const std::string kind = win::NotARegularFile(path);
    if (!kind.empty()) throw CommandError{"cannot read " + path + ": " + kind};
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

// "(x, y, z)" of a node, for messages.
std::string Position(const CVertexData* node) {
    char text[96];
    const Vec3f& p = node->m_Position;
    std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
    return text;
}

// The count of distinct directed triangle sides that are not matched by exactly one opposite
// side while occurring once themselves. Each side is filed under its edge (lower node first)
// with its direction, so that one sort and one pass count every edge's sides both ways.
size_t UnmatchedSideCount(const CSurfaceData* surface) {
    struct Side {
        const CVertexData* low;
        const CVertexData* high;
        bool forward;  // runs from low to high
        bool operator<(const Side& o) const {
            return low != o.low ? std::less<>()(low, o.low) : std::less<>()(high, o.high);
        }
    };
    std::vector<Side> sides;
    sides.reserve(3 * surface->m_FaceArray.size());
    for (const CTriangleData* f : surface->m_FaceArray) {
        for (int k = 0; k < 3; ++k) {
            const CVertexData* a = f->m_Vertex[k];
            const CVertexData* b = f->m_Vertex[(k + 1) % 3];
            const bool forward = std::less<>()(a, b);
            sides.push_back({forward ? a : b, forward ? b : a, forward});
        }
    }
    std::sort(sides.begin(), sides.end());
    size_t count = 0;
    for (size_t i = 0; i < sides.size();) {
        size_t forward = 0, backward = 0, j = i;
        for (; j < sides.size() && sides[j].low == sides[i].low && sides[j].high == sides[i].high;
             ++j)
            ++(sides[j].forward ? forward : backward);
        // A side one way is matched when it occurs once and its opposite once; a side from a
        // node to itself is its own opposite.
        if (sides[i].low == sides[i].high)
            count += forward + backward != 1;
        else if (forward != 1 || backward != 1)
            count += (forward > 0) + (backward > 0);
        i = j;
    }
    return count;
}

// Refuses a surface that is not closed: every triangle side must be matched by exactly one
// opposite side of another triangle. The message gives the count of unmatched sides and the
// first of them in face order, so that the opening can be found. The sides are sorted in one
// table rather than kept in a tree: a node allocation per side cost more than the rest of
// the check on a small job.
void CheckClosed(const CSurfaceData* surface, const std::string& what) {
    const size_t count = UnmatchedSideCount(surface);
    if (count == 0) return;
    // Refused: the first unmatched side in face order, by directed sides looked up both ways.
    using Side = std::pair<const CVertexData*, const CVertexData*>;
    std::vector<Side> sides;
    sides.reserve(3 * surface->m_FaceArray.size());
    for (const CTriangleData* f : surface->m_FaceArray) {
        for (int k = 0; k < 3; ++k) sides.emplace_back(f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]);
    }
    std::sort(sides.begin(), sides.end());
    // How often a side occurs.
    const auto occurrences = [&sides](const Side& side) {
        const auto range = std::equal_range(sides.begin(), sides.end(), side);
        return range.second - range.first;
    };
    const auto unmatched = [&occurrences](const Side& side) {
        return occurrences(side) != 1 || occurrences({side.second, side.first}) != 1;
    };
    for (const CTriangleData* f : surface->m_FaceArray) {
        for (int k = 0; k < 3; ++k) {
            const Side side{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]};
            if (!unmatched(side)) continue;
            throw CommandError{what + ": the surface is not closed: " + std::to_string(count) +
                               " triangle sides without a matching neighbour, the first from " +
                               Position(side.first) + " to " + Position(side.second)};
        }
    }
}

}  // namespace molvex_volume

namespace {

// The warning for a mesh no analysis can use, with the advice of this road.
void WarnWhenUnusable(const QualitySummary& q, const VolumeOptions& options) {
    molvex_volume::WarnWhenUnusable(q, "volume", options.surface,
                                    options.remeshSize > 0
                                        ? "remesh the surface at a smaller --remesh size"
                                        : "remesh the surface first with --remesh SIZE");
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
    return MeshTetrahedra(surface, {options.gradation, options.optimisationLevel, timeLimit},
                          options.surface);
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

// Refuses, before the mesher runs, an output folder that cannot take the run's files: one
// with a folder in the place of a file, or where a file would replace the input surface.
void CheckOutputFolder(const VolumeOptions& options, const COutputSet& set,
                       const std::string& name) {
    for (const char* ext : kVolumeFiles) {
        const std::string target = set.Target(name + ext);
        const std::string why = set.Blocked(name + ext);
        if (!why.empty()) throw CommandError{"cannot write " + target + ": " + why};
        std::error_code ec;
        if (fs::equivalent(target, options.surface, ec)) {
            throw CommandError{"cannot write " + target +
                               ": it is the surface being meshed; choose another folder with -o"};
        }
    }
}

// The closed surface remeshed at the size asked for by the surface optimiser, which finds the
// sharp edges itself (by its ridge angle) and keeps them as feature lines: the part keeps
// its shape while the input's slivers go. The result must be closed as well.
// Refuses, before any work, a remeshing size single precision cannot resolve or one whose
// tetrahedra would pass the cell limit.
void CheckRemeshSize(const CSurfaceData* surface, const VolumeOptions& options) {
    const MeshExtent extent = ExtentOf({surface});
    try {
        CheckSizeResolved(extent, options.remeshSize, "--remesh");
        CheckCellLimit(EstimateTetrahedra(extent, options.remeshSize), options.maxCells,
                       "tetrahedra", options.remeshSize, "--remesh",
                       TetraSizeFor(extent, options.maxCells));
    } catch (const CommandError& refused) {
        throw CommandError{options.surface + ": " + refused.message};
    }
}

SurfacePtr RemeshSurface(CSurfaceData* surface, const VolumeOptions& options) {
    // Nothing is required: a marked face or edge would keep the input's triangles.
    for (CTriangleData* f : surface->m_FaceArray) {
        f->m_Flag = 0;
        for (CEdgeData* e : f->m_Edge)
            if (e != nullptr) e->m_Flag = 0;
    }
    // Enrichment lets the optimiser split edges down to the size (without it, it only
    // coarsens); the gradation is its own default.
    const CLXPolishParameter parameter(/*enrich*/ true, /*optimisation*/ 3,
                                       /*hausdorffLike*/ false, /*quadraticElements*/ false,
                                       /*gradation*/ 1.3, /*reservedValue*/ 0,
                                       /*targetVertexCount*/ 0, options.remeshSize,
                                       /*removeBadInputElements*/ false);
    SurfacePtr remeshed(CLattixTools::RemeshCSurfaceData(surface, parameter));
    char size[32];
    std::snprintf(size, sizeof size, "%g mm", options.remeshSize);
    if (!remeshed || remeshed->m_FaceArray.empty()) {
        std::string reason;
        CLattixTools::GetLastLattixError(&reason);
        throw CommandError{options.surface + ": the surface cannot be remeshed at " + size +
                           (reason.empty() ? std::string() : ": " + reason)};
    }
    CheckClosed(remeshed.get(), options.surface + " remeshed at " + size);
    std::printf("%s: remeshed at %s: %zu triangles (from %zu)\n", options.surface.c_str(), size,
                remeshed->m_FaceArray.size(), surface->m_FaceArray.size());
    return remeshed;
}

}  // namespace

namespace molvex_volume {

// Writes the run's files as one set: all of them in place, or none.
void WriteVolumeFiles(CSolidDataNew* solid, const std::string& name, COutputSet& set) {
    WriteVolumeFiles(solid, name, set, {kVolumeFiles[0], kVolumeFiles[1], kVolumeFiles[2]});
}

void WriteVolumeFiles(CSolidDataNew* solid, const std::string& name, COutputSet& set,
                      std::initializer_list<const char*> extensions) {
    WriteVolumeFiles(std::vector<CSolidDataNew*>{solid}, name, set, extensions);
}

void WriteVolumeFiles(const std::vector<CSolidDataNew*>& all, const std::string& name,
                      COutputSet& set, std::initializer_list<const char*> extensions,
                      const CSolidDataNew* gmf) {
    const CSolidDataNew& gmfSolid = gmf ? *gmf : *all.front();
    CArray<CSolidDataNew*> every;
    for (CSolidDataNew* s : all) every.Add(s);
    CSolidDataNewImplement tool;
    CArray<int> noSourceIndices;
    const auto write = [&](const std::string& ext, const CString& path) {
        if (ext == ".bdf") return tool.WriteNastranFile(path, every);
        if (ext == ".mesh") return trellis::WriteGmfVolume(gmfSolid, path);
        // The analyses' own file; its BCM3 companion comes only for cells with mirror faces.
        return tool.WritePG3File(path, every, noSourceIndices, true);
    };
    std::string error;
    for (const std::string ext : extensions) {
        const std::string staged = set.Stage(name + ext, &error);
        if (staged.empty()) throw CommandError{error};
        if (!write(ext, CString::FromUtf8(staged)))
            throw CommandError{"cannot write " + set.Target(name + ext)};
    }
    if (!set.Commit(&error)) throw CommandError{error};
}

size_t NonPositiveCells(const CSolidDataNew& solid) {
    size_t count = 0;
    const auto& nodes = *solid.m_VertexDataVector;
    const auto check = [&](const auto& cells, int corners) {
        for (const auto& cell : cells) {
            Vec3f p[8];
            for (int k = 0; k < corners; ++k) p[k] = nodes[size_t(cell.GetNodeIndices()[k])];
            count += trellis::TableCellVolume(p, corners) > 0 ? 0 : 1;
        }
    };
    check(*solid.m_TetrahedralDataVector, 4);
    check(*solid.m_PyramidDataVector, 5);
    check(*solid.m_PrismDataVector, 6);
    check(*solid.m_HexahedralDataVector, 8);
    return count;
}

void MarkPartDomain(CSolidDataNew* solid, int k) {
    solid->m_DomainCode = -k;
    const auto mark = [k](auto* cells) {
        if (!cells) return;
        for (CSolidBasicCell& cell : *cells) {
            cell.m_DomainCode = -k;
            cell.m_Attribute = uint32_t(k);
        }
    };
    mark(solid->m_TetrahedralDataVector);
    mark(solid->m_PyramidDataVector);
    mark(solid->m_PrismDataVector);
    mark(solid->m_HexahedralDataVector);
}

QualitySummary WriteMixedVolumeAndReport(const std::vector<CSolidDataNew*>& parts,
                                         CSolidDataNew* mesh, const std::string& name,
                                         COutputSet& files) {
    WriteVolumeFiles(parts, name, files, {kVolumeFiles[0], kVolumeFiles[1], kVolumeFiles[2]}, mesh);
    std::printf(
        "%s: %zu nodes, %zu prisms, %zu tetrahedra, %zu pyramids, %zu hexahedra in %zu "
        "domains\n",
        name.c_str(), mesh->m_VertexDataVector->size(), mesh->m_PrismDataVector->size(),
        mesh->m_TetrahedralDataVector->size(), mesh->m_PyramidDataVector->size(),
        mesh->m_HexahedralDataVector->size(), parts.size());
    const QualitySummary quality = SummariseQuality(mesh);
    PrintQuality(quality);
    std::printf("cells with non-positive volume: %zu\n", NonPositiveCells(*mesh));
    std::printf("wrote %s, %s and %s\n", files.Target(name + ".bdf").c_str(),
                files.Target(name + ".mesh").c_str(), files.Target(name + ".pg3").c_str());
    return quality;
}

}  // namespace molvex_volume

namespace {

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
    CheckClosed(surface.get(), options.surface);
    clock.Lap(&VolumeTimings::clean);
    if (options.remeshSize > 0) CheckRemeshSize(surface.get(), options);

    COutputSet files(options.folder);
    if (!files.Open()) throw CommandError{"cannot create the output folder " + options.folder};
    const std::string name = fs::path(options.surface).stem().string();
    CheckOutputFolder(options, files, name);

    if (options.remeshSize > 0) {
        surface = RemeshSurface(surface.get(), options);
        clock.Lap(&VolumeTimings::remesh);
    }

    const double timeLimit =
        options.timeLimit >= 0 ? options.timeLimit : DefaultTimeLimit(surface->m_FaceArray.size());
    SolidPtr solid = options.program ? MeshThroughProgram(surface.get(), options, timeLimit)
                                     : MeshInProcess(surface.get(), options, timeLimit);
    MarkPartDomain(solid.get(), 1);
    clock.Lap(&VolumeTimings::mesh);

    WriteVolumeFiles(solid.get(), name, files);
    clock.Lap(&VolumeTimings::write);

    std::printf("%s: %zu nodes, %zu tetrahedra\n", options.surface.c_str(),
                solid->m_VertexDataVector->size(), solid->m_TetrahedralDataVector->size());
    const QualitySummary quality = SummariseQuality(solid.get());
    PrintQuality(quality);
    std::printf("wrote %s, %s and %s\n", files.Target(name + ".bdf").c_str(),
                files.Target(name + ".mesh").c_str(), files.Target(name + ".pg3").c_str());
    WarnWhenUnusable(quality, options);
    clock.Lap(&VolumeTimings::report);
    return 0;
}

}  // namespace

int RunVolumeCommand(int argc, char** argv, VolumeTimings* timings) {
    // The cell kind chooses the road; the tetrahedral one goes on without the option.
    std::vector<char*> args(argv, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--cells") != 0) continue;
        const char* kind = i + 1 < args.size() ? args[i + 1] : "";
        if (std::strcmp(kind, "hexa") == 0) return RunHexaVolumeCommand(argc, argv);
        if (std::strcmp(kind, "layers") == 0 || std::strcmp(kind, "extrude") == 0)
            return RunLayerVolumeCommand(argc, argv);
        if (std::strcmp(kind, "tetra") != 0) {
            std::fprintf(stderr, "%s", kVolumeUsage);
            return 2;
        }
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        --i;
    }
    argc = int(args.size());
    argv = args.data();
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
