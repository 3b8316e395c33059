// COCCGeometry: the per-call worker behind the facade. An IGES_GUI method builds one on its
// stack, calls the worker method of the same name and lets it go when it returns (or throws).
// Its members are scratch for one call; the model it works on is the process-wide state of
// ModelState.h. Open CASCADE exceptions are not caught here.
//
// Several subsystems add worker methods: each adds one `/// \name` section naming its source
// file, above the marker line at the end of the method list.
#pragma once

#include <glib.h>

#include <Standard_Handle.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <array>
#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"
#include "forge/ForgeFwd.h"
#include "forge/Unknown.h"
#include "geoweave/AssignTriangleSize.h"
#include "geoweave/ChannelDraftPara.h"
#include "geoweave/FacetorRestrictPt.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"
#include "mfc/String.h"

class CBEALineData;
struct fcpChannelDesignInfo;
class GLConfig;
class CSurfaceData;
class CSolidDataNew;
struct VolumeLines_Vexel;
struct FcxGroupMesh;
class CView;
class TopoDS_Edge;
class TopoDS_Face;
class TopoDS_Wire;
class gp_Pnt;
typedef struct lattix_mesh_t lattix_mesh_t;
typedef struct lattix_dcad_t lattix_dcad_t;
typedef struct lattix_cad_edge_t lattix_cad_edge_t;
class Geom_Curve;
class TopoDS_Edge;
class TopoDS_Wire;
class gp_Pnt;
class Geom2d_Curve;
struct LegacyObjectSlot;
struct ProfilePt;
struct VolumnLinesPt3d;
struct MeshingParameterBlock;
struct LegacySizingGroup;

class COCCGeometry {
public:
    COCCGeometry() = default;
    /// Clears the scratch maps and releases the scratch shapes.
    ~COCCGeometry();
    COCCGeometry(const COCCGeometry&) = delete;
    COCCGeometry& operator=(const COCCGeometry&) = delete;

    /// \name Small geometry (OCCGeometry.cpp)
    /// Boxes as (xmin, ymin, zmin, xmax, ymax, zmax): false when one lies wholly beyond the
    /// other on some axis; boxes that only touch overlap.
    bool CheckBoxOverlap(double a0, double a1, double a2, double a3, double a4, double a5,
                         double b0, double b1, double b2, double b3, double b4, double b5);
    /// Unit normal of (p1 - p2) x (p2 - p3); (0, 0, 0) for a degenerate triangle.
    void CalculateTriangleNormal(double x1, double y1, double z1, double x2, double y2, double z2,
                                 double x3, double y3, double z3, double& nx, double& ny,
                                 double& nz);

    /// \name Local triangle sizes (OCCGeometry_LocalSizes.cpp): AssignTriangleSizeTable, as
    /// the facade methods of the same names describe
    void AddAssignTriangleSizeFace(CArray<CSurfaceData*>& objects, int object, int face,
                                   double size, double param);
    void AddAssignTriangleSizeEdge(CArray<CSurfaceData*>& objects, int object, int edge,
                                   double size, double param);
    void AddAssignTriangleSizeVertex(int object, int hostRef, double size, double param,
                                     Vec3f point, double u, double v);
    /// A point assignment of `object` with the point part of `point` (position, edge parameter
    /// and face parameters, edge number, face number, object, location kind) as given;
    /// nothing when the object has a point assignment within size / 100 of it already.
    void AddAssignTriangleSizeVertex(int object, const AssignTriangleSize& point, double size,
                                     double param);
    int GetAssignTriangleSizeNum();
    bool GetAssignTriangleSizeData(int n, int& object, int& face, int& edge, double& size,
                                   double& param, double& x, double& y, double& z);
    bool GetAssignTriangleSizeData(int n, AssignTriangleSizeEx& out);
    void DeleteAssignTriangleSize(int n);
    void DeleteAssignTriangleSize_SelectedObject(int object);
    void DeleteAssignTriangleArray();
    void ReOrganizeAssignTriangleArray(CArray<CSurfaceData*>& objects, GHashTable* map);

    /// \name CAD objects and mould block (OCCGeometry_Shapes.cpp)
    int GetFaceNumber(CArray<CSurfaceData*>& objects, int obj, int shape);
    /// Sets MoldBox component `which` (1 to 6); returns false, changing nothing, for another
    /// value.
    bool SetMoldSize(int which, double value);
    void GenerateFacetorMold(CArray<CSurfaceData*>& objects);
    void DeleteAllShapeData(CArray<CSurfaceData*>& objects);
    void DeleteShapeData(CArray<CSurfaceData*>& objects, int i);
    void DeletePatches(CArray<CSurfaceData*>& objects);

    /// \name Legacy object slots (OCCGeometry_LegacySlots.cpp); indices outside 0 to 399 are
    /// refused
    void SetMultiObjectSelected(int i);
    void SetMultiObjectNonSelected(int i);
    void SetMultiObjectAllNonSelected();
    void SetMultiObjectShow(int i, bool on);
    bool GetMultiObjectShow(int i);
    bool GetMultiDoSurf(int i);
    bool GetMultiObjectExistMold();
    void SetMultiObjectTypeAllSelected(int code);
    void ChangeMultiObjectOrder(int i, int step);
    void DleteMultiObjectAllSelected();
    void DleteMultiObjectSelected(int i);

    /// \name Shape contact (ShapeContact.cpp)
    /// Appends to `map` the distinct sub-shapes of `kind` (and, with `finerKinds`, of every
    /// finer kind up to vertices), in explorer order. With `filter`, sub-shapes that fail
    /// GetShapeCheckStatus and degenerated edges are left out. A kind of 8 (any shape) or
    /// more collects nothing.
    void CollectSubShapes(TopoDS_Shape shape, TopTools_IndexedMapOfShape& map,
                          TopAbs_ShapeEnum kind, bool filter, bool finerKinds);
    /// 0 when the shape passes Open CASCADE's analyser (geometric checks on) or fails only
    /// through tolerated statuses (self-intersecting wire, unorientable shape, bad orientation
    /// of a sub-shape); otherwise the first hard-fault status of its sub-shapes (vertices,
    /// edges, wires, faces, shells in that order).
    int GetShapeCheckStatus(const TopoDS_Shape& shape);
    /// True when CAD shapes i and j (entries of ObjectShapeTable) lie within `tolerance`
    /// (inclusive) of each other, measured face by face against the other whole shape; false
    /// for an index at or above the table's size. A negative index raises
    /// CInvalidArgException.
    bool CheckTwoShapesTouched(int i, int j, double tolerance);

    /// \name Exchange folder (ExchangeFolder.cpp)
    /// Deletes everything inside `folder` (read-only entries too, sub-folders recursively,
    /// links as links, never their targets); the folder stays. Nothing for a folder that
    /// cannot be listed or is a link.
    void DeleteFolderContents(CString folder);

    /// \name Host binding (HostBinding.cpp): the process-wide binding of ModelState.h
    /// Replaces the binding: both body arrays emptied (references released), then given
    /// copies of `bodies` and `numberedBodies` (one new reference per element), the table and
    /// the closed-body query flag stored. Passing one of the stored arrays raises
    /// CInvalidArgException and changes nothing.
    void SetForgecadBodyData(CArray<CComPtr<IForgeBody>>& bodies,
                             CArray<CComPtr<IForgeBody>>& numberedBodies, GHashTable* table,
                             bool closedQuery);
    /// Empties both body arrays (releasing them), clears the table pointer and the flag.
    void RemoveForgecadBodyData();
    /// Stores the progress view (not owned).
    void SetFacetorInit(CView* view);
    /// Replaces CoincidentGroupTable with a copy of `groups` (the tables are shared) and
    /// stores `faces` as CoincidentFaceTable.
    void SetCoincidentGroupInformation(CArray<GHashTable*>& groups, GHashTable* faces);
    /// Replaces SelectedGroupIds with a copy of `ids`.
    void SetSelectGroupIds(CArray<int>& ids);
    /// Binds ForgeHostApplication (taking a reference, releasing the one held before) and
    /// ForgeEntityKey.
    void SetHalyard(IForgeApp* app, long key);
    /// Empties CoincidentGroupTable and frees CoincidentGroupIdLists; CoincidentFaceTable
    /// stays.
    void RemoveCoincidentGroupInformation();

    /// \name Shape import (OCCGeometry_ShapeImport.cpp). Lengths in model millimetres; the
    /// six bounds of the import are (xmin, xmax, ymin, ymax, zmin, zmax).
    /// Appends one CAD object (state not yet meshed, no mesh, domain code `domainCode`) per
    /// body of `shape` to `objects` (the caller owns them): each solid, each free shell and
    /// the free faces together; with `listedOnly` only the bodies whose body number is
    /// listIndices[k]-th entry of `listBodyNumbers` for some k. Each body's shape, face map
    /// and edge map go to the model's tables, its faces get the display triangulation, and
    /// the bounds are reset and widened by every new body. With `freeEdges` no object is made:
    /// the free wires' and free edges' edges are added to FreeEdgeMap instead. Returns the
    /// last body number given out (0 in free-edge mode). A list index outside
    /// `listBodyNumbers` raises CInvalidArgException. An import that throws leaves `objects`
    /// and the tables as they were.
    int ImportShapeObjects(CArray<CSurfaceData*>& objects, TopoDS_Shape shape, double& xmin,
                           double& xmax, double& ymin, double& ymax, double& zmin, double& zmax,
                           int domainCode, bool listedOnly, CArray<int>& listIndices,
                           CArray<int>& listBodyNumbers, bool freeEdges);
    /// ImportShapeObjects for a shape repaired already (RepairLoadedShape) whose
    /// GetShapeCheckStatus is `checkStatus`; when that is not 0, `validPieces` (when given)
    /// holds ExtractValidBodyPieces of the shape, else the pieces are extracted here.
    int ImportCheckedShapeObjects(CArray<CSurfaceData*>& objects, const TopoDS_Shape& shape,
                                  int checkStatus, const std::vector<TopoDS_Shape>* validPieces,
                                  double& xmin, double& xmax, double& ymin, double& ymax,
                                  double& zmin, double& zmax, int domainCode, bool listedOnly,
                                  CArray<int>& listIndices, CArray<int>& listBodyNumbers,
                                  bool freeEdges);
    /// ExtractValidSubShapes of each body of `shape` in the import's order: each solid, each
    /// shell outside every solid, then the faces outside every shell together (when any).
    std::vector<TopoDS_Shape> ExtractValidBodyPieces(const TopoDS_Shape& shape);
    /// The shapes ImportCheckedShapeObjects (listing every body) would store, in body order,
    /// found without measuring or triangulating anything.
    std::vector<TopoDS_Shape> ImportedBodyShapes(const TopoDS_Shape& shape, int checkStatus,
                                                 const std::vector<TopoDS_Shape>* validPieces);
    /// Triangulates every face of CAD shape `shapeIndex` with `deflection` and widens the six
    /// bounds (xmax, xmin, ymax, ymin, zmax, zmin) by the placed triangle nodes. -1 does
    /// nothing; another index outside the tables raises CInvalidArgException.
    void CalculateObjectMeshBoundBox(int shapeIndex, double deflection, double& xmax, double& xmin,
                                     double& ymax, double& ymin, double& zmax, double& zmin);
    /// The compound of the valid faces, wires, edges and vertices of `shape`, each piece once
    /// (pieces inside a piece already taken are left out).
    TopoDS_Shape ExtractValidSubShapes(const TopoDS_Shape& shape);
    /// The faces of `shape` sewn (tolerance 1/1000 of its box diagonal) and made into one
    /// solid of all closed sewn shells (in a compound with the open shells and the faces
    /// sewing left in no shell); `shape` itself when sewing gives nothing or no shell.
    TopoDS_Shape SewFacesIntoSolid(const TopoDS_Shape& shape);

    /// \name Mesh-size estimate (OCCGeometry_MeshSizeEstimate.cpp)
    /// Stores EstimateObjectMeshSize into the mesh size of each of the last `n` objects,
    /// reporting through the host's progress indicator when a host application is bound.
    void EstimateObjectMeshSizes(CArray<CSurfaceData*>& objects, int n);
    /// The suggested element size of object k (millimetres): its typical wall thickness,
    /// measured by rays along the body's thinnest principal direction, kept between 1/100 of
    /// and 1/20 of its display-node box diagonal (the cap also when too few rays cross the
    /// body). 0.0 for an object without display triangulation or a body whose turned box is
    /// not finite. An object or shape index outside the arrays raises CInvalidArgException.
    double EstimateObjectMeshSize(CArray<CSurfaceData*>& objects, int k);

