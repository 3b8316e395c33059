// The legacy meshing of host-CAD bodies: the CAD builders over one body, the compute step and
// the driver that meshes the host bodies of the objects of one kind.
#include "legacy/internal/LegacyHostBody.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeApp.h"
#include "forge/ForgeDoc.h"
#include "forge/ForgeVertex.h"
#include "geoweave/HostCadCalls.h"
#include "lattix/context.h"
#include "lattix/sizemap.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "legacy/internal/LegacyObjectKinds.h"
#include "mfc/AfxHost.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxSizeMaps.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/Progress.h"

namespace {

void LogLine(const std::string& text) {
    WriteLogToFCPFromView(CString(("Legacy host-body mesher: " + text).c_str()));
}

// The active document when it is a part document; null otherwise.
CComPtr<IForgeDoc> ActivePartDocument() {
    // No host application, no open document and a document of another type all come back as a null
    // pointer, so one test by the caller covers the three cases.
    CComPtr<IForgeDoc> doc;
    if (ForgeHostApplication == nullptr) return doc;
    ForgeHostApplication->GetActiveDocument(&doc);
    LONG type = 0;
    if (doc) doc->GetType(&type);
    if (type != FORGE_DOC_PART) doc.Release();
    return doc;
}

// One build's walk: the arrays on the context, the CAD and the running counts.
class HostCadBuild {
public:
    // The id counters are read from the body right here, so BuildHostCad checks the body before it
    // constructs this object. The context is only stored and may still be null at this point; it
    // is checked before Start uses it.
    HostCadBuild(IForgeBody* body, lattix_context_t* context)
        : body_(body), context_(context), ids_(body) {}

    // Start comes first: it sets slots_, records_ and cad_, which AddFace uses without testing
    // them. The two counts fix how many faces and edge uses the later walk may add.
    int Start(int faceCount, int edgeUseCount);
    int AddFace(IForgeFace* face, bool withPoints);
    lattix_cad_t* Cad() const { return cad_; }
    // Called only for a whole-body build, the one case that adds points. A face-list build leaves
    // both values at 0 and passes withPoints as false, so they are not read there.
    void SetPointBase(LONG bodyId, LONG pointBase) {
        bodyId_ = bodyId;
        pointBase_ = pointBase;
    }
    // Deletes what an ended build made.
    void Drop() {
        // Only the CAD is deleted here. The slot and record arrays were attached to the context in
        // Start and stay with it.
        lattix_cad_delete(cad_);
        cad_ = nullptr;
    }

private:
    void AddFacePoints(lattix_cad_face_t* mface, LONG faceTag, int& status);

