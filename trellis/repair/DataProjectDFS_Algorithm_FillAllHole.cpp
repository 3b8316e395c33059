#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "io/internal/GmfBlocks.h"
#include "io/internal/MeshFromBlocks.h"
#include "lumivex/ExecuteProgram.h"
#include "repair/internal/HoleWalks.h"
#include "repair/internal/PatchRemeshing.h"
#include "surface/internal/RemesherExchange.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/DataProjectGristTool.h"
#include "trellis/KilnboxPrograms.h"
#include "trellis/Progress.h"
#include "trellis/SystemInfo.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

namespace {

using repair_internal::RemesherInput;
using trellis_internal::FormatLine;
using trellis_internal::GmfReadResult;
using trellis_internal::GmfSurfaceBlocks;
using trellis_internal::SendProgressStep;

// Appends the value as printf's "%.<precision>f" writes it (std::to_chars keeps printf's
// digits and rounding); the exchange files hold one such number per node, and vsnprintf's
// long-division formatting of fifteen decimals was most of their writing time.
void AppendFixed(std::string& out, double value, int precision) {
    char buffer[384];  // the largest double with fifteen decimals fits
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    out.append(buffer, end.ptr);
}

// Appends the integer as "%d" writes it.
void AppendInt(std::string& out, int value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end.ptr);
}

// The part of the surface in the exchange files. The remesher changes only the patch and reads
// only the faces with a corner on a patch node, so those and the patch are enough; every face
// from the first patch face on goes too, so that the faces left out all come before it and the
// result's faces follow them in the order a whole-surface exchange gives.
struct ExchangePart {
    std::vector<char> patchFace;        // per face of the vector
    std::vector<char> faceWritten;      // per face of the vector
    std::vector<char> patchNode;        // per node of the vector
    std::vector<int> nodeNumber;        // per node of the vector: its number in the files, 0 none
    std::vector<CVertexData*> nodes;    // the written nodes by number - 1
    std::vector<CTriangleData*> faces;  // the written faces by number - 1
    size_t firstPatch = 0;              // position of the first patch face
};

// The size file's value at a node: h at patch nodes, elsewhere the mean distance to the
// neighbouring nodes (h for a node without neighbours). The neighbours come in the order
// FindConnectVertex lists them (the edge list backwards), so that the sum rounds as it always
// has; no list is built per node.
double NodeSize(const CVertexData* v, bool patchNode, double h) {
    if (patchNode) return h;
    double sum = 0.0;
    int count = 0;
    for (auto e = v->m_EdgeArray.rbegin(); e != v->m_EdgeArray.rend(); ++e, ++count) {
        const CVertexData* other = (*e)->m_Vertex[0] == v ? (*e)->m_Vertex[1] : (*e)->m_Vertex[0];
        sum += (other->m_Position - v->m_Position).length();
    }
    return count ? sum / count : h;
}

// True when the remesher would refuse the node were it written: a coordinate it cannot read
// as a float, or a size that reads as no positive number at six decimals.
bool RefusedNode(const CVertexData* v, double size) {
    for (const double c : {v->m_Position.x, v->m_Position.y, v->m_Position.z})
        if (!std::isfinite(c) || std::fabs(c) > FLT_MAX) return true;
    if (size > 1e-6) return false;
    std::string text;
    AppendFixed(text, size, 6);
    const double read = std::strtod(text.c_str(), nullptr);
    return !std::isfinite(read) || !(read > 0.0);
}

