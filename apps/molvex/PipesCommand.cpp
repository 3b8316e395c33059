#include "PipesCommand.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ChannelNetwork.h"
#include "LineChecks.h"
#include "OutputSet.h"
#include "TerminalView.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "network/internal/CollinearRuns.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/PipeBodyCheck.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "trellis/ReadFailure.h"
#include "win/ProcessCleanup.h"

const char kPipesUsage[] = "usage: molvex pipes LINES.bea [-o DIR]\n";

namespace {

namespace fs = std::filesystem;

// The terminal view that also remembers the engine's last log line, the reason a refused
// request gives.
class CPipesView : public CTerminalView {
public:
    CPipesView() : CTerminalView(stderr, false) {}
    void OnLogLine(const CString& line) override {
        m_last = line.ToUtf8();
        CTerminalView::OnLogLine(line);
    }
    const std::string& LastLine() const { return m_last; }

private:
    std::string m_last;
};

// "node k at (x, y, z) (n line ends), the first at (x, y, z)": the network node nearest
// `near`, where a fault of a pipe body first seen at `at` lies.
std::string NearestNode(const molvex_channels::ChannelNetwork& network, const Vec3f& near,
                        const Vec3f& at) {
    const molvex_channels::Point p{near.x, near.y, near.z};
    size_t nearest = 0;
    double best = -1;
    for (size_t k = 0; k < network.nodes.size(); ++k) {
        const molvex_channels::Point& q = network.nodes[k].position;
        const double d =
            (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
        if (best < 0 || d < best) best = d, nearest = k;
    }
    const std::string first = molvex_channels::Describe({at.x, at.y, at.z});
    if (best < 0) return "at " + first;
    const molvex_channels::NetworkNode& node = network.nodes[nearest];
    return "at node " + std::to_string(nearest) + " " + molvex_channels::Describe(node.position) +
           " (" + std::to_string(node.endCount) + " line ends), the first at " + first;
}

// "node k (x, y, z)" of the network node at `at`.
std::string NodeAt(const molvex_channels::ChannelNetwork& network, const Vec3f& at) {
    for (size_t k = 0; k < network.nodes.size(); ++k) {
        const molvex_channels::Point& q = network.nodes[k].position;
        if (std::fabs(q.x - at.x) + std::fabs(q.y - at.y) + std::fabs(q.z - at.z) < 1e-4)
            return "node " + std::to_string(k) + " " + molvex_channels::Describe(q);
    }
    return "the node at " + molvex_channels::Describe({at.x, at.y, at.z});
}

// "line k" in the user's numbering, or "lines k to m" for a run built as one line.
std::string UserLines(const network_internal::CollinearRunsMerged& runs, int line) {
    const std::vector<int> lines = runs.CallerLines(line);
    if (lines.size() == 1) return "line " + std::to_string(lines.front());
    return "lines " + std::to_string(*std::min_element(lines.begin(), lines.end())) + " to " +
           std::to_string(*std::max_element(lines.begin(), lines.end()));
}

// What is wrong with one route's body, naming where; empty when it passes the check. The
// places of pieces are named while the merged lines are current, nodes once the network is.
struct RouteVerdict {
    int route = 0;
    int freeEdges = 0;
    std::string fault;  ///< with "%NODE%" standing for the node description, filled later
    Vec3f at;           ///< where %NODE% lies
    Vec3f near;         ///< the point %NEAREST% names the node nearest to
};

// Where the check's first faulty edge `at` lies, before "%NEAREST%", and the point that names
// the node: a bend's or a junction's node when the edge lies on one; on a line's pipe, that
// line and its end nearer the edge (a pipe is open at an end where a bend or a junction was to
// meet it, or along itself); else the node nearest the edge.
std::string PlaceFault(const pipes_internal::RouteBodyCheck& check, const Vec3f& at,
                       const network_internal::CollinearRunsMerged& runs, RouteVerdict& verdict) {
    verdict.at = verdict.near = at;
    if (check.faultPiece < 0) return "";
    const pipes_internal::BodyPiece& piece = check.pieces[static_cast<size_t>(check.faultPiece)];
    if (piece.kind != pipes_internal::BodyPiece::Loft) {
        verdict.near = piece.node;
        return "";
    }
    const VolumeLines& rec = VolumeLineTable[piece.line];
    verdict.near =
        at.distance(rec.StartPoint) <= at.distance(rec.EndPoint) ? rec.StartPoint : rec.EndPoint;
    return "on " + UserLines(runs, piece.line) + "'s pipe ";
}

// " line k's pipe", " the bend at %NODE%" or " the junction at %NODE%".
std::string PieceName(const pipes_internal::BodyPiece& piece,
                      const network_internal::CollinearRunsMerged& runs) {
    switch (piece.kind) {
        case pipes_internal::BodyPiece::Loft:
            return " " + UserLines(runs, piece.line) + "'s pipe";
        case pipes_internal::BodyPiece::Elbow:
            return " the bend at %NODE%";
        case pipes_internal::BodyPiece::Junction:
            break;
    }
    return " the junction at %NODE%";
}

// The first bend of `route` that folds into itself, as the fault of a body left open there
// (the engine builds no piece for it); empty when none does.
std::string FoldedBend(int route, const network_internal::CollinearRunsMerged& runs, Vec3f& at) {
    for (int line = 0; line < VolumeLineTable.GetSize(); ++line) {
        const VolumeLines& rec = VolumeLineTable[line];
        if (rec.RouteId != route) continue;
        for (int side = 0; side < 2; ++side) {
            double radius = 0, size = 0;
            if (!pipes_internal::BendFolds(line, side, radius, size)) continue;
            const int other = network_internal::LineOfEnd(rec.NeighbourEnds[side][0]);
            char text[200];
            std::snprintf(text, sizeof text,
                          " cannot be built: the turn from one set-back section onto the other "
                          "runs on a radius of %.2f mm, no more than the pipe's size of %.2f mm, "
                          "and would fold into itself",
                          radius, size);
            at = side == 0 ? rec.StartPoint : rec.EndPoint;
            return "the bend of " + UserLines(runs, line) + " and " + UserLines(runs, other) +
                   " at %NODE%" + text;
        }
    }
    return "";
}

RouteVerdict JudgeRoute(int route, const TopoDS_Shape& body,
                        const network_internal::CollinearRunsMerged& runs) {
    const pipes_internal::RouteBodyCheck check = pipes_internal::CheckRouteBody(route, body);
    RouteVerdict verdict;
    verdict.route = route;
    verdict.freeEdges = check.freeEdges;
    char text[256];
    if (!check.failure.empty()) {
        verdict.fault = (check.failedLine < 0
                             ? std::string("its body")
                             : "the pipe or end pieces of " + UserLines(runs, check.failedLine)) +
                        " cannot be measured (" + check.failure + ")";
    } else if (check.freeEdges > 0) {
        verdict.fault = std::to_string(check.freeEdges) + " free edges " +
                        PlaceFault(check, check.firstFreeEdge, runs, verdict) + "%NEAREST%";
    } else if (check.nonManifoldEdges > 0) {
        verdict.fault = std::to_string(check.nonManifoldEdges) + " edges of more than two faces " +
                        PlaceFault(check, check.firstNonManifoldEdge, runs, verdict) + "%NEAREST%";
    } else if (check.shells > 1) {
        verdict.fault = std::to_string(check.shells) + " separate shells, the second %NEAREST%";
        verdict.at = verdict.near = check.secondShell;
    } else if (check.VolumeOff()) {
        std::snprintf(text, sizeof text,
                      "the body holds %.1f mm3 where its lines call for %.1f to %.1f mm3",
                      check.volume, check.least, check.most);
        verdict.fault = text;
        if (const int worst = check.WorstPiece(); worst >= 0) {
            const pipes_internal::BodyPiece& p = check.pieces[static_cast<size_t>(worst)];
            verdict.fault += "; furthest off," + PieceName(p, runs);
            if (p.volume < 0)
                std::snprintf(text, sizeof text, " does not close over its sections");
            else
                std::snprintf(text, sizeof text, " with %.1f mm3 for %.1f to %.1f mm3", p.volume,
                              p.least, p.most);
            verdict.fault += text;
            verdict.at = p.node;
        }
    } else if (check.VolumeDiffersFromPieces()) {
        std::snprintf(text, sizeof text,
                      "the body holds %.1f mm3 where its pieces hold %.1f mm3: a piece is "
                      "missing from it or sewn twice",
                      check.volume, check.piecesVolume);
        verdict.fault = text;
        // The piece furthest from its own share is where to look first.
        if (const int piece = check.FurthestPiece(false); piece >= 0) {
            const pipes_internal::BodyPiece& p = check.pieces[static_cast<size_t>(piece)];
            verdict.fault += "; the piece furthest off its share," + PieceName(p, runs);
            verdict.at = p.node;
        }
    }
    // A bend that folds is left out, and the body is open or short there: that is the cause.
    if (!verdict.fault.empty()) {
        Vec3f at;
        const std::string folded = FoldedBend(route, runs, at);
        if (!folded.empty()) verdict.fault = folded, verdict.at = at;
    }
    return verdict;
}

// The verdict's fault with its place named in the network.
std::string DescribeFault(const RouteVerdict& verdict,
                          const molvex_channels::ChannelNetwork& network) {
    std::string text = "route " + std::to_string(verdict.route) + ": " + verdict.fault;
    for (const auto& [mark, place] :
         {std::pair<std::string, std::string>{"%NEAREST%",
                                              NearestNode(network, verdict.near, verdict.at)},
          {"%NODE%", NodeAt(network, verdict.at)}}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, mark.size(), place);
    }
    return text;
}

int LinesOfRoute(int route) {
    int n = 0;
    for (const VolumeLines& rec : VolumeLineTable) n += rec.RouteId == route;
    return n;
}

// A private temporary folder for the bodies while they are built, removed with them.
struct WorkFolder {
    const std::string path = win::MakePrivateTemporaryFolder();
    ~WorkFolder() {
        if (path.empty()) return;
        win::ForgetPrivateFolder(path);
        win::RemoveFolderTree(path);
    }
};

// Moves the bodies written into `work` into the output set; false, with `error`, when one
// cannot be staged.
bool StageBodies(const std::string& work, COutputSet& output, std::string* error) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(work, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string staged = output.Stage(entry.path().filename().string(), error);
        if (staged.empty()) return false;
        // The temporary folder may be on another file system than DIR.
        fs::rename(entry.path(), staged, ec);
        if (ec && !fs::copy_file(entry.path(), staged, ec)) {
            *error = "cannot write " + staged + ": " + ec.message();
            return false;
        }
    }
    if (ec) *error = "cannot list " + work + ": " + ec.message();
    return !ec;
}

