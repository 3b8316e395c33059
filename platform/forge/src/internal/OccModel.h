// The Open CASCADE document: its topology tables, built once when the document is made and
// only read afterwards (so that calls from several threads need no lock), and the host
// objects over them. Everything here is in model units; the host objects scale at the
// interface (OccScale.h).
#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <atomic>
#include <gp_Pnt.hxx>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "forge/ForgeBody.h"
#include "forge/ForgeCoEdge.h"
#include "forge/ForgeCurve.h"
#include "forge/ForgeDocument.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeFace.h"
#include "forge/ForgeLoop.h"
#include "forge/ForgePartDoc.h"
#include "forge/ForgeSurface.h"
#include "forge/ForgeVertex.h"
#include "forge/OccForge.h"
#include "internal/ComObject.h"
#include "internal/OccFaceQuery.h"
#include "internal/PerThreadState.h"

namespace forge_internal {

struct OccFaceData {
    TopoDS_Face face;              // oriented as in its body
    Handle(Geom_Surface) surface;  // with the face's location applied
    int body = -1;
    int local = -1;                // position in the body's face list
    bool reversed = false;         // normal opposite to the surface's
    double uv[4] = {0, 0, 0, 0};   // u min, u max, v min, v max
    std::vector<int> loops;        // outer loop first
    std::vector<int> edges;        // distinct, in loop order
    std::vector<float> triangles;  // nine per triangle, in the face's orientation
    // Made on the first closest-point query (a unique_ptr keeps the record movable).
    std::unique_ptr<LazyFaceQuery> query = std::make_unique<LazyFaceQuery>();
    std::unique_ptr<LazyFaceBox> box = std::make_unique<LazyFaceBox>();     // model units
    std::unique_ptr<LazyFaceArea> area = std::make_unique<LazyFaceArea>();  // model units
    std::unique_ptr<LazySurfaceSeeds> seeds = std::make_unique<LazySurfaceSeeds>();
};

struct OccLoopData {
    int face = -1;
    bool outer = false;
    std::vector<int> coedges;
};

struct OccCoEdgeData {
    int loop = -1;
    int edge = -1;
    bool sense = true;  // the loop runs along the edge
    // The edge's parameter curve on the loop's face, over the edge's own parameters; null where
    // the file holds none that follows the edge's curve within its tolerances, or the edge is
    // a seam of the face (two parameter curves, one edge use asked for).
    Handle(Geom2d_Curve) pcurve;
};

struct OccEdgeData {
    TopoDS_Edge edge;  // forward: runs along its curve
    Handle(Geom_Curve) curve;
    double t0 = 0, t1 = 0;
    int body = -1;
    int local = -1;
    int start = -1, end = -1;  // vertices; -1 for a closed edge
    std::vector<int> faces;    // distinct
    std::vector<int> coedges;
};

struct OccVertexData {
    gp_Pnt point;
    int body = -1;
    int local = -1;
    std::vector<int> faces;
};

struct OccBodyData {
    std::vector<int> faces, edges, vertices;
    int openEdges = 0;
};

// The highest derivative order the host asks for.
constexpr int kMaxDerivativeOrder = 6;

struct ProjectionSetups;    // a thread's projections and extremum searches (OccGeometry.cpp)
struct SurfaceEvaluations;  // a thread's surface evaluators (OccSurface.cpp)

// The tables of one document.
struct OccTopology {
    double scale = 0.001;  // metres per model unit
    // scale^(1 - k), the factor taking a k-th derivative from model to host units, for k from 0
    // to kMaxDerivativeOrder (pow costs as much as evaluating a plane).
    double factors[kMaxDerivativeOrder + 1] = {};
    std::vector<OccBodyData> bodies;
    std::vector<OccFaceData> faces;
    std::vector<OccLoopData> loops;
    std::vector<OccCoEdgeData> coedges;
    std::vector<OccEdgeData> edges;
    std::vector<OccVertexData> vertices;
    // What each thread keeps for the document's queries, released with the document.
    std::unique_ptr<PerThreadState<ProjectionSetups>> projections =
        std::make_unique<PerThreadState<ProjectionSetups>>();
    std::unique_ptr<PerThreadState<SurfaceEvaluations>> evaluations =
        std::make_unique<PerThreadState<SurfaceEvaluations>>();
};

// Builds the tables of a prepared shape (split, with curves and a triangulation).
OccTopology BuildOccTopology(const TopoDS_Shape& shape, double scale);

// Entity ids per (kind, entity, key), shared by all threads.
class EntityIdTable {
public:
    LONG Get(int kind, int index, LONG key, bool* isSet) const;
    void Set(int kind, int index, LONG key, LONG id);

private:
    static uint64_t Slot(int kind, int index, LONG key) {
        return (uint64_t(kind) << 60) | (uint64_t(uint32_t(index) & 0x0fffffffu) << 32) |
               uint32_t(key);
    }
    mutable std::shared_mutex mutex_;
    std::unordered_map<uint64_t, LONG> ids_;
};

class OccDocument;

// The host objects; `index` is the entity's position in its topology table.
class OccBody;
class OccFace;
class OccLoop;
class OccCoEdge;
class OccEdge;
class OccVertex;
class OccCurve;
class OccSurface;

class OccDocument final : public CForgeDocument, public IForgePartDoc {
public:
    OccDocument(OccTopology topology);
    ~OccDocument() override;

