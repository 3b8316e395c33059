// Local sizes for the CAD-surface mesher: sizing analysis, constraint sets, the size-map
// creator and the per-entity size-map callbacks.
#include "surfacemesh/internal/FcxSizeMaps.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "geoweave/FacetorCurvatureAngle.h"
#include "geoweave/HostCadCalls.h"
#include "lumivex/BBox3f.h"
#include "surfacemesh/internal/FcxMesherRun.h"

namespace {

// Turns sizing requests into per-entity size tables, required points and local constraints, then
// serves them to the mesher. AnalyseFcxSizeAssignments fills the tables and gathers each request's
// constraints into one set, in a single length unit. CreateFcxSizeMapCreator builds a size map
// from such a set, while the callbacks look entity sizes up through a table view made by
// MakeFcxSizeTable. The face factor callbacks also report a turning angle, taken from the pointer
// below. That pointer heads a chain of nested FcxCurvatureAngleScope objects, which must be
// destroyed in the reverse order of their construction.
const FcxCurvatureAngleScope* innermostAngle = nullptr;

// The turn one element may make on a curved face, degrees: the scope's, else the mesher's own.
double FaceAngle() {
    const double scoped = FcxCurvatureAngleScope::Degrees();
    return scoped > 0.0 ? scoped : 8.0;
}

// Sizes the table to `count` entries of `value`; a count of 0 leaves it untouched.
void FillTable(std::vector<double>& table, long count, double value) {
    if (count > 0) table.assign(static_cast<size_t>(count), value);
}

// Entry number - 1 of the table, or null when the number is not one of its entities.
double* Entry(std::vector<double>& table, int number) {
    // Numbers start at 1, so a request's 0 or negative index means no entity and gives null. The
    // pointer holds only until the table is resized.
    if (number < 1 || static_cast<size_t>(number) > table.size()) return nullptr;
    return &table[static_cast<size_t>(number) - 1];
}

// table[id - 1] of a size-map callback's table; 0.0 outside it.
double TableSize(const FcxSizeTable* table, int id) {
    // With a count of 0 each id is refused here, so the null `values` of an empty table is never
    // read.
    if (id < 1 || static_cast<size_t>(id) > table->count) return 0.0;
    return table->values[id - 1];
}

// Appends the four lists of `from` to those of `to`.
void AppendConstraints(SizeConstraintSet& to, const SizeConstraintSet& from) {
    // Only the lists are joined; the Mode of `to` stays as it was.
    to.PointSizeConstraint.insert(to.PointSizeConstraint.end(), from.PointSizeConstraint.begin(),
                                  from.PointSizeConstraint.end());
    to.SphereSizeConstraint.insert(to.SphereSizeConstraint.end(), from.SphereSizeConstraint.begin(),
                                   from.SphereSizeConstraint.end());
    to.HexahedronSizeConstraint.insert(to.HexahedronSizeConstraint.end(),
                                       from.HexahedronSizeConstraint.begin(),
                                       from.HexahedronSizeConstraint.end());
    to.CylinderSizeConstraint.insert(to.CylinderSizeConstraint.end(),
                                     from.CylinderSizeConstraint.begin(),
                                     from.CylinderSizeConstraint.end());
}

}  // namespace

bool HasSizeConstraints(const SizeConstraintSet& set) {
    return !set.PointSizeConstraint.empty() || !set.SphereSizeConstraint.empty() ||
           !set.HexahedronSizeConstraint.empty() || !set.CylinderSizeConstraint.empty();
}

// The size is value 0 in all four kinds of constraint. An empty set gives DBL_MAX, which leaves a
// running std::min unchanged.
double GetSizeConstraintSetMinimum(const SizeConstraintSet& set) {
    double m = DBL_MAX;
    for (const auto& c : set.PointSizeConstraint) m = std::min(m, c[0]);
    for (const auto& c : set.SphereSizeConstraint) m = std::min(m, c[0]);
    for (const auto& c : set.HexahedronSizeConstraint) m = std::min(m, c[0]);
    for (const auto& c : set.CylinderSizeConstraint) m = std::min(m, c[0]);
    return m;
}

