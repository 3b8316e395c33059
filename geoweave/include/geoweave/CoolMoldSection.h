// CCoolMoldSection: where a cooling-channel or runner volume mesh passes through a mould block,
// the two meshes are made to match. At every crossing of a block face the channel's straddling cells are carved out
// and refilled with tetrahedra that carry a triangulated section in the face plane, and the
// block's surface is rebuilt around the section so that it carries the section's nodes.
//
// Objects: `surfaces` is every surface object of the model; `solidTable` maps a surface object
// (key) to the CSolidDataNew it stands for; `joinedMoulds` (created when null, keys and values
// compared by pointer) receives every mould surface a join changed, key = value. Domain kinds
// are CSurfaceImplement::GetDomainCorrespondIndex's (2 cooling, 3 mould, 0 part and runners).
// Volume meshes and mould surfaces change in place; the caller keeps owning them. Lengths are
// millimetres.
//
// The methods show no message and send no progress; what failed goes to the log, and
// LastResult tells the host what the last call did. A failed section keeps the channel's
// cells and the block's faces there; the other sections go on.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

class CView;

/// What one mould block went through in a join.
struct CoolMoldBlockResult {
    CSurfaceData* Mould = nullptr;
    int32_t Sections = 0;          ///< sections refilled in the channel and patched in the block
    int32_t CellsCarved = 0;       ///< channel cells replaced
    int32_t TetrahedraFilled = 0;  ///< tetrahedra added to the channel
    /// Where each section lies that failed (refill, cap or patch), loop centre or region
    /// centre.
    std::vector<Vec3f> FailedSections;
};

/// What the last call of a CCoolMoldSection method did, block by block in join order (a block
/// joined with two channels appears twice).
struct CoolMoldSectionResult {
    std::vector<CoolMoldBlockResult> Blocks;
    /// Cells of the joined volume meshes that lie outside every mould block (their outside
    /// count equals the number of blocks).
    int32_t CellsOutsideEveryMould = 0;
    /// Total failed sections over all blocks.
    int32_t FailedSections() const;
};

class CCoolMoldSection {
public:
    CCoolMoldSection() = default;
    CCoolMoldSection(const CCoolMoldSection&) = default;
    /// The class holds nothing: assignment leaves the object as it is.
    CCoolMoldSection& operator=(const CCoolMoldSection&) { return *this; }
    CCoolMoldSection& operator=(CCoolMoldSection&&) noexcept { return *this; }

    /// \name Joins of every channel of the model
    /// Joins the volume mesh of every visible cooling surface with a solid-table entry to the
    /// mould blocks, then removes its unused nodes and rebuilds its face-neighbour relation.
    void BeforeExecute(CArray<CSurfaceData*, CSurfaceData*>& surfaces, GHashTable*& solidTable,
                       GHashTable*& joinedMoulds, CView* view);
    /// The same for every visible runner (domain kind 0, state 4) with a solid-table entry;
    /// their relations and boxes are refreshed first.
    void BeforeExecuteForRunerAndOtherMold(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                           GHashTable*& solidTable, GHashTable*& joinedMoulds,
                                           CView* view);

    /// \name Joins of one volume mesh
    /// Joins one cooling volume mesh to every visible mould block with nodes and faces; blocks
    /// are finished by a whole remesh and straight box edges.
    static void ConnectSolidCoolToMold(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                       CSolidDataNew* solid, GHashTable*& joinedMoulds,
                                       CView* view);
    /// Joins one runner volume mesh to every visible mould block that is not itself a volume
    /// mesh (state 4); blocks are remeshed near the sections only, heater contacts kept.
    static void ConnectSolidRunnerToOtherMold(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                              CSolidDataNew* solid, GHashTable*& joinedMoulds,
                                              CView* view);

    /// \name Report
    /// The result of the last call of any method above (empty before the first).
    static const CoolMoldSectionResult& LastResult();
};