    /// \name PG2 save of the legacy object slots (OCCGeometry_SavePG2.cpp)
    /// Writes slot s (0 to LegacyLastSlot) as the PG2 file `name` cut before the last "." of
    /// its file-name part (the whole name when that part has none) + s + ".pg2": the header
    /// line, the counts, the triangles without a node number 0 (numbered from 1), then the
    /// points that are not absent (all three coordinates -DBL_MAX) in centimetres, numbered
    /// from 1; triangle lines name the points by those numbers, and a triangle naming an
    /// absent or missing point is left out. Lines end in CR LF. Each file replaces an existing
    /// one only when complete; the first file that cannot be written ends the save, without a
    /// message. Nothing is written while LegacyLastSlot is -1.
    void SavePG2(CString name);

    /// \name Volume lines (VolumeLines.cpp)
    /// With `save`, the saved table and its edges become a copy of the current ones first;
    /// then the current and the virtual tables are emptied with their edge maps.
    void ClearVolumeLinesData(bool save);
    /// Empties the virtual and the current pair, makes the saved lines and edges the current
    /// ones (in their order), then empties the saved pair.
    void ClearVolumeLinesData_SaveBack();

    /// \name Curve builders (channels/OCCGeometry_LineBuilders.cpp,
    /// channels/OCCGeometry_SplineBuilders.cpp). Each builds the line's edge in millimetres,
    /// fills a VolumeLines record and stores it through AddOrUpdateVolumeLine (BuildArc and
    /// BuildApproximateHelix_and_BSpline also keep PropertyVolumeLineTable in step). A section
    /// is six values: dimensions 1-3 at the start, then at the end. Nothing is returned; Open
    /// CASCADE construction errors propagate and store nothing.
    void BuildStraightLine(double x1, double y1, double z1, double x2, double y2, double z2,
                           double s1, double s2, double s3, double e1, double e2, double e3,
                           double divide, bool cooler, int profile, double degree, bool fixedDivide,
                           short kind, double baffle1, double baffle2, Vec3f inlet,
                           int designNumber, CString hostReference, ChannelDraftPara draft);
    void BuildStraightLine(double x1, double y1, double z1, double x2, double y2, double z2,
                           double s1, double s2, double s3, double e1, double e2, double e3,
                           double divide, bool cooler, int profile, double degree, int mirrorNumber,
                           bool secondMirror);
    void BuildStraightLine_HeatCoil(double x1, double y1, double z1, double x2, double y2,
                                    double z2, double s1, double s2, double s3, double e1,
                                    double e2, double e3, double divide, bool cooler, int profile,
                                    double degree, bool flag, int heatKind,
                                    std::vector<double>& heatList, bool fixedDivide);
    void BuildArc(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                  double y3, double z3, double s1, double s2, double s3, double e1, double e2,
                  double e3, int divide, bool cooler, int profile, double degree);
    void BuildArcToTrimmedCurve(double cx, double cy, double cz, double ax, double ay, double az,
                                double radius, double x1, double y1, double z1, double x2,
                                double y2, double z2, double s1, double s2, double s3, double e1,
                                double e2, double e3, double divide, bool cooler, int profile,
                                double degree, double* thirdPoint, bool fixedDivide, short kind,
                                double baffle1, double baffle2, Vec3f inlet, int designNumber,
                                CString hostReference);
    void BuildEllipse(double cx, double cy, double cz, double mx, double my, double mz, double nx,
                      double ny, double nz, double x1, double y1, double z1, double x2, double y2,
                      double z2, long arcChoice, double s1, double s2, double s3, double e1,
                      double e2, double e3, double divide, bool cooler, int profile, double degree,
                      bool fixedDivide, short kind, double baffle1, double baffle2, Vec3f inlet,
                      int designNumber, CString hostReference);
    void BuildParabola(double vx, double vy, double vz, double fx, double fy, double fz, double x1,
                       double y1, double z1, double x2, double y2, double z2, double s1, double s2,
                       double s3, double e1, double e2, double e3, double divide, bool cooler,
                       int profile, double degree, bool fixedDivide, short kind, double baffle1,
                       double baffle2, Vec3f inlet, int designNumber, CString hostReference);
    void BuildFreeEdge(int index, double s1, double s2, double s3, double e1, double e2, double e3,
                       double divide, bool cooler, int profile, double degree);
    void BuildBSpline(double* poles, double* knots, int poleCount, int knotLength, int degree,
                      int unused, int periodic, double s1, double s2, double s3, double e1,
                      double e2, double e3, double divide, bool cooler, int profile,
                      double sectionDegree, bool fixedDivide, short kind, double baffle1,
                      double baffle2, Vec3f inlet, int designNumber, CString hostReference);
    void BuildBSpline_ProE(double* poles, double* knots, double* weights, int poleCount,
                           int knotLength, int degree, int unused, int periodic, double s1,
                           double s2, double s3, double e1, double e2, double e3, double divide,
                           bool cooler, int profile, double sectionDegree);
    void BuildSpline_ProE(double* points, int count, double* tangents, double* parameters,
                          double s1, double s2, double s3, double e1, double e2, double e3,
                          double divide, bool cooler, int profile, double degree);
    void BuildApproximateHelix_and_BSpline(CArray<double, double&>& x, CArray<double, double&>& y,
                                           CArray<double, double&>& z, double s1, double s2,
                                           double s3, double e1, double e2, double e3, int divide,
                                           bool cooler, int profile, double degree);
    /// Samples the B-spline fitted through the points at n + 1 equal arc-length steps into
    /// the out arrays. n below 1 leaves them untouched.
    static void ApproximateBSpline(CArray<double, double&>& x, CArray<double, double&>& y,
                                   CArray<double, double&>& z, int n, CArray<double, double&>& outX,
                                   CArray<double, double&>& outY, CArray<double, double&>& outZ);

    /// \name Finding lines again (channels/OCCGeometry_LineLookup.cpp), as the facade methods
    /// of the same names describe
    void Remove_BuildStraightLine(double x1, double y1, double z1, double x2, double y2, double z2,
                                  int& index, bool unused);
    void Remove_BuildArcToTrimmedCurve(double cx, double cy, double cz, double ax, double ay,
                                       double az, double radius, double x1, double y1, double z1,
                                       double x2, double y2, double z2, int& index, bool unused);
    void Remove_BuildEllipse(double cx, double cy, double cz, double mx, double my, double mz,
                             double nx, double ny, double nz, double x1, double y1, double z1,
                             double x2, double y2, double z2, long direction, int& index,
                             bool unused);
    void Remove_BuildParabola(double vx, double vy, double vz, double fx, double fy, double fz,
                              double x1, double y1, double z1, double x2, double y2, double z2,
                              int& index, bool unused);
    void Remove_BuildBSpline(double* poles, double* knots, int poleCount, int knotCount, int degree,
                             int endMultiplicity, int periodic, int& index, bool unused);
    void SetStraightLineDegree(double x1, double y1, double z1, double x2, double y2, double z2,
                               double degree);
    void SetArcToTrimmedCurveDegree(double cx, double cy, double cz, double ax, double ay,
                                    double az, double radius, double x1, double y1, double z1,
                                    double x2, double y2, double z2, double degree);
    void SetEllipseDegree(double cx, double cy, double cz, double mx, double my, double mz,
                          double nx, double ny, double nz, double x1, double y1, double z1,
                          double x2, double y2, double z2, long direction, double degree);
    void SetParabolaDegree(double vx, double vy, double vz, double fx, double fy, double fz,
                           double x1, double y1, double z1, double x2, double y2, double z2,
                           double degree);
    void SetBSplineDegree(double* poles, double* knots, int poleCount, int knotCount, int degree,
                          int endMultiplicity, int periodic, double newDegree);

    /// \name Removing lines by index (channels/OCCGeometry_Beams.cpp). Kept lines keep their
    /// order and their edges (record i belongs to edge i + 1). A listed index outside the
    /// table raises CInvalidArgException before anything changes.
    /// On the active pair: removes the listed lines (with `keepListed`, removes none); beam
    /// elements of a removed line, or with `keepListed` of every line not listed, become free
    /// (-1), the others follow their lines. A kept line whose old index + 1 is a key of
    /// `references` (values: CString*) takes that text as its host reference.
    void DeleteSurfaceBeam(CArray<int, int&>& indices, CBEALineData& beams, bool keepListed,
                           GHashTable* references);
    /// On the main pair: removes each line that a listed element lies on exactly (its two
    /// points the line's ends, either way round, within 1e-7), one line per element, and
    /// renumbers the elements as DeleteSurfaceBeam does.
    void DeleteNoUseSurfaceBeam(CArray<int, int&>& elements, CBEALineData& beams);
    /// On the main pair: removes the listed lines (an index listed twice counts once).
    void DeleteVolumeLinesByIndex(CArray<int, int&>& indices);

    /// \name Heating elements on volume lines (channels/OCCGeometry_HeatCoil.cpp). Lists too
    /// short for the entries the kind uses (3 for the direction, 8 for a coil, 9 for a coil
    /// with brass sleeve) are refused whole.
    void SetHeatCoilParameterToVolumeLines(int start, int kind, std::vector<double>& list);
    void ModifyHeatCoilParameterToVolumeLines(std::vector<int>& indices, int kind,
                                              std::vector<double>& list);
    /// Every line of VolumeLineTable: HeatFit true, kind 0, empty list.
    void DelAllHeatCoilParameterFormVolumeLinesToSurface();

    /// \name BEA volume-line file (channels/OCCGeometry_BEA.cpp). Both work on the main pair.
    /// Writes the file whole or not at all; false when it cannot be written.
    bool SaveBEA_ForVolumeLines(CString path);
    /// Appends the file's lines to the (normally empty) main pair; false, with the edge map
    /// emptied and no record kept, for a malformed binary block (a number that is not finite
    /// included); false, changing nothing, for a missing or unreadable file, a folder, or beam
    /// sections without the "[EOF]" line after them. Every false records its reason, with the
    /// line or the entry and byte it concerns (trellis::LastReadFailure).
    bool ReadBEA_ForVolumeLines(CString path);

    /// \name Channel-data property file (channels/OCCGeometry_ChannelData.cpp)
    /// Writes PropertyVolumeLineTable beside `path` (its extension replaced by ".cdata");
    /// false when the table is empty or the file cannot be written.
    bool SavePropertyVolumeLines(CString path);
    /// Applies the file's properties to the matching property lines and puts them and their
    /// edges into the file's order; false, changing nothing, when it cannot be opened or holds
    /// a value that is not a finite number or a block of no known section (the reason, with
    /// its line, recorded for trellis::LastReadFailure).
    bool ReadPropertyVolumeLinesandCompare(CString path);
    /// Matches one stored line (points in centimetres) against PropertyVolumeLineTable and
    /// copies its properties onto the first match; matches[position] gets its index or -1.
    void ApplyVolumeLineProperty(const double start[3], const double middle[3], const double end[3],
                                 const double dims[6], int cooler, int profile, int lineType,
                                 double degree, int divideNum, std::vector<int>& matches,
                                 int position);

    /// \name Volume-runner STEP export (OCCGeometry_VolumeRunnerExport.cpp)
    /// Writes the centre-line edges of the volume lines, in order, as geometric curve sets
    /// into "VolumeRunner.step" of the second exchange folder (made afresh beside the first),
    /// sets `path` to it, then empties the free edges and the volume lines (not saved). False,
    /// with `path` and the model unchanged, without volume lines, when an edge does not
    /// transfer, no folder can be made or the file cannot be written.
    bool SaveSTEP_ForVolumeRunner(CString& path);

