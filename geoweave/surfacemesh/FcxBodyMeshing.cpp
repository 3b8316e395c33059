// Meshing host bodies: one body into a given object, and the bodies of a table in parallel.
#include "surfacemesh/internal/FcxBodyMeshing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "corvane/PointerSet.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeCoEdge.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeLoop.h"
#include "forge/ForgeVertex.h"
#include "geoweave/HostCadCalls.h"
#include "mfc/AfxHost.h"
#include "surfacemesh/internal/FcxBodyCad.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxSizeMaps.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

namespace {

// Distance (millimetres) within which nodes of different bodies' results are one node: the
// same point of a shared edge or vertex meshed by each body, far below any mesh size.
constexpr double kCoincidentNodes = 1e-4;

// What one run makes and frees: the context with its log hooked, the CAD objects. They go in
// the order CAD object, context, discrete CAD.
struct RunObjects {
    lattix_context_t* context = nullptr;
    lattix_cad_t* cad = nullptr;
    DiscreteCad* dcad = nullptr;

    // Messages go to `record` when there is one, else straight to the log.
    explicit RunObjects(FILE* log, FcxRecordedMessages* record = nullptr)
        : context(lattix_context_new()) {
        if (context == nullptr) return;
        if (record != nullptr) {
            HookFcxRecordingCallbacks(context, record);
        } else {
            HookFcxMesherCallbacks(context, log);
        }
    }
    ~RunObjects() {
        lattix_cad_delete(cad);
        lattix_context_delete(context);
        lattix_dcad_delete(dcad);
    }
    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;
};

// Closes the mesher log on every way out; opens (and so empties) it only when asked.
struct LogFile {
    FILE* file;
    explicit LogFile(bool open = true) : file(open ? OpenFcxMesherLog() : nullptr) {}
    ~LogFile() { CloseFcxMesherLog(file); }
};

// Squared distance of two nodes.
double Distance2(const CVertexData* a, const CVertexData* b) {
    const Vec3f d = a->m_Position - b->m_Position;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// A triangle that repeats a node or has two nodes closer than 1e-6.
bool IsCollapsed(const CTriangleData* face) {
    for (int k = 0; k < 3; ++k) {
        const CVertexData* a = face->m_Vertex[k];
        const CVertexData* b = face->m_Vertex[(k + 1) % 3];
        if (a == b || Distance2(a, b) < 1e-12) return true;
    }
    return false;
}

// The required points of one body: its faces' records of both tables, in table order.
struct BodyPoints {
    CArray<FacetorRestrictPt> face, edge;
    int vertexCount = 0;
};
void CollectBodyPoints(IForgeBody* body, const CArray<FacetorRestrictPt>* facePoints,
                       const CArray<FacetorRestrictPt>* edgePoints, BodyPoints& out) {
    LONG n = 0;
    body->GetFaceCount(&n);
    std::vector<IForgeFace*> faces(static_cast<size_t>(std::max<LONG>(n, 0)), nullptr);
    if (n > 0) body->GetFaces(n, faces.data());
    std::unordered_set<IForgeVertex*> vertices;
    std::vector<CComPtr<IForgeVertex>> held;  // keeps the set's vertices alive
    const auto entityId = [](auto* entity) {
        LONG id = 0;
        entity->GetEntityId(static_cast<LONG>(ForgeEntityKey), FORGE_ID_STORED, &id, nullptr);
        return id;
    };
    for (IForgeFace* face : faces) {
        if (face == nullptr) continue;
        const LONG f = entityId(face);
        CComPtr<IForgeEnumLoops> loops;
        face->EnumLoops(&loops);
        IForgeLoop* loop = nullptr;
        LONG fetched = 0;
        while (loops && loops->Next(1, &loop, &fetched) == S_OK && fetched == 1) {
            CComPtr<IForgeEnumCoEdges> coedges;
            loop->EnumCoEdges(&coedges);
            IForgeCoEdge* coedge = nullptr;
            while (coedges && coedges->Next(1, &coedge, &fetched) == S_OK && fetched == 1) {
                CComPtr<IForgeEdge> edge;
                coedge->GetEdge(&edge);
                coedge->Release();
                if (!edge) continue;
                for (bool start : {true, false}) {
                    CComPtr<IForgeVertex> vertex;
                    if (start)
                        edge->GetStartVertex(&vertex);
                    else
                        edge->GetEndVertex(&vertex);
                    if (vertex && vertices.insert(vertex.p()).second) held.push_back(vertex);
                }
                const LONG e = entityId(edge.p());
                for (int i = 0; edgePoints != nullptr && i < edgePoints->GetSize(); ++i)
                    if ((*edgePoints)[i].EdgeNumber == e && (*edgePoints)[i].FaceNumber == f)
                        out.edge.Add((*edgePoints)[i]);
            }
            loop->Release();
        }
        for (int i = 0; facePoints != nullptr && i < facePoints->GetSize(); ++i)
            if ((*facePoints)[i].FaceNumber == f) out.face.Add((*facePoints)[i]);
        face->Release();
    }
    out.vertexCount = static_cast<int>(vertices.size());
}

// One iteration of the parallel loop: the result of body `body`, or null.
CSurfaceData* MeshOneBody(IForgeBody* body, CArray<FacetorRestrictPt>* facePoints,
                          CArray<FacetorRestrictPt>* edgePoints,
                          const std::vector<double>& faceSizes,
                          const std::vector<double>& edgeSizes, const FcxParallelRunValues& v,
                          FILE* log, FcxRecordedMessages* record) {
    CComPtr<IForgeBody> held(body);
    int faceCount = 0, edgeUses = 0;
    CountFcxBodyFacesAndEdges(held, faceCount, edgeUses);
    BodyPoints points;
    CollectBodyPoints(body, facePoints, edgePoints, points);

    RunObjects run(log, record);
    if (run.context == nullptr) return nullptr;
    std::vector<double> vertexSizes;
    const int built = BuildFcxBodyCadParallel(
        body, points.face, points.edge, faceSizes, edgeSizes, vertexSizes, v.PhysicalSizeMode,
        v.GeometricSizeMode, v.SizeModeFlag, faceCount, edgeUses, points.vertexCount, run.context,
        &run.cad, &run.dcad, false);
    // A body without a description is not meshed at all.
    if (built != 0) return nullptr;
    CSurfaceData* result = nullptr;
    RunFcxBodyMesherParallel(&result, run.context, run.cad, run.dcad, MakeFcxSizeTable(faceSizes),
                             MakeFcxSizeTable(edgeSizes), MakeFcxSizeTable(vertexSizes),
                             v.PhysicalSizeMode, v.GeometricSizeMode, v.GlobalSize, v.Gradation,
                             v.BodySize, v.SmallestLocalSize, v.MinSizeRatio, v.SizeModeFlag);
    if (result != nullptr && !CleanFcxBodyResult(result)) {
        delete result;
        result = nullptr;
    }
    return result;
}

// The area of a body's faces (host square metres): the share of a group's meshing it takes,
// as the group's bodies are meshed at one size.
double BodyArea(IForgeBody* body) {
    double sum = 0.0;
    for (const auto& face : host_entities::FacesOf(body)) {
        double area = 0.0;
        if (face->GetArea(&area) == S_OK && area > 0.0) sum += area;
    }
    return sum;
}

// How a budget of threads goes to the bodies of a group meshed together. The largest body
// (the first of the largest) runs alone on a share in proportion to its part of the area, at
// least 1 and leaving at least 1 to the others, so that its faces are meshed side by side
// instead of one after another while the small bodies are long done; the other bodies, in
// body order, share the rest. With one thread, or one body, the largest takes it all and the
// others follow it on the same thread.
struct BodyShares {
    size_t first = 0;          // the largest body
    unsigned int largest = 1;  // its threads
    std::vector<size_t> rest;  // the other bodies
    unsigned int others = 0;   // their threads; 0: after the largest, on its thread

    BodyShares(unsigned int budget, const std::vector<double>& areas) {
        budget = std::max(budget, 1u);
        double total = 0.0;
        for (size_t i = 0; i < areas.size(); ++i) {
            total += areas[i];
            if (areas[i] > areas[first]) first = i;
        }
        for (size_t i = 0; i < areas.size(); ++i)
            if (i != first) rest.push_back(i);
        largest = budget;
        if (rest.empty() || budget == 1) return;
        const double part = total > 0.0 ? areas[first] / total : 1.0 / areas.size();
        const long wanted = std::lround(budget * part);
        largest = static_cast<unsigned int>(std::clamp(wanted, 1L, static_cast<long>(budget) - 1));
        others = budget - largest;
    }
};

}  // namespace

bool CleanFcxBodyResult(CSurfaceData* result) {
    if (result->m_FaceArray.empty() || result->m_VertexArray.empty()) return false;
    for (const CTriangleData* face : result->m_FaceArray)
        if (face == nullptr || std::any_of(face->m_Vertex, face->m_Vertex + 3,
                                           [](const CVertexData* v) { return v == nullptr; }))
            return false;
    for (const CVertexData* node : result->m_VertexArray)
        if (node == nullptr) return false;

    // Collapsed triangles go first, then the nodes no remaining triangle uses.
    std::vector<CTriangleData*> kept;
    for (CTriangleData* face : result->m_FaceArray) {
        if (IsCollapsed(face)) {
            delete face;
        } else {
            kept.push_back(face);
        }
    }
    result->m_FaceArray.swap(kept);
    corvane::PointerSet used(result->m_VertexArray.size());
    for (const CTriangleData* face : result->m_FaceArray)
        for (const CVertexData* node : {face->m_Vertex[0], face->m_Vertex[1], face->m_Vertex[2]})
            used.Insert(node);
    std::vector<CVertexData*> nodes;
    nodes.reserve(result->m_VertexArray.size());
    for (CVertexData* node : result->m_VertexArray) {
        if (used.Contains(node)) {
            nodes.push_back(node);
        } else {
            delete node;
        }
    }
    result->m_VertexArray.swap(nodes);
    result->UpdateHashTableAndVectors();
    return true;
}

void MeshFcxBodiesInParallel(CSurfaceData** combined, GHashTable* bodies,
                             CArray<FacetorRestrictPt>* facePoints,
                             CArray<FacetorRestrictPt>* edgePoints,
                             const std::vector<double>& faceSizes,
                             const std::vector<double>& edgeSizes,
                             const FcxParallelRunValues& values, FcxRecordedMessages* messages) {
    if (combined == nullptr || bodies == nullptr) return;
    // 1. The bodies in table order, one result slot each.
    std::vector<IForgeBody*> list;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, bodies);
    while (g_hash_table_iter_next(&it, &key, &value))
        if (value != nullptr) list.push_back(static_cast<IForgeBody*>(value));
    std::vector<CSurfaceData*> results(list.size(), nullptr);

