// Junction surfaces: the skin of a node where three or more line ends meet. Right-angle tees
// and corners are built in a local frame and placed; every other node by probe cylinders of
// the node radius cut by their mitre planes, opening profiles trimmed on the node circle,
// transition lofts back to each end's trim circle, a patch over the hole between the profiles
// and step rings for ends thinner than the node.
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

using namespace network_internal;

namespace {

// Samples of the node and far circles of each end.
constexpr int kCircleSamples = 7200;
// A pipe this much thinner than the node gets a step ring.
constexpr double kStepTolerance = 0.001;

// One end of the node during the construction.
struct JunctionEnd {
    int line = 0;
    int endNumber = 1;  // 1 start, 2 end
    double radius = 0.0;
    gp_Vec direction;  // from the node into the line
    gp_Pnt trimPoint;
    gp_Vec trimTangent;
    TopoDS_Edge nodeCircle, farCircle;
    TopoDS_Shape startWire, endWire;  // the trim-side circles nearer the line's start / end
    TopoDS_Shape probe;
    CArray<TopoDS_Edge> sections;
    CArray<int> partners;
    bool bridged = false;
};

TopoDS_Edge CircleEdge(const gp_Pnt& centre, const gp_Vec& normal, double radius) {
    return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp_Dir(normal)), radius)).Edge();
}

TopoDS_Wire WireOf(const TopoDS_Edge& edge) { return BRepBuilderAPI_MakeWire(edge).Wire(); }

TopoDS_Shape Loft(const TopoDS_Wire& first, const TopoDS_Wire& second) {
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
    loft.AddWire(first);
    loft.AddWire(second);
    loft.Build();
    return loft.Shape();
}

// Appends the section's usable edges (not degenerate, longer than t) to both ends.
void AddSectionEdges(std::vector<JunctionEnd>& ends, int i, int j, const TopoDS_Shape& section,
                     double t) {
    if (section.IsNull()) return;
    for (TopExp_Explorer x(section, TopAbs_EDGE); x.More(); x.Next()) {
        TopoDS_Edge edge = TopoDS::Edge(x.Current());
        if (BRep_Tool::Degenerated(edge) || std::abs(EdgeLengthOf(edge)) <= t) continue;
        ends[i].sections.Add(edge);
        ends[i].partners.Add(j);
        ends[j].sections.Add(edge);
        ends[j].partners.Add(i);
    }
}

// Collinear ends meet on their node circles.
void AddNodeCircles(std::vector<JunctionEnd>& ends, int i, int j) {
    ends[i].sections.Add(ends[i].nodeCircle);
    ends[i].partners.Add(j);
    ends[j].sections.Add(ends[j].nodeCircle);
    ends[j].partners.Add(i);
}

// The opening profile of each end from its section edges and node-circle samples.
std::vector<TopoDS_Compound> OpeningProfiles(PipeMeshBuilder& builder,
                                             std::vector<JunctionEnd>& ends, const gp_Pnt& node,
                                             double R, double t) {
    std::vector<TopoDS_Compound> profiles;
    for (JunctionEnd& end : ends) {
        const CArray<gp_Pnt> near = ArcLengthSamples(end.nodeCircle, kCircleSamples);
        const CArray<gp_Pnt> far = ArcLengthSamples(end.farCircle, kCircleSamples);
        std::vector<Vec3f> points;
        for (const gp_Pnt& p : near) points.emplace_back(p.X(), p.Y(), p.Z());
        ANNKdTree_Vexel_Base tree;
        tree.CreateANNKdTree(points, 1);
        profiles.push_back(builder.TrimAndJoinSectionEdges(
            end.sections, end.partners, tree, near, far, t, end.bridged, node, R, end.direction));
    }
    return profiles;
}

// Transition lofts of every end with rebuilt edges, into `result`.
void AddTransitionLofts(PipeMeshBuilder& builder, std::vector<JunctionEnd>& ends,
                        RebuiltProfiles& rebuilt, double t, BRep_Builder& b,
                        TopoDS_Compound& result) {
    for (size_t k = 0; k < ends.size(); ++k) {
        if (rebuilt.edges[k].GetSize() == 0) continue;
        TopoDS_Shape unusedA, unusedB;
        const TopoDS_Shape loft =
            builder.BuildTransitionLoft(rebuilt.edges[k], ends[k].endNumber, ends[k].endWire,
                                        ends[k].startWire, t, rebuilt.split[k], unusedA, unusedB);
        if (!loft.IsNull()) b.Add(result, loft);
    }
}

