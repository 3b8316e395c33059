#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <BRepBndLib.hxx>
#include <BRepLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ShapeUpgrade_ShapeDivideClosed.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "internal/OccGeometry.h"

using namespace forge_internal;

namespace {

// True when a face or an edge of the shape is placed twice (an instance at two places): the
// one triangulation they share would be written by two tasks at once.
bool PlacesTwice(const TopoDS_Shape& shape) {
    for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE}) {
        TopTools_IndexedMapOfShape placed;  // one entry per sub-shape and placement
        TopExp::MapShapes(shape, kind, placed);
        std::unordered_set<const void*> seen;
        for (int i = 1; i <= placed.Extent(); ++i)
            if (!seen.insert(placed(i).TShape().get()).second) return true;
    }
    return false;
}

// Triangulates the shape on at most `threads` threads. Each face and each edge is meshed by
// one task alone, so the triangulation is the one a single thread makes.
void Triangulate(const TopoDS_Shape& shape, double deflection, unsigned int threads) {
    if (threads <= 1 || PlacesTwice(shape)) {
        BRepMesh_IncrementalMesh mesh(shape, deflection, false, 0.5, false);
        return;
    }
    // The mesher's parallel loops run on the arena's threads, the calling thread one of them.
    // An arena wider than the cores this process may use would only make the pool print a
    // warning on standard error.
    const int width = std::min(static_cast<int>(threads), tbb::info::default_concurrency());
    tbb::task_arena arena(width);
    arena.execute([&] { BRepMesh_IncrementalMesh mesh(shape, deflection, false, 0.5, true); });
}

// True when every face of the shape carries a triangulation.
bool EveryFaceTriangulated(const TopoDS_Shape& shape) {
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
        TopLoc_Location placement;
        if (BRep_Tool::Triangulation(TopoDS::Face(x.Current()), placement).IsNull()) return false;
    }
    return true;
}

// The shape the document presents: closed faces split, 3D curves on every edge and a
// triangulation made now, as the document's calls only read the shape afterwards. A shape whose
// faces all carry one (the host's display mesh) keeps it, also where it is coarser than this
// document's own would be: the host coarsened it where a face would have cost minutes.
TopoDS_Shape PrepareShape(const TopoDS_Shape& input, bool splitClosed, unsigned int threads) {
    TopoDS_Shape shape = input;
    if (splitClosed) {
        ShapeUpgrade_ShapeDivideClosed divide(shape);
        divide.SetNbSplitPoints(1);
        if (divide.Perform()) shape = divide.Result();
    }
    BRepLib::BuildCurves3d(shape);
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (!box.IsVoid() && !EveryFaceTriangulated(shape)) {
        const double size = std::sqrt(box.SquareExtent());
        Triangulate(shape, size > 0 ? 0.002 * size : 0.1, threads);
    }
    return shape;
}

}  // namespace

namespace forge_internal {

struct OccDocument::Objects {
    std::vector<std::unique_ptr<OccBody>> bodies;
    std::vector<std::unique_ptr<OccFace>> faces;
    std::vector<std::unique_ptr<OccLoop>> loops;
    std::vector<std::unique_ptr<OccCoEdge>> coedges;
    std::vector<std::unique_ptr<OccEdge>> edges;
    std::vector<std::unique_ptr<OccVertex>> vertices;
    std::vector<std::unique_ptr<OccCurve>> curves;
    std::vector<std::unique_ptr<OccSurface>> surfaces;
};

// Fills `list` with one object per table entry.
template <class T, class Table>
void MakeObjects(OccDocument* doc, const Table& table, std::vector<std::unique_ptr<T>>& list) {
    list.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) list.push_back(std::make_unique<T>(doc, int(i)));
}

OccDocument::OccDocument(OccTopology topology)
    : topo_(std::move(topology)), objects_(std::make_unique<Objects>()) {
    MakeObjects(this, topo_.bodies, objects_->bodies);
    MakeObjects(this, topo_.faces, objects_->faces);
    MakeObjects(this, topo_.loops, objects_->loops);
    MakeObjects(this, topo_.coedges, objects_->coedges);
    MakeObjects(this, topo_.edges, objects_->edges);
    MakeObjects(this, topo_.vertices, objects_->vertices);
    MakeObjects(this, topo_.edges, objects_->curves);
    MakeObjects(this, topo_.faces, objects_->surfaces);
}

OccDocument::~OccDocument() = default;

