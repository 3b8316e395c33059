// The model state of the geometry library: process-wide tables that every IGES_GUI object and
// every per-call COCCGeometry worker shares. Each is built empty by a static initialiser at load
// and destroyed at unload; the globals own their elements. Nothing here is locked: the host
// calls the facade from one thread.
//
// A box is six doubles, maximum before minimum per axis (xmax, xmin, ymax, ymin, zmax, zmin).
// Empty, its maxima are -DBL_MAX and its minima +DBL_MAX: the first point added sets it.
#pragma once

#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <vector>

#include "forge/ForgeBody.h"
#include "forge/ForgeProgress.h"
#include "geoweave/AssignTriangleSize.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"
#include "mfc/String.h"

/// \name CAD objects: entry s of each table belongs to the objects whose CAD shape index is s.
/// Face and edge numbers are the 1-based indices of the maps.
extern CArray<TopoDS_Shape> ObjectShapeTable;
extern CArray<TopTools_IndexedMapOfShape> ObjectFaceMapTable;
extern CArray<TopTools_IndexedMapOfShape> ObjectEdgeMapTable;

/// \name Local triangle sizes: the current assignments, and those a meshing-parameter reader
/// has read but no loader has moved into AssignTriangleSizeTable yet
extern CArray<AssignTriangleSize> AssignTriangleSizeTable;
extern CArray<AssignTriangleSize> LoadedAssignTriangleSizeTable;

/// \name Mould box and switches
extern double MoldBox[6];       ///< the mould block box (box order above); empty at load
extern bool FacetorBusy;        ///< true while a surface-meshing request runs
extern bool MoldDisplayFlag;    ///< the mould box is drawn with the edges
extern bool MendpassFlag;       ///< set by SetMendpass
extern int32_t SystemUnitCode;  ///< set by SetSystemUnit; nothing reads it

/// \name Free edges of the imported shapes: edge k (1-based) of the map owns flag k - 1
/// (one byte per edge, 0 when added)
extern TopTools_IndexedMapOfShape FreeEdgeMap;
extern CArray<uint8_t> FreeEdgePropertyFlags;

/// \name CAD import (OCCGeometry_ShapeImport.cpp): the checker status of the shape of the last
/// import (non-zero: bodies were reduced to their valid pieces); the host's progress
/// indicator of the last CAD read (null without a bound host) and its position
extern int ShapeDefectStatus;
extern CComPtr<IForgeProgress> GeometryProgressIndicator;
extern int GeometryProgressPercent;

/// \name Host bodies handed over by SetForgecadBodyData (two arrays)
extern CArray<CComPtr<IForgeBody>> ForgecadBodyTable[2];

/// \name Host binding for surface meshing (HostBinding.cpp). Written by the binding calls on
/// the host's thread, never while a meshing request runs; the meshing code only reads them.
typedef struct _GHashTable GHashTable;
class CView;
/// A value of HostBodyEntityTable: object face index -> (host face number -> IForgeFace),
/// object edge index -> (host edge number -> IForgeEdge), and host face number (a face tag of
/// the mesh) -> set of integer face numbers. Owned by the host.
struct HostBodyEntityRecord {
    GHashTable* FaceTables = nullptr;
    GHashTable* EdgeTables = nullptr;
    GHashTable* FaceTagTable = nullptr;
};
/// Body number -> the body's face, edge and face-tag tables; owned by the host, null unbound.
extern GHashTable* HostBodyEntityTable;
extern bool HostBodyClosedQuery;        ///< the closed-body query flag; false unbound
extern CView* FacetorProgressView;      ///< progress and marker window (not owned)
/// Set by SetHalyard, which holds one reference for the process; null before.
extern IForgeApp* ForgeHostApplication;
extern long ForgeEntityKey;             ///< key of the system's entity numbers on the host
/// One table of IForgeBody per coincident group (tables shared with the host, not owned).
extern CArray<GHashTable*> CoincidentGroupTable;
/// Host body index + 1 -> table of face number -> IForgeFace (owned by the host).
extern GHashTable* CoincidentFaceTable;
extern CArray<int> SelectedGroupIds;  ///< the group ids to mesh

