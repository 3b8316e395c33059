// Where straight chords between section-ring points, or the edges of one route shell, cross the
// faces of object shapes and route shells; crossings are collected as ProfilePt records, and
// required points of the surface mesher are placed on route shell faces at them.
#include "pipes/internal/CurveSurfaceIntersections.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeSegment.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAPI_IntCS.hxx>
#include <Geom_Surface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/GtsSurfaceUtilities.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteShells.h"
#include "trellis/Progress.h"

// Two stages are joined here by ProfilePt records. The first numbers a shape's faces, drops pairs
// by bounding box and, where asked, by CrossingFaceTable, and keeps the points that Crossings
// finds; a ring chord that finds none can be tried again on a GTS mesh, whose hits go to
// TriangleHitTable and not to the caller's array. The second projects recorded points onto route
// shell faces and appends them to FacetorRestrictPtTable. A SecondFace of -1 tells chord records
// from edge records and so decides which placer takes them. The kind placer also needs the Used
// flag that an earlier placer sets.
CArray<ProfilePt> TriangleHitTable;

namespace {

// The step of 180 to the opposite ring point is half of this number, and the log texts spell out
// 360, so they have to change together.
constexpr int kRingPoints = 360;

// A box as (xmin, ymin, zmin, xmax, ymax, zmax).
using Box6 = std::array<double, 6>;

// The box is taken from the geometry and not from a stored triangulation, so it does not depend on
// whether the shape was meshed. Bnd_Box::Get includes the box's gap, which leaves it slightly
// larger than the shape.
Box6 BoxOf(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, false);
    Box6 b{};
    if (box.IsVoid()) return {1, 1, 1, -1, -1, -1};  // overlaps nothing
    box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    return b;
}

Box6 BoxOfPoints(const gp_Pnt& a, const gp_Pnt& b) {
    return {std::min(a.X(), b.X()), std::min(a.Y(), b.Y()), std::min(a.Z(), b.Z()),
            std::max(a.X(), b.X()), std::max(a.Y(), b.Y()), std::max(a.Z(), b.Z())};
}

bool Overlap(const Box6& a, const Box6& b) {
    return COCCGeometry().CheckBoxOverlap(a[0], a[1], a[2], a[3], a[4], a[5], b[0], b[1], b[2],
                                          b[3], b[4], b[5]);
}

// The crossings of a bounded curve with a face: points of the curve and the face's surface
// whose surface parameters lie within the face's (u, v) bounds and whose curve parameter lies
// within the curve's range, bounds included (within parameter confusion).
std::vector<gp_Pnt> Crossings(const Handle(Geom_Curve) & curve, const TopoDS_Face& face) {
    // BRep_Tool::Surface gives the underlying surface, which can reach far beyond the face, so
    // hits are filtered by parameter afterwards. The curve range is checked in the same way. Only
    // isolated points are read: a stretch where the curve lies in the surface is reported by
    // GeomAPI_IntCS as a segment and adds nothing. A null curve or surface, or an intersection
    // that is not done, gives an empty list.
    std::vector<gp_Pnt> out;
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (curve.IsNull() || surface.IsNull()) return out;
    double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    GeomAPI_IntCS intersection(curve, surface);
    if (!intersection.IsDone()) return out;
    const double slack = Precision::PConfusion();
    const double w0 = curve->FirstParameter(), w1 = curve->LastParameter();
    for (int k = 1; k <= intersection.NbPoints(); ++k) {
        double u = 0.0, v = 0.0, w = 0.0;
        intersection.Parameters(k, u, v, w);
        if (u < u0 - slack || u > u1 + slack || v < v0 - slack || v > v1 + slack ||
            w < w0 - slack || w > w1 + slack)
            continue;
        out.push_back(intersection.Point(k));
    }
    return out;
}