// Numbers the nodes of the vector in their attach words (position + 1, as every exchange
// leaves them) and chooses the faces and nodes to write. When a face or a node left out
// would make the remesher refuse the whole surface (repeated corners, a node it cannot read),
// the whole surface is written, so that it refuses it as it always has.
ExchangePart ChoosePart(CSurfaceData* s, const std::unordered_set<CTriangleData*>& patch, double h,
                        RemesherInput input) {
    ExchangePart part;
    const size_t nodeCount = s->m_VertexArray.size(), faceCount = s->m_FaceArray.size();
    std::vector<char>& patchNode = part.patchNode;
    patchNode.assign(nodeCount, 0);
    for (size_t i = 0; i < nodeCount; ++i)
        s->m_VertexArray[i]->m_AttachData = static_cast<int64_t>(i) + 1;
    auto index = [](const CVertexData* v) { return static_cast<size_t>(v->m_AttachData - 1); };
    part.patchFace.assign(faceCount, 0);
    part.firstPatch = faceCount;
    for (size_t j = 0; j < faceCount; ++j)
        if (patch.count(s->m_FaceArray[j]) != 0) {
            part.patchFace[j] = 1;
            part.firstPatch = std::min(part.firstPatch, j);
            for (int k = 0; k < 3; ++k) patchNode[index(s->m_FaceArray[j]->m_Vertex[k])] = 1;
        }
    // Without a patch face the remesher is given everything, as it always was.
    bool whole = input == RemesherInput::kWholeSurface || part.firstPatch == faceCount;
    part.faceWritten.assign(faceCount, 1);
    std::vector<char> nodeWritten(nodeCount, 1);
    if (!whole) {
        std::fill(nodeWritten.begin(), nodeWritten.end(), 0);
        for (size_t j = 0; j < faceCount && !whole; ++j) {
            CVertexData* const* c = s->m_FaceArray[j]->m_Vertex;
            const bool written = j >= part.firstPatch || patchNode[index(c[0])] ||
                                 patchNode[index(c[1])] || patchNode[index(c[2])];
            part.faceWritten[j] = written;
            if (written)
                for (int k = 0; k < 3; ++k) nodeWritten[index(c[k])] = 1;
            else
                whole = c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
        }
        for (size_t i = 0; i < nodeCount && !whole; ++i)
            if (!nodeWritten[i])
                whole = RefusedNode(s->m_VertexArray[i], NodeSize(s->m_VertexArray[i], false, h));
        if (whole) {
            std::fill(part.faceWritten.begin(), part.faceWritten.end(), 1);
            std::fill(nodeWritten.begin(), nodeWritten.end(), 1);
        }
    }
    part.nodeNumber.assign(nodeCount, 0);
    for (size_t i = 0; i < nodeCount; ++i)
        if (nodeWritten[i]) {
            part.nodes.push_back(s->m_VertexArray[i]);
            part.nodeNumber[i] = static_cast<int>(part.nodes.size());
        }
    for (size_t j = 0; j < faceCount; ++j)
        if (part.faceWritten[j]) part.faces.push_back(s->m_FaceArray[j]);
    return part;
}

// The exchange mesh of the part: patch triangles free (reference -1), every other written
// face required with its own number as reference.
std::string ExchangeMesh(CSurfaceData* s, const ExchangePart& part) {
    std::string out = "# Mesh generated by GRIST V1.1\nMeshVersionFormatted 1\n\nDimension\n3\n";
    out.reserve(64 * part.nodes.size() + 40 * part.faces.size() + 256);
    out += "# Set of mesh vertices\nVertices\n" + FormatLine("%d \n", int(part.nodes.size()));
    for (size_t i = 0; i < part.nodes.size(); ++i) {
        const CVertexData* v = part.nodes[i];
        for (const double c : {v->m_Position.x, v->m_Position.y, v->m_Position.z}) {
            AppendFixed(out, c, 15);
            out += ' ';
        }
        AppendInt(out, static_cast<int>(i) + 1);
        out += '\n';
    }
    out += "\n# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n" +
           FormatLine("%ld \n", long(part.faces.size()));
    int required = 0;
    size_t number = 0;
    for (size_t j = 0; j < s->m_FaceArray.size(); ++j) {
        if (!part.faceWritten[j]) continue;
        ++number;
        for (const CVertexData* corner :
             {s->m_FaceArray[j]->m_Vertex[0], s->m_FaceArray[j]->m_Vertex[1],
              s->m_FaceArray[j]->m_Vertex[2]}) {
            AppendInt(out, part.nodeNumber[static_cast<size_t>(corner->m_AttachData - 1)]);
            out += ' ';
        }
        if (part.patchFace[j]) {
            out += "-1\n";
        } else {
            AppendInt(out, static_cast<int>(number));
            out += '\n';
            ++required;
        }
    }
    out += "\n# Set of required triangles\nRequiredTriangles\n" + FormatLine("%d \n", required);
    number = 0;
    for (size_t j = 0; j < s->m_FaceArray.size(); ++j) {
        if (!part.faceWritten[j]) continue;
        ++number;
        if (!part.patchFace[j]) {
            AppendInt(out, static_cast<int>(number));
            out += '\n';
        }
    }
    return out;
}

// The size file of the written nodes (NodeSize).
std::string SizeFile(const ExchangePart& part, double h) {
    std::string out = FormatLine("3\t1\t%d\t2\n", int(part.nodes.size()));
    out.reserve(16 * part.nodes.size() + out.size());
    for (const CVertexData* v : part.nodes) {
        out += "\t\t";
        AppendFixed(out, NodeSize(v, part.patchNode[static_cast<size_t>(v->m_AttachData - 1)], h),
                    6);
        out += '\n';
    }
    return out;
}

