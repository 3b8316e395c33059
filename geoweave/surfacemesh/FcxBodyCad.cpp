// The CAD description of a host body: the walk over faces, loops and edge uses, the evaluation
// callbacks over the host geometry, fixed edge discretisations and required points.
#include "surfacemesh/internal/FcxBodyCad.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "corvane/EdgeData.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "forge/ForgeCoEdge.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeLoop.h"
#include "forge/ForgeVertex.h"
#include "geoweave/HostCadCalls.h"
#include "lattix/context.h"
#include "lumivex/ANNTtool.h"
#include "surfacemesh/internal/HostEntities.h"

namespace {

// The second-order answers of a surface the host evaluates in closed form, from one (2, 2)
// request: its derivatives of order 3 and 4 cost less than two more requests.
int ClosedFormSecondOrder(const FcxSurfaceSlot* surface, const double uv[2], double xyz[3],
                          double du[3], double dv[3], double duu[3], double duv[3], double dvv[3]) {
    double values[3 * 10];  // nine triples, u fastest, then the normal
    if (EvaluateFcxSurface(surface->Surface, uv[0], uv[1], 2, 2, values) != 0) return -1;
    const auto put = [&](double* out, int i, int j) {
        if (out != nullptr) std::copy_n(values + 3 * (3 * j + i), 3, out);
    };
    put(xyz, 0, 0);
    put(du, 1, 0);
    put(dv, 0, 1);
    put(duu, 2, 0);
    put(duv, 1, 1);
    put(dvv, 0, 2);
    return 0;
}

// Most pieces one end segment of an edge is cut into: a size far below the edge's length
// (a wrong unit, a corrupt table) must not exhaust memory.
constexpr double kMaxSegmentPieces = 100000.0;

// The id stored on a host entity under the system's key; 0 for none.
template <class T>
LONG EntityId(T* entity) {
    LONG id = 0;
    if (entity != nullptr)
        entity->GetEntityId(static_cast<LONG>(ForgeEntityKey), FORGE_ID_STORED, &id, nullptr);
    return id;
}

// The largest id of the body's entities of one kind (0 when none has one).
template <class T, class Count, class List>
LONG LargestId(IForgeBody* body, Count count, List list) {
    LONG n = 0;
    (body->*count)(&n);
    if (n <= 0) return 0;
    std::vector<T*> entities(static_cast<size_t>(n), nullptr);
    (body->*list)(n, entities.data());
    LONG largest = 0;
    for (T* entity : entities) {
        if (entity == nullptr) continue;
        largest = std::max(largest, EntityId(entity));
        entity->Release();
    }
    return largest;
}

// The entity's id, numbered from `counter` and stored on the host when it has none.
template <class T>
LONG NumberedId(T* entity, LONG& counter) {
    LONG id = EntityId(entity);
    if (id == 0 && entity != nullptr) {
        id = ++counter;
        entity->SetEntityId(static_cast<LONG>(ForgeEntityKey), id);
    }
    return id;
}

std::vector<CComPtr<IForgeFace>> EnumeratedFaces(IForgeBody* body) {
    CComPtr<IForgeEnumFaces> faces;
    body->EnumFaces(&faces);
    return host_entities::Enumerated<IForgeFace>(faces.p());
}

std::vector<CComPtr<IForgeFace>> ListedFaces(IForgeBody* body) {
    LONG n = 0;
    body->GetFaceCount(&n);
    std::vector<IForgeFace*> raw(static_cast<size_t>(std::max<LONG>(n, 0)), nullptr);
    if (n > 0) body->GetFaces(n, raw.data());
    std::vector<CComPtr<IForgeFace>> out;
    for (IForgeFace* face : raw) {
        if (face == nullptr) continue;
        CComPtr<IForgeFace> ref;
        ref.Attach(face);
        out.push_back(ref);
    }
    return out;
}

// The edges of the face's loops, loop by loop, in each loop's order.
std::vector<CComPtr<IForgeEdge>> EdgeUses(IForgeFace* face) {
    std::vector<CComPtr<IForgeEdge>> out;
    CComPtr<IForgeEnumLoops> loops;
    face->EnumLoops(&loops);
    for (const CComPtr<IForgeLoop>& loop : host_entities::Enumerated<IForgeLoop>(loops.p())) {
        CComPtr<IForgeEnumCoEdges> coedges;
        loop->EnumCoEdges(&coedges);
        for (const CComPtr<IForgeCoEdge>& coedge :
             host_entities::Enumerated<IForgeCoEdge>(coedges.p())) {
            CComPtr<IForgeEdge> edge;
            coedge->GetEdge(&edge);
            if (edge) out.push_back(edge);
        }
    }
    return out;
}

// table[id - 1], or `fallback` for an id outside the table.
double SizeAt(const std::vector<double>& table, LONG id, double fallback) {
    if (id < 1 || static_cast<size_t>(id) > table.size()) return fallback;
    return table[static_cast<size_t>(id) - 1];
}

bool HasCode(const LONG* codes, LONG count, LONG code) {
    for (LONG i = 0; i < std::min<LONG>(count, 4); ++i)
        if (codes[i] == code) return true;
    return false;
}

// ceil(L / h) pieces of [a, b], their inner parameters appended; none for one piece, a size
// that is not positive, or (with `minLength`) a segment shorter than it.
void Subdivide(double a, double b, const FcxCurveLength& length, double h, double minLength,
               std::vector<double>& out) {
    const double L = length(a, b);
    if (!(h > 0.0) || !std::isfinite(L) || L < minLength) return;
    const double pieces = std::min(std::ceil(L / h), kMaxSegmentPieces);
    if (pieces < 2.0) return;
    const int n = static_cast<int>(pieces);
    const double step = std::abs(b - a) / n;
    for (int i = 1; i < n; ++i) out.push_back(a + i * step);
}

// The builder of one description: the walk and its shared pieces.
class CadBuilder {
public:
    struct Options {
        bool parallel = false;
        CSurfaceData* reference = nullptr;
        ANNTree** referenceTree = nullptr;  // kept by the caller for several bodies, or null
        double defaultSize = DBL_MAX;
        double minLength = 0.0;
        bool plainLocalRun = false;
    };

