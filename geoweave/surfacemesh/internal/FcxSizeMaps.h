// Local sizes for the CAD-surface mesher: the analysis of the host's size requests into
// per-entity size tables, required points and a constraint set; the operations on constraint
// sets; the size-map creator that carries the constraints to the mesher; and the four size-map
// callbacks over the per-entity tables.
//
// A per-entity table keeps a size for each host face, edge or vertex at position number - 1.
// Sizes are in the mesher's unit, which is millimetres whenever the system runs (the host-call
// unit conversion is then on).
#pragma once

#include <cstddef>
#include <vector>

#include "forge/ForgeBody.h"
#include "geoweave/AssignTriangleSize.h"
#include "geoweave/FacetorRestrictPt.h"
#include "lattix/facetor.h"
#include "lattix/sizemap.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"

struct FcxMesherRunParameters;

/// \name Constraint sets
/// True when any of the four constraint lists is non-empty.
bool HasSizeConstraints(const SizeConstraintSet& set);
/// The smallest size over the four lists; the largest double for an empty set.
double GetSizeConstraintSetMinimum(const SizeConstraintSet& set);
/// Multiplies every value of the points, spheres and hexahedra, and the size, radius and first
/// triple of each cylinder; a cylinder's second triple (its direction) is not scaled.
void ScaleSizeConstraintSet(SizeConstraintSet& set, double factor);
/// The box (lumivex BBox3f: minimum corner, then maximum corner) of every point, sphere centre,
/// hexahedron corner and both cylinder triples; an empty box for an empty set.
void GetSizeConstraintSetBox(const SizeConstraintSet& set, double corner1[3], double corner2[3]);

/// \name Sizing analysis
/// The required point embedded in a size request (its point part, field by field).
FacetorRestrictPt GetRequestRestrictPoint(const AssignTriangleSizeEx& request);
/// Fills the four tables (face, edge, vertex, face-factor: one entry per entity of the body,
/// each `defaultSize`), applies the requests in order (a later request for the same entity
/// wins; a number beyond the body's count is ignored), appends the requests' points (with the
/// request's size) to `points` and their constraint sets, scaled into millimetres, to
/// `constraints`. Request sizes are millimetres. Returns the smallest size met (a face's
/// face-factor size, a request's size, or its constraints' smallest size instead), the largest
/// double when none. Releases the body. A null body leaves the tables empty.
double AnalyseFcxSizeAssignments(CComPtr<IForgeBody> body, double defaultSize,
                                 std::vector<AssignTriangleSizeEx>& requests,
                                 CArray<FacetorRestrictPt>& points, std::vector<double>& faceSizes,
                                 std::vector<double>& edgeSizes, std::vector<double>& vertexSizes,
                                 std::vector<double>& faceFactorSizes,
                                 SizeConstraintSet& constraints);

/// \name Size-map creator
/// A new lattix size-map creator with the run's default size, its gradation (when above 1.0)
/// and every constraint of the run's set; null for a null context, a set without constraints
/// or a creator the mesher refuses. The caller deletes it (lattix_sizemap_creator_delete).
lattix_sizemap_creator_t* CreateFcxSizeMapCreator(lattix_context_t* context,
                                                  const FcxMesherRunParameters& run);

/// \name Size-map callbacks
/// The user data of the four callbacks: a per-entity table and its length. The callbacks only
/// read it while the mesher runs.
struct FcxSizeTable {
    const double* values = nullptr;
    size_t count = 0;
};
/// A view of `sizes` (null values for an empty vector).
FcxSizeTable MakeFcxSizeTable(const std::vector<double>& sizes);
/// Types 1, 2 and 3: *size := table[id - 1]; 0.0 for an id outside 1..count (the mesher
/// ignores sizes of 0 or less); nothing without a table. Always 0.
int FcxVertexSizeMapCallback(int id, double* size, void* table);
int FcxEdgeSizeMapCallback(int id, double t, double* size, void* table);
int FcxFaceSizeMapCallback(int id, const double* uv, double* size, void* table);
/// Type 5: 8.0 (or the bound of an FcxCurvatureAngleScope), 0, table[id - 1], 0; the third 0
/// for an id outside 1..count or no table.
int FcxFaceSizeFactorMapCallback(int id, double* angle, double* chordal, double* minSize,
                                 double* maxSize, void* table);
/// Type 5 with one value for every face: the angle as above, 0, *value (a double), 0.
int FcxConstantFaceFactorMapCallback(int id, double* angle, double* chordal, double* minSize,
                                     double* maxSize, void* value);
/// A typed CAD size-map callback as the generic type lattix_sizemap_new takes; the mesher calls
/// it back through the type of the map (through void (*)() so that the compiler sees the
/// round trip as intended).
template <class Callback>
lattix_sizemap_value_callback_t AsFcxSizemapCallback(Callback callback) {
    return reinterpret_cast<lattix_sizemap_value_callback_t>(
        reinterpret_cast<void (*)()>(callback));
}
