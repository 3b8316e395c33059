// The multi-body driver of a surface-meshing request: group by group over the selected ids, a
// coincident group meshed together first (its combined mesh gives each body required points
// on the shared faces), then every body on its own; single bodies meshed once.
//
// The size tables hold metres, the CAD description and the mesher take millimetres: every
// size is converted once, explicitly, where it is handed on (ToMillimetres).
#include <glib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "mfc/AfxHost.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/FcxBodyCad.h"
#include "surfacemesh/internal/FcxBodyMeshing.h"
#include "surfacemesh/internal/FcxLocalSizes.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

namespace {

using host_entities::FacesOf;
using host_entities::NumberOf;

constexpr double kMillimetresPerMetre = 1000.0;
const double kTriangleAreaFactor = std::sqrt(3.0) / 4.0;

// A list of metre sizes as millimetres.
std::vector<double> ToMillimetres(const std::vector<double>& metres) {
    std::vector<double> out(metres);
    for (double& s : out) s *= kMillimetresPerMetre;
    return out;
}

template <class T>
T* Lookup(GHashTable* table, int key) {
    return table == nullptr ? nullptr
                            : static_cast<T*>(g_hash_table_lookup(table, GINT_TO_POINTER(key)));
}

// The size tables of one group id, freed on every way out.
struct GroupSizeTables {
    FcxEntitySizeTables t;
    ~GroupSizeTables() {
        FreeFcxEntitySizeTables(&t.BodySizeRecordTable, &t.GroupSizeRecordTable, &t.BodySizeTable,
                                &t.GroupSizeTable);
    }
    // The face and edge sizes (metres) of a record, empty without one.
    static void SizesOf(const FcxEntitySizeRecord* r, std::vector<double>& faces,
                        std::vector<double>& edges) {
        faces.clear(), edges.clear();
        if (r == nullptr || r->Counts == nullptr) return;
        if (r->FaceSizes != nullptr)
            faces.assign(r->FaceSizes, r->FaceSizes + r->Counts->FaceCount);
        if (r->EdgeSizes != nullptr)
            edges.assign(r->EdgeSizes, r->EdgeSizes + r->Counts->EdgeCount);
    }
};

double LargestOf(const std::vector<double>& sizes) {
    double largest = -DBL_MAX;
    for (double s : sizes) largest = std::max(largest, s);
    return largest;
}

// Closes the mesher log on every way out.
struct MesherLog {
    FILE* file = OpenFcxMesherLog();
    ~MesherLog() { CloseFcxMesherLog(file); }
};

// The library objects of one body run, freed in the order CAD object, context, discrete CAD.
struct BodyRunObjects {
    lattix_context_t* context = nullptr;
    lattix_cad_t* cad = nullptr;
    DiscreteCad* dcad = nullptr;
    ~BodyRunObjects() {
        lattix_cad_delete(cad);
        lattix_context_delete(context);
        lattix_dcad_delete(dcad);
    }
};

// Size modes carried from one body run to the next, as the object's size mode sets them.
struct SizeModes {
    int physical;
    int geometric;
    bool mode3 = false;
};
void ApplySizeMode(int sizeMode, SizeModes& m) {
    if (sizeMode == 2) {
        m.physical = 1, m.geometric = 1, m.mode3 = false;
    } else if (sizeMode == 0 || sizeMode == 1 || sizeMode == 3) {
        m.physical = 2, m.geometric = 0, m.mode3 = (sizeMode == 3);
    }
}

// The working state of one group id.
struct GroupWork {
    int group = 0;
    bool localSizes = false;
    GroupSizeTables sizes;
    std::vector<double> vertexSizes;  // shared by every body of the group
    CSurfaceData* combined = nullptr;
    CArray<FacetorRestrictPt> requiredPoints;
    CArray<CSurfaceData*> meshed;
    bool pathB = false;
    ~GroupWork() { delete combined; }
};

// Reports a body left unmeshed in the host's log.
void ReportSkippedBody(int k, const char* why) {
    CString line;
    line.Format(L"Surface mesh: object %d not meshed: %hs", k + 1, why);
    WriteLogToFCPFromView(line);
}

// The required points of the body numbered `number` from the group's points: its edge
// points sorted along their edges, then its face points face by face (faces in order of
// first appearance), each face's sorted by (u, v).
void BodyRequiredPoints(COCCGeometry& worker, const CArray<FacetorRestrictPt>& group, int hostIndex,
                        CArray<FacetorRestrictPt>& edgePoints,
                        CArray<FacetorRestrictPt>& facePoints) {
    std::vector<int> faceOrder;
    std::map<int, CArray<FacetorRestrictPt>> byFace;
    for (int i = 0; i < group.GetSize(); ++i) {
        const FacetorRestrictPt& p = group[i];
        if (p.ObjectIndex != hostIndex) continue;
        if (p.Kind == 1) {
            edgePoints.Add(p);
        } else if (p.Kind == 2) {
            if (byFace.count(p.FaceNumber) == 0) faceOrder.push_back(p.FaceNumber);
            byFace[p.FaceNumber].Add(p);
        }
    }
    worker.SortRequiredPoints(edgePoints, 1);
    for (int f : faceOrder) {
        worker.SortRequiredPoints(byFace[f], 2);
        facePoints.Append(byFace[f]);
    }
}

}  // namespace

