// CDataProjectProcessOverlapRegion: checks where part cavities meet inserts. Nodes of
// different surfaces at one point (box tolerance) are grouped and flagged as overlap-region
// nodes; faces lying on each other node for node are paired through their shared-face bytes;
// the unpaired faces make one merged surface, either the outer skin of all domains or only the
// band of it next to the interface. Faults of that surface (folds, self-intersections,
// non-manifold edges, small closed pockets) are traced back and flag the faces they came from.
// The class holds no data; it uses the marks, attach words and flags of the input surfaces as
// scratch, so nothing else may touch them during a call.
//
// Taken surfaces: not waiting for meshing (state 1) and with a domain code from -198 to -1.
// Tolerances (half the box side, millimetres): 1e-6 for the overlap-region check, 1e-5 for the
// marking-only check, 1e-8 for the merging operations and the coordinate uniforming.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

class CDataProjectProcessOverlapRegion {
public:
    /// Host text of the merging operations' progress title.
    static constexpr unsigned kProgressTitleText = 750;

    /// Every surface counts as a part cavity for the run (codes restored on every exit path);
    /// flags the faces whose source faces the band check marked (overlap-region bit of the flag
    /// byte). True when none was flagged.
    bool CheckOverlapFunction(CArray<CSurfaceData*, CSurfaceData*>& surfaces, bool progress);
    /// The band around the interface with relations (the caller deletes it), its problem
    /// faces' source faces with attach word 1; null when no nodes coincide.
    CSurfaceData* ConvertAllCavityDomainToSurfaceWithRelation_ForOverlapRegion(
        CArray<CSurfaceData*, CSurfaceData*>& surfaces, bool progress);
    /// The skin of all non-shared faces with relations (the caller deletes it). When no nodes
    /// coincide: a new surface whose face set lists the surfaces' own faces, nothing else;
    /// empty its face set before deleting it, as those faces stay their surfaces'.
    CSurfaceData* ConvertAllCavityDomainToSurfaceWithRelation(
        CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// The band, seeded only from nodes already flagged as overlap-region nodes; sets no flags.
    /// The no-coincidence result as above.
    CSurfaceData* WithoutCheckOverlapNode(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// Only the node flags and shared-face bytes (faces keep their marks, nodes their group
    /// numbers in the attach words).
    void OnlyToCheckOverlapRegionAndMarkFlags(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// Over every node of every surface: coincident nodes (1e-8) move onto one point and are
    /// flagged; all other flags are cleared.
    void UniformOverlapNodeCoordinate(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// Edge-connected groups: a new table face -> group number from 1 (the caller destroys it);
    /// `closed` gets one flag per group (every edge of its faces has two faces). Null for null.
    GHashTable* CheckGroupSurface(CSurfaceData* surface, CArray<BYTE, BYTE>& closed);
};
