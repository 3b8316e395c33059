// The junction of a node as the boundary of a union of solid stubs: the fallback where the
// pipeline's trimmed strips leave the node open. Each stub is ruled from a circle about the node
// onto the end's own trim section, so the piece ends on exactly the wires the pipes start from.
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepClass3d.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <string>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/JunctionPipeline.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "trellis/Progress.h"

using namespace network_internal;

namespace pipes_internal {

namespace {

// A stub's far face lies on its section when it is flat there and centred on the trim point
// within this share of the end's size.
constexpr double kOnSectionShare = 1e-3;
// The union may reach into a pipe beyond its trim section by this share of the pipe's volume
// there (the boolean's own noise where a stub only touches the section's rim).
constexpr double kIntoPipeShare = 1e-4;

// What one end contributes: its node, trim point and section, and its size there.
struct StubEnd {
    gp_Pnt node, trim;
    gp_Vec inward;  ///< unit, from the trim point on into the pipe
    TopoDS_Wire section;
    double radius = 0;
};

bool GatherStubEnd(const NodeEnd& end, StubEnd& out) {
    const VolumeLines& rec = VolumeLineTable[end.Line];
    const int side = end.EndCode - 1;
    const TopoDS_Shape& section = rec.TrimSectionWires[side];
    if (section.IsNull() || section.ShapeType() != TopAbs_WIRE || !rec.EndTrimmed[side])
        return false;
    out.node = ToPnt(EndPointOf(rec, side));
    out.trim = ToPnt(rec.TrimPoints[side]);
    out.inward = InwardDirection(end.Line, side, EndParameter(end.Line, side, true));
    out.section = TopoDS::Wire(section);
    out.radius = end.Radius;
    return out.node.Distance(out.trim) > out.radius * kOnSectionShare &&
           out.inward.Magnitude() > gp::Resolution();
}

// The solid ruled from a circle about the node, square to the chord, onto the section; its seam
// taken at the section's first vertex so the rulings do not twist.
TopoDS_Shape RuledStub(const StubEnd& end) {
    const gp_Vec chord(end.node, end.trim);
    TopExp_Explorer v(end.section, TopAbs_VERTEX);
    if (!v.More()) return TopoDS_Shape();
    gp_Vec x(end.trim, BRep_Tool::Pnt(TopoDS::Vertex(v.Current())));
    x -= chord.Normalized() * x.Dot(chord.Normalized());
    if (x.Magnitude() <= gp::Resolution()) return TopoDS_Shape();
    const gp_Circ circle(gp_Ax2(end.node, gp_Dir(chord), gp_Dir(x)), end.radius);
    BRepOffsetAPI_ThruSections loft(Standard_True, Standard_True, 1e-6);
    loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire());
    loft.AddWire(end.section);
    loft.Build();
    return loft.IsDone() ? loft.Shape() : TopoDS_Shape();
}

double FusedVolume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return std::fabs(props.Mass());
}

// Whether `face` is the union's face on the section of `end`: flat, centred on its trim point.
bool FaceOnSection(const TopoDS_Face& face, const StubEnd& end) {
    if (BRepAdaptor_Surface(face, false).GetType() != GeomAbs_Plane) return false;
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    const double tol = end.radius * kOnSectionShare;
    return props.CentreOfMass().Distance(end.trim) <= tol &&
           std::fabs(props.Mass() - M_PI * end.radius * end.radius) <=
               M_PI * end.radius * end.radius * 1e-2;
}

// Whether the union reaches past a trim section into its pipe, which would then cross it:
// measured against a cylinder of the end's size running on from the section.
bool ReachesIntoPipes(const TopoDS_Shape& fused, const std::vector<StubEnd>& ends, double reach) {
    for (const StubEnd& end : ends) {
        const gp_Ax2 axis(end.trim, gp_Dir(end.inward));
        const TopoDS_Shape pipe = BRepPrimAPI_MakeCylinder(axis, end.radius, reach).Shape();
        BRepAlgoAPI_Common common(fused, pipe);
        if (!common.IsDone()) return true;
        if (FusedVolume(common.Shape()) > kIntoPipeShare * FusedVolume(pipe)) return true;
    }
    return false;
}

}  // namespace

TopoDS_Compound FusedStubsPiece(const std::vector<NodeEnd>& ends) {
    try {
        // 1. One solid stub per end.
        std::vector<StubEnd> stubEnds(ends.size());
        TopTools_ListOfShape first, others;
        double reach = 0;
        for (size_t k = 0; k < ends.size(); ++k) {
            if (!GatherStubEnd(ends[k], stubEnds[k])) return TopoDS_Compound();
            const TopoDS_Shape stub = RuledStub(stubEnds[k]);
            if (stub.IsNull()) return TopoDS_Compound();
            (k == 0 ? first : others).Append(stub);
            reach = std::max(reach,
                             stubEnds[k].node.Distance(stubEnds[k].trim) + 2 * stubEnds[k].radius);
        }
        // 2. Their union, which must stay out of the pipes beyond the sections.
        BRepAlgoAPI_Fuse fuse;
        fuse.SetArguments(first);
        fuse.SetTools(others);
        fuse.Build();
        if (!fuse.IsDone() || fuse.HasErrors()) return TopoDS_Compound();
        const TopoDS_Shape fused = fuse.Shape();
        TopExp_Explorer solids(fused, TopAbs_SOLID);
        if (!solids.More()) return TopoDS_Compound();
        const TopoDS_Solid solid = TopoDS::Solid(solids.Current());
        solids.Next();
        if (solids.More() || ReachesIntoPipes(fused, stubEnds, reach)) return TopoDS_Compound();
        // 3. The faces of its outer shell (the node discs can close a pocket inside, a shell of
        // its own) less those on the sections, where the pipes join.
        TopoDS_Builder builder;
        TopoDS_Compound piece;
        builder.MakeCompound(piece);
        int dropped = 0;
        for (TopExp_Explorer f(BRepClass3d::OuterShell(solid), TopAbs_FACE); f.More(); f.Next()) {
            const TopoDS_Face& face = TopoDS::Face(f.Current());
            bool onSection = false;
            for (const StubEnd& end : stubEnds) onSection = onSection || FaceOnSection(face, end);
            if (onSection)
                ++dropped;
            else
                builder.Add(piece, face);
        }
        if (dropped != static_cast<int>(stubEnds.size())) return TopoDS_Compound();
        return piece;
    } catch (const Standard_Failure&) {
        return TopoDS_Compound();
    }
}

}  // namespace pipes_internal
