// Several host bodies as one CAD description with a discrete CAD whose edges are divided by
// length through prescribed parameters, the mesher run over such a description, and exact
// point coordinates put back on result nodes by their vertex tags.
#include "legacy/internal/LegacyHostCad.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeVertex.h"
#include "geoweave/HostCadCalls.h"
#include "hostview/HostMessages.h"
#include "lattix/facetor.h"
#include "lattix/mesh.h"
#include "legacy/internal/LegacyHostBody.h"
#include "surfacemesh/internal/FcxBodyCad.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxSizeMaps.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/HashTableUtils.h"
#include "trellis/Progress.h"
#include "trellis/SystemInfo.h"
#include "win/WinApi.h"

namespace {

void Log(const std::string& line) { WriteLogToFCPFromView(CString(line.c_str())); }

// The build's id counters: each kind starts above the largest id it has on any of the bodies,
// so that the faces of two bodies never share a tag.
FcxEntityIdCounters CountersOverBodies(const std::vector<IForgeBody*>& bodies) {
    // The list must not be empty, since front() is read at once; BuildFcxBodiesDiscreteCad refuses
    // an empty list before it gets here. With largest face ids of 12 and 30 on two bodies, the
    // face counter takes the value that belongs to 30.
    FcxEntityIdCounters ids(bodies.front());
    for (size_t b = 1; b < bodies.size(); ++b) {
        const FcxEntityIdCounters other(bodies[b]);
        ids.Face = std::max(ids.Face, other.Face);
        ids.Edge = std::max(ids.Edge, other.Edge);
        ids.Vertex = std::max(ids.Vertex, other.Vertex);
    }
    return ids;
}

// sizes[id - 1], false for an id outside the array.
bool SizeOf(const std::vector<double>& sizes, LONG id, double& size) {
    // Ids count from 1, so id 1 reads the first entry. The sign is tested before the cast, because
    // a negative id would turn into a huge unsigned one. `size` keeps its old value when the
    // result is false.
    if (id < 1 || static_cast<size_t>(id) > sizes.size()) return false;
    size = sizes[static_cast<size_t>(id) - 1];
    return true;
}

// The builder of one description over several bodies.
class BodiesCadBuilder {
public:
    // Apart from the point base and the context, the arguments are kept as references, so the
    // caller's lists and size arrays must outlive the builder. pointSizes is the one that is
    // written to.
    BodiesCadBuilder(const std::vector<IForgeBody*>& bodies, int pointBase,
                     const CArray<FacetorRestrictPt>& pointRecords,
                     const CArray<FacetorRestrictPt>& edgeRecords,
                     const std::vector<double>& faceSizes, const std::vector<double>& edgeSizes,
                     std::vector<double>& pointSizes, lattix_context_t* context)
        : bodies_(bodies),
          pointBase_(pointBase),
          pointRecords_(pointRecords),
          edgeRecords_(edgeRecords),
          faceSizes_(faceSizes),
          edgeSizes_(edgeSizes),
          pointSizes_(pointSizes),
          context_(context),
          ids_(CountersOverBodies(bodies)) {}

    // Meant for one call per builder: the slot, record and point counters are not reset. Both
    // outputs are written only on success, and the caller then owns the CAD and the discrete CAD.
    int Build(int faceCount, int edgeUseCount, lattix_cad_t** cad, lattix_dcad_t** dcad);
    /// Every discretisation vertex and required point, three doubles each.
    const std::vector<double>& Markers() const { return markers_; }

private:
    int AddFace(IForgeFace* face);
    int AddEdgeUse(IForgeFace* face, LONG faceId, int faceSense, lattix_cad_face_t* mface,
                   IForgeEdge* edge);
    int Discretize(lattix_cad_edge_t* medge, const FcxEdgeEvalRecord& record, LONG faceId,
                   LONG edgeId, double t0, double t1);
    int AddPoints(IForgeFace* face, LONG faceId, lattix_cad_face_t* mface, const double bounds[4]);

