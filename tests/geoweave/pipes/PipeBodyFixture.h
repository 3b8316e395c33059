// A fixture for the pipe-body stages on the saved volume lines: lines and three-point curves
// made with the line builders, every volume-line table and the route shells emptied around each
// test, and the by-hand steps a pipe-body request runs between the stages (caps, the elbow).
#pragma once

#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <cmath>

#include "../channels/ChannelFixture.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/StepRings.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteShells.h"

namespace geoweave_test {

constexpr double kPi = 3.141592653589793;

inline gp_Pnt P(const Vec3f& v) { return gp_Pnt(v.x, v.y, v.z); }

/// The circle under the first edge of a section wire.
inline gp_Circ CircleOf(const TopoDS_Shape& wire) {
    TopExp_Explorer e(wire, TopAbs_EDGE);
    return BRepAdaptor_Curve(TopoDS::Edge(e.Current())).Circle();
}

inline int CountOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
    int n = 0;
    for (TopExp_Explorer e(shape, kind); e.More(); e.Next()) ++n;
    return n;
}

/// The volume enclosed by the first shell of `shape`.
inline double EnclosedVolume(const TopoDS_Shape& shape) {
    TopExp_Explorer s(shape, TopAbs_SHELL);
    if (!s.More()) return 0.0;
    GProp_GProps props;
    BRepGProp::VolumeProperties(BRepBuilderAPI_MakeSolid(TopoDS::Shell(s.Current())).Solid(),
                                props);
    return std::fabs(props.Mass());
}

class PipeBodyTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ResetVolumeLines();
        RouteShellTable.RemoveAll();
        RouteSewingShape.Nullify();
    }

    /// A straight line with section size s at the start and e at the end.
    void Line(Vec3f a, Vec3f b, double s = 5.0, double e = -1.0) {
        if (e < 0) e = s;
        occ.BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, s, s, s, e, e, e, 1.0, true, 0, 0.0,
                              false, 0, 0.0, 0.0, Vec3f(), 0, CString(), ChannelDraftPara());
    }
    /// A curved line through three points, section size s.
    void Curve(Vec3f a, Vec3f m, Vec3f b, double s = 5.0) {
        occ.BuildArc(a.x, a.y, a.z, m.x, m.y, m.z, b.x, b.y, b.z, s, s, s, s, s, s, 1, true, 0,
                     0.0);
    }
    /// Neighbours and routes, as the request starts.
    void Prepare() {
        tool.FindVolumeLineNeighbours();
        tool.LabelVolumeLineRoutes();
    }

    /// A planar cap on the point section of `side` of `line`, stored as the end's ready piece.
    static void Cap(int line, int side) {
        VolumeLines& rec = VolumeLineTable[line];
        BRepBuilderAPI_FindPlane plane(rec.EndSectionWires[side], -1.0);
        rec.EndSurfaces[side] =
            BRepBuilderAPI_MakeFace(plane.Plane()->Pln(), TopoDS::Wire(rec.EndSectionWires[side]),
                                    Standard_True)
                .Face();
        TriangulateShapeFaces(rec.EndSurfaces[side]);
        rec.EndSurfaceBuilt[side] = true;
        (side == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed) = true;
    }

    /// The elbow of a bent two-line joint, as the end stage builds it: end `e` (1 or 2) of line
    /// L joined to end `f` of line N. The bend has the larger size; a reducer ring closes the
    /// step at the smaller line. Returns false when the revolution fails.
    bool Elbow(int L, int e, int N, int f) {
        VolumeLines& l = VolumeLineTable[L];
        const double rL = l.SectionSize[e - 1], rN = VolumeLineTable[N].SectionSize[f - 1];
        const TopoDS_Shape s0 =
            rN > rL ? tool.MakeResizedLoftWire(rN, L, e) : l.TrimSectionWires[e - 1];
        // The bend's centre: the larger size's bend radius inside the corner, on the side of the
        // closest ring samples.
        double middle[3];
        int a = 0, b = 0;
        tool.FindClosestSectionPoints(middle, L, N, e, f, a, b);
        const gp_Pnt tL = P(l.TrimPoints[e - 1]), tN = P(VolumeLineTable[N].TrimPoints[f - 1]);
        const gp_Vec axisL = gp_Vec(tL, P(e == 1 ? l.EndPoint : l.StartPoint)).Normalized();
        gp_Vec inward(tL, gp_Pnt(middle[0], middle[1], middle[2]));
        inward -= axisL * inward.Dot(axisL);
        const double rho = 1.1 * std::max(rL, rN);
        const gp_Pnt centre = tL.Translated(inward.Normalized() * rho);
        const gp_Vec toL(centre, tL), toN(centre, tN);
        const gp_Vec axis = toL.Crossed(toN);
        TopoDS_Shape swept, last;
        if (!tool.RevolveProfile(s0, centre.X(), centre.Y(), centre.Z(), axis.X(), axis.Y(),
                                 axis.Z(), toL.Angle(toN), swept, last))
            return false;
        l.EndSurfaces[e - 1] = swept;
        TriangulateShapeFaces(swept);
        if (rL > rN) {
            tool.BuildReducerRingAtNeighbourEnd(last, L, e, N, f);
        } else {
            VolumeLineTable[N].TrimSectionWires[f - 1] = last;
            VolumeLineTable[N].EndSurfaceBuilt[f - 1] = true;
            if (rN > rL) tool.AddReducerRingAtLineEnd(s0, L, e);
        }
        l.EndSurfaceBuilt[e - 1] = true;
        (e == 1 ? l.StartPieceMeshed : l.EndPieceMeshed) = true;
        return true;
    }

    CPipeGeometryTool tool;
    COCCGeometry occ;
};

}  // namespace geoweave_test