    IForgeBody* body_;
    lattix_context_t* context_;
    // One set of counters serves faces, edges and vertices of the whole build, so an edge met
    // again on a second face goes through the same numbering.
    FcxEntityIdCounters ids_;
    // Both arrays are sized once in Start and then filled in walk order through nextSlot_ and
    // nextRecord_. The kernel is given the addresses of single elements as callback data, so the
    // arrays must not be resized or moved while the CAD is in use.
    FcxSurfaceSlotArray* slots_ = nullptr;
    FcxEdgeEvalRecordArray* records_ = nullptr;
    size_t nextSlot_ = 0, nextRecord_ = 0;
    lattix_cad_t* cad_ = nullptr;
    LONG bodyId_ = 0, pointBase_ = 0;
    // Runs on over all faces of the build and does not restart per face, which keeps the point ids
    // of one body distinct.
    int pointCount_ = 0;
};

int HostCadBuild::Start(int faceCount, int edgeUseCount) {
    const int status = AttachFcxCadArrays(context_, faceCount, edgeUseCount, &slots_, &records_);
    if (status != 0) return status;
    cad_ = CurrentLegacyFacetorCalls().CadNew(context_);
    return cad_ == nullptr ? LATTIX_STATUS_NO_MEMORY : 0;
}

// Describes one face in a fixed order: surface and callback, orientation, parameter range, tag,
// periodicity, edge uses, then the points if wanted. The first status that is not 0 ends the work,
// and the half-made face goes away with the CAD when BuildHostCad calls Drop.
int HostCadBuild::AddFace(IForgeFace* face, bool withPoints) {
    // The slots were counted before the walk. Growing the array here would move slots whose
    // addresses the kernel already holds, so a surplus face ends the build instead.
    if (nextSlot_ >= slots_->Slots.size()) {
        LogLine("the body's walk meets more faces than it counted");
        return LATTIX_STATUS_NO_MEMORY;
    }
    FcxSurfaceSlot& slot = slots_->Slots[nextSlot_++];
    const LONG tag = NumberFcxEntity(face, ids_);
    face->GetSurface(&slot.Surface);
    lattix_cad_face_t* mface = lattix_cad_face_new(cad_, tag, FcxSurfaceEvalCallback, &slot);
    if (mface == nullptr) return LATTIX_STATUS_NO_MEMORY;
    // A true sense from the host becomes orientation -1 and a false one 1. The same flag goes on
    // to each edge use, whose own orientation is worked out relative to it.
    VARIANT_BOOL reversed = VARIANT_TRUE;
    face->GetSense(&reversed);
    int status = lattix_cad_face_set_orientation(mface, reversed ? -1 : 1);
    if (status != 0) return status;
    SurfaceRange range;
    if (ReadSurfaceRange(slot.Surface, &range) != 0) {
        // Without a parameterisation the face's own bounds stand for the range.
        double bounds[4] = {0, 0, 0, 0};
        GetFcxFaceUVBounds(face, bounds);
        range.u[0] = bounds[0], range.u[1] = bounds[1];
        range.v[0] = bounds[2], range.v[1] = bounds[3];
    }
    if ((status = lattix_cad_face_set_surface_parametric_range(mface, range.u, range.v)) != 0 ||
        (status = lattix_cad_face_set_tag(mface, tag)) != 0 ||
        (status = lattix_cad_face_set_surface_periodicity(mface, range.uPeriodic, range.vPeriodic,
                                                          range.uPeriod, range.vPeriod)) != 0)
        return status;
    // Only the answer 1 sets the flag; any other return value counts as 0. The flag is the same
    // for all edge uses of this face, so it is computed once before the loop.
    const uint8_t kindFlag = CheckFcxSurfaceKind(face) == 1 ? uint8_t{1} : uint8_t{0};
    for (const CComPtr<IForgeEdge>& edge : FcxFaceEdgeUses(face)) {
        if (nextRecord_ >= records_->Records.size()) {
            LogLine("the body's walk meets more edge uses than it counted");
            return LATTIX_STATUS_NO_MEMORY;
        }
        // A record belongs to an edge use, not to an edge: it stores the face together with the
        // edge. An edge between two faces therefore takes two records, which is why the capacity
        // is counted in edge uses.
        FcxEdgeEvalRecord& record = records_->Records[nextRecord_++];
        record.FaceKindFlag = kindFlag;
        status = legacy_internal::AddFcxBodyEdgeUse(mface, face, reversed != VARIANT_FALSE, edge,
                                                    record, ids_);
        if (status != 0) return status;
    }
    if (withPoints) AddFacePoints(mface, tag, status);
    return status;
}

// Adds the table's point records that belong to this face and body. Record bodies are counted from
// 0 and bodyId_ from 1, so body id 3 matches records holding 2. The loop stops at the first status
// that is not 0, which the caller reads back through the reference.
void HostCadBuild::AddFacePoints(lattix_cad_face_t* mface, LONG faceTag, int& status) {
    for (int k = 0; k < AssignTriangleSizeTable.GetSize() && status == 0; ++k) {
        const AssignTriangleSize& a = AssignTriangleSizeTable[k];
        if (!a.IsPointRecord() || a.HostRefs[2] != bodyId_ - 1 || a.HostRefs[1] != faceTag ||
            a.HostRefs[3] != 2)
            continue;
        ++pointCount_;
        const double uv[2] = {a.PointParams[1], a.PointParams[2]};
        // The id is the body's point base plus the running count: with a base of 40, the third
        // point accepted in the build gets 43. The tag set below is a different number, the
        // record's row k in the table.
        lattix_cad_point_t* point =
            lattix_cad_point_new(mface, static_cast<int>(pointBase_) + pointCount_, uv);
        if (point == nullptr) {
            status = LATTIX_STATUS_NO_MEMORY;
            return;
        }
        status = lattix_cad_point_set_tag(point, k);
    }
}

// The shared build: `faces` (all of the body's when null) described in order.
int BuildHostCad(CComPtr<IForgeBody> body, const CArray<CComPtr<IForgeFace>>* faces,
                 lattix_context_t* context, lattix_cad_t** cad) {
    // The checks run from the outside in: a part document must be active, then the body and the
    // output pointer must exist, and only then is the body asked for its point base. On failure
    // `cad` is left unwritten, so a caller must not read it.
    if (!ActivePartDocument()) return LATTIX_STATUS_ERROR;
    if (!body || cad == nullptr) return LATTIX_STATUS_NO_MEMORY;
    HostCadBuild build(body, context);
    if (faces == nullptr) {
        LONG pointBase = 0;
        body->GetPointIdBase(&pointBase);
        build.SetPointBase(FcxEntityId(body.p()), pointBase);
    }
    if (context == nullptr) return LATTIX_STATUS_NO_MEMORY;
    int faceCount = 0, edgeUses = 0;
    // The counts cover the whole body even when only some faces are wanted. A list of 3 faces on a
    // body of 12 simply leaves slots unused, while a list that repeats faces can run past the
    // count and is refused by AddFace.
    int status = CountFcxBodyFacesAndEdges(body, faceCount, edgeUses);
    if (status != 0) return status;
    status = build.Start(faceCount, edgeUses);
    if (status == 0) {
        if (faces == nullptr) {
            CComPtr<IForgeEnumFaces> walk;
            body->EnumFaces(&walk);
            for (const CComPtr<IForgeFace>& face : host_entities::Enumerated<IForgeFace>(walk.p()))
                if ((status = build.AddFace(face, true)) != 0) break;
        } else {
            for (int i = 0; i < faces->GetSize() && status == 0; ++i)
                if ((*faces)[i]) status = build.AddFace((*faces)[i], false);
        }
    }
    if (status != 0) {
        build.Drop();
        return status;
    }
    *cad = build.Cad();
    return 0;
}

}  // namespace

