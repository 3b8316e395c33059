// Local size assignments of the model brought onto host entities: the working list of
// assignments with host numbers, the per-body and per-group size tables, and the required
// points of point assignments.
#include "surfacemesh/internal/FcxLocalSizes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/HostEntities.h"

namespace {

using namespace host_entities;

constexpr double kMetresPerMillimetre = 0.001;
constexpr double kOnFaceTolerance = 1e-5;  // metres: a point lies on a face within this

// \name Hash tables with integer keys
template <class T>
T* Lookup(GHashTable* table, int key) {
    if (table == nullptr) return nullptr;
    return static_cast<T*>(g_hash_table_lookup(table, GINT_TO_POINTER(key)));
}
// (key, value) pairs of a table, in table order.
std::vector<std::pair<int, gpointer>> Entries(GHashTable* table) {
    std::vector<std::pair<int, gpointer>> out;
    if (table == nullptr) return out;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value)) out.emplace_back(GPOINTER_TO_INT(key), value);
    return out;
}
// A table of entity number -> host entity that holds one reference per entity.
GHashTable* NewEntityTable() {
    return g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr,
                                 [](gpointer p) { static_cast<IUnknown*>(p)->Release(); });
}
template <class T>
void InsertEntity(GHashTable* table, int number, T* entity) {
    if (g_hash_table_contains(table, GINT_TO_POINTER(number))) return;
    entity->AddRef();
    g_hash_table_insert(table, GINT_TO_POINTER(number), entity);
}

// \name Sizes held in arrays indexed by entity number - 1
// Lowers sizes[number - 1] to `size`; numbers outside 1..count are ignored.
void Lower(double* sizes, int count, int number, double size) {
    if (sizes == nullptr || number < 1 || number > count) return;
    sizes[number - 1] = std::min(sizes[number - 1], size);
}
// Sets sizes[number - 1] to `size`; numbers outside 1..count and a size of DBL_MAX (none)
// are ignored.
void Assign(double* sizes, int count, int number, double size) {
    if (sizes == nullptr || number < 1 || number > count || size == DBL_MAX) return;
    sizes[number - 1] = size;
}
// sizes[number - 1], or DBL_MAX for a number outside 1..count.
double SizeAt(const double* sizes, int count, int number) {
    if (sizes == nullptr || number < 1 || number > count) return DBL_MAX;
    return sizes[number - 1];
}
double* FilledArray(int count, double size) {
    if (count <= 0) return nullptr;
    double* out = g_new(double, count);
    std::fill(out, out + count, size);
    return out;
}
FcxEntitySizeRecord* NewRecord(int faces, int edges, double size) {
    auto* record = g_new0(FcxEntitySizeRecord, 1);
    record->Counts = g_new0(FcxEntityCounts, 1);
    record->Counts->FaceCount = std::max(faces, 0);
    record->Counts->EdgeCount = std::max(edges, 0);
    record->FaceSizes = FilledArray(faces, size);
    record->EdgeSizes = FilledArray(edges, size);
    record->FaceTable = NewEntityTable();
    record->EdgeTable = NewEntityTable();
    return record;
}
void FreeRecord(gpointer data) {
    auto* record = static_cast<FcxEntitySizeRecord*>(data);
    g_free(record->Counts);
    g_free(record->FaceSizes);
    g_free(record->EdgeSizes);
    if (record->FaceTable != nullptr) g_hash_table_destroy(record->FaceTable);
    if (record->EdgeTable != nullptr) g_hash_table_destroy(record->EdgeTable);
    g_free(record);
}
GHashTable* EnsureTable(GHashTable** table) {
    if (*table == nullptr) *table = g_hash_table_new(g_direct_hash, g_direct_equal);
    return *table;
}
// The heap double under `key`, made with `size` when absent.
double* EnsureSize(GHashTable** table, int key, double size) {
    auto* value = Lookup<double>(EnsureTable(table), key);
    if (value == nullptr) {
        value = g_new(double, 1);
        *value = size;
        g_hash_table_insert(*table, GINT_TO_POINTER(key), value);
    }
    return value;
}
void LowerSize(GHashTable* table, int key, double size) {
    if (auto* value = Lookup<double>(table, key)) *value = std::min(*value, size);
}

