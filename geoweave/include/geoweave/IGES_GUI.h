// IGES_GUI: the facade through which the host drives the geometry library. Each method is a
// thin shell: it builds a per-call worker (COCCGeometry) on its stack, forwards its arguments,
// and returns the worker's result; a few work inline on the model or the caller's array.
//
// The model (CAD object shapes with their face and edge maps, local size assignments, free
// edges, host bodies, mould box, the legacy object slots) is process-wide: every IGES_GUI of
// the process sees and changes one model. The object itself holds only view, picking and
// meshing-setting state, as public data that the host reads and writes directly.
//
// Objects: the caller's array of CSurfaceData pointers is received by reference; the caller
// owns the objects. Type-code kinds: 0 part (-199 to -1), 1 channels (odd codes from 1, and
// heaters 201 to 299), 2 mould (even codes from 0 outside 201 to 299).
// Boxes: six doubles xmax, xmin, ymax, ymin, zmax, zmin; empty: maxima -DBL_MAX, minima
// +DBL_MAX. Lengths in millimetres.
//
// Failures: indices outside the caller's array or the model's shape tables raise
// CInvalidArgException where a method says so; Open CASCADE exceptions of the workers pass
// through. Nothing is caught here.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"
#include "forge/ForgeApp.h"
#include "forge/ForgeFwd.h"
#include "forge/Unknown.h"
#include "geoweave/AssignTriangleSize.h"
#include "geoweave/CADCurve3d.h"
#include "geoweave/ChannelDraftPara.h"
#include "geoweave/MeshingParameterBlock.h"
#include "geoweave/WarnMsgInfo.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"
#include "mfc/Geometry.h"
#include "mfc/String.h"

class CBEALineData;
class CSolidDataNew;
class CSurfaceData;
class CView;
class CWnd;
class GLConfig;
typedef struct _GtsVertex GtsVertex;
typedef struct _GtsEdge GtsEdge;
typedef struct _GtsTriangle GtsTriangle;
struct fcpChannelDesignInfo;

class IGES_GUI {
public:
    /// \name Life (IGES_GUI.cpp)
    /// Every member at its initial value, DomainSettings pointed at this object's four domain
    /// groups; hides the mould box (MoldDisplayFlag false). Touches no other global.
    IGES_GUI();
    /// Empties, for every facade object of the process, the free edges, the volume lines
    /// (current and virtual) and the local size assignments, and releases the host bodies of
    /// both body arrays.
    ~IGES_GUI();
    /// Copies every member; the parameter block's vectors are copied deeply and its
    /// DomainSettings point at the copy's own domain groups.
    IGES_GUI(const IGES_GUI& other);
    IGES_GUI& operator=(const IGES_GUI& other);

    /// \name Local triangle sizes (IGES_GUI_LocalSizes.cpp). Records live in the global
    /// AssignTriangleSizeTable in insertion order; object, face and edge arguments are not
    /// checked against the objects or maps.
    /// Adds a face record, or replaces Size and SizeParam of the first record with this
    /// object and FaceIndex. `objects` is not used.
    void AddAssignTriangleSizeFace(CArray<CSurfaceData*>& objects, int object, int face,
                                   double size, double param);
    /// The same for an edge record, matched on EdgeIndex.
    void AddAssignTriangleSizeEdge(CArray<CSurfaceData*>& objects, int object, int edge,
                                   double size, double param);
    /// Adds a point record unless a point record of the same object lies within size / 100
    /// (inclusive) of `point`.
    void AddAssignTriangleSizeVertex(int object, int hostRef, double size, double param,
                                     Vec3f point, double u, double v);
    int GetAssignTriangleSizeNum();
    /// The n-th record's indices, Size, SizeParam and Point. False, outputs untouched, when n
    /// is at or above the count; a negative n raises CInvalidArgException.
    bool GetAssignTriangleSizeData(int n, int& object, int& face, int& edge, double& size,
                                   double& param, double& x, double& y, double& z);
    /// Copies the n-th record into the matching fields of `out` (VertexIndex, FaceSizeFactor
    /// and Constraints keep their values); failure as above.
    bool GetAssignTriangleSizeData(int n, AssignTriangleSizeEx& out);
    /// The number of point records.
    int GetPtNumber();
    /// Sets Selected of the k-th point record (counting point records from 0); nothing when
    /// there are fewer.
    void SetPtSelected(int k, bool selected);
    /// Removes the n-th record; an n outside the table changes nothing.
    void DeleteAssignTriangleSize(int n);
    /// Removes every record of `object` and lowers the object index of the records of later
    /// objects by one.
    void DeleteAssignTriangleSize_SelectedObject(int object);
    void DeleteAssignTriangleArray();
    /// Renumbers the records' objects through `map` (key: 1-based position k in `objects`,
    /// value: an old 1-based object number, both as GINT_TO_POINTER): a record of old object
    /// number v becomes an assignment of host body index of objects[k - 1]; records without
    /// an entry are dropped. A null map changes nothing; a key outside the array raises
    /// CInvalidArgException.
    void ReOrganizeAssignTriangleArray(CArray<CSurfaceData*>& objects, GHashTable* map);

    /// \name Objects, selection and measures (IGES_GUI_Objects.cpp)
    int GetMultiObjectCount(CArray<CSurfaceData*>& objects);
    /// Type code of object i (CInvalidArgException outside the array).
    int GetMultiObjectType(CArray<CSurfaceData*>& objects, int i);
    /// A negative i is ignored; i at or above the size raises CInvalidArgException.
    void SetMultiObjectType(CArray<CSurfaceData*>& objects, int i, int code);
    /// Number of faces (edges) in the map of CAD shape `shape`; a shape index outside the
    /// tables raises CInvalidArgException. `objects` and `obj` are not used.
    int GetFaceNumber(CArray<CSurfaceData*>& objects, int obj, int shape);
    int GetEdgeNumber(CArray<CSurfaceData*>& objects, int obj, int shape);
    /// Object obj's selection flag of face position `face` (0-based). False when obj is
    /// outside the array or face is outside 0 to the face count of `shape`; a shape index
    /// outside the tables raises CInvalidArgException.
    bool GetFaceSelected(CArray<CSurfaceData*>& objects, int obj, int shape, int face);
    /// Sets that flag; the same checks, nothing set when they fail.
    void SetFaceSelected(CArray<CSurfaceData*>& objects, int obj, int shape, int face, bool on);
    bool GetEdgeSelected(CArray<CSurfaceData*>& objects, int obj, int shape, int edge);
    void SetEdgeSelected(CArray<CSurfaceData*>& objects, int obj, int shape, int edge, bool on);
    /// Sum of the areas (volumes) of the visible objects of type-code kind `kind`; 0 for
    /// another kind.
    double CalculateSurfaceArea(CArray<CSurfaceData*>& objects, int kind);
    double CalculateSurfaceVolumn(CArray<CSurfaceData*>& objects, int kind);
    /// Box of the stored boxes of the objects of `kind`, visible or not; six zeros when none
    /// has the kind; the outputs stay untouched for a kind other than 0, 1, 2.
    void GetFacetorBBox(CArray<CSurfaceData*>& objects, double& xmin, double& xmax,
                        double& ymin, double& ymax, double& zmin, double& zmax, int kind);
    /// Empties both vectors, then appends the corners of the Open CASCADE box of the shape of
    /// each visible object of domain kind `domainKind` (0 part, 1 insert, 2 cooling, 3 mould,
    /// 4 heater) whose CAD shape index lies within the tables.
    void GetDomainAllBoundBox(CArray<CSurfaceData*>& objects, std::vector<Vec3f>& maxCorners,
                              std::vector<Vec3f>& minCorners, int domainKind);
    /// The box around every corner pair GetDomainAllBoundBox finds; with none, max stays at
    /// -DBL_MAX and min at +DBL_MAX in each coordinate.
    void CalculateMaxDomainBoundBox(CArray<CSurfaceData*>& objects, Vec3f& max, Vec3f& min,
                                    int domainKind);
    /// Resets the four boxes of this object and widens them by the shapes of the used legacy
    /// slots.
    void UpdateBoundaryBoxData();

    /// \name Touching shapes (ShapeContact_Groups.cpp). Tolerances are distances in
    /// millimetres.
    /// True as soon as two of the listed CAD shape indices touch; false for fewer than two.
    bool CheckIsTouchedInShapes(std::vector<int>& shapes, double tolerance);
    /// Labels the objects with group numbers by contact (objects touching through others
    /// share a group) and returns the number of group numbers given out; `groups` is resized
    /// to the array's size, entries added are -1, and a group takes the label its first
    /// object holds when that is not -1.
    int CheckShapeGroup(CArray<CSurfaceData*>& objects, std::vector<int>& groups,
                        double tolerance);

    /// \name Mould box and shape deletion (IGES_GUI_Shapes.cpp)
    /// `which` 1 to 6 sets MoldBox component xmax, xmin, ymax, ymin, zmax or zmin and widens
    /// the same component of m_BoxMold; another value changes nothing.
    void SetMoldSize(int which, double value);
    void SetMoldDisplay(bool on);
    /// Appends the mould block (a box solid over MoldBox) as a new CAD object of type code 0
    /// with the mould-block mark, then empties MoldBox. When MoldBox is not a proper box no
    /// object is made (MoldBox is emptied all the same).
    void GenerateFacetorMold(CArray<CSurfaceData*>& objects);
    /// Empties the shape tables and the local sizes; every object's CAD shape index becomes
    /// -1. The objects stay.
    void DeleteAllShapeData(CArray<CSurfaceData*>& objects);
    /// Removes object i's shape (CInvalidArgException outside the array): later shapes move
    /// down by one, the objects' shape indices follow, object i's local sizes go and later
    /// objects' sizes are renumbered. Nothing happens for an object without shape.
    void DeleteShapeData(CArray<CSurfaceData*>& objects, int i);
    /// Removes the selected CAD faces from the face maps of the visible objects; their face
    /// selection starts again all false.
    void DeletePatches(CArray<CSurfaceData*>& objects);

