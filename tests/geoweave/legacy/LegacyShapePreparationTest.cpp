// Shape preparation: edges split at required points, the sewn shape, the face correspondence
// and the renumbering of face records; the marks of touching part faces.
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

#include "LegacyRunFixture.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyShapePreparation.h"

using namespace legacy_test;

namespace {

std::vector<TopoDS_Shape> Faces(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Shape> out;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) out.push_back(f.Current());
    return out;
}

gp_Pnt Centre(const TopoDS_Shape& face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props.CentreOfMass();
}

// A part object of a 10 mm box registered as a CAD shape; the tables restored afterwards.
struct PreparedBox {
    ObjectArray array;
    int shapeIndex = ObjectShapeTable.GetSize();
    TopoDS_Shape box = Box10();
    PreparedBox() {
        ObjectShapeTable.Add(box);
        array.object()->m_DomainCode = -1;
        array.object()->m_ShapeIndex = shapeIndex;
    }
    ~PreparedBox() {
        ObjectShapeTable.SetSize(shapeIndex);
        FacetorRestrictPtTable.RemoveAll();
        AssignTriangleSizeTable.RemoveAll();
        LegacyFaceIdTable.RemoveAll();
    }
    TopoDS_Shape Sew() {
        return COCCGeometry().SewObjectShapeWithRequiredVertices(array.objects, 0, 1e-3, false);
    }
};

}  // namespace

TEST(LegacyShapePreparation, EdgeSplitsIntoPiecesMeetingAtItsPoints) {
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        PreparedBox prepared;
        // Edge 1 of face 1: k points at equal steps along it.
        const TopoDS_Face face = TopoDS::Face(Faces(prepared.box)[0]);
        TopExp_Explorer firstEdge(face, TopAbs_EDGE);
        const TopoDS_Edge edge = TopoDS::Edge(firstEdge.Current());
        double f = 0.0, l = 0.0;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
        std::vector<gp_Pnt> points;
        for (int i = 1; i <= k; ++i) {
            FacetorRestrictPt p;
            p.t = f + (l - f) * i / (k + 1);
            const gp_Pnt at = curve->Value(p.t);
            p.x = at.X(), p.y = at.Y(), p.z = at.Z();
            p.FaceNumber = 1, p.EdgeNumber = 1, p.Kind = 1;
            p.ObjectIndex = prepared.shapeIndex;
            FacetorRestrictPtTable.Add(p);
            points.push_back(at);
        }
        const TopoDS_Shape sewn = prepared.Sew();
        ASSERT_FALSE(sewn.IsNull());
        EXPECT_TRUE(BRepCheck_Analyzer(sewn).IsValid());
        const std::vector<TopoDS_Shape> sewnFaces = Faces(sewn);
        ASSERT_EQ(sewnFaces.size(), 6u);
        // Face 1's match has k more edges, and a vertex at each point.
        TopTools_IndexedMapOfShape edges, vertices;
        const TopoDS_Shape& match = sewnFaces[static_cast<size_t>(LegacyFaceIdTable[0]) - 1];
        TopExp::MapShapes(match, TopAbs_EDGE, edges);
        TopExp::MapShapes(match, TopAbs_VERTEX, vertices);
        EXPECT_EQ(edges.Extent(), 4 + k);
        for (const gp_Pnt& p : points) {
            bool found = false;
            for (int v = 1; v <= vertices.Extent(); ++v)
                found |= BRep_Tool::Pnt(TopoDS::Vertex(vertices(v))).Distance(p) < 1e-6;
            EXPECT_TRUE(found);
        }
    }
}

TEST(LegacyShapePreparation, WithoutPointsEveryFaceMapsToItsSewnTwin) {
    PreparedBox prepared;
    const TopoDS_Shape sewn = prepared.Sew();
    EXPECT_TRUE(BRepCheck_Analyzer(sewn).IsValid());
    const std::vector<TopoDS_Shape> input = Faces(prepared.box), output = Faces(sewn);
    ASSERT_EQ(LegacyFaceIdTable.GetSize(), 6);
    for (int k = 0; k < 6; ++k) {
        const int id = LegacyFaceIdTable[k];
        ASSERT_GE(id, 1);
        EXPECT_LT(Centre(input[static_cast<size_t>(k)])
                      .Distance(Centre(output[static_cast<size_t>(id) - 1])),
                  1e-9);
    }
}

