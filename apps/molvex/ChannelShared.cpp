#include "ChannelShared.h"

#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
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
#include "channels/internal/VolumeLineRecords.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RunnerStages.h"
#include "facade/internal/VolumeLines.h"
#include "facade/internal/WorkingLines.h"
#include "network/internal/CurveFolding.h"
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
// The start of the curvature check's refusal.
constexpr char kTightCurve[] = "The Curvature of curved pipe is to large";
// Millimetres within which a cleaned-up line's end is the user's line end it came from.
constexpr double kSameEnd = 1e-3;
// The line kind of a heating element's working line.
constexpr int16_t kHeatingLineKind = 2;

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

// The two end points of the curve of `edge`.
void CurveEnds(const TopoDS_Edge& edge, Vec3f ends[2]) {
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return;
    const gp_Pnt a = curve->Value(first), b = curve->Value(last);
    ends[0] = Vec3f(a.X(), a.Y(), a.Z());
    ends[1] = Vec3f(b.X(), b.Y(), b.Z());
}

Point PointOf(const Vec3f& v) { return {v.x, v.y, v.z}; }

// "%.4g"
std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// True when `p` lies on the segment a b, within kSameEnd.
bool OnSegment(const Vec3f& p, const Vec3f& a, const Vec3f& b) {
    const Vec3f ab = b - a;
    const double t = std::clamp(ab.dot(p - a) / std::max(ab.dot(ab), 1e-30), 0.0, 1.0);
    return (a + t * ab).distance(p) < kSameEnd;
}

// The user's line (VolumeLineTable) with an end at `from` along which `to` lies: the short
// line whose collapse moved the node at `from` to `to` (onto its far end, or half way); -1
// for none.
int CollapsedLine(const Vec3f& from, const Vec3f& to) {
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        if (line.StartPoint.distance(from) < kSameEnd && OnSegment(to, from, line.EndPoint))
            return i;
        if (line.EndPoint.distance(from) < kSameEnd && OnSegment(to, from, line.StartPoint))
            return i;
    }
    return -1;
}

// The runner request's preparation of its working lines, up to its short-line collapse; its
// curvature check is left out (a request that got this far passed it).
void PrepareRunnerLines(PipeMeshBuilder& builder) {
    facade_internal::CopyVolumeLinesToWorkingTable();
    // Heating-element lines get no rings and join no collapse, as in the request.
    for (VolumeLines_Vexel& line : WorkingVolumeLineTable)
        if (line.HeatingKind != 0 && line.HeatFit) line.LineKind = kHeatingLineKind;
    builder.BuildChannelNodes(true, true);
    builder.RefitAllLinesToNodes(std::vector<bool>(size_t(WorkingVolumeLineTable.GetSize())));
    builder.StraightenAlignedCurvedLines();
    builder.MergeCollinearStraightLines();
    builder.MergeCurvedLinePairs();
}

// The request's clean-up run again on the working tables (the caller's copies): its settings,
// the lines prepared, then `prepared` (if any) called before the short lines are collapsed.
void ReplayCleanUp(PipeMeshBuilder& builder, const CleanUp& cleanUp,
                   const std::function<void()>& prepared = {}) {
    if (const PipeOptions* s = cleanUp.settings)
        facade_internal::ApplyRunnerSettings(builder, s->sizeRatio, s->layers, s->ringCut,
                                             kSectionCountA, kSectionCountB);
    if (cleanUp.runner)
        PrepareRunnerLines(builder);
    else
        facade_internal::PrepareWorkingLines(builder);
    if (prepared) prepared();
    if (!cleanUp.collapse) return;
    if (cleanUp.runner) {
        builder.CollapseShortLines_Runner(false);
        return;
    }
    builder.CollapseShortLines(true);
    builder.CollapseShortLines(false);
}

// The request's clean-up run again on working copies of the lines, and the user's words for
// the line its curvature check then refuses; empty when no cleaned-up line folds or none can
// be traced to a curved line of the user's.
std::string TraceTightCurve(const CleanUp& cleanUp) {
    const facade_internal::WorkingLineTables tables;
    PipeMeshBuilder builder;
    ReplayCleanUp(builder, cleanUp);
    // 1. The line the check refuses: the first curved one that folds, as the check walks.
    Vec3f cleaned[2];
    bool found = false;
    for (int i = 0;
         !found && i < WorkingVolumeLineTable.GetSize() && i < VolumeLineEdgeMap.Extent(); ++i) {
        const VolumeLines_Vexel& line = WorkingVolumeLineTable[i];
        const TopoDS_Edge& edge = TopoDS::Edge(VolumeLineEdgeMap(i + 1));
        found =
            line.LineType != 0 && network_internal::CurveFoldsIntoItself(edge, line.SectionSize[1]);
        if (found) CurveEnds(edge, cleaned);
    }
    if (!found) return {};
    // 2. The user's curved line that kept one of its ends: its other end is the one moved.
    for (int u = 0; u < VolumeLineTable.GetSize(); ++u) {
        const VolumeLines& user = VolumeLineTable[u];
        if (user.LineType == 0) continue;
        const Vec3f ends[2] = {user.StartPoint, user.EndPoint};
        for (int kept = 0; kept < 2; ++kept)
            for (int side = 0; side < 2; ++side) {
                if (ends[side].distance(cleaned[kept]) >= kSameEnd) continue;
                const Vec3f& from = ends[1 - side];
                const Vec3f& to = cleaned[1 - kept];
                const std::string line = "line " + std::to_string(u);
                if (from.distance(to) < kSameEnd)
                    return line + " bends tighter than its section once refitted to its nodes";
                const std::string move = "its end at " + Describe(PointOf(from)) + " moves " +
                                         Figure(from.distance(to)) + " mm to " +
                                         Describe(PointOf(to));
                const int collapsed = CollapsedLine(from, to);
                if (collapsed < 0)
                    return line +
                           " bends tighter than its section once the short lines at its "
                           "end are collapsed: " +
                           move;
                return line + " bends tighter than its section once line " +
                       std::to_string(collapsed) +
                       ", too short for the pieces at its nodes, is collapsed: " + move;
            }
    }
    return {};
}