    /// \name Legacy object slots (IGES_GUI_LegacySlots.cpp). Slot indices are 0 to 399; any
    /// other index is refused (nothing changes, getters answer false).
    void SetMultiObjectSelected(int i);
    void SetMultiObjectNonSelected(int i);
    void SetMultiObjectAllNonSelected();
    void SetMultiObjectShow(int i, bool on);
    bool GetMultiObjectShow(int i);
    bool GetMultiDoSurf(int i);
    /// True when a used slot has an even, non-negative type code.
    bool GetMultiObjectExistMold();
    void SetMultiObjectTypeAllSelected(int code);
    void ChangeMultiObjectOrder(int i, int step);
    void DleteMultiObjectAllSelected();
    void DleteMultiObjectSelected(int i);

    /// \name Free edges (IGES_GUI_FreeEdges.cpp). Free edge k is 1-based except where said;
    /// an index outside the free edges is refused as each method says.
    int GetFreeEdgeNumber();
    /// 0 without free edges, for a k outside 1 to the count, or a degenerated edge; 1 for a
    /// straight edge (a B-spline of degree 1), 2 for a curved one.
    int GetFreeEdgeType(int k);
    /// The curve point at the first (end 1) or last (end 2) parameter of free edge k; any
    /// other end, a k outside the free edges or a degenerated edge leaves the outputs
    /// untouched.
    void GetFreeEdgeNode(int k, int end, double& x, double& y, double& z);
    /// Samples free edge k every 22.5 mm of length (n = length / 22.5, at least 1): n + 1
    /// points at equal arc lengths for a curved edge, the two ends for a straight one.
    /// Returns the number of points written; 0 for a k outside the free edges or a
    /// degenerated edge.
    int GetFreeEdgeCurveInsideNodeNumber(int k, CArray<double, double&>& x,
                                         CArray<double, double&>& y,
                                         CArray<double, double&>& z);
    /// Samples the curved free edge at 0-based position k into n equal arc-length parts
    /// (n + 1 points). A straight or degenerated edge, a position outside the free edges or
    /// n below 1 leaves the arrays untouched.
    static void SplitFreeEdge(int k, int n, CArray<double, double&>& x,
                              CArray<double, double&>& y, CArray<double, double&>& z);
    /// Sets the flag of the free edge at 0-based position k; another k is ignored.
    void SetFreeEdgeProperty(int k, bool on);
    /// Keeps only the unflagged free edges, in order, all unflagged.
    void TranslateLines();
    /// Empties the free edges and their flags.
    void DeleteLines();

    /// \name Exchange folder (ExchangeFolder.cpp). The folder is private to the process (see
    /// CADFileExchange.h); its "drive" answers to the letter 'c'.
    /// Answers 'c'; creates nothing.
    char OpenMolvexMVTempFold();
    /// Makes the exchange folder afresh (an existing one is emptied and made again) and
    /// answers its letter, `drive` holding it as text; without one, the message box
    /// "Error: Create MolvexMVTemp Fold." and '0'.
    char OpenMolvexMVTempFold_Brindle(CString& drive);
    char OpenMolvexMVTempFold_Tarn(CString& drive);

    /// \name Meshing-parameter file: writers (ParameterFile_Write.cpp). The file beside the
    /// CAD file (its name with the extension replaced by ".mdata") is UTF-16LE text with a
    /// byte-order mark, lines ended by LF. Each writer takes the objects, the CAD path and per
    /// domain group (Cavity, Cooler, Mold, Heater) the local-refinement, geometry and
    /// physical-size switches, the two physical sizes and the gradation; the assignments come
    /// from AssignTriangleSizeTable and the volume-mesher sections from m_Param. The file is
    /// written under a temporary name and replaces the old one only when complete; a file that
    /// cannot be written leaves the old one as it was. Line breaks in names and references are
    /// written as blanks, so that every name stays one line.
    /// Version 1.8: CAD objects (state 1 or 2, with a CAD shape, no mould block) listed with
    /// their CAD file name and shape number; the volume-mesher sections.
    void SaveFacetorMeshingParameter(CArray<CSurfaceData*>& objects, CString& cadPath,
                                     int cavLocal, int cavGeometry, int cavPhysical,
                                     double cavDefine1, double cavDefine2, double cavGradation,
                                     int coolLocal, int coolGeometry, int coolPhysical,
                                     double coolDefine1, double coolDefine2, double coolGradation,
                                     int moldLocal, int moldGeometry, int moldPhysical,
                                     double moldDefine1, double moldDefine2, double moldGradation,
                                     int heatLocal, int heatGeometry, int heatPhysical,
                                     double heatDefine1, double heatDefine2,
                                     double heatGradation);
    /// Version 1.6: objects with a CAD shape, domain code and mesh size only; no Heater group.
    void SaveFacetorMeshingParameter_Brindle(
        CArray<CSurfaceData*>& objects, CString& cadPath, int cavLocal, int cavGeometry,
        int cavPhysical, double cavDefine1, double cavDefine2, double cavGradation,
        int coolLocal, int coolGeometry, int coolPhysical, double coolDefine1,
        double coolDefine2, double coolGradation, int moldLocal, int moldGeometry,
        int moldPhysical, double moldDefine1, double moldDefine2, double moldGradation);
    /// Version 1.6: as the Brindle layout with the Heater group.
    void SaveFacetorMeshingParameter_Tarn(
        CArray<CSurfaceData*>& objects, CString& cadPath, int cavLocal, int cavGeometry,
        int cavPhysical, double cavDefine1, double cavDefine2, double cavGradation,
        int coolLocal, int coolGeometry, int coolPhysical, double coolDefine1,
        double coolDefine2, double coolGradation, int moldLocal, int moldGeometry,
        int moldPhysical, double moldDefine1, double moldDefine2, double moldGradation,
        int heatLocal, int heatGeometry, int heatPhysical, double heatDefine1,
        double heatDefine2, double heatGradation);
    /// Version `version` (one decimal): CAD objects (state 1 or 2, no mould block) with domain
    /// code, runner flag and mesh size; the volume-mesher sections; the host persistent
    /// references of every object that has one.
    void SaveFacetorMeshingParameter_Halyard(
        CArray<CSurfaceData*>& objects, CString& cadPath, int cavLocal, int cavGeometry,
        int cavPhysical, double cavDefine1, double cavDefine2, double cavGradation,
        int coolLocal, int coolGeometry, int coolPhysical, double coolDefine1,
        double coolDefine2, double coolGradation, int moldLocal, int moldGeometry,
        int moldPhysical, double moldDefine1, double moldDefine2, double moldGradation,
        int heatLocal, int heatGeometry, int heatPhysical, double heatDefine1,
        double heatDefine2, double heatGradation, double version);
    /// The Halyard layout under version 1.6, without persistent references.
    void SaveFacetorMeshingParameter_Halyard_2013NEW(
        CArray<CSurfaceData*>& objects, CString& cadPath, int cavLocal, int cavGeometry,
        int cavPhysical, double cavDefine1, double cavDefine2, double cavGradation,
        int coolLocal, int coolGeometry, int coolPhysical, double coolDefine1,
        double coolDefine2, double coolGradation, int moldLocal, int moldGeometry,
        int moldPhysical, double moldDefine1, double moldDefine2, double moldGradation,
        int heatLocal, int heatGeometry, int heatPhysical, double heatDefine1,
        double heatDefine2, double heatGradation);

