// PG2 text surface mesh files for the analyses: shell triangles on nodes in centimetres, gate
// data on the node lines, runner beam elements with their sections, and the face index of a
// skin file. Files are written in the text form of the original platform (CR LF line ends)
// under a temporary name, and replace the target only when complete.
#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "io/internal/ReplacingFile.h"
#include "io/internal/TextLine.h"
#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"
#include "lumivex/WriteFileMesh.h"
#include "mfc/AfxHost.h"
#include "surface/internal/OutputOrder.h"
#include "trellis/DataFileImplement.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/SurfaceListing.h"
#include "trellis/ToolObjects.h"

namespace {

using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

// Host text of the writing progress bar.
constexpr UINT kWritingTitle = 711;
// Host text shown when a runner touches no surface node.
constexpr UINT kRunnerNotConnected = 747;
constexpr char kHeader[] = "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\n";
constexpr char kGateLine[] =
    "%d %.8le %.8le %.8le    %d  %.2f     %.2f      %.2f      %.2f      %.2f\n";

// A PG2 file being written: lines in C formats, '\n' written as CR LF as text mode does.
// Numbers are formatted in the "C" locale on this thread while the file is written, so a
// host's locale never puts decimal commas into the file.
class Pg2Output {
public:
    Pg2Output() : m_c(newlocale(LC_ALL_MASK, "C", nullptr)), m_previous(uselocale(m_c)) {}
    ~Pg2Output() {
        uselocale(m_previous);
        if (m_c) freelocale(m_c);
    }
    Pg2Output(const Pg2Output&) = delete;
    Pg2Output& operator=(const Pg2Output&) = delete;
    bool Open(const CString& path) { return m_file.Open(path); }
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
            m_failed = true;
            return;
        }
        for (int i = 0; i < n; ++i) {
            if (line[i] == '\n') m_pending.push_back('\r');
            m_pending.push_back(line[i]);
        }
        WriteWhenFull();
    }
    // Writes a line built with the numbers printf would give (its line end already CR LF): the
    // face and node lines, the bulk of a file, are formatted several times faster so.
    void Put(trellis_internal::TextLine& line) {
        line.AppendTo(m_pending);
        WriteWhenFull();
    }
    // Completes the file; false (target untouched) when any line failed.
    bool Commit() {
        WritePending();
        return !m_failed && m_file.Commit();
    }

private:
    // Lines are gathered and written in blocks of about this many bytes: a write per line
    // cost a stream lock and call each, a good part of a large file's time.
    static constexpr size_t kBlockBytes = 1 << 16;
    void WriteWhenFull() {
        if (m_pending.size() >= kBlockBytes) WritePending();
    }
    void WritePending() {
        if (std::fwrite(m_pending.data(), 1, m_pending.size(), m_file.Stream()) != m_pending.size())
            m_failed = true;
        m_pending.clear();
    }

    locale_t m_c;
    locale_t m_previous;
    trellis_internal::ReplacingFile m_file;
    std::string m_pending;  // lines not yet written
    bool m_failed = false;
};

// True when every face has its first three corners.
bool CornersPresent(const CSurfaceData* surface) {
    for (const CTriangleData* f : surface->m_FaceArray)
        if (!f || !f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2]) return false;
    return true;
}

// Numbers the node vector 1..N in its attach words; false when a face corner is not in it.
bool NumberNodes(CSurfaceData* surface) {
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < 3; ++i) f->m_Vertex[i]->m_AttachData = 0;
    int64_t number = 0;
    for (CVertexData* node : surface->m_VertexArray) {
        if (!node) return false;
        node->m_AttachData = ++number;
    }
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < 3; ++i)
            if (f->m_Vertex[i]->m_AttachData <= 0) return false;
    return true;
}

// "%d %d %d %d 0.000000 1 0 0 1.0\n": a shell element on three nodes.
void FaceLine(Pg2Output& out, trellis_internal::TextLine& line, int element,
              const int (&nodes)[3]) {
    line.Int(element);
    for (int node : nodes) line.Text(" ").Int(node);
    out.Put(line.Text(" 0.000000 1 0 0 1.0\r\n"));
}

// "%d %.8le %.8le %.8le" and `tail` (its line end CR LF): a node in centimetres.
void NodeLine(Pg2Output& out, trellis_internal::TextLine& line, int number, double x, double y,
              double z, const char* tail) {
    line.Int(number).Text(" ").Scientific(x, 8).Text(" ").Scientific(y, 8).Text(" ");
    out.Put(line.Scientific(z, 8).Text(tail));
}

