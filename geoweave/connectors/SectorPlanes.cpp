// The section of a connector shape by the sector planes of a mirrored line end: two strips
// through the node along the star axis, reaching out towards the end's first and last section
// points, lofted into one surface and intersected with the shape.
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Wire.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/Progress.h"

namespace {

void Log(int node, int slot, const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Sector planes of node " + std::to_string(node) +
                                            " end " + std::to_string(slot) + ": " + text +
                                            "; no section"));
}

// The edges from `apex` to apex + 2 (F - N) and apex + 2 (G - N) as one wire. With a single
// mirror angle the two edges coincide; the wire builder takes them and the loft is one strip.
TopoDS_Wire SectorWire(const gp_Pnt& apex, const gp_Vec& toFirst, const gp_Vec& toLast) {
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(apex, apex.Translated(2.0 * toFirst)).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(apex, apex.Translated(2.0 * toLast)).Edge());
    return wire.Wire();
}

}  // namespace

TopoDS_Shape PipeMeshBuilder::SectionShapeBySectorPlanes(int& nodeIndex, int& endSlot,
                                                         const double direction[3],
                                                         TopoDS_Shape shape) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) {
        Log(nodeIndex, endSlot, "no such node");
        return TopoDS_Shape();
    }
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    if (endSlot < 0 || endSlot >= static_cast<int>(node.JoinedEnds.size())) {
        Log(nodeIndex, endSlot, "the node has no such end");
        return TopoDS_Shape();
    }
    try {
        // 1. The end's section points; the strips run towards the first and the last.
        int endCode = node.JoinedEnds[static_cast<size_t>(endSlot)];
        std::vector<gp_Pnt> points;
        CalcLineEndSectionStartPoint(endCode, points);
        if (points.empty()) {
            Log(nodeIndex, endSlot, "the line has no mirror angles");
            return TopoDS_Shape();
        }
        const gp_Pnt centre(node.Position.x, node.Position.y, node.Position.z);
        const gp_Vec toFirst(centre, points.front()), toLast(centre, points.back());
        // 2.-3. One wire on each side of the node, 2A along the (unnormalised) axis.
        const gp_Vec reach =
            2.0 * node.MaxSectionSize * gp_Vec(direction[0], direction[1], direction[2]);
        // 4. The two strips as one loft.
        BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
        loft.AddWire(SectorWire(centre.Translated(reach), toFirst, toLast));
        loft.AddWire(SectorWire(centre.Translated(-reach), toFirst, toLast));
        loft.Build();
        if (!loft.IsDone()) {
            Log(nodeIndex, endSlot, "the sector planes could not be lofted");
            return TopoDS_Shape();
        }
        // 5. Where the strips cut the shape; a section without edges is still an answer.
        BRepAlgoAPI_Section section(shape, loft.Shape(), Standard_False);
        section.ComputePCurveOn1(Standard_True);
        section.Approximation(Standard_True);
        section.Build();
        if (!section.IsDone()) {
            Log(nodeIndex, endSlot, "the section failed");
            return TopoDS_Shape();
        }
        return section.Shape();
    } catch (const Standard_Failure& failure) {
        // A zero axis makes coinciding wires, a section point at the node a zero-length edge.
        const char* what = failure.GetMessageString();
        Log(nodeIndex, endSlot, std::string("geometry error: ") + (what ? what : ""));
        return TopoDS_Shape();
    }
}