// The remesher's result taken into the surface as the mesh file reader takes a result back:
// a written node or face whose number the result names is that object again (taken once), the
// others are new; written faces and nodes the result leaves go. The faces left out of the
// files keep their places before the first patch face, the result's faces follow in file
// order. False, with nothing changed, when the result cannot be read.
bool TakeResult(CSurfaceData* s, const CString& result, ExchangePart& part) {
    GmfSurfaceBlocks blocks;
    if (trellis_internal::ReadGmfTextSurface(result, blocks) != GmfReadResult::kRead) return false;
    // 1. Nodes, then faces, in file order.
    std::vector<CVertexData*> nodes;
    nodes.reserve(blocks.points.size());
    for (size_t i = 0; i < blocks.points.size(); ++i) {
        const int32_t ref = blocks.pointRefs[i];
        CVertexData* node = nullptr;
        if (ref >= 1 && static_cast<size_t>(ref) <= part.nodes.size())
            std::swap(node, part.nodes[static_cast<size_t>(ref) - 1]);
        nodes.push_back(node != nullptr ? node : new CVertexData(blocks.points[i]));
    }
    std::vector<CTriangleData*> made;
    made.reserve(blocks.triangles.size());
    std::vector<char> cornerPoint(nodes.size(), 0);
    for (size_t j = 0; j < blocks.triangles.size(); ++j) {
        const auto& t = blocks.triangles[j];
        const int32_t ref = blocks.triangleRefs[j];
        CTriangleData* face = nullptr;
        if (ref >= 1 && static_cast<size_t>(ref) <= part.faces.size())
            std::swap(face, part.faces[static_cast<size_t>(ref) - 1]);
        if (face != nullptr) {
            face->m_bTriangle = true;
            for (int k = 0; k < 3; ++k) face->m_Vertex[k] = nodes[static_cast<size_t>(t[k] - 1)];
            face->m_Vertex[3] = nullptr;
        } else {
            face = trellis_internal::NewFace(t, nodes);
            m_DataTriangleTool.CalCulate_Face_Normal(face);
        }
        for (int k = 0; k < 3; ++k) cornerPoint[static_cast<size_t>(t[k] - 1)] = 1;
        made.push_back(face);
    }
    // 2. The faces in their order: those left out up to the first patch face, each written
    // one there taking the next face of the file, then the rest of the file.
    std::vector<CTriangleData*> faces;
    faces.reserve(s->m_FaceArray.size() + made.size());
    size_t next = 0;
    for (size_t j = 0; j < part.firstPatch && j < s->m_FaceArray.size(); ++j)
        if (!part.faceWritten[j])
            faces.push_back(s->m_FaceArray[j]);
        else if (next < made.size())
            faces.push_back(made[next++]);
    faces.insert(faces.end(), made.begin() + static_cast<std::ptrdiff_t>(next), made.end());
    // 3. What the result leaves goes: written faces it did not take (their relations are down),
    // and nodes that no face uses any more.
    std::unordered_set<CVertexData*> unused;
    for (CVertexData* v : part.nodes)
        if (v != nullptr) unused.insert(v);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!cornerPoint[i]) unused.insert(nodes[i]);
    if (!unused.empty())
        for (size_t j = 0; j < part.firstPatch && j < s->m_FaceArray.size(); ++j)
            if (!part.faceWritten[j])
                for (int k = 0; k < 3; ++k) unused.erase(s->m_FaceArray[j]->m_Vertex[k]);
    for (CTriangleData* f : part.faces) delete f;
    part.faces.clear();
    part.nodes.clear();
    for (CVertexData* v : unused) delete v;
    s->m_FaceArray.swap(faces);
    s->UpdateHashTable(nullptr);
    s->HastableUpdataVector(nullptr);
    return true;
}

}  // namespace

