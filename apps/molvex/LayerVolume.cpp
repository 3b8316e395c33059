#include "LayerVolume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OutputSet.h"
#include "TerminalView.h"
#include "VolumeShared.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

const char kLayerVolumeUsage[] =
    "usage: molvex volume SURFACE --cells layers [--layers N] [--first-height MM] "
    "[--progression G] [--layer-mesher hybrid|cell] [--program] [--gradation G] [-o DIR] "
    "[--yes|--no]\n";
const char kExtrudeVolumeUsage[] =
    "usage: molvex volume SURFACE --cells extrude --first-height MM [-o DIR] [--yes|--no]\n";

namespace {

namespace fs = std::filesystem;
using namespace molvex_volume;

struct LayerOptions {
    std::string surface;
    std::string folder = ".";
    bool extrude = false;
    int layers = 3;
    double firstHeight = 0;  // millimetres; 0: a tenth of the mean triangle side
    double progression = 1.2;
    double gradation = 1.05;
    bool cellMesher = false;
    bool program = false;
    bool answerYes = false;
    bool heightGiven = false;
};

// The number in text when it is one whole number within [low, high]; false otherwise.
bool ReadNumber(const char* text, double low, double high, bool lowOpen, double* value) {
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(x) || x > high || x < low ||
        (lowOpen && x == low))
        return false;
    *value = x;
    return true;
}

// The options the extrusion program has no use for: it always grows two layers, the second
// 1.2 times the first, and is a program already.
bool IgnoredByExtrusion(const std::string& arg) {
    return arg == "--layers" || arg == "--progression" || arg == "--layer-mesher" ||
           arg == "--program" || arg == "--gradation";
}

// Parses the arguments; false (with a message printed) for a wrong one.
bool ParseOptions(int argc, char** argv, LayerOptions& o) {
    bool heightGiven = false;
    const auto refuse = [](const char* what) {
        std::fprintf(stderr, "molvex volume: %s\n", what);
        return false;
    };
    for (int i = 0; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--cells") == 0)
            o.extrude = std::strcmp(argv[i + 1], "extrude") == 0;
    const char* usage = o.extrude ? kExtrudeVolumeUsage : kLayerVolumeUsage;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double x = 0;
        if (o.extrude && IgnoredByExtrusion(arg)) {
            std::fprintf(stderr,
                         "molvex volume: %s does not apply to --cells extrude (its program always "
                         "grows two layers, the second 1.2 times the first)\n",
                         arg.c_str());
            return false;
        }
        if (arg == "--cells" && hasValue) {
            ++i;
        } else if (arg == "-o" && hasValue) {
            o.folder = argv[++i];
        } else if (arg == "--layers" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 50, false, &x) || x != std::floor(x))
                return refuse("the number of layers must be a whole number from 1 to 50");
            o.layers = int(x);
        } else if (arg == "--first-height" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 1e6, true, &o.firstHeight))
                return refuse("the first layer's height must be a number of millimetres above 0");
            heightGiven = true;
        } else if (arg == "--progression" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 3, false, &o.progression))
                return refuse("the progression must be a number from 1 to 3");
        } else if (arg == "--gradation" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 1e6, false, &o.gradation))
                return refuse("the gradation must be a number >= 1");
        } else if (arg == "--layer-mesher" && hasValue) {
            const std::string mesher = argv[++i];
            if (mesher != "hybrid" && mesher != "cell")
                return refuse("the layer mesher must be hybrid or cell");
            o.cellMesher = mesher == "cell";
        } else if (arg == "--program") {
            // The hybrid mesher has no program: the cell mesher's runs.
            o.program = o.cellMesher = true;
        } else if (arg == "--yes" || arg == "--no") {
            o.answerYes = arg == "--yes";
        } else if (!arg.empty() && arg[0] != '-' && o.surface.empty()) {
            o.surface = arg;
        } else {
            std::fprintf(stderr, "%s", usage);
            return false;
        }
    }
    if (o.surface.empty() || (o.extrude && !heightGiven)) {
        std::fprintf(stderr, "%s", usage);
        return false;
    }
    o.heightGiven = heightGiven;
    return true;
}

// Mean side length of the surface's triangles.
double MeanEdge(const CSurfaceData* surface) {
    double sum = 0;
    size_t count = 0;
    for (const CTriangleData* f : surface->m_FaceArray)
        for (int k = 0; k < 3; ++k, ++count) {
            const Vec3f d = f->m_Vertex[k]->m_Position - f->m_Vertex[(k + 1) % 3]->m_Position;
            sum += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }
    return count == 0 ? 0 : sum / double(count);
}

// The hybrid mesher's record: global heights, a tetrahedral core, collisions lowered.
CLXHybridParameter HybridParameter(const LayerOptions& o) {
    CLXHybridParameter p{};
    p.boundaryLayerGeometricProgression = o.progression;
    p.boundaryLayerGlobalInitialHeight = o.firstHeight;
    p.boundaryLayerSizeMode = "global";
    p.collisionMode = 0;
    p.elementGeneration = 0;
    p.gradation = o.gradation;
    p.normalDirection = 1;
    p.numberOfBoundaryLayers = o.layers;
    return p;
}

