// Imprinting touching bodies on one another: what each body's faces become, which of them are
// contacts, and the cases left alone.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <string>
#include <vector>

#include "cad/internal/ShapeImprint.h"

namespace {

using cad_internal::ImprintedBody;
using cad_internal::ImprintTouchingBodies;

TopoDS_Shape Box(double x, double y, double z, double dx, double dy, double dz) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape();
}

TopTools_IndexedMapOfShape Faces(const TopoDS_Shape& shape) {
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    return faces;
}

GProp_GProps Props(const TopoDS_Shape& face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props;
}

// The contact faces of a body: area and centre of each.
std::vector<GProp_GProps> Contacts(const ImprintedBody& body) {
    std::vector<GProp_GProps> out;
    const TopTools_IndexedMapOfShape faces = Faces(body.shape);
    for (int f = 1; f <= faces.Extent(); ++f)
        if (body.contactFace[static_cast<size_t>(f - 1)]) out.push_back(Props(faces(f)));
    return out;
}

// The area of the faces of a body that come from its original face `origin`.
double AreaFrom(const ImprintedBody& body, int origin) {
    const TopTools_IndexedMapOfShape faces = Faces(body.shape);
    double area = 0;
    for (int f = 1; f <= faces.Extent(); ++f)
        if (body.faceOrigin[static_cast<size_t>(f - 1)] == origin) area += Props(faces(f)).Mass();
    return area;
}

// Two blocks whose top and bottom overlap in a 5 x 5 corner, touching or a gap within the
// tolerance apart: each gets that square as one face, common to both, and every other face
// keeps its origin and area. A gap beyond the tolerance leaves them apart.
TEST(ShapeImprint, PartlyOverlappingFacesBecomeOneCommonFaceOfEachBody) {
    const struct {
        double gap, tolerance;
        bool touching;
    } cases[] = {{0.0, 0.0, true}, {0.005, 0.01, true}, {0.005, 0.001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << ", tolerance " << c.tolerance);
        const std::vector<TopoDS_Shape> bodies = {Box(0, 0, 0, 10, 10, 10),
                                                  Box(5, 5, 10 + c.gap, 10, 10, 10)};
        std::vector<ImprintedBody> out;
        std::string error;
        ASSERT_TRUE(ImprintTouchingBodies(bodies, c.tolerance, &out, &error)) << error;
        ASSERT_EQ(out.size(), 2u);
        for (size_t b = 0; b < 2; ++b) {
            SCOPED_TRACE(b);
            const TopTools_IndexedMapOfShape faces = Faces(out[b].shape);
            ASSERT_EQ(faces.Extent(), c.touching ? 7 : 6);  // the touching face cut in two
            ASSERT_EQ(out[b].faceOrigin.size(), static_cast<size_t>(faces.Extent()));
            // Each original face's area is found again over its parts.
            const TopTools_IndexedMapOfShape original = Faces(bodies[b]);
            for (int f = 1; f <= original.Extent(); ++f)
                EXPECT_NEAR(AreaFrom(out[b], f - 1), Props(original(f)).Mass(), 1e-6) << f;
            const auto contacts = Contacts(out[b]);
            ASSERT_EQ(contacts.size(), c.touching ? 1u : 0u);
            if (c.touching) {
                EXPECT_NEAR(contacts[0].Mass(), 25.0, 1e-6);
                EXPECT_TRUE(contacts[0].CentreOfMass().IsEqual(gp_Pnt(7.5, 7.5, 10), c.gap));
            }
            // The images are new shapes: the bodies and each other are left as they were.
            EXPECT_EQ(Faces(bodies[b]).Extent(), 6);
            for (int f = 1; f <= faces.Extent(); ++f) {
                EXPECT_FALSE(original.Contains(faces(f)));
                EXPECT_FALSE(Faces(out[1 - b].shape).Contains(faces(f)));
            }
        }
    }
}

