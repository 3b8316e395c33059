// Healing of loaded shapes: the shape import runs it (after the p-curve repair) so that the
// checks, the display and the surface mesher see each body's faces sewn along shared edges
// and no face of no area. Bodies that are already sound pass through untouched.
#include "geoweave/ShapeHealing.h"

#include <BOPAlgo_Builder.hxx>
#include <BOPAlgo_BuilderFace.hxx>
#include <BOPTools_AlgoTools.hxx>
#include <BOPTools_AlgoTools2D.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <IntTools_Context.hxx>
#include <Precision.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Solid.hxx>
#include <ShapeFix_Wire.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "geoweave/PCurveRepair.h"

namespace {

// The healing tolerance relative to the shape's size: above the gaps that some writers leave
// between faces (half a millionth of the part) and below the shortest edges they write (a few
// millionths), which a larger tolerance would collapse and leave wires open.
constexpr double kTolerancePerDiagonal = 1.0e-6;

// A compound of the given shapes.
TopoDS_Compound MakeCompound(const std::vector<TopoDS_Shape>& shapes) {
    TopoDS_Compound compound;
    TopoDS_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& s : shapes) builder.Add(compound, s);
    return compound;
}

// The edges of shape that bound one face side only (a seam bounds two sides of its face);
// degenerated edges do not count.
int CountFreeEdges(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int count = 0;
    for (int i = 1; i <= faces.Extent(); ++i) {
        if (BRep_Tool::Degenerated(TopoDS::Edge(faces.FindKey(i)))) continue;
        if (faces(i).Extent() == 1) ++count;
    }
    return count;
}

// How far the quick area bound must clear the no-area threshold to settle a face without the
// surface integration: room for the integration's own error and for the quadrature's.
constexpr double kClearMargin = 4.0;

// Gauss-Legendre nodes and weights on [-1, 1], 10 points: exact for polynomials of degree 19,
// which covers r x r' on each span of the splines CAD files write.
constexpr std::array<double, 5> kGaussNodes = {0.1488743389816312, 0.4333953941292472,
                                               0.6794095682990244, 0.8650633666889845,
                                               0.9739065285171717};
constexpr std::array<double, 5> kGaussWeights = {0.2955242247147529, 0.2692667193099963,
                                                 0.2190863625159820, 0.1494513239749601,
                                                 0.0666713443086881};

// One edge's contribution to its face's vector area: 1/2 of the integral of (r - origin) x dr
// along the edge in its direction on the face; *far grows to the largest |r - origin| met.
gp_XYZ EdgeVectorArea(const TopoDS_Edge& edge, const gp_XYZ& origin, double* far) {
    if (BRep_Tool::Degenerated(edge)) return gp_XYZ();
    const BRepAdaptor_Curve curve(edge);
    const int spans = curve.NbIntervals(GeomAbs_CN);
    TColStd_Array1OfReal ends(1, spans + 1);
    curve.Intervals(ends, GeomAbs_CN);
    gp_XYZ sum;
    for (int i = 1; i <= spans; ++i) {
        const double mid = 0.5 * (ends(i) + ends(i + 1)), half = 0.5 * (ends(i + 1) - ends(i));
        for (size_t k = 0; k < kGaussNodes.size(); ++k) {
            for (const double side : {-1.0, 1.0}) {
                gp_Pnt p;
                gp_Vec d;
                curve.D1(mid + side * half * kGaussNodes[k], p, d);
                const gp_XYZ r = p.XYZ() - origin;
                *far = std::fmax(*far, r.Modulus());
                sum += r.Crossed(d.XYZ()) * (kGaussWeights[k] * half);
            }
        }
    }
    return edge.Orientation() == TopAbs_REVERSED ? sum * -0.5 : sum * 0.5;
}