    const OccTopology& Topology() const { return topo_; }
    double Scale() const { return topo_.scale; }
    EntityIdTable& Ids() { return ids_; }

    OccBody* Body(int i) const;
    OccFace* Face(int i) const;
    OccLoop* Loop(int i) const;
    OccCoEdge* CoEdge(int i) const;
    OccEdge* Edge(int i) const;
    OccVertex* Vertex(int i) const;
    OccCurve* Curve(int i) const;
    OccSurface* Surface(int i) const;
    // The host objects of a list of indices.
    std::vector<OccFace*> Faces(const std::vector<int>& indices) const;
    std::vector<OccEdge*> Edges(const std::vector<int>& indices) const;
    // The face behind an interface pointer of this document, or -1.
    int FaceIndexOf(IForgeFace* face) const;

    // IUnknown (the document's) and IForgePartDoc
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return CForgeDocument::AddRef(); }
    ULONG Release() override { return CForgeDocument::Release(); }
    HRESULT GetBodyCount(LONG* count) override;
    HRESULT GetBodies(LONG count, IForgeBody** bodies) override;
    HRESULT EnumBodies(IForgeEnumBodies** bodies) override;

protected:
    IDispatch* FindBodyEntity(const PersistKey& key) override;

private:
    OccTopology topo_;
    EntityIdTable ids_;
    struct Objects;
    std::unique_ptr<Objects> objects_;
};

// Entity kinds of the id table (also the persistent-reference kinds).
enum : int { ID_BODY = KEY_BODY, ID_FACE = KEY_FACE, ID_EDGE = KEY_EDGE, ID_VERTEX = KEY_VERTEX };

// The shared side of the entities that carry ids.
template <class I, int Kind>
class OccIdEntity : public DocObject<I> {
public:
    OccIdEntity(OccDocument* doc, int index) : DocObject<I>(doc), doc_(doc), index_(index) {}
    int Index() const { return index_; }
    OccDocument* Doc() const { return doc_; }

    HRESULT GetEntityId(LONG key, LONG which, LONG* id, VARIANT_BOOL* isSet) override {
        if (!id) return E_POINTER;
        if (which != FORGE_ID_STORED) return E_INVALIDARG;
        bool set = false;
        *id = doc_->Ids().Get(Kind, index_, key, &set);
        if (isSet) *isSet = ToVariantBool(set);
        return S_OK;
    }
    HRESULT SetEntityId(LONG key, LONG id) override {
        doc_->Ids().Set(Kind, index_, key, id);
        return S_OK;
    }

private:
    OccDocument* doc_;
    int index_;
};

class OccBody final : public OccIdEntity<IForgeBody, ID_BODY> {
public:
    using OccIdEntity::OccIdEntity;
    bool GetPersistKey(PersistKey* key) const override;
    HRESULT GetFaceCount(LONG* count) override;
    HRESULT GetFaces(LONG count, IForgeFace** faces) override;
    HRESULT EnumFaces(IForgeEnumFaces** faces) override;
    HRESULT GetEdgeCount(LONG* count) override;
    HRESULT GetEdges(LONG count, IForgeEdge** edges) override;
    HRESULT GetVertexCount(LONG* count) override;
    HRESULT GetVertices(LONG count, IForgeVertex** vertices) override;
    HRESULT GetOpenEdgeCount(LONG* count) override;
    HRESULT GetPointIdBase(LONG* base) override;
    HRESULT SetMeshed(VARIANT_BOOL meshed) override;
    HRESULT GetMeshed(VARIANT_BOOL* meshed) override;

private:
    const OccBodyData& Data() const;
    std::atomic<bool> meshed_{false};
};

