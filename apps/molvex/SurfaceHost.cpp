#include "SurfaceHost.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_DataMapOfShapeReal.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "cad/internal/ShapeImprint.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeEntityId.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgePartDoc.h"
#include "forge/OccForge.h"
#include "geoweave/IGES_GUI.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/ThreadBudget.h"

namespace {

using host_entities::EdgesOf;
using host_entities::FacesOf;
using host_entities::ListOf;
using host_entities::NumberOf;

constexpr double kMetresPerMillimetre = 0.001;
// The objects' meshing settings this host gives (see CSurfaceHost::Mesh).
constexpr int kGlobalSizeWithCurvature = 2;
constexpr double kMinimumSizeRatio = 0.25;
constexpr double kDefaultGradation = 1.2;

// A point of the face: the face's point nearest to the centre of its box.
bool SampleOf(IForgeFace* face, double* p) {
    double box[6], q[5];
    if (face->GetBox(box) != S_OK) return false;
    const double c[3] = {0.5 * (box[0] + box[3]), 0.5 * (box[1] + box[4]), 0.5 * (box[2] + box[5])};
    if (face->GetClosestPoint(c, q) != S_OK) return false;
    std::copy(q, q + 3, p);
    return true;
}

// True when `p` lies within `tolerance` (metres) of the face.
bool OnFace(IForgeFace* face, const double* p, double tolerance) {
    double q[5];
    if (face->GetClosestPoint(p, q) != S_OK) return false;
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= tolerance;
}

// True when the faces' boxes, widened by `tolerance`, meet.
bool BoxesMeet(IForgeFace* a, IForgeFace* b, double tolerance) {
    double x[6], y[6];
    if (a->GetBox(x) != S_OK || b->GetBox(y) != S_OK) return false;
    for (int k = 0; k < 3; ++k)
        if (x[k] > y[k + 3] + tolerance || y[k] > x[k + 3] + tolerance) return false;
    return true;
}

// Face a touches face b: they coincide, or a point of either lies on the other.
bool Touches(IForgeFace* a, IForgeFace* b, double tolerance) {
    if (!BoxesMeet(a, b, tolerance)) return false;
    LONG same = FORGE_FACES_DIFFER;
    if (a->CompareWith(b, tolerance, &same) == S_OK && same == FORGE_FACES_COINCIDE) return true;
    double p[3];
    return (SampleOf(a, p) && OnFace(b, p, tolerance)) ||
           (SampleOf(b, p) && OnFace(a, p, tolerance));
}

template <class T>
void SetNumber(T* entity, long key, LONG number) {
    entity->SetEntityId(static_cast<LONG>(key), number);
}

GHashTable* NewIntTable() { return g_hash_table_new(g_direct_hash, g_direct_equal); }

// "1, 2 and 3" for the bodies at positions 0, 1 and 2.
std::string BodyList(const std::vector<int>& positions) {
    std::string out;
    for (size_t m = 0; m < positions.size(); ++m) {
        if (m > 0) out += m + 1 == positions.size() ? " and " : ", ";
        out += std::to_string(positions[m] + 1);
    }
    return out;
}

// Counts the solids, the shells outside solids and the faces outside shells of `shape`.
void CountContents(const TopoDS_Shape& shape, int counts[3]) {
    switch (shape.ShapeType()) {
        case TopAbs_SOLID:
            ++counts[0];
            return;
        case TopAbs_SHELL:
            ++counts[1];
            return;
        case TopAbs_FACE:
            ++counts[2];
            return;
        case TopAbs_COMPOUND:
        case TopAbs_COMPSOLID:
            for (TopoDS_Iterator it(shape); it.More(); it.Next()) CountContents(it.Value(), counts);
            return;
        default:
            return;
    }
}

// "2 solids, 1 shell and 75 free faces": what the objects' shapes hold.
std::string Contents(const std::vector<TopoDS_Shape>& shapes) {
    int counts[3] = {0, 0, 0};
    for (const TopoDS_Shape& shape : shapes) CountContents(shape, counts);
    const char* names[3][2] = {
        {"solid", "solids"}, {"shell", "shells"}, {"free face", "free faces"}};
    std::vector<std::string> parts;
    for (int k = 0; k < 3; ++k)
        if (counts[k] > 0)
            parts.push_back(std::to_string(counts[k]) + " " + names[k][counts[k] == 1 ? 0 : 1]);
    if (counts[0] == 0) parts.push_back(parts.empty() ? "nothing to mesh" : "no solid");
    std::string out;
    for (size_t m = 0; m < parts.size(); ++m) {
        if (m > 0) out += m + 1 == parts.size() ? " and " : ", ";
        out += parts[m];
    }
    return out;
}

// The refusal of a file whose bodies, `shapes`, are all open.
std::string NoClosedBody(const std::vector<TopoDS_Shape>& shapes) {
    return "it holds " + Contents(shapes) +
           "; molvex surface meshes closed bodies (solids), not free faces or shells";
}

// Counts the edges of shape whose number of faces passes `wanted` (a seam bounds its face
// twice; degenerate edges bound nothing) and puts the middle of the first in `at`.
template <class Wanted>
int CountEdges(const TopoDS_Shape& shape, Wanted wanted, double at[3]) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int count = 0;
    for (int i = 1; i <= faces.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(faces.FindKey(i));
        if (BRep_Tool::Degenerated(edge) || !wanted(faces(i).Extent())) continue;
        if (count++ > 0) continue;
        BRepAdaptor_Curve curve(edge);
        const gp_Pnt middle = curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
        at[0] = middle.X(), at[1] = middle.Y(), at[2] = middle.Z();
    }
    return count;
}

}  // namespace