// Scales in place, sizes and coordinates alike: with factor 1000, a point constraint of 0.005 at
// (0.1, 0, 0) becomes 5 at (100, 0, 0). A second call would scale again, so callers that need the
// original pass a copy.
void ScaleSizeConstraintSet(SizeConstraintSet& set, double factor) {
    for (auto& c : set.PointSizeConstraint)
        for (double& value : c) value *= factor;
    for (auto& c : set.SphereSizeConstraint)
        for (double& value : c) value *= factor;
    for (auto& c : set.HexahedronSizeConstraint)
        for (double& value : c) value *= factor;
    // Values 5 to 7 of a cylinder are read as its direction, which has no length unit.
    for (auto& c : set.CylinderSizeConstraint)
        for (int i = 0; i <= 4; ++i) c[i] *= factor;
}

void GetSizeConstraintSetBox(const SizeConstraintSet& set, double corner1[3], double corner2[3]) {
    BBox3f box;
    for (const auto& c : set.PointSizeConstraint) box.Update(c[1], c[2], c[3]);
    for (const auto& c : set.SphereSizeConstraint) box.Update(c[2], c[3], c[4]);
    // Corner n starts at value 1 + 3n, after the size: corner 0 is values 1 to 3 and corner 7 is
    // values 22 to 24.
    for (const auto& c : set.HexahedronSizeConstraint)
        for (int corner = 7; corner >= 0; --corner)
            box.Update(c[1 + 3 * corner], c[2 + 3 * corner], c[3 + 3 * corner]);
    for (const auto& c : set.CylinderSizeConstraint) {
        box.Update(c[2], c[3], c[4]);
        box.Update(c[5], c[6], c[7]);
    }
    for (int k = 0; k < 3; ++k) {
        corner1[k] = box.m_Min[k];
        corner2[k] = box.m_Max[k];
    }
}

FacetorRestrictPt GetRequestRestrictPoint(const AssignTriangleSizeEx& request) {
    // The request's point part holds a required-point record's fields in its order.
    FacetorRestrictPt point;
    point.x = request.Point[0];
    point.y = request.Point[1];
    point.z = request.Point[2];
    point.t = request.PointParams[0];
    point.u = request.PointParams[1];
    point.v = request.PointParams[2];
    point.EdgeNumber = request.HostRefs[0];
    point.FaceNumber = request.HostRefs[1];
    point.ObjectIndex = request.HostRefs[2];
    point.Kind = request.HostRefs[3];
    point.Flag = request.Flag ? 1 : 0;
    point.Value = request.Value;
    static_assert(sizeof(point.Radius) == sizeof(request.Spare), "same four bytes");
    // The four bytes are copied as they are, with no numeric conversion; an assignment would
    // convert the value if the two types differ.
    std::memcpy(&point.Radius, &request.Spare, sizeof(point.Radius));
    point.Flag2 = request.SpareFlag ? 1 : 0;
    point.Size = request.SizeCopy;
    return point;
}

