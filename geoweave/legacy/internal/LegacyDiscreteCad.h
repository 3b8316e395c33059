// Legacy runs over a discrete CAD whose edges pass through required points: the pieces the
// object member (MeshObjectOverDiscreteCad) and the two slot members (MeshSurfaceOverDiscreteCad,
// MeshSurfaceOverDiscreteCadPruned) share. The members themselves compose them in order.
//
// Numbering: face ids count every face visit of the shape's explorer (as in
// LegacyFacetorRun.h); a local edge number is an edge's 1-based position in the run's
// own edge walk (faces in explorer order, each once, and the edges of each); assignment face
// and edge numbers are 1-based positions in the object's face and edge maps. Lengths are
// millimetres.
#pragma once

#include <Geom_Curve.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <vector>

#include "mfc/Array.h"

class CSurfaceData;

namespace legacy_internal {

/// Which member runs: they differ in the records they select, the extremities, the merge
/// divisor and the split threshold.
enum class DiscreteCadMember { Object, Slot, SlotPruned };

/// The interior parameters of an edge discretisation through required points at `params`
/// (any order) on `curve` over [first, last]. Points whose curve points lie closer than
/// mergeRadius to the last kept one (in ascending order) collapse into it; each interval
/// between neighbouring kept parameters and the range ends that lies inside the range and
/// measures at least threshold x size is cut into ceil(length / size) pieces of equal arc
/// length. Sorted, without repeats; a parameter outside the range is kept as it is.
std::vector<double> ParametersThroughRequiredPoints(const Handle(Geom_Curve) & curve, double first,
                                                    double last, std::vector<double> params,
                                                    double mergeRadius, double threshold,
                                                    double size);

/// The run's own walk of a shape: its faces in explorer order, each once, and the edges of
/// each face not met before; indices are local face and edge numbers.
struct LocalEdgeWalk {
    TopTools_IndexedMapOfShape Faces;
    TopTools_IndexedMapOfShape Edges;
};
LocalEdgeWalk WalkLocalEdges(const TopoDS_Shape& shape);
/// The size of each local edge: the smallest size of the face assignments of `objectIndex`
/// whose face has the edge and of its edge assignments naming the edge, h for the others.
std::vector<double> LocalEdgeSizes(const LocalEdgeWalk& walk, int objectIndex, int shapeIndex,
                                   double h);

/// False, with one host log line naming the object and the bad number, when the object's
/// tables do not fit together: its CAD shape index outside the shape, face-map or edge-map
/// table, an area list shorter than its face map, a face or edge assignment of `objectIndex`
/// naming a number outside its map or with a size that is not positive, or a global size
/// `size` that is not positive.
bool CheckDiscreteCadObject(const CSurfaceData* object, int objectIndex, double size);

/// One line to the host log about object `objectIndex`, which is left as it was.
void LogDiscreteCadRefusal(int objectIndex, const char* what);

/// What the description of one run needs.
struct DiscreteCadDescription {
    DiscreteCadMember Member = DiscreteCadMember::Object;
    int ObjectIndex = 0;  ///< vertex-size points carry this object number
    int PointObject = 0;  ///< required points carry this object number
    int PhysMode = 0;
    int GeomFlag = 0;
    double Size = 1.0;                               ///< h
    const LocalEdgeWalk* Walk = nullptr;             ///< local edge numbers
    const std::vector<double>* EdgeSizes = nullptr;  ///< per local edge number (physMode 2)
    int VertexVisits = 0;                            ///< CAD point ids start above it
};
/// Steps 5 to 9 over the faces of `shape` into the working state: faces, edges with their
/// extremities and discretisations through their required points, then each face's required
/// and vertex-size points. `facesById` receives the face visited at each face id (entry id -
/// 1). False (logged) when the mesher refuses a call.
bool DescribeDiscreteCad(const TopoDS_Shape& shape, const DiscreteCadDescription& description,
                         std::vector<TopoDS_Shape>& facesById);

/// The size quantities of a run (see FillDiscreteCadSizeTables).
struct DiscreteCadSizes {
    int64_t Estimate = 0;       ///< most triangles of one face
    double MinFaceSize = 0.0;   ///< smallest global or face size
    double M1 = 0.0;            ///< smallest of diag, h and the applied face and edge sizes
    double M2 = 0.0;            ///< smallest of h and the face sizes; m1 once an edge size applied
    double SmallestFace = 0.0;  ///< smallest of h and the face assignment sizes
};
/// Fills FacetorFaceSizeTable (one entry per face id: the size of that face in the object's
/// face map, h for a face the map lacks) and FacetorEdgeSizeTable (one per FacetorEdgeMap
/// entry) from h and the face and edge assignments of `objectIndex`, resets them to h in
/// physical mode 1 without geometric sizing, lowers split circles, and clears the CAD
/// clean-up pre-pass switch. `diag` is the shape box's diagonal / 1000.
DiscreteCadSizes FillDiscreteCadSizeTables(const CSurfaceData* object, int objectIndex,
                                           int geomFlag, int physMode, double h, double diag,
                                           const std::vector<TopoDS_Shape>& facesById);

/// The diagonal of CAD shape `shapeIndex`'s box (triangulation used), divided by 1000.
double DiscreteCadDiagonal(int shapeIndex);

/// The middle of every member's run: the shape's edges walked and sized, the discrete CAD
/// described (DescribeDiscreteCad, `facesById` filled) and the size tables filled
/// (FillDiscreteCadSizeTables) for `object`, whose vertex-size points carry `objectIndex` and
/// whose required points carry `pointObject`. False when the description is refused.
bool DescribeAndSizeDiscreteCad(const TopoDS_Shape& shape, const CSurfaceData* object,
                                DiscreteCadMember member, int objectIndex, int pointObject,
                                int physMode, int geomFlag, double size, int vertexVisits,
                                std::vector<TopoDS_Shape>& facesById, DiscreteCadSizes& sizes);

/// The table the object member's face-factor map (geometric sizing per face) reads while its
/// run lasts: one entry per face id; empty between runs.
extern std::vector<double> DiscreteCadFaceFactors;

/// "memory" = 2 x the estimate (doubled first when geomFlag is 1) when that estimate is
/// above 100000.
void SetDiscreteCadMemory(int64_t estimate, int geomFlag);

}  // namespace legacy_internal
