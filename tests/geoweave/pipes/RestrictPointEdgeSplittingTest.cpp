// Restrict-point edge splitting: the edge points of one side cut their edges, the faces are
// sewn again, and the side's face points follow the sewn faces.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyShapePreparation.h"

namespace {

// The ObjectIndex that Split() asks for; a record with kSide + 1 belongs to another side.
constexpr int kSide = 3;

// Faces in explorer order. Face numbers in the records count from 1 in this order, so face n is at
// index n - 1.
std::vector<TopoDS_Shape> Faces(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Shape> out;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) out.push_back(f.Current());
    return out;
}

// Counts distinct sub-shapes: the map keeps a shared edge or vertex once, so a box has 12 edges
// here, where a plain explorer would visit 24.
int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, kind, map);
    return map.Extent();
}

bool HasVertexAt(const TopoDS_Shape& shape, const gp_Pnt& p) {
    for (TopExp_Explorer v(shape, TopAbs_VERTEX); v.More(); v.Next())
        if (BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).Distance(p) < 1e-6) return true;
    return false;
}

// The centre of area identifies a box face without relying on its number or its place in the
// explorer order.
gp_Pnt Centre(const TopoDS_Shape& face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props.CentreOfMass();
}

// The restrict points live in a global table, so the fixture empties it before and after each
// test; records left behind would cut edges in the next one.
struct SplittingTest : ::testing::Test {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
    TopoDS_Edge edge;  // edge 1 of face 1
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve;

    void SetUp() override {
        FacetorRestrictPtTable.RemoveAll();
        // The first edge met in the first face is what a record calls face 1, edge 1, the defaults
        // of AddEdgePoint.
        TopExp_Explorer e(Faces(box)[0], TopAbs_EDGE);
        edge = TopoDS::Edge(e.Current());
        curve = BRep_Tool::Curve(edge, first, last);
    }
    void TearDown() override { FacetorRestrictPtTable.RemoveAll(); }
    // A kind-1 record at fraction f along edge 1 of face 1, of side `side`.
    gp_Pnt AddEdgePoint(double f, int side = kSide, int face = 1, int edgeNumber = 1,
                        int kind = 1) {
        FacetorRestrictPt p;
        // The fraction runs over the curve's parameter range, whichever way the edge is oriented
        // in the face.
        p.t = first + (last - first) * f;
        // The position comes from edge 1 of face 1 even when the record names another face or
        // edge, so such a record carries a point off its named edge.
        const gp_Pnt at = curve->Value(p.t);
        p.x = at.X(), p.y = at.Y(), p.z = at.Z();
        p.FaceNumber = face, p.EdgeNumber = edgeNumber, p.Kind = kind, p.ObjectIndex = side;
        FacetorRestrictPtTable.Add(p);
        return at;
    }
    TopoDS_Shape Split() {
        TopoDS_Shape result = BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();  // reset first
        COCCGeometry().SplitShapeEdgesAtRestrictPoints(result, box, kSide, 1e-3);
        return result;
    }
};

}  // namespace

TEST_F(SplittingTest, TwoPointsCutTheirEdgeIntoThreePieces) {
    const gp_Pnt a = AddEdgePoint(0.25);
    const gp_Pnt b = AddEdgePoint(0.6);
    const TopoDS_Shape sewn = Split();
    ASSERT_FALSE(sewn.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(sewn).IsValid());
    EXPECT_EQ(Count(sewn, TopAbs_FACE), 6);
    // 12 edges less the cut one plus its 3 pieces make 14; the two cuts add 2 vertices to the
    // box's 8.
    EXPECT_EQ(Count(sewn, TopAbs_EDGE), 14);  // one edge became three
    EXPECT_EQ(Count(sewn, TopAbs_VERTEX), 10);
    EXPECT_TRUE(HasVertexAt(sewn, a));
    EXPECT_TRUE(HasVertexAt(sewn, b));
    // The pieces lie along the old edge and their lengths add up to it.
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(sewn, TopAbs_EDGE, edges);
    const gp_Pnt p0 = curve->Value(first), p1 = curve->Value(last);
    int pieces = 0;
    double length = 0.0;
    for (int i = 1; i <= edges.Extent(); ++i) {
        double f = 0.0, l = 0.0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(edges(i)), f, l);
        if (c.IsNull()) continue;
        const gp_Pnt mid = c->Value(0.5 * (f + l));
        // The two distances add up to the edge length, 10, only for a midpoint on the old edge.
        // The midpoint of an adjacent edge gives about 16.2, so that edge is skipped.
        if (mid.Distance(p0) + mid.Distance(p1) > p0.Distance(p1) + 1e-6) continue;
        ++pieces;
        length += c->Value(f).Distance(c->Value(l));
    }
    EXPECT_EQ(pieces, 3);
    // The cuts at 0.25 and 0.6 leave pieces of 2.5, 3.5 and 4, which add up to 10.
    EXPECT_NEAR(length, p0.Distance(p1), 1e-6);
}

