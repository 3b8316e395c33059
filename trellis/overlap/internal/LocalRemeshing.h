// Local remeshing of the overlap repair: a set of faces of one surface goes to the adaptive
// remesher program through exchange files and comes back as a new patch, and the steps the
// quality passes run around it (quality arrays, region growth, stitching).
//
// Exchange of one run, all under a work base B claimed in the private work folder:
// B.P.back.mesh (the faces as a GMF text mesh: vertices with their own number as reference,
// the numbered edges, the faces as triangles of their nodes 0, 1, 2, the required edges and,
// for the local-size form, the required triangles), B.P.back.bb (one target size per node)
// and the remesher's result B.P.mesh. Nodes and edges are numbered from 1 in the order the
// faces (in creation order) meet them, node i and edge i of each face in turn, a quadrangle's
// fourth included.
#pragma once

#include <glib.h>

#include <cstddef>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/String.h"
#include "trellis/Undo_CSurfaceData.h"

namespace overlap_internal {

/// How the target sizes and the kept entities are chosen.
enum class AdapterForm {
    /// One size, the mean length of the numbered edges; the set's boundary edges (one face,
    /// or a face outside the set) are kept.
    kUniform,
    /// Per node the mean length of all its edges, then 5 in-place sweeps in number order
    /// averaging over its numbered neighbours (none: the value stays); the edges and faces
    /// whose mark byte is set are kept.
    kLocalSizes,
};

/// Writes the exchange files of the faces (keys of `faces`; relations built), runs the
/// remesher in `programFolder` (empty: the library's folder) and reads its result: a new
/// surface the caller frees, or null when the set is empty, no work name is free, an
/// exchange file cannot be written, the program fails or leaves no readable result (each
/// with one log line). The work files and the claim are gone afterwards on every path. The
/// faces and their surface are not changed.
CSurfaceData* RemeshFaceSet(GHashTable* faces, AdapterForm form, const CString& programFolder);

/// Capped quality (COverlapErrorFunction::CheckElementQuality) of every face in face-vector
/// order, one face per iteration of a parallel loop; with `writePlaces` each face's attach
/// word also receives its place in the face vector.
std::vector<double> QualityArray(CSurfaceData* surface, bool writePlaces);

/// One surface's region and what came back for it.
struct SurfaceRegion {
    /// The faces to replace (face -> face); null when none.
    GHashTable* region = nullptr;
    /// The remeshed patch (owned), its border nodes' mark bytes set; null when none.
    CSurfaceData* patch = nullptr;
    /// The number of distinct border nodes of the region.
    size_t borderNodes = 0;
    ~SurfaceRegion();
};

/// Region growth and remeshing of one surface: every face's mark becomes 1; among the faces
/// that are not paired (m_SharedFace2) and no keys of `exclude`, each seed (lower < quality
/// < upper, strictly) in face-vector order replaces the region by itself grown by up to 5
/// rings across edges to unpaired faces, region faces getting mark 0. Edge marks become 1
/// where an edge still has a face of mark 1. The region is remeshed (local sizes); a patch
/// whose border node count differs from the region's is dropped.
void GrowAndRemeshRegion(CSurfaceData* surface, const std::vector<double>& quality, double lower,
                         double upper, GHashTable* exclude, SurfaceRegion& out);

/// Sews the patch into the surface: a triangle per patch face on the nodes its nodes' attach
/// words point at (kind 2 step), then every region face removed (kind 1 step, or freed
/// without a record), the patch and the region released and the vectors rebuilt.
void StitchPatch(CSurfaceData* surface, SurfaceRegion& region, CUndo_CSurfaceData* undo);

/// Frees the new nodes made for the patch's inner nodes (mark byte clear; attach words
/// pointing at them) that no face took up, as when a face was refused for a repeated node.
void FreeUnusedInnerNodes(CSurfaceData* patch);

/// Removes the face from the surface: freed with the edges and nodes it leaves without a
/// record, detached into a kind 1 step with one.
void RemoveFaceRecorded(CTriangleData* face, CSurfaceData* surface, CUndo_CSurfaceData* undo);

/// Marks both ends of every edge with fewer than two faces (relations built first) and
/// clears every other node's mark byte and attach word; the number of marked nodes.
size_t MarkPatchBorder(CSurfaceData* patch);

}  // namespace overlap_internal
