// PG2 text surface mesh files read back, with the runner beam lines when asked. The whole file
// is taken into plain arrays and checked before any mesh object is made or the caller's line
// data touched, so a malformed file changes nothing.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "io/internal/TextScanner.h"
#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"
#include "trellis/DataFileImplement.h"
#include "trellis/Progress.h"
#include "trellis/ReadFailure.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"
#include "trellis/VertexDataImplement.h"

namespace {

using trellis_internal::TextScanner;

// Host text of the reading progress bar (plain form).
constexpr UINT kReadingTitle = 172;
constexpr char kStyleMarker[] = "[Runner_Style]";

struct Pg2Gate {
    int32_t node = 0;  ///< 0-based node position
    int8_t kind = 0;
    std::array<double, 5> values{};
};

// A beam element line: 0-based node positions and the dimension in millimetres.
struct Pg2Beam {
    int32_t start = 0;
    int32_t end = 0;
    double dimension = 0.0;
};

// One line of the "[Runner_Style]" section, sizes in millimetres.
struct Pg2Style {
    int kind = 0;
    float parameter = 0.f;
    int sizes = 1;  ///< per end
    std::array<double, 3> start{};
    std::array<double, 3> end{};
};

// What a PG2 file holds, node numbers 0-based and checked.
struct Pg2Content {
    double beamScale = 1.0;
    double coordinateScale = 1.0;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<Vec3f> points;
    std::vector<Pg2Gate> gates;
    std::vector<Pg2Beam> beams;    ///< runner form only
    std::vector<Pg2Style> styles;  ///< empty without a style section
};

// The file's lines: a header, the counts, one line per element, then one per node.
constexpr int64_t kFirstElementLine = 3;

// Records why the file is refused, with the line it happened on; false.
bool Refuse(const std::string& what, int64_t line) {
    trellis::SetReadFailure(what + " at line " + std::to_string(line));
    return false;
}

// Refuses a line whose fields could not be read: the file ends there, or the line is not
// what it should be.
bool RefuseFields(TextScanner& in, const char* expected, int64_t line) {
    if (in.AtEnd()) return Refuse("truncated", line);
    return Refuse(std::string("not ") + expected, line);
}

// Reads "count count real real" and the rest of the line; false for a count that is
// negative or that the rest of the file cannot hold (every line takes at least 2 bytes).
bool ReadCounts(TextScanner& in, int64_t& elements, int64_t& nodes, Pg2Content& content) {
    if (!in.NextInt64(elements) || !in.NextInt64(nodes) || !in.NextDouble(content.beamScale) ||
        !in.NextDouble(content.coordinateScale))
        return RefuseFields(in, "an element count, a node count and two scales", 2);
    in.SkipLine();
    if (elements < 0 || nodes < 0) return Refuse("a negative count", 2);
    const int64_t room = in.FileSize() - in.Consumed();
    if (elements > room / 2 || nodes > room / 2 || elements + nodes > room / 2) {
        trellis::SetReadFailure("a count of " + std::to_string(elements) + " elements and " +
                                std::to_string(nodes) + " nodes is more than the file's " +
                                std::to_string(in.FileSize()) + " bytes can hold");
        return false;
    }
    return true;
}

// A 1-based node number of the file as a 0-based position; false outside 1..nodes.
bool NodePosition(int64_t number, int64_t nodes, int32_t& position) {
    if (number < 1 || number > nodes) return false;
    position = static_cast<int32_t>(number - 1);
    return true;
}

// Refuses a node number outside 1..nodes.
bool RefuseNodeNumber(int64_t number, int64_t nodes, int64_t line) {
    return Refuse("node number " + std::to_string(number) + " outside 1.." + std::to_string(nodes),
                  line);
}

// Element lines: triangles kept; beam lines (third node 0) kept in the runner form, passed
// over otherwise.
bool ReadElements(TextScanner& in, int64_t elements, int64_t nodes, bool runnerForm,
                  Pg2Content& content) {
    for (int64_t e = 0; e < elements; ++e) {
        const int64_t line = kFirstElementLine + e;
        int64_t number = 0, p[3] = {0, 0, 0};
        double value = 0.0;
        if (!in.NextInt64(number) || !in.NextInt64(p[0]) || !in.NextInt64(p[1]) ||
            !in.NextInt64(p[2]) || !in.NextDouble(value))
            return RefuseFields(in, "an element line (number, three nodes, a value)", line);
        in.SkipLine();
        Stepit(nullptr);
        if (p[2] == 0) {
            if (!runnerForm) continue;
            Pg2Beam beam;
            beam.dimension = value * 10.0 * content.beamScale;
            for (int k = 0; k < 2; ++k)
                if (!NodePosition(p[k], nodes, k == 0 ? beam.start : beam.end))
                    return RefuseNodeNumber(p[k], nodes, line);
            if (!std::isfinite(beam.dimension)) return Refuse("a beam size not finite", line);
            content.beams.push_back(beam);
            continue;
        }
        std::array<int32_t, 3> t{};
        for (int k = 0; k < 3; ++k)
            if (!NodePosition(p[k], nodes, t[static_cast<size_t>(k)]))
                return RefuseNodeNumber(p[k], nodes, line);
        content.triangles.push_back(t);
    }
    return true;
}

// The five gate values after the kind: none (all 0) or five finite reals, read as the "C"
// locale writes them whatever the process locale is.
bool ParseGateValues(const std::string& rest, std::array<double, 5>& values) {
    const char* at = rest.data();
    const char* const last = rest.data() + rest.size();
    for (size_t i = 0; i < values.size(); ++i) {
        while (at != last && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
        if (at == last) return i == 0;
        if (*at == '+') ++at;
        const auto result = std::from_chars(at, last, values[i], std::chars_format::general);
        if (result.ec != std::errc() || !std::isfinite(values[i])) return false;
        at = result.ptr;
    }
    return true;
}

// Node lines (the first at firstLine), each node number once; coordinates scaled to
// millimetres.
bool ReadNodes(TextScanner& in, int64_t nodes, int64_t firstLine, Pg2Content& content) {
    content.points.assign(static_cast<size_t>(nodes), Vec3f());
    std::vector<bool> seen(static_cast<size_t>(nodes), false);
    const double factor = 10.0 * content.coordinateScale;
    for (int64_t n = 0; n < nodes; ++n) {
        int64_t k = 0, g = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        int32_t at = 0;
        const int64_t line = firstLine + n;
        const char* const expected = "a node line (number, three coordinates, a gate kind)";
        if (!in.NextInt64(k)) return RefuseFields(in, expected, line);
        if (!NodePosition(k, nodes, at)) return RefuseNodeNumber(k, nodes, line);
        if (seen[static_cast<size_t>(at)])
            return Refuse("node " + std::to_string(k) + " given twice", line);
        if (!in.NextDouble(x) || !in.NextDouble(y) || !in.NextDouble(z) || !in.NextInt64(g))
            return RefuseFields(in, expected, line);
        const Vec3f p(x * factor, y * factor, z * factor);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return Refuse("a coordinate not finite in single precision (after scaling)", line);
        seen[static_cast<size_t>(at)] = true;
        content.points[static_cast<size_t>(at)] = p;
        std::string rest;
        in.ReadLine(rest);
        Stepit(nullptr);
        if (g == -1) continue;
        if (g < INT8_MIN || g > INT8_MAX) return Refuse("gate kind " + std::to_string(g), line);
        Pg2Gate gate;
        gate.node = at;
        gate.kind = static_cast<int8_t>(g);
        if (!ParseGateValues(rest, gate.values))
            return Refuse("gate values that are not none or five finite numbers", line);
        content.gates.push_back(gate);
    }
    return true;
}

// Kind and sizes per end of style code `code` (1..6); false for any other code.
bool StyleOfCode(int64_t code, Pg2Style& style) {
    static const int kSizes[6] = {1, 1, 1, 2, 3, 2};
    if (code < 1 || code > 6) return false;
    style.kind = static_cast<int>(code - 1);
    style.sizes = kSizes[code - 1];
    return true;
}

// The "[Runner_Style]" section, one line per beam element, when the file has one.
bool ReadStyles(TextScanner& in, Pg2Content& content) {
    std::string line;
    bool found = false;
    while (!found && in.ReadLine(line)) found = line.find(kStyleMarker) != std::string::npos;
    if (!found) return true;
    content.styles.resize(content.beams.size());
    for (size_t i = 0; i < content.styles.size(); ++i) {
        Pg2Style& style = content.styles[i];
        const std::string entry = std::string(kStyleMarker) + " line " + std::to_string(i + 1);
        int64_t position = 0, code = 0;
        double parameter = 0.0;
        if (!in.NextInt64(position) || !in.NextInt64(code) || !in.NextDouble(parameter)) {
            trellis::SetReadFailure(entry + (in.AtEnd() ? " missing" : " not a style line"));
            return false;
        }
        if (!StyleOfCode(code, style)) {
            trellis::SetReadFailure(entry + ": style code " + std::to_string(code) +
                                    " outside 1..6");
            return false;
        }
        style.parameter = static_cast<float>(parameter);
        for (auto* sizes : {&style.start, &style.end})
            for (int k = 0; k < style.sizes; ++k) {
                double& size = (*sizes)[static_cast<size_t>(k)];
                if (!in.NextDouble(size)) {
                    trellis::SetReadFailure(entry + ": fewer sizes than its style has");
                    return false;
                }
                size *= 10.0;
            }
    }
    return true;
}

// Everything of the file, checked; false for a malformed file. The progress bar runs on
// when the content is good (the caller ends it once the surface is built).
bool ReadContent(TextScanner& in, const CString& title, bool runnerForm, Pg2Content& content) {
    std::string header;
    int64_t elements = 0, nodes = 0;
    if (!in.ReadLine(header)) {
        trellis::SetReadFailure("the file is empty");
        return false;
    }
    if (!ReadCounts(in, elements, nodes, content)) return false;
    SetProgessBar(title, static_cast<int>(elements + nodes), nullptr);
    const bool ok = ReadElements(in, elements, nodes, runnerForm, content) &&
                    ReadNodes(in, nodes, kFirstElementLine + elements, content) &&
                    (content.beams.empty() || ReadStyles(in, content));
    if (!ok) StepEnd(nullptr);
    return ok;
}

// New nodes and triangles of the content; beam-only nodes stay in the node vector.
CSurfaceData* MakeSurface(const Pg2Content& content, std::vector<CVertexData*>& nodes) {
    auto* surface = new CSurfaceData;
    nodes.reserve(content.points.size());
    for (const Vec3f& p : content.points) nodes.push_back(new CVertexData(p));
    for (const auto& t : content.triangles) {
        auto* face = new CTriangleData;
        face->m_bTriangle = true;
        for (size_t k = 0; k < 3; ++k) face->m_Vertex[k] = nodes[static_cast<size_t>(t[k])];
        surface->m_FaceArray.push_back(face);
    }
    surface->m_VertexArray = nodes;
    return surface;
}

// The runner line of the beam elements, point indices still node positions: sections from
// the style lines, or one size per end equal to the dimension without them.
void MakeRunner(const Pg2Content& content, CBEALineData& lines, CPipeData& pipes) {
    lines.m_bLoaded = 1;
    lines.m_ElementArray.SetSize(static_cast<int>(content.beams.size()));
    pipes.m_PipeArray.SetSize(static_cast<int>(content.beams.size()));
    for (size_t i = 0; i < content.beams.size(); ++i) {
        const Pg2Beam& beam = content.beams[i];
        BEASUBDATA& e = lines.m_ElementArray[static_cast<int>(i)];
        CPiecePipeData& s = pipes.m_PipeArray[static_cast<int>(i)];
        e.m_StartIndex = s.m_StartIndex = beam.start;
        e.m_EndIndex = s.m_EndIndex = beam.end;
        e.m_ChannelFlag = 0;
        s.m_Flag = 0;
        s.SetSizes(1, &beam.dimension);
        if (content.styles.empty()) {
            e.m_ElementKind = 0;
            e.SetSizes(1, &beam.dimension, &beam.dimension);
            continue;
        }
        const Pg2Style& style = content.styles[i];
        e.m_ElementKind = static_cast<int8_t>(style.kind);
        e.m_SectionParameter = s.m_SectionParameter = style.parameter;
        e.SetSizes(style.sizes, style.start.data(), style.end.data());
    }
}

// Gate records in node-line order, directed along their node's normal where `directed`
// holds the node, else along `fallback` (or as constructed when null).
void AddGates(CSurfaceData* surface, const Pg2Content& content,
              const std::vector<CVertexData*>& nodes,
              const std::unordered_set<const CVertexData*>& directed, const Vec3f* fallback) {
    for (const Pg2Gate& g : content.gates) {
        CSurfaceGateData gate;
        gate.m_GateKind = g.kind;
        gate.m_GatePoint = content.points[static_cast<size_t>(g.node)];
        for (size_t i = 0; i < g.values.size(); ++i)
            gate.m_GateValue[i] = static_cast<float>(g.values[i]);
        CVertexData* node = nodes[static_cast<size_t>(g.node)];
        if (directed.count(node))
            gate.m_GateDirection = m_DataVertexTool.CalPtNormal(node);
        else if (fallback)
            gate.m_GateDirection = *fallback;
        surface->m_GateArray.Add(gate);
    }
}

// Unused nodes removed, relations, face set, repeated faces removed, normals.
void FinishSurface(CSurfaceData* surface) {
    m_DataSurfaceTool.RemoveUn_UsedNodeData(surface);
    m_DataSurfaceTool.BuildRelationship(false, surface, true);
    surface->UpdateHashTable(nullptr);
    m_DataSurfaceTool.Remove_Repeat(surface, false);
    for (CTriangleData* f : surface->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
}

}  // namespace

CSurfaceData* CDataFileImplement::ReadPg2File(CString file) {
    TextScanner in;
    if (!in.Open(file)) {
        trellis::SetReadFailure("the file cannot be opened");
        return nullptr;
    }
    CString title;
    title.LoadString(kReadingTitle);
    Pg2Content content;
    if (!ReadContent(in, title, false, content)) return nullptr;
    std::vector<CVertexData*> nodes;
    CSurfaceData* surface = MakeSurface(content, nodes);
    FinishSurface(surface);
    // Nodes that no triangle uses were freed: only the survivors are asked for a normal.
    const std::unordered_set<const CVertexData*> kept(surface->m_VertexArray.begin(),
                                                      surface->m_VertexArray.end());
    const Vec3f up(0.0, 0.0, 1.0);
    AddGates(surface, content, nodes, kept, &up);
    StepEnd(nullptr);
    return surface;
}

CSurfaceData* CDataFileImplement::ReadPg2File(CString file, CBEALineData& lines, CPipeData& pipes) {
    TextScanner in;
    if (!in.Open(file)) {
        trellis::SetReadFailure("the file cannot be opened");
        return nullptr;
    }
    Pg2Content content;
    if (!ReadContent(in, file + L":", true, content)) return nullptr;
    std::vector<CVertexData*> nodes;
    CSurfaceData* surface = MakeSurface(content, nodes);
    if (!content.beams.empty()) {
        CBEALineData newLines;
        CPipeData newPipes;
        MakeRunner(content, newLines, newPipes);
        PartRunner(surface, newLines, newPipes);
        lines = std::move(newLines);
        pipes = std::move(newPipes);
    }
    FinishSurface(surface);
    GHashTable* shown = m_DataSurfaceTool.GetVertexShowTable(surface);
    std::unordered_set<const CVertexData*> directed;
    if (shown) {
        GHashTableIter it;
        gpointer key = nullptr;
        g_hash_table_iter_init(&it, shown);
        while (g_hash_table_iter_next(&it, &key, nullptr))
            directed.insert(static_cast<const CVertexData*>(key));
        g_hash_table_destroy(shown);
    }
    AddGates(surface, content, nodes, directed, nullptr);
    StepEnd(nullptr);
    return surface;
}

void CDataFileImplement::PartRunner(CSurfaceData* surface, CBEALineData& lines, CPipeData& pipes) {
    if (!surface) return;
    const std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    const int count = static_cast<int>(nodes.size());
    std::vector<int> beamPoint(nodes.size(), -1);
    for (int i = 0; i < lines.m_ElementArray.GetSize(); ++i) {
        const BEASUBDATA& e = lines.m_ElementArray[i];
        if (e.m_StartIndex < 0 || e.m_StartIndex >= count || e.m_EndIndex < 0 ||
            e.m_EndIndex >= count || !nodes[static_cast<size_t>(e.m_StartIndex)] ||
            !nodes[static_cast<size_t>(e.m_EndIndex)])
            return;
        beamPoint[static_cast<size_t>(e.m_StartIndex)] = 0;
        beamPoint[static_cast<size_t>(e.m_EndIndex)] = 0;
    }

    // 1. Positions in the attach words; beam points numbered in node order.
    for (int i = 0; i < count; ++i)
        if (nodes[static_cast<size_t>(i)]) nodes[static_cast<size_t>(i)]->m_AttachData = i + 1;
    std::unordered_set<const CVertexData*> onFace;
    for (const CTriangleData* f : surface->m_FaceArray)
        if (f) onFace.insert(f->m_Vertex, f->m_Vertex + 3);
    int points = 0;
    for (int& number : beamPoint)
        if (number == 0) number = points++;

    // 2. Elements and their segments renumbered; the points and their surface flags.
    for (int i = 0; i < lines.m_ElementArray.GetSize(); ++i) {
        BEASUBDATA& e = lines.m_ElementArray[i];
        e.m_StartIndex = beamPoint[static_cast<size_t>(e.m_StartIndex)];
        e.m_EndIndex = beamPoint[static_cast<size_t>(e.m_EndIndex)];
        if (i >= pipes.m_PipeArray.GetSize()) continue;
        pipes.m_PipeArray[i].m_StartIndex = e.m_StartIndex;
        pipes.m_PipeArray[i].m_EndIndex = e.m_EndIndex;
    }
    lines.m_PointArray.SetSize(points);
    lines.m_SurfaceFlagArray.SetSize(points);
    pipes.m_PointArray.SetSize(points);
    for (int i = 0; i < count; ++i) {
        const int k = beamPoint[static_cast<size_t>(i)];
        if (k < 0) continue;
        const CVertexData* node = nodes[static_cast<size_t>(i)];
        lines.m_PointArray[k] = pipes.m_PointArray[k] = node->m_Position;
        lines.m_SurfaceFlagArray[k] = onFace.count(node) ? 1 : 0;
    }
}