// Returns the smallest size any request contributed, or DBL_MAX when there are no requests. Where
// two requests name one entity the later wins in the tables, but the minimum remembers both: sizes
// 2 then 5 on one face leave 5 in faceSizes and at most 2 as the result.
double AnalyseFcxSizeAssignments(CComPtr<IForgeBody> body, double defaultSize,
                                 std::vector<AssignTriangleSizeEx>& requests,
                                 CArray<FacetorRestrictPt>& points, std::vector<double>& faceSizes,
                                 std::vector<double>& edgeSizes, std::vector<double>& vertexSizes,
                                 std::vector<double>& faceFactorSizes,
                                 SizeConstraintSet& constraints) {
    // 1. Outputs start empty.
    points.RemoveAll();
    constraints = SizeConstraintSet();

    // 2. Every entity of the body at the default size.
    LONG faces = 0, edges = 0, vertices = 0;
    // Without a body the counts stay 0, so the tables keep the caller's entries and the requests
    // below can still write into them.
    if (body) {
        body->GetFaceCount(&faces);
        body->GetEdgeCount(&edges);
        body->GetVertexCount(&vertices);
    }
    FillTable(faceSizes, faces, defaultSize);
    FillTable(faceFactorSizes, faces, defaultSize);
    FillTable(edgeSizes, edges, defaultSize);
    FillTable(vertexSizes, vertices, defaultSize);

    // 3. The requests in order; the running minimum of their contributions.
    const bool millimetres = GetFcxUnitConversion();
    double minimum = DBL_MAX;
    for (const AssignTriangleSizeEx& request : requests) {
        // Request sizes are in millimetres, unlike the constraints: a Size of 2 stays 2 with unit
        // conversion on and becomes 0.002 metres with it off.
        const double s = millimetres ? request.Size : request.Size * 0.001;
        if (double* face = Entry(faceSizes, request.FaceIndex)) {
            *face = s;
            // The result is used without a test, so faceFactorSizes must be at least as long as
            // faceSizes.
            double* factor = Entry(faceFactorSizes, request.FaceIndex);
            *factor = s * request.FaceSizeFactor;
            // The factored size counts beside the request's own contribution: size 2 with factor
            // 0.5 lowers the minimum to 1.
            minimum = std::min(minimum, *factor);
        }
        if (double* edge = Entry(edgeSizes, request.EdgeIndex)) *edge = s;
        if (double* vertex = Entry(vertexSizes, request.VertexIndex)) *vertex = s;

        FacetorRestrictPt requested = GetRequestRestrictPoint(request);
        // A request that names neither an edge nor a face leaves no required point, though its
        // sizes and constraints still count.
        if (requested.EdgeNumber > 0 || requested.FaceNumber > 0) {
            FacetorRestrictPt point;
            CopySizeConstraintRecord(point, requested, false);
            // Set after the record copy, so that the point carries the size in the chosen unit.
            point.Size = s;
            points.Add(point);
        }

        double contribution = s;
        if (HasSizeConstraints(request.Constraints)) {
            // Scaling works in place, so a copy keeps the request in metres; otherwise analysing
            // the same requests again would multiply by 1000 twice.
            SizeConstraintSet copy = request.Constraints;
            // Constraints come in host metres.
            if (millimetres) ScaleSizeConstraintSet(copy, 1000.0);
            AppendConstraints(constraints, copy);
            // The constraints' minimum replaces the request's own size here: in millimetres, size
            // 10 with one sphere of 0.003 metres contributes 3, and size 1 with that sphere also
            // contributes 3.
            contribution = GetSizeConstraintSetMinimum(copy);
        }
        minimum = std::min(minimum, contribution);
    }
    return minimum;
}

// Null means that there is no local sizing to apply or that the creator could not be made.
// Otherwise the creator is handed over as a raw pointer, and nothing here destroys it.
lattix_sizemap_creator_t* CreateFcxSizeMapCreator(lattix_context_t* context,
                                                  const FcxMesherRunParameters& run) {
    const SizeConstraintSet& set = run.Constraints;
    // The test for constraints also ensures that the box below is spanned by at least one point.
    if (context == nullptr || !HasSizeConstraints(set)) return nullptr;
    double corner1[3], corner2[3];
    GetSizeConstraintSetBox(set, corner1, corner2);
    lattix_sizemap_creator_t* creator =
        lattix_sizemap_creator_new(context, set.Mode, corner1, corner2);
    if (creator == nullptr) return nullptr;
    lattix_sizemap_creator_add_constraint_default(creator, run.GlobalSize);
    if (run.Gradation > 1.0)
        lattix_sizemap_creator_add_constraint_default_gradation(creator, run.Gradation);
    for (const auto& c : set.PointSizeConstraint)
        lattix_sizemap_creator_add_constraint_on_point(creator, &c[1], c[0]);
    // A sphere is stored as size, radius, centre, but passed as centre, radius, size.
    for (const auto& c : set.SphereSizeConstraint)
        lattix_sizemap_creator_add_constraint_on_sphere(creator, &c[2], c[1], c[0]);
    // The hexahedron's corners go in the reverse of their stored order.
    for (const auto& c : set.HexahedronSizeConstraint)
        lattix_sizemap_creator_add_constraint_on_hexahedron(creator, &c[22], &c[19], &c[16], &c[13],
                                                            &c[10], &c[7], &c[4], &c[1], c[0]);
    for (const auto& c : set.CylinderSizeConstraint)
        lattix_sizemap_creator_add_constraint_on_cylinder(creator, &c[5], &c[2], c[1], c[0]);
    return creator;
}

