// The runner connection to the part mesh: the free runner end nearest the part decides where
// the runner meets it; the runner's volume mesh is built, the skin piece nearest that end is
// pressed onto the part surface, its nodes go into the part's mesh, and the part is remeshed
// around them by the outside adaptive remesher.
#include <glib.h>
#include <gts.h>

#include <cfloat>
#include <memory>
#include <unordered_map>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/DataModel.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "runner/internal/LocalRemesh.h"
#include "trellis/GtsDataTool.h"
#include "trellis/MeshDebug.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace {

// The solid-pipe settings of the runner mesh: size ratio, layers, ring cut, section counts.
constexpr double kRunnerSizeRatio = 1.0;
constexpr int kRunnerLayers = 4;
constexpr int kRunnerRingCut = 6;
constexpr int kRunnerSections = 2;
// The part-cavity domain kind of CSurfaceImplement::GetDomainCorrespondIndex.
constexpr int kPartCavityKind = 0;

void Log(const CString& line) { WriteLogToFCPFromView(L"Runner connection: " + line); }

// Owns everything the call makes, so every way out frees it: the part tree, the runner
// solid, its skins and pieces, and the remesh region.
struct ConnectionWork {
    GNode* partTree = nullptr;
    CSolidDataNew* runnerSolid = nullptr;
    CArray<CSurfaceData*> skins;
    CArray<CSurfaceData*, CSurfaceData*> pieces;
    GHashTable* region = nullptr;

    ConnectionWork() = default;
    ConnectionWork(const ConnectionWork&) = delete;
    ConnectionWork& operator=(const ConnectionWork&) = delete;
    ~ConnectionWork() {
        CGtsDataTool::DestroyBBtree(partTree);
        for (int i = 0; i < pieces.GetSize(); ++i) DeleteCsurfaceData(pieces[i], false, true);
        for (int i = 0; i < skins.GetSize(); ++i) DeleteCsurfaceData(skins[i], false, true);
        DeleteSolidDataNew(runnerSolid, true);
        if (region) g_hash_table_destroy(region);
    }
};

// The node marks of the target part belong to this call: cleared when it starts using them
// and again on the way out.
class NodeMarkClaim {
public:
    explicit NodeMarkClaim(CSurfaceData* surface) : m_Surface(surface) { Clear(); }
    ~NodeMarkClaim() { Clear(); }
    NodeMarkClaim(const NodeMarkClaim&) = delete;
    NodeMarkClaim& operator=(const NodeMarkClaim&) = delete;

private:
    void Clear() {
        for (CVertexData* v : m_Surface->m_VertexArray) v->m_Flag = 0;
    }
    CSurfaceData* m_Surface;
};

// 1. The tree over the faces of the plain or meshed part-cavity objects.
GNode* BuildPartTree(CArray<CSurfaceData*>& objects) {
    std::vector<CSurfaceData*> parts;
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* s = objects[i];
        if (s == nullptr) continue;
        if (s->m_State != CSurfaceData::kPlainMesh && s->m_State != CSurfaceData::kCadMeshed)
            continue;
        if (m_DataSurfaceTool.GetDomainCorrespondIndex(s) != kPartCavityKind) continue;
        parts.push_back(s);
    }
    GSList* boxes = CGtsDataTool().GetBoxList(parts);
    if (boxes == nullptr) return nullptr;
    GNode* tree = gts_bb_tree_new(boxes);
    g_slist_free(boxes);
    return tree;
}

// 3. The free line end nearest the part (a line free at both ends is asked at its end) and
// the part face nearest it; null when no line has a free end or there is no part face.
CTriangleData* FindConnectionPoint(GNode* partTree, Vec3f& connection) {
    CTriangleData* nearest = nullptr;
    double best = DBL_MAX;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        Vec3f query;
        if (line.NeighbourEnds[1][0] == -1)
            query = line.EndPoint;
        else if (line.NeighbourEnds[0][0] == -1)
            query = line.StartPoint;
        else
            continue;
        double distance = DBL_MAX;
        CTriangleData* face =
            m_DataTriangleTool.BboxTree_FineClosetTriangle(partTree, query, distance);
        if (face != nullptr && distance < best) {
            best = distance;
            nearest = face;
            connection = query;
        }
    }
    return nearest;
}