// \name Points on faces
// The closest point of `face` to `p` (metres) and its parameters, those of the face's own
// parameterisation when the closest point's lie outside the face's range. False on failure.
bool ClosestOnFace(IForgeFace* face, const double* p, double* closest, double* uv) {
    double five[5];
    if (face->GetClosestPoint(p, five) != S_OK) return false;
    double range[4];
    if (face->GetUVBounds(range) != S_OK) return false;
    std::copy(five, five + 3, closest);
    uv[0] = five[3], uv[1] = five[4];
    if (uv[0] < range[0] || uv[0] > range[1] || uv[1] < range[2] || uv[1] > range[3])
        if (face->GetParametersAtPoint(five, uv) != S_OK) return false;
    return true;
}
double Distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}
void PointInMetres(const AssignTriangleSize& a, double* p) {
    for (int k = 0; k < 3; ++k) p[k] = a.Point[k] * kMetresPerMillimetre;
}

// \name Kinds of assignment
bool IsFace(const AssignTriangleSize& a) { return a.FaceIndex != -1 && a.EdgeIndex == -1; }
bool IsEdge(const AssignTriangleSize& a) { return a.FaceIndex == -1 && a.EdgeIndex != -1; }

// Appends the copies of a point assignment onto the first host face (in table order) within
// the tolerance, inclusive.
void MapPoint(const AssignTriangleSize& a, GHashTable* faces, CArray<AssignTriangleSize>* list) {
    double p[3];
    PointInMetres(a, p);
    for (const auto& [number, entity] : Entries(faces)) {
        double closest[3], uv[2];
        if (!ClosestOnFace(static_cast<IForgeFace*>(entity), p, closest, uv)) continue;
        if (Distance(p, closest) > kOnFaceTolerance) continue;
        AssignTriangleSize copy = a;
        for (int k = 0; k < 3; ++k) copy.Point[k] = closest[k] / kMetresPerMillimetre;
        copy.PointParams[1] = uv[0], copy.PointParams[2] = uv[1];
        copy.HostRefs[1] = number;
        list->Add(copy);
        return;
    }
}

// Appends one copy per host entity of `tables`[index], carrying the host number in `field`.
void MapEntity(const AssignTriangleSize& a, GHashTable* tables, int index,
               int32_t AssignTriangleSize::*field, CArray<AssignTriangleSize>* list) {
    for (const auto& entry : Entries(Lookup<GHashTable>(tables, index))) {
        AssignTriangleSize copy = a;
        copy.*field = entry.first;
        list->Add(copy);
    }
}

// \name Size tables of one group id
struct GroupBuild {
    int group;
    FcxEntitySizeTables& out;
    std::set<int> objects;  // positions + 1 of the group's host-body objects
    // (body number, host face number) -> positions + 1 of point assignments
    std::map<std::pair<int, int>, std::vector<int>> points;
    double runningSize;
};

FcxEntitySizeRecord* BodyRecord(GroupBuild& g, int body) {
    return Lookup<FcxEntitySizeRecord>(g.out.BodySizeRecordTable, body);
}

// The length of a body's size array: its entity count, or its highest entity number when
// that is larger (numbers run over the whole group, so a later body's numbers exceed its
// count), so that every number of the body indexes its array.
template <class T>
int ArrayLength(const std::vector<CComPtr<T>>& entities) {
    int length = static_cast<int>(entities.size());
    for (const auto& entity : entities) length = std::max<int>(length, NumberOf(entity.p()));
    return length;
}