    // 2. One run per body. Every run writes the one log, emptied once, under the message
    // callback's lock, or keeps its messages for the caller. A body's mesher meshes its faces
    // side by side within the share of the job's threads it is given, so the two levels never
    // oversubscribe.
    LogFile log(messages == nullptr);
    std::vector<FcxRecordedMessages> recorded(messages != nullptr ? list.size() : 0);
    std::vector<double> areas;
    for (IForgeBody* body : list) areas.push_back(BodyArea(body));
    const BodyShares shares(GetThreadBudget(), areas);
    auto mesh = [&](size_t i) {
        try {
            results[i] = MeshOneBody(list[i], facePoints, edgePoints, faceSizes, edgeSizes, values,
                                     log.file, messages != nullptr ? &recorded[i] : nullptr);
        } catch (...) {
            // A host or memory failure leaves this body out; nothing may leave the run.
            results[i] = nullptr;
        }
    };
    // The others side by side on their share (bodies go to workers as they come free, as
    // their sizes differ), the largest at once on the calling thread with its own.
    auto others = [&] {
        const ThreadShareScope share(shares.others);
        RunSideBySide(static_cast<unsigned int>(shares.rest.size()),
                      [&](unsigned int k) { mesh(shares.rest[k]); });
    };
    std::thread beside;
    if (!shares.rest.empty() && shares.others > 0) {
        try {
            beside = std::thread(others);
        } catch (const std::system_error&) {
            // No thread to be had: the others follow the largest on this thread.
        }
    }
    {
        const ThreadShareScope share(shares.largest);
        mesh(shares.first);
    }
    if (beside.joinable()) {
        beside.join();
    } else {
        for (size_t i : shares.rest) mesh(i);
    }
    // The kept messages in the order the runs take on one thread: the largest, then the rest.
    if (messages != nullptr && !recorded.empty()) {
        auto keep = [&](size_t i) {
            messages->items.insert(messages->items.end(), recorded[i].items.begin(),
                                   recorded[i].items.end());
        };
        keep(shares.first);
        for (size_t i : shares.rest) keep(i);
    }