// The first pair names the face that was hit, the second where the curve came from.
// CrossShellEdges stores a shell and a face number there; chords store their code as the second
// shape and -1 as the second face, and the placers tell the two sorts apart by that -1.
ProfilePt Record(const gp_Pnt& p, int firstShape, int firstFace, int secondShape, int secondFace) {
    ProfilePt r;
    r.x = p.X(), r.y = p.Y(), r.z = p.Z();
    r.FirstShape = firstShape, r.FirstFace = firstFace;
    r.SecondShape = secondShape, r.SecondFace = secondFace;
    return r;
}

void Log(const std::string& line) { WriteLogToFCPFromView(CString(line.c_str())); }

// The faces of a shape in explorer order with their boxes.
struct NumberedFaces {
    // Entry i of both vectors belongs to face number i + 1. CrossingFaceTable, the records and the
    // required points use these 1-based numbers, so changing the explorer order or skipping a face
    // here would shift them.
    std::vector<TopoDS_Face> faces;
    std::vector<Box6> boxes;
    explicit NumberedFaces(const TopoDS_Shape& shape) {
        for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
            faces.push_back(TopoDS::Face(f.Current()));
            boxes.push_back(BoxOf(f.Current()));
        }
    }
};

// The chord between two points crossed with the faces that pass `listedWith` (a shape index
// whose pairs CrossingFaceTable must list; -1 for every face). Crossings are appended as
// (point, shape, face, code, -1) once the whole chord is through; an Open CASCADE failure
// drops the chord. Returns the number appended, -1 for a failed chord.
int CrossChord(const gp_Pnt& a, const gp_Pnt& b, const NumberedFaces& faces, int shape,
               int listedWith, uint32_t code, CArray<ProfilePt>& out) {
    // Hits are gathered locally and copied at the end, so a failure at a later face cannot leave
    // half a chord's points in the caller's array.
    std::vector<ProfilePt> found;
    try {
        // GC_MakeSegment makes no segment from coincident points, so such a chord counts as having
        // no crossing rather than as a failure.
        if (a.Distance(b) <= Precision::Confusion()) return 0;
        Handle(Geom_TrimmedCurve) chord = GC_MakeSegment(a, b).Value();
        const Box6 box = BoxOfPoints(a, b);
        for (size_t i = 0; i < faces.faces.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            if (!Overlap(box, faces.boxes[i])) continue;
            if (listedWith >= 0 && !CrossingFaceTable.Contains(number, listedWith)) continue;
            for (const gp_Pnt& p : Crossings(chord, faces.faces[i]))
                found.push_back(Record(p, shape, number, static_cast<int32_t>(code), -1));
        }
    } catch (const Standard_Failure& failure) {
        Log(std::string("Chord intersection: a chord left out: ") + failure.GetMessageString());
        return -1;
    }
    for (const ProfilePt& r : found) out.Add(r);
    return static_cast<int>(found.size());
}

// The text in `where` names the calling operation in the log. An index of -1 is refused like one
// past the end, so callers can pass a record's shape field without checking it first.
bool ShellIndexValid(int shell, const char* where) {
    if (shell >= 0 && shell < RouteShellTable.GetSize()) return true;
    Log(std::string(where) + ": route shell " + std::to_string(shell) + " outside 0.." +
        std::to_string(RouteShellTable.GetSize() - 1) + "; nothing intersected");
    return false;
}

gp_Pnt RingPoint(const VolumnLinesPt3d& p) { return gp_Pnt(p.x, p.y, p.z); }