namespace {

// One body run (object k); true when the object was meshed. `modes` carries over.
bool RunOneBody(COCCGeometry& worker, CArray<CSurfaceData*>& objects, int k, GroupWork& g,
                const CArray<AssignTriangleSize>& localSizes, SizeModes& modes) {
    CSurfaceData* object = objects[k];
    const int hostIndex = object->m_HostBodyIndex;
    if (hostIndex < 0 || hostIndex >= ForgecadBodyTable[1].GetSize() ||
        !ForgecadBodyTable[1][hostIndex]) {
        ReportSkippedBody(k, "no host body");
        return false;
    }
    // 1. The numbered body (and the listed one at the same index, held while we work).
    CComPtr<IForgeBody> body = ForgecadBodyTable[1][hostIndex];
    CComPtr<IForgeBody> listed;
    if (hostIndex < ForgecadBodyTable[0].GetSize()) listed = ForgecadBodyTable[0][hostIndex];
    const int number = NumberOf(body.p());

    // 2. Sizes of the body (metres).
    std::vector<double> faceSizes, edgeSizes;
    GroupSizeTables::SizesOf(Lookup<FcxEntitySizeRecord>(g.sizes.t.BodySizeRecordTable, number),
                             faceSizes, edgeSizes);
    const double* tableSize = Lookup<double>(g.sizes.t.BodySizeTable, number);
    double bodySize = tableSize != nullptr ? *tableSize : object->m_MeshSize / kMillimetresPerMetre;
    if (object->m_MeshSize > 0.0)
        bodySize = std::min(bodySize, object->m_MeshSize / kMillimetresPerMetre);
    // Without an entity set in the size record, the entity minimum is the largest double.
    const double localMinimum = bodySize;

    // 3. Element estimate per face, in triangles of the largest face size.
    double largestFaceSize = LargestOf(faceSizes);
    const double unitArea = kTriangleAreaFactor * largestFaceSize * largestFaceSize * 1e6;
    const auto faces = FacesOf(body.p());
    std::vector<double> areas;  // square millimetres, by face number - 1
    int64_t total = 0;
    int largest = 0;
    for (const auto& face : faces) {
        double area = 0.0;
        face->GetArea(&area);
        area *= 1e6;
        const int f = NumberOf(face.p());
        if (f > 0) {
            if (static_cast<int>(areas.size()) < f) areas.resize(static_cast<size_t>(f), 0.0);
            areas[static_cast<size_t>(f - 1)] = area;
        }
        const double estimate = std::trunc(area / unitArea);
        const int count = estimate >= 2147483647.0 ? 2147483647 : static_cast<int>(estimate);
        total += count;
        largest = std::max(largest, count);
    }

    // 4. The object's local sizes (millimetres in the records): they lower its face and edge
    // sizes (never raise them above a size shared with a coincident face) and the smallest
    // local size.
    double smallestLocal = DBL_MAX;
    if (object->m_SizeMode == 1 || object->m_SizeMode == 3) {
        for (int i = 0; i < localSizes.GetSize(); ++i) {
            const AssignTriangleSize& a = localSizes[i];
            if (a.ObjectIndex != k || a.IsPointRecord() || a.Size <= 0.0) continue;
            const double s = a.Size / kMillimetresPerMetre;
            const int f = a.FaceIndex, e = a.EdgeIndex;
            if (f > 0 && e == -1 && f <= static_cast<int>(faceSizes.size())) {
                faceSizes[static_cast<size_t>(f - 1)] = std::min(faceSizes[f - 1], s);
                const double area = f <= static_cast<int>(areas.size()) ? areas[f - 1] : 0.0;
                const double estimate = std::trunc(area / (kTriangleAreaFactor * a.Size * a.Size));
                largest = std::max(
                    largest, estimate >= 2147483647.0 ? 2147483647 : static_cast<int>(estimate));
            } else if (e > 0 && f == -1 && e <= static_cast<int>(edgeSizes.size())) {
                edgeSizes[static_cast<size_t>(e - 1)] = std::min(edgeSizes[e - 1], s);
            }
            smallestLocal = std::min(smallestLocal, s);
        }
    }
    // The run's minimum size never exceeds the body size, as in the single-body call.
    smallestLocal = std::min(smallestLocal, bodySize);

    // 5.-6. Size modes and the global size of the description.
    ApplySizeMode(object->m_SizeMode, modes);
    if (modes.geometric == 1) largest = largest > 1073741823 ? 2147483647 : 2 * largest;
    const double globalSize =
        modes.physical == 1 ? bodySize : (modes.physical == 2 ? localMinimum : 0.0);

    // 7. Memory.
    if (CheckFacetorMemory(largest, total)) {
        AfxMessageBox(L"Not Enough Memory");
        object->m_bOutOfMemory = 1;
        ReportSkippedBody(k, "not enough memory");
        return false;
    }

    // 8.-9. Required points: the group's on this body, then its point local sizes.
    CArray<FacetorRestrictPt> edgePoints, facePoints;
    BodyRequiredPoints(worker, g.requiredPoints, hostIndex, edgePoints, facePoints);
    CArray<AssignTriangleSize> sizeList(localSizes);
    worker.CollectFcxSizePoints(body, g.combined, hostIndex, g.localSizes, faceSizes.data(),
                                edgeSizes.data(), &g.vertexSizes, &sizeList, &facePoints);

    // 10.-11. The description and the run, in millimetres.
    std::vector<double> faceMm = ToMillimetres(faceSizes), edgeMm = ToMillimetres(edgeSizes);
    MesherLog log;
    BodyRunObjects run;
    run.context = lattix_context_new();
    if (run.context == nullptr) {
        ReportSkippedBody(k, "no mesher context");
        return false;
    }
    HookFcxMesherCallbacks(run.context, log.file);
    const int built =
        BuildFcxBodyCad(body, run.context, &run.cad, &run.dcad, g.combined, facePoints, edgePoints,
                        faceMm, edgeMm, g.vertexSizes, largestFaceSize * kMillimetresPerMetre,
                        globalSize * kMillimetresPerMetre, false);
    if (built != 0) {
        ReportSkippedBody(k, "its CAD description could not be built");
        return false;
    }
    std::vector<double> noFactors;
    CSurfaceData* result = nullptr;
    RunFcxBodyMesherWithValues(object, &result, HostBodyClosedQuery, run.context, run.cad, run.dcad,
                               faceMm, edgeMm, g.vertexSizes, noFactors, modes.physical,
                               modes.geometric, largestFaceSize * kMillimetresPerMetre,
                               object->m_Gradation, bodySize * kMillimetresPerMetre,
                               smallestLocal * kMillimetresPerMetre, object->m_MinSizeRatio,
                               modes.mode3, false);
    if (result == nullptr) {
        ReportSkippedBody(k, "the mesher gave no mesh");
        return false;
    }
    m_DataSurfaceTool.CopyTriangularMeshOnly_Fcx(number, HostBodyEntityTable, objects[k], result,
                                                 true);
    m_DataSurfaceTool.BuildRelationship(true, objects[k], false);
    objects[k]->m_State = CSurfaceData::kCadMeshed;
    g.meshed.Add(objects[k]);
    if (g.pathB) worker.UpdateFaceTagFromBodyTable(g.group, objects);
    return true;
}

// Path A before the body runs: sizes, the parallel group mesh and its required points.
void PrepareCoincidentGroup(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                            const std::vector<int>& members, SizeModes& modes) {
    GHashTable* bodies = CoincidentGroupTable[g.group];
    // 3. Faces of the group's bodies.
    int faceSum = 0;
    for (IForgeBody* body : host_entities::BodiesOf(bodies)) {
        int faces = 0, edgeUses = 0;
        CountFcxBodyFacesAndEdges(CComPtr<IForgeBody>(body), faces, edgeUses);
        faceSum += faces;
    }
    if (faceSum > 0) {
        // 4. Group values (metres).
        std::vector<double> faceSizes, edgeSizes;
        GroupSizeTables::SizesOf(
            Lookup<FcxEntitySizeRecord>(g.sizes.t.GroupSizeRecordTable, g.group + 1), faceSizes,
            edgeSizes);
        const double* tableSize = Lookup<double>(g.sizes.t.GroupSizeTable, g.group + 1);
        double groupSize = tableSize != nullptr ? *tableSize : DBL_MAX;
        double gradation = DBL_MAX, ratio = 1.0;
        bool flag = false;
        for (int k : members) {
            const CSurfaceData* o = objects[k];
            if (o->m_MeshSize > 0.0) groupSize = std::min(groupSize, o->m_MeshSize / 1000.0);
            gradation = std::min(gradation, o->m_Gradation);
            ratio = std::min(ratio, o->m_MinSizeRatio);
            flag = flag || o->m_SizeMode == 2 || o->m_SizeMode == 3;
        }
        modes.physical = 2, modes.geometric = 0;

        // 5.-7. The parallel mesh of the group. The group's own required points are not
        // collected: the combined mesh is what imposes the shared nodes.
        FcxParallelRunValues values;
        values.PhysicalSizeMode = 2;
        values.GeometricSizeMode = 0;
        values.GlobalSize = LargestOf(faceSizes) * kMillimetresPerMetre;
        values.Gradation = gradation;
        values.BodySize = groupSize * kMillimetresPerMetre;
        values.SmallestLocalSize = groupSize * kMillimetresPerMetre;
        values.MinSizeRatio = ratio;
        values.SizeModeFlag = flag;
        CArray<FacetorRestrictPt> noFacePoints, groupPoints;
        MeshFcxBodiesInParallel(&g.combined, bodies, &noFacePoints, &groupPoints,
                                ToMillimetres(faceSizes), ToMillimetres(edgeSizes), values);
    }
    if (g.combined == nullptr) return;

    // 8. Required points on every body's listed faces from the combined mesh. The combined
    // mesh holds one mesh per body of each contact face; only the copy the overlap repair
    // keeps gives points, else each body would take both node sets and its mesher would
    // refine around every close pair, differently per body.
    m_DataSurfaceTool.BuildRelationship(true, g.combined, false);
    g.combined->UpdateHashTable(nullptr);
    const auto* record = BodyEntityTables != nullptr
                             ? static_cast<const BodyEntityTableRecord*>(g_hash_table_lookup(
                                   BodyEntityTables, GINT_TO_POINTER(g.group + 1)))
                             : nullptr;
    FcxGroupGtsSurface gts;
    BuildFcxGroupGtsSurface(
        g.combined, gts,
        DuplicateContactFaceTags(record != nullptr ? record->FaceTable : nullptr,
                                 AreaByFaceTag(*g.combined)));
    for (int k : members) {
        const int hostIndex = objects[k]->m_HostBodyIndex;
        if (hostIndex < 0 || hostIndex >= ForgecadBodyTable[1].GetSize()) continue;
        GHashTable* listed = Lookup<GHashTable>(CoincidentFaceTable, hostIndex + 1);
        worker.CollectRequiredPointsOnBody(ForgecadBodyTable[1][hostIndex], gts.Tree,
                                           gts.VertexCount, listed, g.requiredPoints);
    }
}

// Path A: coincident group g.
void MeshCoincidentGroup(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                         CArray<AssignTriangleSize>& localSizes, double globalSize,
                         SizeModes& modes) {
    // 1.-2. Members, flags and size tables.
    std::vector<int> members;
    for (int k = 0; k < objects.GetSize(); ++k) {
        CSurfaceData* o = objects[k];
        if (o == nullptr || o->m_GroupNumber != g.group) continue;
        members.push_back(k);
        o->m_bOutOfMemory = 0;
        g.localSizes = g.localSizes || o->m_SizeMode == 1 || o->m_SizeMode == 3;
    }
    CArray<int> unused;
    worker.BuildFcxEntitySizeTables(objects, g.group, globalSize / kMillimetresPerMetre,
                                    g.localSizes, &g.sizes.t.BodySizeRecordTable,
                                    &g.sizes.t.GroupSizeRecordTable, &g.sizes.t.BodySizeTable,
                                    &g.sizes.t.GroupSizeTable, &localSizes, &unused);
    PrepareCoincidentGroup(worker, objects, g, members, modes);

    // 9. Each visible body on its own.
    for (int k : members) {
        CSurfaceData* o = objects[k];
        if (o->m_bVisible == 0) {
            ReportSkippedBody(k, "it is hidden");
        } else if (o->m_HostBodyIndex >= 0) {
            RunOneBody(worker, objects, k, g, localSizes, modes);
        }
    }
    // 10. Clean-up and overlap repair.
    if (g.combined != nullptr) {
        worker.CleanFacetorResult(g.meshed, g.combined);
        worker.RepairOverlapBetweenSurfaces(g.group, CoincidentGroupTable[g.group], g.meshed,
                                            g.combined);
    }
    worker.UpdateFaceTagFromBodyTable(g.group, objects);
}

// Path B: the first visible object of group number g.
void MeshSingleBody(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                    CArray<AssignTriangleSize>& localSizes, double globalSize, SizeModes& modes) {
    g.pathB = true;
    int chosen = -1;
    for (int k = 0; k < objects.GetSize(); ++k) {
        CSurfaceData* o = objects[k];
        if (o == nullptr || o->m_GroupNumber != g.group) continue;
        if (chosen == -1 && o->m_bVisible != 0) {
            chosen = k;
        } else {
            ReportSkippedBody(
                k, o->m_bVisible != 0 ? "another object of its group was meshed" : "it is hidden");
        }
    }
    if (chosen == -1) return;
    CSurfaceData* object = objects[chosen];
    object->m_bOutOfMemory = 0;
    if (object->m_HostBodyIndex == -1) {
        ReportSkippedBody(chosen, "no host body");
        return;
    }
    g.localSizes = object->m_SizeMode == 1 || object->m_SizeMode == 3;
    CArray<int> unused;
    worker.BuildFcxEntitySizeTables(objects, g.group, globalSize / kMillimetresPerMetre,
                                    g.localSizes, &g.sizes.t.BodySizeRecordTable,
                                    &g.sizes.t.GroupSizeRecordTable, &g.sizes.t.BodySizeTable,
                                    &g.sizes.t.GroupSizeTable, &localSizes, &unused);
    RunOneBody(worker, objects, chosen, g, localSizes, modes);
}

}  // namespace