// Header, counts, face lines and plain node lines of one surface whose nodes are numbered.
void WriteOneSurface(Pg2Output& out, const CSurfaceData* surface) {
    out.Line("%s", kHeader);
    out.Line("%d\t%d   1.000000   1.000000\n", static_cast<int>(surface->m_FaceArray.size()),
             static_cast<int>(surface->m_VertexArray.size()));
    trellis_internal::TextLine line;
    int element = 0;
    for (const CTriangleData* f : surface->m_FaceArray) {
        FaceLine(out, line, ++element,
                 {static_cast<int>(f->m_Vertex[0]->m_AttachData),
                  static_cast<int>(f->m_Vertex[1]->m_AttachData),
                  static_cast<int>(f->m_Vertex[2]->m_AttachData)});
        Stepit(nullptr);
    }
    for (const CVertexData* node : surface->m_VertexArray) {
        const Vec3f& p = node->m_Position;
        NodeLine(out, line, static_cast<int>(node->m_AttachData), p.x / 10.0, p.y / 10.0,
                 p.z / 10.0, " -1\r\n");
        Stepit(nullptr);
    }
}

// The listing's faces as the output order sees them; false when a face lacks a corner.
bool OrderedFaces(const SurfaceListing& listing,
                  std::vector<trellis_internal::OrderedFace>& faces) {
    faces.resize(listing.faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        const CTriangleData* f = listing.faces[i];
        faces[i].count = static_cast<uint8_t>(f->GetNodeCount());
        faces[i].triangle = f->m_bTriangle;
        for (int k = 0; k < faces[i].count; ++k) {
            faces[i].corner[k] = listing.Corner(i, k);
            if (faces[i].corner[k] == SurfaceListing::kNoNode) return false;
        }
    }
    return true;
}

// WriteOneSurface of the listed surface in `order`: file number of a node = output rank + 1.
void WriteOrderedSurface(Pg2Output& out, const SurfaceListing& listing,
                         const std::vector<trellis_internal::OrderedFace>& faces,
                         const trellis_internal::OutputOrder& order) {
    out.Line("%s", kHeader);
    out.Line("%d\t%d   1.000000   1.000000\n", static_cast<int>(listing.faces.size()),
             static_cast<int>(listing.nodes.size()));
    trellis_internal::TextLine line;
    int element = 0;
    for (const int i : order.faceAt) {
        const trellis_internal::OrderedFace& f = faces[i];
        const int start = order.startOf[i];
        int numbers[3];
        for (int k = 0; k < 3; ++k) numbers[k] = order.rankOf[f.corner[(start + k) % f.count]] + 1;
        FaceLine(out, line, ++element, numbers);
        Stepit(nullptr);
    }
    int number = 0;
    for (const int i : order.nodeAt) {
        const Vec3f& p = listing.nodes[i]->m_Position;
        NodeLine(out, line, ++number, p.x / 10.0, p.y / 10.0, p.z / 10.0, " -1\r\n");
        Stepit(nullptr);
    }
}

// The surfaces of an array written as one file: sorted relation-free copies (the caller's
// surfaces stay as they are), the nodes each repeats, file numbers in the attach words.
class MergedSurfaces {
public:
    explicit MergedSurfaces(CDataFileImplement& tool) : m_tool(tool) {}
    ~MergedSurfaces() {
        for (int i = 0; i < copies.GetSize(); ++i) DeleteCsurfaceData(copies[i], false, true);
        g_hash_table_destroy(repeats);
    }
    MergedSurfaces(const MergedSurfaces&) = delete;
    MergedSurfaces& operator=(const MergedSurfaces&) = delete;