// The edges of every face of `edgesOf` against the faces of `faces` (those listed with
// `listedWith`, or all when -1): (point, facesShape, face, edgesShape, the edge's face).
void CrossShellEdges(const TopoDS_Shape& edgesOf, int edgesShape, const NumberedFaces& faces,
                     int facesShape, int listedWith, CArray<ProfilePt>& out) {
    // The face number rises before the edges are walked, so the first face is 1. An edge shared by
    // two faces is visited once under each: if faces 2 and 3 share an edge that crosses face 5,
    // two records result, one with second face 2 and one with 3.
    int faceNumber = 0;
    for (TopExp_Explorer f(edgesOf, TopAbs_FACE); f.More(); f.Next()) {
        ++faceNumber;
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
            std::vector<ProfilePt> found;
            try {
                const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
                // A degenerated edge, such as the pole of a sphere, has no 3D curve to intersect.
                if (BRep_Tool::Degenerated(edge)) continue;
                double first = 0.0, last = 0.0;
                Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
                if (curve.IsNull()) continue;
                // Trimming to the edge's range makes FirstParameter and LastParameter in Crossings
                // the ends of the edge and not those of the whole underlying curve.
                Handle(Geom_TrimmedCurve) bounded = new Geom_TrimmedCurve(curve, first, last);
                const Box6 box = BoxOf(edge);
                for (size_t i = 0; i < faces.faces.size(); ++i) {
                    const int number = static_cast<int>(i) + 1;
                    if (!Overlap(box, faces.boxes[i])) continue;
                    if (listedWith >= 0 && !CrossingFaceTable.Contains(number, listedWith))
                        continue;
                    for (const gp_Pnt& p : Crossings(bounded, faces.faces[i]))
                        found.push_back(Record(p, facesShape, number, edgesShape, faceNumber));
                }
            } catch (const Standard_Failure& failure) {
                Log(std::string("Shell intersection: an edge left out: ") +
                    failure.GetMessageString());
                continue;
            }
            for (const ProfilePt& r : found) out.Add(r);
        }
    }
}

}  // namespace

// A callback for gts_surface_foreach_face; it returns 0 on each path because another value would
// stop the walk. It works on triangles that have both marked and unmarked vertices, so the vertex
// marks must be set beforehand: with marks on, on, off two edges are mixed and the triangle is
// tested, with three equal marks it is skipped. The triangle becomes a planar face so that
// Crossings can be reused.
gint IntersectChordWithGtsTriangle(gpointer triangle, gpointer data) {
    const auto* chord = static_cast<const ChordData*>(data);
    GtsTriangle* t = GTS_TRIANGLE(triangle);
    bool mixed = false;
    for (GtsEdge* e : {t->e1, t->e2, t->e3})
        mixed |= IsGtsMarked(GTS_SEGMENT(e)->v1) != IsGtsMarked(GTS_SEGMENT(e)->v2);
    if (!mixed) return 0;
    GtsVertex *a, *b, *c;
    gts_triangle_vertices(t, &a, &b, &c);
    gp_Pnt p[3];
    GtsVertex* v[3] = {a, b, c};
    for (int k = 0; k < 3; ++k)
        p[k] = gp_Pnt(GTS_POINT(v[k])->x, GTS_POINT(v[k])->y, GTS_POINT(v[k])->z);
    // The box of two corners is widened by the third. Coord counts from 1, hence c3 + 1, while the
    // box holds the minima at 0 to 2 and the maxima at 3 to 5.
    Box6 box = BoxOfPoints(p[0], p[1]);
    for (int c3 = 0; c3 < 3; ++c3) {
        box[c3] = std::min(box[c3], p[2].Coord(c3 + 1));
        box[c3 + 3] = std::max(box[c3 + 3], p[2].Coord(c3 + 1));
    }
    const Box6 chordBox = {chord->Box[0], chord->Box[1], chord->Box[2],
                           chord->Box[3], chord->Box[4], chord->Box[5]};
    if (!Overlap(box, chordBox)) return 0;
    std::vector<gp_Pnt> found;
    try {
        BRepBuilderAPI_MakePolygon polygon(p[0], p[1], p[2], true);
        if (!polygon.IsDone()) return 0;
        BRepBuilderAPI_MakeFace face(polygon.Wire(), true);
        if (!face.IsDone()) return 0;
        const gp_Pnt s(chord->Start[0], chord->Start[1], chord->Start[2]);
        const gp_Pnt e(chord->End[0], chord->End[1], chord->End[2]);
        if (s.Distance(e) <= Precision::Confusion()) return 0;
        found = Crossings(GC_MakeSegment(s, e).Value(), face.Face());
    } catch (const Standard_Failure&) {
        return 0;
    }
    // The first face is -1 because a mesh triangle is not matched to a numbered shell face here.
    // AddRestrictPointsOnSingleHitShellFace reads that value as permission to try each face of the
    // shell.
    for (const gp_Pnt& q : found)
        TriangleHitTable.Add(Record(q, chord->Shell, -1, static_cast<int32_t>(chord->Code), -1));
    return 0;
}

