// Line sections and section rings: where the cross-sections of a channel line stand and the
// node blocks of their rings in the solid mesh under construction.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <memory>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"

using network_internal::CurveLength;
using network_internal::EndPointOf;
using network_internal::LineCurve;
using network_internal::ParameterAtLength;
using network_internal::ToPnt;

namespace channelmesh_internal {

// Takes the parameter on the circle nearest to the reference shape, so rings measured against one
// reference start on the same side. A null reference, a failed distance search or no usable
// solution gives `first`.
double RingStartParameter(const TopoDS_Shape* reference, const TopoDS_Edge& circle, double first) {
    if (!reference || reference->IsNull()) return first;
    BRepExtrema_DistShapeShape extrema;
    extrema.LoadS1(*reference);
    extrema.LoadS2(circle);
    extrema.Perform();
    if (!extrema.IsDone()) return first;
    for (int i = 1; i <= extrema.NbSolution(); ++i) {
        // ParOnEdgeS2 may be asked only for a solution that lies on the edge. A solution on the
        // circle's vertex is skipped, and the fallback `first` is that vertex's own parameter.
        if (extrema.SupportTypeShape2(i) != BRepExtrema_IsOnEdge) continue;
        double u = first;
        extrema.ParOnEdgeS2(i, u);
        return u;
    }
    return first;
}

}  // namespace channelmesh_internal

namespace {

// The three parallel section lists of one line.
struct SectionLists {
    // References to the caller's vectors, so a SectionLists passed by value still fills the
    // caller's lists. Index s means the same section in all three.
    std::vector<gp_Pnt>& points;
    std::vector<gp_Vec>& tangents;
    std::vector<double>& radii;

    void Clear() { points.clear(), tangents.clear(), radii.clear(); }
    void Resize(int count) { points.resize(count), tangents.resize(count), radii.resize(count); }
};

// The first end size of the node at `side` of the line.
double NodeSizeAt(const VolumeLines_Vexel& rec, int side) {
    return ChannelNodeTable[rec.EndNodeIndex[side]].MaxSectionSize;
}

// Whether a set-back end moves further in: its node is wider than the end.
bool MovesInward(const VolumeLines_Vexel& rec, int side) {
    return rec.EndTrimmed[side] && NodeSizeAt(rec, side) > rec.SectionSize[side];
}

// Sections of a straight line; false for a line that defines none.
bool PlaceStraightSections(const VolumeLines_Vexel& rec, bool runner, int ringCut, double sizeRatio,
                           SectionLists& out) {
    gp_Pnt ends[2];
    double radius[2] = {rec.SectionSize[0], rec.SectionSize[1]};
    // A trimmed end starts from its trim point, any other from the line's own end point.
    for (int e = 0; e < 2; ++e)
        ends[e] = ToPnt(rec.EndTrimmed[e] ? rec.TrimPoints[e] : EndPointOf(rec, e));
    if (runner) {
        for (int e = 0; e < 2; ++e) {
            if (!MovesInward(rec, e)) continue;
            const gp_Vec in(ToPnt(EndPointOf(rec, e)), ends[e]);
            if (in.Magnitude() == 0.0) return false;  // trimmed onto its own end: no direction
            // The shift is half the node size, scaled by 6 / ringCut, and points from the line's
            // own end through the trim point. With node size 4 and ringCut 12 the end moves by 1.
            ends[e].Translate(in.Normalized() * (NodeSizeAt(rec, e) * 0.5 * 6.0 / ringCut));
        }
        const double whole = rec.StartPoint.distance(rec.EndPoint);
        if (whole == 0.0) return false;
        const double r0 = radius[0], r1 = radius[1];
        radius[0] = r0 + ToPnt(rec.StartPoint).Distance(ends[0]) / whole * (r1 - r0);
        radius[1] = r1 + ToPnt(rec.EndPoint).Distance(ends[1]) / whole * (r0 - r1);
    }
    const double length = ends[0].Distance(ends[1]);
    // Guards the divisions by length and by mean radius below. The negated comparison also turns
    // away a NaN radius.
    if (length == 0.0 || !(radius[0] > 0.0) || !(radius[1] > 0.0)) return false;
    const gp_Vec u = gp_Vec(ends[0], ends[1]) / length;
    // n counts the sections between the two ends, rounded down, and n + 1 equal gaps separate
    // them. Length 10, mean radius 1 and ratio 3 give n = 3, so five sections stand 2.5 apart. A
    // line shorter than one target gap keeps just its two end sections.
    const int n = static_cast<int>(length / (((radius[0] + radius[1]) * 0.5) * sizeRatio));
    out.Resize(n + 2);
    for (int s = 0; s < n + 2; ++s) {
        out.points[s] = ends[0].Translated(u * (s * (length / (n + 1))));
        out.tangents[s] = u;
        out.radii[s] = radius[0] + s * (radius[1] - radius[0]) / (n + 1);
    }
    return true;
}

// Sections of a curved line along its edge curve; false for a line that defines none.
bool PlaceCurvedSections(int line, const VolumeLines_Vexel& rec, bool runner, int ringCut,
                         double sizeRatio, SectionLists& out) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(line, first, last);
    double from = rec.EndTrimmed[0] ? rec.TrimParameters[0] : first;
    double to = rec.EndTrimmed[1] ? rec.TrimParameters[1] : last;
    if (runner && (MovesInward(rec, 0) || MovesInward(rec, 1))) {
        // Turns a length into a parameter step, averaged over the untrimmed curve. With parameters
        // 0 to 1 over a length of 20, a shift of 1 becomes 0.05.
        const double perLength = (last - first) / CurveLength(curve, first, last);
        if (MovesInward(rec, 0)) from += perLength * 0.5 * NodeSizeAt(rec, 0) * 6.0 / ringCut;
        if (MovesInward(rec, 1)) to -= perLength * 0.5 * NodeSizeAt(rec, 1) * 6.0 / ringCut;
    }
    // The end sizes apply at `from` and `to` themselves, whereas a straight runner line
    // interpolates them over its untrimmed length.
    const double r0 = rec.SectionSize[0], r1 = rec.SectionSize[1];
    // Trims or inward shifts that meet or pass each other leave no stretch to mesh, so the line
    // gets no sections.
    if (!(from < to) || !(r0 > 0.0) || !(r1 > 0.0)) return false;
    const double length = CurveLength(curve, from, to);
    const int n = static_cast<int>(length / (((r0 + r1) * 0.5) * sizeRatio));
    out.Resize(n + 2);
    for (int s = 0; s < n + 2; ++s) {
        // Sections are spaced by arc length, not by parameter, so the gaps stay even where the
        // curve's parameter runs unevenly.
        const double u = ParameterAtLength(curve, from, to, s * length / (n + 1));
        gp_Pnt p;
        gp_Vec d;
        curve->D1(u, p, d);
        // A zero derivative has no direction to normalize. The lists are already partly filled
        // here, and PlaceSections empties them on false.
        if (d.Magnitude() == 0.0) return false;
        out.points[s] = p;
        out.tangents[s] = d.Normalized();
        out.radii[s] = r0 + s * (r1 - r0) / (n + 1);
    }
    return true;
}

