// Shapes built in millimetres for the document tests, and small helpers around host calls.
#pragma once

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <vector>

#include "forge/ForgeBody.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeFace.h"
#include "forge/ForgePartDoc.h"
#include "forge/ForgeSurface.h"
#include "forge/ForgeVertex.h"
#include "forge/OccForge.h"
#include "mfc/ComPtr.h"

namespace forge_test {

constexpr double kScale = 0.001;  // metres per millimetre

// A box of 10 x 20 x 30 mm with its corner at (5, -3, 2).
inline TopoDS_Shape MakeBox() { return BRepPrimAPI_MakeBox(gp_Pnt(5, -3, 2), 10, 20, 30).Shape(); }

// A cylinder of radius 10 mm and height 20 mm on the axis through (1, 2, 3) along z.
inline TopoDS_Shape MakeCylinder() {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1)), 10, 20).Shape();
}

// The bicubic surface of a 4 x 4 net over [0, 30] x [0, 30] mm with a bump, as one face.
inline Handle(Geom_BSplineSurface) MakeBSplineSurface() {
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            poles(i, j) = gp_Pnt(10.0 * (i - 1), 10.0 * (j - 1),
                                 (i == 2 || i == 3) && (j == 2 || j == 3) ? 8.0 : 0.5 * i);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0;
    knots(2) = 1;
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = mults(2) = 4;
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}
inline TopoDS_Shape MakeBSplineFace() {
    return BRepBuilderAPI_MakeFace(MakeBSplineSurface(), 1e-7).Shape();
}

// All three in one compound: three bodies (box, cylinder, the B-spline sheet).
inline TopoDS_Shape MakeAll() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, MakeBox());
    builder.Add(compound, MakeCylinder());
    builder.Add(compound, MakeBSplineFace());
    return compound;
}

// Length of the long sides of MakeBulgingWedge (mm).
constexpr double kWedgeSide = 10.0;

// A planar wedge of `angle` degrees with sides of kWedgeSide mm from its tip at the origin,
// symmetric about the x axis, in the plane z = 0, as one face on a flat B-spline surface
// (u = x, v = y, over [-1, 11] x [-1, 1]). The 3D curves of
// its two long sides bulge towards each other by up to `bulge` mm (leaving their ends at the
// same slope), their parameter curves on the face are the straight sides at the same
// parameters, and the file gives the sides and their ends the tolerance `tolerance`.
// Projected onto the face, the sides cross near the tip when the bulge leaves it at a steeper
// angle than half the wedge's; along their parameter curves they meet only there.
inline TopoDS_Shape MakeBulgingWedge(double angle, double bulge, double tolerance) {
    const double a = 0.5 * angle * M_PI / 180.0;
    constexpr int kPoles = 9;
    BRep_Builder b;
    TopoDS_Face face;
    TColgp_Array2OfPnt corners(1, 2, 1, 2);
    TColStd_Array1OfReal us(1, 2), vs(1, 2);
    TColStd_Array1OfInteger twice(1, 2);
    us(1) = -1, us(2) = 11, vs(1) = -1, vs(2) = 1, twice(1) = twice(2) = 2;
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) corners(i, j) = gp_Pnt(us(i), vs(j), 0);
    b.MakeFace(face, new Geom_BSplineSurface(corners, us, vs, twice, twice, 1, 1), 1e-7);
    TopoDS_Vertex tip, ends[2];
    b.MakeVertex(tip, gp_Pnt(0, 0, 0), tolerance);
    // A Bezier curve in 3D and its straight parameter curve, from `from` to `to` (2D points),
    // its inner poles moved by `bend` to the left (into the face).
    const auto side = [&](const gp_XY& from, const gp_XY& to, double bend, const TopoDS_Vertex& v0,
                          const TopoDS_Vertex& v1) {
        const int n = bend != 0.0 ? kPoles : 2;
        const gp_XY along = to - from;
        const gp_XY inward = gp_XY(-along.Y(), along.X()).Normalized() * bend;
        TColgp_Array1OfPnt poles(1, n);
        TColgp_Array1OfPnt2d flat(1, n);
        for (int i = 0; i < n; ++i) {
            const gp_XY at = from + along * (double(i) / (n - 1));
            const gp_XY off = i == 0 || i == n - 1 ? at : at + inward;
            poles(i + 1) = gp_Pnt(off.X(), off.Y(), 0);
            flat(i + 1) = gp_Pnt2d(at);
        }
        TopoDS_Edge edge;
        b.MakeEdge(edge, new Geom_BezierCurve(poles), tolerance);
        b.Add(edge, v0.Oriented(TopAbs_FORWARD));
        b.Add(edge, v1.Oriented(TopAbs_REVERSED));
        b.Range(edge, 0, 1);
        b.UpdateEdge(edge, new Geom2d_BezierCurve(flat), face, tolerance);
        return edge;
    };
    gp_XY end[2];
    for (int k = 0; k < 2; ++k) {
        end[k] = gp_XY(std::cos(a), (k == 0 ? -1 : 1) * std::sin(a)) * kWedgeSide;
        b.MakeVertex(ends[k], gp_Pnt(end[k].X(), end[k].Y(), 0), tolerance);
    }
    // Counter-clockwise seen from +z: out along the lower side, across, back along the upper.
    TopoDS_Wire wire;
    b.MakeWire(wire);
    b.Add(wire, side(gp_XY(0, 0), end[0], bulge, tip, ends[0]));
    b.Add(wire, side(end[0], end[1], 0.0, ends[0], ends[1]));
    b.Add(wire, side(end[1], gp_XY(0, 0), bulge, ends[1], tip));
    b.Add(face, wire);
    return face;
}