    const std::vector<IForgeBody*>& bodies_;
    int pointBase_;
    const CArray<FacetorRestrictPt>& pointRecords_;
    const CArray<FacetorRestrictPt>& edgeRecords_;
    const std::vector<double>& faceSizes_;
    const std::vector<double>& edgeSizes_;
    std::vector<double>& pointSizes_;
    lattix_context_t* context_;
    FcxEntityIdCounters ids_;
    // The arrays belong to the context, and the kernel holds addresses of their elements, so they
    // keep the size given in Build.
    FcxSurfaceSlotArray* slots_ = nullptr;
    FcxEdgeEvalRecordArray* records_ = nullptr;
    size_t nextSlot_ = 0, nextRecord_ = 0;
    lattix_cad_t* cad_ = nullptr;
    lattix_dcad_t* dcad_ = nullptr;
    // Counts the points accepted over all faces and bodies. The point id, the tag and the size
    // entry are all derived from it.
    int pointCount_ = 0;
    std::vector<double> markers_;
};

int BodiesCadBuilder::Build(int faceCount, int edgeUseCount, lattix_cad_t** cad,
                            lattix_dcad_t** dcad) {
    int status = AttachFcxCadArrays(context_, faceCount, edgeUseCount, &slots_, &records_);
    if (status != 0) return status;
    cad_ = lattix_cad_new(context_);
    if (cad_ == nullptr) return LATTIX_STATUS_NO_MEMORY;
    // The discrete CAD is made on the CAD, so it must be deleted first; the failure path at the
    // end of Build keeps that order.
    dcad_ = lattix_dcad_new(cad_);
    if (dcad_ == nullptr) {
        lattix_cad_delete(cad_);
        return LATTIX_STATUS_NO_MEMORY;
    }
    // An array the caller has already filled keeps its size and values. An empty one gets room for
    // the base and every record: a base of 10 with 4 records makes 14 zeros, and the new points
    // then use entries 10 to 13.
    if (!pointRecords_.IsEmpty() && pointSizes_.empty())
        pointSizes_.assign(static_cast<size_t>(pointBase_ + pointRecords_.GetSize()), 0.0);
    // Faces of all bodies go into one CAD. The status is tested in both loop conditions, so the
    // first failure ends the walk over the remaining faces and bodies.
    for (size_t b = 0; b < bodies_.size() && status == 0; ++b) {
        const auto faces = host_entities::ListOf<IForgeFace>(bodies_[b], &IForgeBody::GetFaceCount,
                                                             &IForgeBody::GetFaces);
        for (size_t k = 0; k < faces.size() && status == 0; ++k) status = AddFace(faces[k]);
    }
    if (status != 0) {
        lattix_dcad_delete(dcad_);
        lattix_cad_delete(cad_);
        return status;
    }
    *cad = cad_;
    *dcad = dcad_;
    return 0;
}

// Works like the single-body builder, but also divides each edge and adds the required points.
// Edges come before points, and a point that fits nowhere on the face is left out without failing
// the face.
int BodiesCadBuilder::AddFace(IForgeFace* face) {
    if (nextSlot_ >= slots_->Slots.size()) {
        Log("discrete CAD of host bodies: more faces than the " +
            std::to_string(slots_->Slots.size()) + " counted");
        return LATTIX_STATUS_ERROR;
    }
    double bounds[4] = {0, 0, 0, 0};
    // The bounds, in the order u min, u max, v min, v max, serve twice: as the range when the
    // surface gives none, and in AddPoints to decide whether a point lies on the face.
    GetFcxFaceUVBounds(face, bounds);
    const LONG faceId = NumberFcxEntity(face, ids_);
    FcxSurfaceSlot& slot = slots_->Slots[nextSlot_++];
    face->GetSurface(&slot.Surface);
    lattix_cad_face_t* mface = lattix_cad_face_new(cad_, faceId, FcxSurfaceEvalCallback, &slot);
    if (mface == nullptr) return LATTIX_STATUS_NO_MEMORY;
    VARIANT_BOOL sense = VARIANT_TRUE;
    face->GetSense(&sense);
    // The orientation sent to the kernel is the opposite of the sense: a true sense gives -1. The
    // edge uses need the same flag to work out their own orientation.
    const int faceSense = sense ? 1 : 0;
    int status = lattix_cad_face_set_orientation(mface, faceSense ? -1 : 1);
    if (status != 0) return status;
    // Periodicity comes from the parameterisation, as on the host-body road.
    SurfaceRange range;
    if (ReadSurfaceRange(slot.Surface, &range) != 0) {
        range.u[0] = bounds[0], range.u[1] = bounds[1];
        range.v[0] = bounds[2], range.v[1] = bounds[3];
    }
    if ((status = lattix_cad_face_set_surface_parametric_range(mface, range.u, range.v)) != 0 ||
        (status = lattix_cad_face_set_tag(mface, faceId)) != 0 ||
        (status = lattix_cad_face_set_surface_periodicity(mface, range.uPeriodic, range.vPeriodic,
                                                          range.uPeriod, range.vPeriod)) != 0)
        return status;
    for (const CComPtr<IForgeEdge>& edge : FcxFaceEdgeUses(face))
        if ((status = AddEdgeUse(face, faceId, faceSense, mface, edge)) != 0) return status;
    return AddPoints(face, faceId, mface, bounds);
}

int BodiesCadBuilder::AddEdgeUse(IForgeFace* face, LONG faceId, int faceSense,
                                 lattix_cad_face_t* mface, IForgeEdge* edge) {
    if (nextRecord_ >= records_->Records.size()) {
        Log("discrete CAD of host bodies: more edge uses than the " +
            std::to_string(records_->Records.size()) + " counted");
        return LATTIX_STATUS_ERROR;
    }
    // Each use gets its own record, because the record names the face as well as the edge. Its
    // address stays with the kernel as callback data.
    FcxEdgeEvalRecord& record = records_->Records[nextRecord_++];
    // AddFcxBodyEdgeUse fills this with the kernel edge, its id and its parameter range.
    // Discretize needs exactly that range, which is already mirrored for an edge that runs against
    // its curve.
    legacy_internal::FcxBodyEdgeUse made;
    const int status = legacy_internal::AddFcxBodyEdgeUse(mface, face, faceSense != 0, edge, record,
                                                          ids_, FcxPCurveEvalCallback, &made);
    if (status != 0) return status;
    return Discretize(made.Edge, record, faceId, made.Id, made.TMin, made.TMax);
}

// Divides one edge use into vertices. Prescribed parameters are collected first, then combined
// with the two ends and the wanted size into one list, and each parameter of that list becomes a
// vertex with its point in space.
int BodiesCadBuilder::Discretize(lattix_cad_edge_t* medge, const FcxEdgeEvalRecord& record,
                                 LONG faceId, LONG edgeId, double t0, double t1) {
    std::vector<double> given;
    for (int i = 0; i < edgeRecords_.GetSize(); ++i) {
        const FacetorRestrictPt& p = edgeRecords_[i];
        // The face has to match as well as the edge: an edge shared by two faces is divided once
        // for each use, and each use takes only its own records.
        if (p.EdgeNumber == edgeId && p.FaceNumber == faceId) given.push_back(p.t);
    }
    // Stays 0 when the edge has no entry. The build goes on in that case, and the edge gets the
    // list that results from a size of 0.
    double es = 0.0;
    if (!SizeOf(edgeSizes_, edgeId, es))
        Log("discrete CAD of host bodies: edge " + std::to_string(edgeId) +
            " has no entry in the edge sizes; its parameters are not divided");
    // The list is worked out in the kernel edge's parameter, while lengths are measured on the
    // curve. For a reversed edge the interval -5 to -2 therefore becomes 2 to 5: both ends are
    // negated and swapped so that the lower one stays first.
    const FcxCurveLength length = [&record](double a, double b) {
        return record.Reversed ? GetFcxCurveLength(record.Curve, -b, -a)
                               : GetFcxCurveLength(record.Curve, a, b);
    };
    // Near repeats dropped and the ends snapped, so that no two vertices share a parameter.
    const std::vector<double> list = FcxParallelEdgeParameters(given, t0, t1, length, es, true);
    lattix_dcad_edge_discretization_t* discretization = nullptr;
    int status = lattix_dcad_get_edge_discretization(dcad_, medge, &discretization);
    if (status != 0) return status;
    // The count has to be set before the coordinates, which are then filled in by vertex number
    // from 1 up to that count.
    status = lattix_dcad_edge_discretization_set_vertex_count(discretization,
                                                              static_cast<int>(list.size()));
    if (status != 0) return status;
    for (size_t i = 0; i < list.size(); ++i) {
        double xyz[3] = {0, 0, 0};
        // The curve is evaluated at the negated parameter for a reversed edge, but the unchanged
        // list[i] goes to the kernel, whose edge was made with the mirrored range.
        EvaluateFcxCurve(record.Curve, record.Reversed ? -list[i] : list[i], 0, xyz);
        markers_.insert(markers_.end(), xyz, xyz + 3);
        status = lattix_dcad_edge_discretization_set_vertex_coordinates(
            discretization, static_cast<int>(i) + 1, list[i], nullptr, xyz);
        if (status != 0) return status;
    }
    return lattix_dcad_edge_discretization_set_property(discretization, 1);
}

int BodiesCadBuilder::AddPoints(IForgeFace* face, LONG faceId, lattix_cad_face_t* mface,
                                const double bounds[4]) {
    // The limits themselves count as inside, so a point on the rim of the bounds is accepted.
    const auto inside = [bounds](const double uv[2]) {
        return uv[0] >= bounds[0] && uv[0] <= bounds[1] && uv[1] >= bounds[2] && uv[1] <= bounds[3];
    };
    for (int i = 0; i < pointRecords_.GetSize(); ++i) {
        const FacetorRestrictPt& record = pointRecords_[i];
        if (record.FaceNumber != faceId) continue;
        double uv[2] = {record.u, record.v};
        // The recorded uv is tried first. If it lies outside the bounds, a new one is looked up
        // from the recorded point in space, and only when that fails or is outside too is the
        // record skipped. Skipping happens before the count goes up, so the numbers of accepted
        // points have no gaps.
        if (!inside(uv)) {
            const double xyz[3] = {record.x, record.y, record.z};
            if (GetFcxFaceUVAtPoint(face, xyz, uv) != 0 || !inside(uv)) continue;
        }
        ++pointCount_;
        // With a base of 10, the second accepted point gets id 12, tag 2 and size entry 11. The id
        // and the size entry include the base, the tag does not.
        lattix_cad_point_t* point = lattix_cad_point_new(mface, pointBase_ + pointCount_, uv);
        if (point == nullptr) return LATTIX_STATUS_NO_MEMORY;
        const int status = lattix_cad_point_set_tag(point, pointCount_);
        if (status != 0) return status;
        const size_t entry = static_cast<size_t>(pointBase_ + pointCount_ - 1);
        double size = 0.0;
        if (!pointSizes_.empty()) {
            // A required point takes the size of its face. If either array is too short, the point
            // stays in the description and only its size is missing.
            if (entry >= pointSizes_.size() || !SizeOf(faceSizes_, record.FaceNumber, size))
                Log("discrete CAD of host bodies: required point " +
                    std::to_string(pointBase_ + pointCount_) + " of face " +
                    std::to_string(faceId) + " gets no size: outside the size arrays");
            else
                pointSizes_[entry] = size;
        }
        // The marker shows the recorded position, not the surface point at the uv that was used.
        markers_.insert(markers_.end(), {record.x, record.y, record.z});
    }
    return 0;
}

// The maps of one compute, deleted with it; the tables they read live as long.
struct CadMeshMaps {
    // `factor` and the three tables are read through their addresses while the mesher runs, so
    // they live in the same object as the maps.
    double factor = 0.0;
    FcxSizeTable vertices, edges, faces;
    lattix_sizemap_t* faceFactor = nullptr;
    lattix_sizemap_t* vertex = nullptr;
    lattix_sizemap_t* edge = nullptr;
    lattix_sizemap_t* face = nullptr;
    lattix_facetor_session_t* session = nullptr;
    CadMeshMaps() = default;
    // Copying is ruled out because two copies would delete the same session and maps, and the maps
    // of a copy would still point into the first object.
    CadMeshMaps(const CadMeshMaps&) = delete;
    CadMeshMaps& operator=(const CadMeshMaps&) = delete;
    ~CadMeshMaps() {
        // The session goes first, since the maps may be attached to it.
        lattix_facetor_session_delete(session);
        for (lattix_sizemap_t* map : {faceFactor, vertex, edge, face}) lattix_sizemap_delete(map);
    }
};

}  // namespace

