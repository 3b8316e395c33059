// Route section circles: at both ends of every line of a route, the section circles on the end
// and trim points, their two-arc wires and the 360-point ring about the end.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <algorithm>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"

using namespace network_internal;

namespace {

// First derivative of the line's curve at `u`, made a unit direction.
gp_Dir TangentAt(const Handle(Geom_Curve) & curve, double u) {
    gp_Pnt p;
    gp_Vec d;
    curve->D1(u, p, d);
    return gp_Dir(d);
}

// Circles, wires and ring of one end of one line.
void BuildEndSections(const CPipeGeometryTool& tool, int line, int side) {
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    // 3. The section normal.
    gp_Dir normal;
    Handle(Geom_Curve) curve;
    double first = 0.0, last = 0.0;
    if (rec.LineType == 0) {
        normal = side == 0 ? gp_Dir(ToVec(rec.EndPoint - rec.StartPoint))
                           : gp_Dir(ToVec(rec.StartPoint - rec.EndPoint));
    } else {
        curve = LineCurve(line, first, last);
        const double u =
            rec.EndTrimmed[side] ? rec.TrimParameters[side] : (side == 0 ? first : last);
        normal = TangentAt(curve, u);
    }
    // 4. The ring's radius: 1.1 times the largest section joined here.
    const double r = rec.SectionSize[side];
    double largest = r;
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot) {
        const int end = rec.NeighbourEnds[side][slot];
        if (end == -1) continue;
        largest =
            std::max(largest, WorkingVolumeLineTable[LineOfEnd(end)].SectionSize[SideOfEnd(end)]);
    }
    // 5.-6. Circles and wires on the trim point and on the end point.
    rec.TrimSectionCircles[side] = gp_Circ(gp_Ax2(ToPnt(rec.TrimPoints[side]), normal), r);
    rec.TrimSectionWires[side] = TwoArcWire(rec.TrimSectionCircles[side]);
    rec.EndSectionCircles[side] = gp_Circ(gp_Ax2(ToPnt(EndPointOf(rec, side)), normal), r);
    rec.EndSectionWires[side] = TwoArcWire(rec.EndSectionCircles[side]);
    // 7. The ring, its normal always into the line.
    Vec3f centre, ringNormal;
    if (rec.LineType == 0) {
        centre = rec.TrimPoints[side];
        ringNormal = ToVec3f(normal.XYZ());
    } else {
        const gp_Dir t = TangentAt(curve, side == 0 ? first : last);
        const Vec3f tv = ToVec3f(t.XYZ());
        centre = side == 0 ? rec.StartPoint + tv * rec.CornerTangentLengths[0]
                           : rec.EndPoint - tv * rec.CornerTangentLengths[1];
        ringNormal = side == 0 ? tv : -tv;
    }
    CArray<VolumnLinesPt3d> ring;
    tool.MakeCirclePoints360(centre, ringNormal, largest + largest / 10.0, ring);
    for (int k = 0; k < 360; ++k) {
        // The entry's fourth word is not ours to change.
        VolumnLinesPt3d& entry = rec.SectionRingPoints[side * 360 + k];
        entry.x = ring[k].x, entry.y = ring[k].y, entry.z = ring[k].z;
    }
}

}  // namespace

void PipeMeshBuilder::BuildRouteSectionWires(int route) {
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable)
        if (rec.RouteId == route)
            rec.SectionsBuilt = rec.StartSectionBuilt = rec.EndSectionBuilt = false;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
        if (rec.RouteId != route || rec.SectionsBuilt) continue;
        if (!rec.StartSectionBuilt) {
            BuildEndSections(*this, i, 0);
            rec.StartSectionBuilt = true;
        }
        if (!rec.EndSectionBuilt) {
            BuildEndSections(*this, i, 1);
            rec.EndSectionBuilt = true;
        }
        rec.SectionsBuilt = true;
    }
}
