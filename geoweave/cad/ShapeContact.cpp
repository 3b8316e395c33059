// COCCGeometry: whether the CAD shapes of two objects touch. Faces that fail Open CASCADE's
// validity analyser are left out, and the side with more faces is measured face by face
// against the other whole shape.
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepCheck_Status.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_NoSuchObject.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <gp_Pnt.hxx>
#include <memory>
#include <vector>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"

namespace {

// Statuses that do not make a sub-shape unusable for meshing or measuring.
bool IsTolerated(BRepCheck_Status status) {
    return status == BRepCheck_NoError || status == BRepCheck_SelfIntersectingWire ||
           status == BRepCheck_UnorientableShape || status == BRepCheck_BadOrientationOfSubshape;
}

// The first status of the list that is not tolerated, or BRepCheck_NoError.
BRepCheck_Status FirstHardFault(const BRepCheck_ListOfStatus& statuses) {
    for (BRepCheck_ListOfStatus::Iterator it(statuses); it.More(); it.Next()) {
        if (!IsTolerated(it.Value())) return it.Value();
    }
    return BRepCheck_NoError;
}

// The analyser's first hard fault of one sub-shape: its own statuses, then those in each
// context it was examined in. BRepCheck_NoError when the analyser has no result for it.
BRepCheck_Status SubShapeFault(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& sub) {
    Handle(BRepCheck_Result) result;
    try {
        result = analyzer.Result(sub);
    } catch (const Standard_NoSuchObject&) {
        return BRepCheck_NoError;
    }
    if (result.IsNull()) return BRepCheck_NoError;
    BRepCheck_Status fault = FirstHardFault(result->Status());
    for (result->InitContextIterator(); fault == BRepCheck_NoError && result->MoreShapeInContext();
         result->NextShapeInContext()) {
        fault = FirstHardFault(result->StatusOnShape());
    }
    return fault;
}

// The box of a shape from its geometry, which it always encloses (a triangulation's box may
// not), widened by `tolerance`.
Bnd_Box WidenedBox(const TopoDS_Shape& shape, double tolerance) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, false);
    box.Enlarge(tolerance);
    return box;
}

// True when the shapes' boxes are more than `tolerance` apart along some axis, so that the
// shapes cannot touch; an empty box decides nothing.
bool BoxesApart(const TopoDS_Shape& a, const TopoDS_Shape& b, double tolerance) {
    const Bnd_Box boxA = WidenedBox(a, tolerance), boxB = WidenedBox(b, 0.0);
    return !boxA.IsVoid() && !boxB.IsVoid() && boxA.IsOut(boxB);
}

// True when the two shapes lie within `tolerance` of each other (inclusive); a distance
// computation that fails counts as apart.
bool WithinTolerance(const TopoDS_Shape& a, const TopoDS_Shape& b, double tolerance) {
    BRepExtrema_DistShapeShape distance(a, b, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    return distance.IsDone() && distance.Value() <= tolerance;
}

// The corners (vertex points) of a shape in order of x, to find those within a distance of a
// point without looking at the others.
class CornerIndex {
public:
    explicit CornerIndex(const TopoDS_Shape& shape) {
        TopTools_IndexedMapOfShape vertices;
        TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
        points_.reserve(static_cast<size_t>(vertices.Extent()));
        for (int v = 1; v <= vertices.Extent(); ++v)
            points_.push_back(BRep_Tool::Pnt(TopoDS::Vertex(vertices(v))));
        std::sort(points_.begin(), points_.end(),
                  [](const gp_Pnt& a, const gp_Pnt& b) { return a.X() < b.X(); });
    }

    // True when a corner of `face` lies within `tolerance` (inclusive) of one of the shape's.
    bool NearAnyCornerOf(const TopoDS_Shape& face, double tolerance) const {
        for (TopExp_Explorer x(face, TopAbs_VERTEX); x.More(); x.Next()) {
            const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(x.Current()));
            auto q =
                std::lower_bound(points_.begin(), points_.end(), p.X() - tolerance,
                                 [](const gp_Pnt& a, double lowest) { return a.X() < lowest; });
            for (; q != points_.end() && q->X() <= p.X() + tolerance; ++q)
                if (p.Distance(*q) <= tolerance) return true;
        }
        return false;
    }

private:
    std::vector<gp_Pnt> points_;
};