    CadBuilder(IForgeBody* body, lattix_context_t* context, CArray<FacetorRestrictPt>& facePoints,
               CArray<FacetorRestrictPt>& edgePoints, const std::vector<double>& faceSizes,
               const std::vector<double>& edgeSizes, std::vector<double>& vertexSizes,
               const Options& options)
        : body_(body),
          context_(context),
          facePoints_(facePoints),
          edgePoints_(edgePoints),
          faceSizes_(faceSizes),
          edgeSizes_(edgeSizes),
          vertexSizes_(vertexSizes),
          options_(options),
          ids_(body) {}
    ~CadBuilder() { ANNTtool::DestroyANNkdtree(ownTree_); }

    int Build(int faceCount, int edgeUseCount, int vertexCount, lattix_cad_t** cad,
              DiscreteCad** dcad);

private:
    void VertexSizesFromFaces();
    int AddFace(size_t k, IForgeFace* face);
    int AddEdgeUse(IForgeFace* face, LONG faceId, int faceSense, lattix_cad_face_t* mface,
                   IForgeEdge* edge, const uint8_t kindFlag, bool fileCurve);
    int SetDiscretization(lattix_cad_edge_t* medge, const FcxEdgeEvalRecord& record, LONG faceId,
                          LONG edgeId, double tmin, double tmax);
    void AddFacePoints(IForgeFace* face, LONG faceId, lattix_cad_face_t* mface,
                       const double bounds[4]);
    double PointSize(const FacetorRestrictPt& point, LONG faceId) const;
    ANNTree* ReferenceTree() const;