namespace legacy_internal {

// Describes one use of an edge on a face and fills the record that the callbacks read later. The
// record's address goes to the kernel, so it has to outlive the CAD's use. `made` may be null; if
// given, it is filled as soon as the edge exists, so it can be set even when a later call fails
// and the status is not 0.
int AddFcxBodyEdgeUse(lattix_cad_face_t* mface, IForgeFace* face, bool faceReversed,
                      IForgeEdge* edge, FcxEdgeEvalRecord& record, FcxEntityIdCounters& ids,
                      lattix_cad_curve_callback_t pcurve, FcxBodyEdgeUse* made) {
    record.Face = face;
    record.Edge = edge;
    edge->GetCurve(&record.Curve);
    const LONG tag = NumberFcxEntity(edge, ids);
    VARIANT_BOOL senseOnFace = VARIANT_TRUE;
    edge->GetSenseOnFace(face, &senseOnFace);
    double params[kFcxEdgeCurveParamCount] = {};
    GetFcxEdgeCurveParams(edge, params);
    const bool alongCurve = CurveSense(edge) != 0;
    // Set before the kernel edge is made, because the evaluation callbacks rely on this flag to
    // turn t back into the curve's own parameter.
    record.Reversed = !alongCurve;
    // Against its curve the edge runs over (-t1, -t0); the callbacks evaluate at -t.
    const double tmin = alongCurve ? params[6] : -params[7];
    const double tmax = alongCurve ? params[7] : -params[6];
    lattix_cad_edge_t* medge = lattix_cad_edge_new0(mface, tag, tmin, tmax, pcurve, &record);
    if (medge == nullptr) return LATTIX_STATUS_NO_MEMORY;
    if (made != nullptr) *made = FcxBodyEdgeUse{medge, tag, tmin, tmax};
    int status;
    if ((status = lattix_cad_edge_set_curve3d(medge, FcxCurve3dEvalCallback, &record)) != 0 ||
        (status = lattix_cad_edge_set_tag(medge, tag)) != 0)
        return status;
    // Three independent flips are combined: the face's sense, the edge's sense on the face and its
    // sense on the curve. For example, a reversed face with a false edge sense and an edge along
    // its curve gives false, then true, so the orientation is 1.
    bool orientation = !faceReversed;
    if (senseOnFace == VARIANT_FALSE) orientation = !orientation;
    if (!alongCurve) orientation = !orientation;
    if ((status = lattix_cad_edge_set_orientation(medge, orientation ? 1 : -1)) != 0) return status;

    CComPtr<IForgeVertex> start, end;
    edge->GetStartVertex(&start);
    edge->GetEndVertex(&end);
    // Vertices are numbered before the test for a closed edge, so a single vertex that is present
    // still passes through the counters.
    const LONG s = start ? NumberFcxEntity(start.p(), ids) : 0;
    const LONG e = end ? NumberFcxEntity(end.p(), ids) : 0;
    // An edge lacking either vertex has no pair of ends to give. It is marked closed and the
    // function returns without setting extremities.
    if (!start || !end) return lattix_cad_edge_set_property(medge, LATTIX_CAD_EDGE_PROPERTY_CLOSED);
    // The ends swap under the same condition that mirrors the parameter range above. Changing one
    // without the other would attach the vertices to the wrong ends of the range.
    const LONG first = alongCurve ? s : e, second = alongCurve ? e : s;
    if ((status = lattix_cad_edge_set_extremities(medge, first, second)) != 0) return status;
    return lattix_cad_edge_set_extremities_tag(medge, first, second);
}

// Turns the largest triangle estimate of a face into the mesher's memory setting. Between 100001
// and 10000000 a quarter is added, so 200000 gives 250000; above that the estimate stays as it is,
// and 40000 is raised to the floor of 100000. The scaled value is at most 12500000, so the cast to
// int cannot overflow.
int FcxBodyMemoryRequest(int largest) {
    int request = largest;
    if (largest >= 100001 && largest <= 10000000)
        request = static_cast<int>(std::trunc(1.25 * largest));
    return std::max(request, 100000);
}

}  // namespace legacy_internal

