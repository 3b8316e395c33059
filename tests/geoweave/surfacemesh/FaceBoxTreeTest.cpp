// The bounding-box tree of host faces: the faces whose boxes meet a query box, widened by the
// tree's margin, in list order.
#include <algorithm>

#include "SurfaceMeshFixture.h"
#include "surfacemesh/internal/FaceBoxTree.h"

using namespace surfacemesh_test;

TEST(FaceBoxTree, FindsTheFacesWhoseBoxesMeetTheWidenedQueryInListOrder) {
    HostScope scope;
    auto doc = OpenDocument(Box(10, 10, 10));
    auto bodies = Bodies(doc);
    ASSERT_EQ(bodies.size(), 1u);
    const auto held = Faces(bodies[0]);
    std::vector<IForgeFace*> faces;
    for (const auto& face : held) faces.push_back(face.p());
    faces.insert(faces.begin() + 1, nullptr);  // a face without a box is left out
    constexpr double kMargin = 1e-6;
    const FaceBoxTree tree(faces, kMargin);
    ASSERT_FALSE(tree.Empty());

    // The whole box: every face, in list order.
    double all[6] = {1e9, 1e9, 1e9, -1e9, -1e9, -1e9};
    for (IForgeFace* face : faces) {
        double b[6];
        if (face == nullptr || face->GetBox(b) != S_OK) continue;
        for (int k = 0; k < 3; ++k)
            all[k] = std::min(all[k], b[k]), all[k + 3] = std::max(all[k + 3], b[k + 3]);
    }
    std::vector<IForgeFace*> expected(faces);
    expected.erase(std::remove(expected.begin(), expected.end(), nullptr), expected.end());
    EXPECT_EQ(tree.Meeting(all, all + 3), expected);

    // A point beyond the face on the box's highest x: inside the margin it is found, beyond not.
    const CComPtr<IForgeFace> high = FaceOnPlane(bodies[0], 10.0);
    const double top = all[3];
    for (const auto& [offset, found] : {std::pair{0.5 * kMargin, true}, {2 * kMargin, false}}) {
        SCOPED_TRACE(offset);
        const double p[3] = {top + offset, 0.5 * (all[1] + all[4]), 0.5 * (all[2] + all[5])};
        const auto hits = tree.Meeting(p, p);
        EXPECT_EQ(std::count(hits.begin(), hits.end(), high.p()) == 1, found);
        EXPECT_EQ(hits.size(), found ? 1u : 0u);
    }

    EXPECT_TRUE(FaceBoxTree({}, kMargin).Empty());
    EXPECT_TRUE(FaceBoxTree({}, kMargin).Meeting(all, all + 3).empty());
}
