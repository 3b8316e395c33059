// Skin files of volume meshes: the triangle surface of a volume mesh in the text layout of the
// analysis surface files, followed by a table that ties each skin face to a number.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "io/internal/TextScanner.h"
#include "trellis/DataFileImplement.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

using trellis_internal::TextScanner;

namespace {

// Host text of the reading progress bar.
constexpr UINT kReadingTitle = 172;
constexpr char kIndexHeader[] = "[PG3S_Index]";
constexpr int64_t kPlainNode = -1;

// Numbers taken one at a time from one line; nothing is read past its end.
class LineCursor {
public:
    explicit LineCursor(const std::string& line) : m_at(line.c_str()) {}
    bool Int(int64_t& value) {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(m_at, &end, 10);
        if (end == m_at || errno == ERANGE || !Separated(end)) return false;
        value = v;
        m_at = end;
        return true;
    }
    bool Real(double& value) {
        char* end = nullptr;
        const double v = std::strtod(m_at, &end);
        if (end == m_at || !std::isfinite(v) || !Separated(end)) return false;
        value = v;
        m_at = end;
        return true;
    }
    /// True when only blanks are left.
    bool AtEnd() const {
        const char* p = m_at;
        while (*p == ' ' || *p == '\t') ++p;
        return *p == '\0';
    }

private:
    // A number ends at a blank or the end of the line, never inside a word.
    static bool Separated(const char* end) { return *end == '\0' || *end == ' ' || *end == '\t'; }