// The whole-body entry: faces come from the host's enumeration and the point records of the size
// table are added to them.
int BuildFcxBodyCad(CComPtr<IForgeBody> body, lattix_context_t* context, lattix_cad_t** cad) {
    return BuildHostCad(std::move(body), nullptr, context, cad);
}

// The face-list entry: faces are described in the order of the list, without points. The body is
// still needed for the counts and the id counters.
int BuildFcxFaceListCad(CComPtr<IForgeBody> body, const CArray<CComPtr<IForgeFace>>& faces,
                        lattix_context_t* context, lattix_cad_t** cad) {
    return BuildHostCad(std::move(body), &faces, context, cad);
}

// Finds the uv of an edge parameter by going through space: the curve gives the 3D point, and the
// face gives the uv at that point. Neither derivative is written, so a caller must not read them
// after the call. A null uv is accepted and leaves nothing to do.
int FcxDirectPCurveEvalCallback(double t, double uv[2], double* /*d1*/, double* /*d2*/,
                                void* data) {
    if (uv == nullptr) return 0;
    const auto* record = static_cast<const FcxEdgeEvalRecord*>(data);
    double point[3];
    if (EvaluateFcxCurve(record->Curve, record->Reversed ? -t : t, 0, point) != 0) return -1;
    // The result goes to a local pair first, so the caller's uv stays unchanged when the search on
    // the face fails.
    double found[2];
    if (GetFcxFaceUVAtPoint(record->Face, point, found) != 0) return -1;
    uv[0] = found[0];
    uv[1] = found[1];
    return 0;
}