CSurfaceHost::CSurfaceHost() {
    app_.Attach(CForgeHostApp::Create());
    key_ = app_->RegisterAddIn(L"molvex");
}

CSurfaceHost::~CSurfaceHost() {
    Unbind();
    if (entityTable_ != nullptr) {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, entityTable_);
        while (g_hash_table_iter_next(&it, &key, &value))
            delete static_cast<HostBodyEntityRecord*>(value);
        g_hash_table_destroy(entityTable_);
    }
    for (GHashTable* t : ownedTables_) g_hash_table_destroy(t);
    if (listedFaces_ != nullptr) g_hash_table_destroy(listedFaces_);
    for (GHashTable* t : groupTables_) g_hash_table_destroy(t);
    // The process keeps the application bound by SetHalyard until it is replaced.
    IGES_GUI().SetHalyard(nullptr, 0);
}

bool CSurfaceHost::Prepare(CArray<CSurfaceData*>& objects, std::string* error) {
    const int n = objects.GetSize();
    for (int i = 0; i < n; ++i) {
        const int s = objects[i]->m_ShapeIndex;
        if (s < 0 || s >= ObjectShapeTable.GetSize()) {
            if (error) *error = "object " + std::to_string(i + 1) + " has no CAD shape";
            return false;
        }
    }

    // 1. Groups of touching bodies: coincident groups first, then one id per lone body.
    IGES_GUI gui;
    std::vector<int> labels;
    gui.CheckShapeGroup(objects, labels, kContactTolerance);
    int groups = NumberGroups(labels);

    // 2. One document over the objects' shapes, in object order, the bodies of each
    // coincident group imprinted on one another; bodies the imprint finds sharing no face
    // with another leave their groups. Should the document not present an imprinted body face
    // for face, it is made again over the shapes as loaded.
    const std::vector<int> apart = ImprintGroups(objects, groups);
    if (!apart.empty()) {
        for (int i : apart) labels[static_cast<size_t>(i)] = -1;
        groups = NumberGroups(labels);
    }
    const int next = n == 0 ? 0 : *std::max_element(groupOf_.begin(), groupOf_.end()) + 1;
    if (!MakeDocument(objects, error)) return false;
    if (!ImprintsMatchDocument()) {
        warnings_.push_back(
            "touching bodies are meshed without imprinting their contacts: the CAD model "
            "does not present the imprinted bodies face for face");
        imprints_.clear();
        if (!MakeDocument(objects, error)) return false;
    }
    app_->SetActiveDocument(document_.p());

    // 3. Bodies, their group tables and the objects' bindings.
    for (int g = 0; g < groups; ++g) groupTables_.push_back(NewIntTable());
    for (size_t i = 0; i < bodies_.size(); ++i) {
        SetNumber(bodies_[i].p(), key_, static_cast<LONG>(i + 1));
        if (groupOf_[i] < CoincidentGroupCount())
            g_hash_table_insert(groupTables_[static_cast<size_t>(groupOf_[i])],
                                GINT_TO_POINTER(static_cast<int>(i) + 1), bodies_[i].p());
        objects[static_cast<int>(i)]->m_HostBodyIndex = static_cast<int32_t>(i);
        objects[static_cast<int>(i)]->m_GroupNumber = groupOf_[i];
    }
    groupIds_.clear();
    for (int g = 0; g < next; ++g) groupIds_.push_back(g);

    // 4. Entity numbers, the faces bodies touch each other on, the body entity table.
    NumberEntities();
    ListTouchingFaces();
    BuildEntityTable();
    return true;
}