    const char* m_at;
};

struct GateNode {
    int32_t node = 0;  ///< 0-based
    int8_t kind = 0;
    float values[5] = {0.f, 0.f, 0.f, 0.f, 0.f};
};

// What a skin file holds, checked before anything is built.
struct SkinContent {
    double scale = 1.0;
    std::vector<Vec3f> nodes;
    std::vector<int32_t> corners;  ///< three 0-based node numbers per face
    std::vector<GateNode> gates;
    bool hasIndex = false;
    std::vector<int32_t> index;    ///< value per face
    std::vector<uint8_t> indexed;  ///< 1 where a pair gave the value
    size_t FaceCount() const { return corners.size() / 3; }
};

// The next line that holds more than blanks; false at the end of the file.
bool NextRecord(TextScanner& in, std::string& line) {
    while (in.ReadLine(line))
        if (line.find_first_not_of(" \t") != std::string::npos) return true;
    return false;
}

// A node number of a face line: 1..nodes, made 0-based.
bool NodeNumber(int64_t number, size_t nodes, int32_t& index) {
    if (number < 1 || number > int64_t(nodes)) return false;
    index = static_cast<int32_t>(number - 1);
    return true;
}

// The banner and the counts line: face lines, nodes and the length factor.
bool ReadCounts(TextScanner& in, SkinContent& content, int64_t& faceLines) {
    std::string line;
    if (!in.ReadLine(line) || !NextRecord(in, line)) return false;
    LineCursor counts(line);
    int64_t nodes = 0;
    double ignored = 0.0;
    if (!counts.Int(faceLines) || !counts.Int(nodes) || !counts.Real(ignored) ||
        !counts.Real(content.scale))
        return false;
    // Every face or node line takes at least two bytes, so larger counts cannot be met.
    if (faceLines < 0 || nodes < 0 || faceLines + nodes > in.FileSize()) return false;
    content.nodes.resize(size_t(nodes));
    return true;
}

// The face lines; a line whose third node number is 0 is no face.
bool ReadFaces(TextScanner& in, int64_t faceLines, SkinContent& content) {
    std::string line;
    content.corners.reserve(size_t(faceLines) * 3);
    for (int64_t f = 0; f < faceLines; ++f) {
        if (!NextRecord(in, line)) return false;
        LineCursor cursor(line);
        int64_t number = 0, n[3] = {0, 0, 0};
        double real = 0.0;
        if (!cursor.Int(number) || !cursor.Int(n[0]) || !cursor.Int(n[1]) || !cursor.Int(n[2]) ||
            !cursor.Real(real))
            return false;
        Stepit(nullptr);
        if (n[2] == 0) continue;
        if (n[0] == n[1] || n[1] == n[2] || n[0] == n[2]) return false;
        for (int64_t k : n) {
            int32_t index = 0;
            if (!NodeNumber(k, content.nodes.size(), index)) return false;
            content.corners.push_back(index);
        }
    }
    return true;
}

// The gate field of a node line and, unless the line ends there, its five values.
bool ReadGate(LineCursor& cursor, int32_t node, SkinContent& content) {
    int64_t kind = 0;
    if (!cursor.Int(kind) || kind < INT8_MIN || kind > INT8_MAX) return false;
    if (kind == kPlainNode) return true;
    GateNode gate;
    gate.node = node;
    gate.kind = static_cast<int8_t>(kind);
    if (!cursor.AtEnd())
        for (float& value : gate.values) {
            double v = 0.0;
            if (!cursor.Real(v)) return false;
            value = static_cast<float>(v);
        }
    content.gates.push_back(gate);
    return true;
}

// The node lines: each node number once, coordinates in centimetres.
bool ReadNodes(TextScanner& in, SkinContent& content) {
    std::vector<uint8_t> seen(content.nodes.size(), 0);
    std::string line;
    for (size_t i = 0; i < content.nodes.size(); ++i) {
        if (!NextRecord(in, line)) return false;
        LineCursor cursor(line);
        int64_t number = 0;
        int32_t node = 0;
        double xyz[3];
        if (!cursor.Int(number) || !NodeNumber(number, content.nodes.size(), node) ||
            seen[size_t(node)])
            return false;
        seen[size_t(node)] = 1;
        for (double& v : xyz)
            if (!cursor.Real(v)) return false;
        if (!ReadGate(cursor, node, content)) return false;
        content.nodes[size_t(node)].setValue(xyz);
        Stepit(nullptr);
    }
    return true;
}

// The lines after the nodes: every index block holds one pair per face.
bool ReadIndexBlocks(TextScanner& in, SkinContent& content) {
    const size_t faces = content.FaceCount();
    std::string line;
    while (in.ReadLine(line)) {
        const size_t last = line.find_last_not_of(" \t");
        if (last == std::string::npos || line.compare(0, last + 1, kIndexHeader) != 0) continue;
        content.hasIndex = true;
        content.index.assign(faces, 0);
        content.indexed.assign(faces, 0);
        for (size_t i = 0; i < faces; ++i) {
            if (!NextRecord(in, line)) return false;
            LineCursor cursor(line);
            int64_t face = 0, value = 0;
            if (!cursor.Int(face) || !cursor.Int(value) || face < 1 || face > int64_t(faces) ||
                value < INT32_MIN || value > INT32_MAX)
                return false;
            content.index[size_t(face - 1)] = static_cast<int32_t>(value);
            content.indexed[size_t(face - 1)] = 1;
        }
    }
    return true;
}

// Reads and checks the whole file, with progress; false when it cannot be opened or is
// malformed.
bool ReadSkin(const CString& path, SkinContent& content) {
    TextScanner in;
    if (!in.Open(path)) return false;
    int64_t faceLines = 0;
    if (!ReadCounts(in, content, faceLines)) return false;
    CString title;
    title.LoadString(kReadingTitle);
    const int64_t lines = faceLines + int64_t(content.nodes.size());
    SetProgessBar(title, static_cast<int>(std::min<int64_t>(lines, INT32_MAX)), nullptr);
    const bool ok =
        ReadFaces(in, faceLines, content) && ReadNodes(in, content) && ReadIndexBlocks(in, content);
    StepEnd(nullptr);
    return ok;
}

// A new surface of the content: nodes in millimetres, triangles, gate records. The gates'
// nodes are returned in gate order.
std::unique_ptr<CSurfaceData> BuildSkin(const SkinContent& content,
                                        std::vector<CVertexData*>& gateNodes) {
    std::unique_ptr<CSurfaceData> s(new CSurfaceData);
    const double factor = 10.0 * content.scale;
    s->m_VertexArray.reserve(content.nodes.size());
    for (const Vec3f& p : content.nodes) s->m_VertexArray.push_back(new CVertexData(p * factor));
    s->m_FaceArray.reserve(content.FaceCount());
    for (size_t f = 0; f < content.FaceCount(); ++f) {
        CTriangleData* face = new CTriangleData;
        face->m_bTriangle = true;
        for (int i = 0; i < 3; ++i)
            face->m_Vertex[i] = s->m_VertexArray[size_t(content.corners[3 * f + i])];
        s->m_FaceArray.push_back(face);
    }
    for (const GateNode& g : content.gates) {
        CSurfaceGateData gate;
        gate.m_GateKind = g.kind;
        gate.m_GatePoint = s->m_VertexArray[size_t(g.node)]->m_Position;
        for (int i = 0; i < 5; ++i) gate.m_GateValue[i] = g.values[i];
        s->m_GateArray.Add(gate);
        gateNodes.push_back(s->m_VertexArray[size_t(g.node)]);
    }
    return s;
}

// Relations, normals, face set and repeated faces of a display skin; each gate points along
// the normal of its node where the node is still part of the skin.
void FinishSkin(CSurfaceData* s, const std::vector<CVertexData*>& gateNodes) {
    m_DataSurfaceTool.RemoveUn_UsedNodeData(s);
    m_DataSurfaceTool.BuildRelationship(false, s, false);
    for (CTriangleData* face : s->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(face);
    s->UpdateHashTable(nullptr);
    m_DataSurfaceTool.Remove_Repeat(s, false);
    const std::unordered_set<CVertexData*> kept(s->m_VertexArray.begin(), s->m_VertexArray.end());
    for (int i = 0; i < s->m_GateArray.GetSize(); ++i)
        if (kept.count(gateNodes[size_t(i)]))
            s->m_GateArray[i].m_GateDirection = m_DataVertexTool.CalPtNormal(gateNodes[size_t(i)]);
}

// The face -> value table of the faces the skin still holds.
GHashTable* IndexTable(const SkinContent& content, const std::vector<CTriangleData*>& faces,
                       const CSurfaceData* skin) {
    const std::unordered_set<CTriangleData*> kept(skin->m_FaceArray.begin(),
                                                  skin->m_FaceArray.end());
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (size_t f = 0; f < faces.size(); ++f)
        if (content.indexed[f] && kept.count(faces[f]))
            g_hash_table_insert(table, faces[f], GINT_TO_POINTER(content.index[f]));
    return table;
}

}  // namespace

bool CDataFileImplement::ReadP3HSFile(CSolidDataNew* solid, CString path) {
    if (!solid) return false;
    SkinContent content;
    if (!ReadSkin(path, content)) return false;
    std::vector<CVertexData*> gateNodes;
    std::unique_ptr<CSurfaceData> skin = BuildSkin(content, gateNodes);
    // Faces by file position, taken before repeated faces are removed.
    const std::vector<CTriangleData*> faces = skin->m_FaceArray;
    FinishSkin(skin.get(), gateNodes);
    GHashTable* table = content.hasIndex ? IndexTable(content, faces, skin.get()) : nullptr;

    const bool hadSkin = solid->m_pSkinSurface != nullptr;
    if (hadSkin) {
        m_DataSurfaceTool.RemoveUn_UsedNodeData(solid->m_pSkinSurface);  // nodes without faces
        DeleteCsurfaceData(solid->m_pSkinSurface, true, true);
    }
    solid->m_pSkinSurface = skin.release();
    if (table || hadSkin) {
        if (solid->m_pSkinFaceTable) g_hash_table_destroy(solid->m_pSkinFaceTable);
        solid->m_pSkinFaceTable = table;
    }
    return true;
}

CSurfaceData* CDataFileImplement::ReadP3HSFile_Mult(CString path, CArray<int>& index) {
    SkinContent content;
    if (!ReadSkin(path, content)) return nullptr;
    std::vector<CVertexData*> gateNodes;
    std::unique_ptr<CSurfaceData> skin = BuildSkin(content, gateNodes);
    index.SetSize(static_cast<int>(content.FaceCount()));
    if (content.hasIndex)
        for (size_t f = 0; f < content.FaceCount(); ++f)
            if (content.indexed[f]) index[static_cast<int>(f)] = content.index[f];
    return skin.release();
}