namespace {

// What one compute step holds; released on every way out.
struct ComputeHold {
    lattix_facetor_session_t* session = nullptr;
    std::vector<lattix_sizemap_t*> maps;
    FcxSizeTable faceView, edgeView;
    // The session goes before the size maps attached to it. The two global size tables are emptied
    // as well, on early returns too, so the caller has to fill them again before each compute
    // step.
    ~ComputeHold() {
        lattix_facetor_session_delete(session);
        for (lattix_sizemap_t* map : maps) lattix_sizemap_delete(map);
        FacetorFaceSizeTable = std::vector<double>();
        FacetorEdgeSizeTable = std::vector<double>();
    }
};

int SetParam(lattix_facetor_session_t* session, const char* name, const char* value) {
    return CurrentFcxSessionCalls().SetParam(session, name, value);
}
int SetParam(lattix_facetor_session_t* session, const char* name, double value) {
    // "%f" of a huge value runs to hundreds of digits: room for any double.
    char text[400];
    // Gives a fixed notation with six decimals and no exponent, so 0.5 is sent as 0.500000.
    std::snprintf(text, sizeof text, "%f", value);
    return SetParam(session, name, text);
}

}  // namespace

// Meshes a finished CAD into objects[index]. The status of the compute call is returned, and 1 is
// treated as a run that may still carry a mesh. The caller keeps the context and the CAD; the
// session and maps made here are released by the hold.
int ComputeFcxBodyMesh(CArray<CSurfaceData*>& objects, int index, lattix_context_t* context,
                       lattix_cad_t* cad, lattix_dcad_t* /*dcad*/, int physicalMode,
                       int geometricMode, double size, double gradation, int memoryRequest,
                       bool memoryShort, double sizeMinBound1, double sizeMinBound2) {
    ComputeHold hold;
    if (index < 0 || index >= objects.GetSize() || objects[index] == nullptr ||
        context == nullptr || cad == nullptr)
        return LATTIX_STATUS_ERROR;
    // 1. Size maps over the tables (attached with the parameters).
    if (physicalMode == 2) {
        // The views are members of the hold, not locals of this block, because the maps receive
        // their addresses and call back with them during Compute.
        hold.edgeView = MakeFcxSizeTable(FacetorEdgeSizeTable);
        hold.faceView = MakeFcxSizeTable(FacetorFaceSizeTable);
        // The kernel takes one callback type for edge and face maps alike, so each function is
        // cast to it through a plain function pointer.
        auto* edgeCallback = reinterpret_cast<lattix_sizemap_value_callback_t>(
            reinterpret_cast<void (*)()>(FcxEdgeSizeMapCallback));
        auto* faceCallback = reinterpret_cast<lattix_sizemap_value_callback_t>(
            reinterpret_cast<void (*)()>(FcxFaceSizeMapCallback));
        for (lattix_sizemap_t* map :
             {lattix_sizemap_new(cad, LATTIX_SIZEMAP_ISO_CAD_EDGE, edgeCallback, &hold.edgeView),
              lattix_sizemap_new(cad, LATTIX_SIZEMAP_ISO_CAD_FACE, faceCallback, &hold.faceView)})
            if (map != nullptr) hold.maps.push_back(map);
        if (hold.maps.size() != 2) return LATTIX_STATUS_NO_MEMORY;
    }
    // 2. Session on the CAD.
    hold.session = CurrentLegacyFacetorCalls().SessionNew(context);
    if (hold.session == nullptr) return LATTIX_STATUS_NO_MEMORY;
    int status = lattix_facetor_data_set_cad(hold.session, cad);
    if (status != 0) return status;
    // 3. Parameters.
    lattix_facetor_session_t* session = hold.session;
    if ((status = SetParam(session, "verbose", "3")) != 0) return status;
    // With memoryShort set the parameter is not sent, and the mesher works with its own setting.
    if (!memoryShort) SetParam(session, "memory", std::to_string(memoryRequest).c_str());
    if (physicalMode == 0) {
        SetParam(session, "physical_size_mode", "none");
    } else if (physicalMode == 1) {
        SetParam(session, "physical_size_mode", "global");
        // Global sizing goes down to a tenth of the bound, so a bound of 5 gives 0.5. Local sizing
        // below uses its bound undivided.
        SetParam(session, "size_min", 0.1 * sizeMinBound1);
        SetParam(session, "geometric_approximation", "20");
    } else if (physicalMode == 2) {
        SetParam(session, "physical_size_mode", "local");
        for (lattix_sizemap_t* map : hold.maps) CurrentFcxSessionCalls().SetSizemap(session, map);
        SetParam(session, "size_min", sizeMinBound2);
    }
    // Local sizing needs the global size too: entities whose ids lie outside the tables are left
    // to it.
    if (physicalMode == 1 || physicalMode == 2) SetParam(session, "global_physical_size", size);
    SetParam(session, "geometric_size_mode", geometricMode != 0 ? "global" : "none");
    SetParam(session, "gradation", gradation);
    SetParam(session, "remove_nano_edges", "1");
    SetParam(session, "force_bad_surface_element_removal", "1");
    SetParam(session, "bad_surface_element_aspect_ratio", "8");
    SetParam(session, "tags", "ignore");
    SetParam(session, "respect_geometry", "1");
    SetParam(session, "respect_topology", "0");
    SetParam(session, "create_tag_on_collision", "1");
    SetParam(session, "CheckWellDefined", "8");
    // 4-5. Compute and the result.
    status = CurrentFcxSessionCalls().Compute(session);
    if (status != 0 && status != 1) return status;
    lattix_mesh_t* mesh = nullptr;
    // Without a mesh the object keeps its state and data, and the compute status is returned even
    // if it is 0.
    if (lattix_facetor_data_get_mesh(session, &mesh) != 0 || mesh == nullptr) return status;
    objects[index]->m_State = CSurfaceData::kCadMeshed;
    COCCGeometry().FillObjectMeshFromFacetorMesh(objects, index, mesh);
    // The mesh was only borrowed from the session, so it is handed back before the hold deletes
    // that session.
    lattix_facetor_data_regain_mesh(session, mesh);
    return status;
}