// Each case changes one field of a record that would otherwise cut edge 1 of face 1 in the middle.
TEST_F(SplittingTest, PointsOfAnotherSideFaceEdgeOrKindLeaveTheEdgeWhole) {
    struct Case {
        int side, face, edge, kind;
    } cases[] = {{kSide + 1, 1, 1, 1}, {kSide, 2, 1, 1}, {kSide, 1, 2, 1}, {kSide, 1, 1, 2}};
    for (const Case& c : cases) {
        // The trace packs the four fields into digits: 3211 is side 3, face 2, edge 1, kind 1.
        SCOPED_TRACE(c.side * 1000 + c.face * 100 + c.edge * 10 + c.kind);
        FacetorRestrictPtTable.RemoveAll();
        const gp_Pnt p = AddEdgePoint(0.5, c.side, c.face, c.edge, c.kind);
        const TopoDS_Shape sewn = Split();
        EXPECT_TRUE(BRepCheck_Analyzer(sewn).IsValid());
        EXPECT_FALSE(HasVertexAt(sewn, p));
        // Another face's or edge's record cuts that edge instead.
        EXPECT_EQ(Count(sewn, TopAbs_VERTEX), c.side == kSide && c.kind == 1 ? 9 : 8);
    }
}

TEST_F(SplittingTest, AnEmptyTableGivesTheFacesSewn) {
    const TopoDS_Shape sewn = Split();
    ASSERT_FALSE(sewn.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(sewn).IsValid());
    EXPECT_EQ(Count(sewn, TopAbs_FACE), 6);
    // 12 and not 24 shows that neighbouring faces share their edges after sewing.
    EXPECT_EQ(Count(sewn, TopAbs_EDGE), 12);
    EXPECT_EQ(Count(sewn, TopAbs_SHELL), 1);
}

TEST_F(SplittingTest, FacePointsFollowTheirSewnFaceOnce) {
    // Through the whole operation: a face point names the sewn face with face 3's centre.
    FacetorRestrictPt inside;
    inside.Kind = 2, inside.FaceNumber = 3, inside.ObjectIndex = kSide;
    FacetorRestrictPtTable.Add(inside);
    // An edge cut makes the operation rebuild faces, so the face point is matched against changed
    // faces and not just copies.
    AddEdgePoint(0.5);
    const TopoDS_Shape sewn = Split();
    const int face = FacetorRestrictPtTable[0].FaceNumber;
    // Stop here on a number below 1, since the next check uses it less one as an index.
    ASSERT_GE(face, 1);
    EXPECT_LT(Centre(Faces(sewn)[static_cast<size_t>(face) - 1]).Distance(Centre(Faces(box)[2])),
              1e-9);
    // Against the faces in reverse order: face k matches 7 - k, and a record moved onto a
    // later face's number is not moved again when that face comes.
    FacetorRestrictPtTable.RemoveAll();
    const std::vector<TopoDS_Shape> faces = Faces(box);
    TopoDS_Compound reversed;
    BRep_Builder builder;
    builder.MakeCompound(reversed);
    for (auto f = faces.rbegin(); f != faces.rend(); ++f) builder.Add(reversed, *f);
    // Face 1 matches 6 and face 6 matches 1, so renumbering in place, face by face, would send
    // this record to 6 and then back to 1.
    inside.FaceNumber = 1;
    FacetorRestrictPtTable.Add(inside);  // to 6, once
    FacetorRestrictPt onEdge = inside;
    onEdge.Kind = 1;
    FacetorRestrictPtTable.Add(onEdge);  // kind 1 keeps its number
    FacetorRestrictPt otherSide = inside;
    otherSide.ObjectIndex = kSide + 1;
    FacetorRestrictPtTable.Add(otherSide);  // another side keeps its number
    // Matching comes first and yields the whole old-to-new relation; the renumbering then applies
    // it to the kind-2 records of kSide.
    legacy_internal::RenumberInsidePoints(legacy_internal::MatchSewnFaces(box, reversed), kSide);
    EXPECT_EQ(FacetorRestrictPtTable[0].FaceNumber, 6);
    EXPECT_EQ(FacetorRestrictPtTable[1].FaceNumber, 1);
    EXPECT_EQ(FacetorRestrictPtTable[2].FaceNumber, 1);
}

TEST_F(SplittingTest, AWireRebuiltFromBothEndsHoldsEveryPiece) {
    AddEdgePoint(0.3);
    AddEdgePoint(0.7);
    // The explorer combines the face's orientation with that of its wires, so a forward face
    // yields the wire as the face stores it.
    const TopoDS_Face face = TopoDS::Face(Faces(box)[0].Oriented(TopAbs_FORWARD));
    TopExp_Explorer w(face, TopAbs_WIRE);
    const TopoDS_Wire wire = TopoDS::Wire(w.Current());
    TopoDS_Wire result;
    int counter = 0;
    bool split = false, done = false;
    const TopoDS_Wire rebuilt = COCCGeometry().RebuildWireAtRestrictPoints(
        result, kSide, face, wire, 1, 1, counter, split, done);
    // The counter advances once per edge of the input wire, not per piece: 4 for the square,
    // although the rebuilt wire has 4 - 1 + 3 = 6 edges.
    EXPECT_EQ(counter, 4);
    EXPECT_TRUE(split);
    EXPECT_TRUE(done);
    EXPECT_TRUE(rebuilt.IsSame(result));
    EXPECT_EQ(Count(rebuilt, TopAbs_EDGE), 6);
    EXPECT_TRUE(BRep_Tool::IsClosed(rebuilt));
    // Another face number: nothing cut, the input wire back, flags untouched.
    counter = 0, split = false, done = false;
    const TopoDS_Wire same = COCCGeometry().RebuildWireAtRestrictPoints(result, kSide, face, wire,
                                                                        2, 1, counter, split, done);
    // Compare the returned wire here, not the output argument, which was already filled by the
    // first call.
    EXPECT_TRUE(same.IsSame(wire));
    EXPECT_FALSE(split);
    EXPECT_FALSE(done);
    // The edges are counted even when none is cut, so a caller's edge numbering does not depend on
    // where the points lie.
    EXPECT_EQ(counter, 4);
}
