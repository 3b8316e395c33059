// PG3Data: the view library's tables of volume cells. Every piece of code that walks the
// faces or edges of a cell takes them from here: the face-neighbour relation (slot f holds the
// cell across face f), the edge relation, the volume-mesh files (bit f of a face mask, the
// boundary face lines) and the display extraction (one triangle or quadrangle per face, in
// table order, never reoriented).
//
// Local node numbers:
//   tetrahedron  0 1 2 3;
//   pyramid      base quadrangle 0 1 2 3, apex 4;
//   prism        triangles 0 1 2 and 3 4 5, node i + 3 across from node i;
//   hexahedron   quadrangles 0 1 2 3 and 4 5 6 7, node i + 4 across from node i.
//
// Orientation. A cell is positively oriented when its first face (the triangle 0 1 2 of a
// tetrahedron or prism, the base 0 1 2 3 of a pyramid, the quadrangle 0 1 2 3 of a hexahedron)
// runs counter-clockwise seen from outside the cell, i.e. its right-hand normal points away
// from the other nodes. For a tetrahedron: ((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0. The box
// with corners a < b numbered 0 (bx, by, az), 1 (ax, by, az), 2 (ax, by, bz), 3 (bx, by, bz),
// 4 (bx, ay, az), 5 (ax, ay, az), 6 (ax, ay, bz), 7 (bx, ay, bz) is a positively oriented
// hexahedron; so is the lattice cell whose quadrangle 0 1 2 3 is (i, j, k+1), (i+1, j, k+1),
// (i+1, j+1, k+1), (i, j+1, k+1) above 4 5 6 7 at k.
//
// Every face row of a positively oriented cell runs counter-clockwise seen from outside: the
// right-hand normal (p1 - p0) x (p2 - p0) of a triangle, (p2 - p0) x (p3 - p1) of a quadrangle,
// points out of the cell. Across the faces of one cell every edge is met once in each
// direction. A negatively oriented cell (a mirror image) has every face pointing inwards.
//
// This is the mirror image of the right-handed convention, ((p1 - p0) x (p2 - p0)) . (p3 - p0)
// > 0 for a tetrahedron, in which TetGen hands out its tetrahedra. A right-handed cell becomes
// positively oriented here by the node orders tetrahedron 0 2 1 3, pyramid 0 3 2 1 4, prism
// 0 2 1 3 5 4, hexahedron 0 3 2 1 4 7 6 5 (each face keeps its first node and turns round).
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"
#include "lumivex/PG3Cell_new.h"
#include "mfc/Array.h"

class PG3Data {
public:
    /// \name A volume mesh in the cell-array form
    /// Cells whose node numbers index the point array (0-based), as the older tetrahedral
    /// mesher's readers and the cell-set merging fill them.
    CArray<PG3Cell_new> m_CellArray;
    CArray<Vec3f> m_PointArray;
    /// Empties both arrays and frees their storage.
    void clear();

    /// \name Face tables
    /// The four triangles of a tetrahedron. Face f lies opposite node 3, 2, 0, 1 (f = 0..3).
    static const int m_TETFaceIndex[4][3];
    /// Face 0 is the base quadrangle (0 1 2 3); faces 1-4 are the triangles over base sides
    /// 0-1, 1-2, 2-3 and 3-0 through the apex, with -1 as fourth entry.
    static const int m_PyramidFaceIndex[5][4];
    /// Faces 0 and 1 are the triangles (0 1 2 and 3 5 4), with -1 as fourth entry; faces 2, 3, 4
    /// are the quadrangles over the sides 0-1, 1-2 and 2-0.
    static const int m_PrisamFaceIndex[5][4];
    /// The six quadrangles: 0 1 2 3, 4 7 6 5, then the sides over 0-1, 1-2, 2-3 and 3-0
    /// (0 4 5 1, 1 5 6 2, 2 6 7 3, 3 7 4 0).
    static const int m_HexFaceIndex[6][4];
    /// The number of nodes of each face (3 or 4) of a pyramid and of a prism.
    static const int m_PyramidFaceNum[5];
    static const int m_PrismFaceNum[5];

    /// \name Edge tables (local node pairs, lower number first)
    /// 0-1, 0-2, 0-3, 1-3, 1-2, 2-3.
    static const int m_TETEdgeIndex[6][2];
    /// 0-1, 0-3, 0-4, 1-2, 1-4, 2-3, 2-4, 3-4.
    static const int m_PyramidEdgeIndex[8][2];
    /// 0-1, 0-2, 0-3, 1-2, 1-4, 2-5, 3-4, 3-5, 4-5.
    static const int m_PrisamEdgeIndex[9][2];
    /// 0-1, 0-3, 0-4, 1-2, 1-5, 2-3, 2-6, 3-7, 4-5, 4-7, 5-6, 6-7.
    static const int m_HexEdgeIndex[12][2];

