// The pipe body check: the sewn body's edges and shells, and each piece's volume against the
// volume its lines call for, so that a body that closes around the wrong volume is caught too.
#include "pipes/internal/PipeBodyCheck.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_Shell.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <map>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/BendSections.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteSewing.h"

using namespace network_internal;
using pipes_internal::BodyPiece;
using pipes_internal::EndParameter;
using pipes_internal::RouteBodyCheck;

namespace {

// Open sections of a piece join into loops within this distance (the sewing's own is 0.1 mm).
constexpr double kLoopTolerance = 1e-3;
// The elbow turns about a centre 1.1 times the larger size from the lines' axes.
constexpr double kElbowRadiusFactor = 1.1;
// Samples per stub of a junction's union estimate.
constexpr int kStubSamples = 4000;
// The body's volume and the sum of its pieces' agree within this share.
constexpr double kBodyToPiecesShare = 0.005;

Vec3f EdgeMiddle(const TopoDS_Edge& edge) {
    if (BRep_Tool::Degenerated(edge))
        return ToVec3f(BRep_Tool::Pnt(TopExp::FirstVertex(edge)).XYZ());
    const BRepAdaptor_Curve curve(edge);
    return ToVec3f(curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2).XYZ());
}

// Free and non-manifold edges of `body`: a seam counts twice in its face, a degenerated edge
// not at all.
void CheckEdges(const TopoDS_Shape& body, RouteBodyCheck& check) {
    TopTools_IndexedDataMapOfShapeListOfShape uses;
    for (TopExp_Explorer f(body, TopAbs_FACE); f.More(); f.Next())
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
            if (!uses.Contains(e.Current())) uses.Add(e.Current(), TopTools_ListOfShape());
            uses.ChangeFromKey(e.Current()).Append(f.Current());
        }
    for (int k = 1; k <= uses.Extent(); ++k) {
        const TopoDS_Edge& edge = TopoDS::Edge(uses.FindKey(k));
        if (BRep_Tool::Degenerated(edge)) continue;
        const int n = uses(k).Extent();
        if (n == 1 && check.freeEdges++ == 0) check.firstFreeEdge = EdgeMiddle(edge);
        if (n > 2 && check.nonManifoldEdges++ == 0) check.firstNonManifoldEdge = EdgeMiddle(edge);
    }
    for (TopExp_Explorer s(body, TopAbs_SHELL); s.More(); s.Next())
        if (++check.shells == 2) {
            TopExp_Explorer v(s.Current(), TopAbs_VERTEX);
            if (v.More())
                check.secondShell = ToVec3f(BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).XYZ());
        }
}

double AbsoluteVolume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return std::fabs(props.Mass());
}

// True when every face of `piece` lies in one plane: a cap or a step ring, which holds none.
bool FlatPiece(const TopoDS_Shape& piece) {
    bool first = true;
    gp_Pln plane;
    for (TopExp_Explorer f(piece, TopAbs_FACE); f.More(); f.Next()) {
        const BRepAdaptor_Surface surface(TopoDS::Face(f.Current()), false);
        if (surface.GetType() != GeomAbs_Plane) return false;
        const gp_Pln own = surface.Plane();
        if (first) {
            plane = own, first = false;
            continue;
        }
        if (!own.Axis().IsParallel(plane.Axis(), 1e-6) ||
            plane.Distance(own.Location()) > kLoopTolerance)
            return false;
    }
    return true;
}

// The unit direction into `line` at `side`, at parameter `u` of a curved line.
Vec3f InwardAt(int line, int side, double u) {
    Vec3f unit = ToVec3f(pipes_internal::InwardDirection(line, side, u).XYZ());
    unit.normalize();
    return unit;
}

// The loft of `line`: a frustum of its end sizes along its axis between the trim points.
BodyPiece LoftReference(int line) {
    const VolumeLines& rec = VolumeLineTable[line];
    double length = rec.TrimPoints[0].distance(rec.TrimPoints[1]);
    if (rec.LineType != 0) {
        double first = 0, last = 0;
        const Handle(Geom_Curve) curve = LineCurve(line, first, last);
        length = CurveLength(curve, EndParameter(line, 0, true), EndParameter(line, 1, true));
    }
    const double a = rec.SectionSize[0], b = rec.SectionSize[1];
    const double reference = M_PI * length * (a * a + a * b + b * b) / 3;
    BodyPiece piece;
    piece.kind = BodyPiece::Loft;
    piece.line = line;
    piece.least = reference * (1 - pipes_internal::kPieceVolumeShare);
    piece.most = reference * (1 + pipes_internal::kPieceVolumeShare);
    return piece;
}