// The section lists of a line, emptied when it defines no sections.
void PlaceSections(int line, bool runner, int ringCut, double sizeRatio, SectionLists out) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    out.Clear();
    const bool placed = rec.LineType == 0
                            ? PlaceStraightSections(rec, runner, ringCut, sizeRatio, out)
                            : PlaceCurvedSections(line, rec, runner, ringCut, sizeRatio, out);
    if (!placed) out.Clear();
}

// The node blocks of the sections, ring position k at `fractions[k]` of a turn from position
// 0; appended to the solid, which must exist. Returns the points.
std::vector<Vec3f> AppendRingBlocks(const std::vector<gp_Pnt>& points,
                                    const std::vector<gp_Vec>& tangents,
                                    const std::vector<double>& radii, int line,
                                    const std::vector<double>& fractions, int layers,
                                    const std::vector<double>& layerSteps) {
    const int K = static_cast<int>(fractions.size());
    // A block holds `layers` rings of K nodes, from the circle inwards by layer index, then the
    // centre. With K = 6 and 3 layers, N is 19: position 2 of layer 1 is node 8 and the centre is
    // node 18.
    const int N = layers * K + 1;
    const int S = static_cast<int>(points.size());
    const std::shared_ptr<TopoDS_Shape> reference =
        WorkingVolumeLineTable[line].SectionStartReference;
    std::vector<Vec3f> nodes(static_cast<size_t>(S) * N);
    for (int s = 0; s < S; ++s) {
        // The axis takes its X direction from the tangent alone, so without a reference that
        // choice decides where position 0 falls. The tangent must not be zero.
        const gp_Circ circle(gp_Ax2(points[s], gp_Dir(tangents[s])), radii[s]);
        const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle).Edge();
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        const double u0 = channelmesh_internal::RingStartParameter(reference.get(), edge, first);
        const double period = last - first;
        Vec3f* block = &nodes[static_cast<size_t>(s) * N];
        block[layers * K] = Vec3f(points[s].X(), points[s].Y(), points[s].Z());
        for (int k = 0; k < K; ++k) {
            // A start partway round pushes later positions past the end of the range, so they are
            // wrapped back: 5 plus half a turn is about 8.14, which becomes 1.86.
            double u = u0 + fractions[k] * period;
            while (u > last) u -= period;
            const gp_Pnt onCircle = curve->Value(u);
            const gp_Vec radial = gp_Vec(points[s], onCircle).Normalized();
            block[k] = Vec3f(onCircle.X(), onCircle.Y(), onCircle.Z());
            // Layer 0 is the circle itself, so layerSteps[0] is not read. The other steps are
            // fractions of the section's radius: 0.5 at radius 4 lies 2 from the centre.
            for (int j = 1; j < layers; ++j) {
                const gp_Pnt p = points[s].Translated(radial * (layerSteps[j] * radii[s]));
                block[j * K + k] = Vec3f(p.X(), p.Y(), p.Z());
            }
        }
    }
    channelmesh_internal::AppendNodes(*SolidMeshUnderConstruction, nodes);
    return nodes;
}