// A lower bound of the face's area from its boundary alone: by Stokes, the boundary's vector
// area is the integral of the unit normal over the face, whose length the area cannot be under.
// The edges' curves stand within their tolerances of the face's true boundary and their ends
// within the vertices' tolerances of one another, so what that could add is taken off. 0 when
// the boundary gives no bound (a closed face, a pole, a curve that cannot be evaluated).
double AreaLowerBound(const TopoDS_Shape& face, const std::vector<double>& lengths) {
    try {
        gp_XYZ vectorArea, origin;
        bool placed = false;
        double far = 0.0, slack = 0.0, gaps = 0.0;
        size_t k = 0;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next(), ++k) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            if (!placed && !BRep_Tool::Degenerated(edge)) {
                const BRepAdaptor_Curve first(edge);
                origin = first.Value(first.FirstParameter()).XYZ();
                placed = true;
            }
            vectorArea += EdgeVectorArea(edge, origin, &far);
            slack += BRep_Tool::Tolerance(edge) * (k < lengths.size() ? lengths[k] : 0.0);
            for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next())
                gaps += BRep_Tool::Tolerance(TopoDS::Vertex(v.Current()));
        }
        return std::fmax(vectorArea.Modulus() - slack - gaps * far, 0.0);
    } catch (const Standard_Failure&) {
        return 0.0;
    }
}

// True when the face is narrower than tolerance on average (twice its area below tolerance x
// its perimeter): a sliver or a face whose edges run over one another. The boundary's area
// bound settles faces clearly wider than that; the surface integration decides the rest. A
// face whose measure fails is left to the checks after the import.
bool HasNoArea(const TopoDS_Shape& face, double tolerance) {
    try {
        std::vector<double> lengths;
        double perimeter = 0.0;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            GProp_GProps length;
            BRepGProp::LinearProperties(e.Current(), length);
            lengths.push_back(std::fabs(length.Mass()));
            perimeter += lengths.back();
        }
        if (2.0 * AreaLowerBound(face, lengths) > kClearMargin * tolerance * perimeter)
            return false;
        GProp_GProps area;
        BRepGProp::SurfaceProperties(face, area);
        return 2.0 * std::fabs(area.Mass()) <= tolerance * perimeter;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// The bodies of a shape as the import takes them, sorted by whether they need healing.
struct Bodies {
    std::vector<TopoDS_Shape> sound;    // closed, no face of no area: kept as they are
    std::vector<TopoDS_Shape> faces;    // the faces of the others, to sew
    std::vector<TopoDS_Shape> noArea;   // their faces of no area, left out
    std::vector<TopoDS_Shape> strands;  // wires, edges and vertices outside every face
    int solidsToSew = 0;                // solids among the bodies whose faces are sewn
};

// Files body under sound, or its faces under faces and noArea. Loose faces (`loose`) are
// never sound as they are: even when they close up, only sewing makes them a solid.
void SortBody(const TopoDS_Shape& body, double tolerance, Bodies& bodies, bool loose = false) {
    std::vector<TopoDS_Shape> faces, noArea;
    TopTools_IndexedMapOfShape seen;
    for (TopExp_Explorer f(body, TopAbs_FACE); f.More(); f.Next()) {
        if (seen.Contains(f.Current())) continue;
        seen.Add(f.Current());
        (HasNoArea(f.Current(), tolerance) ? noArea : faces).push_back(f.Current());
    }
    if (faces.empty() && noArea.empty()) return;
    if (!loose && noArea.empty() && CountFreeEdges(body) == 0) {
        bodies.sound.push_back(body);
        return;
    }
    if (body.ShapeType() == TopAbs_SOLID) ++bodies.solidsToSew;
    bodies.faces.insert(bodies.faces.end(), faces.begin(), faces.end());
    bodies.noArea.insert(bodies.noArea.end(), noArea.begin(), noArea.end());
}

// Solids, then shells outside solids, then the faces outside shells as one body.
Bodies SortBodies(const TopoDS_Shape& shape, double tolerance) {
    Bodies bodies;
    for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next()) {
        SortBody(s.Current(), tolerance, bodies);
    }
    for (TopExp_Explorer s(shape, TopAbs_SHELL, TopAbs_SOLID); s.More(); s.Next()) {
        SortBody(s.Current(), tolerance, bodies);
    }
    std::vector<TopoDS_Shape> loose;
    for (TopExp_Explorer f(shape, TopAbs_FACE, TopAbs_SHELL); f.More(); f.Next()) {
        loose.push_back(f.Current());
    }
    if (!loose.empty()) SortBody(MakeCompound(loose), tolerance, bodies, true);
    for (TopExp_Explorer w(shape, TopAbs_WIRE, TopAbs_FACE); w.More(); w.Next()) {
        bodies.strands.push_back(w.Current());
    }
    for (TopExp_Explorer e(shape, TopAbs_EDGE, TopAbs_WIRE); e.More(); e.Next()) {
        bodies.strands.push_back(e.Current());
    }
    for (TopExp_Explorer v(shape, TopAbs_VERTEX, TopAbs_EDGE); v.More(); v.Next()) {
        bodies.strands.push_back(v.Current());
    }
    return bodies;
}