    /// \name Meshing-parameter file: readers (ParameterFile_Read.cpp). Each reads the sections
    /// of its layout wherever they stand, storing every domain-group value both in the
    /// out-parameter and in the member of the same name, the volume-mesher sections in m_Param
    /// (general and Halyard readers, which also refill m_Param.ObjectRunnerFlags), and
    /// appending the assignments to LoadedAssignTriangleSizeTable and one entry per object to
    /// the lists (never emptied first). A value line that does not parse gives its default; a
    /// missing section changes nothing. Counts are trusted only as far as the file holds
    /// lines: an entry cut off by the end of the file is dropped. Nothing is applied to
    /// objects here.
    /// General layout: CAD paths are `folder` + "\" + the listed file name (a listed name is
    /// taken without any folder part). True when at least one object entry was read.
    bool LoadFacetorMeshingParameter(
        CString& path, CString& folder, int& cavLocal, int& cavGeometry, int& cavPhysical,
        double& cavDefine1, double& cavDefine2, double& cavGradation, int& coolLocal,
        int& coolGeometry, int& coolPhysical, double& coolDefine1, double& coolDefine2,
        double& coolGradation, int& moldLocal, int& moldGeometry, int& moldPhysical,
        double& moldDefine1, double& moldDefine2, double& moldGradation, int& heatLocal,
        int& heatGeometry, int& heatPhysical, double& heatDefine1, double& heatDefine2,
        double& heatGradation, CArray<CString>& cadPaths, CArray<int>& domainCodes,
        CArray<int>& shapeNumbers, CArray<double>& meshSizes);
    /// Brindle layout (no Heater group). True when the file was opened.
    bool LoadFacetorMeshingParameter_Brindle(
        CString& path, int& cavLocal, int& cavGeometry, int& cavPhysical, double& cavDefine1,
        double& cavDefine2, double& cavGradation, int& coolLocal, int& coolGeometry,
        int& coolPhysical, double& coolDefine1, double& coolDefine2, double& coolGradation,
        int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
        double& moldDefine2, double& moldGradation, CArray<int>& domainCodes,
        CArray<double>& meshSizes);
    /// Tarn layout. True when the file was opened.
    bool LoadFacetorMeshingParameter_Tarn(
        CString& path, int& cavLocal, int& cavGeometry, int& cavPhysical, double& cavDefine1,
        double& cavDefine2, double& cavGradation, int& coolLocal, int& coolGeometry,
        int& coolPhysical, double& coolDefine1, double& coolDefine2, double& coolGradation,
        int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
        double& moldDefine2, double& moldGradation, int& heatLocal, int& heatGeometry,
        int& heatPhysical, double& heatDefine1, double& heatDefine2, double& heatGradation,
        CArray<int>& domainCodes, CArray<double>& meshSizes);
    /// Halyard layout (persistent references are passed over). True when the file exists and
    /// was opened.
    bool LoadFacetorMeshingParameter_Halyard(
        CString& path, int& cavLocal, int& cavGeometry, int& cavPhysical, double& cavDefine1,
        double& cavDefine2, double& cavGradation, int& coolLocal, int& coolGeometry,
        int& coolPhysical, double& coolDefine1, double& coolDefine2, double& coolGradation,
        int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
        double& moldDefine2, double& moldGradation, int& heatLocal, int& heatGeometry,
        int& heatPhysical, double& heatDefine1, double& heatDefine2, double& heatGradation,
        CArray<int>& domainCodes, CArray<double>& meshSizes);
    /// Host-CAD wrapper: the Halyard check against `maxVersion` (the version found stored
    /// through `versionFound`), the Halyard reader, then the loaded assignments replace
    /// AssignTriangleSizeTable; an assignment whose object is not in `objects` is dropped.
    /// m_ParameterFileLoaded tells whether the file was applied; so does the result. `second`,
    /// the six doubles and the two bools are not used.
    bool LoadFacetorMeshingParameter_Fcx(
        CArray<CSurfaceData*>& objects, CString path, CString second, double& xmin,
        double& xmax, double& ymin, double& ymax, double& zmin, double& zmax, int& cavLocal,
        int& cavGeometry, int& cavPhysical, double& cavDefine1, double& cavDefine2,
        double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical,
        double& coolDefine1, double& coolDefine2, double& coolGradation, int& moldLocal,
        int& moldGeometry, int& moldPhysical, double& moldDefine1, double& moldDefine2,
        double& moldGradation, int& heatLocal, int& heatGeometry, int& heatPhysical,
        double& heatDefine1, double& heatDefine2, double& heatGradation,
        CArray<int>& domainCodes, CArray<double>& meshSizes, bool flag1, bool flag2,
        double* maxVersion, double* versionFound);

    /// \name Meshing-parameter file: checks (ParameterFile_Check.cpp). A file of a version
    /// the check does not accept is left as it is and answered false, as is a file that
    /// cannot be opened. The version is the number after "<<Version " on the first line.
    /// Accepts versions up to 1.8.
    bool CheckMeshingParameterDataExist(CString& path);
    /// Accept a first line that contains "<<Version 1.6>>".
    bool CheckMeshingParameterDataExist_Brindle(CString& path);
    bool CheckMeshingParameterDataExist_Tarn(CString& path);
    /// Without `maxVersion` the 1.6 test; with it, accepts versions up to *maxVersion and
    /// stores the version read through `versionFound` (when not null) either way.
    bool CheckMeshingParameterDataExist_Halyard(CString& path, double* maxVersion,
                                                double* versionFound);
    /// True when every CAD file of the general-layout object list (looked for in `folder`)
    /// can be opened; at the first that cannot, the message box "-- !! Error !! The CAD file
    /// ( path ) can't be opened !! --" and false. False when the file cannot be opened.
    bool CheckAllFileExist(CString& path, CString& folder);
    /// True when the file can be opened for reading.
    bool CheckCADFileExist(CString& path);
    /// One record per free edge (kind 1 and its two ends for a straight edge, kind 2 and points
    /// every 22.5 mm of length for a curved one; a degenerated edge keeps its record), the six
    /// bounds widened by every point (never reset). False, nothing changed, without a view or
    /// without free edges.
    bool CurveSetting(CArray<CCADCurve3d>& curves, double& xmin, double& xmax, double& ymin,
                      double& ymax, double& zmin, double& zmax, CView* view);

    /// \name Host binding (IGES_GUI_HostBinding.cpp). Process-wide, shared by every facade
    /// object; called on the host's thread before and after a surface-meshing request.
    /// Stores the host application and the key under which the host keeps the system's entity
    /// numbers, here and for the whole process. Both this object and the process hold their own
    /// reference to the application; the one they held before is released (null unbinds).
    void SetHalyard(IForgeApp* app, long key);
    /// Stores the view that receives progress and markers (not owned).
    void SetFacetorInit(CView* view);
    /// Replaces the bound host bodies with copies of both arrays (one new reference per
    /// element), and stores the host's body entity table (owned by the host) and the
    /// closed-body query flag. Passing the stored arrays themselves raises
    /// CInvalidArgException and changes nothing.
    void SetForgecadBodyData(CArray<CComPtr<IForgeBody>>& bodies,
                             CArray<CComPtr<IForgeBody>>& numberedBodies, GHashTable* table,
                             bool closedQuery);
    /// Releases the bound bodies and clears the table and the flag.
    void RemoveForgecadBodyData();
    /// Keeps a copy of the coincident groups (one table of host bodies per group; the tables
    /// stay the host's) and the host's face table of the listed bodies.
    void SetCoincidentGroupInformation(CArray<GHashTable*>& groups, GHashTable* faces);
    /// Keeps a copy of the ids of the groups to mesh.
    void SetSelectGroupIds(CArray<int>& ids);
    /// Forgets the coincident groups and frees the id lists the surface meshing made of them;
    /// the host's tables and its face table are not touched.
    void RemoveCoincidentGroupInformation();

    /// \name Surface-meshing request (surfacemesh/IGES_GUI_Facetor.cpp). The host binds its
    /// bodies, groups and view first and calls DeleteFacetorStop afterwards.
    /// Meshes the objects of the selected groups (SetSelectGroupIds) in `mode` (0 part and
    /// inserts, 1 cooling channels and heaters, 2 mould blocks): each meshed object holds its
    /// body's surface mesh in millimetres (state 2). Only the first size group is read: its
    /// geometric and physical size modes are the defaults of objects whose own size mode sets
    /// none, and `globalSize` is the global element size in millimetres; the other arguments
    /// are accepted and not read. In mode 0 with a runner object (domain code -200) nothing is
    /// meshed: each cavity a runner ends on is opened and joined to the runner, the joined
    /// shells are added as new objects (domain code -1) and the runner objects get code -1;
    /// returns false, the model unchanged and a log line written, when that rebuild fails.
    bool DoFacetor(CArray<CSurfaceData*>& objects, double& unused1, double& unused2,
                   double& unused3, double& unused4, double& unused5, double& unused6,
                   int geometricMode, int physicalMode, double globalSize, double secondSize,
                   int geometricMode1, int physicalMode1, double size1, double second1,
                   int geometricMode2, int physicalMode2, double size2, double second2,
                   int geometricMode3, int physicalMode3, double size3, double second3, int mode,
                   bool flag1, bool flag2, double last);
    /// Frees the meshing results of the legacy object slots of `mode`'s type codes.
    void DeleteFacetorStop(int mode);

    /// \name Surface meshing of one host body (surfacemesh/IGES_GUI_SingleBody.cpp)
    /// Meshes the host body (an IForgeBody behind the dispatch reference) into `object` with
    /// the host's local size requests (sizes in millimetres, constraints in metres): the
    /// object's mesh is replaced by the CAD-surface mesher's, in millimetres, with relations
    /// built. Returns 0 on success; otherwise the mesh is unchanged and the result is -1 for a
    /// missing object or body (or a run without triangles), -5 when memory is short (after
    /// the message "Not Enough Memory"; the object's out-of-memory flag tells the same), or
    /// the failing status of the CAD description or of the mesher.
    int DoFacetor_ForHalyardAPI_SingleBody(CSurfaceData* object, CComPtr<IDispatch> body,
                                           std::vector<AssignTriangleSizeEx>& sizes,
                                           bool nonManifold);

