// COCCGeometry: the local triangle-size assignments of AssignTriangleSizeTable.
#include <algorithm>
#include <map>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"

namespace {

// Replaces the size of the first record of `object` whose face (or edge) number is `number`,
// or appends a new face (or edge) record.
void AddFaceOrEdgeRecord(int object, int number, bool isEdge, double size, double param) {
    // The first match is updated in place, so the record keeps its position in the table and only
    // its size and parameter change. A linear scan is needed because the table is not sorted by
    // object or number.
    for (AssignTriangleSize& record : AssignTriangleSizeTable) {
        const int recordNumber = isEdge ? record.EdgeIndex : record.FaceIndex;
        if (record.ObjectIndex == object && recordNumber == number) {
            record.Size = size;
            record.SizeParam = param;
            return;
        }
    }
    AssignTriangleSize record;
    record.ObjectIndex = object;
    // The unused index is -1, which keeps the two kinds apart: face 3 is stored as face 3, edge
    // -1, so a later search for edge 3 passes it by.
    record.FaceIndex = isEdge ? -1 : number;
    record.EdgeIndex = isEdge ? number : -1;
    record.Size = size;
    record.SizeParam = param;
    AssignTriangleSizeTable.Add(record);
}

// Empties the table and appends `kept` back in order.
void ReplaceTable(const CArray<AssignTriangleSize>& kept) {
    // `kept` must be an array of its own. Were it the table itself, this call would empty it
    // before the append.
    AssignTriangleSizeTable.RemoveAll();
    AssignTriangleSizeTable.Append(kept);
}

}  // namespace

void COCCGeometry::AddAssignTriangleSizeFace(CArray<CSurfaceData*>&, int object, int face,
                                             double size, double param) {
    AddFaceOrEdgeRecord(object, face, false, size, param);
}

void COCCGeometry::AddAssignTriangleSizeEdge(CArray<CSurfaceData*>&, int object, int edge,
                                             double size, double param) {
    AddFaceOrEdgeRecord(object, edge, true, size, param);
}

// Packs the point, its parameters and its host references into a temporary record for the overload
// below, which does the duplicate check and the insertion. The temporary never enters the table
// itself.
void COCCGeometry::AddAssignTriangleSizeVertex(int object, int hostRef, double size, double param,
                                               Vec3f point, double u, double v) {
    AssignTriangleSize record;
    record.Point[0] = point.x, record.Point[1] = point.y, record.Point[2] = point.z;
    // The two parameters go into slots 1 and 2; slot 0 keeps the record's default.
    record.PointParams[1] = u, record.PointParams[2] = v;
    record.HostRefs[0] = 0, record.HostRefs[1] = hostRef;
    record.HostRefs[2] = object, record.HostRefs[3] = 2;
    AddAssignTriangleSizeVertex(object, record, size, param);
}

// Unlike the face and edge forms, a repeat does not overwrite: when the object already has a point
// record close enough, the call returns and the earlier size stays. Only the point, parameters and
// host references are read from `point`; object and sizes come from the arguments.
void COCCGeometry::AddAssignTriangleSizeVertex(int object, const AssignTriangleSize& point,
                                               double size, double param) {
    for (const AssignTriangleSize& record : AssignTriangleSizeTable) {
        if (!record.IsPointRecord() || record.ObjectIndex != object) continue;
        // The tolerance follows the new size, not the stored one: a new size of 2.0 rejects a
        // point within 0.02 of an existing one, while a size of 0 rejects only a coincident point.
        if (Vec3f(record.Point).distance(Vec3f(point.Point)) <= size / 100.0) return;
    }
    AssignTriangleSize record;
    record.ObjectIndex = object;
    record.Size = size;
    record.SizeParam = param;
    std::copy(point.Point, point.Point + 3, record.Point);
    std::copy(point.PointParams, point.PointParams + 3, record.PointParams);
    std::copy(point.HostRefs, point.HostRefs + 4, record.HostRefs);
    record.SizeCopy = size;
    AssignTriangleSizeTable.Add(record);
}

int COCCGeometry::GetAssignTriangleSizeNum() { return AssignTriangleSizeTable.GetSize(); }