// Sews faces within tolerance; each closed shell becomes a solid (outward), the rest stays.
std::vector<TopoDS_Shape> Sew(const std::vector<TopoDS_Shape>& faces, double tolerance) {
    std::vector<TopoDS_Shape> pieces;
    if (faces.empty()) return pieces;
    // Sewing, small edges and faces made degenerate, edges cut where they meet partly,
    // manifold only.
    BRepBuilderAPI_Sewing sewing(tolerance, true, true, true, false);
    for (const TopoDS_Shape& f : faces) sewing.Add(f);
    sewing.Perform();
    const TopoDS_Shape sewn = sewing.SewedShape();
    if (sewn.IsNull()) return pieces;
    for (TopExp_Explorer s(sewn, TopAbs_SHELL); s.More(); s.Next()) {
        const TopoDS_Shell& shell = TopoDS::Shell(s.Current());
        if (CountFreeEdges(shell) == 0) {
            ShapeFix_Solid fix;
            const TopoDS_Solid solid = fix.SolidFromShell(shell);
            pieces.push_back(solid.IsNull() ? TopoDS_Shape(shell) : TopoDS_Shape(solid));
        } else {
            pieces.push_back(shell);
        }
    }
    for (TopExp_Explorer f(sewn, TopAbs_FACE, TopAbs_SHELL); f.More(); f.Next()) {
        pieces.push_back(f.Current());
    }
    return pieces;
}

// Closes the corners of face whose edges meet in space but whose p-curves stop short of each
// other (the face mend leaves those unless asked): each such wire is replaced in context.
void CloseLackingCorners(const TopoDS_Face& face, const Handle(ShapeBuild_ReShape)& context) {
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
        const TopoDS_Wire& wire = TopoDS::Wire(w.Current());
        ShapeFix_Wire fix(wire, face, BRep_Tool::Tolerance(face));
        fix.SetContext(context);
        fix.ModifyTopologyMode() = Standard_False;
        if (fix.FixLacking(Standard_True)) context->Replace(wire, fix.Wire());
    }
}

// Inner points of an edge tested against another edge, and how many of them must lie on it
// for the two to run along one another rather than touch at a point.
constexpr int kAlongSamples = 9;
constexpr int kAlongHits = 3;

// True when edge a runs along edge b within tolerance over a stretch: at least kAlongHits of
// a's inner points lie on b.
bool RunsAlong(const TopoDS_Edge& a, const TopoDS_Edge& b, double tolerance) {
    double fa = 0.0, la = 0.0, fb = 0.0, lb = 0.0;
    const Handle(Geom_Curve) ca = BRep_Tool::Curve(a, fa, la);
    const Handle(Geom_Curve) cb = BRep_Tool::Curve(b, fb, lb);
    if (ca.IsNull() || cb.IsNull()) return false;
    int hits = 0;
    for (int i = 1; i <= kAlongSamples; ++i) {
        const gp_Pnt p = ca->Value(fa + (la - fa) * i / (kAlongSamples + 1));
        GeomAPI_ProjectPointOnCurve projection(p, cb, fb, lb);
        if (projection.NbPoints() > 0 && projection.LowerDistance() <= tolerance &&
            ++hits >= kAlongHits) {
            return true;
        }
    }
    return false;
}

