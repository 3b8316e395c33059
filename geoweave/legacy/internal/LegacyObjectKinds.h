// The sizing group a legacy driver applies to an object, and the object kinds of the
// multi-object legacy drivers, by domain code: 0 parts and inserts (-199 to -1), 1 cooling
// channels (odd codes from 1) and heaters (201 to 299), 2 mould blocks (even codes from 0,
// heaters excluded). Codes below -199 belong to every kind; the drivers that mesh heaters
// apart use a kind 3 for them (LegacyKindTable::HeatersApart).
#pragma once

#include <cstdint>

#include "mfc/Array.h"

class CSurfaceData;

/// What a driver applies to the objects of one kind.
struct LegacySizingGroup {
    int GeomFlag = 0;   ///< 0 no geometric sizing, else global; 1 also doubles the estimate
    int PhysMode = 0;   ///< 0 none, 1 global, 2 local; other values set no physical mode
    double Size = 0.0;  ///< the physical element size h (millimetres)
    double Grad = 0.0;  ///< the gradation g
};

enum class LegacyKindTable {
    HeatersWithChannels,  ///< kinds 0 to 2, heaters in kind 1
    HeatersApart,         ///< kinds 0 to 3, heaters in kind 3 only
};

/// True when domain code `code` belongs to `kind` (codes below -199 always do).
bool IsLegacyObjectOfKind(int code, int kind,
                          LegacyKindTable table = LegacyKindTable::HeatersWithChannels);
/// True when `code` lies in the kind's own range (codes below -199 never do).
bool IsOwnCodeOfKind(int code, int kind,
                     LegacyKindTable table = LegacyKindTable::HeatersWithChannels);
/// An object the multi-object drivers look at: not null, with a shape, visible.
bool IsConsideredLegacyObject(const CSurfaceData* object);

/// The number of considered objects whose code lies in the kind's own range.
int CountObjectsOfKind(CArray<CSurfaceData*>& objects, int kind,
                       LegacyKindTable table = LegacyKindTable::HeatersWithChannels);

/// Takes objects[index] for a run when it is considered and of `kind` (0 to 2): clears its
/// out-of-memory flag when its code lies in the kind's own range, drops its mesh and display
/// lists, sets state 1 and empties the run's shape maps and lists; `out` gets that kind's
/// group. False, nothing changed, otherwise (an index outside the array included).
bool PrepareObjectOfKind(CArray<CSurfaceData*>& objects, int index, int kind,
                         const LegacySizingGroup& kind0, const LegacySizingGroup& kind1,
                         const LegacySizingGroup& kind2, LegacySizingGroup& out);

namespace legacy_internal {

/// Steps 1 to 5 of PrepareObjectOfKind for a taken object, its out-of-memory flag cleared
/// when `clearOutOfMemory`.
void TakeLegacyObject(CArray<CSurfaceData*>& objects, int index, bool clearOutOfMemory);

}  // namespace legacy_internal
