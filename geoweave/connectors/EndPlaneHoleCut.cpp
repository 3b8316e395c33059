// The mirror-node connector's hole shape: cut at an end plane, or filled from an end's rim.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/Progress.h"

namespace {

// Vectors shorter than this give no direction (model millimetres).
constexpr double kZeroLength = 1e-9;

void Log(const std::string& what, int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8(what + " of node " + std::to_string(node) + ": " + text + "; no shape"));
}

bool HasFace(const TopoDS_Shape& shape) {
    return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_FACE).More();
}

// The centre of the bounding box of `shape`, its triangulation used where it has one.
gp_Pnt BoxCentre(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, Standard_True);
    double x0 = 0.0, y0 = 0.0, z0 = 0.0, x1 = 0.0, y1 = 0.0, z1 = 0.0;
    box.Get(x0, y0, z0, x1, y1, z1);
    return gp_Pnt((x0 + x1) / 2.0, (y0 + y1) / 2.0, (z0 + z1) / 2.0);
}

// The node at `index`, or null (logged under `what`) when the table has none there.
const ChannelNode* NodeAt(const int* index, const std::string& what) {
    if (!index || *index < 0 || *index >= ChannelNodeTable.GetSize()) {
        Log(what, index ? *index : -1, "no such node");
        return nullptr;
    }
    return &ChannelNodeTable[*index];
}

}  // namespace

TopoDS_Shape PipeMeshBuilder::CutHoleShapeAtEndPlane(int* nodeIndex, int* endSlot,
                                                     const double* direction, TopoDS_Shape shape) {
    static const std::string what = "End-plane cut";
    const ChannelNode* node = NodeAt(nodeIndex, what);
    if (!node) return TopoDS_Shape();
    if (!endSlot || *endSlot < 0 || *endSlot >= static_cast<int>(node->JoinedEnds.size())) {
        Log(what, *nodeIndex, "the node has no such end");
        return TopoDS_Shape();
    }
    try {
        // 1. The end's section points about the node.
        int endCode = node->JoinedEnds[static_cast<size_t>(*endSlot)];
        std::vector<gp_Pnt> points;
        CalcLineEndSectionStartPoint(endCode, points);
        if (points.empty()) {
            Log(what, *nodeIndex, "the line has no mirror angles");
            return TopoDS_Shape();
        }
        // 2. The plane holds the node, the first section point and the given direction.
        const gp_Pnt centre(node->Position.x, node->Position.y, node->Position.z);
        const gp_Vec u(centre, points.front());
        const gp_Vec w = u.Crossed(gp_Vec(direction[0], direction[1], direction[2]));
        if (u.Magnitude() < kZeroLength || w.Magnitude() < kZeroLength * u.Magnitude()) {
            Log(what, *nodeIndex, "the first section point and the direction span no plane");
            return TopoDS_Shape();
        }
        // 3. A square of side ten radii about the node on that plane.
        const double reach = 5.0 * node->MaxSectionSize;
        const TopoDS_Face square =
            BRepBuilderAPI_MakeFace(gp_Pln(centre, gp_Dir(w)), -reach, reach, -reach, reach).Face();
        // 4. The shape's faces on either side of the square.
        TopoDS_Shape sideOne, sideTwo;
        const bool divided =
            ImprintSectionsOnFaces(shape, square, sideOne, sideTwo, false, true, false, nullptr);
        if (!divided || !HasFace(sideOne) || !HasFace(sideTwo)) {
            Log(what, *nodeIndex, "the plane leaves one side without faces");
            return TopoDS_Shape();
        }
        // 5.-7. Keep the side nearer the middle section point; side two on a tie.
        const gp_Pnt& middle = points[points.size() / 2];
        const double d1 = BoxCentre(sideOne).SquareDistance(middle);
        const double d2 = BoxCentre(sideTwo).SquareDistance(middle);
        return d2 > d1 ? sideOne : sideTwo;
    } catch (const Standard_Failure& failure) {
        const char* message = failure.GetMessageString();
        Log(what, *nodeIndex, std::string("geometry error: ") + (message ? message : ""));
        return TopoDS_Shape();
    }
}

TopoDS_Shape PipeMeshBuilder::FillConnectorHoleFromBoundary(
    int* nodeIndex, const std::vector<std::vector<std::vector<TopoDS_Shape>>>& groups, int* end,
    TopoDS_Shape& section) {
    static const std::string what = "Hole fill from an end's rim";
    const ChannelNode* node = NodeAt(nodeIndex, what);
    if (!node) return TopoDS_Shape();
    if (!end || *end < 0 || *end >= static_cast<int>(groups.size())) {
        Log(what, *nodeIndex, "no edge groups for that end");
        return TopoDS_Shape();
    }
    // 1. The end's free stretch (its last group, where the closing arcs are kept), then the
    // section's proper edges. The edges go to the filler as they are: no end-point welding.
    std::vector<TopoDS_Shape> rim;
    const auto& endGroups = groups[static_cast<size_t>(*end)];
    if (!endGroups.empty())
        for (const TopoDS_Shape& edge : endGroups.back())
            if (!edge.IsNull()) rim.push_back(edge);
    for (TopExp_Explorer e(section, TopAbs_EDGE); e.More(); e.Next())
        if (!BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) rim.push_back(e.Current());
    // 2.-3. The sphere of the node closes the rim; the filler reports its own failures.
    const double centre[3] = {node->Position.x, node->Position.y, node->Position.z};
    const double radius = node->MaxSectionSize;
    int count = static_cast<int>(rim.size());
    return FillHoleBySplit(rim.data(), &count, centre, &radius);
}