namespace {

// The area of an equilateral triangle of unit side.
const double kUnitTriangle = std::sqrt(3.0) / 4.0;

// Triangles of side `size` on `area`, as an int ("too many" rather than wrapping round).
int TriangleEstimate(double area, double size) {
    // Written as a negated comparison so that a NaN size is caught along with zero and negative
    // ones; all of them give 0.
    if (!(size > 0.0)) return 0;
    // An area of 100 with size 2 gives 100 / (0.433 * 4), about 57.7, so 57. The count stays a
    // double until the next line has compared it with INT_MAX, because converting a larger value
    // to int would be undefined.
    const double count = std::trunc(area / (kUnitTriangle * size * size));
    if (!(count < static_cast<double>(INT_MAX))) return INT_MAX;
    return std::max(static_cast<int>(count), 0);
}

// The host faces of `body` listed by their id (entry id - 1; null where no face has that id).
std::vector<CComPtr<IForgeFace>> FacesById(IForgeBody* body, int n, int objectIndex) {
    std::vector<IForgeFace*> raw(static_cast<size_t>(n), nullptr);
    if (n > 0) body->GetFaces(n, raw.data());
    std::vector<CComPtr<IForgeFace>> byId(static_cast<size_t>(n));
    for (IForgeFace* face : raw) {
        if (face == nullptr) continue;
        CComPtr<IForgeFace> ref;
        // GetFaces hands over a reference with each pointer. Attach takes it without adding
        // another, so a face is released again even when its id is outside the range.
        ref.Attach(face);
        const LONG id = FcxEntityId(face);
        if (id >= 1 && id <= n)
            byId[static_cast<size_t>(id) - 1] = ref;
        else
            LogLine("object " + std::to_string(objectIndex) + ": face id " + std::to_string(id) +
                    " lies outside 1.." + std::to_string(n) + "; it takes no local size");
    }
    return byId;
}

// Sets the edge entry of host edge id `id`; outside the table it is left to the global size.
void SetEdgeEntry(LONG id, double size, int objectIndex) {
    if (id >= 1 && static_cast<size_t>(id) <= FacetorEdgeSizeTable.size()) {
        FacetorEdgeSizeTable[static_cast<size_t>(id) - 1] = size;
        return;
    }
    LogLine("object " + std::to_string(objectIndex) + ": edge id " + std::to_string(id) +
            " lies outside 1.." + std::to_string(FacetorEdgeSizeTable.size()) +
            "; it takes no local size");
}

// One object's run (the object taken already). False when memory was short.
bool RunHostBodyObject(CArray<CSurfaceData*>& objects, int i, IForgeBody* body,
                       const LegacySizingGroup& group) {
    CSurfaceData* object = objects[i];
    const double h = group.Size;
    LegacyFacetorRunScope scope;
    legacy_internal::OpenLegacyFacetorLog(legacy_internal::LegacyLogKind::MesherLog, 'c');
    FacetorContext = CurrentLegacyFacetorCalls().ContextNew();
    if (FacetorContext == nullptr) {
        legacy_internal::LogLegacyRunFailure("lattix_context_new", nullptr);
        return true;
    }
    HookFcxMesherCallbacks(FacetorContext, FacetorLogFile);

    const int n = object->m_FaceAreaList.GetSize();
    const int built = BuildFcxBodyCad(CComPtr<IForgeBody>(body), FacetorContext, &FacetorCad);
    if (built != 0) {
        // The builder has deleted its own CAD by now and written nothing to the output, so the
        // global is cleared to leave no stale pointer in it.
        FacetorCad = nullptr;
        LogLine("object " + std::to_string(i) + " not meshed: its CAD description was refused (" +
                std::to_string(built) + ")");
        return true;
    }
    const std::vector<CComPtr<IForgeFace>> byId = FacesById(body, n, i);
    LONG edgeCount = 0;
    body->GetEdgeCount(&edgeCount);
    // Both tables start out filled with the global size h, so an entity without a record of its
    // own keeps h.
    FacetorFaceSizeTable.assign(static_cast<size_t>(n), h);
    FacetorEdgeSizeTable.assign(static_cast<size_t>(std::max<LONG>(edgeCount, 0)), h);
    FacetorDefaultSize = h;
    const Vec3f extent = object->m_MaxPoint - object->m_MinPoint;
    const double diagonal =
        std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);