// True when two edges of face run along one another: its wire goes out and back along one
// line, a bridge of no width between parts of the region it bounds.
bool HasBridge(const TopoDS_Face& face, double tolerance) {
    std::vector<TopoDS_Edge> edges;
    std::vector<Bnd_Box> boxes;
    TopTools_IndexedMapOfShape seen;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (BRep_Tool::Degenerated(edge) || seen.Contains(edge)) continue;
        seen.Add(edge);
        Bnd_Box box;
        BRepBndLib::Add(edge, box, false);
        box.Enlarge(tolerance);
        edges.push_back(edge);
        boxes.push_back(box);
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            if (boxes[i].IsOut(boxes[j])) continue;
            if (RunsAlong(edges[i], edges[j], tolerance) ||
                RunsAlong(edges[j], edges[i], tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// The faces that face bounds without its bridges: its edges are split where they run along
// one another (the general fuse at tolerance makes each doubled stretch one edge), the
// stretches the wires run both ways are left out, and the rest is built into faces on the
// face's surface. Empty when that fails or the area changes by more than the bridges held.
std::vector<TopoDS_Shape> FacesWithoutBridges(const TopoDS_Face& face, double tolerance) {
    TopoDS_Face forward = face;
    forward.Orientation(TopAbs_FORWARD);
    // 1. Split the face's edges against each other.
    BOPAlgo_Builder fuse;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(forward, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) fuse.AddArgument(edges(i));
    fuse.SetFuzzyValue(tolerance);
    fuse.SetRunParallel(false);
    fuse.Perform();
    if (fuse.HasErrors()) return {};

    // 2. The splits in the wires' directions, each with the edge it came from.
    const Handle(IntTools_Context) context = fuse.Context();
    std::vector<std::pair<TopoDS_Edge, TopoDS_Edge>> splits;  // split, original
    for (TopExp_Explorer e(forward, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        const TopTools_ListOfShape& pieces = fuse.Modified(edge);
        if (pieces.IsEmpty()) {
            splits.emplace_back(edge, edge);
            continue;
        }
        for (const TopoDS_Shape& piece : pieces) {
            TopoDS_Edge split = TopoDS::Edge(piece);
            if (BOPTools_AlgoTools::IsSplitToReverse(split, edge, context)) split.Reverse();
            splits.emplace_back(split, edge);
        }
    }

    // 3. Leave out the splits run both ways by two different edges (a seam is one edge run
    // both ways and stays); a split run twice the same way makes no region.
    std::vector<bool> bridge(splits.size(), false);
    for (size_t i = 0; i < splits.size(); ++i) {
        for (size_t j = i + 1; j < splits.size(); ++j) {
            if (!splits[i].first.IsSame(splits[j].first) ||
                splits[i].second.IsSame(splits[j].second)) {
                continue;
            }
            if (splits[i].first.Orientation() == splits[j].first.Orientation()) return {};
            bridge[i] = bridge[j] = true;
        }
    }
    TopTools_ListOfShape kept;
    for (size_t i = 0; i < splits.size(); ++i) {
        if (bridge[i]) continue;
        BOPTools_AlgoTools2D::BuildPCurveForEdgeOnFace(splits[i].first, forward, context);
        kept.Append(splits[i].first);
    }
    if (kept.Extent() == static_cast<int>(splits.size())) return {};

    // 4. The regions the rest bounds, oriented as the face; the bridges had no area.
    BOPAlgo_BuilderFace build;
    build.SetFace(forward);
    build.SetShapes(kept);
    build.SetContext(context);
    build.Perform();
    if (build.HasErrors() || build.Areas().IsEmpty()) return {};
    std::vector<TopoDS_Shape> faces;
    for (const TopoDS_Shape& region : build.Areas()) {
        faces.push_back(face.Orientation() == TopAbs_REVERSED ? region.Reversed() : region);
    }
    // A bridge the file wrote as two edges a little apart enclosed a strip up to the
    // tolerance wide: the area may change by that much along the boundary, no more.
    GProp_GProps before, after, boundary;
    BRepGProp::SurfaceProperties(face, before);
    BRepGProp::SurfaceProperties(MakeCompound(faces), after);
    BRepGProp::LinearProperties(face, boundary);
    if (std::fabs(after.Mass() - before.Mass()) > tolerance * boundary.Mass()) return {};
    return faces;
}

// The signed volume a closed shell encloses, positive when its faces point outward.
double EnclosedVolume(const TopoDS_Shape& shell) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shell, props);
    return props.Mass();
}

// The shell (as its solid holds it) with its bridged faces replaced by the regions they bound
// and its faces sewn again, so that the faces on the two sides of a bridge meet along one
// edge; null when no face had a bridge or unless that makes one closed, valid shell. The new
// shell faces the way the old one did (out of its solid, or into a void).
TopoDS_Shape ShellWithoutBridges(const TopoDS_Shape& shell, double tolerance, int* facesMended) {
    std::vector<TopoDS_Shape> faces;
    TopTools_IndexedMapOfShape seen;
    int mended = 0;
    for (TopExp_Explorer f(shell, TopAbs_FACE); f.More(); f.Next()) {
        if (seen.Contains(f.Current())) continue;
        seen.Add(f.Current());
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        std::vector<TopoDS_Shape> regions;
        if (HasBridge(face, tolerance)) regions = FacesWithoutBridges(face, tolerance);
        if (regions.empty()) {
            faces.push_back(face);
        } else {
            faces.insert(faces.end(), regions.begin(), regions.end());
            ++mended;
        }
    }
    if (mended == 0) return TopoDS_Shape();
    const std::vector<TopoDS_Shape> sewn = Sew(faces, tolerance);
    if (sewn.size() != 1 || sewn.front().ShapeType() != TopAbs_SOLID ||
        CountFreeEdges(sewn.front()) != 0 || !BRepCheck_Analyzer(sewn.front()).IsValid()) {
        return TopoDS_Shape();
    }
    TopExp_Explorer outward(sewn.front(), TopAbs_SHELL);
    TopoDS_Shape result = outward.Current();
    outward.Next();
    if (outward.More()) return TopoDS_Shape();
    if (EnclosedVolume(shell) < 0.0) result.Reverse();
    *facesMended += mended;
    return result;
}

// The pairs of edges of solid that join the same two vertices and are both shorter than
// tolerance: a pinch where one wire touches another (a hole touching its face's outer wire)
// written as two edges of no length instead of one shared vertex. A vertex in two pairs
// leaves the second out.
std::vector<std::pair<TopoDS_Edge, TopoDS_Edge>> ShortEdgePairs(const TopoDS_Shape& solid,
                                                                double tolerance) {
    TopTools_IndexedMapOfShape vertices, edges;
    TopExp::MapShapes(solid, TopAbs_VERTEX, vertices);
    TopExp::MapShapes(solid, TopAbs_EDGE, edges);
    std::map<std::pair<int, int>, std::vector<TopoDS_Edge>> byEnds;
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        if (BRep_Tool::Degenerated(edge)) continue;
        TopoDS_Vertex a, b;
        TopExp::Vertices(edge, a, b);
        if (a.IsNull() || b.IsNull() || a.IsSame(b)) continue;
        if (BRep_Tool::Pnt(a).Distance(BRep_Tool::Pnt(b)) >= tolerance) continue;
        GProp_GProps length;
        BRepGProp::LinearProperties(edge, length);
        if (std::fabs(length.Mass()) >= tolerance) continue;
        const int ia = vertices.FindIndex(a), ib = vertices.FindIndex(b);
        byEnds[{std::min(ia, ib), std::max(ia, ib)}].push_back(edge);
    }
    std::vector<std::pair<TopoDS_Edge, TopoDS_Edge>> pairs;
    std::set<int> used;
    for (const auto& [ends, list] : byEnds) {
        if (list.size() != 2 || used.count(ends.first) || used.count(ends.second)) continue;
        used.insert(ends.first);
        used.insert(ends.second);
        pairs.emplace_back(list[0], list[1]);
    }
    return pairs;
}

// The solid with each short edge pair taken out and its two vertices made one, so that the
// wires touch at that vertex; null when there is no pair, or unless the result is one valid
// solid with no free edge.
TopoDS_Shape SolidWithoutShortEdgePairs(const TopoDS_Shape& solid, double tolerance,
                                        int* pairsMerged) {
    const auto pairs = ShortEdgePairs(solid, tolerance);
    if (pairs.empty()) return TopoDS_Shape();
    Handle(ShapeBuild_ReShape) context = new ShapeBuild_ReShape();
    BRep_Builder builder;
    for (const auto& [first, second] : pairs) {
        TopoDS_Vertex a, b;
        TopExp::Vertices(first, a, b);
        const gp_Pnt pa = BRep_Tool::Pnt(a), pb = BRep_Tool::Pnt(b);
        // Halfway, wide enough to hold both old vertices' spheres and the edge ends in them.
        TopoDS_Vertex merged;
        builder.MakeVertex(
            merged, gp_Pnt((pa.XYZ() + pb.XYZ()) * 0.5),
            std::fmax(BRep_Tool::Tolerance(a), BRep_Tool::Tolerance(b)) + 0.5 * pa.Distance(pb));
        context->Replace(a.Oriented(TopAbs_FORWARD), merged.Oriented(TopAbs_FORWARD));
        context->Replace(b.Oriented(TopAbs_FORWARD), merged.Oriented(TopAbs_FORWARD));
        context->Remove(first);
        context->Remove(second);
    }
    const TopoDS_Shape result = context->Apply(solid);
    int solids = 0;
    for (TopExp_Explorer s(result, TopAbs_SOLID); s.More(); s.Next()) ++solids;
    if (solids != 1 || CountFreeEdges(result) != 0 || !BRepCheck_Analyzer(result).IsValid())
        return TopoDS_Shape();
    *pairsMerged += static_cast<int>(pairs.size());
    return result;
}

// Runs `mend` on each solid of shape at the shape's healing tolerance, collecting what it
// replaces in one context; shape itself when nothing was mended or Open CASCADE failed.
// `mended`, when given, is the count the mends added up.
template <class Mend>
TopoDS_Shape MendSolids(const TopoDS_Shape& shape, int* mended, Mend mend) {
    if (mended) *mended = 0;
    if (shape.IsNull()) return shape;
    const double tolerance = ShapeHealingTolerance(shape);
    Handle(ShapeBuild_ReShape) context = new ShapeBuild_ReShape();
    int count = 0;
    try {
        for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next())
            mend(s.Current(), tolerance, &count, context);
    } catch (const Standard_Failure&) {
        return shape;
    }
    if (count == 0) return shape;
    if (mended) *mended = count;
    return context->Apply(shape);
}

}  // namespace