    /// \name Second-order hexahedron
    /// A second-order hexahedron carries 18 extra node slots: 0-3 the middles of the edges
    /// 0-4, 1-5, 2-6, 3-7; 4-7 of 0-1, 1-2, 2-3, 3-0; 8 the centre of face 0 1 2 3; 9-12 the
    /// middles of 4-5, 5-6, 6-7, 7-4; 13-17 the centres of 4 5 6 7, 0 1 5 4, 1 2 6 5, 2 3 7 6
    /// and 3 0 4 7 (faces 1 to 5 of m_HexFaceIndex).
    ///
    /// The hexahedron's edges numbered in slot order: edge e joins these two corners.
    static const int m_HexSecondCenterEdgeIndex[12][2];
    /// The slot of the middle node of edge e (numbered as m_HexSecondCenterEdgeIndex).
    static const int m_HexSecondCenterEdgeNode[12];
    /// The slot of the centre node of face f (numbered as m_HexFaceIndex).
    static const int m_HexSecondCenterFaceNode[6];
    /// The edges of face f: entry j is the edge joining corners j and j + 1 (mod 4) of
    /// m_HexFaceIndex[f].
    static const int m_HexSecondCenterEdgeFaceNode[6][4];
    /// The slots of face f: entries 0-3 the middle of the side joining corners j and j + 1
    /// (mod 4) of m_HexFaceIndex[f], entry 4 the face centre.
    static const int m_HexFaceExtraIndex[6][5];

    /// \name Cell measures (PG3Data_Quality.cpp)
    /// Every measure is a pure function of its arguments. The cell functions read corners
    /// `nodes[0..k-1]` (k = 4, 5, 6 or 8, the kind's local order above) from `points`, which
    /// must hold them, through `scratch` (room for 8 points, overwritten).
    ///
    /// Signed volume of the tetrahedron `p[0..3]`, positive when it is positively oriented as
    /// above (((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0), negative for its mirror image, 0 when
    /// flat. `normals[i]` and `areas[i]` are the unit normal and area of face i, the faces lying
    /// opposite p3, p2, p0 and p1 with normals (p0 - p1) x (p2 - p0), (p3 - p1) x (p0 - p3),
    /// (p3 - p2) x (p1 - p3) and (p0 - p2) x (p3 - p0), which point into a positively oriented
    /// cell. The volume is one third of the largest face's area times the
    /// height of the opposite corner along that face's normal (the largest base keeps the
    /// rounding error smallest); 0 when every area is 0.
    double CalculateVolume(const Vec3f p[4], const Vec3f normals[4], const double areas[4]) const;
    /// Diameter of the circumscribed sphere of a tetrahedron from its edge lengths
    /// |p0p1|, |p0p2|, |p0p3|, |p1p2|, |p1p3|, |p2p3| and its volume (either sign): with a, b, c
    /// the products of the three pairs of opposite edges, 2R = sqrt((a+b+c)(a+b-c)(a-b+c)
    /// (-a+b+c)) / (12 |V|) (Crelle's formula). Infinity for a volume of 0.
    double OutSphereDimeter(const double edges[6], double volume) const;

    /// Equi-angle skew of a cell, 0 for the regular shape up to 1 for a degenerate one: over the
    /// corner angles t of every face, max((t_max - t_e) / (180 - t_e), (t_e - t_min) / t_e) in
    /// degrees, t_e = 60 for triangles and 90 for quadrangles, each face against its own t_e.
    /// A face with a zero-length side rates 1; `degenerate` is then set to true (it is never
    /// cleared).
    double ChechTETSkew(const int32_t* nodes, Vec3f* scratch, const std::vector<Vec3f>& points,
                        bool& degenerate) const;
    double CheckPyramidSkew(const int32_t* nodes, Vec3f* scratch,
                            const std::vector<Vec3f>& points) const;
    double CheckPrisrnSkew(const int32_t* nodes, Vec3f* scratch,
                           const std::vector<Vec3f>& points) const;
    double ChechHEXSkew(const int32_t* nodes, Vec3f* scratch, const std::vector<Vec3f>& points,
                        bool& degenerate) const;

    /// Face twist of a cell in degrees, the largest over its quadrangles (0 for a cell without
    /// any): the warp angle of a quadrangle, i.e. for each diagonal the angle between the unit
    /// normals of the two triangles it cuts the quadrangle into, the larger of the two
    /// diagonals. 0 for a plane convex quadrangle; 180 when a triangle of a cut has zero area
    /// (then `degenerate`, where given, is set to true; it is never cleared).
    double CheckPyramidFaceTwist(const int32_t* nodes, Vec3f* scratch,
                                 const std::vector<Vec3f>& points) const;
    double CheckPrisrnFaceTwist(const int32_t* nodes, Vec3f* scratch,
                                const std::vector<Vec3f>& points) const;
    double ChechHEXFaceTwist(const int32_t* nodes, Vec3f* scratch, const std::vector<Vec3f>& points,
                             bool& degenerate) const;
};
