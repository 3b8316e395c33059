#include "RunnerCommand.h"

#include <glib.h>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "CellEstimate.h"
#include "ChannelNetwork.h"
#include "ChannelShared.h"
#include "OutputSet.h"
#include "SurfaceCommand.h"
#include "SurfaceHost.h"
#include "VolumeShared.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RunnerRoad.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "heater/internal/HeatingElementSolids.h"
#include "runner/internal/RunnerCavityOverlap.h"
#include "trellis/SolidMesh.h"

const char kRunnerUsage[] =
    "usage: molvex runner PART LINES.bea [-o DIR] [--size MM (> 0)] [--layers L (integer >= 1)] "
    "[--ring-cut R (integer 6 to 72)] [--size-ratio S (-1, or 0.2 to 4)] [--junction 1|2] "
    "[--max-cells N]\n";

namespace {

namespace fs = std::filesystem;
using molvex_volume::CommandError;
using molvex_volume::SolidPtr;
using namespace molvex_channels;

// The part's objects are the request's part cavities.
constexpr int kCavityCode = -1;
// Status bits of the request: a line's end sections could not be shrunk to fit it; a runner
// line too short for the short-line collapse.
constexpr int kSectionsTooLarge = 2;
constexpr int kShortRunnerLine = 4;
// The log lines naming those lines, what follows the prefix being the refusal.
constexpr char kSectionsPrefix[] = "runner end-section shrink: ";
constexpr char kShortLinePrefix[] = "runner short-line collapse: ";
// The overlap step's log line about one gate: "<prefix>K: what, status bit B (x, y, z)", K the
// request's own node number, the point the gate's node.
constexpr char kGatePrefix[] = "runner-cavity overlap: channel node ";
constexpr char kGateBit[] = ", status bit ";
// A free end lies at the part when within this many of its radii of the part's box, and its
// gate was joined when gate cells (pyramids, tetrahedra) lie within as many radii of it.
constexpr double kGateReach = 2.0;

struct RunnerOptions {
    std::string part;
    std::string lines;
    std::string folder = ".";
    double size = 0;  // millimetres; 0: the smallest size suggested for the part
    double maxCells = molvex_volume::kDefaultMaxCells;  // the cavity fill's estimate
    PipeOptions pipe;
};

// A size in millimetres above 0, the whole text.
bool ParseSize(const char* text, double& value) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(parsed > 0.0) || parsed > 1e6) return false;
    value = parsed;
    return true;
}

// Parses the arguments; false for anything the request would have to clamp or refuse.
bool ParseOptions(int argc, char** argv, RunnerOptions& options) {
    options.pipe.junction = 1;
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
        } else if (arg == "--size" && hasValue) {
            good = ParseSize(argv[++i], options.size);
        } else if (arg == "--max-cells" && hasValue) {
            good = molvex_volume::ParseMaxCells(argv[++i], options.maxCells);
        } else if (!arg.empty() && arg[0] != '-' && options.part.empty()) {
            options.part = arg;
        } else if (!arg.empty() && arg[0] != '-' && options.lines.empty()) {
            options.lines = arg;
        } else {
            good = false;
        }
        if (!good) return false;
    }
    return !options.lines.empty();
}

// A gate the overlap step logged as failed: what failed, the status bit it set and where.
struct GateFailure {
    std::string what;  // "the gate failed at the patch meshing"
    int bit = 0;
    Point at;
};

// The gate failure of one overlap log line; false for another line.
bool ParseGateFailure(const std::string& text, GateFailure& failure) {
    if (text.rfind(kGatePrefix, 0) != 0) return false;
    const size_t head = text.find(": ", sizeof kGatePrefix - 1);
    const size_t bit = text.rfind(kGateBit);
    const size_t open = text.rfind(" (");
    if (head == std::string::npos || bit == std::string::npos || open == std::string::npos ||
        bit < head || open < bit)
        return false;
    failure.what = text.substr(head + 2, bit - head - 2);
    failure.bit = std::atoi(text.c_str() + bit + sizeof kGateBit - 1);
    return std::sscanf(text.c_str() + open, " (%lf, %lf, %lf)", &failure.at.x, &failure.at.y,
                       &failure.at.z) == 3;
}