    // Copies, sorts and numbers the surfaces not waiting for meshing; false when one has a
    // face without its corners.
    bool Build(SurfaceArray& surfaces) {
        for (int i = 0; i < surfaces.GetSize(); ++i) {
            CSurfaceData* s = surfaces[i];
            if (!s || s->m_State == CSurfaceData::kCadNotMeshed) continue;
            if (!CornersPresent(s)) return false;
            CSurfaceData* copy = m_DataSurfaceTool.Copy_Without_Relationship(s);
            copies.Add(copy);
            m_DataSurfaceTool.SortData(copy);
            m_tool.ProcessRepeatNode(copy, repeats);
            faces += static_cast<int>(copy->m_FaceArray.size());
            nodes += static_cast<int>(copy->m_VertexArray.size());
            for (CVertexData* node : copy->m_VertexArray)
                node->m_AttachData = g_hash_table_contains(repeats, node) ? 0 : ++written;
        }
        return true;
    }
    // The file number of a face corner: that of the node it repeats, else its own.
    int Number(const CVertexData* node) const {
        auto* other = static_cast<const CVertexData*>(g_hash_table_lookup(repeats, node));
        return static_cast<int>((other ? other : node)->m_AttachData);
    }
    void WriteFaces(Pg2Output& out) const {
        trellis_internal::TextLine line;
        int element = 0;
        for (int i = 0; i < copies.GetSize(); ++i)
            for (const CTriangleData* f : copies[i]->m_FaceArray) {
                FaceLine(out, line, ++element,
                         {Number(f->m_Vertex[0]), Number(f->m_Vertex[1]), Number(f->m_Vertex[2])});
                Stepit(nullptr);
            }
    }
    // Node lines of the nodes the file lists, gate lines where a gate lies on the node. The
    // runner form ends plain lines with a tab, multiplies by 0.1 and steps per line written;
    // the array form divides by 10 and steps per node, repeats included.
    void WriteNodes(Pg2Output& out, bool runnerForm) {
        GHashTable* gates = m_tool.GateCorrespondNode(copies);
        trellis_internal::TextLine line;
        for (int i = 0; i < copies.GetSize(); ++i)
            for (CVertexData* node : copies[i]->m_VertexArray) {
                const bool skipped = g_hash_table_contains(repeats, node);
                if (!runnerForm || !skipped) Stepit(nullptr);
                if (!skipped) WriteNode(out, line, gates, node, runnerForm);
            }
        if (gates) g_hash_table_destroy(gates);
    }

    SurfaceArray copies;
    GHashTable* repeats = g_hash_table_new(nullptr, nullptr);
    int faces = 0;    ///< F: faces of the copies
    int nodes = 0;    ///< M: nodes of the copies
    int written = 0;  ///< nodes the file lists (M less the repeats)

private:
    static void WriteNode(Pg2Output& out, trellis_internal::TextLine& line, GHashTable* gates,
                          const CVertexData* node, bool runnerForm) {
        const Vec3f& p = node->m_Position;
        // x * 0.1 and x / 10.0 may differ in the last bit; each form keeps its own.
        const double x = runnerForm ? p.x * 0.1 : p.x / 10.0;
        const double y = runnerForm ? p.y * 0.1 : p.y / 10.0;
        const double z = runnerForm ? p.z * 0.1 : p.z / 10.0;
        const int number = static_cast<int>(node->m_AttachData);
        auto* gate = gates ? static_cast<const CSurfaceGateData*>(g_hash_table_lookup(gates, node))
                           : nullptr;
        if (!gate) {
            NodeLine(out, line, number, x, y, z, runnerForm ? "\t-1\r\n" : "   -1\r\n");
            return;
        }
        const float* v = gate->m_GateValue;
        out.Line(kGateLine, number, x, y, z, static_cast<int>(gate->m_GateKind), v[0], v[1], v[2],
                 v[3], v[4]);
    }

    CDataFileImplement& m_tool;
};

// True when every segment names points of the array and every element has the sizes of
// its kind.
bool RunnerIsComplete(const CBEALineData& lines, const CPipeData& pipes) {
    if (!pipes.SegmentsInRange()) return false;
    for (int i = 0; i < lines.m_ElementArray.GetSize(); ++i) {
        const BEASUBDATA& e = lines.m_ElementArray[i];
        if (!e.m_StartSize || !e.m_EndSize ||
            e.m_SizeCount < BEASUBDATA::RunnerSizeCount(e.m_ElementKind))
            return false;
    }
    return true;
}