// The last (back = 0) or second-last (back = 1) rebuilt edge of end k.
TopoDS_Edge RebuiltEdge(const RebuiltProfiles& rebuilt, size_t k, int back) {
    const CArray<TopoDS_Edge, TopoDS_Edge&>& edges = rebuilt.edges[k];
    const int index = edges.GetSize() - 1 - back;
    return index >= 0 ? edges[index] : TopoDS_Edge();
}

// The node's ends, calling end first, all marked built; R the largest radius.
std::vector<JunctionEnd> GatherEnds(int line, int endNumber, double& R) {
    std::vector<JunctionEnd> ends(1);
    ends[0].line = line;
    ends[0].endNumber = endNumber;
    ends[0].radius = R = WorkingVolumeLineTable[line].SectionSize[endNumber - 1];
    WorkingVolumeLineTable[line].EndSurfaceBuilt[endNumber - 1] = true;
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot) {
        const int code = WorkingVolumeLineTable[line].NeighbourEnds[endNumber - 1][slot];
        if (code == -1) continue;
        JunctionEnd end;
        end.line = LineOfEnd(code);
        end.endNumber = SideOfEnd(code) + 1;
        end.radius = WorkingVolumeLineTable[end.line].SectionSize[SideOfEnd(code)];
        R = std::max(R, end.radius);
        WorkingVolumeLineTable[end.line].EndSurfaceBuilt[SideOfEnd(code)] = true;
        ends.push_back(end);
    }
    return ends;
}

// Direction, trim point and tangent, probe circles and cylinder of one end.
void BuildProbe(JunctionEnd& end, double R) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.line];
    const int side = end.endNumber - 1;
    const gp_Pnt node = ToPnt(EndPointOf(rec, side));
    end.trimPoint = ToPnt(rec.TrimPoints[side]);
    if (rec.LineType == 0) {
        end.direction = gp_Vec(ToVec(EndPointOf(rec, 1 - side) - EndPointOf(rec, side)));
        end.direction.Normalize();
        end.trimTangent = end.direction;
        const gp_Vec& d = end.direction;
        const TopoDS_Edge atStart = CircleEdge(ToPnt(rec.StartPoint), d, R);
        const TopoDS_Edge atEnd = CircleEdge(ToPnt(rec.EndPoint), d, R);
        end.nodeCircle = side == 0 ? atStart : atEnd;
        end.farCircle = side == 0 ? atEnd : atStart;
        end.startWire = WireOf(CircleEdge(ToPnt(rec.TrimPoints[0]), d, R));
        end.endWire = WireOf(CircleEdge(ToPnt(rec.TrimPoints[1]), d, R));
        end.probe = Loft(WireOf(atStart), WireOf(atEnd));
        return;
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(end.line, first, last);
    gp_Pnt p;
    curve->D1(rec.TrimParameters[side], p, end.trimTangent);
    end.direction = gp_Vec(node, end.trimPoint).Normalized();
    end.nodeCircle = CircleEdge(node, end.direction, R);
    end.farCircle = CircleEdge(node.Translated(end.direction * (100.0 * R)), end.direction, R);
    const double u = rec.EndTrimmed[side] ? rec.TrimParameters[side] : (side == 0 ? first : last);
    gp_Vec tangent;
    curve->D1(u, p, tangent);
    const TopoDS_Wire trim = WireOf(CircleEdge(p, side == 0 ? tangent : -tangent, R));
    const TopoDS_Wire far = WireOf(end.farCircle);
    end.startWire = side == 0 ? TopoDS_Shape(trim) : TopoDS_Shape(far);
    end.endWire = side == 0 ? TopoDS_Shape(far) : TopoDS_Shape(trim);
    end.probe = Loft(far, WireOf(end.nodeCircle));
}