// The request's view, which also keeps the log line that names a line too short to collapse
// and the gates the overlap step logged as failed.
class RunnerView : public CRequestView {
public:
    void OnLogLine(const CString& line) override {
        const std::string text = line.ToUtf8();
        GateFailure failure;
        if (text.rfind(kShortLinePrefix, 0) == 0)
            m_shortLine = text.substr(sizeof kShortLinePrefix - 1);
        else if (text.rfind(kSectionsPrefix, 0) == 0)
            m_sectionsLine = text.substr(sizeof kSectionsPrefix - 1);
        else if (ParseGateFailure(text, failure))
            m_gateFailures.push_back(failure);
        CRequestView::OnLogLine(line);
    }
    /// "line K is too short to collapse: ...", empty when no such line was logged.
    const std::string& ShortLine() const { return m_shortLine; }
    /// "line K is too short for the pieces at its nodes ...", empty when none was logged.
    const std::string& SectionsLine() const { return m_sectionsLine; }
    const std::vector<GateFailure>& GateFailures() const { return m_gateFailures; }

private:
    std::string m_shortLine;
    std::string m_sectionsLine;
    std::vector<GateFailure> m_gateFailures;
};

// The parts of the heating-part table, freed with their placeholders and the table.
class HeatingParts {
public:
    HeatingParts() = default;
    HeatingParts(const HeatingParts&) = delete;
    HeatingParts& operator=(const HeatingParts&) = delete;
    ~HeatingParts() { heater_internal::FreeHeatingPartTable(table); }

    /// The parts by their placeholders' domain codes, then by their first node: an order that
    /// does not depend on the table's.
    std::vector<std::pair<int, CSolidDataNew*>> Sorted() const {
        std::vector<std::pair<int, CSolidDataNew*>> parts;
        if (table == nullptr) return parts;
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, table);
        while (g_hash_table_iter_next(&it, &key, &value))
            parts.emplace_back(static_cast<CSurfaceData*>(key)->m_DomainCode,
                               static_cast<CSolidDataNew*>(value));
        const auto first = [](const CSolidDataNew* s) {
            const auto& nodes = *s->m_VertexDataVector;
            return nodes.empty() ? std::make_tuple(0.0, 0.0, 0.0)
                                 : std::make_tuple(double(nodes[0].x), double(nodes[0].y),
                                                   double(nodes[0].z));
        };
        std::sort(parts.begin(), parts.end(), [&](const auto& a, const auto& b) {
            return std::make_tuple(a.first, first(a.second)) <
                   std::make_tuple(b.first, first(b.second));
        });
        return parts;
    }

    GHashTable* table = nullptr;
};

// "(parts by domain code: 0 2, 201 1)".
std::string DescribeParts(const std::vector<std::pair<int, CSolidDataNew*>>& parts) {
    std::map<int, int> byCode;
    for (const auto& part : parts) ++byCode[part.first];
    std::string text;
    for (const auto& [code, count] : byCode)
        text += (text.empty() ? "" : ", ") + std::to_string(code) + " " + std::to_string(count);
    return "(parts by domain code: " + (text.empty() ? std::string("none") : text) + ")";
}

// Lines of VolumeLineTable that carry a heating element.
int HeatingLineCount() {
    int count = 0;
    for (const VolumeLines& line : VolumeLineTable)
        count += line.HeatingKind != 0 && line.HeatFit ? 1 : 0;
    return count;
}

