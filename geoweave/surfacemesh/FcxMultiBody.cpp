// The multi-body driver of a surface-meshing request: group by group over the selected ids, a
// coincident group meshed together first (its combined mesh gives each body required points
// on the shared faces), then every body on its own; single bodies meshed once. The coincident
// groups, and the single bodies together, run at once on shares of the job's threads; the host
// hears them (log lines, message boxes, the mesher log, progress, failed faces) group by group
// in the order of the ids, as it would if they ran one after another.
//
// The size tables hold metres, the CAD description and the mesher take millimetres: every
// size is converted once, explicitly, where it is handed on (ToMillimetres).
#include "surfacemesh/internal/FcxMultiBody.h"

#include <glib.h>
#include <gts.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "lattix/message.h"
#include "lumivex/ANNTtool.h"
#include "mfc/AfxHost.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/FcxBodyCad.h"
#include "surfacemesh/internal/FcxBodyMeshing.h"
#include "surfacemesh/internal/FcxCleanup.h"
#include "surfacemesh/internal/FcxGroupThreads.h"
#include "surfacemesh/internal/FcxLocalSizes.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxOverlapRepair.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/Progress.h"
#include "trellis/ThreadBudget.h"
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
    ~BodyRunObjects() { Free(); }
    void Free() {
        lattix_cad_delete(cad);
        lattix_context_delete(context);
        lattix_dcad_delete(dcad);
        cad = nullptr, context = nullptr, dcad = nullptr;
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

// The host body of an object, when the host handed one over at its index.
bool HasHostBody(const CSurfaceData* o) {
    const int hostIndex = o->m_HostBodyIndex;
    return hostIndex >= 0 && hostIndex < ForgecadBodyTable[1].GetSize() &&
           ForgecadBodyTable[1][hostIndex];
}

struct GroupWork;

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

// One body run (object k): prepared in body order within its group, its mesher run side by
// side with the other bodies', its result taken by the object within its group's work, and
// reported to the host at the end of the request, in the request's order. Everything the run
// would tell the host (messages, the mesher log, log lines, the memory box) is kept until then,
// so that the host hears the bodies one after another whatever order their runs end in, and
// whichever groups run at once.
struct BodyRun {
    int k = -1;  // -1: no body to run, only the lines before
    CSurfaceData* object = nullptr;
    GroupWork* group = nullptr;
    std::vector<std::pair<int, const char*>> before;  // lines for other objects, told first
    int number = 0;
    const char* skipped = nullptr;  // why the body is left unmeshed; null while it is not
    bool memoryShort = false;       // the memory box comes before the skip line
    bool logged = false;            // a run with a mesher log (opened, and so emptied, per run)
    bool taken = false;             // the object holds the run's mesh
    FcxRecordedMessages messages;
    BodyRunObjects objects;  // deleted as soon as the mesher is done with them
    // The run's values, millimetres.
    std::vector<double> faceMm, edgeMm, vertexSizes;
    int physical = 0, geometric = 0;
    bool mode3 = false;
    double globalSize = 0.0, bodySize = 0.0, smallestLocal = 0.0;
    // What the run's share of the threads is planned by.
    double triangles = 0.0;
    unsigned int usefulThreads = 1;
    CSurfaceData* result = nullptr;  // the mesher's, until the object has its copy
    ~BodyRun() { delete result; }
};

// The working state of one group id. What the request's order decides (the local-size list as
// the groups before left it, the size modes carried from body to body) is set up front, in that
// order, so that the groups can then run at once without meeting.
struct GroupWork {
    int group = 0;
    bool coincident = false;
    bool localSizes = false;
    GroupSizeTables sizes;
    CArray<AssignTriangleSize>
        localSizeList;               // the request's local sizes after this group's tables
    std::map<int, SizeModes> modes;  // by object: the modes its run takes
    double triangles = 0.0;          // the estimate the threads are shared out by
    double requestSize = 0.0;        // the request's size, for the bodies' estimates
    // A touching group: its objects, and the faces of its bodies.
    std::vector<int> members;
    int faceSum = 0;
    // A lone body: the object meshed (-1: none) and the lines for the others.
    int chosen = -1;
    std::vector<std::pair<int, const char*>> others;

    std::vector<double> vertexSizes;  // shared by every body of the group
    CSurfaceData* combined = nullptr;
    ANNTree* combinedTree = nullptr;  // the shared mesh's nodes, for every body's description
    CArray<FacetorRestrictPt> requiredPoints;
    CArray<CSurfaceData*> meshed;
    bool pathB = false;
    bool meshLogged = false;                     // the group mesh ran (its log opened)
    FcxRecordedMessages meshMessages;            // the group mesh's messages
    std::vector<std::unique_ptr<BodyRun>> runs;  // the finished runs, to report in order
    ~GroupWork() { ReleaseWork(); }
    // Frees what only the group's work needs, once it is done: the reports stay until their
    // turn, the combined mesh and its tree do not.
    void ReleaseWork() {
        ANNTtool::DestroyANNkdtree(combinedTree);
        combinedTree = nullptr;
        delete combined;
        combined = nullptr;
        requiredPoints.RemoveAll();
        requiredPoints.FreeExtra();
        std::vector<double>().swap(vertexSizes);
    }
};

// Triangles of a body at its size (or the request's), for sharing out the threads.
double EstimatedTriangles(const CSurfaceData* o, double globalSize) {
    if (!HasHostBody(o)) return 0.0;
    const double size = o->m_MeshSize > 0.0 ? o->m_MeshSize : globalSize;
    if (!(size > 0.0)) return 0.0;
    // The import measured the body's area (square millimetres); the host's faces are
    // integrated again only for an object that came without it.
    double area = o->m_Area;
    if (!(area > 0.0)) {
        for (const auto& face : FacesOf(ForgecadBodyTable[1][o->m_HostBodyIndex].p())) {
            double a = 0.0;
            if (face->GetArea(&a) == S_OK && a > 0.0) area += a * 1e6;
        }
    }
    return area / (kTriangleAreaFactor * size * size);
}

// The threads a body's run can keep busy: its mesher meshes the faces side by side, so that
// the run lasts at least as long as its largest face, whatever its share.
unsigned int UsefulThreads(const CSurfaceData* o) {
    double total = 0.0, largest = 0.0;
    for (int f = 0; f < o->m_FaceAreaList.GetSize(); ++f) {
        total += o->m_FaceAreaList[f];
        largest = std::max(largest, o->m_FaceAreaList[f]);
    }
    if (!(largest > 0.0)) return static_cast<unsigned int>(GetThreadBudget());
    return static_cast<unsigned int>(std::min(std::ceil(total / largest), 1e6));
}

// Steps 1.-10. of a body run, within its group's work: sizes, the memory test, required points
// and the CAD description. The description is built here, in body order, because the group's
// vertex sizes pass from each description to the next.
void PrepareBodyRun(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                    BodyRun& r) {
    CSurfaceData* object = objects[r.k];
    const int k = r.k;
    const int hostIndex = object->m_HostBodyIndex;
    if (!HasHostBody(object)) {
        r.skipped = "no host body";
        return;
    }
    const CArray<AssignTriangleSize>& localSizes = g.localSizeList;
    // 1. The numbered body (and the listed one at the same index, held while we work).
    CComPtr<IForgeBody> body = ForgecadBodyTable[1][hostIndex];
    CComPtr<IForgeBody> listed;
    if (hostIndex < ForgecadBodyTable[0].GetSize()) listed = ForgecadBodyTable[0][hostIndex];
    r.number = NumberOf(body.p());

    // 2. Sizes of the body (metres).
    std::vector<double> faceSizes, edgeSizes;
    GroupSizeTables::SizesOf(Lookup<FcxEntitySizeRecord>(g.sizes.t.BodySizeRecordTable, r.number),
                             faceSizes, edgeSizes);
    const double* tableSize = Lookup<double>(g.sizes.t.BodySizeTable, r.number);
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

    // 5.-6. Size modes (as the request's order left them for this body) and the global size of
    // the description.
    const SizeModes& modes = g.modes.at(k);
    if (modes.geometric == 1) largest = largest > 1073741823 ? 2147483647 : 2 * largest;
    const double globalSize =
        modes.physical == 1 ? bodySize : (modes.physical == 2 ? localMinimum : 0.0);

    // 7. Memory.
    if (CheckFacetorMemory(largest, total)) {
        object->m_bOutOfMemory = 1;
        r.memoryShort = true;
        r.skipped = "not enough memory";
        return;
    }

    // 8.-9. Required points: the group's on this body, then its point local sizes.
    CArray<FacetorRestrictPt> edgePoints, facePoints;
    BodyRequiredPoints(worker, g.requiredPoints, hostIndex, edgePoints, facePoints);
    CArray<AssignTriangleSize> sizeList(localSizes);
    worker.CollectFcxSizePoints(body, g.combined, hostIndex, g.localSizes, faceSizes.data(),
                                edgeSizes.data(), &g.vertexSizes, &sizeList, &facePoints);

    // 10. The description, in millimetres, on a context that records its messages.
    r.faceMm = ToMillimetres(faceSizes), r.edgeMm = ToMillimetres(edgeSizes);
    r.logged = true;
    r.objects.context = lattix_context_new();
    if (r.objects.context == nullptr) {
        r.skipped = "no mesher context";
        return;
    }
    HookFcxRecordingCallbacks(r.objects.context, &r.messages);
    const int built = BuildFcxBodyCad(body, r.objects.context, &r.objects.cad, &r.objects.dcad,
                                      g.combined, facePoints, edgePoints, r.faceMm, r.edgeMm,
                                      g.vertexSizes, largestFaceSize * kMillimetresPerMetre,
                                      globalSize * kMillimetresPerMetre, false, &g.combinedTree);
    if (built != 0) {
        r.skipped = "its CAD description could not be built";
        return;
    }
    // The run reads the vertex sizes as they stand after its own description.
    r.vertexSizes = g.vertexSizes;
    r.physical = modes.physical, r.geometric = modes.geometric, r.mode3 = modes.mode3;
    r.globalSize = largestFaceSize * kMillimetresPerMetre;
    r.bodySize = bodySize * kMillimetresPerMetre;
    r.smallestLocal = smallestLocal * kMillimetresPerMetre;
}

// Step 11. of a prepared body run, side by side with the others': the mesher run; its
// context goes as soon as the result is out.
void MeshBodyRun(BodyRun& r) {
    if (r.k < 0 || r.skipped != nullptr) return;
    std::vector<double> noFactors;
    RunFcxBodyMesherWithValues(r.object, &r.result, HostBodyClosedQuery, r.objects.context,
                               r.objects.cad, r.objects.dcad, r.faceMm, r.edgeMm, r.vertexSizes,
                               noFactors, r.physical, r.geometric, r.globalSize,
                               r.object->m_Gradation, r.bodySize, r.smallestLocal,
                               r.object->m_MinSizeRatio, r.mode3, false);
    r.objects.Free();
    if (r.result == nullptr) r.skipped = "the mesher gave no mesh";
}

// What follows a taken run on the thread that meshed it (its group's clean-up and overlap
// repair of the object); empty for nothing.
using AfterRun = std::function<void(CSurfaceData*)>;

// Step 12. of a body run, on the thread that meshed it: the object takes a copy of the mesh
// and its relations, then `after` works on it; all of which touch that object and the run's
// result only. The result is freed beside them.
void TakeRunMesh(CSurfaceData*& object, BodyRun& r, const AfterRun& after) {
    if (r.k < 0 || r.skipped != nullptr) return;
    m_DataSurfaceTool.CopyTriangularMeshOnly_Fcx(r.number, HostBodyEntityTable, object, r.result,
                                                 false);
    r.taken = true;
    RunFcxBeside([&] { delete std::exchange(r.result, nullptr); },
                 [&] {
                     m_DataSurfaceTool.BuildRelationship(true, object, false);
                     if (after) after(object);
                 });
}

// The end of a taken body run within its group's work, in body order: the object counts as
// meshed. True when the object was meshed.
bool FinishBodyRun(COCCGeometry& worker, CArray<CSurfaceData*>& objects, BodyRun& r) {
    if (!r.taken) return false;
    GroupWork& g = *r.group;
    objects[r.k]->m_State = CSurfaceData::kCadMeshed;
    g.meshed.Add(objects[r.k]);
    if (g.pathB) worker.UpdateFaceTagFromBodyTable(g.group, objects);
    return true;
}

// What a body run tells the host, on the calling thread in the request's order: the lines for
// the objects before it, its messages through the mesher log, the memory box and its skip
// line. `replay` is a context to carry the recorded messages.
void ReportBodyRun(const BodyRun& r, lattix_context_t* replay) {
    for (const auto& [k, why] : r.before) ReportSkippedBody(k, why);
    if (r.k < 0) return;
    if (r.logged) {
        MesherLog log;
        ReplayFcxMessages(r.messages, replay, log.file);
        RecordFaceWorkBounds(r.object, r.k, r.messages);
    }
    if (r.memoryShort) AfxMessageBox(L"Not Enough Memory");
    if (r.skipped != nullptr) ReportSkippedBody(r.k, r.skipped);
}

// What a group's work tells the host: its group mesh's messages, then its body runs'.
void ReportGroup(const GroupWork& g, lattix_context_t* replay) {
    if (g.meshLogged) {
        MesherLog log;
        ReplayFcxMessages(g.meshMessages, replay, log.file);
    }
    for (const auto& run : g.runs) ReportBodyRun(*run, replay);
}

// Body runs prepared in body order and not yet meshed. They are meshed side by side within
// the thread's share of the budget and finished in the order they came, as soon as enough are
// waiting to keep the team busy: a few at a time, so that the descriptions waiting for their
// mesher stay few however many bodies the job has. A finished run goes to its group, to be
// reported at the end of the request.
class BodyRunQueue {
public:
    /// `after` follows each taken run on the thread that meshed it (TakeRunMesh).
    BodyRunQueue(COCCGeometry& worker, CArray<CSurfaceData*>& objects, AfterRun after = {})
        : worker_(worker), objects_(objects), after_(std::move(after)) {}
    BodyRunQueue(const BodyRunQueue&) = delete;
    BodyRunQueue& operator=(const BodyRunQueue&) = delete;

    /// A new run for object k of group g, at the end of the queue; meshes and finishes the
    /// queue first when it is full.
    BodyRun& Add(int k, GroupWork& g) {
        if (runs_.size() >= 2 * static_cast<size_t>(GetThreadBudget())) Flush();
        runs_.push_back(std::make_unique<BodyRun>());
        BodyRun& r = *runs_.back();
        r.k = k;
        r.object = k >= 0 ? objects_[k] : nullptr;
        r.group = &g;
        if (r.object != nullptr) {
            r.triangles = EstimatedTriangles(r.object, g.requestSize);
            r.usefulThreads = UsefulThreads(r.object);
        }
        return r;
    }
    /// Meshes the waiting runs side by side, each on a share of the threads by its estimated
    /// triangles, bounded by what its faces can keep busy; each object takes its mesh (and what
    /// follows it, with the threads of runs done meanwhile) as soon as its run ends. Then
    /// finishes them in order. A failure of what follows a run is rethrown once every run is
    /// finished (the first in run order).
    void Flush() {
        std::vector<std::exception_ptr> failures(runs_.size());
        std::vector<double> sizes;
        std::vector<unsigned int> caps;
        for (const auto& run : runs_) {
            sizes.push_back(run->triangles);
            caps.push_back(run->usefulThreads);
        }
        RunFcxUnits(
            sizes,
            [&](size_t i, FcxWorkerShare& share) {
                BodyRun& r = *runs_[i];
                MeshBodyRun(r);
                if (r.k < 0) return;
                share.Grow();
                try {
                    TakeRunMesh(objects_[r.k], r, after_);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            },
            caps);
        for (auto& run : runs_) {
            FinishBodyRun(worker_, objects_, *run);
            run->faceMm.clear(), run->edgeMm.clear(), run->vertexSizes.clear();
            GroupWork& g = *run->group;
            g.runs.push_back(std::move(run));
        }
        runs_.clear();
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
    }

private:
    COCCGeometry& worker_;
    CArray<CSurfaceData*>& objects_;
    AfterRun after_;
    std::vector<std::unique_ptr<BodyRun>> runs_;
};

// Path A before the body runs: the parallel group mesh and its required points, the latter
// with the threads of work done meanwhile.
void PrepareCoincidentGroup(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                            FcxWorkerShare& share) {
    GHashTable* bodies = CoincidentGroupTable[g.group];
    if (g.faceSum > 0) {
        // 4. Group values (metres).
        std::vector<double> faceSizes, edgeSizes;
        GroupSizeTables::SizesOf(
            Lookup<FcxEntitySizeRecord>(g.sizes.t.GroupSizeRecordTable, g.group + 1), faceSizes,
            edgeSizes);
        const double* tableSize = Lookup<double>(g.sizes.t.GroupSizeTable, g.group + 1);
        double groupSize = tableSize != nullptr ? *tableSize : DBL_MAX;
        double gradation = DBL_MAX, ratio = 1.0;
        bool flag = false;
        for (int k : g.members) {
            const CSurfaceData* o = objects[k];
            if (o->m_MeshSize > 0.0) groupSize = std::min(groupSize, o->m_MeshSize / 1000.0);
            gradation = std::min(gradation, o->m_Gradation);
            ratio = std::min(ratio, o->m_MinSizeRatio);
            flag = flag || o->m_SizeMode == 2 || o->m_SizeMode == 3;
        }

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
        g.meshLogged = bodies != nullptr;
        MeshFcxBodiesInParallel(&g.combined, bodies, &noFacePoints, &groupPoints,
                                ToMillimetres(faceSizes), ToMillimetres(edgeSizes), values,
                                &g.meshMessages);
    }
    if (g.combined == nullptr) return;

    // 8. Required points on every body's listed faces from the combined mesh. The combined
    // mesh holds one mesh per body of each contact face; only the copy the overlap repair
    // keeps gives points, else each body would take both node sets and its mesher would
    // refine around every close pair, differently per body.
    // The combined mesh's relations, which the clean-up and the overlap repair read later, are
    // built beside the search, which reads only the mesh's faces, corners and tags.
    share.Grow();
    const auto* record = BodyEntityTables != nullptr
                             ? static_cast<const BodyEntityTableRecord*>(g_hash_table_lookup(
                                   BodyEntityTables, GINT_TO_POINTER(g.group + 1)))
                             : nullptr;
    RunFcxBeside(
        [&] {
            m_DataSurfaceTool.BuildRelationship(true, g.combined, false);
            g.combined->UpdateHashTable(nullptr);
        },
        [&] {
            FcxGroupMesh mesh;
            BuildFcxGroupMesh(
                g.combined, mesh,
                DuplicateContactFaceTags(record != nullptr ? record->FaceTable : nullptr,
                                         AreaByFaceTag(*g.combined)));
            for (int k : g.members) {
                const int hostIndex = objects[k]->m_HostBodyIndex;
                if (hostIndex < 0 || hostIndex >= ForgecadBodyTable[1].GetSize()) continue;
                GHashTable* listed = Lookup<GHashTable>(CoincidentFaceTable, hostIndex + 1);
                worker.CollectRequiredPointsOnBody(ForgecadBodyTable[1][hostIndex], mesh, listed,
                                                   g.requiredPoints);
            }
        });
}

// Path A: coincident group g, from its group mesh to its overlap repair; its threads grow by
// those of work that is done between the steps.
void MeshCoincidentGroup(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                         FcxWorkerShare& share) {
    PrepareCoincidentGroup(worker, objects, g, share);

    // 9. Each visible body on its own; its clean-up and overlap repair follow its run on the
    // run's thread, beside the other bodies' runs: both read only the combined mesh (which
    // nothing edits any more) and edit only the body's own surface, so that the result is the
    // one of a clean-up and repair of every body after all the runs. The snapping reference
    // and the repair's shared data are made side by side first.
    share.Grow();
    std::optional<fcx_cleanup::SnapReference> snap;
    std::optional<fcx_overlap::GroupRepair> repair;
    AfterRun after;
    if (g.combined != nullptr) {
        RunFcxBeside(
            [&] { snap.emplace(g.combined); },
            [&] { repair.emplace(worker, g.group, CoincidentGroupTable[g.group], g.combined); });
        after = [&](CSurfaceData* object) {
            snap->Clean(object);
            repair->Repair(object);  // only a surface the group's repair takes
        };
    }
    BodyRunQueue queue(worker, objects, after);
    for (int k : g.members) {
        CSurfaceData* o = objects[k];
        if (o->m_bVisible == 0) {
            queue.Add(k, g).skipped = "it is hidden";
        } else if (o->m_HostBodyIndex >= 0) {
            PrepareBodyRun(worker, objects, g, queue.Add(k, g));
        }
    }
    queue.Flush();
    // 10. The tree the descriptions read goes, the face tags are the host's.
    ANNTtool::DestroyANNkdtree(g.combinedTree);
    g.combinedTree = nullptr;
    worker.UpdateFaceTagFromBodyTable(g.group, objects);
}

// Path B: the lone bodies, group by group in the request's order, their runs in one queue.
void MeshLoneBodies(COCCGeometry& worker, CArray<CSurfaceData*>& objects,
                    const std::vector<GroupWork*>& lone, FcxWorkerShare& share) {
    BodyRunQueue queue(worker, objects);
    for (GroupWork* g : lone) {
        share.Grow();
        BodyRun& r = queue.Add(g->chosen, *g);
        r.before = g->others;
        if (g->chosen == -1) continue;
        if (objects[g->chosen]->m_HostBodyIndex == -1) {
            r.skipped = "no host body";
            continue;
        }
        PrepareBodyRun(worker, objects, *g, r);
    }
    queue.Flush();
}

// The size modes a prepared body run takes, carried on to the next: set by the object's size
// mode when it has one. A run is prepared for an object with a host body only.
void CarryModes(const CSurfaceData* o, int k, SizeModes& modes, GroupWork& g) {
    if (!HasHostBody(o)) return;
    ApplySizeMode(o->m_SizeMode, modes);
    g.modes[k] = modes;
}

// The size tables of group g on the request's local-size list, which they may change; the
// list as they leave it is the group's.
void BuildGroupSizeTables(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                          CArray<AssignTriangleSize>& localSizes, double globalSize) {
    CArray<int> unused;
    worker.BuildFcxEntitySizeTables(objects, g.group, globalSize / kMillimetresPerMetre,
                                    g.localSizes, &g.sizes.t.BodySizeRecordTable,
                                    &g.sizes.t.GroupSizeRecordTable, &g.sizes.t.BodySizeTable,
                                    &g.sizes.t.GroupSizeTable, &localSizes, &unused);
    g.localSizeList.Copy(localSizes);
}

// Sets up coincident group g in the request's order: members, flags, size tables (the
// request's local-size list as it leaves them is the group's), the faces of its bodies and the
// size modes of its runs.
void PlanCoincidentGroup(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                         CArray<AssignTriangleSize>& localSizes, double globalSize,
                         SizeModes& modes) {
    // 1.-2. Members, flags and size tables.
    for (int k = 0; k < objects.GetSize(); ++k) {
        CSurfaceData* o = objects[k];
        if (o == nullptr || o->m_GroupNumber != g.group) continue;
        g.members.push_back(k);
        o->m_bOutOfMemory = 0;
        g.localSizes = g.localSizes || o->m_SizeMode == 1 || o->m_SizeMode == 3;
        g.triangles += EstimatedTriangles(o, globalSize);
    }
    g.requestSize = globalSize;
    BuildGroupSizeTables(worker, objects, g, localSizes, globalSize);
    // 3. Faces of the group's bodies; a group mesh sets the modes its bodies start from.
    for (IForgeBody* body : host_entities::BodiesOf(CoincidentGroupTable[g.group])) {
        int faces = 0, edgeUses = 0;
        CountFcxBodyFacesAndEdges(CComPtr<IForgeBody>(body), faces, edgeUses);
        g.faceSum += faces;
    }
    if (g.faceSum > 0) modes.physical = 2, modes.geometric = 0;
    for (int k : g.members) {
        const CSurfaceData* o = objects[k];
        if (o->m_bVisible != 0 && o->m_HostBodyIndex >= 0) CarryModes(o, k, modes, g);
    }
}

// Sets up lone group g in the request's order: the first visible object is meshed, the
// others named; its size tables and size modes.
void PlanSingleBody(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GroupWork& g,
                    CArray<AssignTriangleSize>& localSizes, double globalSize, SizeModes& modes) {
    g.pathB = true;
    for (int k = 0; k < objects.GetSize(); ++k) {
        CSurfaceData* o = objects[k];
        if (o == nullptr || o->m_GroupNumber != g.group) continue;
        if (g.chosen == -1 && o->m_bVisible != 0) {
            g.chosen = k;
        } else {
            g.others.emplace_back(
                k, o->m_bVisible != 0 ? "another object of its group was meshed" : "it is hidden");
        }
    }
    if (g.chosen == -1) return;
    CSurfaceData* object = objects[g.chosen];
    object->m_bOutOfMemory = 0;
    if (object->m_HostBodyIndex == -1) return;
    g.localSizes = object->m_SizeMode == 1 || object->m_SizeMode == 3;
    g.requestSize = globalSize;
    g.triangles = EstimatedTriangles(object, globalSize);
    BuildGroupSizeTables(worker, objects, g, localSizes, globalSize);
    CarryModes(object, g.chosen, modes, g);
}

// The classes of the toolkit's objects the groups' work makes, registered before the groups
// meet them on several threads at once.
void RegisterSharedClasses() {
    gts_bbox_class();
    gts_point_class();
    gts_vertex_class();
    gts_edge_class();
    gts_face_class();
    gts_surface_class();
}

}  // namespace

void COCCGeometry::DoFacetor_MultiBody(CArray<CSurfaceData*>& objects, CArray<int>* groupIds,
                                       int geometricMode, int physicalMode, double globalSize,
                                       double /*secondSize*/, int /*mode*/, char /*drive*/,
                                       double /*last*/) {
    MeshFcxGroups(*this, objects, groupIds, geometricMode, physicalMode, globalSize, {});
}

void MeshFcxGroups(COCCGeometry& request, CArray<CSurfaceData*>& objects, CArray<int>* groupIds,
                   int geometricMode, int physicalMode, double globalSize,
                   const std::function<void()>& next) {
    // 1.-2. Entity tables and the local sizes on host entities.
    request.BuildBodyEntityTables(objects, &CoincidentGroupTable, CoincidentFaceTable);
    CArray<AssignTriangleSize> localSizes;
    if (!AssignTriangleSizeTable.IsEmpty())
        request.MapAssignTriangleSizeToFcx(objects, AssignTriangleSizeTable, &localSizes);

    // 3. Group by group in the request's order, what that order decides: the objects' meshes
    // go, the size tables are built on the local-size list the groups before left, and the size
    // modes pass from run to run.
    SizeModes modes{physicalMode, geometricMode};
    const int count = groupIds != nullptr ? groupIds->GetSize() : 0;
    std::vector<std::unique_ptr<GroupWork>> groups;
    for (int i = 0; i < count; ++i) {
        const int group = (*groupIds)[i];
        for (int k = 0; k < objects.GetSize(); ++k) {
            CSurfaceData* o = objects[k];
            if (o == nullptr || o->m_GroupNumber != group) continue;
            m_DataSurfaceTool.DeleteMeshData(o);
            o->m_State = CSurfaceData::kCadNotMeshed;
        }
        groups.push_back(std::make_unique<GroupWork>());
        GroupWork& g = *groups.back();
        g.group = group;
        g.coincident = group >= 0 && group < CoincidentGroupTable.GetSize();
        if (g.coincident) {
            PlanCoincidentGroup(request, objects, g, localSizes, globalSize, modes);
        } else {
            PlanSingleBody(request, objects, g, localSizes, globalSize, modes);
        }
    }

    // 4. The touching groups, and the lone bodies together, run at once, each on a share of
    // the job's threads by its estimated triangles.
    std::vector<GroupWork*> units, lone;
    std::vector<double> sizes;
    double loneTriangles = 0.0;
    for (const auto& g : groups) {
        if (g->coincident) {
            units.push_back(g.get()), sizes.push_back(g->triangles);
        } else {
            lone.push_back(g.get()), loneTriangles += g->triangles;
        }
    }
    if (!lone.empty()) units.push_back(nullptr), sizes.push_back(loneTriangles);
    RegisterSharedClasses();
    std::exception_ptr failure;
    std::atomic<size_t> running{units.size()};
    try {
        RunFcxUnits(sizes, [&](size_t i, FcxWorkerShare& share) {
            COCCGeometry worker;  // nothing of one group's work meets another's
            if (units[i] != nullptr) {
                MeshCoincidentGroup(worker, objects, *units[i], share);
            } else {
                MeshLoneBodies(worker, objects, lone, share);
            }
            // A group that ends while others still run frees its work at once, beside theirs;
            // the last one's is freed beside the report.
            if (running.fetch_sub(1) != 1 && units[i] != nullptr) units[i]->ReleaseWork();
        });
    } catch (...) {
        failure = std::current_exception();
    }

    // 5. The host hears the groups in the request's order, one body after another; the
    // request's tables go after a request that ended well, then the next step. The last
    // group's work is freed beside them all, which do not touch it.
    RunFcxBeside(
        [&] {
            for (const auto& g : groups) g->ReleaseWork();
        },
        [&] {
            lattix_context_t* replay = lattix_context_new();
            for (const auto& g : groups) ReportGroup(*g, replay);
            lattix_context_delete(replay);
            if (failure) return;
            request.FreeBodyEntityTables(&BodyEntityTables, GroupEntityRanges);
            request.RemoveCoincidentGroupInformation();
            if (next) next();
        });
    if (failure) std::rethrow_exception(failure);
}