    int largest = 0;
    // The sum is 64 bits wide because a single estimate can already be INT_MAX.
    int64_t total = 0;
    for (int j = 0; j < n; ++j) {
        const int e = TriangleEstimate(object->m_FaceAreaList[j], h);
        total += e;
        largest = std::max(largest, e);
    }
    double t = h;  // the smallest size applied to a face
    for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
        const AssignTriangleSize& a = AssignTriangleSizeTable[k];
        // Takes the face records of this object only: a face is named and the edge field is -1.
        // Edge records wait for the second loop.
        if (a.ObjectIndex != i || a.FaceIndex == -1 || a.EdgeIndex != -1) continue;
        if (a.FaceIndex < 1 || a.FaceIndex > n) {
            LogLine("object " + std::to_string(i) + ": size record " + std::to_string(k) +
                    " names face " + std::to_string(a.FaceIndex) + " outside 1.." +
                    std::to_string(n));
            continue;
        }
        const size_t j = static_cast<size_t>(a.FaceIndex) - 1;
        // If several records name one face, the last one sets the table entry, while `largest` and
        // `t` keep the extremes over all of them.
        FacetorFaceSizeTable[j] = a.Size;
        largest =
            std::max(largest, TriangleEstimate(object->m_FaceAreaList[a.FaceIndex - 1], a.Size));
        t = std::min(t, a.Size);
        if (!byId[j]) continue;
        LONG count = 0;
        byId[j]->GetEdgeCount(&count);
        std::vector<IForgeEdge*> edges(static_cast<size_t>(std::max<LONG>(count, 0)), nullptr);
        if (count > 0) byId[j]->GetEdges(count, edges.data());
        for (IForgeEdge* edge : edges) {
            if (edge == nullptr) continue;
            // The face's size passes to its edges. An edge shared by two sized faces ends with the
            // size of the record that stands later in the table.
            SetEdgeEntry(FcxEntityId(edge), a.Size, i);
            edge->Release();
        }
    }
    // Edge records after every face record: an edge keeps its own record's size.
    for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
        const AssignTriangleSize& a = AssignTriangleSizeTable[k];
        if (a.ObjectIndex == i && a.FaceIndex == -1 && a.EdgeIndex != -1)
            SetEdgeEntry(a.EdgeIndex, a.Size, i);
    }
    if (group.PhysMode == 1 && group.GeomFlag == 0) {
        std::fill(FacetorFaceSizeTable.begin(), FacetorFaceSizeTable.end(), h);
        std::fill(FacetorEdgeSizeTable.begin(), FacetorEdgeSizeTable.end(), h);
    } else if (group.GeomFlag == 1) {
        // Geometric sizing doubles the estimate. Above half of INT_MAX the result is set to
        // INT_MAX, since the doubling would overflow.
        largest = largest > INT_MAX / 2 ? INT_MAX : 2 * largest;
    }
    if (CheckFacetorMemory(largest, total)) {
        AfxMessageBox(L"Not Enough Memory");
        object->m_bOutOfMemory = 1;
        return false;
    }
    // With h = 5, a diagonal of 30 and a smallest face size of 0.8, f2 is 0.8. It becomes size_min
    // in local mode, while global mode takes a tenth of t, here 0.08.
    const double f2 = std::min({h, diagonal, t});
    ComputeFcxBodyMesh(objects, i, FacetorContext, FacetorCad, FacetorDcad, group.PhysMode,
                       group.GeomFlag, h, group.Grad,
                       legacy_internal::FcxBodyMemoryRequest(largest), false, t, f2);
    body->SetMeshed(VARIANT_TRUE);
    return true;
}

}  // namespace