    /// \name CAD surface meshing (surfacemesh/FcxMesherRun.cpp, FcxBodyMeshing.cpp,
    /// BodyEntityTables.cpp)
    /// Fills the existing surface `*result` with the mesher mesh: one node per mesh vertex
    /// (attach word: the vertex tag), one triangle per mesh triangle with the unit normal of
    /// (A - B) x (B - C) (zero for a degenerate one), the triangle's tag as CAD face tag and,
    /// when the surface has a host body index, that index + 1 as body index; face set rebuilt.
    void ConvertFacetorResultToSurfaceData(CSurfaceData** result, lattix_mesh_t* mesh);
    /// Meshes one host body into `object` with the host's local size requests: the sizing
    /// analysis, the CAD description and one mesher run; on success the object's mesh is
    /// replaced (relations built, millimetres). Memory short: "Not Enough Memory" and the
    /// object's out-of-memory flag set. Returns 0 on success, else the failing status (-1 for
    /// a missing object or body, -5 for memory short, the builder's or the mesher's status, or
    /// -1 when the mesher gave no triangle); the mesh is then unchanged. Releases the body.
    int DoFacetor_ForHalyardAPI_SingleBody(CSurfaceData* object, CComPtr<IDispatch> body,
                                           std::vector<AssignTriangleSizeEx>& sizes,
                                           bool nonManifold);
    /// Numbers the faces, edges and vertices of every coincident group's bodies on the host
    /// (GroupEntityRanges) and records which of them coincide with the group's listed faces
    /// (BodyEntityTables); see surfacemesh/internal/BodyEntityTables.h.
    void BuildBodyEntityTables(CArray<CSurfaceData*>& objects, CArray<GHashTable*>* groups,
                               GHashTable* listedFaces);
    /// Frees both structures; the table pointer becomes null and the ranges empty.
    void FreeBodyEntityTables(GHashTable** tables, CArray<CArray<int>>& ranges);

    /// \name Clean-up of mesher output (surfacemesh/FcxCleanup.cpp). Both change the given
    /// surfaces in place and report nothing.
    /// Snaps the nodes of every surface of `objects` onto the nodes of `combined` (the one
    /// surface holding the mesher results of all bodies of the call; only read) closer than
    /// max(shortest combined edge / 20, 0.001) (squared distance compared, millimetres),
    /// deletes the faces of edges that the snapping collapsed, then replaces each sliver
    /// (apex within 0.01 mm of the line of an edge) and its neighbour across that edge by two
    /// triangles carrying the neighbour's tags; a sliver without such a neighbour is deleted,
    /// and one whose neighbour was split already in the same pass stays. The surfaces need
    /// their relations built; a changed one gets them rebuilt and loses the nodes no face
    /// uses any more. A null or empty `combined` changes nothing.
    void CleanFacetorResult(CArray<CSurfaceData*>& objects, CSurfaceData* combined);
    /// Rewrites the CAD face tags of the surfaces of group `groupId` that belong to a host
    /// body through the host's body entity table (HostBodyEntityTable, keyed by body number;
    /// the sets hold their members as keys): a tag whose set there has exactly one member
    /// becomes that member. A surface whose body is missing from ForgecadBodyTable or from
    /// the table is left unchanged.
    void UpdateFaceTagFromBodyTable(int groupId, CArray<CSurfaceData*>& objects);

    /// \name Overlap repair between touching bodies (surfacemesh/FcxOverlapRepair.cpp)
    /// Makes every visible host-body surface of group `groupId` take over the mesh of its
    /// contact faces (see BodyEntityTables.h) from `combined`: on each contact, both sides take
    /// the copy of the lowest-numbered body, so that they end conformal. A surface's faces on
    /// another body's face without a same-orientation twin in that copy are replaced by the
    /// copy's faces (oriented consistently, with the surface's own face tags), the seams are
    /// closed and the gaps filled. Meant for surfaces meshed with the combined mesh's sizes,
    /// whose contact edges are discretised alike. `groupBodies` is the group's
    /// CoincidentGroupTable entry. Surfaces are repaired in parallel; nothing happens without
    /// BodyEntityTables, and a surface whose host body is missing is left unchanged.
    /// `combined` is only read (its relations are built first when missing).
    void RepairOverlapBetweenSurfaces(int groupId, GHashTable* groupBodies,
                                      CArray<CSurfaceData*>& objects, CSurfaceData* combined);

    /// \name Contact faces from the combined mesh (surfacemesh/ContactFaceReplacement.cpp)
    /// A simpler form of RepairOverlapBetweenSurfaces: for each visible surface of group
    /// `groupId` with a host body, the faces whose sample (the centroid moved onto its own host
    /// face) lies within 1e-5 m of a coincident face of another body are replaced by the
    /// combined faces of that other face (with this body's face tags, oriented after a nearby
    /// face both sides hold); a face whose triangle both sides already hold stays. Loose
    /// boundary nodes at the seams are merged into the copy's nodes, and faces the merge
    /// flattens are deleted; changed surfaces end with their relations built. Both sides need
    /// their relations built. The combined faces' mark bytes are used and left 0. Nothing
    /// happens without BodyEntityTables or a record for the group. A host body index outside
    /// ForgecadBodyTable raises CInvalidArgException.
    void ReplaceContactFacesFromCombined(int groupId, GHashTable* groupBodies,
                                         CArray<CSurfaceData*>& objects, CSurfaceData* combined);

    /// \name Local sizes on host entities (surfacemesh/FcxLocalSizes.cpp). Sizes in the
    /// model's assignments are millimetres; the size tables hold metres.
    /// Appends to `list` the assignments of `table` (objects of size mode 1 or 3 only) with
    /// host face and edge numbers: one copy per host face or edge of the object's face or
    /// edge; a point is copied once, onto the first listed host face within 1e-5 m
    /// (inclusive), as that face's closest point (millimetres) and its parameters. An object
    /// index outside `objects` raises CInvalidArgException.
    void MapAssignTriangleSizeToFcx(CArray<CSurfaceData*>& objects,
                                    CArray<AssignTriangleSize>& table,
                                    CArray<AssignTriangleSize>* list);
    /// Builds the body and group size tables of group id `group` (see
    /// surfacemesh/internal/FcxLocalSizes.h) from the objects' global sizes and the face and
    /// edge assignments of `list`, and removes from `list` the point assignments that lie on
    /// coincident faces of the group (strictly within 1e-5 m). Entity numbers outside their
    /// arrays are skipped. The caller frees the tables (FreeFcxEntitySizeTables).
    void BuildFcxEntitySizeTables(CArray<CSurfaceData*>& objects, int group, double defaultSize,
                                  bool localSizes, GHashTable** bodySizeRecords,
                                  GHashTable** groupSizeRecords, GHashTable** bodySizes,
                                  GHashTable** groupSizes, CArray<AssignTriangleSize>* list,
                                  CArray<int>* unused);
    /// Appends to `points` one required point inside a face (kind 2) per point assignment of
    /// `list` whose point names host body `bodyIndex`: its position (millimetres), parameters
    /// and host face number. Releases `body`.
    void CollectFcxSizePoints(CComPtr<IForgeBody> body, CSurfaceData* groupSurface, int bodyIndex,
                              bool localSizes, double* faceSizes, double* edgeSizes,
                              std::vector<double>* vertexSizes, CArray<AssignTriangleSize>* list,
                              CArray<FacetorRestrictPt>* points);

    /// \name Surface-meshing request (surfacemesh/FcxEntry.cpp)
    /// The request behind IGES_GUI::DoFacetor: progress bar of the mode's step count
    /// (FacetorStepCount), GeometryProgressPercent reset, the multi-body driver over
    /// SelectedGroupIds with the first size group (modes as defaults, global size in
    /// millimetres), FailedFaceIdList emptied, then every visible meshed object of the mode's
    /// kinds cleaned (too-close and repeated nodes merged, unused nodes removed, relations
    /// built). The arguments marked unused are accepted and not read. In mode 0 with a runner
    /// object (domain code -200) the runner and cavity solids are rebuilt instead of meshing
    /// (h = global size / 5) and the runner objects get code -1; a rebuild that fails puts the
    /// model back, logs the route and line and returns false.
    bool DoFacetor(CArray<CSurfaceData*>& objects, double& unused1, double& unused2,
                   double& unused3, double& unused4, double& unused5, double& unused6,
                   int geometricMode, int physicalMode, double globalSize, double secondSize,
                   int geometricMode1, int physicalMode1, double size1, double second1,
                   int geometricMode2, int physicalMode2, double size2, double second2,
                   int geometricMode3, int physicalMode3, double size3, double second3, int mode,
                   char drive, uint8_t facadeByte, double zero1, bool flag1, double zero2,
                   int32_t zero3, int32_t zero4, bool flag2, double last);
    /// The progress steps of a request in `mode` over `objects` (0 for an unknown mode).
    int FacetorStepCount(CArray<CSurfaceData*>& objects, int mode);
    /// Clears the legacy per-object results of the mode's type codes (mode 0 part and
    /// inserts, 1 channels, 2 mould; none for another mode) and releases whatever working
    /// state a legacy mesher run left (ReleaseLegacyFacetorState).
    void DeleteFacetorStop(int mode);
    /// Frees the legacy result arrays of slot `slot` and clears its surface flag; a slot
    /// outside 0 to 399 is ignored.
    void ClearObjectMeshResult(int slot);

    /// \name Multi-body driver (surfacemesh/FcxMultiBody.cpp, FcxRequiredPoints.cpp)
    /// Meshes the objects of every group id of `groupIds` in order: a coincident group (a
    /// position of CoincidentGroupTable) first in parallel into one combined surface whose
    /// nodes become required points of each body's own run, then cleaned and repaired; any
    /// other id meshes the first visible object of that group number. Objects of a selected
    /// group are emptied (state 1) first and become state 2 when their run gives a mesh. A
    /// body skipped because memory is short gets "Not Enough Memory" and its out-of-memory
    /// flag; skipped bodies are also named in the host's log. Sizes are millimetres.
    void DoFacetor_MultiBody(CArray<CSurfaceData*>& objects, CArray<int>* groupIds,
                             int geometricMode, int physicalMode, double globalSize,
                             double secondSize, int mode, char drive, double last);
    /// Appends to `points` the nodes of the group mesh (host metres) that lie within 1e-5 of
    /// a listed face of `body` and are the corner of a triangle whose three corners lie on it
    /// (the face's own mesh, not a row of another body's copy of its edge): one point per edge
    /// of that face within reach (kind 1, snapped to an edge end within 1e-6), else one inside
    /// the face (kind 2); positions in millimetres, object index the body number - 1. A node
    /// on several listed faces gives its points to the first of them in the body's face order
    /// that it is meshed on in that way; the points and their order are the same at any
    /// thread budget. A null body, an empty mesh or no face list gives nothing. Releases the
    /// body.
    void CollectRequiredPointsOnBody(CComPtr<IForgeBody> body, const FcxGroupMesh& mesh,
                                     GHashTable* listedFaces, CArray<FacetorRestrictPt>& points);
    /// Sorts by face, edge, t (kind 1); face, u, v (2); face, v, u (3); another kind changes
    /// nothing.
    void SortRequiredPoints(CArray<FacetorRestrictPt>& points, int kind);