// The elbow at the joint of `line`'s end `side` with its one neighbour: the larger section
// turned from one trimmed end onto the other. A usual elbow turns about a centre 1.1 times its
// size away; beside a curved line, or where a short line tightened it, the one turn that lands
// on both sections has a centre of its own, further out or nearer in.
BodyPiece ElbowReference(int line, int side) {
    const VolumeLines& rec = VolumeLineTable[line];
    const int other = rec.NeighbourEnds[side][0];
    const int j = LineOfEnd(other), f = SideOfEnd(other);
    const Vec3f a = InwardAt(line, side, EndParameter(line, side, true));
    const Vec3f b = InwardAt(j, f, EndParameter(j, f, true));
    double turn = M_PI - std::acos(std::clamp(a.dot(b), -1.0, 1.0));
    const double R = std::max(rec.SectionSize[side], VolumeLineTable[j].SectionSize[f]);
    double arm = kElbowRadiusFactor * R;
    gp_Pnt centre;
    gp_Dir axis;
    double angle = 0;
    const gp_Pnt qi = ToPnt(rec.TrimPoints[side]);
    if (pipes_internal::SectionTurn(qi, ToVec(a), ToPnt(VolumeLineTable[j].TrimPoints[f]), ToVec(b),
                                    centre, axis, angle)) {
        // A disc of normal n turned by `angle` about the axis sweeps angle * area * |n . (w x
        // (q - c))|, q its centre: Pappus's rule for a disc tilted off the meridian plane.
        turn = angle;
        arm = std::fabs(ToVec(a).Dot(gp_Vec(axis).Crossed(gp_Vec(centre, qi))));
    }
    const double reference = M_PI * R * R * arm * turn;
    BodyPiece piece;
    piece.kind = BodyPiece::Elbow;
    piece.line = line;
    piece.node = EndPointOf(rec, side);
    piece.least = reference * (1 - pipes_internal::kPieceVolumeShare);
    piece.most = reference * (1 + pipes_internal::kPieceVolumeShare);
    return piece;
}

// The junction at `line`'s end `side`: between the union of its arms' stubs at their own sizes
// and at the junction's largest size, each from the node to the arm's trim point.
BodyPiece JunctionReference(int line, int side) {
    const VolumeLines& rec = VolumeLineTable[line];
    std::vector<int> members{EndCode(line, side)};
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot)
        if (rec.NeighbourEnds[side][slot] != -1) members.push_back(rec.NeighbourEnds[side][slot]);
    const Vec3f node = EndPointOf(rec, side);
    std::vector<Vec3f> directions;
    std::vector<double> lengths, own, largest;
    double R = 0;
    for (int code : members) {
        const int l = LineOfEnd(code), s = SideOfEnd(code);
        const VolumeLines& m = VolumeLineTable[l];
        directions.push_back(InwardAt(l, s, EndParameter(l, s, false)));
        lengths.push_back(m.EndTrimmed[s] ? node.distance(m.TrimPoints[s]) : 0.0);
        own.push_back(m.SectionSize[s]);
        R = std::max(R, m.SectionSize[s]);
    }
    largest.assign(own.size(), R);
    BodyPiece piece;
    piece.kind = BodyPiece::Junction;
    piece.line = line;
    piece.node = node;
    piece.least = (1 - pipes_internal::kJunctionVolumeShare) *
                  pipes_internal::StubUnionVolume(node, directions, lengths, own);
    piece.most = (1 + pipes_internal::kJunctionVolumeShare) *
                 pipes_internal::StubUnionVolume(node, directions, lengths, largest);
    return piece;
}

// The radical inverse of `k` in base `b`: Halton's low-discrepancy sequence.
double Halton(int k, int b) {
    double f = 1, r = 0;
    for (int i = k; i > 0; i /= b) {
        f /= b;
        r += f * (i % b);
    }
    return r;
}

// The node of an end: the lowest end code among it and the ends it lists.
int NodeKey(int line, int side) {
    int key = EndCode(line, side);
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot) {
        const int code = VolumeLineTable[line].NeighbourEnds[side][slot];
        if (code != -1) key = std::min(key, code);
    }
    return key;
}