// The cell mesher's record: in process one constraint per face tag; the program reads the
// global fields.
CLXPlyflowParameter CellParameter(const LayerOptions& o, const CSurfaceData* surface) {
    CLXPlyflowParameter p{};
    p.boundaryLayer = true;
    p.boundaryLayerSizeMode = o.program ? "global" : "local";
    p.boundaryLayerNumber = p.boundaryLayerNumberMax = o.layers;
    p.boundaryLayerInitialHeight = o.firstHeight;
    p.boundaryLayerProgression = o.progression;
    p.gradation = o.gradation;
    std::set<int32_t> tags;
    for (const CTriangleData* f : surface->m_FaceArray) tags.insert(std::max(f->m_CadFaceTag, 1));
    if (!o.program)
        for (int32_t tag : tags)
            p.faceLayerConstraints.push_back(
                {tag, false, o.firstHeight, o.progression, 0.0, o.layers, 0});
    return p;
}

// Per node of the mesh: 1 where it is a vertex of the surface (the meshers keep them exactly).
std::vector<char> SurfaceNodes(const CSurfaceData* surface, const CSolidDataNew& mesh) {
    std::set<std::array<double, 3>> onSurface;
    for (const CVertexData* v : surface->m_VertexArray)
        onSurface.insert({v->m_Position.x, v->m_Position.y, v->m_Position.z});
    std::vector<char> is;
    for (const Vec3f& p : *mesh.m_VertexDataVector)
        is.push_back(onSurface.count({p.x, p.y, p.z}) > 0 ? 1 : 0);
    return is;
}

// The least and largest first-layer height of the mesh: over the layer cells whose one end
// lies on the surface and the other off it, each side edge's length across the base (its part
// along the base's normal, so that a stack leaning at a corner counts as high as it stands).
// {0, 0} when no such cell is found.
std::pair<double, double> FirstHeights(const CSurfaceData* surface, const CSolidDataNew& mesh) {
    const std::vector<char> onSurface = SurfaceNodes(surface, mesh);
    const std::vector<Vec3f>& nodes = *mesh.m_VertexDataVector;
    const auto isSurface = [&](int32_t n) { return onSurface[size_t(n)] != 0; };
    double least = 0, largest = 0;
    bool any = false;
    const auto sides = [&](const auto& cells, int corners) {
        // The two ends hold corners 0.. and half..; side edges join corner k of each.
        const int half = corners / 2;
        for (const auto& cell : cells) {
            const int32_t* n = cell.GetNodeIndices();
            int onFirst = 0, onSecond = 0;
            for (int k = 0; k < half; ++k) {
                onFirst += isSurface(n[k]) ? 1 : 0;
                onSecond += isSurface(n[k + half]) ? 1 : 0;
            }
            if (!((onFirst == half && onSecond == 0) || (onSecond == half && onFirst == 0)))
                continue;
            const int base = onFirst == half ? 0 : half, top = half - base;
            Vec3f normal(0, 0, 0);  // Newell's normal of the base
            for (int k = 0; k < half; ++k)
                normal = normal +
                         nodes[size_t(n[base + k])].cross(nodes[size_t(n[base + (k + 1) % half])]);
            if (normal.normalize() == 0) continue;
            for (int k = 0; k < half; ++k) {
                const double h =
                    std::abs((nodes[size_t(n[top + k])] - nodes[size_t(n[base + k])]).dot(normal));
                least = any ? std::min(least, h) : h;
                largest = any ? std::max(largest, h) : h;
                any = true;
            }
        }
    };
    if (mesh.m_PrismDataVector) sides(*mesh.m_PrismDataVector, 6);
    if (mesh.m_HexahedralDataVector) sides(*mesh.m_HexahedralDataVector, 8);
    return {least, largest};
}

// One warning line when the mesher lowered the first layer below the height asked (where
// opposite walls come close): the height asked and the range used.
void WarnWhenLowered(const CSurfaceData* surface, const CSolidDataNew& mesh,
                     const LayerOptions& o) {
    const auto [least, largest] = FirstHeights(surface, mesh);
    if (!(largest > 0) || !(least < o.firstHeight * (1 - 1e-3))) return;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "molvex volume: warning: %s: the first layer is lowered where walls come close: "
                 "%.3g mm %s, %.3g to %.3g mm used\n",
                 o.surface.c_str(), o.firstHeight, o.heightGiven ? "asked" : "by default", least,
                 largest);
}