    /// \name Model drawing (display/OCCGeometry_Draw.cpp). Needs the host's context current.
    /// Colours are 0x00BBGGRR words (red in the lowest byte, the top byte ignored); a palette
    /// holds 10 colours for part cavities and inserts, 5 for cooling, mould and heater objects,
    /// and its index is always reduced to that length; a null palette sets no colour. Candidates
    /// are the shown, visible objects in state 1 (with `skipRoutes`, of no route); each keeps
    /// its faces and edges in two display lists (m_DisplayList[0], [1]) made on first use.
    /// When OpenGL gives no list name the call stops there with blending off.
    /// The selected edges, the mould box (MoldDisplayFlag) and every candidate's edges, in
    /// the selected-edge colour for a selected object. False when a list could not be made.
    bool DrawObjectEdges(CArray<CSurfaceData*>& objects, bool skipRoutes, uint32_t edgeColour,
                         uint32_t selectedEdgeColour);
    /// The selected point assignments and faces, then the part side (blended only with
    /// `translucentParts`), then the mould blocks blended.
    void Draw(CArray<CSurfaceData*>& objects, bool skipRoutes, uint32_t selectedFaceColour,
              const uint32_t* cavityPalette, uint32_t cavityHighlight,
              const uint32_t* insertPalette, uint32_t insertHighlight,
              const uint32_t* coolingPalette, uint32_t coolingHighlight,
              const uint32_t* mouldPalette, uint32_t mouldHighlight, const uint32_t* heaterPalette,
              uint32_t heaterHighlight, bool translucentParts);
    /// The selected points and faces and the part side, opaque, without blending.
    void Draw_Besides_Mold(CArray<CSurfaceData*>& objects, bool skipRoutes,
                           uint32_t selectedFaceColour, const uint32_t* cavityPalette,
                           uint32_t cavityHighlight, const uint32_t* insertPalette,
                           uint32_t insertHighlight, const uint32_t* coolingPalette,
                           uint32_t coolingHighlight, const uint32_t* mouldPalette,
                           uint32_t mouldHighlight, const uint32_t* heaterPalette,
                           uint32_t heaterHighlight);
    /// The mould blocks only, blended; `unused` is not read.
    void Draw_Mold(CArray<CSurfaceData*>& objects, bool skipRoutes, uint32_t unused,
                   const uint32_t* cavityPalette, uint32_t cavityHighlight,
                   const uint32_t* insertPalette, uint32_t insertHighlight,
                   const uint32_t* coolingPalette, uint32_t coolingHighlight,
                   const uint32_t* mouldPalette, uint32_t mouldHighlight,
                   const uint32_t* heaterPalette, uint32_t heaterHighlight);
    /// Draws nothing.
    void DrawDebugPoints() {}
    /// Does nothing.
    void TestGoldWireGetProjectCurve(CArray<CSurfaceData*>& objects) { (void)objects; }
    /// The point assignments that are selected, then the selected faces of every shown object
    /// with a CAD shape (any state) in `colour`.
    void DrawSelectedPointsAndFaces(CArray<CSurfaceData*>& objects, uint32_t colour);
    /// The selected edges of every shown object with a CAD shape, six units wider than the
    /// edge lists.
    void DrawSelectedEdges(CArray<CSurfaceData*>& objects, uint32_t colour);
    /// The twelve edges of MoldBox in black while mould blocks are shown.
    void DrawMoldBox();
    /// The triangulated faces (edges) of CAD shape `shape`, lit, with surface normals; -1 draws
    /// nothing.
    void DrawShapeFaces(CArray<CSurfaceData*>& objects, int shape);
    void DrawShapeEdges(CArray<CSurfaceData*>& objects, int shape);

    /// \name Face picking (display/OCCGeometry_PickFaces.cpp). Candidates are the shown,
    /// visible objects in state 1; faces are numbered from 1 over the candidates whose domain
    /// code is negative or odd, then over the mould blocks (even codes from 0), each object's
    /// faces in map order. Key flags 8 (Ctrl alone) clear the faces hit, any others set them.
    /// A release with the press point's x or y is a click at the current point, else the
    /// rubber band is a rectangle. Selection buffer for a click or with `pickThrough`;
    /// colour codes read back for a rectangle without it (the faces seen there).
    void PickFaces(CArray<CSurfaceData*>& objects, GLConfig& view, unsigned int keyFlags,
                   bool pickThrough);
    /// The same in the host CAD's context: its stored matrices and viewport, no view set-up.
    void PickFaces_Halyard(CArray<CSurfaceData*>& objects, GLConfig& view, long keyFlags,
                           bool pickThrough);
    /// Every candidate face under its number as the only selection name.
    void DrawFacesForSelection(CArray<CSurfaceData*>& objects);
    void DrawObjectFacesForSelection(int shape, int& number);
    /// Every candidate face in the colour code of its number; `number` (0 on entry) ends at the
    /// number of faces counted.
    void DrawFacesForColorPick(CArray<CSurfaceData*>& objects, int& number);
    void DrawObjectFacesForColorPick(int shape, int& number);

    /// \name Edge picking (display/OCCGeometry_PickEdges.cpp). Candidates, picking order and
    /// the Ctrl rule are the face picker's; edges are numbered from 1 over the candidates' edge
    /// maps (key k of an object owns its edge-selected flag k - 1), degenerate edges numbered
    /// but never drawn. Roads: with `facePick` off every release selects the edges crossing
    /// its box (at least 5 x 5 pixels), hidden ones too; otherwise a click selects the edge
    /// of the front face under the pointer nearest to the point under it (however far, as long
    /// as that face was hit), a rectangle with `pickThrough` every edge crossing it, and one
    /// without the edges seen in it (colour codes read back, faces drawn black over them).
    /// Selection buffers hold a record of every name drawn, so no pick overflows.
    void PickEdges(CArray<CSurfaceData*>& objects, GLConfig& view, unsigned int keyFlags,
                   bool pickThrough, bool facePick);
    /// The same in the host CAD's context (its stored matrices, no view set-up, no box road);
    /// a click draws the faces again to read the depth and then puts the host's picture back.
    void PickEdges_Halyard(CArray<CSurfaceData*>& objects, GLConfig& view, long keyFlags,
                           bool pickThrough);
    /// Every candidate's edges under their numbers as the only selection name.
    void DrawEdgesForSelection(CArray<CSurfaceData*>& objects);
    void DrawObjectEdgesForSelection(CArray<CSurfaceData*>& objects, int shape, int& number);
    /// Every candidate's edges in the colour codes of their numbers, then every candidate's
    /// faces in black, pushed back by a polygon offset; `number` (0 on entry) ends at the
    /// number of edges counted.
    void DrawEdgesForColorPick(CArray<CSurfaceData*>& objects, int& number);
    void DrawObjectEdgesForColorPick(CArray<CSurfaceData*>& objects, int shape, int& number);

    /// \name Projection point (display/OCCGeometry_ProjectPoint.cpp). Model millimetres.
    /// On a click without `pickThrough` (the key flags are not used): the point of the front
    /// candidate face under the pointer and the face's surface normal there become `centre`
    /// and `normal`, with the object's array position and the face's key. Nothing is written
    /// for a rectangle, no hit, a nearest point on an edge or vertex of the face, or a point
    /// where the surface has no normal (then with a log line).
    void PickProjectPoint(CArray<CSurfaceData*>& objects, GLConfig& view, unsigned int keyFlags,
                          bool pickThrough, double centre[3], double normal[3], int& object,
                          int& face);
    /// The same in the host CAD's context; the depth is read from the candidate faces drawn
    /// again, after which the host's picture is put back.
    void PickProjectPoint_Halyard(CArray<CSurfaceData*>& objects, GLConfig& view, long keyFlags,
                                  bool pickThrough, double centre[3], double normal[3], int& object,
                                  int& face);
    /// Point assignments (size, ratio) on a disk of rings around `centre` in the plane normal
    /// to `normal` (radius `radius`, rings size / 2 apart, stretched to end at the radius,
    /// 6 i points on ring i, the centre last), each projected onto face `face` (its position
    /// in the exploration of the object's shape): kind 2 inside the face, kind 1 on its edge
    /// (then also on the touching edges of the objects before it). Nothing without an object,
    /// face or shape.
    void CalculateProjectCirclePoints(CArray<CSurfaceData*>& objects, double centre[3],
                                      double normal[3], double radius, int object, int face,
                                      double size, double ratio);
    /// Edge point assignments at `point` on the objects before `object` whose faces' edges lie
    /// within size / 10 of it; objects without a CAD shape are passed over.
    void ProjectCircleEdgePointToOtherObjects(CArray<CSurfaceData*>& objects, int object,
                                              const double point[3], double halfSize, double size,
                                              double ratio);
    /// The marker: two cones of 20 pixels along +-normal and a disk of the radius, in cyan,
    /// at the centre times the display scale.
    void DrawProjectPoint(GLConfig& view, double centre[3], double normal[3], double radius);
    /// The angles (radians) that carry the Z axis onto `direction`: rotating by -aboutX about X,
    /// then by -aboutZ about Z.
    void CalculateDirectionAngles(const double direction[3], double& aboutX, double& aboutZ);

    /// \name Triangles into a GTS surface (surfacemesh/GtsTriangleAdder.cpp)
    /// Adds the triangle of nodes n0, n1, n2 of object `object` to `surface` (of the
    /// surface's vertex, edge and face classes), coordinates rounded to single precision.
    /// Vertices are shared through `buckets` (`bucketCount` lists, new vertices prepended) by
    /// exact equality of the rounded coordinates; an edge between two vertices that existed
    /// before is shared. A triangle with two equal rounded corners adds no face (its new
    /// vertices stay in the buckets). The face's reserved pointer holds a 4-byte `tag`,
    /// allocated with g_malloc when it was null; whoever destroys the surface frees it. An
    /// object or node position outside its array raises CInvalidArgException.
    void AddTriangleToGtsSurface(CArray<CSurfaceData*>& objects, int object, int tag, int n0,
                                 int n1, int n2, GSList** buckets, int bucketCount,
                                 struct _GtsSurface* surface);

    /// \name Required points from CAD shapes (cad/ShapeRestrictPoints.cpp,
    /// ShapeRestrictPoints_Nodes.cpp, ShapeUtilities.cpp). Lengths in millimetres. The points
    /// go to FacetorRestrictPtTable (kind 1 on an edge with its parameter t, kind 2 inside a
    /// face), object index the CAD shape index (the slot for the legacy shapes), radius the
    /// search radius of the duplicate removal. Edge numbers are the map number (the edge's key
    /// in ObjectEdgeMapTable, 0 when absent) or the wire number (the edge's 1-based position
    /// walking the face's wires); face numbers the face's 1-based explorer position. A point
    /// with all three coordinates at -DBL_MAX and an object without CAD shape add nothing.
    /// Positions outside the model's arrays raise CInvalidArgException; Open CASCADE's own
    /// exceptions (a wrong sub-shape type, an index outside a map) propagate to the caller.
    /// For each edge of `face` (a face of object `object`'s shape) with no vertex among its
    /// nearest points to (x, y, z): a record (wire number, radius tolerance / 20) for each
    /// on-edge nearest point closer than tolerance / 20.
    void AddEdgeRestrictPoints(CArray<CSurfaceData*>& objects, int object, double tolerance,
                               double x, double y, double z, TopoDS_Face face);
    /// As AddEdgeRestrictPoints with one distance computation against the whole face (a vertex
    /// solution suppresses every record) and map numbers.
    void AddAdjacentFaceEdgePoints(CArray<CSurfaceData*>& objects, int object, double tolerance,
                                   double x, double y, double z, TopoDS_Face face);
    /// As AddAdjacentFaceEdgePoints with wire numbers and the given radius.
    void AddAdjacentFaceEdgePointsWithSize(CArray<CSurfaceData*>& objects, int object,
                                           double tolerance, double radius, double x, double y,
                                           double z, TopoDS_Face face);
    /// Face `faceNumber` of LegacyObjectShapes[slot], whole face: records (wire numbers,
    /// radius 0) when the minimum distance is below tolerance / 20.
    void AddLegacyShapeEdgePoints(int slot, double tolerance, double x, double y, double z,
                                  int faceNumber);
    /// As AddAdjacentFaceEdgePointsWithSize (radius 0) into `out`, skipping a point within
    /// tolerance / 20 of a table record of the same face, object and edge.
    void CollectFaceEdgePoints(CArray<CSurfaceData*>& objects, int object, double tolerance,
                               double x, double y, double z, TopoDS_Face face,
                               CArray<FacetorRestrictPt>& out);
    /// Records for the marked nodes of mesh object `meshObject` near their face
    /// (faceNumbers[i], 0 for none) of CAD object `cadObject`, sizes from `sizes` (node ->
    /// double*, may be null) or `defaultSize`; then RemoveFacePointsNearEdges. Returns the
    /// smallest size of a node that gave a record, DBL_MAX when none.
    double PrepareFaceEdgesForMeshing(CArray<CSurfaceData*>& objects, int meshObject, int cadObject,
                                      double defaultSize, CArray<int>& faceNumbers,
                                      GHashTable* sizes);
    /// Removes the face records of object `cadObject` that lie within defaultSize / 20 of one of
    /// its edges; the rest keep their order.
    void RemoveFacePointsNearEdges(CArray<CSurfaceData*>& objects, int cadObject,
                                   double defaultSize);
    /// Removes duplicates within a record's radius: of face points of one object, face and
    /// edge the earlier stays; of edge points of one object and edge the smallest face number.
    void FindRestrictPointNeighbours(int extraCapacity);
    /// Records from the local sizes (AssignTriangleSizeTable) of object `object`: its point
    /// sizes are appended (radius the default size) and the nodes of its sized faces and
    /// edges give face and edge records. Node attach words must address their vector slots.
    void MapAssignedSizesToRestrictPoints(CArray<CSurfaceData*>& objects, int object,
                                          CArray<int>& faceNumbers, double defaultSize,
                                          GHashTable* sizes);
    /// Moves TestPoint onto the first face of LegacyObjectShapes[slot] it lies within
    /// tolerance / 2 of (a single nearest point).
    void SnapTestPointToLegacyShape(int slot, double tolerance);
    /// Sets TestPoint to the point of legacy slot 1 whose projection through the view's
    /// matrices lies inside the fixed viewport (0, 0, 938, 695) nearest to the mouse position
    /// (the view's last rubber-band point, y mirrored); unchanged when none lies inside.
    void PickNearestLegacyPoint(GLConfig& view);
    /// True when Open CASCADE's analyser (geometric checks on) passes the shape, or finds no
    /// failing status among its sub-shapes.
    bool IsShapeValid(TopoDS_Shape shape);
    /// As IsShapeValid; `flag` becomes 1 when the first failing status is intersecting wires,
    /// else 0.
    bool AnalyzeShapeValidity(TopoDS_Shape shape, int* flag);
    /// Writes the state byte of objects[position] (0 plain mesh, 1 CAD object not yet
    /// meshed, 2 meshed CAD object).
    void SetObjectState(CArray<CSurfaceData*>& objects, int position, uint8_t state);
    /// Has no effect: kept for the legacy path's callers.
    void ProbeObjectVertexDistances(CArray<CSurfaceData*>& objects, int position,
                                    double deflection);

