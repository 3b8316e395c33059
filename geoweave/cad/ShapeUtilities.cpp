// Small utilities of the legacy per-object path: shape validity, the object state byte, the
// test point's pick and snap, and the process-wide state they use.
#include <GL/glu.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <cfloat>

#include "cad/internal/ShapeRestrictPoints.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/MakePoint3d.h"
#include "lumivex/GLConfig.h"

LegacyMeshResults LegacyMeshResultArrays;
TopoDS_Shape LegacyObjectShapes[kLegacySlotCount];
double TestPoint[3] = {0.0, 0.0, 0.0};

namespace {

// The fixed viewport of the legacy pick (not the window's own): width and height in pixels.
constexpr double kPickWidth = 938.0;
constexpr double kPickHeight = 695.0;

// The first status other than no-error in a list; no-error when none.
BRepCheck_Status FirstFailure(const BRepCheck_ListOfStatus& list) {
    for (BRepCheck_Status s : list)
        if (s != BRepCheck_NoError) return s;
    return BRepCheck_NoError;
}

// The first failing status of the shape's sub-shapes (vertices, edges, wires, faces, shells,
// each once), own statuses before those in each context; no-error when none fails.
BRepCheck_Status FirstFailingStatus(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape) {
    for (TopAbs_ShapeEnum kind :
         {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE, TopAbs_SHELL}) {
        TopTools_IndexedMapOfShape subShapes;
        TopExp::MapShapes(shape, kind, subShapes);
        for (int i = 1; i <= subShapes.Extent(); ++i) {
            const Handle(BRepCheck_Result)& result = analyzer.Result(subShapes(i));
            if (result.IsNull()) continue;
            BRepCheck_Status s = FirstFailure(result->Status());
            if (s != BRepCheck_NoError) return s;
            for (result->InitContextIterator(); result->MoreShapeInContext();
                 result->NextShapeInContext()) {
                s = FirstFailure(result->StatusOnShape());
                if (s != BRepCheck_NoError) return s;
            }
        }
    }
    return BRepCheck_NoError;
}

}  // namespace

double* MakePoint3d(double* p, double x, double y, double z) {
    p[0] = x, p[1] = y, p[2] = z;
    return p;
}

bool COCCGeometry::IsShapeValid(TopoDS_Shape shape) {
    int flag = 0;
    return AnalyzeShapeValidity(shape, &flag);
}

bool COCCGeometry::AnalyzeShapeValidity(TopoDS_Shape shape, int* flag) {
    *flag = 0;
    const BRepCheck_Analyzer analyzer(shape, true);  // geometric controls on
    if (analyzer.IsValid()) return true;
    const BRepCheck_Status first = FirstFailingStatus(analyzer, shape);
    if (first == BRepCheck_NoError) return true;
    if (first == BRepCheck_IntersectingWires) *flag = 1;
    return false;
}

void COCCGeometry::SetObjectState(CArray<CSurfaceData*>& objects, int position, uint8_t state) {
    objects[position]->m_State = state;
}

void COCCGeometry::ProbeObjectVertexDistances(CArray<CSurfaceData*>& objects, int position,
                                              double /*deflection*/) {
    (void)objects[position];  // the position is still checked; the distances were never used
}

void COCCGeometry::SnapTestPointToLegacyShape(int slot, double tolerance) {
    if (slot < 0 || slot >= kLegacySlotCount) throw CInvalidArgException();
    const double* t = TestPoint;
    for (TopExp_Explorer f(LegacyObjectShapes[slot], TopAbs_FACE); f.More(); f.Next()) {
        if (!shape_points::BoxMeets(f.Current(), t[0], t[1], t[2], tolerance)) continue;
        auto near = shape_points::Nearest(f.Current(), t[0], t[1], t[2], 0.0);
        if (!near || near->NbSolution() != 1 || !(near->Value() < tolerance / 2.0)) continue;
        const gp_Pnt p = near->PointOnShape1(1);
        MakePoint3d(TestPoint, p.X(), p.Y(), p.Z());
        return;
    }
}

void COCCGeometry::PickNearestLegacyPoint(GLConfig& view) {
    // The earlier code projects into this fixed viewport, not the window's own; kept as is.
    const GLint viewport[4] = {0, 0, static_cast<GLint>(kPickWidth),
                               static_cast<GLint>(kPickHeight)};
    const int count = LegacyMeshResultArrays.PointCount[1];
    double** points = LegacyMeshResultArrays.Points[1];
    const double mouseX = view.m_RubberEnd.x;
    const double mouseY = kPickHeight - view.m_RubberEnd.y;
    double best = DBL_MAX;
    const double* chosen = nullptr;
    for (int i = 0; points != nullptr && i < count; ++i) {
        const double* p = points[i];
        double wx = 0.0, wy = 0.0, wz = 0.0;
        if (gluProject(p[0], p[1], p[2], view.m_ModelView, view.m_Projection, viewport, &wx, &wy,
                       &wz) != GL_TRUE)
            continue;
        if (wx < 0.0 || wx > kPickWidth || wy < 0.0 || wy > kPickHeight) continue;
        const double d = (wx - mouseX) * (wx - mouseX) + (wy - mouseY) * (wy - mouseY);
        if (d < best) best = d, chosen = p;
    }
    if (chosen != nullptr) MakePoint3d(TestPoint, chosen[0], chosen[1], chosen[2]);
}