class OccFace final : public OccIdEntity<IForgeFace, ID_FACE> {
public:
    using OccIdEntity::OccIdEntity;
    const OccFaceData& Data() const;
    bool GetPersistKey(PersistKey* key) const override;
    HRESULT GetSense(VARIANT_BOOL* reversed) override;
    HRESULT GetSurface(IForgeSurface** surface) override;
    HRESULT GetBody(IForgeBody** body) override;
    HRESULT GetLoopCount(LONG* count) override;
    HRESULT GetLoops(LONG count, IForgeLoop** loops) override;
    HRESULT EnumLoops(IForgeEnumLoops** loops) override;
    HRESULT GetEdgeCount(LONG* count) override;
    HRESULT GetEdges(LONG count, IForgeEdge** edges) override;
    HRESULT GetBox(double* box) override;
    HRESULT GetEnclosingBox(double* box) override;
    HRESULT GetUVBounds(double* uv) override;
    HRESULT GetArea(double* area) override;
    HRESULT GetParametersAtPoint(const double* point, double* uv) override;
    HRESULT ProjectPointOnSurface(const double* point, double* result) override;
    HRESULT GetClosestPoint(const double* point, double* result) override;
    HRESULT IntersectRay(IForgeMathPoint* origin, IForgeMathVector* direction,
                         IForgeMathPoint** hit) override;
    HRESULT CompareWith(IForgeFace* other, double tolerance, LONG* result) override;
    HRESULT GetTessellationTriangleCount(LONG* count) override;
    HRESULT GetTessellationTriangles(LONG count, float* xyz) override;
    // The points that stand for the face when it is compared with another, worked out on
    // first use (a face meets many others in a model's comparisons).
    const std::vector<gp_Pnt>& Samples() const;

private:
    mutable std::once_flag samplesOnce_;
    mutable std::vector<gp_Pnt> samples_;
};

class OccLoop final : public DocObject<IForgeLoop> {
public:
    OccLoop(OccDocument* doc, int index) : DocObject(doc), doc_(doc), index_(index) {}
    HRESULT IsOuter(VARIANT_BOOL* outer) override;
    HRESULT GetFace(IForgeFace** face) override;
    HRESULT GetCoEdgeCount(LONG* count) override;
    HRESULT GetCoEdges(LONG count, IForgeCoEdge** coedges) override;
    HRESULT EnumCoEdges(IForgeEnumCoEdges** coedges) override;
    HRESULT GetEdgeCount(LONG* count) override;
    HRESULT GetEdges(LONG count, IForgeEdge** edges) override;

private:
    std::vector<OccCoEdge*> CoEdges() const;
    OccDocument* doc_;
    int index_;
};

class OccCoEdge final : public DocObject<IForgeCoEdge> {
public:
    OccCoEdge(OccDocument* doc, int index) : DocObject(doc), doc_(doc), index_(index) {}
    HRESULT GetEdge(IForgeEdge** edge) override;
    HRESULT GetLoop(IForgeLoop** loop) override;
    HRESULT GetSense(VARIANT_BOOL* sense) override;

private:
    OccDocument* doc_;
    int index_;
};

class OccEdge final : public OccIdEntity<IForgeEdge, ID_EDGE> {
public:
    using OccIdEntity::OccIdEntity;
    const OccEdgeData& Data() const;
    bool GetPersistKey(PersistKey* key) const override;
    HRESULT GetSenseOnFace(IForgeFace* face, VARIANT_BOOL* sense) override;
    HRESULT GetCurve(IForgeCurve** curve) override;
    HRESULT GetStartVertex(IForgeVertex** vertex) override;
    HRESULT GetEndVertex(IForgeVertex** vertex) override;
    HRESULT GetTwoAdjacentFaces(IForgeFace** first, IForgeFace** second) override;
    HRESULT GetCurveParams(double* record) override;
    HRESULT Evaluate(double t, LONG derivatives, double* values) override;
    HRESULT GetClosestPoint(const double* point, double* result) override;
    HRESULT GetParametersOnFace(IForgeFace* face, double t, double* uv) override;
};

class OccVertex final : public OccIdEntity<IForgeVertex, ID_VERTEX> {
public:
    using OccIdEntity::OccIdEntity;
    bool GetPersistKey(PersistKey* key) const override;
    HRESULT GetPoint(double* xyz) override;
    HRESULT GetAdjacentFaceCount(LONG* count) override;
    HRESULT GetAdjacentFaces(LONG count, IForgeFace** faces) override;
};

class OccCurve final : public DocObject<IForgeCurve> {
public:
    OccCurve(OccDocument* doc, int edge) : DocObject(doc), doc_(doc), edge_(edge) {}
    HRESULT GetLength(double t0, double t1, double* length) override;
    HRESULT Evaluate(double t, LONG derivatives, double* values) override;
    HRESULT GetClosestPoint(const double* point, double* result) override;

private:
    OccDocument* doc_;
    int edge_;
};

class OccSurface final : public DocObject<IForgeSurface> {
public:
    OccSurface(OccDocument* doc, int face) : DocObject(doc), doc_(doc), face_(face) {}
    HRESULT GetParameterization(ForgeSurfaceParameterization* record) override;
    HRESULT Evaluate(double u, double v, LONG nu, LONG nv, double* values) override;
    HRESULT GetKindCodeCount(LONG* count) override;
    HRESULT GetKindCode(LONG index, LONG* code) override;

private:
    OccDocument* doc_;
    int face_;
};

}  // namespace forge_internal