// A document over a shape, with the test's one reference.
inline CComPtr<CForgeDocument> OpenDocument(const TopoDS_Shape& shape,
                                            const OccForgeOptions& options = {}) {
    CComPtr<CForgeDocument> doc;
    doc.Attach(CreateOccForgeDocument(shape, options));
    return doc;
}

// Takes over the references of a filled array.
template <class T>
std::vector<CComPtr<T>> Adopt(const std::vector<T*>& raw) {
    std::vector<CComPtr<T>> out;
    for (T* item : raw) {
        CComPtr<T> ref;
        ref.Attach(item);
        out.push_back(ref);
    }
    return out;
}

// The bodies of a part document.
inline std::vector<CComPtr<IForgeBody>> Bodies(IForgeDoc* doc) {
    CComPtr<IForgePartDoc> part;
    EXPECT_EQ(ForgeQuery(doc, &part), S_OK);
    LONG n = 0;
    part->GetBodyCount(&n);
    std::vector<IForgeBody*> raw(size_t(n), nullptr);
    EXPECT_EQ(part->GetBodies(n, raw.data()), S_OK);
    return Adopt(raw);
}

// The faces (or edges, vertices) of a body through its count and array calls.
template <class T, class Count, class List>
std::vector<CComPtr<T>> Entities(IForgeBody* body, Count count, List list) {
    LONG n = 0;
    (body->*count)(&n);
    std::vector<T*> raw(size_t(n), nullptr);
    EXPECT_EQ((body->*list)(n, raw.data()), S_OK);
    return Adopt(raw);
}
inline std::vector<CComPtr<IForgeFace>> Faces(IForgeBody* body) {
    return Entities<IForgeFace>(body, &IForgeBody::GetFaceCount, &IForgeBody::GetFaces);
}
inline std::vector<CComPtr<IForgeEdge>> Edges(IForgeBody* body) {
    return Entities<IForgeEdge>(body, &IForgeBody::GetEdgeCount, &IForgeBody::GetEdges);
}
inline std::vector<CComPtr<IForgeVertex>> Vertices(IForgeBody* body) {
    return Entities<IForgeVertex>(body, &IForgeBody::GetVertexCount, &IForgeBody::GetVertices);
}

// |a - b| within a relative tolerance of the larger magnitude (absolute near zero).
inline bool Near(double a, double b, double rel = 1e-9, double floor = 1e-12) {
    return std::abs(a - b) <= rel * std::max({std::abs(a), std::abs(b), floor / rel});
}

}  // namespace forge_test
