// The triangle corners of the legacy slots' face triangulations, as the host receives them.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Builder.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../facade/ModelFixture.h"

namespace geoweave_test {
namespace {

// A face of the plane z = 0 carrying the triangulation of `nodes` and `triangles` (1-based node
// numbers), moved by `shift` through its location.
TopoDS_Face TriangulatedFace(const std::vector<gp_Pnt>& nodes,
                             const std::vector<Poly_Triangle>& triangles, const gp_Vec& shift) {
    TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 10, 0, 10).Face();
    Handle(Poly_Triangulation) mesh = new Poly_Triangulation(
        static_cast<int>(nodes.size()), static_cast<int>(triangles.size()), false);
    for (size_t i = 0; i < nodes.size(); ++i) mesh->SetNode(static_cast<int>(i) + 1, nodes[i]);
    for (size_t t = 0; t < triangles.size(); ++t)
        mesh->SetTriangle(static_cast<int>(t) + 1, triangles[t]);
    BRep_Builder().UpdateFace(face, mesh);
    gp_Trsf move;
    move.SetTranslation(shift);
    return TopoDS::Face(face.Moved(TopLoc_Location(move)));
}

using Corners = std::vector<double>;

class LegacyTriangleExportTest : public ModelTest {
protected:
    /// Runs the export through the facade with `count` passed in and junk in the arrays.
    void Export(int passed) {
        count = passed;
        for (CArray<double, double&>* a : {&xs, &ys, &zs}) {
            a->RemoveAll();
            a->SetSize(4);
            for (int i = 0; i < 4; ++i) (*a)[i] = 99.0;
        }
        IGES_GUI().GetSurfaceTriangleData(count, xs, ys, zs);
    }
    static Corners Of(const CArray<double, double&>& a) {
        return Corners(a.GetData(), a.GetData() + a.GetSize());
    }

    HostViewScope host;
    int count = 0;
    CArray<double, double&> xs, ys, zs;
};

TEST_F(LegacyTriangleExportTest, NoUsedSlotGivesNoTriangles) {
    // A seeded slot beyond the last used one is not read.
    LegacyObjectSlots[0].FaceMap.Add(
        TriangulatedFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Poly_Triangle(1, 2, 3)}, gp_Vec()));
    Export(5);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(xs.GetSize() + ys.GetSize() + zs.GetSize(), 0);
}

TEST_F(LegacyTriangleExportTest, EveryCornerOfTheUsedSlotsInStoredOrderWithLocation) {
    // Slot 0: two triangles on a face moved by (100, 0, 0), then a face without triangulation.
    // Slot 1: an empty face map. Slot 2: one triangle on a reversed face, moved by (0, 0, 5).
    LegacyObjectSlots[0].FaceMap.Add(
        TriangulatedFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                         {Poly_Triangle(1, 2, 3), Poly_Triangle(1, 3, 4)}, gp_Vec(100, 0, 0)));
    LegacyObjectSlots[0].FaceMap.Add(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face());
    LegacyObjectSlots[2].FaceMap.Add(TriangulatedFace({{2, 0, 0}, {3, 0, 0}, {2, 1, 0}},
                                                      {Poly_Triangle(3, 1, 2)}, gp_Vec(0, 0, 5))
                                         .Reversed());
    LegacyLastSlot = 2;

    Export(5);

    EXPECT_EQ(count, 3) << "the triangles found, not added to what was passed";
    EXPECT_EQ(Of(xs), (Corners{100, 101, 101, 100, 101, 100, 2, 2, 3}));
    EXPECT_EQ(Of(ys), (Corners{0, 0, 1, 0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(Of(zs), (Corners{0, 0, 0, 0, 0, 0, 5, 5, 5}));
}

TEST_F(LegacyTriangleExportTest, AnEntryThatIsNotAFaceChangesNothing) {
    LegacyObjectSlots[0].FaceMap.Add(
        TriangulatedFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Poly_Triangle(1, 2, 3)}, gp_Vec()));
    LegacyObjectSlots[0].FaceMap.Add(BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Vertex());
    LegacyLastSlot = 0;
    Export(5);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Of(xs), (Corners{99, 99, 99, 99}));
    int stopped = 0;
    for (const CRecordingView::Message& m : host.view.Messages())
        stopped += m.text.ToUtf8().find("Legacy triangle export stopped") != std::string::npos;
    EXPECT_EQ(stopped, 1);
}

}  // namespace
}  // namespace geoweave_test