    /// \name Pipe-body request (facade/OCCGeometry_PipeBodies.cpp)
    /// Builds every route of the volume lines into one sewn shell, written as the STEP file
    /// "<folder>/Cooling Channel<route>.step" (the folder of `path`, up to its last separator)
    /// and appended to `objects` as a CAD object not yet meshed (body 1, source kind 4, domain
    /// 1 or -200 with runner lines) whose box widens the six extents. A shell with free edges
    /// is exported and logged. Returns false, building nothing, for an empty edge map or a path
    /// without a folder; false after the other routes when a route is refused (a straight line
    /// shorter than its set-backs: no file, no object) or its file cannot be written (no
    /// object); true otherwise, also without routes. Open CASCADE errors reach the caller.
    bool BuildVolumeLinesToPiples(CArray<CSurfaceData*>& objects, CString path, double* xMax,
                                  double* xMin, double* yMax, double* yMin, double* zMax,
                                  double* zMin);
    /// The same on the neighbour lists, set-backs and routes of an earlier pass, lofting from
    /// preset section wires where PresetPieceEnd says so.
    bool BuildVolumeLinesToPiples2(CArray<CSurfaceData*>& objects, CString path, double* xMax,
                                   double* xMin, double* yMax, double* yMin, double* zMax,
                                   double* zMin);

    /// \name Pipe surfaces (facade/OCCGeometry_PipeSurfaces.cpp)
    /// The pipe-surface request (see IGES_GUI::BuildVolumeLinesToPiples_Vexel); `path` gives
    /// only the folder of the object names. Open CASCADE and class-library errors are caught
    /// here, logged with the stage, and give false.
    bool BuildVolumeLinesToPiples_Vexel(CArray<CSurfaceData*>& objects, CString path, double* xMax,
                                        double* xMin, double* yMax, double* yMin, double* zMax,
                                        double* zMin);

    /// \name Solid pipes (facade/OCCGeometry_SolidPipes.cpp)
    /// The solid-pipe request (see IGES_GUI::BuildVolumeLinesToSolidPiples_Vexel); the path
    /// and the six extents are not used. SolidMeshUnderConstruction is null on return. Open
    /// CASCADE and class-library errors are caught here, logged with the stage, and give null.
    CSolidDataNew* BuildVolumeLinesToSolidPiples_Vexel(CString path, double* xMax, double* xMin,
                                                       double* yMax, double* yMin, double* zMax,
                                                       double* zMin, double sizeRatio,
                                                       int layerCount, int ringCutNumber,
                                                       int sectionCountA, int sectionCountB);

    /// \name Runner and cavity (facade/OCCGeometry_RunnerAndCavity.cpp)
    /// The runner-and-cavity request (see IGES_GUI::BuildVolumeRunnerAndCavityWithHeatCoil).
    CSolidDataNew* BuildVolumeRunnerAndCavityWithHeatCoil(
        GHashTable*& table, CArray<CSurfaceData*>& objects, int& status, bool connectorChoice,
        unsigned int junctionVariant, bool overlap, double sizeRatio, int layerCount,
        int ringCutNumber, int sectionCountA, int sectionCountB);
    /// The same with a heating-part table of its own.
    CSolidDataNew* BuildVolumeRunnerAndCavity(CArray<CSurfaceData*>& objects, int& status,
                                              bool connectorChoice, unsigned int junctionVariant,
                                              bool overlap, double sizeRatio, int layerCount,
                                              int ringCutNumber, int sectionCountA,
                                              int sectionCountB);

    /// \name Runner and cavity rebuild (runner/EdgePathWire.cpp, RunnerSewing.cpp,
    /// RunnerCavitySolid.cpp). Lengths in millimetres.
    /// The wire of the shortest chain of `edges` from `start` to `end`: edge ends within
    /// tolerance / 20 are one node; an edge whose `edgeValid` byte is 0, or no longer than that
    /// distance, takes no part. A null wire when no chain joins the points or its edges do not
    /// join into one wire. `edgeEnds` holds each edge's curve at its first and last parameter
    /// (2 entries per edge); shorter arrays raise CInvalidArgException.
    TopoDS_Wire BuildShortestEdgePathWire(const gp_Pnt& start, const gp_Pnt& end,
                                          const CArray<TopoDS_Edge>& edges,
                                          const CArray<uint8_t>& edgeValid,
                                          const CArray<gp_Pnt>& edgeEnds, double tolerance);
    /// One relaxation step of BuildShortestEdgePathWire from node `node` at `point`: every other
    /// edge whose `edgeLengths` entry is not negative (-1: it takes no part) and an end at `point`
    /// is walked when that does not lengthen the best path known to its far end; `distance` and
    /// `path` (per node) are updated and the walk recurses from each far end reached. A path never
    /// takes more edges than there are.
    void PropagateEdgePathLengths(const gp_Pnt& point, int node, const CArray<double>& edgeLengths,
                                  const CArray<gp_Pnt>& edgeEnds, double tolerance,
                                  CArray<double>& distance, CArray<CArray<int>>& path);
    /// Sews the pipe of VolumeLineTable line `line`, its end caps and the caps of the neighbour
    /// ends met at its two ends into RunnerSewingShape, and walks on through every neighbour,
    /// each shape once per run (the sewn flags). Nothing for a line whose pipe is sewn already.
    void SewVolumeLineShapes(int line, double tolerance);
    /// Opens every cavity object (domain code -199 to -1) where a free runner line end lies
    /// within `h` of it, moves the runner end back, bridges the two and imports each touched
    /// route's sewn shell as new objects of domain code -1. Empties FacetorRestrictPtTable and
    /// HighlightEdgeTable first. Open CASCADE and class-library exceptions reach the caller with
    /// the model part changed: RebuildRunnerCavitySolids (runner/internal/RunnerCavity.h)
    /// puts it back.
    void BuildRunnerCavitySolid(CArray<CSurfaceData*>& objects, double h);

    /// \name Legacy meshing: CAD description and result (legacy/LegacyFacetorInput.cpp,
    /// legacy/LegacyFacetorResult.cpp). The run's working state is legacy/internal/
    /// LegacyFacetorRun.h; lengths in millimetres.
    /// Writes the discretisation of CAD edge `edge` (edge id `edgeId`) into `dcad`: interior
    /// parameters at equal arc lengths, ceil(L / size) segments for an edge of length
    /// L >= 1.2 size, none below; an arc of a circle gets at least one segment per whole sixth
    /// of a turn it spans. False, logged with the edge id, when the mesher refuses a call.
    bool DivideEdgeByLength(const Handle(Geom_Curve) & curve, const Handle(Geom2d_Curve) & pcurve,
                            lattix_dcad_t* dcad, double first, double last, lattix_cad_edge_t* edge,
                            double size, int edgeId);
    /// Two circular edges of CAD shape `shapeIndex` that share both ends (two arcs closing a
    /// circle): when the shorter length L gives L / size < 3, both edges' entries of
    /// FacetorEdgeSizeTable (at their FacetorEdgeMap id - 1) drop to at most L / 3. An index
    /// outside ObjectShapeTable raises CInvalidArgException.
    void LimitSplitCircleEdgeSizes(int shapeIndex, double size);
    /// Flags the nodes of every result edge as on a mesher edge (m_OnFacetorEdge 1) and sets
    /// the attach word of the faces sharing the object's edge between them to -1. The object
    /// needs its relations; vertex numbers outside the node vector are skipped.
    void MarkFacetorEdgeNodes(lattix_mesh_t* mesh, CSurfaceData* object);
    /// objects[index] receives the points and triangles of `arrays` (the array read-back): one
    /// node per point, one face per triangle with the unit normal of (A - B) x (B - C) (zero
    /// for a degenerate one) and the triangle's tag as CAD face tag; each face node's attach
    /// word is the node's 0-based position in the node vector. A triangle naming a point
    /// outside 1..PointCount is skipped with a log line. Quadrangles are not read. An index
    /// outside the array raises CInvalidArgException.
    void FillObjectMeshFromFacetorArrays(CArray<CSurfaceData*>& objects, int index,
                                         const LegacyObjectSlot& arrays);
    /// ConvertFacetorResultToSurfaceData into objects[index] (its old mesh dropped first). An
    /// index outside the array raises CInvalidArgException.
    void FillObjectMeshFromFacetorMesh(CArray<CSurfaceData*>& objects, int index,
                                       lattix_mesh_t* mesh);
    /// A new GTS surface (default classes) of the triangles of `arrays`, vertices shared by
    /// point number, each face's reserved pointer holding its tag as one int (free it with
    /// FreeGtsFaceReserved). Triangles naming a point outside 1..PointCount are skipped and
    /// logged; no triangles give an empty surface. The caller destroys the surface.
    struct _GtsSurface* BuildGtsSurfaceFromFacetorArrays(const LegacyObjectSlot& arrays);

    /// \name Legacy meshing: shape preparation (legacy/LegacyShapePreparation.cpp). Face
    /// numbers are 1-based explorer positions; edge numbers count over a face's wires from 1.
    /// The shape of objects[index] (a part object, domain code < 0, with a CAD shape) with its
    /// edges split at the kind-1 required points of its CAD shape index and its point size
    /// assignments, faces rebuilt and sewn with `tolerance`. LegacyFaceIdTable then maps each
    /// face to its nearest sewn face, and the face numbers of kind-2 required points and of the
    /// object's face and point assignments follow (each record at most once). A null shape,
    /// every table unchanged, for another object. An index outside the array raises
    /// CInvalidArgException. `flag` is handed on and not read.
    TopoDS_Shape SewObjectShapeWithRequiredVertices(CArray<CSurfaceData*>& objects, int index,
                                                    double tolerance, bool flag);
    /// The wire of face `faceNumber` rebuilt from the split edges of all its edges, chained
    /// from both ends (`split` and `rebuilt` set), or `wire` itself when nothing splits or the
    /// chain does not close. `edgeNumber` advances by the wire's edge count. Records are
    /// selected by CAD shape index `shapeIndex`; the first four arguments are not read.
    TopoDS_Wire RebuildWireWithRequiredVertices(CArray<CSurfaceData*>& objects, int index,
                                                double tolerance, bool flag,
                                                const TopoDS_Face& face, const TopoDS_Wire& wire,
                                                int shapeIndex, int faceNumber, int wireNumber,
                                                int& edgeNumber, bool& split, bool& rebuilt);
    /// Appends to `out` the pieces of `edge` between neighbouring distinct `params` (its range
    /// ends among them), in the order the wire runs (`reversed`: from the largest down), each
    /// with new end vertices and the edge's orientation. Nothing for a same-parameter edge
    /// without 3D curve. The three ints and `points` are not read.
    void RebuildEdgeWithNewVertices(const TopoDS_Face& face, int faceNumber, int wireNumber,
                                    int index, const TopoDS_Edge& edge, CArray<TopoDS_Edge>& out,
                                    CArray<double>& params, CArray<gp_Pnt>& points, bool reversed);
    /// As RebuildEdgeWithNewVertices, each piece built on the face's surface from the edge's
    /// p-curve; a piece that cannot be built is left out (logged).
    void BuildEdgeFromPCurve(const TopoDS_Face& face, int faceNumber, int wireNumber, int index,
                             const TopoDS_Edge& edge, CArray<TopoDS_Edge>& out,
                             CArray<double>& params, CArray<gp_Pnt>& points, bool reversed);
    /// Clears every slot's CadFaceFlags (0 to LegacyLastSlot), then flags the faces of part
    /// slots (type code < 0) lying within `tolerance` of a face of another part slot; `out`
    /// becomes a * b when such a pair is found.
    void MarkTouchingPartFaces(double a, double b, double tolerance, double& out);