// Crosses the lines between opposite ring points with those faces of the object that
// CrossingFaceTable lists under the object's index, so that table must be filled first. Ring
// points beyond the first 360 are ignored.
void COCCGeometry::IntersectRingDiametersWithObjectFaces(CArray<VolumnLinesPt3d>& ring,
                                                         unsigned int code, int object,
                                                         CArray<ProfilePt>& out) {
    if (object < 0 || object >= kLegacySlotCount) {
        Log("Ring diameters: object " + std::to_string(object) + " outside 0.." +
            std::to_string(kLegacySlotCount - 1) + "; nothing intersected");
        return;
    }
    if (ring.GetSize() < kRingPoints) {
        Log("Ring diameters: a ring of " + std::to_string(ring.GetSize()) +
            " points, 360 expected; nothing intersected");
        return;
    }
    const NumberedFaces faces(LegacyObjectSlots[object].Shape);
    for (int i = 0; i < kRingPoints; ++i) {
        // Point 10 pairs with 190, and point 200 wraps round to 20. Since 190 also pairs with 10,
        // a diameter is run once from each end.
        const int opposite = i + 180 < kRingPoints ? i + 180 : i - 180;
        CrossChord(RingPoint(ring[i]), RingPoint(ring[opposite]), faces, object, object, code, out);
    }
}

// Joins each point of the second ring to its nearest point on the first and crosses that chord
// with the shell faces listed under `shell`. The first ring needs 360 points, while the second may
// have any length. Exact hits go to `out`; hits on the optional mesh go to TriangleHitTable.
void COCCGeometry::IntersectRingChordsWithShellFaces(CArray<VolumnLinesPt3d>& first,
                                                     CArray<VolumnLinesPt3d>& second,
                                                     unsigned int code, int shell,
                                                     GtsSurface* surface, CArray<ProfilePt>& out) {
    if (!ShellIndexValid(shell, "Ring chords")) return;
    if (first.GetSize() < kRingPoints) {
        Log("Ring chords: a first ring of " + std::to_string(first.GetSize()) +
            " points, 360 expected; nothing intersected");
        return;
    }
    // The samples serve only to find the index of the nearest point; the chord itself is drawn
    // between the original ring coordinates. Sample i must therefore stay ring point i.
    std::vector<Vec3f> samples;
    for (int i = 0; i < kRingPoints; ++i) samples.emplace_back(first[i].x, first[i].y, first[i].z);
    ANNTree* tree = ANNTtool::MakeAnnTool(samples);
    const NumberedFaces faces(RouteShellTable[shell]);
    for (int j = 0; j < second.GetSize(); ++j) {
        const gp_Pnt q = RingPoint(second[j]);
        int nearest = -1;
        ANNTtool::AnnSearchClosedis(tree, Vec3f(q.X(), q.Y(), q.Z()), nearest);
        if (nearest < 0) continue;
        const gp_Pnt p = RingPoint(first[nearest]);
        // The mesh is tried only when the exact faces gave 0 crossings. A failed chord returns -1,
        // which also differs from 0, so it is dropped and not retried on the triangles.
        if (CrossChord(q, p, faces, shell, shell, code, out) != 0 || surface == nullptr) continue;
        ChordData chord;
        chord.Start[0] = q.X(), chord.Start[1] = q.Y(), chord.Start[2] = q.Z();
        chord.End[0] = p.X(), chord.End[1] = p.Y(), chord.End[2] = p.Z();
        chord.Shell = shell;
        chord.Code = code;
        const Box6 box = BoxOfPoints(q, p);
        std::copy(box.begin(), box.end(), chord.Box);
        gts_surface_foreach_face(surface, IntersectChordWithGtsTriangle, &chord);
    }
    // The tree is released at this one place, so a return added inside the loop above would leak
    // it.
    ANNTtool::DestroyANNkdtree(tree);
}