void COCCGeometry::DoFacetor_MultiBody(CArray<CSurfaceData*>& objects, CArray<int>* groupIds,
                                       int geometricMode, int physicalMode, double globalSize,
                                       double /*secondSize*/, int /*mode*/, char /*drive*/,
                                       double /*last*/) {
    // 1.-2. Entity tables and the local sizes on host entities.
    BuildBodyEntityTables(objects, &CoincidentGroupTable, CoincidentFaceTable);
    CArray<AssignTriangleSize> localSizes;
    if (!AssignTriangleSizeTable.IsEmpty())
        MapAssignTriangleSizeToFcx(objects, AssignTriangleSizeTable, &localSizes);

    // 3. Group by group.
    SizeModes modes{physicalMode, geometricMode};
    const int count = groupIds != nullptr ? groupIds->GetSize() : 0;
    for (int i = 0; i < count; ++i) {
        const int group = (*groupIds)[i];
        for (int k = 0; k < objects.GetSize(); ++k) {
            CSurfaceData* o = objects[k];
            if (o == nullptr || o->m_GroupNumber != group) continue;
            m_DataSurfaceTool.DeleteMeshData(o);
            o->m_State = CSurfaceData::kCadNotMeshed;
        }
        GroupWork g;
        g.group = group;
        if (group >= 0 && group < CoincidentGroupTable.GetSize()) {
            MeshCoincidentGroup(*this, objects, g, localSizes, globalSize, modes);
        } else {
            MeshSingleBody(*this, objects, g, localSizes, globalSize, modes);
        }
    }

    // End of the request.
    FreeBodyEntityTables(&BodyEntityTables, GroupEntityRanges);
    RemoveCoincidentGroupInformation();
}