    /// \name CAD loading (CadLoad.cpp). Each load reads one CAD file into `objects` (new CAD
    /// objects not yet meshed, owned by the caller) through the exchange folder; the six values
    /// receive the box of the bodies of the last read (the empty box when nothing was read).
    /// When `offerParameterFile` is set and `withFreeWires` clear, a usable meshing-parameter
    /// file beside the CAD file (its name with ".mdata") is offered by a yes/no message box
    /// (host text 675); LoadSTEP does not ask, and counts No, while m_VANTOR_AUTO_MESH is set.
    /// On Yes, when every CAD file it lists opens, its settings are read (domain groups into
    /// the references and members, m_Param, the local sizes replacing the current ones) and
    /// each listed CAD file is read once for its listed bodies, by the reader its extension
    /// names (LoadSTEP: STP, STEP, IGS, IGES, BREP in any case; LoadIGES and LoadBREP: those
    /// in upper or lower case only); files of other extensions are skipped. An entry's type
    /// code, mesh size and local sizes go to the object made from its body; an entry whose
    /// body is missing is skipped. Boxes are widened by the reads (m_BoxPart for a plain read;
    /// LoadSTEP not with free wires). Returns true exactly when the parameter file was
    /// applied; false without a view (nothing done). m_CadFileRead tells whether every read
    /// succeeded; a failed read adds nothing. The 13 trailing references of LoadIGES and
    /// LoadBREP are not used.
    bool LoadSTEP(CArray<CSurfaceData*>& objects, CString path, double& xMin, double& xMax,
                  double& yMin, double& yMax, double& zMin, double& zMax, CView* view,
                  bool withFreeWires, bool offerParameterFile, int& cavLocal, int& cavGeometry,
                  int& cavPhysical, double& cavDefine1, double& cavDefine2,
                  double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical,
                  double& coolDefine1, double& coolDefine2, double& coolGradation,
                  int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
                  double& moldDefine2, double& moldGradation, int& heatLocal, int& heatGeometry,
                  int& heatPhysical, double& heatDefine1, double& heatDefine2,
                  double& heatGradation);
    bool LoadIGES(CArray<CSurfaceData*>& objects, CString path, double& xMin, double& xMax,
                  double& yMin, double& yMax, double& zMin, double& zMax, CView* view,
                  bool withFreeWires, bool offerParameterFile, int& cavLocal, int& cavGeometry,
                  int& cavPhysical, double& cavDefine1, double& cavDefine2,
                  double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical,
                  double& coolDefine1, double& coolDefine2, double& coolGradation,
                  int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
                  double& moldDefine2, double& moldGradation, int& heatLocal, int& heatGeometry,
                  int& heatPhysical, double& heatDefine1, double& heatDefine2,
                  double& heatGradation, double& spare1, double& spare2, double& spare3,
                  double& spare4, double& spare5, double& spare6, int& spare7, double& spare8,
                  double& spare9, double& spare10, double& spare11, double& spare12,
                  int& spare13);
    bool LoadBREP(CArray<CSurfaceData*>& objects, CString path, double& xMin, double& xMax,
                  double& yMin, double& yMax, double& zMin, double& zMax, CView* view,
                  bool withFreeWires, bool offerParameterFile, int& cavLocal, int& cavGeometry,
                  int& cavPhysical, double& cavDefine1, double& cavDefine2,
                  double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical,
                  double& coolDefine1, double& coolDefine2, double& coolGradation,
                  int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
                  double& moldDefine2, double& moldGradation, int& heatLocal, int& heatGeometry,
                  int& heatPhysical, double& heatDefine1, double& heatDefine2,
                  double& heatGradation, double& spare1, double& spare2, double& spare3,
                  double& spare4, double& spare5, double& spare6, int& spare7, double& spare8,
                  double& spare9, double& spare10, double& spare11, double& spare12,
                  int& spare13);

    /// \name Edition STEP loads (CadLoad_Editions.cpp). Each reads one STEP file into
    /// `objects` without blanking its header and applies the edition's meshing-parameter file
    /// (when it passes the edition's check and the user agrees) to the new objects in order:
    /// entry j to the j-th new object, an entry without object being skipped; local sizes of
    /// entries without object are dropped. Brindle and Tarn read a copy made in the process's
    /// private exchange folder (removed after the read), ask through window message 1357 to
    /// the view (host text 675; none while m_VANTOR_AUTO_MESH is set) and return false without
    /// a view; the Halyard loads read the narrow `path` itself and ask by message box. True
    /// exactly when the file was applied; m_CadFileRead tells whether the read succeeded.
    /// Brindle: without an exchange copy, the message box "Data Exchange Error \n" + path +
    /// line feed + copy path and false.
    bool LoadSTEP_ForBrindle(CArray<CSurfaceData*>& objects, CString path, double& xMin,
                             double& xMax, double& yMin, double& yMax, double& zMin,
                             double& zMax, CView* view, int& cavLocal, int& cavGeometry,
                             int& cavPhysical, double& cavDefine1, double& cavDefine2,
                             double& cavGradation, int& coolLocal, int& coolGeometry,
                             int& coolPhysical, double& coolDefine1, double& coolDefine2,
                             double& coolGradation, int& moldLocal, int& moldGeometry,
                             int& moldPhysical, double& moldDefine1, double& moldDefine2,
                             double& moldGradation);
    bool LoadSTEP_ForTarn(CArray<CSurfaceData*>& objects, CString path, double& xMin,
                          double& xMax, double& yMin, double& yMax, double& zMin, double& zMax,
                          CView* view, int& cavLocal, int& cavGeometry, int& cavPhysical,
                          double& cavDefine1, double& cavDefine2, double& cavGradation,
                          int& coolLocal, int& coolGeometry, int& coolPhysical,
                          double& coolDefine1, double& coolDefine2, double& coolGradation,
                          int& moldLocal, int& moldGeometry, int& moldPhysical,
                          double& moldDefine1, double& moldDefine2, double& moldGradation,
                          int& heatLocal, int& heatGeometry, int& heatPhysical,
                          double& heatDefine1, double& heatDefine2, double& heatGradation);
    /// `parameterPath` names the meshing-parameter file; `unused` is not read. Runner flags of
    /// the file go to the new objects (ObjectRunnerFlags emptied afterwards).
    bool LoadSTEP_ForHalyard(CArray<CSurfaceData*>& objects, char* path, CString parameterPath,
                             CString unused, double& xMin, double& xMax, double& yMin,
                             double& yMax, double& zMin, double& zMax, int& cavLocal,
                             int& cavGeometry, int& cavPhysical, double& cavDefine1,
                             double& cavDefine2, double& cavGradation, int& coolLocal,
                             int& coolGeometry, int& coolPhysical, double& coolDefine1,
                             double& coolDefine2, double& coolGradation, int& moldLocal,
                             int& moldGeometry, int& moldPhysical, double& moldDefine1,
                             double& moldDefine2, double& moldGradation, int& heatLocal,
                             int& heatGeometry, int& heatPhysical, double& heatDefine1,
                             double& heatDefine2, double& heatGradation);
    /// Reads first, then decides: without `askUser` the answer is `defaultYes`. The loaded
    /// local sizes are kept only when the file lists as many objects as the read made.
    bool LoadSTEP_ForHalyard_Zask(
        CArray<CSurfaceData*>& objects, char* path, CString parameterPath, CString unused,
        double& xMin, double& xMax, double& yMin, double& yMax, double& zMin, double& zMax,
        int& cavLocal, int& cavGeometry, int& cavPhysical, double& cavDefine1,
        double& cavDefine2, double& cavGradation, int& coolLocal, int& coolGeometry,
        int& coolPhysical, double& coolDefine1, double& coolDefine2, double& coolGradation,
        int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
        double& moldDefine2, double& moldGradation, int& heatLocal, int& heatGeometry,
        int& heatPhysical, double& heatDefine1, double& heatDefine2, double& heatGradation,
        bool askUser, bool defaultYes);

    /// \name CAD export (IGES_GUI_Export.cpp)
    /// Writes the legacy object slots as PG2 files (COCCGeometry::SavePG2).
    void SavePG2(CString name);
    /// Kept in the interface: writes nothing and changes nothing.
    void SaveSTEP(CString name);
    /// Writes the point pairs of x, y, z as straight edges into an IGES (STEP) file at `path`
    /// through the exchange folder (CCADFileExchange::SaveVolumeLinesToIGES / _ToSTEP): true
    /// exactly when the writer answers true.
    bool SaveIGES_ForVolumeLines(CString path, CArray<double>& x, CArray<double>& y,
                                 CArray<double>& z);
    bool SaveSTEP_ForVolumeLines(CString path, CArray<double>& x, CArray<double>& y,
                                 CArray<double>& z);
    /// The volume lines' centre lines as a STEP file for the host
    /// (COCCGeometry::SaveSTEP_ForVolumeRunner): `path` receives the file's path.
    bool SaveSTEP_ForVolumeRunner(CString& path);