// Runs both directions, since an edge of one shell can pierce a face of the other without the
// reverse being true. The first pass is limited to faces of b that CrossingFaceTable lists under
// b; the second passes -1 and tries the faces of a by box alone. The records of the two passes
// differ in which shell stands first.
void COCCGeometry::IntersectRouteShells(int a, int b, CArray<ProfilePt>& out) {
    if (!ShellIndexValid(a, "Shell intersection") || !ShellIndexValid(b, "Shell intersection"))
        return;
    const TopoDS_Shape shellA = RouteShellTable[a];
    const TopoDS_Shape shellB = RouteShellTable[b];
    CrossShellEdges(shellA, a, NumberedFaces(shellB), b, b, out);
    CrossShellEdges(shellB, b, NumberedFaces(shellA), a, -1, out);
}

// ---- Required points at crossings ----

namespace {

// Which records a placer takes and where it puts their points.
enum class Placer { Hit, Edge, SingleHit, Kind };

// The 1-based position of `edge` (same edge, location and orientation) over the wires of `face`
// and their edges; 0 when it is not there.
int EdgeNumberInFace(const TopoDS_Face& face, const TopoDS_Shape& edge) {
    // The count runs on from wire to wire: after an outer wire of four edges, the second edge of
    // the next wire is number 6. Because IsEqual compares orientation too, the two uses of a seam
    // edge get different numbers.
    int number = 0;
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next())
        for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next()) {
            ++number;
            if (e.Current().IsEqual(edge)) return number;
        }
    return 0;
}

// Required points on face `number` of `shell` (index `shellIndex`) near `record`. Returns true
// when one was appended.
bool PlaceOnFace(const TopoDS_Face& face, int number, int shellIndex, const ProfilePt& record,
                 double t, double newness) {
    const gp_Pnt target(record.x, record.y, record.z);
    BRepExtrema_DistShapeShape distance(face, BRepBuilderAPI_MakeVertex(target).Vertex(), t / 10.0,
                                        Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    if (!distance.IsDone() || distance.NbSolution() < 1) return false;
    // A solution at a vertex suppresses every other; edges come before the face's inside.
    bool atVertex = false, onEdge = false;
    // The supports are surveyed before anything is placed, because a vertex found last must still
    // block the earlier solutions.
    for (int k = 1; k <= distance.NbSolution(); ++k) {
        atVertex |= distance.SupportTypeShape1(k) == BRepExtrema_IsVertex;
        onEdge |= distance.SupportTypeShape1(k) == BRepExtrema_IsOnEdge;
    }
    if (atVertex) return false;
    const BRepExtrema_SupportType used = onEdge ? BRepExtrema_IsOnEdge : BRepExtrema_IsInFace;
    bool placed = false;
    for (int k = 1; k <= distance.NbSolution(); ++k) {
        if (distance.SupportTypeShape1(k) != used) continue;
        const gp_Pnt p = distance.PointOnShape1(k);
        // Written as a negated comparison so that a distance exactly at t is refused, and one that
        // is not a number as well.
        if (!(p.Distance(target) < t)) continue;
        FacetorRestrictPt r;
        r.x = p.X(), r.y = p.Y(), r.z = p.Z();
        r.FaceNumber = number;
        r.ObjectIndex = shellIndex;
        if (used == BRepExtrema_IsInFace) {
            distance.ParOnFaceS1(k, r.u, r.v);
            r.Kind = 2;
        } else {
            const TopoDS_Edge edge = TopoDS::Edge(distance.SupportOnShape1(k));
            distance.ParOnEdgeS1(k, r.t);
            double f = 0.0, l = 0.0;
            // An edge solution gives only the parameter along the edge. The face's (u, v) comes
            // from evaluating the edge's curve on this face at that parameter, so an edge without
            // such a curve is passed over.
            Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, f, l);
            if (pcurve.IsNull()) continue;
            const gp_Pnt2d uv = pcurve->Value(r.t);
            r.u = uv.X(), r.v = uv.Y();
            r.EdgeNumber = EdgeNumberInFace(face, edge);
            r.Kind = 1;
        }
        const double point[3] = {r.x, r.y, r.z};
        if (!CPipeGeometryTool().IsNewRestrictPoint(point, number, shellIndex, newness)) continue;
        FacetorRestrictPtTable.Add(r);
        placed = true;
    }
    return placed;
}