// 1. The body tables from the objects' global sizes.
void BuildBodyTables(CArray<CSurfaceData*>& objects, GroupBuild& g) {
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* object = objects[i];
        if (object->m_GroupNumber != g.group || object->m_HostBodyIndex == -1) continue;
        g.objects.insert(i + 1);
        const double size = object->m_MeshSize * kMetresPerMillimetre;
        g.runningSize = size;
        if (object->m_HostBodyIndex < 0 ||
            object->m_HostBodyIndex >= ForgecadBodyTable[1].GetSize())
            continue;  // no body to size
        IForgeBody* body = ForgecadBodyTable[1][object->m_HostBodyIndex].p();
        if (body == nullptr) continue;
        const int number = NumberOf(body);
        EnsureSize(&g.out.BodySizeTable, number, size);
        if (BodyRecord(g, number) != nullptr) continue;
        const auto faces = FacesOf(body);
        const auto edges = EdgesOf(body);
        auto* record = NewRecord(ArrayLength(faces), ArrayLength(edges), size);
        for (const auto& face : faces)
            InsertEntity(record->FaceTable, NumberOf(face.p()), face.p());
        for (const auto& edge : edges)
            InsertEntity(record->EdgeTable, NumberOf(edge.p()), edge.p());
        g_hash_table_insert(EnsureTable(&g.out.BodySizeRecordTable), GINT_TO_POINTER(number),
                            record);
    }
}

// 2. Face and edge assignments lower their body's sizes; point assignments are remembered.
void ApplyAssignments(CArray<CSurfaceData*>& objects, const CArray<AssignTriangleSize>& list,
                      GroupBuild& g) {
    for (int i = 0; i < list.GetSize(); ++i) {
        const AssignTriangleSize& a = list[i];
        if (g.objects.count(a.ObjectIndex + 1) == 0) continue;
        const int bodyIndex = objects[a.ObjectIndex]->m_HostBodyIndex;
        if (bodyIndex < 0 || bodyIndex >= ForgecadBodyTable[1].GetSize()) continue;
        const int body = NumberOf(ForgecadBodyTable[1][bodyIndex].p());
        FcxEntitySizeRecord* r = BodyRecord(g, body);
        if (r == nullptr) continue;
        const int faces = r->Counts->FaceCount, edges = r->Counts->EdgeCount;
        if (a.IsPointRecord()) {
            g.points[{body, a.HostRefs[1]}].push_back(i + 1);
        } else if (IsFace(a)) {
            Lower(r->FaceSizes, faces, a.FaceIndex, a.Size * kMetresPerMillimetre);
            const double faceSize = SizeAt(r->FaceSizes, faces, a.FaceIndex);
            auto* face = Lookup<IForgeFace>(r->FaceTable, a.FaceIndex);
            if (face == nullptr) continue;
            for (const auto& edge : EdgesOf(face))
                Lower(r->EdgeSizes, edges, NumberOf(edge.p()), faceSize);
        } else if (IsEdge(a)) {
            Lower(r->EdgeSizes, edges, a.EdgeIndex, a.Size * kMetresPerMillimetre);
            auto* edge = Lookup<IForgeEdge>(r->EdgeTable, a.EdgeIndex);
            if (edge == nullptr) continue;
            CComPtr<IForgeFace> first, second;
            edge->GetTwoAdjacentFaces(&first, &second);
            for (IForgeFace* face : {first.p(), second.p()})
                if (face != nullptr)
                    Lower(r->EdgeSizes, edges, a.EdgeIndex,
                          SizeAt(r->FaceSizes, faces, NumberOf(face)));
        }
    }
}

// The coincidence records listed under `number` in one of a group's tables.
template <class Record>
std::vector<Record> RecordsOf(GHashTable* table, int number) {
    std::vector<Record> out;
    GHashTable* set = Lookup<GHashTable>(table, number);
    if (set == nullptr) return out;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, set);
    while (g_hash_table_iter_next(&it, &key, &value))
        out.push_back(*static_cast<const Record*>(key));
    return out;
}