// The distance search's own tolerance for a vertex inside a solid.
constexpr double kInsideTolerance = 0.001;

// A solid measured against the faces of another shape, one face at a time, with the answer
// the distance search gives for each face against the whole solid: a vertex of the face
// inside the solid, or a part of the face within the tolerance of one of the solid's faces.
// The search would build its inside classifier anew for every face and classify each shared
// vertex again, and measure the face against every face of the solid; here the classifier is
// made once, each vertex is classified once, and only the solid's faces whose boxes come
// within the tolerance are measured (the nearest point of the solid's boundary lies on one
// of them).
class SolidContact {
public:
    SolidContact(const TopoDS_Shape& solid, double tolerance)
        : solid_(solid), tolerance_(tolerance) {
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(solid, TopAbs_FACE, faces);
        for (int f = 1; f <= faces.Extent(); ++f)
            faces_.push_back({faces(f), WidenedBox(faces(f), tolerance)});
    }

    bool Touches(const TopoDS_Shape& face, const Bnd_Box& faceBox) {
        if (AnyVertexInside(face)) return true;
        TopoDS_Compound near;
        BRep_Builder builder;
        builder.MakeCompound(near);
        bool any = false;
        for (const Boxed& f : faces_) {
            if (!f.box.IsVoid() && !faceBox.IsVoid() && f.box.IsOut(faceBox)) continue;
            builder.Add(near, f.face);
            any = true;
        }
        return any && WithinTolerance(face, near, tolerance_);
    }

private:
    struct Boxed {
        TopoDS_Shape face;
        Bnd_Box box;  // widened by the tolerance
    };

    bool AnyVertexInside(const TopoDS_Shape& face) {
        TopTools_IndexedMapOfShape vertices;
        TopExp::MapShapes(face, TopAbs_VERTEX, vertices);
        for (int v = 1; v <= vertices.Extent(); ++v) {
            const int known = classified_.Extent();
            if (classified_.Add(vertices(v)) <= known) continue;
            const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(v)));
            if (!classifier_) classifier_ = std::make_unique<BRepClass3d_SolidClassifier>(solid_);
            if (OutsideBox(p)) continue;
            classifier_->Perform(p, kInsideTolerance);
            if (classifier_->State() == TopAbs_IN) return true;
        }
        return false;
    }

    // True when p lies beyond the solid's box, where a solid whose outside is out (not one
    // turned inside out, whose far points classify as in) has nothing inside: a ray cast
    // through all its faces spared. The outside is classified once, at the first such point.
    bool OutsideBox(const gp_Pnt& p) {
        if (box_.IsVoid()) box_ = WidenedBox(solid_, kInsideTolerance);
        if (box_.IsVoid() || !box_.IsOut(p)) return false;
        if (outsideIsOut_ < 0) {
            classifier_->PerformInfinitePoint(kInsideTolerance);
            outsideIsOut_ = classifier_->State() == TopAbs_OUT ? 1 : 0;
        }
        return outsideIsOut_ == 1;
    }

    const TopoDS_Shape& solid_;
    double tolerance_;
    std::vector<Boxed> faces_;
    std::unique_ptr<BRepClass3d_SolidClassifier> classifier_;  // made at the first vertex
    Bnd_Box box_;            // the solid's, widened by kInsideTolerance; made at the first vertex
    int outsideIsOut_ = -1;  // whether a point at infinity classifies as out (-1: not asked)
    TopTools_IndexedMapOfShape classified_;  // vertices classified already
};

}  // namespace

