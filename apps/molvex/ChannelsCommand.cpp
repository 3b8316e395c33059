#include "ChannelsCommand.h"

#include <Standard_Failure.hxx>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ChannelNetwork.h"
#include "ChannelShared.h"
#include "ChannelsMould.h"
#include "OutputSet.h"
#include "VolumeShared.h"
#include "facade/internal/RunnerRoad.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"

const char kChannelsUsage[] =
    "usage: molvex channels LINES.bea [-o DIR] [--layers L (integer >= 1)] "
    "[--ring-cut R (integer 6 to 72)] [--size-ratio S (-1, or 0.2 to 4)] [--junction 1|2] "
    "[--mould BLOCK ...]\n";

namespace {

namespace fs = std::filesystem;
using molvex_volume::CommandError;
using molvex_volume::SolidPtr;
using namespace molvex_channels;

struct ChannelsOptions {
    std::string lines;
    std::string folder = ".";
    /// Junction 0: the solid-pipe road; 1 or 2: the runner road with that junction variant.
    PipeOptions pipe;
    /// Closed block surfaces the channels are joined to, in option order.
    std::vector<std::string> moulds;
};

// Parses the arguments; false for anything the request would have to clamp or refuse.
bool ParseOptions(int argc, char** argv, ChannelsOptions& options) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        bool good = true;
        const OptionTaken taken =
            ParsePipeOption(arg, hasValue ? argv[i + 1] : nullptr, options.pipe);
        if (taken != OptionTaken::kNotPipeOption) {
            good = taken == OptionTaken::kTaken;
            ++i;
        } else if (arg == "-o" && hasValue) {
            options.folder = argv[++i];
        } else if (arg == "--mould" && hasValue) {
            options.moulds.push_back(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && options.lines.empty()) {
            options.lines = arg;
        } else {
            good = false;
        }
        if (!good) return false;
    }
    return !options.lines.empty();
}

// The channel solid from the request, on the runner road when a junction variant is asked
// for (`road` then says what of the nodes got cells); CommandError naming why there is none.
SolidPtr MeshChannels(IGES_GUI& gui, const ChannelsOptions& options, CRequestView& view,
                      facade_internal::RunnerRoadReport& road) {
    view.Hold();
    SolidPtr solid;
    try {
        if (options.pipe.junction != 0) {
            facade_internal::RunnerRoadSettings settings;
            settings.sizeRatio = options.pipe.sizeRatio;
            settings.layerCount = options.pipe.layers;
            settings.ringCutNumber = options.pipe.ringCut;
            settings.sectionCountA = kSectionCountA;
            settings.sectionCountB = kSectionCountB;
            settings.junctionVariant = JunctionVariant(options.pipe.junction);
            solid.reset(facade_internal::MeshRunnerRoad(settings, road));
        } else {
            solid.reset(gui.BuildVolumeLinesToSolidPiples_Vexel(
                CString::FromUtf8(options.lines), options.pipe.sizeRatio, options.pipe.layers,
                options.pipe.ringCut, kSectionCountA, kSectionCountB));
        }
    } catch (const Standard_Failure& failure) {
        view.Release(false);
        throw CommandError{options.lines +
                           ": the geometry kernel failed: " + failure.GetMessageString()};
    }
    if (!solid) {
        view.Release(false);
        // The runner road gives the builder the request's settings before its clean-up.
        CleanUp cleanUp;
        if (options.pipe.junction != 0) cleanUp.settings = &options.pipe;
        throw CommandError{options.lines + ": " + Refusal(view, cleanUp)};
    }
    view.Release(true);
    return solid;
}

// What of the network got cells on the runner road: the lines by their middles, the nodes as
// the road reports them (it names nodes by the cleaned-up network's positions).
Coverage CheckRoadCoverage(const CSolidDataNew& solid, const ChannelNetwork& network,
                           const facade_internal::RunnerRoadReport& road) {
    Coverage coverage = CheckCoverage(solid, network, false);
    for (const facade_internal::RunnerRoadGap& gap : road.gaps) {
        const std::string at = Describe({gap.position.x, gap.position.y, gap.position.z});
        coverage.gaps.push_back(
            gap.plainBend ? "plain bend at " + at + " left open: its rings could not be aligned"
                          : "connector node at " + at + " has no cells: " + gap.why);
    }
    return coverage;
}

// The plain bends the runner road left open.
size_t OpenPlainBends(const facade_internal::RunnerRoadReport& road) {
    return static_cast<size_t>(std::count_if(road.gaps.begin(), road.gaps.end(),
                                             [](const auto& gap) { return gap.plainBend; }));
}