// 3. Point assignments on coincident faces of the group leave the working list (strictly
// within the tolerance).
void DropPointsOnCoincidentFaces(const BodyEntityTableRecord& tables,
                                 CArray<AssignTriangleSize>* list, GroupBuild& g) {
    if (g.points.empty() || g.group >= CoincidentGroupTable.GetSize()) return;
    std::set<int> marked;
    for (IForgeBody* body : BodiesOf(CoincidentGroupTable[g.group])) {
        for (const auto& face : FacesOf(body)) {
            for (const auto& c : RecordsOf<FaceCoincidence>(tables.FaceTable, NumberOf(face.p()))) {
                auto found = g.points.find({c.Body, c.Face});
                if (found == g.points.end()) continue;
                for (int position : found->second) {
                    double p[3], closest[3], uv[2];
                    PointInMetres((*list)[position - 1], p);
                    if (!ClosestOnFace(face.p(), p, closest, uv)) continue;
                    if (Distance(p, closest) < kOnFaceTolerance) marked.insert(position);
                }
            }
        }
    }
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) list->RemoveAt(*it - 1);
}

// 4. The group's sizes: each group face and edge starts from its own body's size (bodies of
// one group may differ) and takes the smallest size of the body entities it coincides with;
// the bodies' and the group's smallest sizes follow.
void BuildGroupTables(const BodyEntityTableRecord& tables, const CArray<int>& ranges,
                      GroupBuild& g) {
    const int key = g.group + 1;
    const int lastFace = ranges[kLastFace], lastEdge = ranges[kLastFaceEdge];
    const int firstPassEdge = ranges[kFirstPassEdge];
    for (IForgeBody* body : BodiesOf(CoincidentGroupTable[g.group])) {
        const auto faces = FacesOf(body);
        if (!faces.empty()) {
            EnsureSize(&g.out.GroupSizeTable, key, g.runningSize);
            if (Lookup<FcxEntitySizeRecord>(g.out.GroupSizeRecordTable, key) == nullptr)
                g_hash_table_insert(EnsureTable(&g.out.GroupSizeRecordTable), GINT_TO_POINTER(key),
                                    NewRecord(lastFace, lastEdge, g.runningSize));
        }
        auto* group = Lookup<FcxEntitySizeRecord>(g.out.GroupSizeRecordTable, key);
        if (group == nullptr) continue;  // no face in the group yet: nothing to size
        const int faceCount = group->Counts->FaceCount, edgeCount = group->Counts->EdgeCount;
        const FcxEntitySizeRecord* own = BodyRecord(g, NumberOf(body));
        for (const auto& face : faces) {
            const int f = NumberOf(face.p());
            InsertEntity(group->FaceTable, f, face.p());
            if (own != nullptr)
                Assign(group->FaceSizes, faceCount, f,
                       SizeAt(own->FaceSizes, own->Counts->FaceCount, f));
            for (const auto& c : RecordsOf<FaceCoincidence>(tables.FaceTable, f)) {
                FcxEntitySizeRecord* r = BodyRecord(g, c.Body);
                if (r == nullptr) continue;
                const double bodyFace = SizeAt(r->FaceSizes, r->Counts->FaceCount, c.Face);
                Lower(group->FaceSizes, faceCount, f, bodyFace);
                LowerSize(g.out.BodySizeTable, c.Body, bodyFace);
                LowerSize(g.out.GroupSizeTable, key, SizeAt(group->FaceSizes, faceCount, f));
            }
        }
        for (const auto& edge : EdgesOf(body)) {
            const int e = NumberOf(edge.p());
            if (e <= lastEdge) InsertEntity(group->EdgeTable, e, edge.p());
            if (own != nullptr)
                Assign(group->EdgeSizes, edgeCount, e,
                       SizeAt(own->EdgeSizes, own->Counts->EdgeCount, e));
            for (const auto& c : RecordsOf<EntityCoincidence>(tables.EdgeTable, e)) {
                if (firstPassEdge != 0 && e >= firstPassEdge) continue;
                FcxEntitySizeRecord* r = BodyRecord(g, c.Body);
                if (r == nullptr) continue;
                Lower(group->EdgeSizes, edgeCount, e,
                      SizeAt(r->EdgeSizes, r->Counts->EdgeCount, c.Edge));
                CComPtr<IForgeFace> first, second;
                edge->GetTwoAdjacentFaces(&first, &second);
                for (IForgeFace* side : {first.p(), second.p()})
                    if (side != nullptr)
                        Lower(group->EdgeSizes, edgeCount, e,
                              SizeAt(group->FaceSizes, faceCount, NumberOf(side)));
                // The other body's size follows its own edge, as for a face: a finer
                // neighbour's size belongs to the contact (the group's tables and the shared
                // nodes carry it there), not to the whole of the coarser body, whose run takes
                // its minimum from its body size.
                LowerSize(g.out.BodySizeTable, c.Body,
                          SizeAt(r->EdgeSizes, r->Counts->EdgeCount, c.Edge));
                LowerSize(g.out.GroupSizeTable, key, SizeAt(group->EdgeSizes, edgeCount, e));
            }
        }
    }
}