int Refuse(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "molvex pipes: %s: %s\n", file.c_str(), why.c_str());
    return 1;
}

}  // namespace

int RunPipesCommand(int argc, char** argv) {
    // 1. Arguments: the BEA file and the output folder.
    std::string input, folder = ".";
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            folder = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
            input = arg;
        } else {
            std::fprintf(stderr, "%s", kPipesUsage);
            return 2;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "%s", kPipesUsage);
        return 2;
    }
    // 2. The lines, into an empty model. The STEP writer's statistics would mix with the
    // summary on standard output.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    trellis::ClearReadFailure();
    if (!COCCGeometry().ReadBEA_ForVolumeLines(CString::FromUtf8(input))) {
        std::string why = trellis::LastReadFailure();
        if (why.empty()) why = "no readable volume-line block";
        return Refuse(input, why);
    }
    if (VolumeLineTable.GetSize() == 0) return Refuse(input, "no volume lines");
    const std::string problem = molvex_channels::VolumeLineProblem(true);
    if (!problem.empty()) return Refuse(input, problem);
    std::fprintf(stderr, "reading %s: %d volume lines\n", input.c_str(), VolumeLineTable.GetSize());
    // 3. The request writes its bodies into a private temporary folder; they join DIR's
    // output set only once every route was built, and move into DIR as one set.
    COutputSet output(folder);
    if (!output.Open()) return Refuse(folder, "cannot create the output folder");
    const WorkFolder work;
    if (work.path.empty()) return Refuse(input, "cannot make a private temporary folder");
    std::string error;
    const std::string name = fs::path(input).stem().string();
    CPipesView view;
    view.Install();
    view.Hold();
    CArray<CSurfaceData*> objects;
    bool built = false;
    std::vector<RouteVerdict> verdicts;
    {
        // A run of collinear lines is built as one line: each line more would cost a loft and
        // a sewing step on the growing shell. The user's lines come back with their routes.
        const network_internal::CollinearRunsMerged runs;
        built = gui.BuildVolumeLinesToPiples(
            objects, CString::FromUtf8((fs::path(work.path) / (name + ".bea")).string()));
        // 4. Every body is checked before any is written, on the lines it was built from.
        for (CSurfaceData* object : objects)
            if (built)
                verdicts.push_back(JudgeRoute(object->m_RouteNumber,
                                              ObjectShapeTable[object->m_ShapeIndex], runs));
    }
    view.Release(built);
    const molvex_channels::ChannelNetwork network = molvex_channels::DescribeNetwork();
    std::vector<std::string> faults;
    for (const RouteVerdict& verdict : verdicts)
        if (!verdict.fault.empty()) faults.push_back(DescribeFault(verdict, network));
    int status = 0;
    if (!built) {
        status = Refuse(
            input, view.LastLine().empty() ? "the pipe bodies cannot be built" : view.LastLine());
    } else if (!faults.empty()) {
        // A body that fails the check is not written, nor are the others of its run.
        for (size_t k = 1; k < faults.size(); ++k)
            std::fprintf(stderr, "molvex pipes: warning: %s: %s\n", input.c_str(),
                         faults[k].c_str());
        status = Refuse(input, faults.front() + "; nothing written");
    } else if (!StageBodies(work.path, output, &error) || !output.Commit(&error)) {
        status = Refuse(input, error);
    } else {
        // 5. The summary, one line per route.
        for (size_t k = 0; k < static_cast<size_t>(objects.GetSize()); ++k) {
            const CSurfaceData* object = objects[static_cast<int>(k)];
            const int route = object->m_RouteNumber;
            const std::string file =
                (fs::path(folder) / fs::path(object->m_Name.ToUtf8()).filename()).string();
            std::printf(
                "route %d: %d lines, %s, %d faces, %d free edges, area %.1f mm2, volume %.1f "
                "mm3, %s\n",
                route, LinesOfRoute(route), object->m_DomainCode == -200 ? "mixed" : "cooling",
                object->m_FaceSelectedCount, verdicts[k].freeEdges, object->m_Area,
                object->m_Volume, file.c_str());
        }
        std::printf("%d routes, %d STEP bodies in %s\n", VolumeLineRouteCount, objects.GetSize(),
                    folder.c_str());
    }
    for (CSurfaceData* object : objects) delete object;
    return status;
}