int CSurfaceHost::NumberGroups(const std::vector<int>& labels) {
    const size_t n = labels.size();
    std::vector<int> members(n, 0);
    for (int label : labels)
        if (label >= 0 && static_cast<size_t>(label) < n) ++members[static_cast<size_t>(label)];
    std::vector<int> idOfLabel(n, -1);
    int groups = 0;
    groupOf_.assign(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const int label = labels[i];
        if (label < 0 || members[static_cast<size_t>(label)] < 2) continue;
        if (idOfLabel[static_cast<size_t>(label)] == -1)
            idOfLabel[static_cast<size_t>(label)] = groups++;
        groupOf_[i] = idOfLabel[static_cast<size_t>(label)];
    }
    int next = groups;
    for (int& g : groupOf_)
        if (g == -1) g = next++;
    return groups;
}

std::vector<int> CSurfaceHost::ImprintGroups(CArray<CSurfaceData*>& objects, int groups) {
    imprints_.clear();
    imprints_.resize(groupOf_.size());
    // The groups side by side within the job's threads: each reads its own bodies' shapes and
    // writes its members' imprints, its own warning (shown in group order) and its own list of
    // the bodies that leave it.
    std::vector<std::string> failures(static_cast<size_t>(groups));
    std::vector<std::vector<int>> apart(static_cast<size_t>(groups));
    RunSideBySide(static_cast<unsigned int>(groups), [&](unsigned int g) {
        std::vector<int> members;
        std::vector<TopoDS_Shape> shapes;
        for (size_t i = 0; i < groupOf_.size(); ++i) {
            if (groupOf_[i] != static_cast<int>(g)) continue;
            members.push_back(static_cast<int>(i));
            // Closed faces split as the document splits them, so that faces keep their places.
            shapes.push_back(cad_internal::SplitClosedFaces(
                ObjectShapeTable[objects[static_cast<int>(i)]->m_ShapeIndex]));
        }
        std::vector<cad_internal::ImprintedBody> imprinted;
        std::vector<int> overlapping;
        std::string why;
        const auto sayOverlapping = [&] {
            if (overlapping.empty()) return;
            std::sort(overlapping.begin(), overlapping.end());
            failures[g] = "the contacts of " +
                          std::string(overlapping.size() == 1 ? "body " : "bodies ") +
                          BodyList(overlapping) + " are not imprinted (" +
                          (overlapping.size() == 1 ? "it shares" : "they share") +
                          " volume with other bodies of the group): each is meshed alone";
        };
        for (;;) {
            if (!cad_internal::ImprintTouchingBodies(shapes, kContactTolerance, &imprinted, &why)) {
                failures[g] = "the contacts of touching bodies " + BodyList(members) +
                              " are not imprinted (" + why +
                              "); faces that only partly overlap may not mesh conformally";
                return;
            }
            // A body that shares no face with another only touches it at points or along
            // lines (a ball in its race): there is no contact to discretise once for both
            // sides, and the fuse's cuts at such touches leave faces no mesh closes. A body
            // left out (it shares volume with another) has no contact face either. Each is
            // meshed alone, and the others imprinted again without them.
            std::vector<size_t> alone;
            for (size_t m = 0; m < imprinted.size(); ++m) {
                const std::vector<bool>& contact = imprinted[m].contactFace;
                if (imprinted[m].shape.IsNull()) overlapping.push_back(members[m]);
                if (std::find(contact.begin(), contact.end(), true) == contact.end())
                    alone.push_back(m);
            }
            if (alone.empty()) break;
            for (auto k = alone.rbegin(); k != alone.rend(); ++k) {
                apart[g].push_back(members[*k]);
                members.erase(members.begin() + static_cast<std::ptrdiff_t>(*k));
                shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(*k));
            }
            if (members.size() < 2) {
                apart[g].insert(apart[g].end(), members.begin(), members.end());
                sayOverlapping();
                return;
            }
        }
        for (size_t m = 0; m < members.size(); ++m)
            imprints_[static_cast<size_t>(members[m])] = std::move(imprinted[m]);
        sayOverlapping();
    });
    for (const std::string& failure : failures)
        if (!failure.empty()) warnings_.push_back(failure);
    std::vector<int> out;
    for (const std::vector<int>& bodies : apart)
        out.insert(out.end(), bodies.begin(), bodies.end());
    std::sort(out.begin(), out.end());
    return out;
}