// 9. The piece whose node centroid lies nearest the connection point; ties keep the earlier.
CSurfaceData* NearestPiece(CArray<CSurfaceData*, CSurfaceData*>& pieces, const Vec3f& point) {
    CSurfaceData* chosen = nullptr;
    double best = 0.0;
    for (int i = 0; i < pieces.GetSize(); ++i) {
        CSurfaceData* piece = pieces[i];
        Vec3f centroid;
        for (CVertexData* v : piece->m_VertexArray) centroid += v->m_Position;
        if (!piece->m_VertexArray.empty())
            centroid = centroid / static_cast<double>(piece->m_VertexArray.size());
        const double squared = centroid.distanceSquared(point);
        if (chosen == nullptr || squared < best) {
            chosen = piece;
            best = squared;
        }
    }
    return chosen;
}

// 10.-11. Marks the nodes of the piece's open or non-manifold edges (every other node gets 0)
// and returns the largest mean length of the edges at a node, each edge counted once per face
// that holds it.
double MarkBoundaryAndMeasure(CSurfaceData* piece) {
    std::unordered_map<const CVertexData*, size_t> number;
    for (size_t i = 0; i < piece->m_VertexArray.size(); ++i) {
        piece->m_VertexArray[i]->m_Flag = 0;
        number.emplace(piece->m_VertexArray[i], i);
    }
    std::vector<int> edgeCount(piece->m_VertexArray.size(), 0);
    std::vector<double> lengthSum(piece->m_VertexArray.size(), 0.0);
    std::unordered_map<CEdgeData*, double> lengthOf;
    for (CTriangleData* face : piece->m_FaceArray) {
        for (int k = 0; k < 3; ++k) {
            CEdgeData* edge = face->m_Edge[k];
            if (edge == nullptr) continue;
            if (edge->m_FaceArray.size() != 2)
                edge->m_Vertex[0]->m_Flag = edge->m_Vertex[1]->m_Flag = 1;
            auto cached = lengthOf.find(edge);
            if (cached == lengthOf.end())
                cached = lengthOf.emplace(edge, m_DataEdgeTool.EdgeLength(edge)).first;
            for (CVertexData* end : edge->m_Vertex) {
                const auto n = number.find(end);
                if (n == number.end()) continue;
                ++edgeCount[n->second];
                lengthSum[n->second] += cached->second;
            }
        }
    }
    double size = 0.0;
    for (size_t i = 0; i < edgeCount.size(); ++i)
        if (edgeCount[i] > 0) size = std::max(size, lengthSum[i] / edgeCount[i]);
    return size;
}

// 13. The first object not waiting for meshing whose face set holds the face.
CSurfaceData* FindTargetPart(CArray<CSurfaceData*>& objects, CTriangleData* face) {
    if (face == nullptr) return nullptr;
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* s = objects[i];
        if (s == nullptr || s->m_State == CSurfaceData::kCadNotMeshed || !s->m_FaceTable) continue;
        if (g_hash_table_contains(s->m_FaceTable, face)) return s;
    }
    return nullptr;
}

// Writes one debug file into the private debug folder when debug files are asked for; a
// failure is a log line and nothing more.
template <typename Write>
void WriteDebugFile(bool wanted, const wchar_t* name, Write write) {
    if (!wanted) return;
    CMeshDebug debug(CMeshDebug::DefaultFolder());
    if (debug.GetFolder().IsEmpty() || !debug.Perform()) {
        Log(L"no private debug folder; " + CString(name) + L" not written");
        return;
    }
    const CString path = debug.GetFolder() + L"\\" + name;
    if (!write(path)) Log(L"the debug file cannot be written: " + path);
}

}  // namespace

