// Route ends: every end of a route's lines is closed by a planar cap, a joint loft, a bend
// elbow or the node's junction surface before the lines are lofted.
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"

using namespace network_internal;

namespace {

std::string EndName(int line, int side) {
    return "line " + std::to_string(line) + (side == 0 ? " start" : " end");
}

// The planar face of the free end's section wire; false (logged) when the wire has no plane
// or no face can be made of it.
bool BuildEndCap(int line, int side) {
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const TopoDS_Shape wire = rec.EndSectionWires[side];
    if (wire.IsNull() || wire.ShapeType() != TopAbs_WIRE) {
        LogPipeSurface("No cap at " + EndName(line, side) + ": it has no section wire");
        return false;
    }
    BRepBuilderAPI_FindPlane plane(wire, -1.0);
    if (!plane.Found()) {
        LogPipeSurface("No cap at " + EndName(line, side) + ": its section is not planar");
        return false;
    }
    BRepBuilderAPI_MakeFace face(plane.Plane()->Pln(), TopoDS::Wire(wire), Standard_True);
    if (!face.IsDone()) {
        LogPipeSurface("No cap at " + EndName(line, side) + ": the face cannot be made");
        return false;
    }
    rec.EndSurfaces[side] = face.Face();
    TriangulateShapeFaces(rec.EndSurfaces[side]);
    rec.EndSurfaceBuilt[side] = true;
    return true;
}

// The joint loft's circle of `radius` at the trim point of `side` of `line`.
TopoDS_Wire JointSection(int line, int side, double radius) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    gp_Pnt centre;
    gp_Vec axis;
    if (rec.LineType == 0) {
        centre = ToPnt(rec.TrimPoints[side]);
        axis = ToVec(EndPointOf(rec, 1 - side) - EndPointOf(rec, side));
    } else {
        double first = 0.0, last = 0.0;
        LineCurve(line, first, last)->D1(rec.TrimParameters[side], centre, axis);
    }
    const TopoDS_Edge edge =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp_Dir(axis)), radius)).Edge();
    return BRepBuilderAPI_MakeWire(edge).Wire();
}

// The centre of a one-circle section wire.
gp_Pnt SectionCentre(const TopoDS_Wire& wire) {
    TopExp_Explorer e(wire, TopAbs_EDGE);
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(e.Current()), first, last);
    return Handle(Geom_Circle)::DownCast(curve)->Location();
}

}  // namespace

void PipeMeshBuilder::BuildRouteEndsAndJunctions(int route) {
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable)
        if (rec.RouteId == route) rec.EndSurfaceBuilt[0] = rec.EndSurfaceBuilt[1] = false;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        if (WorkingVolumeLineTable[i].RouteId != route) continue;
        for (int side = 0; side < 2; ++side) {
            // The stages below write the table; read the record afresh for each end.
            const VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
            if (rec.EndSurfaceBuilt[side]) continue;
            if (rec.NeighbourEnds[side][0] == -1)
                BuildEndCap(i, side);
            else if (rec.NeighbourEnds[side][1] == -1 && rec.EndTrimmed[side])
                BuildBendElbow(i, side + 1);
            else if (rec.NeighbourEnds[side][1] == -1)
                BuildJointLoft(i, side + 1);
            else
                BuildJunctionSurface(i, side + 1);
        }
    }
}

void PipeMeshBuilder::BuildJointLoft(int line, int end) {
    const int e = end - 1;
    const TwoLineJoint joint = JointAt(line, e);
    const int j = joint.line, f = joint.side;
    const double si = joint.ownSize, sj = joint.otherSize, r = joint.largest;
    // A joint whose two sections coincide (a plain straight joint is not set back) needs no
    // piece: the two lines' walls meet there.
    const TopoDS_Wire a = JointSection(line, e, r), b = JointSection(j, f, r);
    if (SectionCentre(a).Distance(SectionCentre(b)) <= 1e-7) {
        WorkingVolumeLineTable[line].EndTrimmed[e] = WorkingVolumeLineTable[j].EndTrimmed[f] = true;
        WorkingVolumeLineTable[line].EndSurfaceBuilt[e] = true;
        WorkingVolumeLineTable[j].EndSurfaceBuilt[f] = true;
        return;
    }
    // 1. The loft between the two circles of the larger size. One that cannot be made stores
    // nothing and sets no flag: both ends stay open for the free-edge count of the sewing.
    TopoDS_Shape piece;
    try {
        BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
        loft.AddWire(a);
        loft.AddWire(b);
        loft.Build();
        if (loft.IsDone()) piece = loft.Shape();
    } catch (const Standard_Failure& failure) {
        LogPipeSurface("Joint loft at " + EndName(line, e) +
                       " failed: " + failure.GetMessageString());
        return;
    }
    if (piece.IsNull()) {
        LogPipeSurface("Joint loft at " + EndName(line, e) + " was not made");
        return;
    }
    // 2. Stored once, on this end and as the node's connector.
    WorkingVolumeLineTable[line].EndTrimmed[e] = true;
    WorkingVolumeLineTable[j].EndTrimmed[f] = true;
    WorkingVolumeLineTable[line].EndSurfaces[e] = piece;
    TriangulateShapeFaces(piece);
    ChannelNodeTable[WorkingVolumeLineTable[line].EndNodeIndex[e]].ConnectorShape = piece;
    // 3. The step ring on the thinner side.
    if (si > sj) {
        SewStepRingAtNeighbourEnd(line, end, j, f + 1);
    } else if (sj > si) {
        WorkingVolumeLineTable[j].EndSurfaceBuilt[f] = true;
        SewStepRingAtOwnEnd(line, end, j, f + 1);
    }
    WorkingVolumeLineTable[line].EndSurfaceBuilt[e] = true;
    WorkingVolumeLineTable[j].EndSurfaceBuilt[f] = true;
}
