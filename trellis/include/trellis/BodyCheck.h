// The soundness check of one body's surface before it is written: closed, manifold (every
// edge used by exactly two faces, in opposite directions), no face of zero area, and no face
// cutting another. It reports the first kind of defect it finds, where, and how many.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "corvane/DataModel.h"

/// What a body check found: the first kind of defect (in the order of the enumeration), the
/// position of its first instance (millimetres) and the number of instances of that kind.
struct BodyDefect {
    enum Kind {
        kNone,           ///< sound
        kNoFaces,        ///< the surface has no face
        kOpenEdge,       ///< an edge used by one face
        kNonManifold,    ///< an edge used by three or more faces
        kSameDirection,  ///< an edge whose two faces run it the same way
        kZeroArea,       ///< a face of no area
        kCrossing,       ///< a face that cuts another face of the surface
    };
    Kind kind = kNone;
    Vec3f position;    ///< an edge's midpoint or a face's centroid
    size_t count = 0;  ///< edges or faces of that kind
    bool Sound() const { return kind == kNone; }
};

/// Checks the body's surface (triangles). Edge defects come first, then faces of zero area,
/// then faces that cut each other (the repair tools' self-crossing search, which counts an
/// edge passing within G_TooClose_Tolerance of a face as a cut); a later kind is looked for
/// only when the earlier ones are absent. Relations are rebuilt for the check and removed
/// again when the surface had none; marks and attach words are as they were. Null or a
/// surface without faces is kNoFaces.
BodyDefect CheckBody(CSurfaceData* surface);

/// CheckBody of every surface (distinct surfaces; null entries are kNoFaces), within the
/// calling thread's thread budget (trellis/ThreadBudget.h): the bodies' relations side by side,
/// the largest first, each body but the large ones checked whole beside them; then each body
/// holding more than a thread's share of the faces still to check (CrossingsSearchedAlone),
/// the largest first, checked alone with its passes over the whole budget, so that a large
/// body is not left to one thread. The results, in the order of `surfaces`, are those of
/// CheckBody at any budget.
std::vector<BodyDefect> CheckBodies(const std::vector<CSurfaceData*>& surfaces);

/// True when CheckBodies checks a body of `faces` faces, among bodies of `total` faces still to
/// check (its own included), alone over a budget of `budget` threads.
inline bool CrossingsSearchedAlone(size_t faces, size_t total, size_t budget) {
    return faces * budget > total || budget == 1;
}

/// One line for the user: "26 non-manifold edges, the first at (x, y, z)"; "sound" for kNone.
std::string DescribeBodyDefect(const BodyDefect& defect);
