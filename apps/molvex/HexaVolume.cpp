/*
 * Turns one or more closed surfaces into a hexahedral volume mesh. The arguments become an options
 * record, and Run then reads the surfaces, fixes the cube edge, and refuses bad sizes and
 * unwritable outputs before the costly meshing. Meshing goes through library calls or an external
 * program; both roads fill the same owning list of solids. Those solids are put in surface order,
 * marked with their domains, combined and written out. Failures travel as CommandError exceptions
 * up to the command function, which prints them and picks the exit status.
 */
#include "HexaVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CellEstimate.h"
#include "OutputSet.h"
#include "TerminalView.h"
#include "VolumeShared.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

const char kHexaVolumeUsage[] =
    "usage: molvex volume SURFACE... --cells hexa [--size MM] [--max-cells N] [--program] "
    "[-o DIR] [--yes|--no]\n";

namespace {

namespace fs = std::filesystem;
using namespace molvex_volume;

// Filled by ParseOptions and read-only afterwards. The order of the surfaces matters twice: it
// fixes the domain tags, and the first path gives the output files their name and leads most error
// messages.
struct HexaOptions {
    std::vector<std::string> surfaces;  // surface k is domain k, tag k + 1
    std::string folder = ".";
    double size = 0;  // millimetres; 0: the mean edge length of the input triangles
    double maxCells = kDefaultMaxCells;
    bool program = false;
    bool answerYes = false;
};

// Parses the arguments; false (with a message printed) for a wrong one.
bool ParseOptions(int argc, char** argv, HexaOptions& options) {
    // Options that take a value advance the index themselves. One that stands last without its
    // value fails its hasValue test, matches no later branch because of its leading dash, and ends
    // in the usage message.
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Only the value "hexa" is accepted here; with another one the flag falls through to the
        // usage message.
        if (arg == "--cells" && hasValue && std::string(argv[i + 1]) == "hexa") {
            ++i;
        } else if (arg == "-o" && hasValue) {
            options.folder = argv[++i];
        } else if (arg == "--size" && hasValue) {
            char* end = nullptr;
            options.size = std::strtod(argv[++i], &end);
            // Rejects text with no number, trailing characters ("5mm" stops at the first m) and
            // values above 1e6, infinity included. The negated comparison also catches NaN, which
            // a plain "size <= 0" would let through.
            if (end == argv[i] || *end != '\0' || !(options.size > 0.0) || options.size > 1e6) {
                std::fprintf(stderr,
                             "molvex volume: the size must be a number of millimetres "
                             "above 0\n");
                return false;
            }
        } else if (arg == "--max-cells" && hasValue) {
            if (!ParseVolumeMaxCells(argv[++i], options.maxCells)) return false;
        } else if (arg == "--program") {
            options.program = true;
        } else if (arg == "--yes" || arg == "--no") {
            // With both flags given, the later one wins.
            options.answerYes = arg == "--yes";
        } else if (!arg.empty() && arg[0] != '-') {
            options.surfaces.push_back(arg);
        } else {
            std::fprintf(stderr, "%s", kHexaVolumeUsage);
            return false;
        }
    }
    if (options.surfaces.empty()) {
        std::fprintf(stderr, "%s", kHexaVolumeUsage);
        return false;
    }
    return true;
}

// Mean side length of the triangles of every surface.
double MeanEdge(const std::vector<SurfacePtr>& surfaces) {
    // Walks the three sides of each triangle, so a side shared by two triangles counts once for
    // each. A single triangle with sides 3, 4 and 5 gives 12 / 3 = 4.
    double sum = 0;
    size_t count = 0;
    for (const SurfacePtr& s : surfaces) {
        for (const CTriangleData* f : s->m_FaceArray) {
            for (int k = 0; k < 3; ++k) {
                const Vec3f d = f->m_Vertex[k]->m_Position - f->m_Vertex[(k + 1) % 3]->m_Position;
                sum += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                ++count;
            }
        }
    }
    // Without triangles there is nothing to divide by, and the result is 0.
    return count == 0 ? 0 : sum / double(count);
}

// The mesher's record: a uniform cube edge, every region the surface encloses that borders
// the outside (inner voids stay empty).
CLXHexaOptParameter Parameter(double size) {
    CLXHexaOptParameter p{};
    p.componentsMode = 1;
    p.minSize = p.maxSize = float(size);
    p.manifoldGeometry = false;
    p.tagsMode = 2;
    p.boundaryLayerSizeMode = "global";
    p.elementOrder = 0;
    p.computeRidges = true;
    p.recoverSharpAngles = true;
    p.ridgeAngle = 45.0f;
    return p;
}

// The solids of one run; freed with it.
struct Solids {
    // The list owns its solids: whatever a meshing road adds is deleted when the run ends, also
    // when an exception ends it. Pointers taken from the list must not outlive this object.
    CArray<CSolidDataNew*> list;
    ~Solids() {
        for (int i = 0; i < list.GetSize(); ++i) DeleteSolidDataNew(list[i], true);
    }
};