bool Opposite(const gp_Vec& a, const gp_Vec& b) {
    const double angle = AngleDegrees(a, b);
    return angle >= 170.0 && angle <= 181.0;
}
bool Perpendicular(const gp_Vec& a, const gp_Vec& b) {
    const double angle = AngleDegrees(a, b);
    return angle >= 89.0 && angle <= 91.0;
}

// Stores the finished surface on the calling end and as its node's connector.
void StoreJunction(int line, int endNumber, const TopoDS_Shape& surface) {
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    rec.EndSurfaces[endNumber - 1] = surface;
    TriangulateShapeFaces(surface);
    ChannelNodeTable[rec.EndNodeIndex[endNumber - 1]].ConnectorShape = surface;
}

// The slot order (a, b, g) of a right-angle tee or corner, with `tee` set for a tee; false
// for any other three ends.
bool RightAngleSlots(const std::vector<JunctionEnd>& ends, int slots[3], bool& tee) {
    const gp_Vec &d0 = ends[0].direction, &d1 = ends[1].direction, &d2 = ends[2].direction;
    const int tees[3][3] = {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}};
    for (const auto& s : tees) {
        const gp_Vec &a = ends[s[0]].direction, &b = ends[s[1]].direction,
                     &g = ends[s[2]].direction;
        if (Opposite(a, b) && Perpendicular(g, a) && Perpendicular(g, b)) {
            std::copy(s, s + 3, slots);
            tee = true;
            return true;
        }
    }
    if (Opposite(d0, d1) || Opposite(d0, d2) || Opposite(d1, d2)) return false;
    if (!Perpendicular(d0, d1) || !Perpendicular(d0, d2) || !Perpendicular(d1, d2)) return false;
    const bool leftHanded = d2.Dot(d0.Crossed(d1)) < 0.0;
    slots[0] = leftHanded ? 1 : 0;
    slots[1] = leftHanded ? 0 : 1;
    slots[2] = 2;
    tee = false;
    return true;
}

// The right-angle construction of a tee or a corner in its local frame: slot k leaves the node
// at the origin along axes[k]; `corner` adds the patch where all three openings were bridged.
TopoDS_Shape BuildRightAngleJunction(PipeMeshBuilder& builder, const gp_Vec axes[3], bool corner,
                                     double R, const double radii[3], const int endNumbers[3],
                                     double t, TopoDS_Shape* wires[3]) {
    // 1.-3. Per slot: node, transition and far circles, the section wire and the probe.
    const gp_Pnt origin = gp::Origin();
    std::vector<JunctionEnd> ends(3);
    std::vector<TopoDS_Wire> transition(3);
    std::vector<gp_Pnt> transitionCentre(3);
    for (int k = 0; k < 3; ++k) {
        JunctionEnd& end = ends[k];
        end.direction = axes[k];
        end.radius = radii[k];
        end.endNumber = endNumbers[k];
        transitionCentre[k] = origin.Translated(axes[k] * (R / 10.0 + R));
        end.nodeCircle = CircleEdge(origin, axes[k], R);
        end.farCircle = CircleEdge(origin.Translated(axes[k] * (2.0 * R)), axes[k], R);
        transition[k] = WireOf(CircleEdge(transitionCentre[k], axes[k], R));
        end.startWire = end.endWire = transition[k];
        end.probe = Loft(WireOf(end.farCircle), WireOf(end.nodeCircle));
        *wires[k] = WireOf(CircleEdge(transitionCentre[k], axes[k], radii[k]));
    }
    // 4. Sections of the probes of each pair; collinear pairs meet on their node circles.
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : pairs) {
        const int i = pair[0], j = pair[1];
        const double angle = AngleDegrees(axes[i], axes[j]);
        if (angle <= 2.0 || angle >= 178.0) {
            AddNodeCircles(ends, i, j);
            continue;
        }
        BRepAlgoAPI_Section section(ends[i].probe, ends[j].probe, Standard_False);
        section.Approximation(Standard_True);
        section.Build();
        if (section.IsDone()) AddSectionEdges(ends, i, j, section.Shape(), t);
    }
    // 5.-8. Opening profiles, welded, rebuilt and lofted onto the transition circles.
    const std::vector<TopoDS_Compound> profiles = OpeningProfiles(builder, ends, origin, R, t);
    RebuiltProfiles rebuilt = WeldAndRebuildProfiles(profiles, t);
    BRep_Builder b;
    TopoDS_Compound result;
    b.MakeCompound(result);
    AddTransitionLofts(builder, ends, rebuilt, t, b, result);
    // 9. The corner patch, when all three openings end in a bridging arc.
    if (corner && ends[0].bridged && ends[1].bridged && ends[2].bridged) {
        const TopoDS_Edge three[3] = {RebuiltEdge(rebuilt, 0, 0), RebuiltEdge(rebuilt, 1, 0),
                                      RebuiltEdge(rebuilt, 2, 0)};
        const TopoDS_Shape patch = builder.FillHoleByConstrainedFilling(three, 3);
        if (!patch.IsNull()) b.Add(result, patch);
    }
    // 10. Step annuli where the pipe is thinner than the node.
    for (int k = 0; k < 3; ++k)
        if (std::abs(R - radii[k]) > kStepTolerance) {
            double outer = R, inner = radii[k];
            const TopoDS_Shape ring =
                builder.BuildSectionStepAnnulus(transitionCentre[k], axes[k], outer, inner);
            if (!ring.IsNull()) b.Add(result, ring);
        }
    return result;
}

}  // namespace