bool CSurfaceHost::MakeDocument(CArray<CSurfaceData*>& objects, std::string* error) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    // The import measured each face's area; the document takes those of the faces it keeps
    // as they are rather than integrating them again (imprinted bodies have new faces).
    TopTools_DataMapOfShapeReal areas;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CSurfaceData* o = objects[i];
        const cad_internal::ImprintedBody* imprint = ImprintOf(static_cast<size_t>(i));
        builder.Add(compound,
                    imprint != nullptr ? imprint->shape : ObjectShapeTable[o->m_ShapeIndex]);
        if (imprint != nullptr || o->m_ShapeIndex >= ObjectFaceMapTable.GetSize()) continue;
        const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[o->m_ShapeIndex];
        if (faces.Extent() != o->m_FaceAreaList.GetSize()) continue;
        for (int f = 1; f <= faces.Extent(); ++f) areas.Bind(faces(f), o->m_FaceAreaList[f - 1]);
    }
    OccForgeOptions options{0.001, true, GetThreadBudget()};
    options.knownAreas = &areas;
    std::string why;
    document_.Release();
    document_.Attach(CreateOccForgeDocument(compound, options, &why));
    if (!document_) {
        if (error) *error = "the CAD model cannot be handed to the mesher: " + why;
        return false;
    }
    CComPtr<IForgePartDoc> part;
    ForgeQuery(static_cast<IForgeDoc*>(document_.p()), &part);
    bodies_ = ListOf<IForgeBody>(part.p(), &IForgePartDoc::GetBodyCount, &IForgePartDoc::GetBodies);
    if (static_cast<int>(bodies_.size()) != objects.GetSize()) {
        // Free faces and shells come apart into bodies of their own: say what the file holds.
        if (error) *error = HoldsNoClosedBody(objects);
        return false;
    }
    return true;
}

bool CSurfaceHost::ImprintsMatchDocument() const {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        const cad_internal::ImprintedBody* imprint = ImprintOf(i);
        if (imprint != nullptr && FacesOf(bodies_[i].p()).size() != imprint->faceOrigin.size())
            return false;
    }
    return true;
}

const cad_internal::ImprintedBody* CSurfaceHost::ImprintOf(size_t body) const {
    return body < imprints_.size() && !imprints_[body].shape.IsNull() ? &imprints_[body] : nullptr;
}

void CSurfaceHost::NumberEntities() {
    // Faces of a coincident group run over its bodies in the group table's order, as the
    // engine numbers them again; a lone body's faces and edges run from 1.
    for (GHashTable* group : groupTables_) {
        LONG face = 0;
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, group);
        while (g_hash_table_iter_next(&it, &key, &value))
            for (const auto& f : FacesOf(static_cast<IForgeBody*>(value)))
                SetNumber(f.p(), key_, ++face);
    }
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (groupOf_[i] < CoincidentGroupCount()) continue;
        LONG n = 0;
        for (const auto& f : FacesOf(bodies_[i].p())) SetNumber(f.p(), key_, ++n);
        n = 0;
        for (const auto& e : EdgesOf(bodies_[i].p())) SetNumber(e.p(), key_, ++n);
    }
}

