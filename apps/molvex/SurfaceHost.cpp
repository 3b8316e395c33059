#include "SurfaceHost.h"

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeEntityId.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgePartDoc.h"
#include "forge/OccForge.h"
#include "geoweave/IGES_GUI.h"
#include "surfacemesh/internal/HostEntities.h"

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
    // 1. One document over the objects' shapes, in object order.
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (int i = 0; i < objects.GetSize(); ++i) {
        const int s = objects[i]->m_ShapeIndex;
        if (s < 0 || s >= ObjectShapeTable.GetSize()) {
            if (error) *error = "object " + std::to_string(i + 1) + " has no CAD shape";
            return false;
        }
        builder.Add(compound, ObjectShapeTable[s]);
    }
    std::string why;
    document_.Attach(CreateOccForgeDocument(compound, {}, &why));
    if (!document_) {
        if (error) *error = "the CAD model cannot be handed to the mesher: " + why;
        return false;
    }
    CComPtr<IForgePartDoc> part;
    ForgeQuery(static_cast<IForgeDoc*>(document_.p()), &part);
    bodies_ = ListOf<IForgeBody>(part.p(), &IForgePartDoc::GetBodyCount, &IForgePartDoc::GetBodies);
    if (static_cast<int>(bodies_.size()) != objects.GetSize()) {
        if (error)
            *error = "the CAD model's " + std::to_string(bodies_.size()) +
                     " bodies do not match its " + std::to_string(objects.GetSize()) +
                     " objects (free faces or shells are not meshed by this command)";
        return false;
    }
    app_->SetActiveDocument(document_.p());

    // 2. Groups of touching bodies: coincident groups first, then one id per lone body.
    IGES_GUI gui;
    std::vector<int> labels;
    gui.CheckShapeGroup(objects, labels, kContactTolerance);
    std::vector<int> members(static_cast<size_t>(objects.GetSize()), 0);
    for (int label : labels)
        if (label >= 0 && label < static_cast<int>(members.size())) ++members[label];
    std::vector<int> idOfLabel(members.size(), -1);
    groupOf_.assign(bodies_.size(), -1);
    for (size_t i = 0; i < bodies_.size(); ++i) {
        const int label = labels[i];
        if (label < 0 || members[label] < 2) continue;
        if (idOfLabel[label] == -1) {
            idOfLabel[label] = static_cast<int>(groupTables_.size());
            groupTables_.push_back(NewIntTable());
        }
        groupOf_[i] = idOfLabel[label];
    }
    int next = static_cast<int>(groupTables_.size());
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (groupOf_[i] == -1) groupOf_[i] = next++;
        SetNumber(bodies_[i].p(), key_, static_cast<LONG>(i + 1));
        if (groupOf_[i] < CoincidentGroupCount())
            g_hash_table_insert(groupTables_[static_cast<size_t>(groupOf_[i])],
                                GINT_TO_POINTER(static_cast<int>(i) + 1), bodies_[i].p());
        objects[static_cast<int>(i)]->m_HostBodyIndex = static_cast<int32_t>(i);
        objects[static_cast<int>(i)]->m_GroupNumber = groupOf_[i];
    }
    groupIds_.clear();
    for (int g = 0; g < next; ++g) groupIds_.push_back(g);

    // 3. Entity numbers, the faces bodies touch each other on, the body entity table.
    NumberEntities();
    ListTouchingFaces();
    BuildEntityTable();
    return true;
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
    const double tolerance = kContactTolerance * kMetresPerMillimetre;
    for (size_t a = 0; a < bodies_.size(); ++a) {
        if (groupOf_[a] >= CoincidentGroupCount()) continue;
        GHashTable* listed = NewIntTable();
        for (const auto& face : FacesOf(bodies_[a].p())) {
            bool touching = false;
            for (size_t b = 0; b < bodies_.size() && !touching; ++b) {
                if (b == a || groupOf_[b] != groupOf_[a]) continue;
                for (const auto& other : FacesOf(bodies_[b].p()))
                    if (Touches(face.p(), other.p(), tolerance)) {
                        touching = true;
                        break;
                    }
            }
            if (touching)
                g_hash_table_insert(listed, GINT_TO_POINTER(NumberOf(face.p(), key_)), face.p());
        }
        g_hash_table_insert(listedFaces_, GINT_TO_POINTER(static_cast<int>(a) + 1), listed);
    }
}

void CSurfaceHost::BuildEntityTable() {
    // Object face k (1-based position in the body's face list) is host face k's number; a
    // mesh face tagged with that number goes back to face k after meshing.
    entityTable_ = NewIntTable();
    for (size_t i = 0; i < bodies_.size(); ++i) {
        auto* record = new HostBodyEntityRecord;
        record->FaceTables = NewIntTable();
        record->EdgeTables = NewIntTable();
        record->FaceTagTable = NewIntTable();
        ownedTables_.insert(ownedTables_.end(),
                            {record->FaceTables, record->EdgeTables, record->FaceTagTable});
        int k = 0;
        for (const auto& face : FacesOf(bodies_[i].p())) {
            ++k;
            const LONG number = NumberOf(face.p(), key_);
            GHashTable* hosts = NewIntTable();
            GHashTable* tags = NewIntTable();
            ownedTables_.insert(ownedTables_.end(), {hosts, tags});
            g_hash_table_insert(hosts, GINT_TO_POINTER(number), face.p());
            g_hash_table_insert(record->FaceTables, GINT_TO_POINTER(k), hosts);
            g_hash_table_add(tags, GINT_TO_POINTER(k));
            g_hash_table_insert(record->FaceTagTable, GINT_TO_POINTER(number), tags);
        }
        k = 0;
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

bool CSurfaceHost::Mesh(CArray<CSurfaceData*>& objects, double size, CView* view) {
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* o = objects[i];
        o->m_MeshSize = size;
        o->m_SizeMode = kGlobalSizeWithCurvature;
        o->m_MinSizeRatio = kMinimumSizeRatio;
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
    for (int id : groupIds_) ids.Add(id);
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