bool LegacyPointBase(const CArray<int>& entries, int& base) {
    // Six entries are enough when entry 5 is set; when it is 0, entry 6 is read as well and a
    // seventh is required. `base` is left unchanged on false.
    if (entries.GetSize() < 6 || (entries[5] == 0 && entries.GetSize() < 7)) return false;
    // The first value that is not 0 wins and is lowered by one: 41 in entry 5 gives 40, and with 0
    // there, 31 in entry 6 gives 30. If both are 0, entry 2 is taken as it stands.
    base = entries[5] != 0 ? entries[5] - 1 : entries[6] != 0 ? entries[6] - 1 : entries[2];
    return true;
}

// Checks the input, gathers the bodies and runs one builder over them. On failure the CAD outputs
// are not written, though pointSizes may already have been filled. The counts must cover the faces
// and edge uses of all bodies together, or the build stops when they run out.
int BuildFcxBodiesDiscreteCad(GHashTable* bodies, const CArray<int>& pointBaseEntries,
                              const CArray<FacetorRestrictPt>& pointRecords,
                              const CArray<FacetorRestrictPt>& edgeParameterRecords,
                              const std::vector<double>& faceSizes,
                              const std::vector<double>& edgeSizes, std::vector<double>& pointSizes,
                              int faceCount, int edgeUseCount, lattix_context_t* context,
                              lattix_cad_t** cad, lattix_dcad_t** dcad, bool showMarkers) {
    int base = 0;
    if (!LegacyPointBase(pointBaseEntries, base)) {
        Log("discrete CAD of host bodies: the point-base array has " +
            std::to_string(pointBaseEntries.GetSize()) + " entries, too few; nothing made");
        return LATTIX_STATUS_ERROR;
    }
    if (bodies == nullptr || cad == nullptr || dcad == nullptr) return LATTIX_STATUS_ERROR;
    if (context == nullptr) return LATTIX_STATUS_NO_MEMORY;
    std::vector<IForgeBody*> list;
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, bodies);
    // The table's values are the bodies, borrowed without an extra reference. A hash table
    // promises no order, so the bodies, and with them the numbers of new points, follow whatever
    // order the iteration gives.
    while (g_hash_table_iter_next(&it, &key, &value))
        if (value != nullptr) list.push_back(static_cast<IForgeBody*>(value));
    if (list.empty()) {
        Log("discrete CAD of host bodies: no body given; nothing made");
        return LATTIX_STATUS_ERROR;
    }
    BodiesCadBuilder builder(list, base, pointRecords, edgeParameterRecords, faceSizes, edgeSizes,
                             pointSizes, context);
    const int status = builder.Build(faceCount, edgeUseCount, cad, dcad);
    if (status == 0 && showMarkers && FacetorProgressView != nullptr) {
        // A local copy is enough because SendMessageW returns only after the window has handled
        // the message. A posted message would read the copy and the count after they are gone.
        // Three doubles make a point, so 30 values count as 10.
        std::vector<double> markers = builder.Markers();
        int32_t count = static_cast<int32_t>(markers.size() / 3);
        SendMessageW(FacetorProgressView->GetSafeHwnd(), hostview::MSG_SHOW_POINT,
                     reinterpret_cast<WPARAM>(markers.data()), reinterpret_cast<LPARAM>(&count));
    }
    return status;
}