void CSurfaceHost::ListTouchingFaces() {
    listedFaces_ = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr,
                                         reinterpret_cast<GDestroyNotify>(g_hash_table_destroy));
    // Bodies grouped as touching may only come within the contact tolerance of each other:
    // faces are listed only where they are one shared face.
    const double tolerance = kSharedFaceTolerance * kMetresPerMillimetre;
    for (size_t a = 0; a < bodies_.size(); ++a) {
        if (groupOf_[a] >= CoincidentGroupCount()) continue;
        GHashTable* listed = NewIntTable();
        const cad_internal::ImprintedBody* imprint = ImprintOf(a);
        // A body left out of its group's imprint shares volume with another: no face of it
        // lies on a face of another, and it is meshed as if alone.
        bool leftOut = false;
        for (size_t b = 0; b < bodies_.size() && imprint == nullptr && !leftOut; ++b)
            leftOut = groupOf_[b] == groupOf_[a] && ImprintOf(b) != nullptr;
        const auto faces = FacesOf(bodies_[a].p());
        for (size_t f = 0; f < faces.size() && !leftOut; ++f) {
            IForgeFace* face = faces[f].p();
            bool touching = false;
            if (imprint != nullptr) {
                // The imprint knows its contacts exactly; a face that only borders one (the
                // rest of a face the contact was cut from) is not listed.
                touching = imprint->contactFace[f];
            } else {
                for (size_t b = 0; b < bodies_.size() && !touching; ++b) {
                    if (b == a || groupOf_[b] != groupOf_[a]) continue;
                    for (const auto& other : FacesOf(bodies_[b].p()))
                        if (Touches(face, other.p(), tolerance)) {
                            touching = true;
                            break;
                        }
                }
            }
            if (touching) g_hash_table_insert(listed, GINT_TO_POINTER(NumberOf(face, key_)), face);
        }
        g_hash_table_insert(listedFaces_, GINT_TO_POINTER(static_cast<int>(a) + 1), listed);
    }
}

void CSurfaceHost::BuildEntityTable() {
    // Object face k is the body's k-th face as loaded; a mesh face tagged with the number of
    // a host face goes back to the object face it is (part of) after meshing. An imprinted
    // body's faces are parts of the loaded ones: object face k lists every part.
    entityTable_ = NewIntTable();
    for (size_t i = 0; i < bodies_.size(); ++i) {
        auto* record = new HostBodyEntityRecord;
        record->FaceTables = NewIntTable();
        record->EdgeTables = NewIntTable();
        record->FaceTagTable = NewIntTable();
        ownedTables_.insert(ownedTables_.end(),
                            {record->FaceTables, record->EdgeTables, record->FaceTagTable});
        const cad_internal::ImprintedBody* imprint = ImprintOf(i);
        const auto faces = FacesOf(bodies_[i].p());
        for (size_t f = 0; f < faces.size(); ++f) {
            const int k = imprint == nullptr ? static_cast<int>(f) + 1 : imprint->faceOrigin[f] + 1;
            if (k < 1) continue;  // no loaded face holds it
            const LONG number = NumberOf(faces[f].p(), key_);
            auto* hosts = static_cast<GHashTable*>(
                g_hash_table_lookup(record->FaceTables, GINT_TO_POINTER(k)));
            if (hosts == nullptr) {
                hosts = NewIntTable();
                ownedTables_.push_back(hosts);
                g_hash_table_insert(record->FaceTables, GINT_TO_POINTER(k), hosts);
            }
            g_hash_table_insert(hosts, GINT_TO_POINTER(number), faces[f].p());
            GHashTable* tags = NewIntTable();
            ownedTables_.push_back(tags);
            g_hash_table_add(tags, GINT_TO_POINTER(k));
            g_hash_table_insert(record->FaceTagTable, GINT_TO_POINTER(number), tags);
        }
        // Edges in the body's own order: the imprint's new edges belong to no loaded edge, and
        // this host hands no edge sizes over.
        int k = 0;
        for (const auto& edge : EdgesOf(bodies_[i].p())) {
            ++k;
            GHashTable* hosts = NewIntTable();
            ownedTables_.push_back(hosts);
            g_hash_table_insert(hosts, GINT_TO_POINTER(NumberOf(edge.p(), key_)), edge.p());
            g_hash_table_insert(record->EdgeTables, GINT_TO_POINTER(k), hosts);
        }
        g_hash_table_insert(entityTable_, GINT_TO_POINTER(static_cast<int>(i) + 1), record);
    }
}

