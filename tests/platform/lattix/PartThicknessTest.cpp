// The thickness rule of the tetrahedral mesher: closed parts with almost no volume for their
// size are refused before TetGen with the thickness found; thin but real walls are meshed.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "SurfaceFixtures.h"
#include "lattix/tetra.h"
#include "volume/PartThickness.h"

namespace lattix_test {
namespace {

using lattix::volume::findThinPart;
using lattix::volume::kWidestToThinnest;
using lattix::volume::measureClosedParts;
using lattix::volume::SurfaceInput;

// The surface as the session reads it (vertex numbers from 0), with every triangle meshed.
SurfaceInput inputOf(const Surface& s, std::vector<int>* all) {
    SurfaceInput in;
    for (const auto& p : s.points) in.xyz.insert(in.xyz.end(), p.begin(), p.end());
    for (const auto& t : s.triangles) in.triangles.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
    all->clear();
    for (size_t t = 0; t < in.triangles.size(); ++t) all->push_back(static_cast<int>(t));
    return in;
}

// One session over the surface: boundary and volume steps in one call. The status, the
// messages, and the checked result when there is one.
struct SessionRun {
    int status = 0;
    MessageLog log;
    VolumeReport report;

    explicit SessionRun(const Surface& surface) {
        lattix_context_t* context = lattix_context_new();
        lattix_context_set_message_callback(context, MessageLog::callback, &log);
        SurfaceView view{&surface, {}};
        lattix_mesh_t* mesh = lattix_mesh_new(context);
        view.attach(mesh);
        lattix_tetra_session_t* session = lattix_tetra_session_new(context);
        lattix_tetra_set_surface_mesh(session, mesh);
        status = lattix_tetra_compute_mesh(session);
        lattix_mesh_t* out = nullptr;
        if (status >= 0 && lattix_tetra_get_mesh(session, &out) == 0) {
            report = checkVolumeMesh(out, surface);
            lattix_tetra_regain_mesh(session, out);
        }
        lattix_tetra_session_delete(session);
        lattix_mesh_delete(mesh);
        lattix_context_delete(context);
    }
};

// The sphere of radius 10 squashed to the given thickness along z.
Surface squashedSphere(double thickness) {
    Surface s = sphere(10, 2);
    for (auto& p : s.points) p[2] *= thickness / 20;
    return s;
}

// A 200 mm box with a wall of 1 mm: the outer surface and the cavity's, turned inwards.
Surface hollowBox() {
    Surface s = box({0, 0, 0}, {200, 200, 200}, 2);
    s.append(box({1, 1, 1}, {199, 199, 199}, 2).reversed());
    return s;
}

// Mean thickness is twice the volume over the area, per closed part; a part that is not
// closed is not measured.
TEST(PartThickness, EachClosedPartIsMeasuredOnItsOwn) {
    Surface s = box({0, 0, 0}, {10, 10, 1});
    // Triangles turned either way count as their part's first is turned.
    Surface mixed = box({100, 0, 0}, {102, 2, 2});
    for (size_t t = 1; t < mixed.triangles.size(); t += 3)
        std::swap(mixed.triangles[t][1], mixed.triangles[t][2]);
    s.append(mixed);
    Surface open = box({0, 50, 0}, {1, 51, 1});
    open.triangles.pop_back();
    s.append(open);
    std::vector<int> all;
    const SurfaceInput in = inputOf(s, &all);
    const auto parts = measureClosedParts(in, all);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NEAR(parts[0].thickness, 2.0 * 100 / (200 + 40), 1e-12);
    EXPECT_NEAR(parts[0].diagonal, std::sqrt(201.0), 1e-12);
    EXPECT_EQ(parts[0].firstTriangle, 0);
    EXPECT_NEAR(parts[1].thickness, 2.0 * 8 / 24, 1e-12);
    EXPECT_EQ(parts[1].firstTriangle, 12);
}

// The rule's edge: a 100 mm plate just thicker and just thinner than its diagonal over the
// limit, and the thin one found after a thick part.
TEST(PartThickness, APartThinnerThanItsDiagonalOverTheLimitIsFound) {
    const double diagonal = std::sqrt(2.0) * 100;
    struct Case {
        double ratio;  // diagonal over thickness
        bool thin;
    };
    for (const Case& c :
         {Case{0.95 * kWidestToThinnest, false}, Case{1.05 * kWidestToThinnest, true}}) {
        SCOPED_TRACE(c.ratio);
        Surface s = box({-50, -50, -50}, {50, 50, 50});
        s.append(box({0, 0, 200}, {100, 100, 200 + diagonal / c.ratio}));
        std::vector<int> all;
        const auto problem = findThinPart(inputOf(s, &all), all);
        EXPECT_EQ(!problem.reason.empty(), c.thin) << problem.reason;
        if (c.thin) {
            EXPECT_EQ(problem.vertices, (std::vector<int>{s.triangles[12][0], s.triangles[12][1],
                                                          s.triangles[12][2]}));
        }
    }
}

// Parts with almost no thickness are refused by one message naming the thickness, and
// TetGen's failure never comes (the refusal ends its run unheard).
TEST(PartThickness, FlatPartsAreRefusedWithTheirThickness) {
    Surface overlapping = box({0, 0, 0}, {10, 10, 8e-7});
    overlapping.append(box({5, 5, 4e-7}, {15, 15, 1.2e-6}));
    struct Case {
        const char* name;
        Surface surface;
        const char* thickness;
    } cases[] = {
        {"10 x 10 x 1e-5 box", box({0, 0, 0}, {10, 10, 1e-5}, 2),
         "mean thickness (twice its "
         "volume over its area) is 1e-05"},
        {"sphere squashed to 1e-5", squashedSphere(1e-5), "is 6.57e-06"},
        {"two overlapping flat boxes 8e-7 thick", overlapping, "is 8e-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRun run(c.surface);
        EXPECT_EQ(run.status, -1);
        const std::vector<Received> refused = run.log.withNumber(-1001030);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].description.find("encloses almost no volume"), std::string::npos);
        EXPECT_NE(refused[0].description.find(c.thickness), std::string::npos)
            << refused[0].description;
        EXPECT_FALSE(run.log.has(-1001500));
    }
}

// Thin walls of real parts are meshed, to the volume they enclose.
TEST(PartThickness, ThinButRealWallsAreMeshed) {
    struct Case {
        const char* name;
        Surface surface;
    } cases[] = {
        {"1 mm wall of a hollow 200 mm box", hollowBox()},
        {"200 x 200 x 1 plate", box({0, 0, 0}, {200, 200, 1}, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRun run(c.surface);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.report.problem, "");
        const double enclosed = std::fabs(c.surface.enclosedVolume());
        EXPECT_NEAR(run.report.volume, enclosed, 1e-9 * enclosed);
    }
}

}  // namespace
}  // namespace lattix_test
