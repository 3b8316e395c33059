// Crossings of straight chords and shell edges with B-Rep faces, and the table of chord hits on
// GTS triangles. The finders and the required-point placers are COCCGeometry methods
// (pipes/CurveSurfaceIntersections.cpp).
#pragma once

#include <gts.h>

#include <cstdint>

#include "mfc/Array.h"

/// One crossing: the point, the shape whose face was hit (an object slot or a route shell)
/// with that face's 1-based explorer number (-1: any face), and a second pair: for a crossing
/// between two shells the shell whose edge crossed and the face owning the edge, otherwise the
/// caller's code and -1.
struct ProfilePt {
    double x = 0.0, y = 0.0, z = 0.0;
    int32_t FirstShape = -1;
    int32_t FirstFace = -1;
    int32_t SecondShape = -1;
    int32_t SecondFace = -1;
    uint8_t Used = 0;  ///< set when a required point was made from the record
};

/// Crossings of chords with GTS triangles, appended by IntersectChordWithGtsTriangle only.
extern CArray<ProfilePt> TriangleHitTable;

/// The chord handed to IntersectChordWithGtsTriangle: its end points, route shell index,
/// caller's code and box (xmin, ymin, zmin, xmax, ymax, zmax).
struct ChordData {
    double Start[3] = {0.0, 0.0, 0.0};
    double End[3] = {0.0, 0.0, 0.0};
    int32_t Shell = -1;
    uint32_t Code = 0;
    double Box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

/// Face visit (data: ChordData*): a triangle with an edge joining a marked and an unmarked
/// vertex whose box meets the chord's becomes a planar face, and each crossing of the chord
/// with it is appended to TriangleHitTable as (point, shell, -1, code, -1). A triangle that
/// makes no face adds nothing.
gint IntersectChordWithGtsTriangle(gpointer triangle, gpointer data);