    /// \name Volume lines (channels/IGES_GUI_VolumeLines.cpp). The lines are process-wide
    /// (see VolumeLines records): the current pair, a saved pair, a virtual pair that stands in
    /// while SetUpdateForVirtualVolumeLines is on, and the channel-data property table. Points
    /// and sizes in millimetres. The builders return nothing; an Open CASCADE error while
    /// building (a negative radius, a bad knot sequence, a failing fit) stores nothing and is
    /// reported as one line to the host's log.
    /// With `save`, the saved pair becomes a copy of the current one first; then the current
    /// and the virtual pair are emptied. The property table is not touched.
    void ClearVolumeLinesData(bool save);
    /// Makes the saved lines current again (the current and virtual pairs emptied first) and
    /// empties the saved pair.
    void ClearVolumeLinesData_SaveBack();
    int GetVolumeLinesCount();
    /// Line i's heating-element fits flag, heating kind and list; nothing for an i above the
    /// last line; a negative i raises CInvalidArgException.
    void GetHeatCoilVolumeLineParameter(int i, bool& fits, int& kind, std::vector<double>& dims);
    /// Non-zero switches to the virtual pair, emptied first; zero back to the current one.
    static void SetUpdateForVirtualVolumeLines(int on);
    static int GetUpdateForVirtualVolumeLines();
    /// Builders. Section: dimensions 1-3 at the start, then at the end. Tail: divide value,
    /// cooler flag, profile type, degree, fixed-divide flag, kind (3 heater), baffle-bubbler
    /// values, bubbler inlet direction, design number, host reference.
    void BuildStraightLine(double x1, double y1, double z1, double x2, double y2, double z2,
                           double s1, double s2, double s3, double e1, double e2, double e3,
                           double divide, bool cooler, int profile, double degree,
                           bool fixedDivide, short kind, double baffle1, double baffle2,
                           Vec3f inlet, int designNumber, CString hostReference,
                           ChannelDraftPara draft);
    void BuildStraightLine(double x1, double y1, double z1, double x2, double y2, double z2,
                           double s1, double s2, double s3, double e1, double e2, double e3,
                           double divide, bool cooler, int profile, double degree,
                           int mirrorNumber, bool secondMirror);
    /// `flag`, `heatKind` and `heatList` play no part (see SetHeatCoilParameterToVolumeLines).
    void BuildStraightLine_HeatCoil(double x1, double y1, double z1, double x2, double y2,
                                    double z2, double s1, double s2, double s3, double e1,
                                    double e2, double e3, double divide, bool cooler,
                                    int profile, double degree, bool flag, int heatKind,
                                    std::vector<double>& heatList, bool fixedDivide);
    /// A B-spline through the three points; also kept in the property table.
    void BuildArc(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                  double y3, double z3, double s1, double s2, double s3, double e1, double e2,
                  double e3, int divide, bool cooler, int profile, double degree);
    /// Equal start and end points are refused: message 1357 with host text 1377 to the bound
    /// view, or a message box (nothing while the virtual lines are on).
    void BuildArcToTrimmedCurve(double cx, double cy, double cz, double ax, double ay,
                                double az, double radius, double x1, double y1, double z1,
                                double x2, double y2, double z2, double s1, double s2,
                                double s3, double e1, double e2, double e3, double divide,
                                bool cooler, int profile, double degree, double* thirdPoint,
                                bool fixedDivide, short kind, double baffle1, double baffle2,
                                Vec3f inlet, int designNumber, CString hostReference);
    /// Arc choice -1 takes the other of the two arcs between the points.
    void BuildEllipse(double cx, double cy, double cz, double mx, double my, double mz,
                      double nx, double ny, double nz, double x1, double y1, double z1,
                      double x2, double y2, double z2, long arcChoice, double s1, double s2,
                      double s3, double e1, double e2, double e3, double divide, bool cooler,
                      int profile, double degree, bool fixedDivide, short kind, double baffle1,
                      double baffle2, Vec3f inlet, int designNumber, CString hostReference);
    void BuildParabola(double vx, double vy, double vz, double fx, double fy, double fz,
                       double x1, double y1, double z1, double x2, double y2, double z2,
                       double s1, double s2, double s3, double e1, double e2, double e3,
                       double divide, bool cooler, int profile, double degree, bool fixedDivide,
                       short kind, double baffle1, double baffle2, Vec3f inlet,
                       int designNumber, CString hostReference);
    /// Free edge `index` (from 0); nothing beyond the free edges.
    void BuildFreeEdge(int index, double s1, double s2, double s3, double e1, double e2,
                       double e3, double divide, bool cooler, int profile, double degree);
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
    /// Returns at once for an empty array or three different counts; also kept in the
    /// property table.
    void BuildApproximateHelix_and_BSpline(CArray<double, double&>& x,
                                           CArray<double, double&>& y,
                                           CArray<double, double&>& z, double s1, double s2,
                                           double s3, double e1, double e2, double e3,
                                           int divide, bool cooler, int profile, double degree);
    /// n + 1 points at equal arc lengths of the B-spline fitted through the points; n below 1
    /// leaves the out arrays untouched.
    static void ApproximateBSpline(CArray<double, double&>& x, CArray<double, double&>& y,
                                   CArray<double, double&>& z, int n,
                                   CArray<double, double&>& outX, CArray<double, double&>& outY,
                                   CArray<double, double&>& outZ);
    /// Heating elements on VolumeLineTable. Set: the lines from `start` on (-1: the last line,
    /// its divide number set to 1); kind 0 does nothing. Modify: the listed lines. Lists
    /// shorter than the kind needs (3, or 8 for kind 2, 9 for kind 3) change nothing.
    void SetHeatCoilParameterToVolumeLines(int start, int kind, std::vector<double>& list);
    void ModifyHeatCoilParameterToVolumeLines(std::vector<int>& indices, int kind,
                                              std::vector<double>& list);
    void DelAllHeatCoilParameterFormVolumeLinesToSurface();
    /// The BEA file of the current lines (written whole or not at all), and its reader, which
    /// appends to the current pair (empty it first with ClearVolumeLinesData).
    void SaveBEA_ForVolumeLines(CString path);
    void ReadBEA_ForVolumeLines(CString path);
    /// The channel-data file: `path` with its extension replaced by ".cdata" (nothing written
    /// for an empty property table); the reader takes the file's own path and answers false,
    /// changing nothing, when it cannot be opened or is malformed (a value that is not a finite
    /// number, a block of no known section).
    void SavePropertyVolumeLines(CString path);
    bool ReadPropertyVolumeLinesandCompare(CString path);

    /// \name Pipe bodies (facade/IGES_GUI_PipeBodies.cpp)
    /// Every route of the current volume lines as a STEP body "Cooling Channel<route>.step"
    /// in the folder of `path` and a new CAD object appended to `objects`; the channel boxes
    /// take the new objects' bounds. False when there are no lines, the path names no folder,
    /// a route is refused or a file cannot be written (the other routes are still exported),
    /// and when an Open CASCADE or class-library error stops the request (logged; objects and
    /// files made before it stay).
    bool BuildVolumeLinesToPiples(CArray<CSurfaceData*>& objects, CString path);
    /// Every route as a new CAD object (named as above, reversed, no file written) built on
    /// working copies of the lines, cleaned up on the channel graph (curves refitted to their
    /// nodes, nearly straight curves straightened, collinear lines merged, short lines
    /// collapsed); the volume lines and their edge map end as they began. False when there
    /// are no lines, when a curve bends tighter than its pipe (after its message box; the
    /// progress view gets the progress end) and when an error stops the request (logged with
    /// its stage); the working tables are empty afterwards in every case.
    bool BuildVolumeLinesToPiples_Vexel(CArray<CSurfaceData*>& objects, CString path);

    /// \name Solid pipes (facade/OCCGeometry_SolidPipes.cpp)
    /// One volume mesh of the current volume lines: the pipes as rings of prisms, each junction
    /// as a connector reusing the pipes' end nodes, built on
    /// working copies cleaned up as for the pipe surfaces. A size ratio of -1 means 12 / ring
    /// cut; the builder's setters clamp the size ratio to [0.2, 4.0], keep 6 for a ring cut
    /// below 6 (after their message) and the defaults for counts below 1. The new solid (domain
    /// 1) is the caller's, freed with DeleteSolidDataNew; null when there are no lines, a curve
    /// bends tighter than its pipe, or an error stops the request (logged with its stage). The
    /// volume lines and their edge map end as they began, the working tables empty.
    CSolidDataNew* BuildVolumeLinesToSolidPiples_Vexel(CString path, double sizeRatio,
                                                       int layerCount, int ringCutNumber,
                                                       int sectionCountA, int sectionCountB);

    /// \name Runner and cavity (facade/OCCGeometry_RunnerAndCavity.cpp)
    /// One volume mesh of the runner and channel lines: rings, connectors, mirror planes, the
    /// runner-cavity overlap with the part `objects` (when `overlap`) and the heating elements,
    /// whose extra parts go into `table` (created when null). `status` gets the status word.
    /// The new solid is the caller's, freed with DeleteSolidDataNew; null when it cannot be
    /// built.
    CSolidDataNew* BuildVolumeRunnerAndCavityWithHeatCoil(
        GHashTable*& table, CArray<CSurfaceData*>& objects, int& status, bool connectorChoice,
        unsigned int junctionVariant, bool overlap, double sizeRatio, int layerCount,
        int ringCutNumber, int sectionCountA, int sectionCountB);
    /// As BuildVolumeRunnerAndCavityWithHeatCoil with a heating-part table of its own.
    CSolidDataNew* BuildVolumeRunnerAndCavity(CArray<CSurfaceData*>& objects, int& status,
                                              bool connectorChoice, unsigned int junctionVariant,
                                              bool overlap, double sizeRatio, int layerCount,
                                              int ringCutNumber, int sectionCountA,
                                              int sectionCountB);

    /// \name Host sketches (channels/IGES_GUI_HostSketch.cpp). The host is the application
    /// bound by SetHalyard; host lengths are metres, results millimetres. A persistent
    /// reference's text form is "%03d" per byte; the empty text names no entity.
    /// The extension of the host's active document (the caller releases it); null without a
    /// bound application or an active document.
    IForgeDocExtension* GetFcxActiveModelDocExtension();
    /// The entity's persistent reference through `extension` (null: the active document's):
    /// its bytes into `bytesOut` when given, its text form as the result when `asText`. The
    /// empty text (and `bytesOut` untouched) when the entity is null or the host gives none.
    CString GetFcxCADPersistReference(IDispatch* entity, IForgeDocExtension* extension,
                                      std::vector<unsigned char>* bytesOut, bool asText);
    /// The entity a reference text names (the caller releases it); null when the text holds
    /// no bytes (the host is then not asked) or the host finds nothing.
    IDispatch* GetFcxCADObjByPersistReference(CString reference, IForgeDocExtension* extension);
    CString TransferFcxCADPersistReferenceToString(std::vector<unsigned char>& bytes);
    /// Three digits per byte (a last shorter group makes one byte too); a group that is no
    /// number from 0 to 255 makes the whole text invalid: no bytes.
    std::vector<unsigned char> TransferStringToFcxCADPersistReference(CString text);
    /// The two ends of a straight sketch segment in model millimetres, placed by the block
    /// instance that holds it. The outputs stay untouched when the host leaves something out.
    void GetSketchLineStartEndPts(IForgeApp* host, CComPtr<IForgeSketchSegment> segment,
                                  double& x1, double& y1, double& z1, double& x2, double& y2,
                                  double& z2);
    /// Fills `table` (emptied first; made on first use) with entity -> 1-based line index for
    /// every line of the active table that has a host reference; a later line of the same
    /// entity wins. Each non-null key holds one reference, which the caller releases.
    void GetSketchDisp(GHashTable*& table);
    /// Clears the flag of every flagged record whose sketch reference is the host reference of
    /// no line of VolumeLineTable. Records beyond the flags count as not flagged.
    void UnSelectedSketchExist(std::vector<fcpChannelDesignInfo>& records,
                               std::vector<bool>& flags);