// One warning line when vertices of the surface stand under no layer cell (the mesher closes
// the layers onto a vertex where the surface turns too sharply for them): how many, the first.
void WarnWhenBare(const CSurfaceData* surface, const CSolidDataNew& mesh, const std::string& what) {
    std::vector<char> bare = SurfaceNodes(surface, mesh);
    const auto layered = [&](const auto* cells, int corners) {
        if (!cells) return;
        for (const auto& cell : *cells)
            for (int k = 0; k < corners; ++k) bare[size_t(cell.GetNodeIndices()[k])] = 0;
    };
    layered(mesh.m_PrismDataVector, 6);
    layered(mesh.m_HexahedralDataVector, 8);
    const size_t count = size_t(std::count(bare.begin(), bare.end(), 1));
    if (count == 0) return;
    const Vec3f& p =
        (*mesh.m_VertexDataVector)[size_t(std::find(bare.begin(), bare.end(), 1) - bare.begin())];
    std::fflush(stdout);
    std::fprintf(stderr,
                 "molvex volume: warning: %s: %zu vertices of the surface have no layers where it "
                 "turns too sharply for them, the first at (%g, %g, %g)\n",
                 what.c_str(), count, p.x, p.y, p.z);
}

// The layers of the closed surface, by the road the options choose; a program's own reason
// for a failure arrives in `view`'s message box.
SolidPtr MeshLayers(CSurfaceData* surface, const LayerOptions& o, const CTerminalView& view) {
    SolidPtr solid;
    const std::string before = view.LastMessageBox();
    const auto programReason = [&] {
        return view.LastMessageBox() != before ? view.LastMessageBox() : std::string();
    };
    if (o.extrude) {
        CDataProjectSolidTool::WhenProgramStart();
        const CString base = CDataProjectSolidTool::GetExecuteName();
        if (base.IsEmpty()) throw CommandError{"no work file name is free in the work folder"};
        if (CDataProjectSolidTool::SaveMeshFile(surface, base) != 1) {
            CDataProjectSolidTool::DeleteusedFile(base);
            throw CommandError{"cannot write the extrusion program's input " + base.ToUtf8() +
                               ".mesh"};
        }
        solid.reset(CDataProjectSolidTool::ExecutePressa3(base, o.firstHeight));
        if (!solid) {
            const std::string reason = programReason();
            throw CommandError{o.surface + ": the extrusion program gave no layers" +
                               (reason.empty() ? " (it could not be started, was stopped, or its "
                                                 "result was refused)"
                                               : ": " + reason)};
        }
        return solid;
    }
    // A pure triangle surface is first turned to agree with its tetrahedral skin.
    surface->m_bNormalCheck = 1;
    if (o.program)
        solid.reset(CLattixTools::TransformTriQuadrangleToPlyflow_Execute(
            surface, CellParameter(o, surface)));
    else if (o.cellMesher)
        solid.reset(
            CLattixTools::TransformTriQuadrangleToPlyflow(surface, CellParameter(o, surface)));
    else
        solid.reset(CLattixTools::TransformTriQuadrangleToHybrid(surface, HybridParameter(o)));
    if (!solid) {
        std::string reason;
        if (o.program)
            reason = programReason();
        else
            CLattixTools::GetLastLattixError(&reason);
        throw CommandError{o.surface + ": the boundary-layer " +
                           (o.program ? "mesher's program" : "mesher") + " gave no mesh" +
                           (reason.empty() ? std::string() : ": " + reason)};
    }
    return solid;
}

int Run(LayerOptions options) {
    CTerminalView view(stderr, options.answerYes);
    view.Install();
    // 1. The surface read, cleaned and checked closed.
    view.Hold();
    SurfacePtr surface = ReadSurface(options.surface);
    view.Release(true);
    CleanSurface(surface.get());
    CheckClosed(surface.get(), options.surface);
    if (options.firstHeight == 0) options.firstHeight = 0.1 * MeanEdge(surface.get());
    // 2. The output folder, refused before meshing when it cannot take the files.
    std::error_code ec;
    COutputSet files(options.folder);
    if (!files.Open()) throw CommandError{"cannot create the output folder " + options.folder};
    const std::string name = fs::path(options.surface).stem().string();
    for (const char* ext : kVolumeFiles) {
        const std::string why = files.Blocked(name + ext);
        if (!why.empty())
            throw CommandError{"cannot write " + files.Target(name + ext) + ": " + why};
        if (fs::equivalent(files.Target(name + ext), options.surface, ec))
            throw CommandError{"cannot write " + files.Target(name + ext) +
                               ": it is the surface being meshed; choose another folder with -o"};
    }
    // 3. The mesh.
    view.Hold();
    SolidPtr mesh;
    try {
        mesh = MeshLayers(surface.get(), options, view);
    } catch (const CommandError&) {
        view.Release(false);
        throw;
    }
    view.Release(true);
    if (mesh->m_PrismDataVector->empty() && mesh->m_HexahedralDataVector->empty())
        throw CommandError{options.surface + ": the mesh holds no layer cell"};
    // 4. The files, then the summary.
    MarkPartDomain(mesh.get(), 1);
    const QualitySummary quality = WriteMixedVolumeAndReport({mesh.get()}, mesh.get(), name, files);
    WarnWhenLowered(surface.get(), *mesh, options);
    WarnWhenBare(surface.get(), *mesh, options.surface);
    WarnWhenUnusable(quality, "volume", options.surface,
                     "flat triangles of the surface make flat core cells: give it a surface "
                     "without slivers, as molvex surface writes from the CAD part");
    return 0;
}

}  // namespace

int RunLayerVolumeCommand(int argc, char** argv) {
    LayerOptions options;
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