TEST(LegacyShapePreparation, OtherObjectsGiveANullShapeAndChangeNothing) {
    PreparedBox prepared;
    FacetorRestrictPt p;
    p.Kind = 2, p.FaceNumber = 3, p.ObjectIndex = prepared.shapeIndex;
    FacetorRestrictPtTable.Add(p);
    LegacyFaceIdTable.Add(42);
    for (auto [domain, shape] :
         {std::pair<int, int>{0, prepared.shapeIndex}, {1, prepared.shapeIndex}, {-1, -1}}) {
        prepared.array.object()->m_DomainCode = domain;
        prepared.array.object()->m_ShapeIndex = shape;
        EXPECT_TRUE(prepared.Sew().IsNull());
        EXPECT_EQ(FacetorRestrictPtTable[0].FaceNumber, 3);
        ASSERT_EQ(LegacyFaceIdTable.GetSize(), 1);
        EXPECT_EQ(LegacyFaceIdTable[0], 42);
    }
    EXPECT_THROW(
        COCCGeometry().SewObjectShapeWithRequiredVertices(prepared.array.objects, 1, 1e-3, false),
        CInvalidArgException);
}

// The sewn faces in reverse order: face k matches face 7 - k. A record moved to a later
// face's number is not moved again when that face comes.
TEST(LegacyShapePreparation, RecordsAreRenumberedOnce) {
    PreparedBox prepared;
    const std::vector<TopoDS_Shape> faces = Faces(prepared.box);
    TopoDS_Compound reversed;
    BRep_Builder builder;
    builder.MakeCompound(reversed);
    for (auto f = faces.rbegin(); f != faces.rend(); ++f) builder.Add(reversed, *f);
    FacetorRestrictPt inside;
    inside.Kind = 2, inside.FaceNumber = 1, inside.ObjectIndex = prepared.shapeIndex;
    FacetorRestrictPtTable.Add(inside);
    FacetorRestrictPt onEdge = inside;
    onEdge.Kind = 1;
    FacetorRestrictPtTable.Add(onEdge);  // kind 1 keeps its numbers
    FacetorRestrictPt otherShape = inside;
    otherShape.ObjectIndex = prepared.shapeIndex + 1;
    FacetorRestrictPtTable.Add(otherShape);
    AssignTriangleSize face;
    face.ObjectIndex = 0, face.FaceIndex = 2;  // 1-based
    AssignTriangleSizeTable.Add(face);
    AssignTriangleSize point;
    point.ObjectIndex = 0;
    point.HostRefs[1] = 3, point.HostRefs[2] = 0, point.HostRefs[3] = 2;
    AssignTriangleSizeTable.Add(point);
    RenumberLegacyFaceRecords(prepared.box, reversed, prepared.shapeIndex, 0);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(LegacyFaceIdTable[k - 1], 7 - k);
    EXPECT_EQ(FacetorRestrictPtTable[0].FaceNumber, 6);
    EXPECT_EQ(FacetorRestrictPtTable[1].FaceNumber, 1);
    EXPECT_EQ(FacetorRestrictPtTable[2].FaceNumber, 1);
    EXPECT_EQ(AssignTriangleSizeTable[0].FaceIndex, 5);
    EXPECT_EQ(AssignTriangleSizeTable[1].HostRefs[1], 4);
}

TEST(LegacyShapePreparation, TouchingPartFacesAreFlagged) {
    // Slots 0 and 1 are parts side by side along x; slot 2, a mould block, touches slot 0's
    // far side and is never compared.
    const TopoDS_Shape shapes[3] = {BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape(),
                                    BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 10, 10, 10).Shape(),
                                    BRepPrimAPI_MakeBox(gp_Pnt(-10, 0, 0), 10, 10, 10).Shape()};
    const int codes[3] = {-1, -2, 2};
    const int previousLast = LegacyLastSlot;
    LegacyLastSlot = 2;
    for (int i = 0; i < 3; ++i) {
        LegacyObjectSlots[i].Shape = shapes[i];
        LegacyObjectSlots[i].TypeCode = codes[i];
        TopExp::MapShapes(shapes[i], TopAbs_FACE, LegacyObjectSlots[i].FaceMap);
        LegacyObjectSlots[i].CadFaceFlags.assign(6, 1);
    }
    double out = 0.0;
    COCCGeometry().MarkTouchingPartFaces(3.0, 4.0, 1e-6, out);
    EXPECT_EQ(out, 12.0);
    // Box faces in explorer order: x = min, x = max, y = min, y = max, z = min, z = max. Every
    // face but the far side touches the other part (the sides along the shared edges).
    EXPECT_EQ(LegacyObjectSlots[0].CadFaceFlags, (std::vector<uint8_t>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(LegacyObjectSlots[1].CadFaceFlags, (std::vector<uint8_t>{1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(LegacyObjectSlots[2].CadFaceFlags, std::vector<uint8_t>(6, 0));
    for (int i = 0; i < 3; ++i) LegacyObjectSlots[i].Clear();
    LegacyLastSlot = previousLast;
}