double ShapeHealingTolerance(const TopoDS_Shape& shape) {
    Bnd_Box box;
    if (!shape.IsNull()) BRepBndLib::Add(shape, box, false);
    const double diagonal = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
    return std::fmax(diagonal * kTolerancePerDiagonal, Precision::Confusion());
}

TopoDS_Shape HealShape(const TopoDS_Shape& shape, ShapeHealingReport* report) {
    ShapeHealingReport done;
    if (report) *report = done;
    if (shape.IsNull()) return shape;
    // 1. Sort the bodies; when every one is sound the shape passes through as it is.
    const double tolerance = ShapeHealingTolerance(shape);
    const Bodies bodies = SortBodies(shape, tolerance);
    if (bodies.faces.empty() && bodies.noArea.empty()) return shape;
    done.tolerance = tolerance;
    done.facesRemoved = static_cast<int>(bodies.noArea.size());
    done.facesSewn = static_cast<int>(bodies.faces.size());

    // 2. Sew what is left of the other bodies.
    std::vector<TopoDS_Shape> given = bodies.faces;
    given.insert(given.end(), bodies.noArea.begin(), bodies.noArea.end());
    const TopoDS_Compound before = MakeCompound(given);
    done.freeEdgesBefore = done.freeEdgesAfter = CountFreeEdges(before);
    std::vector<TopoDS_Shape> healed;
    try {
        healed = Sew(bodies.faces, tolerance);
    } catch (const Standard_Failure&) {
        if (report) *report = done;
        return shape;
    }

    // 3. Keep the healing only when it mends something (a face of no area gone, fewer free
    // edges, or faces that close up made a solid) and spoils nothing: no more free edges,
    // valid where the bodies were.
    const TopoDS_Compound after = MakeCompound(healed);
    const int freeAfter = CountFreeEdges(after);
    int solidsAfter = 0;
    for (TopExp_Explorer s(after, TopAbs_SOLID); s.More(); s.Next()) ++solidsAfter;
    const bool mended = done.facesRemoved > 0 || freeAfter < done.freeEdgesBefore ||
                        solidsAfter > bodies.solidsToSew;
    if (!mended || freeAfter > done.freeEdgesBefore ||
        (!BRepCheck_Analyzer(after).IsValid() && BRepCheck_Analyzer(before).IsValid())) {
        if (report) *report = done;
        return shape;
    }
    done.freeEdgesAfter = freeAfter;
    done.kept = true;
    if (report) *report = done;
    std::vector<TopoDS_Shape> all = bodies.sound;
    all.insert(all.end(), healed.begin(), healed.end());
    all.insert(all.end(), bodies.strands.begin(), bodies.strands.end());
    return MakeCompound(all);
}