// Lines of VolumeLineTable that are mirrored (a mirror number above 1 or the second-mirror
// flag).
int MirroredLineCount() {
    int count = 0;
    for (const VolumeLines& line : VolumeLineTable)
        count += line.MirrorNumber > 1 || line.SecondMirrorFlag ? 1 : 0;
    return count;
}

// The free line ends of the network that reach the part's box: the candidate gates, each with
// the radius of its line end.
struct GateEnd {
    Point position;
    double radius = 0;
};

double Distance(const Point& a, const Vec3f& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

std::vector<GateEnd> GateEnds(const ChannelNetwork& network,
                              const std::vector<CSurfaceData*>& cavities) {
    Vec3f low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const CSurfaceData* cavity : cavities)
        for (const CVertexData* v : cavity->m_VertexArray) {
            low = Vec3f(std::min(low.x, v->m_Position.x), std::min(low.y, v->m_Position.y),
                        std::min(low.z, v->m_Position.z));
            high = Vec3f(std::max(high.x, v->m_Position.x), std::max(high.y, v->m_Position.y),
                         std::max(high.z, v->m_Position.z));
        }
    std::vector<GateEnd> ends;
    for (const NetworkNode& node : network.nodes) {
        if (node.endCount != 1) continue;
        GateEnd end{node.position, 0};
        for (const VolumeLines& line : VolumeLineTable) {
            if (Distance(node.position, line.StartPoint) < 1e-3) end.radius = line.SectionSize[0];
            if (Distance(node.position, line.EndPoint) < 1e-3) end.radius = line.SectionSize[1];
        }
        const double reach = kGateReach * end.radius;
        const Point& p = end.position;
        if (p.x >= low.x - reach && p.x <= high.x + reach && p.y >= low.y - reach &&
            p.y <= high.y + reach && p.z >= low.z - reach && p.z <= high.z + reach)
            ends.push_back(end);
    }
    return ends;
}

// Gates with cells of a gate (pyramids or tetrahedra) near them in the runner solid.
int JoinedGates(const CSolidDataNew& solid, const std::vector<GateEnd>& ends) {
    const auto& nodes = *solid.m_VertexDataVector;
    int joined = 0;
    for (const GateEnd& end : ends) {
        const auto near = [&](const auto& cells, int corners) {
            for (const auto& cell : cells)
                for (int k = 0; k < corners; ++k)
                    if (Distance(end.position, nodes[size_t(cell.GetNodeIndices()[k])]) <=
                        kGateReach * end.radius)
                        return true;
            return false;
        };
        joined +=
            near(*solid.m_PyramidDataVector, 5) || near(*solid.m_TetrahedralDataVector, 4) ? 1 : 0;
    }
    return joined;
}

// "line L's end, node N (x, y, z)": the network's node nearest `at` (the log's six figures),
// and the line ending there; "the node at (x, y, z)" when no node lies that near.
std::string GatePlace(const Point& at, const ChannelNetwork& network) {
    int nearest = -1;
    double gap = 0;
    for (size_t k = 0; k < network.nodes.size(); ++k) {
        const Point& p = network.nodes[k].position;
        const double d = std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) +
                                   (p.z - at.z) * (p.z - at.z));
        if (nearest < 0 || d < gap) nearest = int(k), gap = d;
    }
    const double scale = std::max({1.0, std::fabs(at.x), std::fabs(at.y), std::fabs(at.z)});
    if (nearest < 0 || gap > 1e-5 * scale) return "the node at " + Describe(at);
    const Point& p = network.nodes[size_t(nearest)].position;
    std::string lines;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
        if (Distance(p, VolumeLineTable[i].StartPoint) < 1e-3 ||
            Distance(p, VolumeLineTable[i].EndPoint) < 1e-3)
            lines += (lines.empty() ? "" : ", ") + std::to_string(i);
    const std::string node = "node " + std::to_string(nearest) + " " + Describe(p);
    if (lines.empty()) return node;
    return (lines.find(',') == std::string::npos ? "line " + lines + "'s end, "
                                                 : "the end of lines " + lines + ", ") +
           node;
}