    /// \name Legacy meshing: per-object arrays (legacy/LegacyPatchMerge.cpp,
    /// legacy/LegacyRestrictPointOrder.cpp). Slots are LegacyObjectSlots; the patch is
    /// LegacyShapeMeshArrays (legacy/internal/LegacyMeshArrays.h).
    /// Stitches the patch into the holes of the faces of FailedFaceIdList in slot `slot`
    /// (face ids through LegacyFaceIdTable over the slot's shape; patch triangle tags are face
    /// positions): rim vertices within tolerance / 20 snap to the patch rim, others claim the
    /// nearest free patch rim point or split the nearest patch triangle (fans oriented like
    /// it); then the unmatched patch points and all patch triangles are appended to the slot
    /// (the slot's point numbers unchanged, its deleted triangles dropped) and the patch is
    /// emptied. A slot triangle naming a point outside 1..PointCount is skipped (logged once).
    /// A slot outside 0 to 399 raises CInvalidArgException.
    void MergePatchMeshIntoObject(int slot, double tolerance);
    /// Reorders FacetorRestrictPtTable (the given array) by the coordinate order of SortData,
    /// moving whole records.
    void BuildSurfaceFromRestrictPoints();
    void SortRestrictPointArray(CArray<FacetorRestrictPt>& records);
    /// False when FacetorRestrictPtTable holds a record of the same face, object and edge
    /// strictly closer than `tolerance` to `record`; true otherwise.
    bool IsNewRestrictPointRecord(const FacetorRestrictPt& record, double tolerance);
    /// Area of the triangle of nodes n1, n2, n3 (0-based) of objects[object]. An object index
    /// outside the array raises CInvalidArgException; node indices are trusted.
    double CalculateNodeTriangleArea(CArray<CSurfaceData*>& objects, int object, int n1, int n2,
                                     int n3);

    /// \name Legacy meshing: drivers (legacy/LegacyOlderDrivers.cpp with the older parameter
    /// names, legacy/LegacyNewerDrivers.cpp and legacy/LegacyLocateVertices.cpp with the newer
    /// ones). A sizing group is legacy/internal/LegacyObjectKinds.h; sizes in millimetres.
    /// Each run's working state is released however it ends; an object the mesher gives no
    /// mesh stays at state 1 without one. An object whose shape index, face-area list or
    /// assignment numbers do not fit its maps is left untouched, with one log line.
    /// The passed shape meshed alone (older parameters), as a new GTS surface (face reserved
    /// ints: triangle tags); null without a mesh.
    struct _GtsSurface* FacetorOldMeshShapeToGts(TopoDS_Shape shape, int geomFlag, int physMode,
                                                 double size, double grad, char drive);
    /// As FacetorOldMeshShapeToGts, with the face required points of CAD shape `shapeIndex`.
    struct _GtsSurface* FacetorOldMeshShapeWithPointsToGts(TopoDS_Shape shape, int shapeIndex,
                                                           int geomFlag, int physMode, double size,
                                                           double grad, char drive);
    /// objects[index] (a part or insert with a shape) meshed anew from `shape` with local
    /// sizes and its required points; the discrete forms also pass its edges through the
    /// required points on them. An index outside the array: nothing is done (logged).
    void FacetorOldMeshObject(CArray<CSurfaceData*>& objects, int index, TopoDS_Shape shape,
                              int geomFlag, int physMode, double size, double grad, char drive,
                              bool elementQ);
    void FacetorOldMeshObjectDiscrete(CArray<CSurfaceData*>& objects, int index, TopoDS_Shape shape,
                                      int geomFlag, int physMode, double size, double grad,
                                      char drive, bool elementQ);
    void FacetorOldMeshObjectDiscreteSized(CArray<CSurfaceData*>& objects, int index,
                                           TopoDS_Shape shape, int geomFlag, int physMode,
                                           double size, double grad, char drive, bool elementQ);
    /// The faces of slot `slot` the mesher failed on (`shape`), meshed into
    /// LegacyShapeMeshArrays for MergePatchMeshIntoObject. `unused` is not read.
    void FacetorOldMeshFailedFacePatch(int slot, TopoDS_Shape shape, int geomFlag, int unused,
                                       double size, double grad, char drive, bool elementQ,
                                       double topoEps2);
    /// Every visible object with a shape of `kind` (0 parts, 1 channels, 2 mould blocks, 3
    /// heaters) meshed with its kind's group (older parameters).
    void FacetorOldMeshObjectsOfKind(CArray<CSurfaceData*>& objects, const LegacySizingGroup& kind0,
                                     const LegacySizingGroup& kind1, const LegacySizingGroup& kind2,
                                     const LegacySizingGroup& kind3, int kind, char drive,
                                     bool elementQ);
    /// Every visible object with a shape of `kind` (0 parts, 1 channels and heaters, 2 mould
    /// blocks) meshed with its kind's group; faces the mesher reports are left out of a
    /// repeated run (at most once per face of the object); a memory shortage ("Not Enough
    /// Memory") stops the loop. `sizeMinRatio` -1.0 stands for 0.3.
    void FacetorMeshObjectsOfKind(CArray<CSurfaceData*>& objects, const LegacySizingGroup& kind0,
                                  const LegacySizingGroup& kind1, const LegacySizingGroup& kind2,
                                  int kind, bool elementQ, double sizeMinRatio,
                                  bool geometricLocal);
    /// As FacetorMeshObjectsOfKind with heaters a kind of their own (3) and, for geometric
    /// mode 0 with physical mode 1, edges divided by length into a discrete CAD.
    void FacetorMeshObjectsOfKindDiscrete(CArray<CSurfaceData*>& objects,
                                          const LegacySizingGroup& kind0,
                                          const LegacySizingGroup& kind1,
                                          const LegacySizingGroup& kind2,
                                          const LegacySizingGroup& kind3, int kind, bool elementQ,
                                          double sizeMinRatio);
    /// Every visible object with a shape of `kind` meshed with the one group; a memory
    /// shortage ends only that object. `index` is not read.
    void FacetorMeshObjectsOfKindSingleGroup(CArray<CSurfaceData*>& objects, int index,
                                             const LegacySizingGroup& group, int kind,
                                             bool elementQ, double sizeMinRatio);
    /// `*object` (assignments by `objectNumber`) meshed anew; FacetorRestrictPtTable2
    /// first emptied, then filled with the result vertices lying on one CAD edge or inside one
    /// CAD face (diagnostic lines on standard output). The local form keeps only those on
    /// the faces and edges given local sizes.
    void FacetorMeshObjectLocateVertices(int objectNumber, CSurfaceData** object,
                                         const LegacySizingGroup& group, bool elementQ,
                                         double sizeMinRatio);
    void FacetorMeshObjectLocateLocalVertices(int objectNumber, CSurfaceData** object,
                                              const LegacySizingGroup& group, bool elementQ,
                                              double sizeMinRatio);

    /// \name Legacy meshing of host-CAD bodies (legacy/LegacyHostBody.cpp); sizes in
    /// millimetres
    /// Meshes the host body (ForgecadBodyTable[1] at its host body index) of every visible
    /// object of `kind` (0 to 2; another kind meshes nothing, logged) with its kind's group:
    /// one run per object, local sizes from the assignments (face records, then edge records),
    /// the memory check ("Not Enough Memory": the object's out-of-memory flag set, the loop
    /// ends). An object whose CAD is not built stays at state 1 without mesh (logged); face or
    /// edge ids outside the size tables take the global size (logged).
    void FacetorMeshHostBodiesOfKind(CArray<CSurfaceData*>& objects, const LegacySizingGroup& kind0,
                                     const LegacySizingGroup& kind1, const LegacySizingGroup& kind2,
                                     int kind);
    /// \name Legacy meshing: node matching between objects A and B (legacy/
    /// LegacyVertexMatching.cpp). A or B outside the array, a null object or a missing index
    /// table changes nothing (logged); B without nodes changes nothing.
    /// Pairs nodes of B and A that are each other's nearest, when less than a tenth of the
    /// size apart (`sizes`: node of A -> double*, `size` where a node is missing), and
    /// moves one node of each pair onto the other by their overlap-region flags.
    void MapTwoObjectVertices(CArray<CSurfaceData*>& objects, int a, int b, double size,
                              GHashTable* sizes);
    void MapTwoObjectVerticesFixedSize(CArray<CSurfaceData*>& objects, int a, int b, double size);
    /// Sets both shared-face flags of each face of A whose nodes all carry the overlap-region
    /// flag, match B nodes closer than size / 20 and whose three edges B's faces have: through
    /// B's node relations and the node tables (node -> position; a face whose node is missing
    /// or out of range is skipped), or through a box tree of B's faces and the attach words.
    void MatchTwoObjectVertices(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& faceTables,
                                CArray<GHashTable*>& nodeTables, int a, int b, double size);
    void MatchTwoObjectVerticesGts(CArray<CSurfaceData*>& objects, int a, int b, double size);

    /// \name Legacy drawing, print and query workers (OCCGeometry_LegacyWorkers.cpp)
    /// The drawing, read-back and thickness workers visit the used legacy slots 0 to
    /// LegacyLastSlot; with none used they issue no OpenGL call and change nothing. Index
    /// arguments outside 0 to 399 answer as a free slot or route does (null, 0, -1).
    void DrawObject_PrintPaper();
    void DrawSelectObject_ForHalyard(GLConfig& view, long mode);
    void DrawSelectTriangle_ForHalyard_ForFixTriangle(GLConfig& view, long mode);
    void PrintPaper_GetRBGInformation(int x1, int y1, int x2, int y2, int width, int height,
                                      unsigned char* pixels, GLConfig& view, unsigned int flags,
                                      double& ax, double& ay, double& az, double& bx, double& by,
                                      double& bz);
    void OnAssignThickness(double thickness);
    double*** GetFacetorPointData();
    int*** GetFacetorTriangleToPtData();
    int GetFacetorPointNum(int i);
    int* GetFacetorPointNum();
    int GetFacetorTriangleNum(int i);
    int* GetFacetorTriangleNum();
    int GetFacetorQuadrangleNum(int i);
    double* GetTriangleThickness(int i);
    double** GetVolumnLinePoiontData(int i);
    int GetVolumnLineTotalRoutes();
    int GetVolumnLineTriangleNum(int i);
    int** GetVolumnLineTriangleToPtData(int i);
    int GetVolumnLineVertexNum(int i);
    void MeshVolumnLine();
    bool SaveBEA_ForVolumeRunner(CString& path);

    /// \name Imported sketch data: arc and ellipse points (channels/IGES_GUI_SketchPoints.cpp)
    /// As the facade methods of the same names, except that a zero or parallel direction
    /// raises Open CASCADE's construction error before any output is written.
    void TranslateArcPt_ProE(double ox, double oy, double oz, double xx, double xy, double xz,
                             double ux, double uy, double uz, double nx, double ny, double nz,
                             double radius, double startAngle, double endAngle, double& sx,
                             double& sy, double& sz, double& ex, double& ey, double& ez);
    void TranslateEllipsePt_ProE(double ox, double oy, double oz, double xx, double xy, double xz,
                                 double nx, double ny, double nz, double major, double minor,
                                 double startAngle, double endAngle, double& majorX, double& majorY,
                                 double& majorZ, double& minorX, double& minorY, double& minorZ,
                                 double& sx, double& sy, double& sz, double& ex, double& ey,
                                 double& ez);