// Adds the measured `volume` of a piece at the node of `line`'s end `side` to that node's
// entry, made with its reference when it is the node's first piece; its index.
size_t AddNodePiece(std::map<int, size_t>& nodes, std::vector<BodyPiece>& pieces, int line,
                    int side, double volume) {
    const int key = NodeKey(line, side);
    auto found = nodes.find(key);
    if (found == nodes.end()) {
        const VolumeLines& rec = VolumeLineTable[line];
        pieces.push_back(rec.NeighbourEnds[side][1] == -1 ? ElbowReference(line, side)
                                                          : JunctionReference(line, side));
        pieces.back().volume = 0;
        found = nodes.emplace(key, pieces.size() - 1).first;
    }
    BodyPiece& piece = pieces[found->second];
    piece.volume = piece.volume < 0 || volume < 0 ? -1 : piece.volume + volume;
    return found->second;
}

// The piece of `shapes` (each piece's faces) nearest `at`: where a faulty edge of the body came
// from. A node's piece goes before a line's loft it touches, whose sections it was to meet. -1
// when none can be measured.
int PieceAt(const std::vector<BodyPiece>& pieces,
            const std::vector<std::vector<TopoDS_Shape>>& shapes, const Vec3f& at) {
    const TopoDS_Vertex point = BRepBuilderAPI_MakeVertex(gp_Pnt(at.x, at.y, at.z)).Vertex();
    int nearest = -1;
    double best = 0;
    for (size_t k = 0; k < pieces.size(); ++k)
        for (const TopoDS_Shape& shape : shapes[k]) {
            if (shape.IsNull()) continue;
            BRepExtrema_DistShapeShape distance(point, shape);
            if (!distance.IsDone()) continue;
            const double d = distance.Value();
            const bool node = pieces[k].kind != BodyPiece::Loft;
            const bool nearestIsLoft =
                nearest >= 0 && pieces[size_t(nearest)].kind == BodyPiece::Loft;
            if (nearest < 0 || d < best - kLoopTolerance ||
                (node && nearestIsLoft && d <= best + kLoopTolerance))
                nearest = static_cast<int>(k), best = d;
        }
    return nearest;
}

// Steps 1 and 2 of CheckRouteBody into `check`; raises on a kernel error.
void MeasureRoute(int route, const TopoDS_Shape& body, RouteBodyCheck& check) {
    // 1. The body's edges and shells, and its volume.
    CheckEdges(body, check);
    check.volume = AbsoluteVolume(body);
    // 2. Each line's loft, and the pieces at its ends gathered by node.
    std::map<int, size_t> nodes;
    std::vector<std::vector<TopoDS_Shape>> shapes;  // each piece's faces, by piece
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& rec = VolumeLineTable[i];
        if (rec.RouteId != route) continue;
        check.failedLine = i;
        BodyPiece loft = LoftReference(i);
        loft.volume =
            rec.LoftShape.IsNull() ? -1 : pipes_internal::ClosedPieceVolume(rec.LoftShape);
        check.pieces.push_back(loft);
        shapes.push_back({rec.LoftShape});
        for (int side = 0; side < 2; ++side) {
            const TopoDS_Shape& end = rec.EndSurfaces[side];
            if (rec.NeighbourEnds[side][0] == -1) continue;
            // A straight joint has no piece of its own; a bent one or a junction needs one.
            const bool needsPiece = rec.EndTrimmed[side] || rec.NeighbourEnds[side][1] != -1;
            if (!needsPiece) continue;
            const bool ready = side == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed;
            const bool measured = ready && !end.IsNull() && !FlatPiece(end);
            const size_t piece =
                AddNodePiece(nodes, check.pieces, i, side,
                             measured ? pipes_internal::ClosedPieceVolume(end) : 0.0);
            shapes.resize(check.pieces.size());
            shapes[piece].push_back(end);
        }
    }
    check.failedLine = -1;
    if (check.freeEdges > 0)
        check.faultPiece = PieceAt(check.pieces, shapes, check.firstFreeEdge);
    else if (check.nonManifoldEdges > 0)
        check.faultPiece = PieceAt(check.pieces, shapes, check.firstNonManifoldEdge);
    for (const BodyPiece& piece : check.pieces) {
        if (piece.volume > 0) check.piecesVolume += piece.volume;
        check.least += piece.least;
        check.most += piece.most;
    }
}

}  // namespace