void COCCGeometry::ConnectRunnerToPartMesh(CArray<CSurfaceData*>& objects, CString name,
                                           double* xMax, double* xMin, double* yMax, double* yMin,
                                           double* zMax, double* zMin, bool debugFiles) {
    ConnectionWork work;
    // 1. Part tree.
    work.partTree = BuildPartTree(objects);
    // 2. Line neighbours and routes.
    CPipeGeometryTool lines;
    lines.FindVolumeLineNeighbours();
    lines.LabelVolumeLineRoutes();
    // 3. Connection point.
    Vec3f connection;
    CTriangleData* nearestFace = FindConnectionPoint(work.partTree, connection);
    // 4.-5. Runner solid with its neighbour relations; it is this call's and freed with it.
    work.runnerSolid = BuildVolumeLinesToSolidPiples_Vexel(
        name, xMax, xMin, yMax, yMin, zMax, zMin, kRunnerSizeRatio, kRunnerLayers, kRunnerRingCut,
        kRunnerSections, kRunnerSections);
    if (work.runnerSolid == nullptr) return;
    CSolidDataNewImplement solidTool;
    solidTool.BuildRelation_New(work.runnerSolid, true);
    CArray<CSolidDataNew*> solids;
    solids.Add(work.runnerSolid);
    // 6. Debug volume file.
    WriteDebugFile(debugFiles, L"fff.pg3", [&](const CString& path) {
        CArray<int> noDomains;
        return solidTool.WritePG3File(path, solids, noDomains, true);
    });
    // 7. Runner skin, split into pieces connected through nodes; the split takes the skin.
    if (!solidTool.ExtractSurface_OnlyTriangle(solids, work.skins, nullptr) ||
        work.skins.GetSize() == 0 || work.skins[0] == nullptr ||
        work.skins[0]->m_FaceArray.empty()) {
        Log(L"the runner mesh has no triangle skin; nothing connected");
        return;
    }
    CSurfaceData* skin = work.skins[0];
    work.skins.RemoveAt(0);
    m_DataSurfaceTool.GroupInputSurface(skin, work.pieces);
    if (work.pieces.GetSize() == 0) return;
    // 8.-9. Runner piece.
    CSurfaceData* piece = NearestPiece(work.pieces, connection);
    // 10.-11. Boundary marks and the connection size, before the piece moves.
    const double connectionSize = MarkBoundaryAndMeasure(piece);
    // 12. Projection onto the part.
    for (CVertexData* v : piece->m_VertexArray)
        v->m_Position =
            m_DataTriangleTool.BboxTree_FineClosetCoordinate(work.partTree, v->m_Position);
    CGtsDataTool::DestroyBBtree(work.partTree);
    work.partTree = nullptr;
    // 13. Target part.
    CSurfaceData* target = FindTargetPart(objects, nearestFace);
    if (target == nullptr) {
        Log(L"no part surface near a free runner end; nothing connected");
        return;
    }
    // 14. Insertion of the pressed nodes.
    const NodeMarkClaim marks(target);
    for (CVertexData* v : piece->m_VertexArray) {
        CVertexData* inserted = m_DataSurfaceTool.InsertOneNode(v->m_Position, target);
        if (inserted == nullptr) continue;
        inserted->m_Flag = v->m_Flag;
        inserted->m_Position = v->m_Position;
    }
    // 15. Debug surface files.
    WriteDebugFile(debugFiles, L"ori.stl",
                   [&](const CString& path) { return m_DataFileTool.WriteSTLFile(target, path); });
    WriteDebugFile(debugFiles, L"ori_1.stl",
                   [&](const CString& path) { return m_DataFileTool.WriteSTLFile(piece, path); });
    // 16. Remesh region: the neighbours of the marked nodes.
    work.region = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CVertexData* v : target->m_VertexArray) {
        if (v->m_Flag == 0) continue;
        GSList* joined = m_DataVertexTool.FindConnectVertex(v);
        for (GSList* l = joined; l != nullptr; l = l->next)
            if (!g_hash_table_contains(work.region, l->data))
                g_hash_table_insert(work.region, l->data, GINT_TO_POINTER(-1));
        g_slist_free(joined);
    }
    // 17. Remesh.
    runner_internal::RemeshWithExternalTool(target, &work.region, connectionSize);
}
