// Bend connector: the cells at a node where exactly two pipes meet, made without any surface
// as discs of points turned from one pipe's end disc to the other's, so that every connector
// cell meets the pipe cells node for node.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <gp.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Progress.h"

using network_internal::EndPointOf;
using network_internal::LineCurve;
using network_internal::ToPnt;
using network_internal::ToVec;
using network_internal::ToVec3f;

namespace {

// The connector stage's 2π and right angle, as its ring steps are measured.
constexpr double kTwoPi = 6.2831852;
constexpr double kRightAngle = 1.57079632679;
// The turning centre lies on a section plane when no further from it than this share of the
// node's larger section.
constexpr double kOnPlane = 1e-4;

// One line end of the bend: where its pipe's end section stands and which way it faces.
struct BendEnd {
    int line = 0, side = 0;
    gp_Pnt centre;     // the end section's centre, where the end disc lies
    gp_Vec direction;  // unit normal of that section, pointing away from the node
    double radius = 0.0;
};

// Why a node gets no connector; thrown inside the disc phase, caught by the builder.
struct Refusal {
    std::string why;
};

// One line in the host's log.
void LogBendConnector(int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Bend connector of node " + std::to_string(node) + ": " + text));
}

// The end section of joined end `code`. A straight line's stands at its trim point, normal to
// the chord; a curved line's at the curve point where its rings stop (the trimmed parameter
// of a set-back end), normal to the curve there. Taking the section where the pipe's disc
// really lies, rather than on the tangent at the node, keeps the turned discs from crossing
// the disc of a curved pipe. A zero direction is refused.
BendEnd ReadBendEnd(int code) {
    BendEnd end;
    end.line = code / 2;
    end.side = code % 2;
    if (end.line < 0 || end.line >= WorkingVolumeLineTable.GetSize())
        throw Refusal{"end " + std::to_string(code) + " names no line"};
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.line];
    end.radius = rec.SectionSize[end.side];
    if (rec.LineType == 0) {
        end.centre = ToPnt(rec.TrimPoints[end.side]);
        end.direction = ToVec(EndPointOf(rec, 1 - end.side) - EndPointOf(rec, end.side));
    } else {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(end.line, first, last);
        const double u = rec.EndTrimmed[end.side] ? rec.TrimParameters[end.side]
                                                  : (end.side == 0 ? first : last);
        curve->D1(u, end.centre, end.direction);
        if (end.side == 1) end.direction.Reverse();
    }
    if (!(end.direction.Magnitude() > gp::Resolution()))
        throw Refusal{"line " + std::to_string(end.line) + " has no direction at its end"};
    end.direction.Normalize();
    return end;
}

// The end disc of an end as solid node indices, checked to be one block of existing nodes.
std::vector<int> CopyEndDisc(const BendEnd& end, size_t blockSize) {
    const std::shared_ptr<std::vector<int>>& ids =
        WorkingVolumeLineTable[end.line].EndRingNodeIds[end.side];
    const int nodes = static_cast<int>(SolidMeshUnderConstruction->m_VertexDataVector->size());
    const std::string which = "the end disc of line " + std::to_string(end.line);
    if (!ids || ids->size() != blockSize)
        throw Refusal{which + " holds " + std::to_string(ids ? ids->size() : 0) + " nodes, " +
                      std::to_string(blockSize) + " expected"};
    for (int id : *ids)
        if (id < 0 || id >= nodes) throw Refusal{which + " names node " + std::to_string(id)};
    return *ids;
}

// The discs of a turn of disc A about `origin` and `axis` by `angle` in n equal steps: the
// first m of the turned discs.
std::vector<Vec3f> RotatedDiscs(const gp_Pnt& origin, const gp_Vec& axis, double angle, int n,
                                int m, const std::vector<int>& discA) {
    std::vector<Vec3f> points;
    points.reserve(discA.size() * size_t(std::max(m, 0)));
    for (int k = 1; k <= m; ++k) {
        gp_Trsf rotation;
        rotation.SetRotation(gp_Ax1(origin, gp_Dir(axis)), angle * k / n);
        for (int id : discA) {
            const Vec3f& p = (*SolidMeshUnderConstruction->m_VertexDataVector)[id];
            points.push_back(ToVec3f(ToPnt(p).Transformed(rotation).XYZ()));
        }
    }
    return points;
}