/// One object slot of the earlier per-object meshing path. Nothing fills the slots any more;
/// the facade still clears and queries them.
struct LegacyObjectSlot {
    int32_t TypeCode = -1;  ///< -1 when free
    bool DoSurf = false;    ///< surface-meshing flag
    bool Selected = false;
    bool Show = false;
    int32_t PointCount = 0;
    int32_t TriangleCount = 0;
    int32_t QuadrangleCount = 0;
    std::vector<double> Points;        ///< x, y, z per point
    std::vector<int32_t> Triangles;    ///< three node numbers per triangle
    std::vector<int32_t> Quadrangles;  ///< four node numbers per quadrangle
    std::vector<uint8_t> FaceFlags;    ///< one flag per face of the slot's mesh
    /// \name Legacy meshing (geoweave/legacy): point flags (1 matched by a stitching step),
    /// the face tag of each triangle and quadrangle, quadrangle flags, and one flag per face
    /// of FaceMap (0-based face position; 1 marks a face touching another part object)
    std::vector<uint8_t> PointFlags;
    std::vector<int32_t> TriangleTags;
    std::vector<int32_t> QuadrangleTags;
    std::vector<uint8_t> QuadrangleFlags;
    std::vector<uint8_t> CadFaceFlags;
    TopoDS_Shape Shape;
    TopTools_IndexedMapOfShape FaceMap;
    TopTools_IndexedMapOfShape EdgeMap;
    CString Name;
    uint32_t DisplayList[2] = {0, 0};

    /// Back to the free state: maps and name emptied, type code -1, flags cleared, arrays
    /// freed, display-list ids dropped.
    void Clear();
};

constexpr int kLegacySlotCount = 400;
extern LegacyObjectSlot LegacyObjectSlots[kLegacySlotCount];
/// Index of the last used slot; -1 at load, and nothing raises it.
extern int LegacyLastSlot;

/// Result tables of the earlier per-object meshing path, per legacy slot, contiguous so that
/// the host receives the address of each whole table: the point count and an array of that
/// many pointers to three doubles (x, y, z); the triangle count and an array of pointers to
/// three node numbers; the quadrangle count. Nothing fills them any more: all counts 0 and
/// arrays null, not owned here.
struct LegacyMeshResults {
    int32_t PointCount[kLegacySlotCount] = {};
    double** Points[kLegacySlotCount] = {};
    int32_t TriangleCount[kLegacySlotCount] = {};
    int** Triangles[kLegacySlotCount] = {};
    int32_t QuadrangleCount[kLegacySlotCount] = {};
};
extern LegacyMeshResults LegacyMeshResultArrays;

/// Per-route display tables of the volume lines (route 0 to 399): point and triangle arrays
/// (null) and triangle and vertex counts (-1). No operation fills them; the facade hands them
/// out as they are.
constexpr int kVolumeLineRouteSlots = 400;
struct VolumeLineRouteTables {
    double** Points[kVolumeLineRouteSlots] = {};
    int** Triangles[kVolumeLineRouteSlots] = {};
    int32_t TriangleCount[kVolumeLineRouteSlots];
    int32_t VertexCount[kVolumeLineRouteSlots];
    VolumeLineRouteTables();
};
extern VolumeLineRouteTables VolumeLineRouteDisplay;

/// One CAD shape per legacy slot (all empty at load), for the shape utilities of that path.
extern TopoDS_Shape LegacyObjectShapes[kLegacySlotCount];
/// The point that the legacy pick and snap utilities write (x, y, z, millimetres).
extern double TestPoint[3];

namespace facade_internal {

/// \name Boxes (order xmax, xmin, ymax, ymin, zmax, zmin)
void ResetBox(double box[6]);
bool IsEmptyBox(const double box[6]);
/// Widens `box` by `other` (maxima by the larger, minima by the smaller value).
void WidenBox(double box[6], const double other[6]);
/// Widens one component: even indices are maxima, odd ones minima.
void WidenBoxComponent(double box[6], int component, double value);

/// \name Type codes of the facade: 0 part (-199 to -1), 1 channels (odd from 1, and heaters
/// 201 to 299), 2 mould (even from 0 outside 201 to 299), -1 anything else.
int TypeCodeKind(int code);

/// True when `index` addresses a legacy slot (0 to 399).
inline bool IsLegacySlot(int index) { return index >= 0 && index < kLegacySlotCount; }

}  // namespace facade_internal

/// Sets FacetorBusy for its lifetime and clears it on every way out, exceptions included, so
/// that the drawing calls the host re-enters during meshing return at once.
class FacetorBusyScope {
public:
    FacetorBusyScope() { FacetorBusy = true; }
    ~FacetorBusyScope() { FacetorBusy = false; }
    FacetorBusyScope(const FacetorBusyScope&) = delete;
    FacetorBusyScope& operator=(const FacetorBusyScope&) = delete;
};