namespace pipes_internal {

double ClosedPieceVolume(const TopoDS_Shape& piece) {
    try {
        ShapeAnalysis_FreeBounds bounds(piece, kLoopTolerance, Standard_False, Standard_False);
        if (TopExp_Explorer(bounds.GetOpenWires(), TopAbs_EDGE).More()) return -1;
        BRepBuilderAPI_Sewing sewing(kLoopTolerance);
        sewing.Add(piece);
        for (TopExp_Explorer w(bounds.GetClosedWires(), TopAbs_WIRE); w.More(); w.Next()) {
            BRepBuilderAPI_FindPlane plane(w.Current(), kLoopTolerance);
            if (!plane.Found()) return -1;
            BRepBuilderAPI_MakeFace disc(plane.Plane()->Pln(), TopoDS::Wire(w.Current()),
                                         Standard_True);
            if (!disc.IsDone()) return -1;
            sewing.Add(disc.Face());
        }
        sewing.Perform();
        const TopoDS_Shape closed = sewing.SewedShape();
        if (CountFreeEdges(closed) != 0) return -1;
        // The pieces' faces come from lofts, revolutions and plates, each turned its own way.
        double volume = 0;
        for (TopExp_Explorer s(closed, TopAbs_SHELL); s.More(); s.Next()) {
            TopoDS_Shell shell = TopoDS::Shell(s.Current());
            ShapeFix_Shell fix;
            fix.FixFaceOrientation(shell);
            volume += AbsoluteVolume(fix.Shell());
        }
        return volume;
    } catch (const Standard_Failure&) {
        return -1;
    }
}

bool JunctionPieceFits(int line, int side, const TopoDS_Shape& piece, bool& closes) {
    const double volume = ClosedPieceVolume(piece);
    closes = volume >= 0;
    if (!closes) return false;
    const BodyPiece reference = JunctionReference(line, side);
    return volume >= reference.least && volume <= reference.most;
}

double StubUnionVolume(const Vec3f& node, const std::vector<Vec3f>& directions,
                       const std::vector<double>& lengths, const std::vector<double>& radii) {
    const size_t n = directions.size();
    // An orthonormal frame about each axis.
    std::vector<Vec3f> u(n), v(n);
    for (size_t k = 0; k < n; ++k) {
        const Vec3f& d = directions[k];
        const Vec3f helper = std::fabs(d.x) < 0.9 ? Vec3f(1, 0, 0) : Vec3f(0, 1, 0);
        u[k] = Vec3f(d.y * helper.z - d.z * helper.y, d.z * helper.x - d.x * helper.z,
                     d.x * helper.y - d.y * helper.x);
        u[k].normalize();
        v[k] = Vec3f(d.y * u[k].z - d.z * u[k].y, d.z * u[k].x - d.x * u[k].z,
                     d.x * u[k].y - d.y * u[k].x);
    }
    const auto inside = [&](size_t k, const Vec3f& p) {
        const Vec3f q = p - node;
        const double t = q.dot(directions[k]);
        if (t < 0 || t > lengths[k]) return false;
        return (q - directions[k] * t).lengthSquared() <= radii[k] * radii[k];
    };
    double volume = 0;
    for (size_t k = 0; k < n; ++k) {
        if (lengths[k] <= 0 || radii[k] <= 0) continue;
        double share = 0;
        for (int i = 1; i <= kStubSamples; ++i) {
            // Uniform in the cylinder: along the axis, over the disc's area, round it.
            const double t = lengths[k] * Halton(i, 2);
            const double r = radii[k] * std::sqrt(Halton(i, 3));
            const double a = 2 * M_PI * Halton(i, 5);
            const Vec3f p =
                node + directions[k] * t + u[k] * (r * std::cos(a)) + v[k] * (r * std::sin(a));
            int containing = 1;
            for (size_t o = 0; o < n; ++o)
                if (o != k && lengths[o] > 0 && inside(o, p)) ++containing;
            share += 1.0 / containing;
        }
        volume += M_PI * radii[k] * radii[k] * lengths[k] * share / kStubSamples;
    }
    return volume;
}

int RouteBodyCheck::WorstPiece() const { return FurthestPiece(true); }

int RouteBodyCheck::FurthestPiece(bool offOnly) const {
    int worst = -1;
    double worstShare = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const BodyPiece& p = pieces[k];
        if (offOnly && !p.Off()) continue;
        const double middle = std::max((p.least + p.most) / 2, 1e-12);
        const double share = p.volume < 0 ? HUGE_VAL : std::fabs(p.volume - middle) / middle;
        if (worst < 0 || share > worstShare) worst = static_cast<int>(k), worstShare = share;
    }
    return worst;
}

bool RouteBodyCheck::VolumeDiffersFromPieces() const {
    for (const BodyPiece& piece : pieces)
        if (piece.volume < 0) return false;
    return std::fabs(volume - piecesVolume) > kBodyToPiecesShare * std::max(piecesVolume, 1e-12);
}

RouteBodyCheck CheckRouteBody(int route, const TopoDS_Shape& body) {
    RouteBodyCheck check;
    try {
        MeasureRoute(route, body, check);
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        check.failure = text && *text ? text : failure.DynamicType()->Name();
    }
    return check;
}

}  // namespace pipes_internal