// The classes of entity numbers of `table` linked (transitively) by sharing an equal
// (body, entity) coincidence record; only classes of two or more.
template <class Record, class KeyOf>
std::vector<std::vector<int>> LinkedClasses(GHashTable* table, KeyOf keyOf) {
    std::vector<int> numbers;
    for (const auto& entry : Entries(table)) numbers.push_back(entry.first);
    std::vector<int> parent(numbers.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::pair<int, int>, int> firstHolder;
    for (size_t i = 0; i < numbers.size(); ++i)
        for (const Record& c : RecordsOf<Record>(table, numbers[i])) {
            auto [it, fresh] = firstHolder.emplace(keyOf(c), static_cast<int>(i));
            if (!fresh) parent[find(static_cast<int>(i))] = find(it->second);
        }
    std::map<int, std::vector<int>> classes;
    for (size_t i = 0; i < numbers.size(); ++i)
        classes[find(static_cast<int>(i))].push_back(numbers[i]);
    std::vector<std::vector<int>> out;
    for (auto& entry : classes)
        if (entry.second.size() > 1) out.push_back(std::move(entry.second));
    return out;
}

// 5. and 6. Coincident faces, then coincident edges, share their smallest size; a face's
// shared size also caps its edges.
void ShareCoincidentSizes(const BodyEntityTableRecord& tables, GroupBuild& g) {
    auto* group = Lookup<FcxEntitySizeRecord>(g.out.GroupSizeRecordTable, g.group + 1);
    if (group == nullptr) return;
    const int faceCount = group->Counts->FaceCount, edgeCount = group->Counts->EdgeCount;
    auto faceKey = [](const FaceCoincidence& c) { return std::make_pair(c.Body, c.Face); };
    for (const auto& members : LinkedClasses<FaceCoincidence>(tables.FaceTable, faceKey)) {
        double m = DBL_MAX;
        for (int f : members) m = std::min(m, SizeAt(group->FaceSizes, faceCount, f));
        for (int f : members) {
            if (f >= 1 && f <= faceCount) group->FaceSizes[f - 1] = m;
            auto* face = Lookup<IForgeFace>(group->FaceTable, f);
            if (face == nullptr) continue;
            for (const auto& edge : EdgesOf(face))
                Lower(group->EdgeSizes, edgeCount, NumberOf(edge.p()), m);
        }
    }
    auto edgeKey = [](const EntityCoincidence& c) { return std::make_pair(c.Body, c.Edge); };
    for (const auto& members : LinkedClasses<EntityCoincidence>(tables.EdgeTable, edgeKey)) {
        double m = DBL_MAX;
        for (int e : members) m = std::min(m, SizeAt(group->EdgeSizes, edgeCount, e));
        for (int e : members)
            if (e >= 1 && e <= edgeCount) group->EdgeSizes[e - 1] = m;
    }
}

}  // namespace