// Meshes one description and converts the mesh into *result. A status of 0 can also come back with
// no mesh and *result unchanged, so the caller has to look at both.
int ComputeFcxCadMesh(CSurfaceData** result, lattix_context_t* context, lattix_cad_t* cad,
                      lattix_dcad_t* dcad, const std::vector<double>* faceSizes,
                      const std::vector<double>* edgeSizes, const std::vector<double>* vertexSizes,
                      int physicalMode, int geometricMode, double h, double gradation,
                      double sizeMinBase, double sizeMinCap, double sizeMinFactor,
                      bool localGeometric) {
    if (result == nullptr || context == nullptr || cad == nullptr) return LATTIX_STATUS_ERROR;
    // 1.
    int status = lattix_context_set_message_callback(context, FcxMesherMessageCallback, nullptr);
    if (status != 0) return status;
    if ((status = lattix_context_set_interrupt_callback(context, FcxInterruptCallback, nullptr)) !=
        0)
        return status;
    // 2. The face-factor map keeps the uncapped minimum.
    CadMeshMaps maps;
    maps.factor = sizeMinBase * sizeMinFactor;
    // With a base of 2, a factor of 0.1 and a cap of 0.05, size_min becomes 0.05 while the
    // face-factor map keeps 0.2.
    const double sizeMin = std::min(maps.factor, sizeMinCap);
    // 3.
    if (physicalMode == 2) {
        maps.faceFactor = lattix_sizemap_new(cad, LATTIX_SIZEMAP_CAD_FACE_GEOMETRY,
                                             AsFcxSizemapCallback(FcxConstantFaceFactorMapCallback),
                                             &maps.factor);
        // A null size array means that no map of that kind is wanted. The table is taken by
        // reference so that the map receives the address of the member in `maps`, which lasts
        // through the compute.
        const auto make = [cad](const std::vector<double>* sizes, int type, auto callback,
                                FcxSizeTable& table) -> lattix_sizemap_t* {
            if (sizes == nullptr) return nullptr;
            table = MakeFcxSizeTable(*sizes);
            return lattix_sizemap_new(cad, type, AsFcxSizemapCallback(callback), &table);
        };
        maps.vertex = make(vertexSizes, LATTIX_SIZEMAP_ISO_CAD_VERTEX, FcxVertexSizeMapCallback,
                           maps.vertices);
        maps.edge =
            make(edgeSizes, LATTIX_SIZEMAP_ISO_CAD_EDGE, FcxEdgeSizeMapCallback, maps.edges);
        maps.face =
            make(faceSizes, LATTIX_SIZEMAP_ISO_CAD_FACE, FcxFaceSizeMapCallback, maps.faces);
    }
    // 4.
    maps.session = lattix_facetor_session_new(context);
    if (maps.session == nullptr) return LATTIX_STATUS_NO_MEMORY;
    // A discrete CAD is preferred when there is one, because it carries the prescribed edge
    // vertices; otherwise the plain CAD is meshed.
    status = dcad != nullptr ? lattix_facetor_data_set_dcad(maps.session, dcad)
                             : lattix_facetor_data_set_cad(maps.session, cad);
    if (status != 0) return status;
    // 5.
    const FcxSessionCalls& calls = CurrentFcxSessionCalls();
    // All values go in as text. The status of a single setting is not examined, so the run goes on
    // to Compute whatever the answer.
    const auto set = [&](const char* name, const std::string& value) {
        calls.SetParam(maps.session, name, value.c_str());
    };
    set("max_number_of_threads", number_to_string(static_cast<int>(GetNumberOfProcessors())));
    set("global_physical_size", number_to_string(h));
    set("size_min", number_to_string(sizeMin));
    // The maps are attached only for local physical sizing without a geometric mode. A map that
    // does not exist is passed over.
    const bool localMaps = physicalMode == 2 && geometricMode == 0;
    if (localMaps) {
        for (lattix_sizemap_t* map : {maps.vertex, maps.edge, maps.face, maps.faceFactor})
            if (map != nullptr) calls.SetSizemap(maps.session, map);
    }
    if (physicalMode == 2) set("physical_size_mode", "local");
    if (physicalMode == 0) set("physical_size_mode", "none");
    if (physicalMode == 1) set("physical_size_mode", "global");
    // When the maps are in use, localGeometric alone decides between local and none. In all other
    // cases geometricMode 1 gives global and any other value gives local.
    if (localMaps)
        set("geometric_size_mode", localGeometric ? "local" : "none");
    else
        set("geometric_size_mode", geometricMode == 1 ? "global" : "local");
    set("gradation", number_to_string(gradation));
    set("process_3d_topology", "yes");
    set("merge_edges", "no");
    set("remove_tiny_edges", "yes");
    set("manifold_geometry", "no");
    set("closed_geometry", "no");
    set("debug", "0");
    set("verbose", "1");
    set("remove_nano_edges", "1");
    set("force_bad_surface_element_removal", "1");
    set("bad_surface_element_aspect_ratio", "100");
    set("tags", "ignore");
    set("respect_geometry", "1");
    set("respect_topology", "1");
    set("create_tag_on_collision", "1");
    set("CheckWellDefined", "8");
    // 6. and 7. The description is in millimetres, and so is the result.
    status = calls.Compute(maps.session);
    // As with the single body, 1 still allows a mesh. From here on the compute status is replaced
    // by those of the result calls, so a 1 does not reach the caller.
    if (status != 0 && status != 1) return status;
    lattix_mesh_t* mesh = nullptr;
    if ((status = lattix_facetor_data_get_mesh(maps.session, &mesh)) != 0 || mesh == nullptr)
        return status;
    // An object passed in by the caller is filled again; otherwise a new one is made, which the
    // caller then owns. This comes after the mesh is known to exist, so a failed run leaves no
    // empty object behind.
    if (*result == nullptr) *result = new CSurfaceData();
    COCCGeometry worker;
    worker.ConvertFacetorResultToSurfaceData(result, mesh);
    // The mesh belongs to the session and goes back before the destructor of `maps` deletes it.
    return lattix_facetor_data_regain_mesh(maps.session, mesh);
}