// The line's two section-node lists: its first and last block, from `base`.
void FillEndRingNodeIds(int line, int base, int blockSize, int sectionCount) {
    // Without sections there is no block to name, and the line's existing lists stay as they are.
    if (sectionCount < 1) return;
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    for (int e = 0; e < 2; ++e) {
        if (!rec.EndRingNodeIds[e]) rec.EndRingNodeIds[e] = std::make_shared<std::vector<int>>();
        std::vector<int>& ids = *rec.EndRingNodeIds[e];
        // With base 100, blocks of 19 and five sections, the lists run 100 to 118 and 176 to 194.
        // A single section gives both ends the same block.
        const int start = base + (e == 0 ? 0 : (sectionCount - 1) * blockSize);
        ids.resize(blockSize);
        for (int k = 0; k < blockSize; ++k) ids[k] = start + k;
    }
}

// Fractions of a turn of K equally spaced ring positions.
std::vector<double> FullRingFractions(int K) {
    std::vector<double> fractions(K);
    // The last position stops one step short of a full turn, so position 0 is not repeated: K = 4
    // gives 0, 0.25, 0.5 and 0.75.
    for (int k = 0; k < K; ++k) fractions[k] = static_cast<double>(k) / K;
    return fractions;
}

}  // namespace

// Runner variant: set-back ends facing a wider node move further in. Empty lists mean that the
// line defines no sections.
void PipeMeshBuilder::ComputeLineSections(const int& line, std::vector<gp_Pnt>& points,
                                          std::vector<gp_Vec>& tangents,
                                          std::vector<double>& radii) {
    PlaceSections(line, true, RingCutNumber, SizeRatio, {points, tangents, radii});
}

// Same placement without the inward move, so sections begin and end at the trim points or line
// ends with the line's end sizes.
void PipeMeshBuilder::ComputeSolidPipeLineSections(const int& line, std::vector<gp_Pnt>& points,
                                                   std::vector<gp_Vec>& tangents,
                                                   std::vector<double>& radii) {
    PlaceSections(line, false, RingCutNumber, SizeRatio, {points, tangents, radii});
}

std::vector<Vec3f> PipeMeshBuilder::BuildSectionRingNodes(const std::vector<gp_Pnt>& points,
                                                          const std::vector<gp_Vec>& tangents,
                                                          const std::vector<double>& radii,
                                                          const int& line) {
    // Read before the append, because the ids recorded below count from the first node of the new
    // blocks.
    const int base = static_cast<int>(SolidMeshUnderConstruction->m_VertexDataVector->size());
    std::vector<Vec3f> nodes =
        AppendRingBlocks(points, tangents, radii, line, FullRingFractions(RingCutNumber),
                         LayerCount, SectionRadiusSteps);
    FillEndRingNodeIds(line, base, LayerCount * RingCutNumber + 1, static_cast<int>(points.size()));
    return nodes;
}

// Places nodes at the line's own section angles instead of equal steps, so the block size follows
// the number of angles.
std::vector<Vec3f> PipeMeshBuilder::BuildSectorRingNodes(const std::vector<gp_Pnt>& points,
                                                         const std::vector<gp_Vec>& tangents,
                                                         const std::vector<double>& radii,
                                                         const int& line) {
    // A copy, so turning degrees into fractions of a turn (90 becomes 0.25) leaves the table's
    // angles unchanged.
    std::vector<double> fractions = WorkingVolumeLineTable[line].SectionPointAngles;
    for (double& f : fractions) f /= 360.0;
    const int base = static_cast<int>(SolidMeshUnderConstruction->m_VertexDataVector->size());
    std::vector<Vec3f> nodes =
        AppendRingBlocks(points, tangents, radii, line, fractions, LayerCount, SectionRadiusSteps);
    FillEndRingNodeIds(line, base, LayerCount * static_cast<int>(fractions.size()) + 1,
                       static_cast<int>(points.size()));
    return nodes;
}

// Appends full rings like BuildSectionRingNodes but leaves the line's EndRingNodeIds untouched.
std::vector<Vec3f> PipeMeshBuilder::BuildSolidPipeSectionRingNodes(
    const std::vector<gp_Pnt>& points, const std::vector<gp_Vec>& tangents,
    const std::vector<double>& radii, const int& line) {
    return AppendRingBlocks(points, tangents, radii, line, FullRingFractions(RingCutNumber),
                            LayerCount, SectionRadiusSteps);
}
