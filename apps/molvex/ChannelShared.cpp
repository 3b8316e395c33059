#include "ChannelShared.h"

#include <Standard_Failure.hxx>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ChannelNetwork.h"
#include "LineChecks.h"
#include "VolumeShared.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/ReadFailure.h"

namespace molvex_channels {

namespace {

namespace fs = std::filesystem;
using molvex_volume::CommandError;

// Beyond these the cell count grows past any use and the memory past the machine's. The
// connectors' tetrahedra grow with about the cube of the ring cut: at 72 the bundled network
// takes five times as long as at 36 (1.3 million cells), at 360 it would not end in hours.
constexpr long kMaxLayers = 50;
constexpr long kMaxRingCut = 72;
// The start of the curvature check's refusal, and where its figure follows.
constexpr char kTightCurve[] = "The Curvature of curved pipe is to large";
constexpr char kCurvatureFigure[] = "maxCurvature = ";

// The mesh's volume may fall short of the pipes' by the overlaps at the nodes and the corners
// cut at the bends, and pass it by little; a mesh outside these shares of the pipes' volume
// lacks or doubles a piece.
constexpr double kLeastVolumeShare = 0.7, kMostVolumeShare = 1.1;

// An integer in [low, high], the whole text.
bool ParseInteger(const char* text, long low, long high, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// -1, or a number in [0.2, 4.0], the whole text.
bool ParseSizeRatio(const char* text, double& value) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0') return false;
    if (parsed != -1.0 && !(parsed >= 0.2 && parsed <= 4.0)) return false;
    value = parsed;
    return true;
}

}  // namespace

OptionTaken ParsePipeOption(const std::string& arg, const char* value, PipeOptions& options) {
    bool good = false;
    if (arg == "--layers")
        good = value != nullptr && ParseInteger(value, 1, kMaxLayers, options.layers);
    else if (arg == "--ring-cut")
        good = value != nullptr && ParseInteger(value, 6, kMaxRingCut, options.ringCut);
    else if (arg == "--size-ratio")
        good = value != nullptr && ParseSizeRatio(value, options.sizeRatio);
    else if (arg == "--junction")
        good = value != nullptr && ParseInteger(value, 1, 2, options.junction);
    else
        return OptionTaken::kNotPipeOption;
    return good ? OptionTaken::kTaken : OptionTaken::kBadValue;
}

void CRequestView::OnLogLine(const CString& line) {
    m_last = line.ToUtf8();
    if (m_last.find(kTightCurve) != std::string::npos) m_tightCurve = m_last;
    CTerminalView::OnLogLine(line);
}

void ReadLines(IGES_GUI& gui, const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw CommandError{path + ": a folder, not a BEA file"};
    gui.ClearVolumeLinesData(false);
    trellis::ClearReadFailure();
    if (!COCCGeometry().ReadBEA_ForVolumeLines(CString::FromUtf8(path))) {
        std::string why = trellis::LastReadFailure();
        if (why.empty()) why = "no readable volume-line block";
        throw CommandError{path + ": " + why};
    }
    if (VolumeLineTable.GetSize() == 0) throw CommandError{path + ": no volume lines"};
    const std::string problem = VolumeLineProblem();
    if (!problem.empty()) throw CommandError{path + ": " + problem};
}

std::string Refusal(const CRequestView& view) {
    if (!view.TightCurve().empty()) {
        const size_t at = view.TightCurve().find(kCurvatureFigure);
        const double curvature =
            at == std::string::npos
                ? 0.0
                : std::atof(view.TightCurve().c_str() + at + sizeof kCurvatureFigure - 1);
        const int line = CurvedLineNearestCurvature(curvature);
        if (line >= 0) return "line " + std::to_string(line) + " bends tighter than its section";
        return "a curved line bends tighter than its section";
    }
    if (!view.LastLine().empty()) return view.LastLine();
    return "the channels cannot be meshed";
}

int RunReportingFailures(const char* job, const std::string& file,
                         const std::function<int()>& body) {
    try {
        return body();
    } catch (const CommandError& error) {
        std::fprintf(stderr, "molvex %s: %s\n", job, error.message.c_str());
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        std::fprintf(stderr, "molvex %s: %s: the geometry kernel failed: %s\n", job, file.c_str(),
                     text != nullptr ? text : "");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "molvex %s: %s: %s\n", job, file.c_str(), error.what());
    }
    return 1;
}

size_t CellCount(const CSolidDataNew& solid) {
    return solid.m_TetrahedralDataVector->size() + solid.m_PyramidDataVector->size() +
           solid.m_PrismDataVector->size() + solid.m_HexahedralDataVector->size();
}

SolidCheck CheckChannelSolid(const CSolidDataNew& solid, const ChannelNetwork& network, int ringCut,
                             bool complete, bool extraVolume) {
    SolidCheck check;
    check.defect = trellis::CheckSolidMesh(solid);
    check.routes = network.routes;
    // The rings are polygons of ringCut corners on the section circles.
    check.pipeVolume =
        network.pipeVolume * ringCut / (2 * M_PI) * std::sin(2 * M_PI / std::max(ringCut, 3));
    if (!check.defect.Sound()) {
        check.faults.push_back("the mesh fails the check: " +
                               trellis::DescribeSolidMeshDefect(check.defect));
        return check;
    }
    if (!complete) return check;
    if (check.defect.pieces != network.routes) {
        const int parting = NodeWherePiecesPart(solid, network);
        check.faults.push_back(
            "the mesh falls into " + std::to_string(check.defect.pieces) +
            " separate pieces where the network has " + std::to_string(network.routes) + " routes" +
            (parting < 0 ? std::string()
                         : ", parting at node " + std::to_string(parting) + " " +
                               Describe(network.nodes[size_t(parting)].position)));
    }
    const double share = check.pipeVolume > 0 ? check.defect.volume / check.pipeVolume : 1.0;
    if (share < kLeastVolumeShare || (!extraVolume && share > kMostVolumeShare)) {
        // Where the volume is off, so that the user knows which node to look at.
        const NodeVolume at = NodeFurthestOffItsPipes(solid, network, share > 1,
                                                      check.pipeVolume / network.pipeVolume);
        char place[200] = "";
        if (at.node >= 0)
            std::snprintf(place, sizeof place,
                          ", most %s the pipes at node %d %s (%.1f mm3 about it where its pipes "
                          "hold %.1f mm3)",
                          share > 1 ? "above" : "below", at.node,
                          Describe(network.nodes[size_t(at.node)].position).c_str(), at.mesh,
                          at.pipes);
        char text[400];
        std::snprintf(text, sizeof text,
                      "the mesh's volume %.1f mm3 is %.0f%% of the pipes' %.1f mm3%s: a piece is "
                      "missing or doubled",
                      check.defect.volume, 100 * share, check.pipeVolume, place);
        check.faults.push_back(text);
    }
    return check;
}

void PrintSolidCheck(const SolidCheck& check) {
    const std::string state =
        check.defect.Sound() ? "sound" : trellis::DescribeSolidMeshDefect(check.defect);
    std::printf("mesh check: %s, volume %.1f mm3 (pipes %.1f mm3), %d %s\n", state.c_str(),
                check.defect.volume, check.pipeVolume, check.defect.pieces,
                check.defect.pieces == 1 ? "piece" : "pieces");
}

}  // namespace molvex_channels