namespace repair_internal {

bool RemeshPatch(CSurfaceData* surface, GSList* patch, double h, RemesherInput input) {
    if (!surface || !patch) return false;
    // 1. Patch faces, vectors in step with the face set.
    surface->HastableUpdataVector(nullptr);
    std::unordered_set<CTriangleData*> patchFaces;
    for (GSList* l = patch; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(l->data);
        if (f && g_hash_table_contains(surface->m_FaceTable, f)) patchFaces.insert(f);
    }
    for (CTriangleData* f : surface->m_FaceArray)
        if (!f->m_bTriangle) {
            WriteLogToFCPFromView(L"Hole patch remeshing: the surface has quadrangles");
            return false;
        }
    // 2. The exchange files under a claimed work name.
    const CString base = CDataProjectGristTool::GetSaveFileNameW();
    if (base.IsEmpty()) {
        WriteLogToFCPFromView(L"Hole patch remeshing: no work file name is free");
        return false;
    }
    const CString plain = trellis_internal::PlainWorkName(base);
    auto finish = [&](bool ok) {
        CDataProjectGristTool::DeleteUseFile(plain);
        SendProgressStep();
        return ok;
    };
    ExchangePart part = ChoosePart(surface, patchFaces, h, input);
    if (!trellis_internal::WriteWholeFile(base + L".P.back.mesh", ExchangeMesh(surface, part)) ||
        !trellis_internal::WriteWholeFile(base + L".P.back.bb", SizeFile(part, h))) {
        WriteLogToFCPFromView(L"Hole patch remeshing: the exchange files cannot be written");
        return finish(false);
    }
    SendProgressStep();
    // 3. The remesher, started with an argument vector in the work folder.
    const std::string basePath = win::NativePath(base.GetString());
    const std::string folder = basePath.substr(0, basePath.find_last_of('/') + 1);
    const std::string arguments =
        FormatLine("-m %d -O 1 -f ", GetRemainMemory(1, int(surface->m_VertexArray.size()))) +
        trellis_internal::QuotedArgument(basePath + ".P") + " -AH";
    CExecuteProgram program(GetKilnboxProgramPath(kAdaptiveRemesherProgram),
                            CString::FromUtf8(arguments), CString::FromUtf8(folder));
    const bool ran = program.RunProgram();
    SendProgressStep();
    const CString result = base + L".P.mesh";
    if (!ran || !trellis_internal::RegularFileExists(result)) {
        WriteLogToFCPFromView(L"Hole patch remeshing: the remesher failed: " +
                              (ran ? CString(L"it wrote no result") : program.ErrorText()));
        return finish(false);
    }
    // 4. The result replaces the patch; the kept faces and nodes are the same objects.
    m_DataSurfaceTool.RemoveAllRelation(surface);
    if (!TakeResult(surface, result, part)) {
        m_DataSurfaceTool.BuildRelationship(false, surface, false);
        WriteLogToFCPFromView(L"Hole patch remeshing: the remesher's result cannot be read");
        return finish(false);
    }
    m_DataSurfaceTool.BuildRelationship(false, surface, true);
    return finish(true);
}

}  // namespace repair_internal

bool CDataProjectDFS_Algorithm::RefineFillHoleWithAdaptiveMeshTool(CSurfaceData* surface,
                                                                   GSList* patch, double h) {
    return repair_internal::RemeshPatch(surface, patch, h,
                                        repair_internal::RemesherInput::kAroundPatch);
}

int CDataProjectDFS_Algorithm::FillHolesThrough(const std::vector<CEdgeData*>& edges,
                                                CSurfaceData* surface, GSList*& newFaces,
                                                bool askWhenStuck) {
    if (!surface) return 0;
    // Each walk reads and writes marks only around the boundary nodes it can reach, and each
    // fill only around its loop's nodes; clearing the last hole's neighbourhood before the
    // next walk leaves every mark as a whole-surface clear would.
    bool cleared = false;
    std::vector<CVertexData*> last;
    int filled = 0;
    for (CEdgeData* e : edges) {
        if (e->m_FaceArray.size() >= 2) continue;
        if (!cleared) {
            if (surface->m_FaceTable)
                g_hash_table_foreach(surface->m_FaceTable,
                                     CSurfaceImplement::ResetAllFlagsAndAttach, nullptr);
            cleared = true;
        } else {
            repair_internal::ClearAround(last, surface);
        }
        last = repair_internal::BoundaryComponent(e);
        GSList* loop = repair_internal::WalkHole(*this, e, surface);
        if (g_slist_length(loop) < 3) {
            g_slist_free(loop);
            continue;
        }
        repair_internal::CutEars(loop, surface, newFaces, askWhenStuck);
        ++filled;
    }
    return filled;
}

bool CDataProjectDFS_Algorithm::FillAllHole(CSurfaceData* surface) {
    if (!surface || !surface->m_FaceTable) return false;
    surface->HastableUpdataVector(nullptr);
    // 1. The target size.
    double h = m_DataSurfaceTool.CalculateEverageEdgeLength(surface);
    if (!(h > 0.0)) {
        Vec3f hi, lo;
        m_DataSurfaceTool.FindMinMax(hi, lo, surface);
        h = 0.03 * (hi - lo).length();
    }
    // 2. The boundary edges, each once.
    std::vector<CEdgeData*> boundary;
    std::unordered_set<CEdgeData*> seen;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (CEdgeData* e = f->m_Edge[i];
                e && e->m_FaceArray.size() < 2 && seen.insert(e).second)
                boundary.push_back(e);
    SendProgressStep();
    for (CEdgeData* e : boundary) e->m_Flag = 0;
    // 3. Each hole found from an edge that is still open.
    GSList* made = nullptr;
    FillHolesThrough(boundary, surface, made);
    SendProgressStep();
    // 4. The remesher rebuilds all fill triangles together.
    bool ok = true;
    if (made) ok = RefineFillHoleWithAdaptiveMeshTool(surface, made, h);
    g_slist_free(made);
    surface->HastableUpdataVector(nullptr);
    m_DataSurfaceTool.DeleteDisplayArrayFunction(surface);
    return ok;
}