// The user's lines (VolumeLineTable) a prepared working line stands for: the one with both
// ends at its ends, or, for a straight run merged from collinear lines, each lying on it.
std::vector<int> UserLinesOf(const VolumeLines_Vexel& line) {
    const Vec3f &a = line.StartPoint, &b = line.EndPoint;
    std::vector<int> users;
    for (int u = 0; u < VolumeLineTable.GetSize(); ++u) {
        const Vec3f &s = VolumeLineTable[u].StartPoint, &e = VolumeLineTable[u].EndPoint;
        const bool same = (s.distance(a) < kSameEnd && e.distance(b) < kSameEnd) ||
                          (s.distance(b) < kSameEnd && e.distance(a) < kSameEnd);
        const bool onRun = line.LineType == 0 && VolumeLineTable[u].LineType == 0 &&
                           OnSegment(s, a, b) && OnSegment(e, a, b);
        if (same || onRun) users.push_back(u);
    }
    return users;
}

// "line 3", "lines 0 and 4", "lines 0, 1 and 4".
std::string NameLines(const std::vector<int>& lines) {
    std::string text = lines.size() == 1 ? "line " : "lines ";
    for (size_t k = 0; k < lines.size(); ++k)
        text += (k == 0 ? "" : k + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[k]);
    return text;
}

}  // namespace

std::string CleanUpChanges(CRequestView& view, const CleanUp& cleanUp) {
    if (!cleanUp.collapse) return {};
    std::string text;
    view.Hold();
    try {
        const facade_internal::WorkingLineTables tables;
        PipeMeshBuilder builder;
        // Each prepared line is tagged with its index in a field the clean-up carries over
        // untouched (it is set only when the route shells are built, after the clean-up), so
        // that the lines the collapse takes away, and the ends it moves, can be told.
        std::vector<VolumeLines_Vexel> prepared;
        ReplayCleanUp(builder, cleanUp, [&] {
            for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
                WorkingVolumeLineTable[i].RouteShellIndex = i;
                prepared.push_back(WorkingVolumeLineTable[i]);
            }
        });
        std::vector<bool> kept(prepared.size(), false);
        std::vector<std::string> moves;
        for (const VolumeLines_Vexel& line : WorkingVolumeLineTable) {
            const int i = line.RouteShellIndex;
            if (i < 0 || size_t(i) >= prepared.size()) continue;
            kept[size_t(i)] = true;
            const std::vector<int> users = UserLinesOf(prepared[size_t(i)]);
            const Vec3f before[2] = {prepared[size_t(i)].StartPoint, prepared[size_t(i)].EndPoint};
            const Vec3f after[2] = {line.StartPoint, line.EndPoint};
            for (int side = 0; side < 2 && !users.empty(); ++side)
                if (before[side].distance(after[side]) >= kSameEnd)
                    moves.push_back(NameLines(users) + "'s end at " +
                                    Describe(PointOf(before[side])) + " moves " +
                                    Figure(before[side].distance(after[side])) + " mm to " +
                                    Describe(PointOf(after[side])));
        }
        std::vector<int> collapsed;
        for (size_t i = 0; i < prepared.size(); ++i)
            if (!kept[i])
                for (int u : UserLinesOf(prepared[i])) collapsed.push_back(u);
        if (!collapsed.empty()) {
            std::sort(collapsed.begin(), collapsed.end());
            text = "the clean-up collapsed " + NameLines(collapsed) + ", too short for the " +
                   "pieces at " + (collapsed.size() == 1 ? "its" : "their") + " nodes";
            for (size_t k = 0; k < moves.size(); ++k) text += (k == 0 ? ": " : "; ") + moves[k];
        }
    } catch (const Standard_Failure&) {
        text.clear();  // a clean-up the kernel stops is left unnamed
    } catch (const std::exception&) {
        text.clear();
    }
    view.Release(false);
    return text;
}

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

std::string Refusal(CRequestView& view, const CleanUp& cleanUp) {
    if (!view.TightCurve().empty()) {
        std::string cause;
        view.Hold();
        try {
            cause = TraceTightCurve(cleanUp);
        } catch (const Standard_Failure&) {
            // a clean-up the kernel stops is left unnamed, as below
        } catch (const std::exception&) {
        }
        view.Release(false);
        if (!cause.empty()) return cause;
        return "a curved line bends tighter than its section once the network is cleaned up";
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