std::vector<IForgeFace*> CSurfaceHost::ListedFaces(int index) const {
    std::vector<IForgeFace*> out;
    GHashTable* listed = listedFaces_ == nullptr ? nullptr
                                                 : static_cast<GHashTable*>(g_hash_table_lookup(
                                                       listedFaces_, GINT_TO_POINTER(index + 1)));
    if (listed == nullptr) return out;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, listed);
    while (g_hash_table_iter_next(&it, &key, &value))
        out.push_back(static_cast<IForgeFace*>(value));
    return out;
}

namespace {

// A box corner this far out is the box of something without geometry (Open CASCADE's open
// box), not a coordinate.
constexpr double kUnboundedBox = 1e99;
// Faces narrower than this share of their body's box diagonal have no area to speak of.
constexpr double kSliverShare = 1e-6;

// True when the box of `shape` is unbounded (or it has no geometry to bound).
bool Unbounded(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsVoid()) return false;
    double c[6];
    box.Get(c[0], c[1], c[2], c[3], c[4], c[5]);
    for (double v : c)
        if (!(std::fabs(v) < kUnboundedBox)) return true;
    return false;
}

// Counts the body's edges and faces whose own box is unbounded: entities the file's damage
// left without a bounded curve or surface.
void CountEmptyEntities(const TopoDS_Shape& shape, CSurfaceHost::BodyExtent& e) {
    TopTools_IndexedMapOfShape edges, faces;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    for (int k = 1; k <= edges.Extent(); ++k) e.unboundedEdges += Unbounded(edges(k)) ? 1 : 0;
    for (int k = 1; k <= faces.Extent(); ++k) e.unboundedFaces += Unbounded(faces(k)) ? 1 : 0;
}

// Measures the faces of `shape` into `e`: their count, the smallest box diagonal over the faces
// with a bounded box (0 when none has one) and the narrowest width (0 when none has one).
void MeasureFaces(const TopoDS_Shape& shape, CSurfaceHost::BodyExtent& e) {
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    e.faces = faces.Extent();
    const double* b = e.box;
    const double bodyDiagonal = std::hypot(b[3] - b[0], b[4] - b[1], b[5] - b[2]);
    double smallest = 0.0, narrowest = 0.0;
    for (int k = 1; k <= faces.Extent(); ++k) {
        Bnd_Box box;
        BRepBndLib::Add(faces(k), box);
        const double diagonal = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
        if (!(diagonal > 0.0 && diagonal < kUnboundedBox)) continue;
        smallest = smallest > 0.0 ? std::min(smallest, diagonal) : diagonal;
        // Twice the area over the perimeter: a strip's width, a disc's radius.
        GProp_GProps area, perimeter;
        BRepGProp::SurfaceProperties(faces(k), area);
        BRepGProp::LinearProperties(faces(k), perimeter);
        if (!(perimeter.Mass() > 0.0)) continue;
        const double width = 2.0 * std::fabs(area.Mass()) / perimeter.Mass();
        if (!(width >= kSliverShare * bodyDiagonal) || !std::isfinite(width)) continue;
        narrowest = narrowest > 0.0 ? std::min(narrowest, width) : width;
    }
    e.smallestFace = smallest;
    e.narrowestFace = narrowest;
}

}  // namespace

std::string CSurfaceHost::HoldsNoClosedBody(CArray<CSurfaceData*>& objects) {
    std::vector<TopoDS_Shape> shapes;
    for (int i = 0; i < objects.GetSize(); ++i)
        shapes.push_back(ObjectShapeTable[objects[i]->m_ShapeIndex]);
    return NoClosedBody(shapes);
}

std::string CSurfaceHost::RefusalOfOpenBodies(const std::vector<TopoDS_Shape>& bodies) {
    // The rule MeasureBodies' open edges give the run once the bodies are loaded.
    double at[3];
    const auto open = [&at](const TopoDS_Shape& body) {
        return CountEdges(
                   body, [](int n) { return n == 1; }, at) > 0;
    };
    if (bodies.empty() || !std::all_of(bodies.begin(), bodies.end(), open)) return "";
    return NoClosedBody(bodies);
}