void PipeMeshBuilder::BuildJunctionSurface(int line, int end) {
    // 1.-3. The ends, the node radius and tolerance, and each end's probe.
    double R = 0.0;
    std::vector<JunctionEnd> ends = GatherEnds(line, end, R);
    const double t = R / 50.0;
    for (JunctionEnd& e : ends) BuildProbe(e, R);
    const gp_Pnt node = ToPnt(EndPointOf(WorkingVolumeLineTable[line], end - 1));
    // 4. Right-angle tees and corners: built in their frame and placed.
    int slots[3];
    bool tee = false;
    if (ends.size() == 3 && RightAngleSlots(ends, slots, tee)) {
        const JunctionEnd &a = ends[slots[0]], &b = ends[slots[1]], &g = ends[slots[2]];
        TopoDS_Shape wires[3];
        const TopoDS_Shape local =
            tee ? BuildTeeJunctionSurface(R, a.radius, b.radius, g.radius, a.endNumber, b.endNumber,
                                          g.endNumber, t, &wires[0], &wires[1], &wires[2])
                : BuildCornerJunctionSurface(R, a.radius, b.radius, g.radius, a.endNumber,
                                             b.endNumber, g.endNumber, t, &wires[0], &wires[1],
                                             &wires[2]);
        const gp_Ax3 canonical(gp::Origin(), gp::DX(), tee ? gp_Dir(0, -1, 0) : gp_Dir(0, 0, 1));
        gp_Trsf placement;
        placement.SetDisplacement(canonical,
                                  gp_Ax3(node, gp_Dir(a.direction), gp_Dir(g.direction)));
        StoreJunction(line, end,
                      BRepBuilderAPI_Transform(local, placement, Standard_False).Shape());
        for (int k = 0; k < 3; ++k) {
            const JunctionEnd& slot = ends[slots[k]];
            const TopoDS_Shape moved =
                wires[k].IsNull()
                    ? wires[k]
                    : BRepBuilderAPI_Transform(wires[k], placement, Standard_False).Shape();
            WorkingVolumeLineTable[slot.line].TrimSectionWires[slot.endNumber - 1] =
                moved.IsNull() ? moved : TopoDS_Shape(TopoDS::Wire(moved));
        }
        return;
    }
    // 5.-7. Mitre sections between every pair; straight-through pairs meet on node circles.
    for (size_t i = 0; i < ends.size(); ++i)
        for (size_t j = i + 1; j < ends.size(); ++j) {
            const double angle = AngleDegrees(ends[i].direction, ends[j].direction);
            if (angle >= 178.0 && angle <= 181.0) {
                AddNodeCircles(ends, int(i), int(j));
                continue;
            }
            AddSectionEdges(
                ends, int(i), int(j),
                CutShapeWithEndPlane(node, ends[i].direction, ends[j].direction, &R, ends[i].probe),
                t);
        }
    // 8.-11. Opening profiles, welded and rebuilt, lofted back to the trim circles.
    const std::vector<TopoDS_Compound> profiles = OpeningProfiles(*this, ends, node, R, t);
    RebuiltProfiles rebuilt = WeldAndRebuildProfiles(profiles, t);
    BRep_Builder b;
    TopoDS_Compound result;
    b.MakeCompound(result);
    AddTransitionLofts(*this, ends, rebuilt, t, b, result);
    // 12. The patch over the hole the bridging arcs leave.
    std::vector<size_t> bridged;
    int splitCount = 0;
    for (size_t k = 0; k < ends.size(); ++k)
        if (ends[k].bridged) {
            bridged.push_back(k);
            if (rebuilt.split[k]) ++splitCount;
        }
    const int nb = int(bridged.size());
    TopoDS_Shape patch;
    if (nb == 3 && splitCount == 0) {
        const TopoDS_Edge three[3] = {RebuiltEdge(rebuilt, bridged[0], 0),
                                      RebuiltEdge(rebuilt, bridged[1], 0),
                                      RebuiltEdge(rebuilt, bridged[2], 0)};
        patch = FillHoleByConstrainedFilling(three, 3);
    } else if (nb == 2 && splitCount == 2) {
        const TopoDS_Edge four[4] = {
            RebuiltEdge(rebuilt, bridged[0], 0), RebuiltEdge(rebuilt, bridged[0], 1),
            RebuiltEdge(rebuilt, bridged[1], 0), RebuiltEdge(rebuilt, bridged[1], 1)};
        patch = MakeRevolvedBendSurface(four);
    } else if (nb >= 2) {
        std::vector<TopoDS_Shape> rim;
        for (size_t k : bridged) {
            rim.push_back(RebuiltEdge(rebuilt, k, 0));
            if (rebuilt.split[k]) rim.push_back(RebuiltEdge(rebuilt, k, 1));
        }
        int count = nb + splitCount;
        const double centre[3] = {node.X(), node.Y(), node.Z()};
        patch = FillHoleBySplit(rim.data(), &count, centre, &R);
    }
    if (!patch.IsNull())
        b.Add(result, patch);
    else if (nb > 0)
        LogPipeSurface("Junction at node " +
                       std::to_string(WorkingVolumeLineTable[line].EndNodeIndex[end - 1]) + ": " +
                       std::to_string(nb) + " bridged opening(s) left without a patch");
    // 13. Step rings of the ends thinner than the node.
    for (JunctionEnd& e : ends)
        if (std::abs(R - e.radius) > kStepTolerance) {
            const TopoDS_Shape ring =
                BuildSectionStepAnnulus(e.trimPoint, e.trimTangent, R, e.radius);
            if (!ring.IsNull()) b.Add(result, ring);
        }
    // 14. Stored on the calling end and the node.
    StoreJunction(line, end, result);
}