    IForgeBody* body_;
    lattix_context_t* context_;
    CArray<FacetorRestrictPt>& facePoints_;
    CArray<FacetorRestrictPt>& edgePoints_;
    const std::vector<double>& faceSizes_;
    const std::vector<double>& edgeSizes_;
    std::vector<double>& vertexSizes_;
    Options options_;
    FcxEntityIdCounters ids_;
    FcxSurfaceSlotArray* slots_ = nullptr;
    FcxEdgeEvalRecordArray* records_ = nullptr;
    size_t nextRecord_ = 0;
    lattix_cad_t* cad_ = nullptr;
    DiscreteCad* dcad_ = nullptr;
    mutable ANNTree* ownTree_ = nullptr;
    int vertexCount_ = 0;
    int pointCount_ = 0;
};

void CadBuilder::VertexSizesFromFaces() {
    const size_t wanted = static_cast<size_t>(facePoints_.GetSize() + vertexCount_);
    if (!facePoints_.IsEmpty() && vertexSizes_.size() < wanted) vertexSizes_.resize(wanted, 0.0);
    if (vertexCount_ <= 0) return;
    std::vector<IForgeVertex*> vertices(static_cast<size_t>(vertexCount_), nullptr);
    body_->GetVertices(vertexCount_, vertices.data());
    for (IForgeVertex* vertex : vertices) {
        if (vertex == nullptr) continue;
        const LONG id = EntityId(vertex);
        LONG n = 0;
        vertex->GetAdjacentFaceCount(&n);
        if (id > 0 && n > 0 && static_cast<size_t>(id) <= vertexSizes_.size()) {
            std::vector<IForgeFace*> faces(static_cast<size_t>(n), nullptr);
            vertex->GetAdjacentFaces(n, faces.data());
            double largest = -DBL_MAX;
            for (IForgeFace* face : faces) {
                if (face == nullptr) continue;
                const LONG faceId = EntityId(face);
                if (faceId > 0) largest = std::max(largest, SizeAt(faceSizes_, faceId, -DBL_MAX));
                face->Release();
            }
            vertexSizes_[static_cast<size_t>(id) - 1] = largest;
        }
        vertex->Release();
    }
}

int CadBuilder::Build(int faceCount, int edgeUseCount, int vertexCount, lattix_cad_t** cad,
                      DiscreteCad** dcad) {
    int status = AttachFcxCadArrays(context_, faceCount, edgeUseCount, &slots_, &records_);
    if (status != 0) return status;
    cad_ = lattix_cad_new(context_);
    if (cad_ == nullptr) return LATTIX_STATUS_NO_MEMORY;
    dcad_ = lattix_dcad_new(cad_);
    if (dcad_ == nullptr) {
        lattix_cad_delete(cad_);
        return LATTIX_STATUS_NO_MEMORY;
    }
    vertexCount_ = vertexCount;
    if (options_.parallel) {
        if (!facePoints_.IsEmpty() && vertexSizes_.empty())
            vertexSizes_.assign(static_cast<size_t>(vertexCount_ + facePoints_.GetSize()), 0.0);
    } else {
        VertexSizesFromFaces();
    }
    const std::vector<CComPtr<IForgeFace>> faces =
        options_.parallel ? ListedFaces(body_) : EnumeratedFaces(body_);
    for (size_t k = 0; k < faces.size() && status == 0; ++k) status = AddFace(k, faces[k]);
    if (status != 0) {
        // What was made stays unused; the caller sees no objects.
        lattix_dcad_delete(dcad_);
        lattix_cad_delete(cad_);
        return status;
    }
    *cad = cad_;
    *dcad = dcad_;
    return 0;
}

int CadBuilder::AddFace(size_t k, IForgeFace* face) {
    double bounds[4] = {0, 0, 0, 0};
    GetFcxFaceUVBounds(face, bounds);
    const uint8_t kindFlag =
        !options_.parallel && CheckFcxSurfaceKind(face) == 1 ? uint8_t{1} : uint8_t{0};
    const LONG faceId = NumberedId(face, ids_.Face);
    if (k >= slots_->Slots.size()) return LATTIX_STATUS_NO_MEMORY;
    FcxSurfaceSlot& slot = slots_->Slots[k];
    face->GetSurface(&slot.Surface);
    LONG kinds = 0, kind = 0;
    const bool bare = slot.Surface && slot.Surface->GetKindCodeCount(&kinds) == S_OK &&
                      kinds == 1 && slot.Surface->GetKindCode(0, &kind) == S_OK;
    slot.Plane = bare && kind == FORGE_SURF_PLANE;
    slot.ClosedForm = bare && (kind == FORGE_SURF_CYLINDER || kind == FORGE_SURF_CONE ||
                               kind == FORGE_SURF_SPHERE || kind == FORGE_SURF_TORUS);

    lattix_cad_face_t* mface = lattix_cad_face_new(cad_, faceId, FcxSurfaceEvalCallback, &slot);
    if (mface == nullptr) return LATTIX_STATUS_NO_MEMORY;
    VARIANT_BOOL reversed = VARIANT_TRUE;
    face->GetSense(&reversed);
    const int faceSense = reversed ? 1 : 0;  // the host's 16-bit face sense
    int status = lattix_cad_face_set_orientation(mface, faceSense ? -1 : 1);
    if (status != 0) return status;
    SurfaceRange range;
    if (ReadSurfaceRange(slot.Surface, &range) != 0) {
        // Without a parameterisation the face's own bounds stand for the range.
        range.u[0] = bounds[0], range.u[1] = bounds[1], range.v[0] = bounds[2],
        range.v[1] = bounds[3];
    }
    if ((status = lattix_cad_face_set_surface_parametric_range(mface, range.u, range.v)) != 0 ||
        (status = lattix_cad_face_set_tag(mface, faceId)) != 0 ||
        (status = lattix_cad_face_set_surface_periodicity(mface, range.uPeriodic, range.vPeriodic,
                                                          range.uPeriod, range.vPeriod)) != 0)
        return status;

    for (const CComPtr<IForgeEdge>& edge : EdgeUses(face)) {
        status = AddEdgeUse(face, faceId, faceSense, mface, edge, kindFlag, !slot.Plane);
        if (status != 0) return status;
    }
    AddFacePoints(face, faceId, mface, bounds);
    return 0;
}

int CadBuilder::AddEdgeUse(IForgeFace* face, LONG faceId, int faceSense, lattix_cad_face_t* mface,
                           IForgeEdge* edge, const uint8_t kindFlag, bool fileCurve) {
    if (nextRecord_ >= records_->Records.size()) return LATTIX_STATUS_NO_MEMORY;
    FcxEdgeEvalRecord& record = records_->Records[nextRecord_++];
    record.Face = face;
    record.Edge = edge;
    record.FaceKindFlag = kindFlag;
    record.FileCurve = fileCurve;
    const LONG edgeId = NumberedId(edge, ids_.Edge);
    VARIANT_BOOL sense = VARIANT_TRUE;
    edge->GetSenseOnFace(face, &sense);
    edge->GetCurve(&record.Curve);
    double params[kFcxEdgeCurveParamCount] = {};
    GetFcxEdgeCurveParams(edge, params);
    const int16_t curveSense = CurveSense(edge);
    record.Reversed = curveSense == 0;

    // 2.-3. The edge use over its range, with its two callbacks.
    const double t0 = params[6], t1 = params[7];
    const double tmin = curveSense != 0 ? t0 : -t1;
    const double tmax = curveSense != 0 ? t1 : -t0;
    lattix_cad_edge_t* medge =
        lattix_cad_edge_new0(mface, edgeId, tmin, tmax, FcxPCurveEvalCallback, &record);
    if (medge == nullptr) return LATTIX_STATUS_NO_MEMORY;
    int status;
    if ((status = lattix_cad_edge_set_curve3d(medge, FcxCurve3dEvalCallback, &record)) != 0 ||
        (status = lattix_cad_edge_set_tag(medge, edgeId)) != 0)
        return status;
    // 4. Orientation: 1 when an odd number of the three senses is false.
    const int falses = (faceSense == 0) + (sense == VARIANT_FALSE) + (curveSense == 0);
    if ((status = lattix_cad_edge_set_orientation(medge, falses % 2 == 1 ? 1 : -1)) != 0)
        return status;

    // 5. Extremities, in the order of the mesher's parameter.
    CComPtr<IForgeVertex> start, end;
    edge->GetStartVertex(&start);
    edge->GetEndVertex(&end);
    if (!start || !end) {
        status = lattix_cad_edge_set_property(medge, LATTIX_CAD_EDGE_PROPERTY_CLOSED);
    } else {
        const LONG s = NumberedId(start.p(), ids_.Vertex), e = NumberedId(end.p(), ids_.Vertex);
        const LONG first = curveSense != 0 ? s : e, second = curveSense != 0 ? e : s;
        if ((status = lattix_cad_edge_set_extremities(medge, first, second)) == 0)
            status = lattix_cad_edge_set_extremities_tag(medge, first, second);
    }
    if (status != 0) return status;
    // 6. A fixed discretisation where the edge points or the rule ask for one.
    return SetDiscretization(medge, record, faceId, edgeId, tmin, tmax);
}

int CadBuilder::SetDiscretization(lattix_cad_edge_t* medge, const FcxEdgeEvalRecord& record,
                                  LONG faceId, LONG edgeId, double tmin, double tmax) {
    std::vector<double> points;
    for (int i = 0; i < edgePoints_.GetSize(); ++i) {
        const FacetorRestrictPt& p = edgePoints_[i];
        if (p.FaceNumber == faceId && p.EdgeNumber == edgeId) points.push_back(p.t);
    }
    const FcxCurveLength length = [&record](double a, double b) {
        return record.Reversed ? GetFcxCurveLength(record.Curve, -b, -a)
                               : GetFcxCurveLength(record.Curve, a, b);
    };
    std::vector<double> list;
    if (options_.parallel) {
        list = FcxParallelEdgeParameters(points, tmin, tmax, length,
                                         SizeAt(edgeSizes_, edgeId, 0.0), options_.plainLocalRun);
    } else {
        std::sort(points.begin(), points.end());
        const double h = std::min(SizeAt(edgeSizes_, edgeId, DBL_MAX), options_.defaultSize);
        list = FcxSerialEdgeParameters(points, tmin, tmax, length, h, options_.minLength);
    }
    if (list.empty()) return 0;

    lattix_dcad_edge_discretization_t* discretization = nullptr;
    int status = lattix_dcad_get_edge_discretization(dcad_, medge, &discretization);
    if (status != 0) return status;
    status = lattix_dcad_edge_discretization_set_vertex_count(discretization,
                                                              static_cast<int>(list.size()));
    if (status != 0) return status;
    for (size_t i = 0; i < list.size(); ++i) {
        // The point is taken whatever the evaluation answers (zeros when it fails).
        double xyz[3] = {0, 0, 0};
        EvaluateFcxCurve(record.Curve, record.Reversed ? -list[i] : list[i], 0, xyz);
        status = lattix_dcad_edge_discretization_set_vertex_coordinates(
            discretization, static_cast<int>(i) + 1, list[i], nullptr, xyz);
        if (status != 0) return status;
    }
    return lattix_dcad_edge_discretization_set_property(discretization, 1);
}

double CadBuilder::PointSize(const FacetorRestrictPt& point, LONG faceId) const {
    const double faceSize = SizeAt(faceSizes_, faceId, 0.0);
    const double toUnit = GetFcxUnitConversion() ? 1.0 : 0.001;
    if (options_.parallel) return faceSize;
    ANNTree* tree = ReferenceTree();
    if (tree == nullptr)
        return point.Size <= 0.0 ? faceSize : std::min(point.Size * toUnit, faceSize);
    int index = -1;
    const double distance =
        ANNTtool::AnnSearchClosedis(tree, Vec3f(point.x, point.y, point.z), index);
    if (index < 0 || distance * distance >= 0.001) return faceSize;
    double longest = -DBL_MAX;
    const CVertexData* node = options_.reference->m_VertexArray[static_cast<size_t>(index)];
    for (const CEdgeData* edge : node->m_EdgeArray) {
        const Vec3f d = edge->m_Vertex[0]->m_Position - edge->m_Vertex[1]->m_Position;
        longest = std::max(longest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    return longest * toUnit;
}

// The reference surface's node tree, built when a point first needs it: a group's shared mesh
// is large and most of its bodies' descriptions ask it nothing, or share one tree.
ANNTree* CadBuilder::ReferenceTree() const {
    if (options_.reference == nullptr) return nullptr;
    ANNTree** tree = options_.referenceTree != nullptr ? options_.referenceTree : &ownTree_;
    if (*tree == nullptr) *tree = ANNTtool::MakeAnnTool(options_.reference->m_VertexArray);
    return *tree;
}

void CadBuilder::AddFacePoints(IForgeFace* face, LONG faceId, lattix_cad_face_t* mface,
                               const double bounds[4]) {
    const bool millimetres = GetFcxUnitConversion();
    const double toUnit = millimetres || options_.parallel ? 1.0 : 0.001;
    const auto inside = [bounds](const double uv[2]) {
        return uv[0] >= bounds[0] && uv[0] <= bounds[1] && uv[1] >= bounds[2] && uv[1] <= bounds[3];
    };
    for (int i = 0; i < facePoints_.GetSize(); ++i) {
        const FacetorRestrictPt& point = facePoints_[i];
        if (point.FaceNumber != faceId) continue;
        double uv[2] = {point.u * toUnit, point.v * toUnit};
        if (!inside(uv)) {
            const double xyz[3] = {point.x * toUnit, point.y * toUnit, point.z * toUnit};
            if (GetFcxFaceUVAtPoint(face, xyz, uv) != 0 || !inside(uv)) continue;
        }
        ++pointCount_;
        lattix_cad_point_t* required = lattix_cad_point_new(mface, vertexCount_ + pointCount_, uv);
        if (required != nullptr) lattix_cad_point_set_tag(required, pointCount_);
        const size_t entry = static_cast<size_t>(vertexCount_ + pointCount_ - 1);
        if (entry < vertexSizes_.size()) vertexSizes_[entry] = PointSize(point, faceId);
    }
}

}  // namespace

FcxEntityIdCounters::FcxEntityIdCounters(IForgeBody* body)
    : Face(LargestId<IForgeFace>(body, &IForgeBody::GetFaceCount, &IForgeBody::GetFaces)),
      Edge(LargestId<IForgeEdge>(body, &IForgeBody::GetEdgeCount, &IForgeBody::GetEdges)),
      Vertex(LargestId<IForgeVertex>(body, &IForgeBody::GetVertexCount, &IForgeBody::GetVertices)) {
}

LONG FcxEntityId(IForgeBody* body) { return EntityId(body); }
LONG FcxEntityId(IForgeFace* face) { return EntityId(face); }
LONG FcxEntityId(IForgeEdge* edge) { return EntityId(edge); }
LONG NumberFcxEntity(IForgeFace* face, FcxEntityIdCounters& ids) {
    return NumberedId(face, ids.Face);
}
LONG NumberFcxEntity(IForgeEdge* edge, FcxEntityIdCounters& ids) {
    return NumberedId(edge, ids.Edge);
}
LONG NumberFcxEntity(IForgeVertex* vertex, FcxEntityIdCounters& ids) {
    return NumberedId(vertex, ids.Vertex);
}

std::vector<CComPtr<IForgeEdge>> FcxFaceEdgeUses(IForgeFace* face) { return EdgeUses(face); }

int16_t CurveSense(IForgeEdge* edge) {
    double record[FORGE_CURVE_RECORD_SIZE] = {};
    int16_t sense = 1;
    // A byte copy: the sense shares the record with doubles and has no aligned place of its own.
    if (edge != nullptr && edge->GetCurveParams(record) == S_OK)
        std::memcpy(&sense, reinterpret_cast<const char*>(record) + FORGE_CURVE_SENSE_BYTE,
                    sizeof sense);
    return sense;
}

int ReadSurfaceRange(IForgeSurface* surface, SurfaceRange* range) {
    ForgeSurfaceParameterization record{};
    const int status = GetFcxSurfaceParameterization(surface, &record);
    if (status != 0) return status;
    double* bounds[4] = {&range->u[0], &range->u[1], &range->v[0], &range->v[1]};
    for (int i = 0; i < 4; ++i) {
        *bounds[i] = record.bounds[i];
        if (record.boundKinds[i] == FORGE_BOUND_UNBOUNDED)
            *bounds[i] = (i % 2 == 0 ? -1 : 1) * HUGE_VAL;
    }
    if (HasCode(record.uProperties, record.uPropertyCount, FORGE_PARAM_PERIODIC)) {
        range->uPeriodic = 1;
        range->uPeriod = range->u[1] - range->u[0];
    }
    if (HasCode(record.vProperties, record.vPropertyCount, FORGE_PARAM_PERIODIC)) {
        range->vPeriodic = 1;
        range->vPeriod = range->v[1] - range->v[0];
    }
    return 0;
}

int AttachFcxCadArrays(lattix_context_t* context, int faceCount, int edgeUseCount,
                       FcxSurfaceSlotArray** slotsOut, FcxEdgeEvalRecordArray** recordsOut) {
    auto slots = std::unique_ptr<FcxSurfaceSlotArray>(new (std::nothrow) FcxSurfaceSlotArray);
    auto records =
        std::unique_ptr<FcxEdgeEvalRecordArray>(new (std::nothrow) FcxEdgeEvalRecordArray);
    if (!slots || !records) return LATTIX_STATUS_NO_MEMORY;
    try {
        slots->Slots.resize(static_cast<size_t>(std::max(faceCount, 0)));
        records->Records.resize(static_cast<size_t>(std::max(edgeUseCount, 0)));
    } catch (const std::bad_alloc&) {
        return LATTIX_STATUS_NO_MEMORY;
    }
    int status = lattix_context_attach_object(context, slots.get(), DestroyFcxSurfaceSlotArray);
    if (status != 0) return status;
    *slotsOut = slots.release();
    status = lattix_context_attach_object(context, records.get(), DestroyFcxEdgeEvalRecordArray);
    if (status != 0) return status;
    *recordsOut = records.release();
    return 0;
}

void DestroyFcxSurfaceSlotArray(void* array) { delete static_cast<FcxSurfaceSlotArray*>(array); }

void DestroyFcxEdgeEvalRecordArray(void* array) {
    delete static_cast<FcxEdgeEvalRecordArray*>(array);
}

int FcxSurfaceEvalCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                           double duu[3], double duv[3], double dvv[3], void* slot) {
    const auto* surface = static_cast<FcxSurfaceSlot*>(slot);
    const bool second = duu != nullptr || duv != nullptr || dvv != nullptr;
    const bool first = second || du != nullptr || dv != nullptr;
    if (second && surface->ClosedForm)
        return ClosedFormSecondOrder(surface, uv, xyz, du, dv, duu, duv, dvv);
    // Each request stays within total order 2, which the host answers from a spline's cached
    // span polynomial; the (2, 2) rectangle would add orders 3 and 4, evaluated afresh from
    // the poles, that nobody reads. The (1, 1) rectangle gives the point, both first
    // derivatives and the mixed one; (2, 0) and (0, 2) add the pure second ones.
    const int n = first ? 1 : 0;
    double values[3 * 5];  // ((n + 1)^2 + 1) triples, u fastest, then the normal
    if (EvaluateFcxSurface(surface->Surface, uv[0], uv[1], n, n, values) != 0) return -1;
    const auto put = [](double* out, const double* triple) {
        if (out != nullptr) std::copy_n(triple, 3, out);
    };
    put(xyz, values);
    if (!first) return 0;
    put(du, values + 3);
    put(dv, values + 6);
    if (!second) return 0;
    put(duv, values + 9);
    // A plane's pure second derivatives are zero: its curvature is asked for on every plane.
    const auto pure = [&](double* out, int nu, int nv) {
        if (out == nullptr) return 0;
        if (surface->Plane) {
            std::fill_n(out, 3, 0.0);
            return 0;
        }
        double more[3 * 4];  // point, first, second derivative along the direction, normal
        if (EvaluateFcxSurface(surface->Surface, uv[0], uv[1], nu, nv, more) != 0) return -1;
        put(out, more + 6);
        return 0;
    };
    return pure(duu, 2, 0) == 0 && pure(dvv, 0, 2) == 0 ? 0 : -1;
}

int FcxPCurveEvalCallback(double t, double uv[2], double* /*dt*/, double* /*dtt*/, void* data) {
    if (uv == nullptr) return 0;
    const auto* record = static_cast<const FcxEdgeEvalRecord*>(data);
    const double at = record->Reversed ? -t : t;
    if (record->FileCurve && GetFcxEdgeUVOnFace(record->Edge, record->Face, at, uv) == 0) return 0;
    double point[3];
    if (EvaluateFcxCurve(record->Curve, at, 0, point) != 0) return -1;
    double projection[5];
    if (GetFcxSurfaceUVAtPoint(record->Face, point, projection, &record->FaceKindFlag) == 0) {
        uv[0] = projection[3];
        uv[1] = projection[4];
        return 0;
    }
    return GetFcxFaceUVAtPoint(record->Face, point, uv) == 0 ? 0 : -1;
}

int FcxCurve3dEvalCallback(double t, double xyz[3], void* data) {
    if (xyz == nullptr) return 0;
    const auto* record = static_cast<const FcxEdgeEvalRecord*>(data);
    return EvaluateFcxCurve(record->Curve, record->Reversed ? -t : t, 0, xyz) == 0 ? 0 : -1;
}

int CountFcxBodyFacesAndEdges(CComPtr<IForgeBody> body, int& faceCount, int& edgeUseCount) {
    faceCount = 0;
    edgeUseCount = 0;
    if (!body) return 0;
    for (const CComPtr<IForgeFace>& face : EnumeratedFaces(body)) {
        ++faceCount;
        edgeUseCount += static_cast<int>(EdgeUses(face).size());
    }
    return 0;
}

int BuildFcxBodyCad(CComPtr<IForgeBody> body, lattix_context_t* context, lattix_cad_t** cad,
                    DiscreteCad** dcad, CSurfaceData* reference,
                    CArray<FacetorRestrictPt>& facePoints, CArray<FacetorRestrictPt>& edgePoints,
                    std::vector<double>& faceSizes, std::vector<double>& edgeSizes,
                    std::vector<double>& vertexSizes, double defaultSize, double minLength,
                    bool /*unused*/, ANNTree** referenceTree) {
    if (!body || context == nullptr || cad == nullptr || dcad == nullptr)
        return LATTIX_STATUS_ERROR;
    int faces = 0, edgeUses = 0;
    const int status = CountFcxBodyFacesAndEdges(body, faces, edgeUses);
    if (status != 0) return status;
    LONG vertices = 0;
    body->GetVertexCount(&vertices);
    CadBuilder::Options options;
    options.reference = reference;
    options.referenceTree = referenceTree;
    options.defaultSize = defaultSize;
    options.minLength = minLength;
    CadBuilder builder(body, context, facePoints, edgePoints, faceSizes, edgeSizes, vertexSizes,
                       options);
    return builder.Build(faces, edgeUses, vertices, cad, dcad);
}

int BuildFcxBodyCadParallel(IForgeBody* body, CArray<FacetorRestrictPt>& facePoints,
                            CArray<FacetorRestrictPt>& edgePoints,
                            const std::vector<double>& faceSizes,
                            const std::vector<double>& edgeSizes, std::vector<double>& vertexSizes,
                            int physicalMode, int geometricMode, bool sizeModeFlag, int faceCount,
                            int edgeUseCount, int vertexCount, lattix_context_t* context,
                            lattix_cad_t** cad, DiscreteCad** dcad, bool /*unused*/) {
    if (body == nullptr || context == nullptr || cad == nullptr || dcad == nullptr)
        return LATTIX_STATUS_ERROR;
    CadBuilder::Options options;
    options.parallel = true;
    options.plainLocalRun = physicalMode == 2 && geometricMode == 0 && !sizeModeFlag;
    CadBuilder builder(body, context, facePoints, edgePoints, faceSizes, edgeSizes, vertexSizes,
                       options);
    return builder.Build(faceCount, edgeUseCount, vertexCount, cad, dcad);
}

std::vector<double> FcxSerialEdgeParameters(std::vector<double> points, double tmin, double tmax,
                                            const FcxCurveLength& length, double h,
                                            double minLength, int* rule) {
    const size_t n = points.size();
    int which = 0;
    if (n > 0) {
        double& first = points.front();
        double& last = points.back();
        if (std::abs(first - tmin) < 1e-6) first = tmin;
        if (std::abs(last - tmax) < 1e-6) last = tmax;
        const bool atMin = first == tmin, atMax = last == tmax;
        const bool insideMin = first > tmin, insideMax = last < tmax;
        if (n == 1 && atMin) {
            which = 1;
        } else if (n == 1 && atMax) {
            which = 2;
        } else if (n == 2 && atMin && atMax) {
            which = 3;
        } else if (n > 2 && atMin && atMax) {
            which = 4;
        } else if (n >= 2 && atMin && insideMax) {
            which = 5;
        } else if (n >= 2 && insideMin && atMax) {
            which = 6;
        } else if (insideMin && insideMax) {
            which = 7;
        }
    }
    if (rule != nullptr) *rule = which;
    if (which < 3) return {};
    std::vector<double> list = points;
    const double first = points.front(), last = points.back();
    if (which == 3) Subdivide(tmin, tmax, length, h, minLength, list);
    if (which == 5 || which == 7) {
        Subdivide(last, tmax, length, h, minLength, list);
        list.push_back(tmax);
    }
    if (which == 6 || which == 7) {
        list.push_back(tmin);
        Subdivide(tmin, first, length, h, minLength, list);
    }
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<double> FcxParallelEdgeParameters(const std::vector<double>& points, double tmin,
                                              double tmax, const FcxCurveLength& length, double h,
                                              bool plainLocalRun) {
    // 1. Of two points closer than 1e-6 the later goes.
    std::vector<double> list;
    for (double t : points) {
        const bool repeat = std::any_of(list.begin(), list.end(),
                                        [t](double kept) { return std::abs(kept - t) < 1e-6; });
        if (!repeat) list.push_back(t);
    }
    // 2.-4. The ends, sorted, near repeats dropped, snapped.
    list.push_back(tmin);
    list.push_back(tmax);
    std::sort(list.begin(), list.end());
    std::vector<double> kept{list.front()};
    for (size_t i = 1; i < list.size(); ++i)
        if (std::abs(list[i] - kept.back()) > 1e-6) kept.push_back(list[i]);
    if (std::abs(kept.front() - tmin) <= 1e-6) kept.front() = tmin;
    if (std::abs(kept.back() - tmax) <= 1e-6) kept.back() = tmax;
    // 5. Every segment subdivided, unless only the ends are there outside a plain local run.
    if (kept.size() <= 2 && !plainLocalRun) return kept;
    std::vector<double> out = kept;
    for (size_t i = 0; i + 1 < kept.size(); ++i)
        Subdivide(kept[i], kept[i + 1], length, h, -HUGE_VAL, out);
    std::sort(out.begin(), out.end());
    return out;
}