std::vector<CSurfaceHost::BodyExtent> CSurfaceHost::MeasureBodies(
    const CArray<CSurfaceData*>& objects) {
    std::vector<BodyExtent> out(static_cast<size_t>(objects.GetSize()));
    for (int i = 0; i < objects.GetSize(); ++i) {
        const int s = objects[i]->m_ShapeIndex;
        if (s < 0 || s >= ObjectShapeTable.GetSize()) continue;
        const TopoDS_Shape& shape = ObjectShapeTable[s];
        BodyExtent& e = out[static_cast<size_t>(i)];
        // The import measured the body's area; imprinting splits its faces, not their area.
        e.area = objects[i]->m_Area;
        if (!(e.area > 0.0)) {
            GProp_GProps props;
            BRepGProp::SurfaceProperties(shape, props);
            e.area = std::fabs(props.Mass());
        }
        e.openEdges = CountEdges(
            shape, [](int n) { return n == 1; }, e.openAt);
        e.nonManifoldEdges = CountEdges(
            shape, [](int n) { return n > 2; }, e.nonManifoldAt);
        Bnd_Box box;
        BRepBndLib::Add(shape, box);
        if (box.IsVoid()) continue;
        double c[6];
        box.Get(c[0], c[1], c[2], c[3], c[4], c[5]);
        std::copy(c, c + 6, e.box);
        MeasureFaces(shape, e);
        for (int k = 0; k < 6; ++k) {
            if (!std::isfinite(c[k])) {
                e.farthest = std::numeric_limits<double>::infinity();
                e.axis = k % 3;
                break;
            }
            if (std::fabs(c[k]) > std::fabs(e.farthest)) {
                e.farthest = c[k];
                e.axis = k % 3;
            }
        }
        if (!(std::fabs(e.farthest) < kUnboundedBox)) CountEmptyEntities(shape, e);
    }
    return out;
}

bool CSurfaceHost::Mesh(CArray<CSurfaceData*>& objects, const std::vector<double>& sizes,
                        CView* view, const std::vector<double>& least,
                        const std::vector<int>* only) {
    double size = 0.0;  // the smallest, the facade's default for what has none
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* o = objects[i];
        o->m_MeshSize = sizes[static_cast<size_t>(i)];
        size = size > 0.0 ? std::min(size, o->m_MeshSize) : o->m_MeshSize;
        o->m_SizeMode = kGlobalSizeWithCurvature;
        o->m_MinSizeRatio = kMinimumSizeRatio;
        const size_t k = static_cast<size_t>(i);
        if (k < least.size() && least[k] > 0.0 && o->m_MeshSize > 0.0)
            o->m_MinSizeRatio = std::min(kMinimumSizeRatio, least[k] / o->m_MeshSize);
        if (o->m_Gradation <= 1.0) o->m_Gradation = kDefaultGradation;
    }
    IGES_GUI gui;
    gui.SetHalyard(app_.p(), key_);
    gui.SetFacetorInit(view);
    CArray<CComPtr<IForgeBody>> list, numbered;
    for (const auto& body : bodies_) {
        list.Add(body);
        numbered.Add(body);
    }
    gui.SetForgecadBodyData(list, numbered, entityTable_, true);
    CArray<GHashTable*> groups;
    for (GHashTable* t : groupTables_) groups.Add(t);
    gui.SetCoincidentGroupInformation(groups, listedFaces_);
    CArray<int> ids;
    for (int id : only != nullptr ? *only : groupIds_) ids.Add(id);
    gui.SetSelectGroupIds(ids);
    bound_ = true;

    double unused[6] = {};
    const bool done = gui.DoFacetor(objects, unused[0], unused[1], unused[2], unused[3], unused[4],
                                    unused[5], 0, 2, size, 0.0, 0, 2, size, 0.0, 0, 2, size, 0.0, 0,
                                    2, size, 0.0, 0, false, false, 0.0);
    Unbind();
    return done;
}

void CSurfaceHost::Unbind() {
    if (!bound_) return;
    IGES_GUI gui;
    gui.RemoveForgecadBodyData();
    gui.DeleteFacetorStop(0);
    CArray<GHashTable*> none;
    gui.SetCoincidentGroupInformation(none, nullptr);
    CArray<int> noIds;
    gui.SetSelectGroupIds(noIds);
    gui.SetFacetorInit(nullptr);
    bound_ = false;
}