    /// \name Volume lines from selected sketches (channels/IGES_GUI_SketchLines.cpp). Each
    /// walks the selection of `host`'s active document: a selected sketch gives every
    /// segment, a selected segment itself; straight lines, arcs, ellipse and parabola arcs and
    /// splines (every spline of the sketch's data whose end poles are the segment's ends,
    /// within 1e-7) become lines through the builders, points in millimetres; other kinds and
    /// host answers that do not come are skipped silently. Nothing happens without an active
    /// document or a selection list.
    /// With neutral attributes (zero sections and divide value, cooling line, profile 0, no
    /// reference, no draft); the selection is emptied.
    void PreReadVolumeLines(IForgeApp* host);
    /// With the given section and attributes and each segment's persistent reference; arcs
    /// take the axis of the sketch's reference plane. Straight lines take the draft: when it
    /// applies and cannot (CalNewDimByDraftAngle), that segment makes no line and
    /// m_WarnMsgInfo gets status 1. A zero-length segment of a selected sketch and a selected
    /// segment of a suppressed sketch make no line. The selection is emptied unless the
    /// virtual lines are on. True when VolumeLineTable holds a line afterwards.
    bool SetVolumeLines(IForgeApp* host, double s1, double s2, double s3, double e1, double e2,
                        double e3, double divide, bool cooler, int profile, double degree,
                        bool fixedDivide, short kind, double baffle1, double baffle2,
                        Vec3f inlet, int designNumber, ChannelDraftPara draft);
    /// Heating-element lines: straight segments through BuildStraightLine_HeatCoil, no
    /// references, no draft; the selection is always emptied. Result as SetVolumeLines.
    bool SetVolumeLines_HeatCoil(IForgeApp* host, double s1, double s2, double s3, double e1,
                                 double e2, double e3, double divide, bool cooler, int profile,
                                 double degree, bool flag, int heatKind,
                                 std::vector<double>& heatList, bool fixedDivide);
    /// Adds tan(angle) * length to each of the `count` dimensions in order. False (and the
    /// dimensions up to the failing one changed) when a positive angle leaves a dimension at
    /// or below 1e-4, or a negative angle brings a dimension from above 1e-4 to there; false,
    /// nothing changed, for a count below 1 or a null array.
    bool CalNewDimByDraftAngle(double length, double angle, int count, double* dims);
    /// The draft between points a and b: false (nothing copied) unless its first flag is set;
    /// otherwise the given end's dimensions (start, or end with the second flag) are copied
    /// to the other end and tapered there; the result is the rule's.
    bool CalNewDimByDraftAngle(ChannelDraftPara draft, Vec3f a, Vec3f b, int count,
                               double* start, double* end);

    /// \name Finding lines again (channels/IGES_GUI_LineLookup.cpp). The entity's curve is
    /// rebuilt from the parameters its builder took, and the first line of the active table
    /// with the same line type (0 straight, 2 every other entity) whose start, middle and end
    /// points coincide within 1e-7, forwards or reversed, is the line found. Nothing else of
    /// a table changes. Open CASCADE construction errors propagate, except in
    /// Remove_BuildBSpline.
    /// The Remove_Build* lookups set `index` to the line's index in the active table, or -1;
    /// an entity refused before its curve is built (equal arc ends, a parabola without focus
    /// distance or with both ends at its apex, B-spline data the kernel rejects) leaves
    /// `index` as it was. `unused` plays no part.
    void Remove_BuildStraightLine(double x1, double y1, double z1, double x2, double y2,
                                  double z2, int& index, bool unused);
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
    /// Knots: each run of equal values of the flat vector is one knot of the run's
    /// multiplicity; `endMultiplicity` is not used.
    void Remove_BuildBSpline(double* poles, double* knots, int poleCount, int knotCount,
                             int degree, int endMultiplicity, int periodic, int& index,
                             bool unused);
    /// The Set*Degree setters write `degree` into the line found; nothing when none is.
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
    /// Knots: the flat vector's values at positions `degree` to knotCount - degree - 1, the
    /// first and last with `endMultiplicity`, the others simple.
    void SetBSplineDegree(double* poles, double* knots, int poleCount, int knotCount, int degree,
                          int endMultiplicity, int periodic, double newDegree);
    /// Gives `degree` to the lines of the selected sketches and segments of `host`'s active
    /// document (read as PreReadVolumeLines reads them; a segment whose line is not found, or
    /// whose curve the kernel refuses, changes nothing). The selection stays.
    void SetVolumeLinesDegree(IForgeApp* host, double degree);

    /// \name Beam lines (channels/IGES_GUI_Beams.cpp). The beam container is the host's.
    /// Elements carry full widths and diameters in millimetres (a trapezoid's height as it
    /// is) and the index of the volume line they were made from (-1: none).
    /// Rebuilds the elements of every line of the active pair (a degenerate edge gives none):
    /// cooling channels (profile 6) and runner lines (profiles 0 to 5) a chain of divide-
    /// number elements from the start point, sizes spread linearly; baffles and bubblers one
    /// element from the end point to the start point; other profiles none. The elements made
    /// from no line are kept, after the new ones. The loaded flag becomes 1 when a line gave
    /// elements.
    void GetBeanBack(CBEALineData& beams);
    /// Removes the listed lines of the active pair; their elements become free, the others
    /// follow their lines' new indices. An index outside the table raises
    /// CInvalidArgException before anything changes.
    void DeleteSurfaceBeam(CArray<int, int&>& indices, CBEALineData& beams);
    /// Removes the lines of the main pair that the listed elements lie on (their points the
    /// line's ends within 1e-7, either way round), renumbering the elements as above.
    void DeleteNoUseSurfaceBeam(CArray<int, int&>& elements, CBEALineData& beams);

    /// \name Clearing by selection (channels/IGES_GUI_SketchClearing.cpp)
    /// Finds the line of every selected sketch segment of `host`'s active document (read as
    /// PreReadVolumeLines reads them, found as the Remove_Build* lookups find them) and hands
    /// them to the beam removal of the active pair: the lines found are removed and their
    /// elements freed; with `keepSelected` no line is removed, the elements of every other
    /// line are freed and the lines found take the persistent reference of the selected
    /// object they were found in (when it has one). A segment whose line is not found, or
    /// whose curve the kernel refuses, adds nothing. The selection is emptied. Without an
    /// active document or a selection list nothing changes.
    void ClearVolumeLinesData_SelectElement(IForgeApp* host, CBEALineData& beams,
                                            bool keepSelected);

    /// \name Drawing (display/IGES_GUI_Drawing.cpp). The host calls these inside its paint,
    /// its OpenGL context current and its view transformation set. Colours are 0x00BBGGRR
    /// words (red in the lowest byte, the top byte ignored); palettes, in the order of the
    /// domain kinds, hold 10 colours for part cavities and inserts and 5 for cooling, mould and
    /// heater objects (a longer palette's extra entries are never read; a null palette sets no
    /// colour); the colour after each palette is that kind's highlight for selected objects.
    /// Each returns at once, drawing nothing, while a surface-meshing request runs.
    /// Turns blending off, draws the mesher's required points, the edges (selected edges,
    /// mould box, object edges in `edgeColour` or, for a selected object, in
    /// `selectedEdgeColour`), then the selected point assignments and faces and the objects'
    /// faces (part cavities in the data model's cavity and runner tables, blended only with
    /// `translucentParts`; mould blocks last, blended); line smoothing and width are put back.
    /// With `skipRoutes` objects made for a channel route are left out. When OpenGL gives no
    /// list name for an object's edges, nothing more is drawn (blending off).
    void Draw(CArray<CSurfaceData*>& objects, GLConfig& view, uint32_t edgeColour,
              uint32_t selectedEdgeColour, uint32_t selectedFaceColour,
              const uint32_t* cavityPalette, uint32_t cavityHighlight,
              const uint32_t* insertPalette, uint32_t insertHighlight,
              const uint32_t* coolingPalette, uint32_t coolingHighlight,
              const uint32_t* mouldPalette, uint32_t mouldHighlight,
              const uint32_t* heaterPalette, uint32_t heaterHighlight, bool skipRoutes,
              bool translucentParts);
    /// The same without mould blocks and without blending, part cavities in the cavity
    /// palette (runners in a fixed runner table); with m_ViewFlags[4] a red point marks the
    /// mould box's maximum corner. Line smoothing is not put back.
    void Draw_Besides_Mold(CArray<CSurfaceData*>& objects, GLConfig& view, uint32_t edgeColour,
                           uint32_t selectedEdgeColour, uint32_t selectedFaceColour,
                           const uint32_t* cavityPalette, uint32_t cavityHighlight,
                           const uint32_t* insertPalette, uint32_t insertHighlight,
                           const uint32_t* coolingPalette, uint32_t coolingHighlight,
                           const uint32_t* mouldPalette, uint32_t mouldHighlight,
                           const uint32_t* heaterPalette, uint32_t heaterHighlight,
                           bool skipRoutes);
    /// The mould blocks only, blended.
    void Draw_Mold(CArray<CSurfaceData*>& objects, GLConfig& view, uint32_t edgeColour,
                   uint32_t selectedEdgeColour, uint32_t selectedFaceColour,
                   const uint32_t* cavityPalette, uint32_t cavityHighlight,
                   const uint32_t* insertPalette, uint32_t insertHighlight,
                   const uint32_t* coolingPalette, uint32_t coolingHighlight,
                   const uint32_t* mouldPalette, uint32_t mouldHighlight,
                   const uint32_t* heaterPalette, uint32_t heaterHighlight, bool skipRoutes);
    /// A colour bar of four bands (red at the top to blue) near the view's right edge, at the
    /// view's depth value - 2; `top` receives its top y. No legacy slot holds values, so `max`
    /// and `min` are left as they are. Lighting and light 2 are on afterwards.
    void DrawColorBar(GLConfig& view, double& top, double& max, double& min);
    /// The same bar in window pixels of the view (blue at the bottom to red), without value
    /// labels while no legacy slot holds values. Afterwards the depth test passes less or
    /// equal and lighting is on.
    void DrawColorBar_ForHalyard(int unused, GLConfig& view);
    /// Draws the text at the current raster position with the host's font (display list
    /// 8000 + character); characters without a list draw nothing.
    void DrawText2D_ForHalyard(CString text);
    /// GTS callbacks, called between the caller's glBegin and glEnd (GL_POINTS, GL_LINES,
    /// GL_TRIANGLES). A vertex is marked by GTS_USER_FLAG. A marked vertex as a blue point;
    /// an edge red when both ends are marked, else black; a triangle (normal and vertices in
    /// the order of its first edge) only when one of its edges has exactly one marked end.
    static void DrawSTLPoints(GtsVertex* vertex, gpointer data);
    static void DrawSTLLines(GtsEdge* edge, gpointer data);
    static void DrawSTLTriangles(GtsTriangle* triangle, gpointer data);