// The overlap step's status bits that leave the files written, with what each means: one line
// per gate the step logged as failed, naming its line and node, and the bit's general meaning
// for a bit no logged gate accounts for.
std::vector<std::string> OverlapWarnings(int status, const std::vector<GateFailure>& failures,
                                         const ChannelNetwork& network) {
    std::vector<std::string> warnings;
    int named = 0;
    for (const GateFailure& failure : failures) {
        if ((status & failure.bit) == 0) continue;
        named |= failure.bit;
        warnings.push_back("status bit " + std::to_string(failure.bit) + " at " +
                           GatePlace(failure.at, network) + ": " + failure.what);
    }
    if ((status & kOverlapRingFittingFailed) && !(named & kOverlapRingFittingFailed))
        warnings.push_back("status bit 8: the ring fitting failed at a gate");
    if ((status & kOverlapGateFailed) && !(named & kOverlapGateFailed))
        warnings.push_back(
            "status bit 16: a gate step failed, or a runner end lies within its radius of part "
            "faces that do not face it");
    if (status & kOverlapNoEndMatched)
        warnings.push_back("status bit 32: no runner end was matched to a part face");
    return warnings;
}

// Refuses a part whose cavities' tetrahedral fill, estimated from their enclosed volumes at
// their surface sizes, would pass the cell limit.
void CheckCavityFill(const RunnerOptions& options, const CArray<CSurfaceData*>& objects,
                     const std::vector<double>& sizes) {
    double tetrahedra = 0;
    std::vector<const CSurfaceData*> all;
    for (int i = 0; i < objects.GetSize(); ++i) {
        all.push_back(objects[i]);
        tetrahedra += molvex_volume::EstimateTetrahedra(molvex_volume::ExtentOf({objects[i]}),
                                                        sizes[static_cast<size_t>(i)]);
    }
    const double size = *std::min_element(sizes.begin(), sizes.end());
    try {
        molvex_volume::CheckCellLimit(
            tetrahedra, options.maxCells, "cavity tetrahedra", size, "--size",
            molvex_volume::TetraSizeFor(molvex_volume::ExtentOf(all), options.maxCells));
    } catch (const CommandError& refused) {
        throw CommandError{options.part + ": " + refused.message};
    }
}

// The part loaded, its surfaces meshed as `molvex surface` meshes them; the objects are the
// request's part cavities.
void MeshPart(const RunnerOptions& options, CRequestView& view, CSurfaceHost& host,
              CArray<CSurfaceData*>& objects) {
    std::string error;
    if (!host.Prepare(objects, &error)) throw CommandError{options.part + ": " + error};
    const std::vector<double> sizes =
        molvex_surface::ObjectSizes(objects, host.BodyGroups(), options.size, options.part);
    try {
        molvex_surface::CheckCoordinateRange(CSurfaceHost::MeasureBodies(objects), sizes);
    } catch (const CommandError& refused) {
        throw CommandError{options.part + ": " + refused.message};
    }
    view.Hold();
    if (!host.Mesh(objects, sizes, &view)) {
        view.Release(false);
        throw CommandError{options.part + ": the surfaces cannot be meshed"};
    }
    view.Release(true);
    size_t triangles = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* o = objects[i];
        if (o->m_State != CSurfaceData::kCadMeshed || o->m_FaceArray.empty())
            throw CommandError{options.part + ": body " + std::to_string(i + 1) +
                               " was not meshed"};
        o->m_DomainCode = kCavityCode;
        triangles += o->m_FaceArray.size();
    }
    CheckCavityFill(options, objects, sizes);
    std::fprintf(stderr, "reading %s: %d bodies, %zu surface triangles at %.4g mm\n",
                 options.part.c_str(), objects.GetSize(), triangles,
                 *std::min_element(sizes.begin(), sizes.end()));
}