void FreeFcxEntitySizeTables(GHashTable** bodyRecords, GHashTable** groupRecords,
                             GHashTable** bodySizes, GHashTable** groupSizes) {
    for (GHashTable** records : {bodyRecords, groupRecords}) {
        if (*records == nullptr) continue;
        for (const auto& entry : Entries(*records)) FreeRecord(entry.second);
        g_hash_table_destroy(*records);
        *records = nullptr;
    }
    for (GHashTable** sizes : {bodySizes, groupSizes}) {
        if (*sizes == nullptr) continue;
        for (const auto& entry : Entries(*sizes)) g_free(entry.second);
        g_hash_table_destroy(*sizes);
        *sizes = nullptr;
    }
}

void COCCGeometry::MapAssignTriangleSizeToFcx(CArray<CSurfaceData*>& objects,
                                              CArray<AssignTriangleSize>& table,
                                              CArray<AssignTriangleSize>* list) {
    for (int i = 0; i < table.GetSize(); ++i) {
        const AssignTriangleSize& a = table[i];
        CSurfaceData* object = objects[a.ObjectIndex];
        if (object->m_SizeMode == 0 || object->m_SizeMode == 2) continue;
        auto* host = Lookup<HostBodyEntityRecord>(HostBodyEntityTable, object->m_HostBodyIndex + 1);
        if (host == nullptr) continue;
        if (IsFace(a)) {
            MapEntity(a, host->FaceTables, a.FaceIndex, &AssignTriangleSize::FaceIndex, list);
        } else if (IsEdge(a)) {
            MapEntity(a, host->EdgeTables, a.EdgeIndex, &AssignTriangleSize::EdgeIndex, list);
        } else if (a.IsPointRecord()) {
            MapPoint(a, Lookup<GHashTable>(host->FaceTables, a.HostRefs[1]), list);
        }
    }
}

void COCCGeometry::BuildFcxEntitySizeTables(
    CArray<CSurfaceData*>& objects, int group, double defaultSize, bool /*localSizes*/,
    GHashTable** bodySizeRecords, GHashTable** groupSizeRecords, GHashTable** bodySizes,
    GHashTable** groupSizes, CArray<AssignTriangleSize>* list, CArray<int>* /*unused*/) {
    FcxEntitySizeTables out{*bodySizeRecords, *groupSizeRecords, *bodySizes, *groupSizes};
    GroupBuild g{group, out, {}, {}, defaultSize};
    BuildBodyTables(objects, g);
    ApplyAssignments(objects, *list, g);
    const auto* tables = Lookup<BodyEntityTableRecord>(BodyEntityTables, group + 1);
    if (tables != nullptr && group >= 0 && group < CoincidentGroupTable.GetSize() &&
        group < GroupEntityRanges.GetSize() &&
        GroupEntityRanges[group].GetSize() >= kGroupEntityRangeCount) {
        DropPointsOnCoincidentFaces(*tables, list, g);
        BuildGroupTables(*tables, GroupEntityRanges[group], g);
        ShareCoincidentSizes(*tables, g);
    }
    *bodySizeRecords = out.BodySizeRecordTable;
    *groupSizeRecords = out.GroupSizeRecordTable;
    *bodySizes = out.BodySizeTable;
    *groupSizes = out.GroupSizeTable;
}

void COCCGeometry::CollectFcxSizePoints(CComPtr<IForgeBody> body, CSurfaceData* /*groupSurface*/,
                                        int bodyIndex, bool /*localSizes*/, double* /*faceSizes*/,
                                        double* /*edgeSizes*/, std::vector<double>* /*vertexSizes*/,
                                        CArray<AssignTriangleSize>* list,
                                        CArray<FacetorRestrictPt>* points) {
    for (int i = 0; i < list->GetSize(); ++i) {
        const AssignTriangleSize& a = (*list)[i];
        if (a.HostRefs[2] != bodyIndex || a.HostRefs[3] != 2) continue;
        FacetorRestrictPt point;
        // The position goes along, so that a later fallback projects the point itself.
        point.x = a.Point[0], point.y = a.Point[1], point.z = a.Point[2];
        point.u = a.PointParams[1], point.v = a.PointParams[2];
        point.FaceNumber = a.HostRefs[1];
        point.Kind = 2;
        points->Add(point);
    }
    body.Release();
}
