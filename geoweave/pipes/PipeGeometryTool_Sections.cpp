// CPipeGeometryTool: the section circles, two-arc wires and rings at both ends of every line
// of a route.
#include <Geom_Curve.hxx>
#include <algorithm>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <string>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "trellis/Progress.h"

using namespace network_internal;

namespace {

// Everything one end receives, made before any of it is stored.
struct EndSections {
    gp_Circ pointCircle, loftCircle;
    TopoDS_Shape pointWire, loftWire;
    VolumnLinesPt3d ring[360];
};

// The axis of the sections at `side`: into a straight line at both ends; along a curve (at the
// trim parameter when set back), so out of the line at its end. False when it has no length.
bool SectionDirection(int line, int side, gp_Dir& direction) {
    gp_Vec d =
        pipes_internal::InwardDirection(line, side, pipes_internal::EndParameter(line, side, true));
    if (d.Magnitude() <= gp::Resolution()) return false;
    if (side == 1 && VolumeLineTable[line].LineType != 0) d.Reverse();
    direction = gp_Dir(d);
    return true;
}

// Sections of `side` of `line` (steps 1-6): both circles of the line's size, the ring of 1.1
// times the largest size met there.
void MakeEndSections(const CPipeGeometryTool& tool, int line, int side, const gp_Dir& direction,
                     EndSections& out) {
    const VolumeLines& rec = VolumeLineTable[line];
    const double r = rec.SectionSize[side];
    double largest = r;
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot) {
        const int end = rec.NeighbourEnds[side][slot];
        if (end != -1)
            largest =
                std::max(largest, VolumeLineTable[LineOfEnd(end)].SectionSize[SideOfEnd(end)]);
    }
    out.loftCircle = gp_Circ(gp_Ax2(ToPnt(rec.TrimPoints[side]), direction), r);
    out.loftWire = TwoArcWire(out.loftCircle);
    out.pointCircle = gp_Circ(gp_Ax2(ToPnt(EndPointOf(rec, side)), direction), r);
    out.pointWire = TwoArcWire(out.pointCircle);
    CArray<VolumnLinesPt3d> ring;
    tool.MakeCirclePoints360(rec.TrimPoints[side], ToVec3f(direction.XYZ()),
                             largest + largest / 10.0, ring);
    for (int k = 0; k < 360; ++k) out.ring[k] = ring[k];
}

// Stores the sections in `side` of `line`; the ring slots' fourth words stay as they were.
void StoreEndSections(int line, int side, const EndSections& sections) {
    VolumeLines& rec = VolumeLineTable[line];
    rec.EndSectionCircles[side] = sections.pointCircle;
    rec.EndSectionWires[side] = sections.pointWire;
    rec.TrimSectionCircles[side] = sections.loftCircle;
    rec.TrimSectionWires[side] = sections.loftWire;
    for (int k = 0; k < 360; ++k) {
        VolumnLinesPt3d& entry = rec.SectionRingPoints[side * 360 + k];
        entry.x = sections.ring[k].x, entry.y = sections.ring[k].y, entry.z = sections.ring[k].z;
    }
    (side == 0 ? rec.StartSectionBuilt : rec.EndSectionBuilt) = true;
}

// The sections of one end, handed to the other line at a plain joint (step 7).
void BuildEndSections(const CPipeGeometryTool& tool, int line, int side) {
    gp_Dir direction;
    if (!SectionDirection(line, side, direction)) {
        // No plane for a section: the line gets no loft wire there and is not lofted.
        VolumeLines& rec = VolumeLineTable[line];
        rec.EndSectionWires[side].Nullify();
        rec.TrimSectionWires[side].Nullify();
        WriteLogToFCPFromView(
            CString::FromUtf8("Volume line " + std::to_string(line) + " has no direction at its " +
                              (side == 0 ? "start" : "end") + ": no section is made there"));
        return;
    }
    EndSections sections;
    MakeEndSections(tool, line, side, direction, sections);
    StoreEndSections(line, side, sections);
    const VolumeLines& rec = VolumeLineTable[line];
    const int32_t* list = rec.NeighbourEnds[side];
    // A joint between two sizes keeps each line's own: a shared section would taper the
    // thinner line's pipe to the other's size along its whole length.
    if (list[0] != -1 && list[1] == -1 && !rec.EndTrimmed[side] &&
        VolumeLineTable[LineOfEnd(list[0])].SectionSize[SideOfEnd(list[0])] ==
            rec.SectionSize[side])
        StoreEndSections(LineOfEnd(list[0]), SideOfEnd(list[0]), sections);
}

}  // namespace

void CPipeGeometryTool::BuildRouteSectionWires(int route) {
    for (VolumeLines& rec : VolumeLineTable)
        if (rec.RouteId == route)
            rec.SectionsBuilt = rec.StartSectionBuilt = rec.EndSectionBuilt = false;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        if (VolumeLineTable[i].RouteId != route || VolumeLineTable[i].SectionsBuilt) continue;
        if (!VolumeLineTable[i].StartSectionBuilt) BuildEndSections(*this, i, 0);
        VolumeLineTable[i].StartSectionBuilt = true;
        if (!VolumeLineTable[i].EndSectionBuilt) BuildEndSections(*this, i, 1);
        VolumeLineTable[i].EndSectionBuilt = true;
        VolumeLineTable[i].SectionsBuilt = true;
    }
}