// The mesher's solids, one per domain, in the order of the surfaces, each marked with its
// surface's domain by the rule every road follows. The mesher tags a domain's cells with its
// surface's place (from 1); a solid without a tag in range keeps its place in the list.
std::vector<CSolidDataNew*> PartsInSurfaceOrder(Solids& solids, size_t surfaces) {
    std::vector<std::pair<int, CSolidDataNew*>> tagged;
    for (int i = 0; i < solids.list.GetSize(); ++i) {
        CSolidDataNew* solid = solids.list[i];
        // The place in the list is the fallback. With two surfaces, solids whose first cells carry
        // 2 and 1 get tags 2 and 1 and are swapped by the sort; a first cell carrying 0 or 3
        // leaves the solid its place.
        int tag = i + 1;
        if (solid->m_HexahedralDataVector && !solid->m_HexahedralDataVector->empty()) {
            // Only the first cell is looked at, which relies on all cells of one solid sharing a
            // domain.
            const uint32_t first = solid->m_HexahedralDataVector->front().m_Attribute;
            if (first >= 1 && first <= surfaces) tag = int(first);
        }
        tagged.emplace_back(tag, solid);
    }
    // Solids with equal tags keep their order from the list, so the result is repeatable.
    std::stable_sort(tagged.begin(), tagged.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CSolidDataNew*> parts;
    for (const auto& [tag, solid] : tagged) {
        MarkPartDomain(solid, tag);
        parts.push_back(solid);
    }
    return parts;
}

// The in-process road.
void MeshInProcess(CArray<CSurfaceData*>& surfaces, double size, Solids& solids) {
    std::vector<LXSizemapData> noSizes;
    CLXHexaOptParameter parameter = Parameter(size);
    if (surfaces.GetSize() == 1) {
        CSolidDataNew* solid =
            CLattixTools::TransformTriangleToCubix(surfaces[0], noSizes, parameter);
        if (solid == nullptr) {
            // The sign is dropped and the last six decimal digits are kept as the message number:
            // -2000123 becomes 123.
            const int number = std::abs(CLattixTools::GetLastLattixError(nullptr)) % 1000000;
            throw CommandError{CLattixTools::GetCubixErrorMsg(number).ToUtf8()};
        }
        solids.list.Add(solid);
        return;
    }
    int nodes = 0, faces = 0;
    std::vector<CSolidSubDomainData> subdomains;
    // The merged surface belongs to this function and is freed on return; the subdomains list
    // passed here goes on to the mesher with it.
    SurfacePtr merged(CDataProjectSolidTool::CreateMesh_Cubix_RemoveOverlapRegion(
        surfaces, CString(), nullptr, nodes, faces, noSizes, subdomains));
    // The multi-domain call reports through this field of the record, not through
    // GetLastLattixError, so it starts at 0 and is read after the call.
    parameter.lastErrorNumber = 0;
    const std::vector<CSolidDataNew*> made =
        CLattixTools::TransformTriangleToCubix_Multi(merged.get(), noSizes, parameter, subdomains);
    // Handing the solids over at once makes the list responsible for freeing them.
    for (CSolidDataNew* solid : made) solids.list.Add(solid);
    if (made.empty())
        throw CommandError{CLattixTools::GetCubixErrorMsg(parameter.lastErrorNumber).ToUtf8()};
}

// The program road: the input under a claimed work name, the program, its result.
void MeshThroughProgram(CArray<CSurfaceData*>& surfaces, double size, CTerminalView& view,
                        Solids& solids) {
    CDataProjectSolidTool::WhenProgramStart();
    const CString base = CDataProjectSolidTool::GetExecuteName();
    if (base.IsEmpty()) throw CommandError{"no work file name is free in the work folder"};
    int nodes = 0, faces = 0;
    const int written =
        surfaces.GetSize() == 1
            ? CDataProjectSolidTool::SaveMeshBFile_Cubix(surfaces, base, nullptr, nodes, faces)
            : CDataProjectSolidTool::SaveMeshBFile_Cubix_RemoveOverlapRegion(surfaces, base,
                                                                             nullptr, nodes, faces);
    if (written != 1) {
        // The work files under this name are removed before the error leaves the function.
        CDataProjectSolidTool::DeleteusedFile(base);
        throw CommandError{"cannot write the hexahedral program's input " + base.ToUtf8() +
                           ".meshb"};
    }
    char options[96];
    // Equal limits ask for uniform cubes. %g keeps six significant digits, so 1.23456789 is passed
    // as 1.23457; two such numbers fit the buffer easily.
    std::snprintf(options, sizeof options, "-v 1 --max_size %g --min_size %g", size, size);
    // Remembered so that a failure can be told apart: if the last message box changed during the
    // call, its text becomes the error, otherwise the general sentence does.
    const std::string before = view.LastMessageBox();
    if (!CDataProjectSolidTool::ExecuteCubix2012(base, solids.list, CString::FromUtf8(options))) {
        throw CommandError{view.LastMessageBox() == before
                               ? "the hexahedral program gave no volume mesh (it could not be "
                                 "started, or its result was refused)"
                               : view.LastMessageBox()};
    }
}

// Returns 0 or throws. The order is deliberate: cheap refusals come first, meshing next, and the
// mesh files are written only once a combined mesh with hexahedra exists.
int Run(const HexaOptions& options) {
    CTerminalView view(stderr, options.answerYes);
    view.Install();
    // 1. Every surface read, cleaned and checked closed.
    std::vector<SurfacePtr> owned;
    // Borrowed pointers for the library calls; the surfaces stay owned by the vector above, which
    // has to live as long as this array is used.
    CArray<CSurfaceData*> surfaces;
    for (const std::string& path : options.surfaces) {
        view.Hold();
        owned.push_back(ReadSurface(path));
        view.Release(true);
        // Cleaning comes before the closedness check, so the check judges the surface that will
        // really be meshed.
        CleanSurface(owned.back().get());
        CheckClosed(owned.back().get(), path);
        surfaces.Add(owned.back().get());
    }
    const double size = options.size > 0 ? options.size : MeanEdge(owned);
    // The grid is known before meshing: a size it cannot be made at is refused now.
    std::vector<const CSurfaceData*> given;
    for (const SurfacePtr& s : owned) given.push_back(s.get());
    const MeshExtent extent = ExtentOf(given);
    // Names the origin of the size for a refusal, since the user may never have typed one.
    const std::string option = options.size > 0 ? "--size" : "the mean triangle side; --size";
    try {
        CheckSizeResolved(extent, size, option);
        // Cell counts grow with the cube of the refinement: halving the edge gives roughly eight
        // times as many hexahedra.
        CheckCellLimit(EstimateHexahedra(extent, size), options.maxCells, "hexahedra", size,
                       "--size", HexaSizeFor(extent, options.maxCells));
    } catch (const CommandError& refused) {
        throw CommandError{options.surfaces.front() + ": " + refused.message};
    }
    // 2. The output folder, refused before meshing when it cannot take the files.
    std::error_code ec;
    COutputSet files(options.folder);
    if (!files.Open()) throw CommandError{"cannot create the output folder " + options.folder};
    // "parts/block.stl" gives "block", to which each extension is added.
    const std::string name = fs::path(options.surfaces.front()).stem().string();
    for (const char* ext : kVolumeFiles) {
        const std::string why = files.Blocked(name + ext);
        if (!why.empty())
            throw CommandError{"cannot write " + files.Target(name + ext) + ": " + why};
        // Compares the files themselves, not their spelling, so a relative path or a link to an
        // input is caught too. For a target that does not exist yet the call sets the error code
        // and returns false, which lets it pass.
        for (const std::string& path : options.surfaces)
            if (fs::equivalent(files.Target(name + ext), path, ec))
                throw CommandError{"cannot write " + files.Target(name + ext) +
                                   ": it is a surface being meshed; choose another folder with -o"};
    }
    // 3. The mesh, one solid per domain, each cell carrying its domain's tag.
    Solids solids;
    view.Hold();
    try {
        if (options.program)
            MeshThroughProgram(surfaces, size, view, solids);
        else
            MeshInProcess(surfaces, size, solids);
    } catch (const CommandError& error) {
        // The view is released on the failure path as well, with false instead of true, before the
        // error goes on with the first surface's path in front.
        view.Release(false);
        throw CommandError{options.surfaces.front() + ": " + error.message};
    }
    view.Release(true);
    // Has to run before the combination, because it marks the very solids that Combine_Solid reads
    // next. It returns a sorted copy of the pointers; the list keeps its own order and ownership.
    const std::vector<CSolidDataNew*> parts = PartsInSurfaceOrder(solids, options.surfaces.size());
    CSolidDataNewImplement tool;
    SolidPtr mesh(tool.Combine_Solid(solids.list, false));
    if (!mesh || !mesh->m_HexahedralDataVector || mesh->m_HexahedralDataVector->empty())
        throw CommandError{options.surfaces.front() + ": the mesh holds no hexahedron"};
    // The combination leaves out the vectors of kinds without cells; the summary reads all.
    if (!mesh->m_TetrahedralDataVector)
        mesh->m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>;
    if (!mesh->m_PyramidDataVector) mesh->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
    if (!mesh->m_PrismDataVector) mesh->m_PrismDataVector = new std::vector<CPrismDataNew>;
    // 4. The files, then the summary.
    const QualitySummary quality = WriteMixedVolumeAndReport(parts, mesh.get(), name, files);
    // A warning about quality does not change the exit status; the files are already written.
    WarnWhenUnusable(quality, "volume", options.surfaces.front(),
                     "a smaller --size follows the walls more closely");
    return 0;
}

}  // namespace

// Returns 2 for wrong arguments, 1 after printing a failure, and otherwise what Run returns.
// Standard exceptions, such as those thrown by the filesystem calls or by a failed allocation, are
// reported the same way as the command's own errors.
int RunHexaVolumeCommand(int argc, char** argv) {
    HexaOptions options;
    if (!ParseOptions(argc, argv, options)) return 2;
    try {
        return Run(options);
    } catch (const CommandError& error) {
        std::fprintf(stderr, "molvex volume: %s\n", error.message.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "molvex volume: %s\n", error.what());
    }
    return 1;
}