// One placer over the records (tolerance t).
void PlaceRestrictPoints(CArray<ProfilePt>& records, double t, Placer placer) {
    // Indexed by the value of `placer`, so the names must keep the order of the enumerators.
    const char* names[] = {"Hit-face points", "Edge-face points", "Single-hit points",
                           "Kind-face points"};
    const char* where = names[static_cast<int>(placer)];
    for (int i = 0; i < records.GetSize(); ++i) {
        ProfilePt& record = records[i];
        const bool paired = record.SecondFace != -1;
        int shell = -1, face = -1;  // face -1: any; -2: those CrossingFaceTable lists
        // The spacing handed to IsNewRestrictPoint is a tenth of the tolerance, except for single
        // hits, which use five times it: with t = 0.1 that is 0.01 against 0.5.
        double newness = t / 10.0;
        switch (placer) {
            case Placer::Hit:
                if (!paired) continue;
                shell = record.FirstShape, face = record.FirstFace;
                break;
            case Placer::Edge:
                if (!paired) continue;
                shell = record.SecondShape, face = record.SecondFace;
                break;
            case Placer::SingleHit:
                if (paired) continue;
                shell = record.FirstShape, face = record.FirstFace, newness = 5.0 * t;
                break;
            case Placer::Kind:
                // Needs Used to be set already, so this placer has to run after one that accepted
                // the same chord records, as the single-hit placer does. The shell index is taken
                // from SecondShape, where chord records carry their code.
                if (paired || record.Used == 0) continue;
                shell = record.SecondShape, face = -2;
                break;
        }
        if (!ShellIndexValid(shell, where)) continue;
        const gp_Pnt target(record.x, record.y, record.z);
        const Box6 pointBox = BoxOfPoints(target, target);
        const NumberedFaces faces(RouteShellTable[shell]);
        for (size_t f = 0; f < faces.faces.size(); ++f) {
            const int number = static_cast<int>(f) + 1;
            if (face >= 0 && number != face) continue;
            if (face == -2 && !CrossingFaceTable.Contains(number, shell)) continue;
            if (!Overlap(faces.boxes[f], pointBox)) continue;
            try {
                // `record` refers to the caller's array, so the flag survives this call. A failure
                // on one face is logged and the remaining faces are still tried.
                if (PlaceOnFace(faces.faces[f], number, shell, record, t, newness)) record.Used = 1;
            } catch (const Standard_Failure& failure) {
                Log(std::string(where) + ": face " + std::to_string(number) + " of shell " +
                    std::to_string(shell) + " left out: " + failure.GetMessageString());
            }
        }
    }
}

}  // namespace

// Takes edge records and places points on the face that was pierced.
void COCCGeometry::AddRestrictPointsOnHitShellFace(CArray<ProfilePt>& records, double t) {
    PlaceRestrictPoints(records, t, Placer::Hit);
}

// Takes the same edge records as the hit-face placer but works on the face that owns the edge, so
// the two together put points on both shells.
void COCCGeometry::AddRestrictPointsOnEdgeShellFace(CArray<ProfilePt>& records, double t) {
    PlaceRestrictPoints(records, t, Placer::Edge);
}

// Takes chord records and marks those that yielded a point as Used, which
// AddRestrictPointsOnKindShellFaces depends on.
void COCCGeometry::AddRestrictPointsOnSingleHitShellFace(CArray<ProfilePt>& records, double t) {
    PlaceRestrictPoints(records, t, Placer::SingleHit);
}

// Leaves chord records untouched while their Used is 0, and searches the faces that
// CrossingFaceTable lists under the shell.
void COCCGeometry::AddRestrictPointsOnKindShellFaces(CArray<ProfilePt>& records, double t) {
    PlaceRestrictPoints(records, t, Placer::Kind);
}