TopoDS_Shape PipeMeshBuilder::BuildTeeJunctionSurface(double R, double r0, double r1, double r2,
                                                      int end0, int end1, int end2, double t,
                                                      TopoDS_Shape* wire0, TopoDS_Shape* wire1,
                                                      TopoDS_Shape* wire2) {
    const gp_Vec axes[3] = {gp_Vec(1, 0, 0), gp_Vec(-1, 0, 0), gp_Vec(0, -1, 0)};
    const double radii[3] = {r0, r1, r2};
    const int ends[3] = {end0, end1, end2};
    TopoDS_Shape* wires[3] = {wire0, wire1, wire2};
    return BuildRightAngleJunction(*this, axes, false, R, radii, ends, t, wires);
}

TopoDS_Shape PipeMeshBuilder::BuildCornerJunctionSurface(double R, double r0, double r1, double r2,
                                                         int end0, int end1, int end2, double t,
                                                         TopoDS_Shape* wire0, TopoDS_Shape* wire1,
                                                         TopoDS_Shape* wire2) {
    const gp_Vec axes[3] = {gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), gp_Vec(0, 0, 1)};
    const double radii[3] = {r0, r1, r2};
    const int ends[3] = {end0, end1, end2};
    TopoDS_Shape* wires[3] = {wire0, wire1, wire2};
    return BuildRightAngleJunction(*this, axes, true, R, radii, ends, t, wires);
}