// The style line of element `position` (1-based); sizes in centimetres.
void WriteStyleLine(Pg2Output& out, int position, const BEASUBDATA& e) {
    const int code = e.m_ElementKind + 1;
    const double* a = e.m_StartSize;
    const double* b = e.m_EndSize;
    const double parameter = e.m_SectionParameter;
    switch (e.m_ElementKind) {
        case 1:
            out.Line("%8d %8d %10.2f %14.5lf %14.5lf\n", position, code, parameter, a[0] * 0.1,
                     b[0] * 0.1);
            break;
        case 2:
            out.Line("%8d %8d %12.3lf %14.5lf %14.5lf\n", position, code, parameter, a[0] * 0.1,
                     b[0] * 0.1);
            break;
        case 3:
        case 5:
            out.Line("%8d %8d %12.3lf %14.5lf %14.5lf %14.5lf %14.5lf\n", position, code, parameter,
                     a[0] * 0.1, a[1] * 0.1, b[0] * 0.1, b[1] * 0.1);
            break;
        case 4:
            out.Line("%8d %8d %12.3lf %14.5lf %14.5lf %14.5lf %14.5lf %14.5lf %14.5lf\n", position,
                     code, parameter, a[0] * 0.1, a[1] * 0.1, a[2] * 0.1, b[0] * 0.1, b[1] * 0.1,
                     b[2] * 0.1);
            break;
        default:
            out.Line("%8d %8d %8d %14.5lf %14.5lf\n", position, code, 0, a[0] * 0.1, b[0] * 0.1);
            break;
    }
}

// File number of pipe point `index` in the runner-node table.
int PointNumber(GHashTable* runnerNodes, CPipeData& pipes, int index) {
    return GPOINTER_TO_INT(g_hash_table_lookup(runnerNodes, &pipes.m_PointArray[index]));
}

// The CG file beside a PG2 file: its extension replaced by CG1 for a ".PG1" name, else CG2.
// Only the dot of the last path part counts, so a dotted folder is never cut.
CString CgFileName(const CString& file) {
    CString upper = file;
    upper.MakeUpper();
    const wchar_t* extension = upper.Find(L".PG1") >= 0 ? L"CG1" : L"CG2";
    const std::wstring& name = file.str();
    const size_t folder = name.find_last_of(L"/\\");
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || (folder != std::wstring::npos && dot < folder))
        return CString((name + L"." + extension).c_str());
    return CString((name.substr(0, dot + 1) + extension).c_str());
}

}  // namespace

bool CDataFileImplement::WritePG2(SurfaceArray& surfaces, CString file) {
    MergedSurfaces merged(*this);
    if (!merged.Build(surfaces)) return false;
    Pg2Output out;
    if (!out.Open(file)) return false;
    CString title;
    title.LoadString(kWritingTitle);
    SetProgessBar(title, merged.faces + merged.nodes + 1, nullptr);
    Stepit(nullptr);
    out.Line("%s", kHeader);
    out.Line("%d\t%d   1.000000   1.000000\n", merged.faces, merged.written);
    merged.WriteFaces(out);
    merged.WriteNodes(out, false);
    const bool ok = out.Commit();
    StepEnd(nullptr);
    return ok;
}

bool CDataFileImplement::WritePG2(SurfaceArray& surfaces, CString file, CBEALineData& lines,
                                  CBEALineData& cgLines, CPipeData& pipes, CPipeData& cgPipes) {
    const int segments = pipes.m_PipeArray.GetSize();
    if (segments == 0) {
        if (!WritePG2(surfaces, file)) return false;
        return WriteFileMesh().WriteCGXFile(CgFileName(file), cgLines, cgPipes);
    }
    MergedSurfaces merged(*this);
    Pg2Output out;
    if (!RunnerIsComplete(lines, pipes) || !merged.Build(surfaces) || !out.Open(file)) return false;

    // 1. Numbers of the runner points; a runner that touches the part nowhere is reported.
    out.Line("%s", kHeader);
    const int points = pipes.m_PointArray.GetSize();
    int connected = 0;
    GHashTable* runnerNodes = Check_Runner_Connect_And_Updata_triangle_index_DataProject(
        merged.copies, pipes, connected, merged.repeats);
    if (points > 0 && connected == 0) AfxMessageBox(kRunnerNotConnected, MB_OK);
    out.Line("%d %d   1.000000   1.000000\n", merged.faces + segments,
             points - connected + merged.written);
    CString title;
    title.LoadString(kWritingTitle);
    SetProgessBar(title, segments - connected + points + merged.nodes + merged.faces, nullptr);

    // 2. Shell faces, then one beam element per segment.
    merged.WriteFaces(out);
    for (int i = 0; i < segments; ++i) {
        const CPiecePipeData& s = pipes.m_PipeArray[i];
        out.Line("%d %d %d %d %.6lf\t1\t0\t0\n", merged.faces + i + 1,
                 PointNumber(runnerNodes, pipes, s.m_StartIndex),
                 PointNumber(runnerNodes, pipes, s.m_EndIndex), 0,
                 pipes.CalCulateCorrespondingDim(i) * 0.1);
        Stepit(nullptr);
    }

    // 3. Surface nodes, then the runner points that are no surface node.
    merged.WriteNodes(out, true);
    for (int j = 0; j < points; ++j) {
        const int number = PointNumber(runnerNodes, pipes, j);
        if (number <= merged.written) continue;
        const Vec3f& p = pipes.m_PointArray[j];
        out.Line("%d %.8le %.8le %.8le\t-1\n", number, p.x * 0.1, p.y * 0.1, p.z * 0.1);
        Stepit(nullptr);
    }
    g_hash_table_destroy(runnerNodes);

    // 4. Sections of the runner elements.
    if (lines.m_ElementArray.GetSize() > 0) {
        out.Line("[Runner_Style]\n");
        for (int i = 0; i < lines.m_ElementArray.GetSize(); ++i) {
            WriteStyleLine(out, i + 1, lines.m_ElementArray[i]);
            Stepit(nullptr);
        }
        out.Line("[EOF]\n");
    }
    bool ok = out.Commit();
    if (ok) ok = WriteFileMesh().WriteCGXFile(CgFileName(file), cgLines, cgPipes);
    StepEnd(nullptr);
    return ok;
}