    /// \name Heating elements of the runner request (requests/OCCGeometry_HeatingLines.cpp,
    /// heater/OCCGeometry_HeatingElements.cpp, heater/OCCGeometry_RunnerRingAlignment.cpp)
    /// Trims the heating lines of VolumeLineTable (TrimHeatingLineEnds) after taking a copy
    /// of the table. True at once when no line has a heating kind above 0 with HeatFit set,
    /// and when the trimming succeeds. False when it refuses or an Open CASCADE or class-library
    /// exception stops it: the table is put back from the copy, VolumeLineEdgeMap is refilled
    /// from `edgeMapCopy` (the caller's copy of it, taken just before) and that copy emptied.
    bool PrepareHeatingLines(CArray<CSurfaceData*>& objects,
                             TopTools_IndexedMapOfShape& edgeMapCopy);
    /// Classifies both ends of every heating line of VolumeLineTable (free, on a surface of
    /// `objects` within half the end radius, inner joint of a chain of like elements,
    /// straight or bent continuation, same or other radius), pulls the element back from the
    /// ends that need it by 2.5 or 3.0 radii, shortens a coil's leads until they fit (a line
    /// where nothing fits loses its heating) and replaces a line with a clearance by its plain
    /// end pieces and its heated middle piece, appended at the end of the table; the replaced
    /// lines are removed and the edge map rebuilt. True when it ran to the end. False, with a
    /// log line and nothing changed, for `merge` (not supported), a line of zero length, a
    /// heating kind above 3 or below 0, or a heating list shorter than its kind's fixed
    /// entries (and a coil's direction).
    bool TrimHeatingLineEnds(CArray<CSurfaceData*>& objects, bool merge);
    /// For lines 0 .. n - 1 of VolumeLineTable, appends to contacts[i][0] (its start) and
    /// contacts[i][1] (its end) the end codes (line * 2 + end, 0 start, 1 end) of the other
    /// lines' ends closer than 1e-5, at most one code per other line.
    void CollectLineEndContacts(int n, std::array<std::vector<int>, 2>* contacts);
    /// Meshes the heating element of every working line with LineKind 2, a heating kind and
    /// HeatFit set (WorkingVolumeLineTable, RequestRingCutNumber, GlobalSectionRadiusSteps),
    /// aligns the runner's end rings in SolidMeshUnderConstruction to the elements
    /// (AlignRunnerRingsToHeatingElements) and merges each element's core part into it. Each
    /// further part goes into `table` (created with g_hash_table_new(NULL, NULL) when null)
    /// under a new placeholder CSurfaceData without faces: the part's domain code, state
    /// CSurfaceData::kHeatingPart, no channel-body mark. The caller owns the table, the
    /// placeholders (DeleteCsurfaceData) and the parts (DeleteSolidDataNew). A line whose
    /// heating list does not fit its kind, or whose builder refuses, is skipped with a log
    /// line; a ring cut number below 3 builds nothing, with a log line.
    void BuildHeatingElementSolids(GHashTable*& table);
    /// m = the rotation by `angle` radians about the line through `point` along `axis`
    /// (normalised in a copy), row-major, for column vectors (x, y, z, 1).
    void GetRotateMatrixByArbitraryAxis(Vec3f point, Vec3f axis, double angle, double m[4][4]);
    /// Moves the nodes of each runner end ring in `solid` that meets a heating element at a
    /// bend onto the element's ring positions (n sectors, one ring per section step but the
    /// last, then the centre). An end is moved all or nothing: every position must find
    /// exactly one node within 0.0316 and the runner end plane must hold exactly that many
    /// nodes; otherwise nothing moves there and a log line names the lines and the counts.
    /// Nothing for a null solid, one without nodes, or no attached end.
    void AlignRunnerRingsToHeatingElements(CArray<int>& elementLines,
                                           CArray<VolumeLines_Vexel>& lines, CSolidDataNew*& solid,
                                           int n, std::vector<double> sectionSteps);

    /// \name Runner services for the host (runner/RunnerLengthChange.cpp,
    /// runner/TriangleFaceShape.cpp, runner/LegacyTriangleExport.cpp). Open CASCADE failures
    /// propagate; each computes before it writes, so a failure changes nothing.
    /// Moves the end of the first volume line (VolumeLineEdgeMap order) that lies exactly at
    /// PickedLineEnd (runner/internal/RunnerLengthChange.h) by `ratio` times its chord, away
    /// from the other end, and rebuilds the line as the straight segment from the moved end:
    /// edge and PropertyVolumeLineTable record (start, end, middle) are replaced, and
    /// PickedLineEnd follows the moved end. A non-finite ratio, and a moved end that would meet
    /// the other end (ratio -1), change nothing and write a log line.
    void ChangeRunnerLength(double ratio);
    /// The corners of every triangle of the face triangulations of legacy slots 0 to
    /// LegacyLastSlot, location applied, in stored order: `count` becomes the number of
    /// triangles found and each array 3 * count coordinates (3t + j: corner j of triangle t).
    void GetSurfaceTriangleData(int& count, CArray<double, double&>& xs,
                                CArray<double, double&>& ys, CArray<double, double&>& zs);
    /// RemeshSurfaceByCadMesher (runner/internal/TriangleFaceShape.h) of object `index` at
    /// element size `globalSize`; the first double is not read. True when the file was written.
    bool ReMeshByFacetor(CArray<CSurfaceData*>& objects, int index, double unused,
                         double globalSize);

    /// \name Runner connection to the part mesh (runner/RunnerConnection.cpp). Millimetres.
    /// Presses the runner into the part surface: among the lines of VolumeLineTable (their
    /// neighbour lists and routes rebuilt first) the free end nearest the faces of the plain or
    /// meshed part-cavity objects of `objects` (relations built) is the connection point; the
    /// volume lines are meshed as solid pipes (size ratio 1, 4 layers, ring cut 6, sections 2
    /// and 2; `name` and the six extents go to that builder), and of the triangle skin's
    /// node-connected pieces the one whose node centroid lies nearest the connection point is
    /// projected onto the part faces. Its nodes are inserted into the first object of
    /// `objects` (not waiting for meshing) that holds the part face nearest the connection
    /// point, and that object is remeshed around the inserted nodes of the piece's open edges
    /// (runner_internal::RemeshWithExternalTool, towards the piece's largest mean edge length
    /// at a node). With `debugFiles` the runner mesh ("fff.pg3"), the part after insertion
    /// ("ori.stl") and the pressed piece ("ori_1.stl") go into the private debug folder
    /// (CMeshDebug); nothing is written elsewhere. Without lines, a runner mesh, a skin or a
    /// part near a free end the objects are left as they were (log line). The runner mesh is
    /// freed before the call returns. Open CASCADE failures of the neighbour search propagate
    /// before anything is changed.
    void ConnectRunnerToPartMesh(CArray<CSurfaceData*>& objects, CString name, double* xMax,
                                 double* xMin, double* yMax, double* yMin, double* zMax,
                                 double* zMin, bool debugFiles = false);

    /// \name Runner-cavity boolean profile (runner/RunnerCavityProfile.cpp). Millimetres.
    /// Rewrites FacetorRestrictPtTable with the required points where the runner cones cross
    /// the cavity: every PropertyVolumeLineTable record is the straight truncated cone from a
    /// circle of its first start size about its start point to one of its first end size about
    /// its end point, cut by 360 generators (a line whose ends coincide is passed over). The
    /// crossings with the faces of LegacyObjectSlots[0].Shape (the cavity) whose nearest
    /// points lie inside the face become kind-2 records of slot 0 at those points, and their
    /// feet inside each face of LegacyObjectSlots[1].Shape (the runner) kind-2 records of slot
    /// 1; face numbers are 1-based explorer positions. Points of one slot and face closer than
    /// t (slot 0) or t / 20 (slot 1), t a fifth of the smallest mean line radius, are kept
    /// once, the first found. Empty slots or no lines leave the table empty. Open CASCADE
    /// failures propagate with the table partly written; the facade empties it.
    void CalcualteRunnerCavityBoolenProfile();

    /// \name Restrict-point edge splitting (pipes/RestrictPointEdgeSplitting.cpp). Face numbers
    /// are 1-based explorer positions; edge numbers count over a face's wires from 1.
    /// `result` becomes `input` with every edge holding kind-1 required points of side `side`
    /// (FacetorRestrictPtTable records whose ObjectIndex is the side) cut there on its face's
    /// p-curve, the faces sewn with `tolerance`; then the side's kind-2 records follow the
    /// nearest sewn face, each record at most once. With no such points the faces come back
    /// sewn as they were.
    void SplitShapeEdgesAtRestrictPoints(TopoDS_Shape& result, const TopoDS_Shape& input,
                                         int side, double tolerance);
    /// `wire` of face `faceNumber` rebuilt from the cut pieces of all its edges, chained from
    /// both ends: the rebuilt wire (also in `result`, `split` and `done` set to true) when some
    /// edge was cut and the chain is complete, else `wire`. `edgeCounter` advances by the
    /// wire's edge count.
    TopoDS_Wire RebuildWireAtRestrictPoints(TopoDS_Wire& result, int side, const TopoDS_Face& face,
                                            const TopoDS_Wire& wire, int faceNumber,
                                            int wireNumber, int& edgeCounter, bool& split,
                                            bool& done);

    /// \name Curve and surface intersections (pipes/CurveSurfaceIntersections.cpp; ProfilePt
    /// in pipes/internal/CurveSurfaceIntersections.h).
    /// A chord or edge meets a face when their boxes overlap and its curve meets the face's
    /// surface within the face's (u, v) bounds and its own range, bounds included. Faces are
    /// numbered from 1 in explorer order. An object slot outside 0..399 or a route shell index
    /// outside RouteShellTable appends nothing and logs one line; an Open CASCADE failure on
    /// one chord or edge drops that chord's or edge's crossings only.
    /// Chord from ring point i to the opposite one (360 points) against the faces of
    /// LegacyObjectSlots[object].Shape listed with the object in CrossingFaceTable: appends
    /// (point, object, face, code, -1). A ring of fewer than 360 points appends nothing (logged).
    void IntersectRingDiametersWithObjectFaces(CArray<VolumnLinesPt3d>& ring, unsigned int code,
                                               int object, CArray<ProfilePt>& out);
    /// Chord from each point of `second` to its nearest among the first 360 of `first`, against
    /// the faces of RouteShellTable[shell] listed with the shell: appends (point, shell, face,
    /// code, -1); a chord that crosses none is tried on the triangles of `surface` (when not
    /// null) by IntersectChordWithGtsTriangle.
    void IntersectRingChordsWithShellFaces(CArray<VolumnLinesPt3d>& first,
                                           CArray<VolumnLinesPt3d>& second, unsigned int code,
                                           int shell, struct _GtsSurface* surface,
                                           CArray<ProfilePt>& out);
    /// Edges of shell `a`'s faces against the faces of shell `b` listed with b: (point, b, its
    /// face, a, the edge's face); then edges of b's faces against every face of a:
    /// (point, a, its face, b, the edge's face).
    void IntersectRouteShells(int a, int b, CArray<ProfilePt>& out);
    /// Required points on route shell faces near crossing records (tolerance t): the closest
    /// point of each matching face to the record's point, closer than t, on an edge (kind 1) or
    /// inside the face (kind 2) but never at a vertex, appended to FacetorRestrictPtTable with
    /// the shell as side when CPipeGeometryTool::IsNewRestrictPoint allows it; the record's used
    /// mark is then set. Records with a second face: the first pair (Hit) or the second pair
    /// (Edge), newness t / 10. Records without: the first shape and face, -1 any face
    /// (SingleHit, newness 5 t); or, used records only, the second shape and the faces
    /// CrossingFaceTable lists with it (Kind, newness t / 10).
    void AddRestrictPointsOnHitShellFace(CArray<ProfilePt>& records, double t);
    void AddRestrictPointsOnEdgeShellFace(CArray<ProfilePt>& records, double t);
    void AddRestrictPointsOnSingleHitShellFace(CArray<ProfilePt>& records, double t);
    /// \name Legacy meshing: two-object triangulation merge (legacy/LegacyMeshMerge.cpp,
    /// legacy/LegacyMeshMergeGts.cpp). B = objects[b] is made to hold every triangle of A =
    /// objects[a] whose three nodes carry the overlap-region flag and lie within size / 20 of
    /// B nodes: where exactly one edge is missing in B, two or three of B's faces around it
    /// are replaced (two-face fix: A's triangle reversed and the triangle beyond the missing
    /// edge, unless the edge it swaps away is a crease or a boundary edge; three-face fix: two
    /// swapped diagonals, new triangles on the side of the faces they replace). Replacements
    /// take the replaced faces' slots, so B's face count and slots stay; no node of B moves,
    /// appears or goes. A's faces that B then has get both shared-face flags. A or B outside
    /// the array, a null object or a missing index table changes nothing (logged); so do B
    /// without nodes, A without faces and a size of 0 or less. Pairs of coincident points
    /// (edges the edge builder refuses) never cross. LegacyKdSearch is held for the call.
    /// Through B's relations (built) and the index tables (key -> position, one per object;
    /// B's face table follows the replacements): passes over A's faces until one makes no
    /// fix, or the same number of fixes repeats (at most three passes of one fix each, five
    /// otherwise); the one-pass form marks A's face only where B had the triangle or a
    /// two-face fix made it.
    void MergeTwoObjectMeshes(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& faceTables,
                              CArray<GHashTable*>& nodeTables, int a, int b, double size);
    void MergeTwoObjectMeshes_OnePass(CArray<CSurfaceData*>& objects,
                                      CArray<GHashTable*>& faceTables,
                                      CArray<GHashTable*>& nodeTables, int a, int b, double size);
    /// Whether the edge p-q (node positions) of objects[object] is a crease: the normals of
    /// its first two faces (face order) more than 10 and less than 170 degrees apart, fewer
    /// than two faces, or a face without a normal. Node positions through nodeTables[object].
    bool IsCreaseEdge(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& nodeTables, int object,
                      int p, int q);
    /// Whether two edges cross or touch closer than size / 20 other than at two of their
    /// vertices (a single closest pair). Null edges: false.
    bool CheckTwoEdgesCross(TopoDS_Edge edge1, TopoDS_Edge edge2, double size);
    /// The swap of the edge p-q shared by the faces in slots faceA and faceB: (K, L, p) and
    /// (K, L, q), K and L their third nodes; false when a face lacks p or q or the
    /// quadrilateral is not convex. Changes no mesh.
    bool ComputeEdgeSwap(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& nodeTables,
                         int object, int faceA, int faceB, int p, int q, int first[3],
                         int second[3]);
    /// One pass as MergeTwoObjectMeshes_OnePass without tables or relations: B's faces are
    /// found through a GTS copy of B and its box tree, node positions through the attach
    /// words (faces naming a node whose word does not give its position are skipped), and
    /// faces are rewritten in place with their unit normals recomputed; B's relations, when
    /// it has some, are rebuilt once at the end.
    void MergeTwoObjectMeshesGts(CArray<CSurfaceData*>& objects, int a, int b, double size);
    /// IsCreaseEdge and ComputeEdgeSwap with node positions from the attach words.
    bool IsCreaseEdge2(CArray<CSurfaceData*>& objects, int object, int p, int q);
    bool ComputeEdgeSwap2(CArray<CSurfaceData*>& objects, int object, int faceA, int faceB, int p,
                          int q, int& k1, int& l1, int& p1, int& k2, int& l2, int& q2);