// The view points into the vector without copying, so `sizes` must outlive it and must not be
// resized meanwhile.
FcxSizeTable MakeFcxSizeTable(const std::vector<double>& sizes) {
    return {sizes.empty() ? nullptr : sizes.data(), sizes.size()};
}

// An id outside the table yields 0.0 and still returns 0; with a null table `*size` is left
// unwritten. The edge and face callbacks share this lookup, so `table` must point to an
// FcxSizeTable for all three.
int FcxVertexSizeMapCallback(int id, double* size, void* table) {
    if (table != nullptr && size != nullptr)
        *size = TableSize(static_cast<FcxSizeTable*>(table), id);
    return 0;
}

// The parameter on the edge is ignored: an edge has one size along its whole length.
int FcxEdgeSizeMapCallback(int id, double /*t*/, double* size, void* table) {
    return FcxVertexSizeMapCallback(id, size, table);
}

// The position on the face is ignored too, so the size is uniform over it.
int FcxFaceSizeMapCallback(int id, const double* /*uv*/, double* size, void* table) {
    return FcxVertexSizeMapCallback(id, size, table);
}

// Each output may be null and is then skipped. Only the minimum size depends on the face; a null
// table or an unknown id makes it 0.0.
int FcxFaceSizeFactorMapCallback(int id, double* angle, double* chordal, double* minSize,
                                 double* maxSize, void* table) {
    if (angle != nullptr) *angle = FaceAngle();
    if (chordal != nullptr) *chordal = 0.0;
    if (minSize != nullptr)
        *minSize = table != nullptr ? TableSize(static_cast<FcxSizeTable*>(table), id) : 0.0;
    if (maxSize != nullptr) *maxSize = 0.0;
    return 0;
}

// Gives every face the same minimum size. `value` must point to a double that stays alive as long
// as the callback can be called, since it is read on each call.
int FcxConstantFaceFactorMapCallback(int /*id*/, double* angle, double* chordal, double* minSize,
                                     double* maxSize, void* value) {
    if (angle != nullptr) *angle = FaceAngle();
    if (chordal != nullptr) *chordal = 0.0;
    if (minSize != nullptr) *minSize = *static_cast<const double*>(value);
    if (maxSize != nullptr) *maxSize = 0.0;
    return 0;
}

// The initialiser saves the enclosing scope before the body replaces it; the destructor needs that
// link to restore it.
FcxCurvatureAngleScope::FcxCurvatureAngleScope(double degrees)
    : m_degrees(degrees), m_previous(innermostAngle) {
    innermostAngle = this;
}

FcxCurvatureAngleScope::~FcxCurvatureAngleScope() { innermostAngle = m_previous; }

// Only the innermost scope is asked. With 5 degrees outside and 0 inside the result is 0.0, so
// FaceAngle falls back to 8 and not to 5.
double FcxCurvatureAngleScope::Degrees() {
    return innermostAngle != nullptr && innermostAngle->m_degrees > 0.0 ? innermostAngle->m_degrees
                                                                        : 0.0;
}
