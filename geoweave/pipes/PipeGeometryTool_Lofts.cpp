// CPipeGeometryTool: the pipe loft of every line of a route, between its end wires and through
// circles along a curved line, triangulated for the later stages.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <string>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/StepRings.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "trellis/Progress.h"

using namespace network_internal;

namespace {

// A loft's triangulation is finer relative to its size than a piece's.
constexpr double kLoftDeflectionDivisor = 1000.0;

void Log(int line, const std::string& what) {
    WriteLogToFCPFromView(CString::FromUtf8("Volume line " + std::to_string(line) + ": " + what));
}

// The direction from the curve's point at `u` to the first vertex of `wire` (its seam), square
// to the curve there; zero when the wire has no vertex or the seam lies on the curve.
gp_Vec SeamDirection(const TopoDS_Shape& wire, const Handle(Geom_Curve) & curve, double u) {
    TopoDS_Vertex start, end;
    TopExp::Vertices(TopoDS::Wire(wire), start, end);
    if (start.IsNull()) return gp_Vec();
    gp_Pnt p;
    gp_Vec v;
    curve->D1(u, p, v);
    gp_Vec seam(p, BRep_Tool::Pnt(start));
    if (v.Magnitude() > gp::Resolution()) seam -= v.Normalized() * seam.Dot(v.Normalized());
    return seam;
}

// The loft of line `i` from `first` to `last`: directly for a straight line, through
// DivideNum - 1 circles at parameter-uniform points between the trim parameters for a curved
// one (circles on a set-back stretch would fold the tube back into the bend). Null when the
// edge is degenerated. Raises when the loft cannot be built.
TopoDS_Shape LoftLine(int i, const TopoDS_Shape& first, const TopoDS_Shape& last) {
    const VolumeLines& rec = VolumeLineTable[i];
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
    loft.AddWire(TopoDS::Wire(first));
    if (rec.LineType != 0) {
        const TopoDS_Edge edge = LineEdge(i);
        if (BRep_Tool::Degenerated(edge)) return TopoDS_Shape();
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
        f = pipes_internal::EndParameter(i, 0, true);
        l = pipes_internal::EndParameter(i, 1, true);
        int n = rec.DivideNum;
        if (n < 1) {
            // No step along the curve: the line is lofted between its end wires.
            Log(i, "divide number " + std::to_string(n) + " below 1, lofted as 1");
            n = 1;
        }
        const double r0 = rec.SectionSize[0], r1 = rec.SectionSize[1];
        // Each circle is split like the end wires, its seam carried along from the first wire's:
        // circles of one edge, or seams where the kernel's default axes happen to fall, leave
        // the loft's sections inconsistent or twisted round the curve.
        gp_Vec seam = SeamDirection(first, curve, f);
        for (int k = 1; k < n; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(n);
            gp_Pnt p;
            gp_Vec v;
            curve->D1(f + (l - f) * t, p, v);
            const gp_Dir axis(v);
            seam -= gp_Vec(axis) * seam.Dot(gp_Vec(axis));
            const gp_Ax2 frame = seam.Magnitude() > gp::Resolution() ? gp_Ax2(p, axis, gp_Dir(seam))
                                                                     : gp_Ax2(p, axis);
            seam = gp_Vec(frame.XDirection());
            loft.AddWire(TwoArcWire(gp_Circ(frame, r0 + (r1 - r0) * t)));
        }
    }
    loft.AddWire(TopoDS::Wire(last));
    loft.Build();
    return loft.Shape();
}

// Both stages: `sectionAtPreset` takes the section wire at the line's PresetPieceEnd end.
void LoftRoute(int route, bool sectionAtPreset) {
    for (VolumeLines& rec : VolumeLineTable)
        if (rec.RouteId == route) rec.LoftBuilt = false;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        VolumeLines& rec = VolumeLineTable[i];
        if (rec.RouteId != route || rec.LoftBuilt || rec.TrimSectionWires[0].IsNull() ||
            rec.TrimSectionWires[1].IsNull())
            continue;
        const TopoDS_Shape first = sectionAtPreset && rec.PresetPieceEnd == 1
                                       ? rec.EndSectionWires[0]
                                       : rec.TrimSectionWires[0];
        const TopoDS_Shape last = sectionAtPreset && rec.PresetPieceEnd == 2
                                      ? rec.EndSectionWires[1]
                                      : rec.TrimSectionWires[1];
        if (first.IsNull() || last.IsNull()) continue;
        TopoDS_Shape loft;
        try {
            loft = LoftLine(i, first, last);
        } catch (const Standard_Failure& failure) {
            // The line keeps its old loft and stays unbuilt; the route's free edges show the hole.
            const char* text = failure.GetMessageString();
            Log(i, std::string("no loft (") +
                       (text && *text ? text : failure.DynamicType()->Name()) + ")");
            continue;
        }
        if (loft.IsNull()) continue;
        rec.LoftShape = loft;
        TriangulateShapeFaces(rec.LoftShape, kLoftDeflectionDivisor);
        rec.LoftBuilt = true;
    }
}

}  // namespace

void CPipeGeometryTool::LoftRoutePipeSegments(int route) { LoftRoute(route, false); }

void CPipeGeometryTool::LoftRoutePipeSegments2(int route) { LoftRoute(route, true); }