// Meshes the visible objects of one kind in index order, each with the sizing group of that kind.
// Objects without a usable host body are passed over, and a shortage of memory on one object ends
// the pass for those after it.
void COCCGeometry::FacetorMeshHostBodiesOfKind(CArray<CSurfaceData*>& objects,
                                               const LegacySizingGroup& kind0,
                                               const LegacySizingGroup& kind1,
                                               const LegacySizingGroup& kind2, int kind) {
    if (kind < 0 || kind > 2) {
        LogLine("kind " + std::to_string(kind) + " names no object kind; nothing is meshed");
        return;
    }
    if (CountObjectsOfKind(objects, kind) >= 2) MendpassFlag = false;
    CComPtr<IForgeDoc> doc;
    if (ForgeHostApplication != nullptr) ForgeHostApplication->GetActiveDocument(&doc);
    if (doc) doc->SetMeshingActive(VARIANT_TRUE);
    // A copy of the table, so the loop's indices and body pointers stay valid even if the global
    // table changes during a run.
    const CArray<CComPtr<IForgeBody>> bodies = ForgecadBodyTable[1];
    const LegacySizingGroup& group = kind == 0 ? kind0 : kind == 1 ? kind1 : kind2;
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* object = objects[i];
        if (object == nullptr || !object->m_bVisible || object->m_HostBodyIndex == -1 ||
            !IsLegacyObjectOfKind(object->m_DomainCode, kind))
            continue;
        const int b = object->m_HostBodyIndex;
        if (b < 0 || b >= bodies.GetSize() || !bodies[b]) {
            LogLine("object " + std::to_string(i) + " left alone: host body " + std::to_string(b) +
                    " is not in the body table");
            continue;
        }
        // Taking an object can change the entry in the array, so objects[i] is read again
        // afterwards and the earlier `object` pointer is no longer used.
        legacy_internal::TakeLegacyObject(objects, i, IsOwnCodeOfKind(object->m_DomainCode, kind));
        if (objects[i] == nullptr) continue;
        if (!RunHostBodyObject(objects, i, bodies[b], group)) return;
    }
}