    /// \name Legacy meshing: per-object driver (legacy/LegacyTouchingPartObjects.cpp,
    /// legacy/LegacyPartObjectServices.cpp); lengths in millimetres
    /// Meshes the part objects (visible, with a CAD shape, codes -199 to -1 or below -200)
    /// anew one after another, each through required points where the other part objects'
    /// nodes lie on its present mesh (MeshObjectOverDiscreteCad, the newer driver when that
    /// gives no face), then makes touching ones conformal: edge swaps, node snapping,
    /// triangulation merges and shared-face flags, with `matchSize` as the pairs' length and
    /// the search radius of a node without a local size (local size: mean length of a
    /// node's edges). FacetorRestrictPtTable and LegacyFaceIdTable end empty;
    /// FacetorRestrictPtTable2 is thinned and pruned. Other objects are not touched.
    void MeshTouchingPartObjects(CArray<CSurfaceData*>& objects, int geomFlag, int physMode,
                                 double size, double grad, char character, bool elementQ,
                                 double unused, double matchSize, double sizeMinRatio,
                                 bool geometricLocal);
    /// A new GTS surface (the caller destroys it) of objects[index]'s triangles (nodes 0 to 2)
    /// with vertices welded where the nodes agree in single precision (a face left with fewer
    /// than three vertices is left out); each face's reserved int is its CAD face tag, and
    /// `*faceMap` (made when null) maps it to the tag + 1. An index outside the array raises
    /// CInvalidArgException.
    struct _GtsSurface* BuildGtsSurfaceFromObject(CArray<CSurfaceData*>& objects, int index,
                                                  GHashTable** faceMap);
    /// The overlap repair (AutoFixTheOverlapRegion, feature angle 75 degrees, the progress
    /// view of SetFacetorInit, an undo record of its own) over the part, insert and code-less
    /// objects, relations built, with a tolerance of a tenth of their shortest edge, at most
    /// 0.15. Nothing without such objects.
    void FixOverlapsBetweenPartObjects(CArray<CSurfaceData*>& objects);
    /// The shape written as STEP and read back, through a private folder made for the call
    /// and removed before it returns (`drive` is not needed for it). The given shape comes
    /// back when the writer cannot transfer it, or writing or reading fails.
    TopoDS_Shape PassShapeThroughStepFile(TopoDS_Shape shape, char drive);

    void AddRestrictPointsOnKindShellFaces(CArray<ProfilePt>& records, double t);

    /// \name Legacy meshing over a discrete CAD with required points (legacy/LegacyDiscreteCad*.cpp)
    /// One mesher run per object whose edges carrying required points (FacetorRestrictPtTable,
    /// and for the slot members FacetorRestrictPtTable2) get fixed discretisations through
    /// them; required points inside faces and point size assignments become CAD points (ids
    /// above the shape's vertex-visit count). `geomFlag` 0: no geometric sizing, else global
    /// (1 also doubles the size estimate); `physMode` 0 global size, 1 global with minimum, 2
    /// local sizes from the face and edge assignments, other: none; `size` h (> 0) in
    /// millimetres; `sizeMinRatio` -1 stands for 0.3. Objects out of memory or without a CAD
    /// shape are left as they are; so is an object whose tables do not fit together (its CAD
    /// shape index, an area list shorter than its face map, an assignment naming a face or
    /// edge outside its maps or with a size that is not positive), with one log line. Without
    /// a result mesh the object stays in state 1 with no mesh; a refused mesher call ends the
    /// run (logged). The working state is released on every way out.
    /// objects[index], a part object (domain code < 0), meshed from `shape` (its CAD shape);
    /// required points are those of its CAD shape index. With `debugRun` the run works in the
    /// debug folder and restores the working directory when it ends. An index outside the
    /// array is logged and changes nothing. The unnamed values are not read.
    void MeshObjectOverDiscreteCad(CArray<CSurfaceData*>& objects, int index, TopoDS_Shape shape,
                                   int geomFlag, int physMode, double size, double grad, char,
                                   bool elementQ, double, double, int, bool, bool debugRun,
                                   double sizeMinRatio, bool geometricLocal);
    /// *slot (object number `objectNumber`, which its required points carry), meshed from its
    /// shape in ObjectShapeTable with the required points of both tables; an invisible object
    /// is left alone. *slot receives the object the data-model operations return. A null
    /// slot is logged and changes nothing. The unnamed values are not read.
    void MeshSurfaceOverDiscreteCad(int objectNumber, CSurfaceData** slot, int geomFlag,
                                    int physMode, double size, double grad, char, double, double,
                                    double sizeMinRatio);
    /// As MeshSurfaceOverDiscreteCad for visible and invisible objects, after removing for good
    /// from FacetorRestrictPtTable2 the records on the faces of the object's face assignments
    /// and then those on their edges and on the edges of its edge assignments (nothing is
    /// removed without a face assignment); located points of every object are used, and the
    /// result gets no relations.
    void MeshSurfaceOverDiscreteCadPruned(int objectNumber, CSurfaceData** slot, int geomFlag,
                                          int physMode, double size, double grad, char, double,
                                          double, double sizeMinRatio);

    /// \name Legacy meshing: conforming and cutting triangles (legacy/LegacyConforming.cpp)
    /// Slots are LegacyObjectSlots; point numbers in triangles are 1-based, point indices
    /// 0-based. A triangle counts as present when all three corners are flagged (PointFlags
    /// not 0). Arguments are checked first: a slot outside 0 to 399, a triangle count above
    /// the slot's, a point number or index outside its slot, or a corner other than 0 to 2
    /// changes nothing (one log line).
    /// When exactly one edge of the A triple (a0, a1, a2), matched with B's triangle
    /// (b0, b1, b2), is missing from A's present triangles (tried E2 = (a2, a0), E0, E1), two A
    /// triangles are rewritten so that A gains it, both listing it u before w. The far corner
    /// w' of B across that edge (the first B triangle but `skipB` with the edge), when flagged,
    /// must have an A point (LegacyKdSearch over A) closer than tolerance / 20; otherwise the
    /// two A triangles around (q, u) and (q, w) with a common third corner are swapped.
    void SwapDiagonalForMissingEdge(int slotA, int countA, int slotB, int countB, int skipB,
                                    int b0, int b1, int b2, int a0, int a1, int a2,
                                    double tolerance);
    /// At corner C of A triangle `tA` (1-based corners n0, n1, n2, matched with B indices p0,
    /// p1, p2), flips the edge (C, o) with the first neighbour triangle (C, o, x) whose
    /// flipped triangle (o1, o2, x) A does not already have and whose three edges B has (x
    /// matched through LegacyKdSearch over B).
    void FlipEdgeToMatchOtherObject(int corner, int slotB, int countB, int slotA, int countA,
                                    int tA, int n0, int n1, int n2, int p0, int p1, int p2);
    /// For slots 0 to LegacyLastSlot: snaps each FacetorRestrictPtTable record of the slot
    /// (ObjectIndex) onto its nearest slot point; around the last record with Flag set (the
    /// hole centre, Value its radius) deletes the triangles within reach, stopping at the
    /// other records' points; the rims the removal opened are closed in a new
    /// LegacyHoleFillSurface (legacy/internal/LegacyConforming.h), the slot keeping its hole.
    void CutHolesAtRestrictPoints();
    /// Over several host bodies (legacy/LegacyHostCad.cpp): each node v (from 1) of `surface`
    /// whose vertex tag in `mesh` is above `offset` takes entry tag - offset - 1 of `points`;
    /// a tag past the list leaves its node as it is (logged).
    void RestoreTaggedNodeCoordinates(lattix_mesh_t* mesh, CSurfaceData* surface,
                                      const CArray<Vec3f>& points, int offset);

    /// \name Channel design (channels/OCCGeometry_ChannelDesign.cpp), over VolumeLineTable
    /// Gives each connected group of lines one design number. Runner, cooling (baffles and
    /// bubblers included) and heater lines are grouped apart; lines join where an end of one
    /// equals an end of the other within 1e-8 in every coordinate. A group takes the positive
    /// number most of its lines carry (ties: the smaller), else 1.
    void UpdateVolumeLineDesignNumbers();
    /// Appends one design record per line, in table order (the vector is not emptied).
    void GetChannelDesignInfo_ForVolumeLines(std::vector<fcpChannelDesignInfo>& records);
    /// Mode 1 removes the runner and heater lines and appends the runner records (channel
    /// kind 2) to `removedSide`; mode 2 removes every cooling-side line and appends the
    /// cooling records (kind 4). The kept lines keep their order and their edges, renumbered
    /// from 1. Other modes change nothing.
    void RemoveNoUseVolumeLines(int mode, std::vector<fcpChannelDesignInfo>& records,
                                std::vector<fcpChannelDesignInfo>& removedSide);

    // Capability sections are added above this line, one per source file.

    /// \name Scratch of one call
    int32_t m_Counter = 0;
    bool m_Flag = false;
    TopTools_IndexedMapOfShape m_ShapeMaps[5];
    TopoDS_Shape m_Shapes[2];
    int32_t m_Counter2 = 0;
    bool m_Flag2 = false;
    /// The calling facade object's parameter block, set before calls that read meshing
    /// parameters; null otherwise.
    MeshingParameterBlock* m_Param = nullptr;
};
