// The pipe-surface stages on a network of the channel fixture: the graph, the route labels and
// per route the section wires, end surfaces, lofts and sewing, with measures of the results.
#pragma once

#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Solid.hxx>
#include <string>

#include "NetworkFixture.h"
#include "pipes/internal/RouteShells.h"

namespace geoweave_test {

class PipeSurfaceTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        RouteShellTable.RemoveAll();
    }
    void TearDown() override {
        RouteShellTable.RemoveAll();
        NetworkTest::TearDown();
    }

    /// The working table, graph (trim points seeded) and route labels.
    void Prepare() {
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        builder.LabelLineRoutes();
    }
    /// Section wires and end surfaces of `route`.
    void CloseRoute(int route) {
        builder.BuildRouteSectionWires(route);
        builder.BuildRouteEndsAndJunctions(route);
    }
    /// The whole surface of `route`; returns the free edges of its shell.
    int SurfaceRoute(int route) {
        CloseRoute(route);
        builder.LoftRoutePipeSegments(route);
        return builder.SewRouteFaces(route);
    }

    /// Log lines containing `text`.
    int LogLines(const std::string& text) const {
        int n = 0;
        for (const CRecordingView::Message& m : host.view.Messages())
            if (m.text.ToUtf8().find(text) != std::string::npos) ++n;
        return n;
    }

    static int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(shape, type, map);
        return map.Extent();
    }
    static int Children(const TopoDS_Shape& shape) {
        int n = 0;
        for (TopoDS_Iterator it(shape); it.More(); it.Next()) ++n;
        return n;
    }
    /// The volume enclosed by the first shell of `shape`.
    static double EnclosedVolume(const TopoDS_Shape& shape) {
        TopExp_Explorer shell(shape, TopAbs_SHELL);
        if (!shell.More()) return 0.0;
        BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shell.Current()));
        GProp_GProps props;
        BRepGProp::VolumeProperties(solid.Solid(), props);
        return std::abs(props.Mass());
    }
    /// Largest and smallest distance of the edges of `shape` from `centre`.
    static void RadiusRange(const TopoDS_Shape& shape, const gp_Pnt& centre, double& lo,
                            double& hi) {
        lo = 1e18, hi = 0.0;
        for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
            double f = 0.0, l = 0.0;
            const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), f, l);
            if (c.IsNull()) continue;
            for (int i = 0; i <= 16; ++i) {
                const double d = c->Value(f + (l - f) * i / 16).Distance(centre);
                lo = std::min(lo, d), hi = std::max(hi, d);
            }
        }
    }
    /// Every face of `shape` carries a triangulation.
    static bool Triangulated(const TopoDS_Shape& shape) {
        for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
            TopLoc_Location loc;
            if (BRep_Tool::Triangulation(TopoDS::Face(f.Current()), loc).IsNull()) return false;
        }
        return Count(shape, TopAbs_FACE) > 0;
    }
};

}  // namespace geoweave_test