// The discs of a turn about the line where the two section planes meet, in n equal steps, each
// node sliding from its place on disc A to its place on disc B (the latter turned back into A's
// plane): the discs change size, and move to and from that line and along it, as they turn, so
// that every one stands square to the turn. The last step, disc B itself, is left out. Nothing,
// logged, when the planes are parallel or the line passes between the discs (the turn would
// fold).
std::vector<Vec3f> SweptDiscs(int ringCut, int nodeIndex, const BendEnd& a, const BendEnd& b,
                              const std::vector<int>& discA, const std::vector<int>& discB) {
    // 1. The turn: from the way out of pipe A onto the way into pipe B.
    const gp_Vec in = -a.direction, out = b.direction;
    gp_Vec axis = in.Crossed(out);
    if (!(axis.Magnitude() > 1e-9)) {
        LogBendConnector(nodeIndex, "no turning axis, the end discs are joined directly");
        return {};
    }
    axis.Normalize();
    const double angle = in.AngleWithRef(out, axis);
    // 2. The point of the planes' line nearest A's centre: along A's plane, square to the axis.
    const gp_Vec across = axis.Crossed(a.direction);
    const double reach = gp_Vec(a.centre, b.centre).Dot(b.direction) / across.Dot(b.direction);
    const gp_Pnt origin = a.centre.Translated(across * reach);
    const gp_Ax1 line(origin, gp_Dir(axis));
    // 3. That line must pass beside both discs, on the inside of the turn, or the turn would
    // fold (past a sharp turn whose first section stands much further from the node than the
    // second, it lies outside).
    const gp_Vec toB(origin, b.centre);
    if (!(gp_Vec(origin, a.centre).Rotated(line, angle).Dot(toB - axis * toB.Dot(axis)) > 0.0)) {
        LogBendConnector(nodeIndex,
                         "the turning line passes between the end discs, which are joined "
                         "directly");
        return {};
    }
    const double step = std::min(kTwoPi / ringCut, kRightAngle);
    const int n = static_cast<int>(std::floor(angle / step)) + 1;
    // Each node of disc A, and its partner of disc B turned back into A's plane, about their
    // disc's centre (the last entry): a blend of the two keeps the discs round.
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    const auto at = [&](int id) { return gp_Vec(origin, ToPnt(nodes[size_t(id)])); };
    const gp_Vec centreA = at(discA.back()), centreB = at(discB.back()).Rotated(line, -angle);
    std::vector<Vec3f> points;
    points.reserve(discA.size() * size_t(n - 1));
    for (int k = 1; k < n; ++k) {
        const double t = double(k) / n;
        const gp_Vec centre = centreA * (1.0 - t) + centreB * t;
        for (size_t i = 0; i < discA.size(); ++i) {
            const gp_Vec fromA = at(discA[i]) - centreA;
            const gp_Vec fromB = at(discB[i]).Rotated(line, -angle) - centreB;
            gp_Vec offset = fromA * (1.0 - t) + fromB * t;
            const double length = fromA.Magnitude() * (1.0 - t) + fromB.Magnitude() * t;
            if (offset.Magnitude() > gp::Resolution()) offset *= length / offset.Magnitude();
            points.push_back(
                ToVec3f(origin.Translated((centre + offset).Rotated(line, angle * t)).XYZ()));
        }
    }
    return points;
}