    // 3.-4. The results that remain, combined in body order. Only coincident nodes become
    // one: a merge radius from the shortest edge would also fuse a node of one body with a
    // node of another a fraction of an edge away (a plate's node beside a block's edge) and
    // put the block's node off its face, and every body taking that contact copy with it.
    if (std::all_of(results.begin(), results.end(), [](CSurfaceData* r) { return !r; })) return;
    auto* all = new CSurfaceData;
    for (CSurfaceData* result : results) {
        if (result == nullptr) continue;
        all->m_VertexArray.insert(all->m_VertexArray.end(), result->m_VertexArray.begin(),
                                  result->m_VertexArray.end());
        all->m_FaceArray.insert(all->m_FaceArray.end(), result->m_FaceArray.begin(),
                                result->m_FaceArray.end());
        result->m_VertexArray.clear();
        result->m_FaceArray.clear();
        if (result->m_FaceTable != nullptr) g_hash_table_remove_all(result->m_FaceTable);
        delete result;
    }
    // The merge fills the face set itself, and the removal of unused nodes fills it again
    // when the merge has no nodes to work on.
    m_DataSurfaceTool.MergeToocloseNode(all, kCoincidentNodes);
    m_DataSurfaceTool.RemoveUn_UsedNodeData(all);
    *combined = all;
}

