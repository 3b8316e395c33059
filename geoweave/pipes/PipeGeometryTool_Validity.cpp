// CPipeGeometryTool: whether a shape is valid in Open CASCADE's sense, looking at its vertices,
// edges, wires, faces and shells.
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <Standard_NoSuchObject.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "pipes/internal/PipeGeometryTool.h"

namespace {

// The first defect in a status list, or NoError.
BRepCheck_Status FirstDefect(const BRepCheck_ListOfStatus& statuses) {
    for (BRepCheck_ListIteratorOfListOfStatus it(statuses); it.More(); it.Next())
        if (it.Value() != BRepCheck_NoError) return it.Value();
    return BRepCheck_NoError;
}

// The first defect the analyser recorded for `sub`: its own statuses, then those in each of
// its contexts in the result's order.
BRepCheck_Status FirstDefectOf(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& sub) {
    Handle(BRepCheck_Result) result;
    try {
        result = analyzer.Result(sub);
    } catch (const Standard_NoSuchObject&) {
        return BRepCheck_NoError;  // not analysed: nothing recorded
    }
    if (result.IsNull()) return BRepCheck_NoError;
    BRepCheck_Status defect = FirstDefect(result->Status());
    for (result->InitContextIterator(); defect == BRepCheck_NoError && result->MoreShapeInContext();
         result->NextShapeInContext())
        defect = FirstDefect(result->StatusOnShape());
    return defect;
}

// The first defect in walk order: vertices, edges, wires, faces, shells, each sub-shape once.
BRepCheck_Status FirstDefectInWalk(const TopoDS_Shape& shape, const BRepCheck_Analyzer& analyzer) {
    for (TopAbs_ShapeEnum kind :
         {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE, TopAbs_SHELL}) {
        TopTools_IndexedMapOfShape subs;
        TopExp::MapShapes(shape, kind, subs);
        for (int k = 1; k <= subs.Extent(); ++k) {
            const BRepCheck_Status defect = FirstDefectOf(analyzer, subs(k));
            if (defect != BRepCheck_NoError) return defect;
        }
    }
    return BRepCheck_NoError;
}

}  // namespace

bool CPipeGeometryTool::CheckShapeValidity(const TopoDS_Shape& shape) const {
    int unused = 0;
    return CheckShapeValidity2(shape, unused);
}

bool CPipeGeometryTool::CheckShapeValidity2(const TopoDS_Shape& shape, int& intersecting) const {
    const BRepCheck_Analyzer analyzer(shape, Standard_True);
    if (analyzer.IsValid()) return true;
    const BRepCheck_Status defect = FirstDefectInWalk(shape, analyzer);
    if (defect == BRepCheck_NoError) return true;
    if (defect == BRepCheck_IntersectingWires) intersecting = 1;
    return false;
}
