#include "PipesCommand.h"

#include <BRepAdaptor_Curve.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <ShapeAnalysis_Shell.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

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

// Edges of the body that bound one face only (seams count twice), and the middle of the first.
struct FreeEdges {
    int count = 0;
    molvex_channels::Point first;
};
FreeEdges FindFreeEdges(const TopoDS_Shape& body) {
    FreeEdges found;
    ShapeAnalysis_Shell shells;
    shells.LoadShells(body);
    if (!shells.CheckOrientedShells(body, Standard_True) && !shells.HasFreeEdges()) return found;
    for (TopExp_Explorer e(shells.FreeEdges(), TopAbs_EDGE); e.More(); e.Next()) {
        if (found.count++ > 0) continue;
        const BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
        const gp_Pnt middle = curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2);
        found.first = {middle.X(), middle.Y(), middle.Z()};
    }
    return found;
}

// "node k at (x, y, z)": the network node nearest `p`, where a free edge of a pipe body lies.
std::string NearestNode(const molvex_channels::ChannelNetwork& network,
                        const molvex_channels::Point& p) {
    size_t nearest = 0;
    double best = -1;
    for (size_t k = 0; k < network.nodes.size(); ++k) {
        const molvex_channels::Point& q = network.nodes[k].position;
        const double d =
            (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
        if (best < 0 || d < best) best = d, nearest = k;
    }
    if (best < 0) return "at " + molvex_channels::Describe(p);
    const molvex_channels::NetworkNode& node = network.nodes[nearest];
    return "at node " + std::to_string(nearest) + " " + molvex_channels::Describe(node.position) +
           " (" + std::to_string(node.endCount) + " line ends), the first at " +
           molvex_channels::Describe(p);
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
    {
        // A run of collinear lines is built as one line: each line more would cost a loft and
        // a sewing step on the growing shell. The user's lines come back with their routes.
        const network_internal::CollinearRunsMerged runs;
        built = gui.BuildVolumeLinesToPiples(
            objects, CString::FromUtf8((fs::path(work.path) / (name + ".bea")).string()));
    }
    const bool placed = built && StageBodies(work.path, output, &error) && output.Commit(&error);
    view.Release(built);
    int status = 0;
    if (!built) {
        status = Refuse(
            input, view.LastLine().empty() ? "the pipe bodies cannot be built" : view.LastLine());
    } else if (!placed) {
        status = Refuse(input, error);
    } else {
        // 4. The summary, one line per route; a body with free edges is not closed, which
        // fails the job, its place named.
        const molvex_channels::ChannelNetwork network = molvex_channels::DescribeNetwork();
        for (CSurfaceData* object : objects) {
            const int route = object->m_RouteNumber;
            const FreeEdges free = FindFreeEdges(ObjectShapeTable[object->m_ShapeIndex]);
            const int freeEdges = free.count;
            if (freeEdges > 0) {
                std::fprintf(stderr, "molvex pipes: warning: %s: route %d has %d free edges %s\n",
                             input.c_str(), route, freeEdges,
                             NearestNode(network, free.first).c_str());
                status = 1;
            }
            const std::string file =
                (fs::path(folder) / fs::path(object->m_Name.ToUtf8()).filename()).string();
            std::printf(
                "route %d: %d lines, %s, %d faces, %d free edges, area %.1f mm2, volume %.1f "
                "mm3, %s\n",
                route, LinesOfRoute(route), object->m_DomainCode == -200 ? "mixed" : "cooling",
                object->m_FaceSelectedCount, freeEdges, object->m_Area, object->m_Volume,
                file.c_str());
        }
        std::printf("%d routes, %d STEP bodies in %s\n", VolumeLineRouteCount, objects.GetSize(),
                    folder.c_str());
    }
    for (CSurfaceData* object : objects) delete object;
    return status;
}