// Relies on the surface holding its vertices in the order of the mesh: mesh vertex v, counted from
// 1, is entry v - 1 of the vertex array. Only positions are changed.
void COCCGeometry::RestoreTaggedNodeCoordinates(lattix_mesh_t* mesh, CSurfaceData* surface,
                                                const CArray<Vec3f>& points, int offset) {
    if (mesh == nullptr || surface == nullptr) return;
    int count = 0;
    lattix_mesh_get_vertex_count(mesh, &count);
    // The smaller of the two counts limits the loop, so neither the mesh nor the vertex array is
    // read past its end. If no count can be had, it stays 0 and nothing is changed.
    const size_t nodes = std::min(surface->m_VertexArray.size(), static_cast<size_t>(count));
    for (size_t v = 1; v <= nodes; ++v) {
        int tag = 0;
        // Tags up to the offset do not refer to `points`. With an offset of 0 or more this also
        // passes over vertices whose tag is 0.
        if (lattix_mesh_get_vertex_tag(mesh, static_cast<int>(v), &tag) != 0 || tag <= offset)
            continue;
        // With an offset of 100, tag 101 takes points[0]. The test above guarantees that the entry
        // is not negative, so only the upper end remains to be checked.
        const int entry = tag - offset - 1;
        if (entry >= points.GetSize()) {
            Log("restoring tagged nodes: node " + std::to_string(v) + " has tag " +
                std::to_string(tag) + ", past the " + std::to_string(points.GetSize()) +
                " points; left as it is");
            continue;
        }
        surface->m_VertexArray[v - 1]->m_Position = points[entry];
    }
}