// The discs of the turn from the first end section to the second: disc A turned in equal steps
// of at most one ring segment's angle about the axis through the centre of the arc that meets
// both sections square, found where two large circles about the section centres meet. The
// last step is left out when it would only repeat disc B (equal sizes). When the circles do not
// meet on the line where the section planes meet (the sections lie at different distances from
// it: an arc's rings stop further from the node than a straight line's), that centre lies off
// the line, the turned discs miss disc B's plane and cells come out inverted: the discs are then
// swept about that line (SweptDiscs). Nothing, logged, when no centre or axis can be found.
std::vector<Vec3f> TurnedDiscs(int ringCut, int nodeIndex, const BendEnd& a, const BendEnd& b,
                               bool sizesDiffer, const std::vector<int>& discA,
                               const std::vector<int>& discB) {
    const double largeRadius = 10.0 * ChannelNodeTable[nodeIndex].MaxSectionSize;
    const TopoDS_Edge circleA =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(a.centre, a.direction), largeRadius)).Edge();
    const TopoDS_Edge circleB =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(b.centre, b.direction), largeRadius)).Edge();
    BRepExtrema_DistShapeShape extrema(circleA, circleB);
    if (!extrema.IsDone() || extrema.NbSolution() == 0) {
        LogBendConnector(nodeIndex, "no turning centre, the end discs are joined directly");
        return {};
    }
    gp_XYZ sum;
    for (int i = 1; i <= extrema.NbSolution(); ++i) sum += extrema.PointOnShape1(i).XYZ();
    const gp_Pnt origin(sum / extrema.NbSolution());
    // The centre lies on both section planes only where the circles meet.
    const double offPlanes = std::max(std::fabs(gp_Vec(a.centre, origin).Dot(a.direction)),
                                      std::fabs(gp_Vec(b.centre, origin).Dot(b.direction)));
    if (offPlanes > kOnPlane * ChannelNodeTable[nodeIndex].MaxSectionSize)
        return SweptDiscs(ringCut, nodeIndex, a, b, discA, discB);
    const gp_Vec va(origin, a.centre), vb(origin, b.centre);
    const gp_Vec axis = va.Crossed(vb);
    if (!(axis.Magnitude() > gp::Resolution() * va.Magnitude() * vb.Magnitude())) {
        LogBendConnector(nodeIndex, "no turning axis, the end discs are joined directly");
        return {};
    }
    const double cosine = va.Normalized().Dot(vb.Normalized());
    const double angle = std::acos(std::max(-1.0, std::min(1.0, cosine)));
    const double step = std::min(kTwoPi / ringCut, kRightAngle);
    const int n = static_cast<int>(std::floor(angle / step)) + 1;
    return RotatedDiscs(origin, axis, angle, n, sizesDiffer ? n : n - 1, discA);
}

}  // namespace

void PipeMeshBuilder::ReverseDiscRings(std::vector<int>& disc, int layers, int ringCut) {
    if (layers < 0 || ringCut < 1 || disc.size() < static_cast<size_t>(layers) * ringCut) return;
    for (int i = 0; i < layers; ++i) {
        int* ring = disc.data() + static_cast<size_t>(i) * ringCut;
        std::reverse(ring + 1, ring + ringCut);  // j takes (K - j) mod K
    }
}

bool PipeMeshBuilder::BuildBendConnectorMesh(int nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) {
        LogBendConnector(nodeIndex, "no such node");
        return false;
    }
    if (!channelmesh_internal::HasRingVectors(SolidMeshUnderConstruction)) {
        LogBendConnector(nodeIndex, "no solid mesh to build in");
        return false;
    }
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    const size_t N = static_cast<size_t>(LayerCount) * RingCutNumber + 1;
    std::vector<int> discA, discB;
    std::vector<Vec3f> points;
    try {
        // 1. The two ends, read and checked before any disc is made.
        if (node.JoinedEnds.size() != 2)
            throw Refusal{std::to_string(node.JoinedEnds.size()) + " ends, 2 expected"};
        if (!(node.MaxSectionSize > 0.0)) throw Refusal{"its size is not positive"};
        const BendEnd ends[2] = {ReadBendEnd(node.JoinedEnds[0]), ReadBendEnd(node.JoinedEnds[1])};
        // 2. The larger section first; a tie keeps the node's order.
        const int first = ends[1].radius > ends[0].radius ? 1 : 0;
        const BendEnd &a = ends[first], &b = ends[1 - first];
        // 3. Both end discs turning the same way when followed from the first pipe to the
        // second: a pipe's rings run counter-clockwise about its own start-to-end direction.
        discA = CopyEndDisc(a, N);
        discB = CopyEndDisc(b, N);
        if (a.side == 0) ReverseDiscRings(discA, LayerCount, RingCutNumber);
        if (b.side == 1) ReverseDiscRings(discB, LayerCount, RingCutNumber);
        // 4. The discs of a turn; a straight joint joins the end discs directly.
        if (!node.StraightJoint)
            points =
                TurnedDiscs(RingCutNumber, nodeIndex, a, b, a.radius != b.radius, discA, discB);
    } catch (const Refusal& refusal) {
        LogBendConnector(nodeIndex, "left without cells: " + refusal.why);
        return false;
    } catch (const Standard_Failure& failure) {
        LogBendConnector(nodeIndex, std::string("left without cells: geometry error ") +
                                        failure.GetMessageString());
        return false;
    }
    // 5. The discs become nodes, joined by cells to each other and to both end discs.
    return AppendBendCoreCells(discA, discB, points);
}