// A block across the joint of two blocks: its bottom is cut at the joint, each half a contact
// with one block, and each lower block touches the other over its side and the block over
// part of its top.
TEST(ShapeImprint, ABlockAcrossAJointTouchesEachBlockOverItsOwnPart) {
    const std::vector<TopoDS_Shape> bodies = {Box(0, 0, 0, 14, 12, 4), Box(14, 0, 0, 14, 12, 4),
                                              Box(8, 2, 4, 12, 8, 3)};
    std::vector<ImprintedBody> out;
    std::string error;
    ASSERT_TRUE(ImprintTouchingBodies(bodies, 0.0, &out, &error)) << error;
    ASSERT_EQ(out.size(), 3u);
    for (size_t b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const auto contacts = Contacts(out[b]);
        ASSERT_EQ(contacts.size(), 2u);
        for (const GProp_GProps& c : contacts) EXPECT_NEAR(c.Mass(), 48.0, 1e-9);
    }
}

// Bodies apart are imprinted as they are; shapes that are not solids are refused with the
// reason and nothing handed out; two bodies sharing volume are both left out.
TEST(ShapeImprint, BodiesApartStayWholeAndOverlapsOrNonSolidsAreRefused) {
    std::vector<ImprintedBody> out;
    std::string error;
    ASSERT_TRUE(
        ImprintTouchingBodies({Box(0, 0, 0, 1, 1, 1), Box(3, 0, 0, 1, 1, 1)}, 0.0, &out, &error));
    ASSERT_EQ(out.size(), 2u);
    for (const ImprintedBody& body : out) {
        EXPECT_EQ(Faces(body.shape).Extent(), 6);
        EXPECT_EQ(body.contactFace, std::vector<bool>(6, false));
        EXPECT_EQ(body.faceOrigin, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }

    const TopoDS_Shape box = Box(0, 0, 0, 2, 2, 2);
    const struct {
        const char* name;
        std::vector<TopoDS_Shape> bodies;
        const char* reason;
    } refused[] = {
        {"a face", {box, Faces(Box(2, 0, 0, 1, 1, 1))(1)}, "only solids"},
        {"a null shape", {box, TopoDS_Shape()}, "only solids"},
        {"a compound",
         {box, BRepAlgoAPI_Fuse(Box(2, 0, 0, 1, 1, 1), Box(5, 0, 0, 1, 1, 1)).Shape()},
         "only solids"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        out.resize(1);
        error.clear();
        EXPECT_FALSE(ImprintTouchingBodies(c.bodies, 0.0, &out, &error));
        EXPECT_TRUE(out.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }

    // Two bodies sharing volume leave nothing to imprint: both are left out.
    out.clear();
    ASSERT_TRUE(ImprintTouchingBodies({box, Box(1, 1, 1, 2, 2, 2)}, 0.0, &out, &error)) << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].shape.IsNull() && out[1].shape.IsNull());
}

// A body that shares volume with another costs only the bodies involved their contacts: the
// two overlapping blocks at the end of a row are left out (null), the two before them still
// get their common face.
TEST(ShapeImprint, BodiesSharingVolumeAreLeftOutAndTheOthersImprinted) {
    const std::vector<TopoDS_Shape> row = {Box(0, 0, 0, 10, 10, 10), Box(10, 0, 0, 10, 10, 10),
                                           Box(20, 0, 0, 10, 10, 10), Box(25, 2, 2, 10, 5, 5)};
    std::vector<ImprintedBody> out;
    std::string error;
    ASSERT_TRUE(ImprintTouchingBodies(row, 0.0, &out, &error)) << error;
    ASSERT_EQ(out.size(), 4u);
    for (size_t b : {0u, 1u}) {
        SCOPED_TRACE(b);
        ASSERT_FALSE(out[b].shape.IsNull());
        const std::vector<GProp_GProps> contacts = Contacts(out[b]);
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_NEAR(contacts[0].Mass(), 100.0, 1e-9);
        EXPECT_NEAR(contacts[0].CentreOfMass().X(), 10.0, 1e-9);
    }
    for (size_t b : {2u, 3u}) {
        EXPECT_TRUE(out[b].shape.IsNull()) << b;
        EXPECT_TRUE(out[b].faceOrigin.empty()) << b;
    }
}

TEST(ShapeImprint, ClosedFacesAreSplitAsTheHostPresentsThem) {
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(2.0, 5.0).Shape();
    EXPECT_EQ(Faces(cad_internal::SplitClosedFaces(cylinder)).Extent(), 4);  // 3, side in two
    const TopoDS_Shape box = Box(0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(cad_internal::SplitClosedFaces(box).IsSame(box));
}

}  // namespace
