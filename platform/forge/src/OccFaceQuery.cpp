#include "internal/OccFaceQuery.h"

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt2d.hxx>

namespace forge_internal {

FaceQuery::FaceQuery(const TopoDS_Face& face)
    : tolerance_(BRep_Tool::Tolerance(face)), classifier_(face, BRep_Tool::Tolerance(face)) {
    TopTools_IndexedMapOfShape seen;
    for (TopExp_Explorer x(face, TopAbs_EDGE); x.More(); x.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(x.Current());
        // A degenerated edge is a vertex listed below; a seam is met twice.
        if (BRep_Tool::Degenerated(edge)) continue;
        const int known = seen.Extent();
        if (seen.Add(edge) <= known) continue;
        FaceBoundaryEdge boundary;
        boundary.curve = BRep_Tool::Curve(edge, boundary.t0, boundary.t1);
        if (boundary.curve.IsNull()) {
            complete_ = false;
            continue;
        }
        // The box of the curve itself, not of its tessellation, which may cut its bulges.
        Bnd_Box box;
        BRepBndLib::AddOptimal(edge, box, false, false);
        box.Enlarge(Precision::Confusion());
        box.Get(boundary.box[0], boundary.box[1], boundary.box[2], boundary.box[3], boundary.box[4],
                boundary.box[5]);
        edges_.push_back(boundary);
    }
    seen.Clear();
    for (TopExp_Explorer x(face, TopAbs_VERTEX); x.More(); x.Next()) {
        const int known = seen.Extent();
        if (seen.Add(x.Current()) > known)
            vertices_.push_back(BRep_Tool::Pnt(TopoDS::Vertex(x.Current())));
    }
}

TopAbs_State FaceQuery::Classify(double u, double v) const {
    // The point comes from a search bounded by the face's own (u, v) range: no period to
    // bring it into.
    return classifier_.Perform(gp_Pnt2d(u, v), false);
}

}  // namespace forge_internal