// The runner solid from the request, its status word and what its connector stage did;
// CommandError naming why there is none.
SolidPtr MeshRunner(const RunnerOptions& options, RunnerView& view, CArray<CSurfaceData*>& objects,
                    HeatingParts& parts, int& status, facade_internal::RunnerRoadReport& road) {
    view.Hold();
    SolidPtr solid;
    status = 0;
    try {
        COCCGeometry worker;
        solid.reset(facade_internal::MeshRunnerRequest(
            worker, parts.table, objects, status, /*connectorChoice*/ true,
            JunctionVariant(options.pipe.junction), /*overlap*/ true, options.pipe.sizeRatio,
            options.pipe.layers, options.pipe.ringCut, kSectionCountA, kSectionCountB, &road));
    } catch (const Standard_Failure& failure) {
        view.Release(false);
        throw CommandError{options.lines +
                           ": the geometry kernel failed: " + failure.GetMessageString()};
    }
    if (!solid) {
        view.Release(false);
        if (status & kShortRunnerLine)
            throw CommandError{options.lines + ": " +
                               (view.ShortLine().empty() ? "a runner line is too short to collapse"
                                                         : view.ShortLine())};
        // The request's own message says only that a diameter is too big; the log names the line.
        if ((status & kSectionsTooLarge) && !view.SectionsLine().empty())
            throw CommandError{options.lines + ": " + view.SectionsLine() + " (" + view.LastLine() +
                               ")"};
        // The runner request checks its curves before it collapses short lines.
        CleanUp cleanUp;
        cleanUp.collapse = false;
        cleanUp.settings = &options.pipe;
        throw CommandError{options.lines + ": " + Refusal(view, cleanUp)};
    }
    view.Release(true);
    return solid;
}

// Whether `a` and `b` are one place: the connector stage names nodes by their positions in
// single precision.
bool SamePlace(const Point& a, const Point& b) {
    const double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) <= 1e-5 * scale;
}

Point PointOf(const Vec3f& v) { return {v.x, v.y, v.z}; }

// What of the network got cells: the lines by their probes, the connector nodes by their probes
// or the connector stage's word that it joined them where the user put them, a connector node
// without cells with the reason the stage gave; then every node the stage left without cells
// that no probe named (one the clean-up moved, or a plain bend left open), as it names it.
Coverage CheckRunnerCoverage(const CSolidDataNew& solid, const ChannelNetwork& network,
                             const facade_internal::RunnerRoadReport& road) {
    std::vector<bool> named(road.gaps.size(), false);
    Coverage coverage = CheckCoverage(solid, network, true, [&](size_t k) {
        const Point& at = network.nodes[k].position;
        ConnectorWord word;
        for (size_t g = 0; g < road.gaps.size(); ++g)
            if (SamePlace(at, PointOf(road.gaps[g].position))) {
                named[g] = true;
                word.why = road.gaps[g].why;
                return word;
            }
        word.joined = std::any_of(road.joined.begin(), road.joined.end(),
                                  [&](const Vec3f& p) { return SamePlace(at, PointOf(p)); });
        return word;
    });
    for (size_t g = 0; g < road.gaps.size(); ++g)
        if (!named[g])
            coverage.gaps.push_back("connector node at " +
                                    Describe(PointOf(road.gaps[g].position)) +
                                    " of the cleaned-up network has no cells: " + road.gaps[g].why);
    return coverage;
}

// The cavities the request worked on: the part's objects it takes as such.
std::vector<CSurfaceData*> Cavities(const CArray<CSurfaceData*>& objects) {
    std::vector<CSurfaceData*> cavities;
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* o = objects[i];
        if (o != nullptr && o->m_bVisible != 0 && o->m_DomainCode >= -99 && o->m_DomainCode <= -1 &&
            o->m_State != CSurfaceData::kCadNotMeshed)
            cavities.push_back(o);
    }
    return cavities;
}