int Run(const ChannelsOptions& options) {
    CRequestView view;
    view.Install();
    // The model holds the lines until the end: the curvature refusal reads them again.
    IGES_GUI gui;
    // 1. The lines, and the output folder, are refused before any progress line.
    view.Hold();
    ReadLines(gui, options.lines);
    MouldBlocks blocks = ReadMouldBlocks(options.moulds);
    view.Release(true);
    COutputSet files(options.folder);
    if (!files.Open()) throw CommandError{options.folder + ": cannot create the output folder"};
    const std::string name = fs::path(options.lines).stem().string();
    std::vector<std::string> outputs = MouldFileNames(name, blocks.surfaces.size());
    outputs.insert(outputs.begin(), {name + ".pg3", name + ".mesh"});
    for (const std::string& file : outputs) {
        const std::string why = files.Blocked(file);
        if (!why.empty()) throw CommandError{"cannot write " + files.Target(file) + ": " + why};
    }

    // 2. The network as read.
    const ChannelNetwork network = DescribeNetwork();
    std::fprintf(stderr, "reading %s: %d volume lines\n", options.lines.c_str(),
                 VolumeLineTable.GetSize());
    std::fprintf(stderr,
                 "network: %zu nodes, %d junctions of three or more ends, %d bends, %d routes\n",
                 network.nodes.size(), network.junctions, network.bends, network.routes);

    // 3. The channel solid, and what of the network got cells.
    facade_internal::RunnerRoadReport road;
    SolidPtr solid = MeshChannels(gui, options, view, road);
    const Coverage coverage = options.pipe.junction != 0 ? CheckRoadCoverage(*solid, network, road)
                                                         : CheckCoverage(*solid, network);
    std::fprintf(stderr, "lines meshed: %d of %zu\n", coverage.linesMeshed,
                 network.lineMiddles.size());
    if (options.pipe.junction != 0) {
        std::fprintf(stderr, "connectors meshed: %d of %d bends, %d of %d junctions\n",
                     road.connectors.bendsBuilt, road.connectors.bends,
                     road.connectors.junctionsBuilt, road.connectors.junctions);
        if (!road.connectors.plainBends.empty())
            std::fprintf(stderr, "plain bends aligned: %zu of %zu\n",
                         road.connectors.plainBends.size() - OpenPlainBends(road),
                         road.connectors.plainBends.size());
    } else {
        std::fprintf(stderr, "connectors meshed: %d of %d connector nodes\n",
                     coverage.connectorsMeshed, coverage.connectors);
    }
    // The first line or node without cells says where the network was lost.
    if (CellCount(*solid) == 0)
        throw CommandError{options.lines + ": no cell was made" +
                           (coverage.gaps.empty() ? "" : ": " + coverage.gaps.front())};
    // Lines and nodes without cells on the default road are most often the clean-up's doing:
    // it collapsed lines too short for their elbows and meshed the network that was left.
    const std::string cleanUp =
        coverage.gaps.empty() || options.pipe.junction != 0 ? "" : CleanUpChanges(view, {});
    const MouldJoinSummary join = JoinMouldBlocks(blocks, solid.get());
    // The mesh as it will be written, checked whole.
    // Both junction variants widen thinner pipes to their node's radius by design.
    ChannelNetwork reference = network;
    if (reference.pipeVolume > 0) reference.pipeVolume += road.widenedVolume;
    const SolidCheck check =
        CheckChannelSolid(*solid, reference, options.pipe.ringCut, coverage.gaps.empty());

    // 4. The files as one set, then the summary.
    StageMouldFiles(blocks, name, files);
    molvex_volume::WriteVolumeFiles(solid.get(), name, files, {".pg3", ".mesh"});
    const CSolidDataNew& mesh = *solid;
    std::printf("%s: %zu nodes, %zu prisms, %zu tetrahedra, %zu pyramids, %zu hexahedra\n",
                name.c_str(), mesh.m_VertexDataVector->size(), mesh.m_PrismDataVector->size(),
                mesh.m_TetrahedralDataVector->size(), mesh.m_PyramidDataVector->size(),
                mesh.m_HexahedralDataVector->size());
    molvex_volume::PrintQuality(molvex_volume::SummariseQuality(solid.get()));
    const size_t inverted = molvex_volume::NonPositiveCells(mesh);
    std::printf("cells with non-positive volume: %zu\n", inverted);
    PrintSolidCheck(check);
    PrintMouldSummary(blocks, join, name);
    std::printf("wrote %s and %s\n", files.Target(name + ".pg3").c_str(),
                files.Target(name + ".mesh").c_str());
    for (const std::string& file : MouldFileNames(name, blocks.surfaces.size()))
        std::printf("wrote %s\n", files.Target(file).c_str());
    std::fflush(stdout);
    for (const std::string& warning : join.warnings)
        std::fprintf(stderr, "molvex channels: warning: %s\n", warning.c_str());
    for (const std::string& gap : coverage.gaps)
        std::fprintf(stderr, "molvex channels: warning: %s: %s\n", options.lines.c_str(),
                     gap.c_str());
    if (!cleanUp.empty())
        std::fprintf(stderr, "molvex channels: warning: %s: %zu %s without cells once %s\n",
                     options.lines.c_str(), coverage.gaps.size(),
                     coverage.gaps.size() == 1 ? "place above is" : "places above are",
                     cleanUp.c_str());
    if (inverted > 0)
        std::fprintf(stderr, "molvex channels: warning: %s: %zu cells with non-positive volume\n",
                     options.lines.c_str(), inverted);
    for (const std::string& fault : check.faults)
        std::fprintf(stderr, "molvex channels: warning: %s: %s\n", options.lines.c_str(),
                     fault.c_str());
    return coverage.gaps.empty() && inverted == 0 && join.warnings.empty() && check.faults.empty()
               ? 0
               : 1;
}

}  // namespace

int RunChannelsCommand(int argc, char** argv) {
    ChannelsOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "%s", kChannelsUsage);
        return 2;
    }
    return RunReportingFailures("channels", options.lines, [&] { return Run(options); });
}