bool COCCGeometry::GetAssignTriangleSizeData(int n, int& object, int& face, int& edge, double& size,
                                             double& param, double& x, double& y, double& z) {
    // On false the output arguments are left as the caller set them.
    if (AssignTriangleSizeTable.IsEmpty() || n >= AssignTriangleSizeTable.GetSize()) {
        return false;
    }
    const AssignTriangleSize& record = AssignTriangleSizeTable[n];
    object = record.ObjectIndex;
    face = record.FaceIndex;
    edge = record.EdgeIndex;
    size = record.Size;
    param = record.SizeParam;
    x = record.Point[0], y = record.Point[1], z = record.Point[2];
    return true;
}

bool COCCGeometry::GetAssignTriangleSizeData(int n, AssignTriangleSizeEx& out) {
    if (AssignTriangleSizeTable.IsEmpty() || n >= AssignTriangleSizeTable.GetSize()) {
        return false;
    }
    const AssignTriangleSize& record = AssignTriangleSizeTable[n];
    out.Selected = record.Selected;
    out.ObjectIndex = record.ObjectIndex;
    out.FaceIndex = record.FaceIndex;
    out.EdgeIndex = record.EdgeIndex;
    out.Size = record.Size;
    out.SizeParam = record.SizeParam;
    for (int c = 0; c < 3; ++c) out.Point[c] = record.Point[c];
    for (int c = 0; c < 3; ++c) out.PointParams[c] = record.PointParams[c];
    for (int c = 0; c < 4; ++c) out.HostRefs[c] = record.HostRefs[c];
    out.Flag = record.Flag;
    out.Value = record.Value;
    out.Spare = record.Spare;
    out.SpareFlag = record.SpareFlag;
    out.SizeCopy = record.SizeCopy;
    return true;
}

// Rebuilds the table without record n. Later records move down by one, so a caller deleting
// several should go from the highest index to the lowest. An n that matches no record leaves the
// contents unchanged.
void COCCGeometry::DeleteAssignTriangleSize(int n) {
    if (AssignTriangleSizeTable.IsEmpty()) return;
    CArray<AssignTriangleSize> kept;
    for (int i = 0; i < AssignTriangleSizeTable.GetSize(); ++i) {
        if (i != n) kept.Add(AssignTriangleSizeTable[i]);
    }
    ReplaceTable(kept);
}

void COCCGeometry::DeleteAssignTriangleSize_SelectedObject(int object) {
    if (AssignTriangleSizeTable.IsEmpty()) return;
    CArray<AssignTriangleSize> kept;
    // Each record is a copy, so renumbering it does not touch the table before it is replaced.
    for (AssignTriangleSize record : AssignTriangleSizeTable) {
        if (record.ObjectIndex == object) continue;
        // Closes the gap left by the deleted object: after deleting object 2, records of object 3
        // become 2 and those of 5 become 4, while 0 and 1 stay.
        if (record.ObjectIndex > object) --record.ObjectIndex;
        kept.Add(record);
    }
    ReplaceTable(kept);
}

void COCCGeometry::DeleteAssignTriangleArray() { AssignTriangleSizeTable.RemoveAll(); }

// Renumbers the records after the objects have changed. In `map` the key is a 1-based position in
// `objects` and the value is the old 1-based object number. Without a map nothing changes.
void COCCGeometry::ReOrganizeAssignTriangleArray(CArray<CSurfaceData*>& objects, GHashTable* map) {
    if (AssignTriangleSizeTable.IsEmpty() || !map) return;
    // 1. Old 1-based object number -> new host body index + 1. Built before the table is
    // touched, so that a key outside the array leaves every record in place.
    std::map<int, int> lookup;
    GHashTableIter iter;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&iter, map);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
        const int position = GPOINTER_TO_INT(key);
        // With key 3, value 5 and a host body index of 1 in objects[2], this stores lookup[5] = 2.
        // If two keys carry the same old number, the one visited last wins.
        lookup[GPOINTER_TO_INT(value)] = objects[position - 1]->m_HostBodyIndex + 1;
    }
    // 2. Set the records aside.
    CArray<AssignTriangleSize> saved;
    saved.Copy(AssignTriangleSizeTable);
    AssignTriangleSizeTable.RemoveAll();
    // 3. Keep the records whose object has a new number.
    for (AssignTriangleSize record : saved) {
        // Records count objects from 0 and the lookup from 1, hence the +1 here and the -1 below:
        // object 4 looks up 5, finds 2 and becomes 1. A record without an entry is dropped.
        const auto found = lookup.find(record.ObjectIndex + 1);
        if (found == lookup.end()) continue;
        record.ObjectIndex = found->second - 1;
        AssignTriangleSizeTable.Add(record);
    }
}