void COCCGeometry::CollectSubShapes(TopoDS_Shape shape, TopTools_IndexedMapOfShape& map,
                                    TopAbs_ShapeEnum kind, bool filter, bool finerKinds) {
    if (kind >= TopAbs_SHAPE) return;
    const int lastKind = finerKinds ? TopAbs_VERTEX : kind;
    for (int k = kind; k <= lastKind; ++k) {
        for (TopExp_Explorer it(shape, static_cast<TopAbs_ShapeEnum>(k)); it.More(); it.Next()) {
            const TopoDS_Shape& sub = it.Current();
            if (sub.IsNull() || map.Contains(sub)) continue;
            if (filter) {
                if (GetShapeCheckStatus(sub) != 0) continue;
                if (sub.ShapeType() == TopAbs_EDGE && BRep_Tool::Degenerated(TopoDS::Edge(sub))) {
                    continue;
                }
            }
            map.Add(sub);
        }
    }
}

int COCCGeometry::GetShapeCheckStatus(const TopoDS_Shape& shape) {
    BRepCheck_Analyzer analyzer(shape, true);
    if (analyzer.IsValid()) return 0;
    // Each distinct sub-shape once, finest kinds first.
    TopTools_IndexedMapOfShape subShapes;
    const TopAbs_ShapeEnum kinds[] = {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE,
                                      TopAbs_SHELL};
    for (TopAbs_ShapeEnum kind : kinds) {
        for (TopExp_Explorer it(shape, kind); it.More(); it.Next()) subShapes.Add(it.Current());
    }
    for (int s = 1; s <= subShapes.Extent(); ++s) {
        const BRepCheck_Status fault = SubShapeFault(analyzer, subShapes.FindKey(s));
        if (fault != BRepCheck_NoError) return static_cast<int>(fault);
    }
    return 0;
}

bool COCCGeometry::CheckTwoShapesTouched(int i, int j, double tolerance) {
    const int n = ObjectShapeTable.GetSize();
    if (i >= n || j >= n) return false;
    const TopoDS_Shape& shapeI = ObjectShapeTable[i];
    const TopoDS_Shape& shapeJ = ObjectShapeTable[j];
    // Most pairs of an assembly are far apart: the boxes settle them before the validity
    // analysis of every face and the distance search, which cost far more.
    if (BoxesApart(shapeI, shapeJ, tolerance)) return false;
    TopTools_IndexedMapOfShape facesI, facesJ;
    CollectSubShapes(shapeI, facesI, TopAbs_FACE, true, false);
    CollectSubShapes(shapeJ, facesJ, TopAbs_FACE, true, false);
    // Split the side with more faces; on equal counts the second shape's faces are measured.
    const bool splitI = facesI.Extent() > facesJ.Extent();
    const TopTools_IndexedMapOfShape& faces = splitI ? facesI : facesJ;
    const TopoDS_Shape& whole = splitI ? shapeJ : shapeI;
    // Most faces of two touching bodies lie far from the other body: a face whose box keeps
    // clear of the other's box cannot be within the tolerance, and is settled without the
    // distance search.
    const Bnd_Box wholeBox = WidenedBox(whole, tolerance);
    std::vector<Bnd_Box> faceBoxes(static_cast<size_t>(faces.Extent()));
    std::vector<int> near;
    for (int f = 1; f <= faces.Extent(); ++f) {
        Bnd_Box& faceBox = faceBoxes[static_cast<size_t>(f - 1)];
        faceBox = WidenedBox(faces.FindKey(f), 0.0);
        if (wholeBox.IsVoid() || faceBox.IsVoid() || !wholeBox.IsOut(faceBox)) near.push_back(f);
    }
    // Touching bodies mostly share corners: a face's corner within the tolerance of one of
    // the other shape's is a distance the search below would find (the other shape's face at
    // that corner comes near the face's box), at a sliver of its cost.
    const CornerIndex corners(whole);
    for (int f : near)
        if (corners.NearAnyCornerOf(faces.FindKey(f), tolerance)) return true;
    std::unique_ptr<SolidContact> solid;
    if (whole.ShapeType() == TopAbs_SOLID) solid = std::make_unique<SolidContact>(whole, tolerance);
    for (int f : near) {
        const TopoDS_Shape& face = faces.FindKey(f);
        if (solid ? solid->Touches(face, faceBoxes[static_cast<size_t>(f - 1)])
                  : WithinTolerance(face, whole, tolerance))
            return true;
    }
    return false;
}
