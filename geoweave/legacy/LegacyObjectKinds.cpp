// Object kinds of the multi-object legacy drivers and the taking of one object for a run.
#include "legacy/internal/LegacyObjectKinds.h"

#include "corvane/SurfaceData.h"
#include "legacy/internal/LegacyFacetorRun.h"

namespace {

bool IsHeaterCode(int code) { return code >= 201 && code <= 299; }

}  // namespace

// Codes 201 to 299 are decided by the table, not by parity: with HeatersApart they are kind 3,
// otherwise all of them are kind 1, even ones included. So 210 is kind 3 or kind 1 but never kind
// 2, while 300 is kind 2 and 0 counts as even. Codes below -199 match no kind here.
bool IsOwnCodeOfKind(int code, int kind, LegacyKindTable table) {
    const bool heatersApart = table == LegacyKindTable::HeatersApart;
    switch (kind) {
        case 0:
            return code >= -199 && code <= -1;
        case 1:
            if (IsHeaterCode(code)) return !heatersApart;
            return code >= 1 && code % 2 == 1;
        case 2:
            return code >= 0 && code % 2 == 0 && !IsHeaterCode(code);
        case 3:
            return heatersApart && IsHeaterCode(code);
        default:
            return false;
    }
}

// A code below -199 fits whatever kind is asked for, as this test comes before the kind is looked
// at.
bool IsLegacyObjectOfKind(int code, int kind, LegacyKindTable table) {
    return code < -199 || IsOwnCodeOfKind(code, kind, table);
}

bool IsConsideredLegacyObject(const CSurfaceData* object) {
    return object != nullptr && object->m_ShapeIndex != -1 && object->m_bVisible != 0;
}

// Counts own codes only, so an object with a code below -199 is not in the total although
// IsLegacyObjectOfKind accepts it.
int CountObjectsOfKind(CArray<CSurfaceData*>& objects, int kind, LegacyKindTable table) {
    int count = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CSurfaceData* object = objects[i];
        if (IsConsideredLegacyObject(object) && IsOwnCodeOfKind(object->m_DomainCode, kind, table))
            ++count;
    }
    return count;
}

bool PrepareObjectOfKind(CArray<CSurfaceData*>& objects, int index, int kind,
                         const LegacySizingGroup& kind0, const LegacySizingGroup& kind1,
                         const LegacySizingGroup& kind2, LegacySizingGroup& out) {
    // There are sizing groups for kinds 0 to 2 only, so kind 3 is refused before anything changes.
    if (index < 0 || index >= objects.GetSize() || kind < 0 || kind > 2) return false;
    const CSurfaceData* object = objects[index];
    if (object == nullptr || !IsLegacyObjectOfKind(object->m_DomainCode, kind)) return false;
    // False for a code below -199, which leaves that object's m_bOutOfMemory as it was.
    const bool own = IsOwnCodeOfKind(object->m_DomainCode, kind);
    legacy_internal::TakeLegacyObject(objects, index, own);
    out = kind == 0 ? kind0 : kind == 1 ? kind1 : kind2;
    return true;
}

namespace legacy_internal {

void TakeLegacyObject(CArray<CSurfaceData*>& objects, int index, bool clearOutOfMemory) {
    if (clearOutOfMemory && objects[index] != nullptr) objects[index]->m_bOutOfMemory = 0;
    PrepareLegacyObject(objects, index);
    ResetLegacyFacetorMaps(TopoDS_Shape(), false);
}

}  // namespace legacy_internal