bool CDataFileImplement::WritePG2(CSurfaceData* surface, CString file) {
    if (!surface || !CornersPresent(surface)) return false;
    SetProgessBar(CString(),
                  static_cast<int>(surface->m_FaceArray.size() + surface->m_VertexArray.size() + 1),
                  nullptr);
    m_DataSurfaceTool.SortDataTorQ(surface);
    Stepit(nullptr);
    Pg2Output out;
    bool ok = NumberNodes(surface) && out.Open(file);
    if (ok) {
        WriteOneSurface(out, surface);
        ok = out.Commit();
    }
    StepEnd(nullptr);
    return ok;
}

bool CDataFileImplement::WritePG2(const SurfaceListing& listing, CString file) {
    std::vector<trellis_internal::OrderedFace> faces;
    if (!listing.CornersPresent() || !OrderedFaces(listing, faces)) return false;
    SetProgessBar(CString(), static_cast<int>(listing.faces.size() + listing.nodes.size() + 1),
                  nullptr);
    std::vector<Vec3f> points(listing.nodes.size());
    for (size_t i = 0; i < points.size(); ++i) points[i] = listing.nodes[i]->m_Position;
    const trellis_internal::OutputOrder order =
        trellis_internal::OrderTrianglesThenQuadrangles(points, faces);
    Stepit(nullptr);
    Pg2Output out;
    bool ok = out.Open(file);
    if (ok) {
        WriteOrderedSurface(out, listing, faces, order);
        ok = out.Commit();
    }
    StepEnd(nullptr);
    return ok;
}

bool CDataFileImplement::WritePG2(CSurfaceData* surface, CString file, CArray<int, int&>& index) {
    Pg2Output out;
    if (!surface || !CornersPresent(surface) || !NumberNodes(surface) || !out.Open(file))
        return false;
    Stepit(nullptr);
    WriteOneSurface(out, surface);
    if (index.GetSize() > 0) {
        out.Line("[PG3S_Index]\n");
        for (int i = 0; i < index.GetSize(); ++i) out.Line("%d %d\n", i + 1, index[i]);
    }
    const bool ok = out.Commit();
    StepEnd(nullptr);
    return ok;
}

bool CDataFileImplement::WritePG2(CSurfaceData* surface, CString file, GHashTable* faceIndex) {
    if (!surface || !CornersPresent(surface)) return false;
    m_DataSurfaceTool.SortData(surface);
    Stepit(nullptr);
    Pg2Output out;
    if (!NumberNodes(surface) || !out.Open(file)) return false;
    WriteOneSurface(out, surface);
    out.Line("[PG3S_Index]\n");
    int number = 0;
    for (CTriangleData* f : surface->m_FaceArray) {
        const void* value = faceIndex ? g_hash_table_lookup(faceIndex, f) : nullptr;
        out.Line("%d %d\n", ++number, GPOINTER_TO_INT(value));
    }
    const bool ok = out.Commit();
    StepEnd(nullptr);
    return ok;
}