// Each cavity's volume with tetrahedra, its surface (gate interfaces included) kept as the
// boundary, under its object's domain code.
std::vector<SolidPtr> MeshCavities(const std::vector<CSurfaceData*>& cavities,
                                   const std::string& part) {
    std::vector<SolidPtr> solids;
    for (size_t k = 0; k < cavities.size(); ++k) {
        const std::string what = part + ": cavity " + std::to_string(k + 1);
        molvex_volume::CheckClosed(cavities[k], what);
        SolidPtr solid = molvex_volume::MeshTetrahedra(cavities[k], {}, what);
        solid->m_DomainCode = cavities[k]->m_DomainCode;
        solids.push_back(std::move(solid));
    }
    return solids;
}

int Run(const RunnerOptions& options) {
    // The CAD reader's own trace would bury the command's lines.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    RunnerView view;
    view.Install();
    IGES_GUI gui;
    molvex_surface::LoadedObjects loaded;
    CArray<CSurfaceData*>& objects = loaded.objects;

    // 1. Both files and the output folder are refused before any work.
    view.Hold();
    molvex_surface::LoadPart(gui, options.part, CadReaderLimits(), &view, objects);
    ReadLines(gui, options.lines);
    view.Release(true);
    COutputSet files(options.folder);
    if (!files.Open()) throw CommandError{options.folder + ": cannot create the output folder"};
    const std::string name = fs::path(options.part).stem().string();
    for (const std::string& file : {name + ".pg3", name + ".mesh"}) {
        const std::string why = files.Blocked(file);
        if (!why.empty()) throw CommandError{"cannot write " + files.Target(file) + ": " + why};
    }

    // 2. The part's surfaces, the lines and their network as read. The surface meshing's
    // facade objects empty the process-wide lines when they go, so the lines, checked above,
    // are read again once the part is meshed.
    CSurfaceHost host;
    MeshPart(options, view, host, objects);
    ReadLines(gui, options.lines);
    int runnerLines = 0;
    for (const VolumeLines& line : VolumeLineTable) runnerLines += line.Cooler ? 0 : 1;
    std::fprintf(stderr, "reading %s: %d volume lines, %d runner lines, %d heating elements\n",
                 options.lines.c_str(), VolumeLineTable.GetSize(), runnerLines, HeatingLineCount());
    const ChannelNetwork network = DescribeNetwork();
    std::fprintf(stderr, "network: %zu nodes, %d bends, %d junctions, %d mirrored lines\n",
                 network.nodes.size(), network.bends, network.junctions, MirroredLineCount());
    const std::vector<GateEnd> gateEnds = GateEnds(network, Cavities(objects));

    // 3. The runner solid with its gates and heating elements, and what of the network got
    // cells.
    HeatingParts parts;
    int status = 0;
    facade_internal::RunnerRoadReport road;
    SolidPtr runner = MeshRunner(options, view, objects, parts, status, road);
    if (CellCount(*runner) == 0) throw CommandError{options.lines + ": no cell was made"};
    const Coverage coverage = CheckRunnerCoverage(*runner, network, road);
    std::fprintf(stderr, "lines meshed: %d of %zu\n", coverage.linesMeshed,
                 network.lineMiddles.size());
    std::fprintf(stderr, "connectors meshed: %d of %d connector nodes\n", coverage.connectorsMeshed,
                 coverage.connectors);
    std::fprintf(stderr, "gates joined: %d of %zu runner ends at the part\n",
                 JoinedGates(*runner, gateEnds), gateEnds.size());
    const std::vector<std::pair<int, CSolidDataNew*>> heatingParts = parts.Sorted();
    const int heatingElements = HeatingLineCount();
    std::fprintf(stderr, "heating elements: %d, %zu parts\n", heatingElements, heatingParts.size());

    // 4. The cavities' volumes.
    const std::vector<CSurfaceData*> cavities = Cavities(objects);
    const std::vector<SolidPtr> cavitySolids = MeshCavities(cavities, options.part);
    size_t cavityNodes = 0, cavityTetrahedra = 0;
    for (const SolidPtr& solid : cavitySolids) {
        cavityNodes += solid->m_VertexDataVector->size();
        cavityTetrahedra += solid->m_TetrahedralDataVector->size();
    }
    std::fprintf(stderr, "cavity tetrahedra: %zu\n", cavityTetrahedra);

    // 5. The runner checked whole (its gates add to the pipes' volume), the files as one set,
    // then the summary.
    const SolidCheck check = CheckChannelSolid(*runner, network, options.pipe.ringCut,
                                               coverage.gaps.empty(), /*extraVolume*/ true);
    std::vector<CSolidDataNew*> solids{runner.get()};
    for (const SolidPtr& solid : cavitySolids) solids.push_back(solid.get());
    for (const auto& part : heatingParts) solids.push_back(part.second);
    molvex_volume::WriteVolumeFiles(solids, name, files, {".pg3", ".mesh"});
    const CSolidDataNew& mesh = *runner;
    std::printf("%s: runner %zu nodes, %zu prisms, %zu tetrahedra, %zu pyramids, %zu hexahedra\n",
                name.c_str(), mesh.m_VertexDataVector->size(), mesh.m_PrismDataVector->size(),
                mesh.m_TetrahedralDataVector->size(), mesh.m_PyramidDataVector->size(),
                mesh.m_HexahedralDataVector->size());
    std::printf("cavity: %zu nodes, %zu tetrahedra\n", cavityNodes, cavityTetrahedra);
    std::printf("heating elements: %d %s\n", heatingElements, DescribeParts(heatingParts).c_str());
    if (mesh.m_MirrorNumber != 0) std::printf("mirror count: %d\n", mesh.m_MirrorNumber);
    molvex_volume::PrintQuality(molvex_volume::SummariseQuality(solids));
    size_t inverted = 0;
    for (const CSolidDataNew* solid : solids) inverted += molvex_volume::NonPositiveCells(*solid);
    std::printf("cells with non-positive volume: %zu\n", inverted);
    PrintSolidCheck(check);
    std::printf("status %d\n", status);
    std::printf("wrote %s and %s\n", files.Target(name + ".pg3").c_str(),
                files.Target(name + ".mesh").c_str());
    std::fflush(stdout);

    // 6. What the files lack, one warning line each.
    std::vector<std::string> warnings = OverlapWarnings(status, view.GateFailures(), network);
    warnings.insert(warnings.end(), coverage.gaps.begin(), coverage.gaps.end());
    // Lines and nodes without cells are most often the clean-up's doing: it collapsed lines
    // too short for the pieces at their nodes and meshed the network that was left.
    if (!coverage.gaps.empty()) {
        CleanUp cleanUp;
        cleanUp.settings = &options.pipe;
        cleanUp.runner = true;
        const std::string changes = CleanUpChanges(view, cleanUp);
        if (!changes.empty())
            warnings.push_back(
                std::to_string(coverage.gaps.size()) +
                (coverage.gaps.size() == 1 ? " place above is" : " places above are") +
                " without cells once " + changes);
    }
    if (inverted > 0)
        warnings.push_back(std::to_string(inverted) + " cells with non-positive volume");
    warnings.insert(warnings.end(), check.faults.begin(), check.faults.end());
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "molvex runner: warning: %s: %s\n", options.lines.c_str(),
                     warning.c_str());
    return warnings.empty() ? 0 : 1;
}

}  // namespace

int RunRunnerCommand(int argc, char** argv) {
    RunnerOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "%s", kRunnerUsage);
        return 2;
    }
    return RunReportingFailures("runner", options.lines, [&] { return Run(options); });
}