    /// \name Mouse and printing (display/IGES_GUI_Mouse.cpp). Points are window pixels, y
    /// downward; a point is inside the view when 0 <= x < view.Width() and 0 <= y <
    /// view.Height(). The pickers change only the objects' selected flags.
    /// Inside the view: the point becomes the press, current and previous point of the
    /// rubber band and the band is on.
    void OnLButtonDown(unsigned int flags, CPoint point, GLConfig& view);
    void OnLButtonDown_Halyard(long x, long y, long flags, GLConfig& view);
    /// Inside the view and with flags 1 or 9 (left button, Ctrl allowed): redraws the rubber
    /// band in `window` with a not-XOR pen, over the previous rectangle to erase it, then
    /// over the current one. The host keeps the current and previous points up to date.
    void OnMouseMove(unsigned int flags, CPoint point, GLConfig& view, CWnd* window);
    /// Inside the view: the current point becomes the previous one and the point the current.
    void OnMouseMove_Halyard(long x, long y, long flags, GLConfig& view, IForgeApp* host);
    /// Inside the view: the band goes off and the pick of m_PickMode runs on the current
    /// point (a click when its x or y is the press point's, else the rectangle), with
    /// m_ViewFlags[3] as the pick-through switch: 0 faces while m_ViewFlags[1] is set; 1 edges
    /// (with m_ViewFlags[1] off, by their box only); 2 on a click only, the projection point.
    /// Outside the view nothing changes, the band included.
    void OnLButtonUp(CArray<CSurfaceData*>& objects, unsigned int flags, CPoint point,
                     GLConfig& view);
    /// The same in the host CAD's view: the release point becomes the current point and
    /// faces and edges are picked whatever m_ViewFlags[1].
    void OnLButtonUp_Halyard(CArray<CSurfaceData*>& objects, long x, long y, long flags,
                             GLConfig& view, IForgeApp* host);
    /// Do nothing.
    void OnRButtonDown(unsigned int flags, CPoint point, GLConfig& view);
    void PrintPaper();
    /// Unprojects window points (x1, y1) and (x2, y2) (y upward) at the depth the depth
    /// buffer holds there, with the view's stored matrices and the current viewport. The
    /// buffer read is width x height pixels, at most the viewport's; points are clamped into
    /// it. Nothing is written when the size is not positive or unprojection fails.
    void PrintPaper_GetZbufferInformation(int x1, int y1, int x2, int y2, int width, int height,
                                          GLConfig& view, double& ax, double& ay, double& az,
                                          double& bx, double& by, double& bz);

    /// \name Projection point (display/IGES_GUI_ProjectPoint.cpp)
    /// While a projection point is set, its marker (DrawProjectPoint of the worker); Draw and
    /// Draw_Besides_Mold call it.
    void DrawProjectPoint(GLConfig& view);
    /// The point assignments of the disk around the projection point (radius m_ProjectRadius)
    /// on its face, then the projection point cleared (the radius kept), also when none was
    /// set.
    void CalculateProjectCirclePoints(CArray<CSurfaceData*>& objects, double size, double ratio);

    /// \name Small settings (facade/IGES_GUI_Settings.cpp)
    /// Frees the mesh results of the used legacy slots (none is ever used).
    void DeleteFacetor();
    void SetMendpass(bool on);
    /// Stores the unit code; nothing reads it.
    void SetSystemUnit(int code);
    /// Does nothing.
    void SaveFacetorTestSurface(CString name);
    /// Deletes the used legacy slots from the last to the first; none is ever used.
    void ClearPipe();
    /// Does nothing.
    void TestGoldWireGetProjectCurve(CArray<CSurfaceData*>& objects);

    /// \name Boundary-quad pyramids (facade/IGES_GUI_Pyramids.cpp)
    /// A new mesh of one pyramid standing outside on every boundary quad face of the solids
    /// (merged with their nodes kept apart) or of the one solid (its face relation built),
    /// pyramids that cut each other lowered; `cleared` false when one had to be given up.
    /// Null, with `cleared` false, when there is no boundary quad or the input is refused (an
    /// empty array, a null solid, a cell naming a missing node). The caller frees the mesh
    /// with DeleteSolidDataNew; the inputs are not changed.
    CSolidDataNew* BuildPyramidForEachBoundaryQuadFace(CArray<CSolidDataNew*>& solids,
                                                       bool& cleared);
    CSolidDataNew* BuildPyramidForEachBoundaryQuadFace(CSolidDataNew* solid, bool& cleared);

    /// \name Legacy drawing, print and query methods (facade/IGES_GUI_LegacyWorkers.cpp)
    /// They serve the earlier per-object meshing path, whose slots nothing fills any more:
    /// the drawing, print read-back and thickness methods draw, write and change nothing; the
    /// getters hand out the legacy and route tables as they are (counts 0, route counts -1,
    /// arrays null). An index outside 0 to 399 answers as a free slot or route does; the
    /// tables are never read outside their 400 entries.
    void DrawObject_PrintPaper();
    void DrawSelectObject_ForHalyard(GLConfig& view, long mode);
    void DrawSelectTriangle_ForHalyard_ForFixTriangle(GLConfig& view, long mode);
    /// Writes nothing into `pixels` and nothing into the six doubles.
    void PrintPaper_GetRBGInformation(int x1, int y1, int x2, int y2, int width, int height,
                                      unsigned char* pixels, GLConfig& view, unsigned int flags,
                                      double& ax, double& ay, double& az, double& bx, double& by,
                                      double& bz);
    void OnAssignThickness(double thickness);
    /// The 400-entry tables themselves (entry i belongs to slot i).
    double*** GetFacetorPointData();
    int*** GetFacetorTriangleToPtData();
    int* GetFacetorPointNum();
    int* GetFacetorTriangleNum();
    int GetFacetorPointNum(int i);
    int GetFacetorTriangleNum(int i);
    int GetFacetorQuadrangleNum(int i);
    /// A new array of as many doubles as slot i has triangles (so far always none, but never
    /// null); the caller frees it with delete[].
    double* GetTriangleThickness(int i);
    double** GetVolumnLinePoiontData(int i);
    /// VolumeLineRouteCount, the routes of the last route labelling.
    int GetVolumnLineTotalRoutes();
    int GetVolumnLineTriangleNum(int i);
    int** GetVolumnLineTriangleToPtData(int i);
    int GetVolumnLineVertexNum(int i);
    void MeshVolumnLine();
    /// False; the path is not touched and no file is written.
    bool SaveBEA_ForVolumeRunner(CString& path);
    /// Switches of the earlier path that no operation reads: they change nothing.
    void SetCountConnectSurface();
    void SetRunnerFlag(bool on);
    void SetTestTimes();
    void SetTriangleType(int type);
    void SetVolumnLinesShowTimes();
    void UnDoRunnerFuseObject();

    /// \name Imported sketch data: arc and ellipse points (channels/IGES_GUI_SketchPoints.cpp)
    /// The points of an arc or an ellipse given by a local axis system (origin O, reference
    /// direction X, normal N), in the unit of the inputs. The local x axis is the part of X
    /// perpendicular to N, y = N x x; angles are in radians from x.
    /// Arc: O, X, an ignored vector, N, radius r, start and end angles; out the start and end
    /// points at r (cos a, sin a).
    /// Ellipse: O, X (major axis), N, semi-axes a and b, start and end angles; out the ends of
    /// the major and the minor axis and the start and end points, the angles being polar
    /// angles seen from the centre (radius ab / sqrt(b^2 cos^2 t + a^2 sin^2 t)).
    /// A zero N or X, or X parallel to N, leaves every output untouched and writes one log
    /// line naming the bad direction.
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

    /// \name Fixed-option mesher run (surfacemesh/FcxTestFacetorRun.cpp)
    /// A smoke run of the whole CAD-surface meshing road with nothing to set: the bodies of the
    /// host's active part go to the mesher at a size of 2 % of the model, the mesh is printed
    /// and saved whole as "mymeshfile.mesh" in the current folder. Host entities that carry
    /// no number under the "HalyardMesh_API" key get one first, so a second run finds the
    /// same numbers. Without an active part, or when a mesher call fails, no file is written.
    void TestForgecadFacetorFunction(IForgeApp* host);

