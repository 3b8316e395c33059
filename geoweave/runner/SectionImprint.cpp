// Cutting a face set along its section with a tool shape into two groups of faces.
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFeat_SplitShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>
#include <vector>

#include "runner/internal/ShapeCutting.h"

namespace {

constexpr double kContactTolerance = 1e-5;  // shapes further apart do not meet
constexpr int kMaxAttempts = 6;             // the first at full scale, five at half scale

using ShapeSet = NCollection_IndexedMap<TopoDS_Shape, TopTools_ShapeMapHasher>;

// True when the shapes touch (least distance found and at most the tolerance).
bool ShapesTouch(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    BRepExtrema_DistShapeShape dist(a, b, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    return dist.IsDone() && dist.NbSolution() > 0 && dist.Value() <= kContactTolerance;
}

// A compound of `faces`.
TopoDS_Compound MakeCompound(const std::vector<TopoDS_Shape>& faces) {
    BRep_Builder builder;
    TopoDS_Compound c;
    builder.MakeCompound(c);
    for (const TopoDS_Shape& f : faces) builder.Add(c, f);
    return c;
}

// The split of `faces` along its section with `tool`; a null shape when the split fails.
TopoDS_Shape SplitAlongSection(const TopoDS_Shape& faces, const TopoDS_Shape& tool,
                               bool reverseEdges, ShapeSet& cutEdges) {
    BRepAlgoAPI_Section section(faces, tool, Standard_False);
    section.ComputePCurveOn1(Standard_True);
    section.Approximation(Standard_True);
    section.Build();
    BRepFeat_SplitShape split(faces);
    for (TopExp_Explorer e(section.Shape(), TopAbs_EDGE); e.More(); e.Next()) {
        TopoDS_Edge edge = TopoDS::Edge(e.Current());
        if (BRep_Tool::Degenerated(edge)) continue;
        cutEdges.Add(edge);
        TopoDS_Shape face;
        if (!section.HasAncestorFaceOn1(edge, face)) {
            TopoDS_Face closest;
            double first = 0.0, last = 0.0;
            if (!FindFaceClosestToVertices(edge, faces, closest, first, last)) continue;
            face = closest;
        }
        if (reverseEdges) edge.Reverse();
        split.Add(edge, TopoDS::Face(face));
    }
    try {
        split.Build();
    } catch (const Standard_Failure&) {
        return TopoDS_Shape();
    }
    return split.IsDone() ? split.Shape() : TopoDS_Shape();
}

// Divides the faces of `result` into the region of the first face, joined across every edge
// that is not a cut edge, and the rest. False when `result` has no face.
bool FloodFromFirstFace(const TopoDS_Shape& result, const ShapeSet& cutEdges,
                        std::vector<TopoDS_Shape>& region, std::vector<TopoDS_Shape>& rest) {
    ShapeSet all;
    for (TopExp_Explorer f(result, TopAbs_FACE); f.More(); f.Next()) all.Add(f.Current());
    if (all.IsEmpty()) return false;
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(result, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    std::vector<bool> inRegion(static_cast<size_t>(all.Extent()) + 1, false);
    std::vector<int> frontier{1};
    inRegion[1] = true;
    while (!frontier.empty()) {
        const int index = frontier.back();
        frontier.pop_back();
        region.push_back(all(index));
        for (TopExp_Explorer e(all(index), TopAbs_EDGE); e.More(); e.Next()) {
            if (cutEdges.Contains(e.Current()) || !edgeFaces.Contains(e.Current())) continue;
            for (const TopoDS_Shape& next : edgeFaces.FindFromKey(e.Current())) {
                const int j = all.FindIndex(next);
                if (j > 0 && !inRegion[static_cast<size_t>(j)]) {
                    inRegion[static_cast<size_t>(j)] = true;
                    frontier.push_back(j);
                }
            }
        }
    }
    for (int i = 1; i <= all.Extent(); ++i)
        if (!inRegion[static_cast<size_t>(i)]) rest.push_back(all(i));
    return true;
}

}  // namespace

TopoDS_Shape ScaleShapeAboutPoint(const TopoDS_Shape& shape, const gp_Pnt& centre, double factor) {
    gp_Trsf scale;
    scale.SetScale(centre, factor);
    BRepBuilderAPI_Transform transform(scale);
    transform.Perform(shape, Standard_False);
    return transform.Shape();
}

bool ImprintSectionsOnFaces(const TopoDS_Shape& faces, const TopoDS_Shape& tool,
                            TopoDS_Shape& seedSide, TopoDS_Shape& otherSide, bool reverseEdges,
                            bool /*carriedFlag*/, bool halfScale, int* attemptCounter) {
    int ownCounter = 0;
    int& attempts = attemptCounter ? *attemptCounter : ownCounter;
    const gp_Pnt origin(0.0, 0.0, 0.0);
    // A cut that does not divide is retried at half scale, where the section often closes.
    for (bool half = halfScale;; half = true) {
        // Bounded attempts: the refused one is counted too.
        if (attempts++ >= kMaxAttempts) return false;
        // Contact, on the caller's shapes.
        if (!ShapesTouch(faces, tool)) return false;
        // Section and split on working copies.
        const TopoDS_Shape workFaces = half ? ScaleShapeAboutPoint(faces, origin, 0.5) : faces;
        const TopoDS_Shape workTool = half ? ScaleShapeAboutPoint(tool, origin, 0.5) : tool;
        ShapeSet cutEdges;
        const TopoDS_Shape result = SplitAlongSection(workFaces, workTool, reverseEdges, cutEdges);
        if (result.IsNull()) return false;
        // The start face's region ends at the cut edges.
        std::vector<TopoDS_Shape> region, rest;
        if (!FloodFromFirstFace(result, cutEdges, region, rest)) return false;
        // Results, back at the caller's size.
        seedSide = MakeCompound(region);
        otherSide = MakeCompound(rest);
        if (half) {
            seedSide = ScaleShapeAboutPoint(seedSide, origin, 2.0);
            otherSide = ScaleShapeAboutPoint(otherSide, origin, 2.0);
        }
        if (!region.empty() && !rest.empty()) return true;
    }
}