OccBody* OccDocument::Body(int i) const { return objects_->bodies[size_t(i)].get(); }
OccFace* OccDocument::Face(int i) const { return objects_->faces[size_t(i)].get(); }
OccLoop* OccDocument::Loop(int i) const { return objects_->loops[size_t(i)].get(); }
OccCoEdge* OccDocument::CoEdge(int i) const { return objects_->coedges[size_t(i)].get(); }
OccEdge* OccDocument::Edge(int i) const { return objects_->edges[size_t(i)].get(); }
OccVertex* OccDocument::Vertex(int i) const { return objects_->vertices[size_t(i)].get(); }
OccCurve* OccDocument::Curve(int i) const { return objects_->curves[size_t(i)].get(); }
OccSurface* OccDocument::Surface(int i) const { return objects_->surfaces[size_t(i)].get(); }

std::vector<OccFace*> OccDocument::Faces(const std::vector<int>& indices) const {
    std::vector<OccFace*> out;
    for (int i : indices) out.push_back(Face(i));
    return out;
}

std::vector<OccEdge*> OccDocument::Edges(const std::vector<int>& indices) const {
    std::vector<OccEdge*> out;
    for (int i : indices) out.push_back(Edge(i));
    return out;
}

int OccDocument::FaceIndexOf(IForgeFace* face) const {
    EntityBase* entity = AsEntity(face);
    if (!entity || entity->OwnerDocument() != this) return -1;
    auto* occ = dynamic_cast<OccFace*>(entity);
    return occ ? occ->Index() : -1;
}

HRESULT OccDocument::QueryInterface(REFIID iid, void** out) {
    return QueryFor<OccDocument, IForgeDoc, IForgeDocExtension, IForgeSelectionManager,
                    IForgePartDoc>(this, iid, out);
}

HRESULT OccDocument::GetBodyCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = LONG(topo_.bodies.size());
    return S_OK;
}

HRESULT OccDocument::GetBodies(LONG count, IForgeBody** bodies) {
    std::vector<OccBody*> list;
    for (const auto& b : objects_->bodies) list.push_back(b.get());
    return FillList(list, count, bodies);
}

HRESULT OccDocument::EnumBodies(IForgeEnumBodies** bodies) {
    std::vector<OccBody*> list;
    for (const auto& b : objects_->bodies) list.push_back(b.get());
    return MakeEnum(list, bodies);
}

IDispatch* OccDocument::FindBodyEntity(const PersistKey& key) {
    if (key.a < 0 || size_t(key.a) >= topo_.bodies.size()) return nullptr;
    const OccBodyData& body = topo_.bodies[size_t(key.a)];
    auto pick = [&](const std::vector<int>& list) {
        return key.b >= 0 && size_t(key.b) < list.size() ? list[size_t(key.b)] : -1;
    };
    switch (key.kind) {
        case KEY_BODY:
            return key.b == 0 ? Body(key.a) : nullptr;
        case KEY_FACE:
            return pick(body.faces) < 0 ? nullptr : Face(pick(body.faces));
        case KEY_EDGE:
            return pick(body.edges) < 0 ? nullptr : Edge(pick(body.edges));
        case KEY_VERTEX:
            return pick(body.vertices) < 0 ? nullptr : Vertex(pick(body.vertices));
        default:
            return nullptr;
    }
}

LONG EntityIdTable::Get(int kind, int index, LONG key, bool* isSet) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto it = ids_.find(Slot(kind, index, key));
    *isSet = it != ids_.end();
    return *isSet ? it->second : 0;
}

void EntityIdTable::Set(int kind, int index, LONG key, LONG id) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (id == 0)
        ids_.erase(Slot(kind, index, key));
    else
        ids_[Slot(kind, index, key)] = id;
}

}  // namespace forge_internal

CForgeDocument* CreateOccForgeDocument(const TopoDS_Shape& shape, const OccForgeOptions& options,
                                       std::string* error) {
    auto fail = [&](const char* why) -> CForgeDocument* {
        if (error) *error = why;
        return nullptr;
    };
    if (shape.IsNull()) return fail("no shape");
    if (!(options.metresPerUnit > 0) || !std::isfinite(options.metresPerUnit))
        return fail("the length unit must be positive");
    try {
        const TopoDS_Shape prepared =
            PrepareShape(shape, options.splitClosedFaces, options.threads);
        OccTopology topology = BuildOccTopology(prepared, options.metresPerUnit);
        if (options.knownAreas != nullptr) {
            for (OccFaceData& face : topology.faces) {
                if (const double* area = options.knownAreas->Seek(face.face)) face.area->Set(*area);
            }
        }
        return new OccDocument(std::move(topology));
    } catch (const Standard_Failure& failure) {
        return fail(failure.GetMessageString());
    }
}