    /// \name Runner services (runner/IGES_GUI_RunnerServices.cpp). Lengths in millimetres.
    /// An Open CASCADE or class-library failure is stopped here: nothing changed, a log line.
    /// Moves the end of the first volume line that lies exactly at the picked line end by
    /// `ratio` times its chord (0.5 lengthens by half, -0.5 shortens by half) and makes the
    /// line the straight segment from its moved end; the picked end follows. A ratio of
    /// exactly -1, or one that is not finite, changes nothing (log line).
    void ChangeRunnerLength(double ratio);
    /// The triangle corners of the legacy object slots' face triangulations: `count` the
    /// triangles found (the value passed in is not used), each array 3 * count coordinates.
    void GetSurfaceTriangleData(int& count, CArray<double, double&>& xs,
                                CArray<double, double&>& ys, CArray<double, double&>& zs);
    /// Remeshes object `index` as sewn planar faces with the CAD-surface mesher at element size
    /// `globalSize` (the first double is not read) and writes the mesh whole as "qq.stl" into
    /// the debug folder, logging the times and the path. True only when the file was written;
    /// false, nothing written, for a bad index or size, a failed conversion or mesh, or no
    /// private debug folder.
    bool ReMeshByFacetor(CArray<CSurfaceData*>& objects, int index, double unused,
                         double globalSize);

    /// \name Baffles and bubblers (channels/IGES_GUI_BafflesBubblers.cpp). Baffles (profile
    /// type 7) and bubblers (8) are short cooling lines that branch off a channel junction.
    /// All three work on VolumeLineTable, also while the virtual lines are on; indices are
    /// 0-based. Ends touch when all three coordinates agree within 1e-7.
    /// Appends each baffle or bubbler that does not sit with one end on exactly two lines and
    /// the other end free, once; one that sits properly is appended once for each of its two
    /// lines that is no plain channel (profile 6). True when the list is empty afterwards;
    /// true, the list as it was, when there is no baffle or bubbler.
    bool CheckIsBubblerBaffleConnectCooling(std::vector<int>& faulty);
    /// Gives every listed line profile type 6 (nothing else changes) and empties the list.
    /// An index outside the table changes nothing, the list kept (one log line).
    void SetErrorBubblerBaffleToNormal(std::vector<int>& indices);
    /// Inlet directions of the bubblers: every bubbler without `toggle`, the listed ones with
    /// it. A bubbler whose one end touches exactly two cooling channels (no runner, baffle or
    /// bubbler) gets the unit direction of one of them away from the junction (towards the
    /// point one division along a divided channel): without `toggle` its current direction
    /// stays when within 1 degree of either, else the lower-indexed line's; with `toggle` the
    /// other line's. Any other bubbler, and one whose channel curve is degenerate or cannot
    /// be sampled (a log line), gets (0, 0, 0). With `toggle`, an index outside the table
    /// changes nothing (one log line).
    void SetBubblerInletDir_ForVolumeLines(std::vector<int>& indices, bool toggle);

    /// \name Channel design records (channels/IGES_GUI_ChannelDesign.cpp). The host's
    /// channel-design dialogs work on fcpChannelDesignInfo records (full widths and
    /// diameters, section and insert codes). Modes: 1 cooling design (runner lines left
    /// alone), 2 runner design (cooling lines left alone), any other both sides.
    /// Gives every connected group of lines of VolumeLineTable one design number (see
    /// COCCGeometry::UpdateVolumeLineDesignNumbers), then appends one record per line.
    void GetChannelDesignInfo_ForVolumeLines(std::vector<fcpChannelDesignInfo>& records);
    /// Rebuilds the lines from the records through the bound host: a record's sketch segment
    /// (reference refreshed first; a flagged record's live reference is appended to
    /// `reported`) is selected alone and read by SetVolumeLines, a record without reference
    /// becomes the straight line between its points; a reference that names no segment any
    /// more makes no line. The side not edited goes to `setAside` (emptied first) instead;
    /// with `skipMarked`, records of non-zero state are left out. Outside mode 2 the bubbler
    /// inlets are worked out afterwards. Nothing for an empty list. The lines are built aside
    /// of the old ones: when a host call or a line fails, the old lines and every list stay
    /// as they were (one log line).
    void ChannelDesignInfo_ToVolumeLines(int mode, std::vector<fcpChannelDesignInfo>& records,
                                         std::vector<fcpChannelDesignInfo>& setAside,
                                         std::vector<CString>& reported, bool skipMarked);
    /// Adds the lines of the records whose done flag is not set (records beyond the flags
    /// count as not done), as above but without emptying, refreshing or filtering; a record
    /// whose reference names no sketch segment is skipped. A failure keeps the lines as they
    /// were (one log line).
    void SaveChannelInfo_ToVolumeLines(std::vector<fcpChannelDesignInfo>& records,
                                       std::vector<bool>& doneFlags);
    /// Refreshes the records' references (kept as they are when no document is open), then
    /// removes the lines of the side not edited (COCCGeometry::RemoveNoUseVolumeLines) and
    /// appends that side's records to `removedSide`.
    void RemoveNoUseVolumeLines(int mode, std::vector<fcpChannelDesignInfo>& records,
                                std::vector<fcpChannelDesignInfo>& removedSide);

    /// \name Editing listed volume lines (channels/IGES_GUI_LineEditing.cpp). Indices are
    /// 0-based into VolumeLineTable, each handled once; a list holding an index outside the
    /// table (or beyond the edge map) changes nothing (one log line). Curves and edges stay.
    /// Writes the arguments into each listed line (as SetVolumeLines takes them, without the
    /// host, inlet and design number). The draft tapers the line over its chord by the rule of
    /// CalNewDimByDraftAngle; a draft that cannot apply sets m_WarnMsgInfo to 1 and leaves
    /// that line as it was. The divide number follows from the curve length and the section
    /// as passed (before the draft). A heater line (kind 3) that stays one keeps its heating
    /// element; every other line has it cleared. While the virtual lines are on, the line's
    /// stand-in in the virtual pair gets the values and the line itself is not changed.
    void ButtonSet_Modify_Sketch_Data(std::vector<int>& indices, double s1, double s2,
                                      double s3, double e1, double e2, double e3, double divide,
                                      bool cooler, int profile, double degree, bool divideIsCount,
                                      short kind, double baffle1, double baffle2,
                                      ChannelDraftPara draft);
    /// Turns the listed lines' sections end for end: start and end dimensions swapped, the
    /// draft's direction inverted when a draft is set, and a coil's two middle halves of
    /// heating dimensions each reversed. Works on VolumeLineTable only.
    void ButtonSet_Modify_Sketch_Data_FLIP(std::vector<int>& indices);

    /// \name Runner connection and boolean profile (runner/IGES_GUI_RunnerServices.cpp)
    /// Connects the runner of the volume lines to the nearest part surface of `objects`
    /// (relations built): the runner's end skin is pressed onto the part, its nodes inserted
    /// and the part remeshed around them; see COCCGeometry::ConnectRunnerToPartMesh. `name`
    /// is not read. With m_RunnerDebugFiles the debug files go into the debug folder, and
    /// nowhere else in any case. A geometry failure stops the call with a log line.
    void ConnectRunner_Zask(CArray<CSurfaceData*>& objects, CString name);
    /// Rewrites the required-point table with the points where the runner cones of the volume
    /// lines cross the cavity body of legacy slot 0 (slot-0 records) and their feet on the
    /// runner body of legacy slot 1 (slot-1 records); see
    /// COCCGeometry::CalcualteRunnerCavityBoolenProfile. A geometry failure leaves the table
    /// empty, with a log line.
    void CalcualteRunnerCavityBoolenProfile();
    /// True asks the runner connection for its debug files; false at construction.
    bool m_RunnerDebugFiles = false;

    // Capability sections are added above this line, one per source file.

    /// \name Data (read and written by the host directly)
    int32_t m_PickMode;      ///< 0 CAD faces, 1 CAD edges, 2 a projection point
    /// [0] no reader; [1] objects drawn; [2] edges drawn; [3] add-to-selection for the
    /// pickers; [4] mark the mould box's maximum corner
    bool m_ViewFlags[5];
    double m_BoxPart[6];         ///< part objects
    double m_BoxChannel[6];      ///< cooling and heater objects
    double m_BoxMold[6];         ///< mould objects, widened by the mould box
    double m_BoxChannelCopy[6];  ///< written together with m_BoxChannel
    bool m_ParameterFileLoaded;  ///< the meshing-parameter file of the last CAD load was read

    /// \name Per-domain surface-mesher switches of the meshing-parameter file
    int32_t LocalRefinementFlagCavity, GeometryFlagCavity, PhysicalFlagCavity;
    double PhysicalDefineCavity[2];
    double GradationCavity;
    int32_t LocalRefinementFlagCooler, GeometryFlagCooler, PhysicalFlagCooler;
    double PhysicalDefineCooler[2];
    double GradationCooler;
    int32_t LocalRefinementFlagMold, GeometryFlagMold, PhysicalFlagMold;
    double PhysicalDefineMold[2];
    double GradationMold;
    int32_t LocalRefinementFlagHeater, GeometryFlagHeater, PhysicalFlagHeater;
    double PhysicalDefineHeater[2];
    double GradationHeater;

    MeshingParameterBlock m_Param;  ///< mesher settings saved in the meshing-parameter file
    int32_t m_VolumeLinesEdited;    ///< 1 once the volume lines were edited

    /// \name Projection point (pick mode 2); 1e7 in each coordinate means cleared
    double m_ProjectPoint[3];
    double m_ProjectNormal[3];
    double m_ProjectRadius;
    int32_t m_ProjectObject;
    int32_t m_ProjectFace;

    bool m_CadFileRead;        ///< result of the last STEP, IGES or BREP read
    bool m_MendpassByKind[3];  ///< CAD clean-up pre-pass per meshing kind 0, 1, 2
    bool m_SpareFlag;
    CComPtr<IForgeApp> m_ForgeApp;  ///< the host CAD application bound by SetHalyard
    int32_t m_ForgeCookie;
    /// Warning for the host after a volume-line call (status 1: a draft could not be applied);
    /// set by the calls, reset only by the host.
    IGESMember::WarnMsgInfo m_WarnMsgInfo;

private:
    // Points the parameter block's DomainSettings at this object's domain groups.
    void BindDomainSettings();
};