int COCCGeometry::DoFacetor_ForHalyardAPI_SingleBody(CSurfaceData* object,
                                                     CComPtr<IDispatch> dispatch,
                                                     std::vector<AssignTriangleSizeEx>& sizes,
                                                     bool nonManifold) {
    // 1. The host body behind the reference.
    CComPtr<IForgeBody> body;
    if (object == nullptr || !dispatch || ForgeQuery(dispatch.p(), &body) != S_OK || !body)
        return -1;

    // 2.-3. Sizes and the memory test.
    const double s = GetFcxUnitConversion() ? object->m_MeshSize : object->m_MeshSize * 0.001;
    int physicalMode = 0, geometricMode = 0;
    bool sizeModeFlag = false;
    object->GetLocalRefinementParameters(physicalMode, geometricMode, sizeModeFlag);
    const bool memoryShort = CheckFcxBodyMemory(body, s, geometricMode == 1);
    object->m_bOutOfMemory = memoryShort ? 1 : 0;
    if (memoryShort) {
        AfxMessageBox(L"Not Enough Memory");
        return LATTIX_STATUS_NO_MEMORY;
    }

    // 4. The host's size requests.
    std::vector<double> faceSizes, edgeSizes, vertexSizes, faceFactorSizes;
    CArray<FacetorRestrictPt> facePoints, edgePoints;
    SizeConstraintSet constraints;
    const double hs = AnalyseFcxSizeAssignments(body, s, sizes, facePoints, faceSizes, edgeSizes,
                                                vertexSizes, faceFactorSizes, constraints);

    // 5.-6. The context with its log, and the description.
    LogFile log;
    RunObjects run(log.file);
    if (run.context == nullptr) return LATTIX_STATUS_NO_MEMORY;
    const int built =
        BuildFcxBodyCad(body, run.context, &run.cad, &run.dcad, nullptr, facePoints, edgePoints,
                        faceSizes, edgeSizes, vertexSizes, s, std::min(s, hs), false);
    if (built != 0) return built;

    // 7.-8. One mesher run.
    FcxMesherRunParameters record;
    record.PhysicalSizeMode = physicalMode;
    record.GeometricSizeMode = geometricMode;
    record.SizeModeFlag = sizeModeFlag;
    record.GlobalSize = s;
    record.Gradation = object->m_Gradation;
    record.MinSize = s;
    record.SmallestLocalSize = hs;
    record.MinSizeRatio = object->m_MinSizeRatio;
    record.NonManifold = nonManifold;
    record.Constraints = constraints;
    CSurfaceData* result = nullptr;
    const int status =
        RunFcxBodyMesher(object, &result, HostBodyClosedQuery, run.context, run.cad, run.dcad,
                         faceSizes, edgeSizes, vertexSizes, faceFactorSizes, record);
    if (result == nullptr) return status != 0 ? status : LATTIX_STATUS_ERROR;

    // 9. The object takes over the result's mesh.
    m_DataSurfaceTool.DeleteMeshData(object);
    object->m_VertexArray = result->m_VertexArray;
    object->m_FaceArray = result->m_FaceArray;
    object->UpdateHashTable(nullptr);
    m_DataSurfaceTool.BuildRelationship(true, object, false);
    result->m_VertexArray.clear();
    result->m_FaceArray.clear();
    if (result->m_FaceTable != nullptr) g_hash_table_remove_all(result->m_FaceTable);
    delete result;
    return 0;
}