TopoDS_Shape CloseFaceWires(const TopoDS_Shape& shape, int* facesMended) {
    if (facesMended) *facesMended = 0;
    if (shape.IsNull()) return shape;
    try {
        if (BRepCheck_Analyzer(shape, true).IsValid()) return shape;
        // One context for all faces, so that an edge two faces share is replaced once.
        Handle(ShapeBuild_ReShape) context = new ShapeBuild_ReShape();
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        int mended = 0, broken = 0;
        for (int f = 1; f <= faces.Extent(); ++f) {
            const TopoDS_Face& face = TopoDS::Face(faces(f));
            if (BRepCheck_Analyzer(face, true).IsValid()) continue;
            ++broken;
            ShapeFix_Face fix(face);
            fix.SetContext(context);
            fix.SetPrecision(BRep_Tool::Tolerance(face));
            // The general face mend first (p-curves shifted by a period, wires out of order),
            // without new edges or splits.
            fix.FixWireTool()->ModifyTopologyMode() = Standard_False;
            fix.Perform();
            if (!BRepCheck_Analyzer(context->Apply(face), true).IsValid()) {
                CloseLackingCorners(TopoDS::Face(context->Apply(face)), context);
            }
            if (BRepCheck_Analyzer(context->Apply(face), true).IsValid()) ++mended;
        }
        if (mended == 0) return shape;
        const TopoDS_Shape result = context->Apply(shape);
        // Kept only when no face went missing, no edge came free and the check passes on
        // fewer broken faces than before.
        TopTools_IndexedMapOfShape after;
        TopExp::MapShapes(result, TopAbs_FACE, after);
        if (after.Extent() != faces.Extent() || CountFreeEdges(result) > CountFreeEdges(shape))
            return shape;
        int brokenAfter = 0;
        for (int f = 1; f <= after.Extent(); ++f)
            if (!BRepCheck_Analyzer(after(f), true).IsValid()) ++brokenAfter;
        if (brokenAfter >= broken) return shape;
        if (facesMended) *facesMended = broken - brokenAfter;
        return result;
    } catch (const Standard_Failure&) {
        return shape;
    }
}

TopoDS_Shape RemoveWireBridges(const TopoDS_Shape& shape, int* facesMended) {
    return MendSolids(shape, facesMended,
                      [](const TopoDS_Shape& solid, double tolerance, int* count,
                         const Handle(ShapeBuild_ReShape)& context) {
                          for (TopExp_Explorer h(solid, TopAbs_SHELL); h.More(); h.Next()) {
                              const TopoDS_Shape mended =
                                  ShellWithoutBridges(h.Current(), tolerance, count);
                              if (!mended.IsNull()) context->Replace(h.Current(), mended);
                          }
                      });
}

TopoDS_Shape MergeShortEdgePairs(const TopoDS_Shape& shape, int* pairsMerged) {
    return MendSolids(shape, pairsMerged,
                      [](const TopoDS_Shape& solid, double tolerance, int* count,
                         const Handle(ShapeBuild_ReShape)& context) {
                          const TopoDS_Shape mended =
                              SolidWithoutShortEdgePairs(solid, tolerance, count);
                          if (!mended.IsNull()) context->Replace(solid, mended);
                      });
}

TopoDS_Shape RepairLoadedShape(const TopoDS_Shape& shape) {
    if (shape.IsNull()) return shape;
    StorePlanePCurves(shape);
    RepairPCurves(shape);
    return HealShape(RemoveWireBridges(MergeShortEdgePairs(CloseFaceWires(shape))));
}
