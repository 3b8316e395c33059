// Wall thickness by a ray grid: plates of known thickness, axis-aligned and tilted, the
// histogram reduction and the restoration of the surface.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/DataProjectRayCasting.h"
#include "trellis/ThicknessHistogram.h"
#include "trellis/Xform.h"

namespace {

using fixtures::SurfacePtr;

// A closed square plate, side 40 and thickness t, turned by `turn`; relations built.
SurfacePtr Plate(double t, const Xform<double>& turn) {
    SurfacePtr s = fixtures::Cube();
    for (CVertexData* v : s->m_VertexArray) {
        const Vec3f& p = v->m_Position;
        v->m_Position = turn.apply(Vec3f(p.x * 40, p.y * 40, p.z * t));
    }
    return fixtures::Related(std::move(s));
}

TEST(Thickness, PlatesGiveTheirThickness) {
    Xform<double> tilted;
    tilted.rotX(0.3).rotZ(0.7).rotX(-0.45);  // the normal lies off every axis
    struct Case {
        const char* what;
        double thickness;
        Xform<double> turn;
    };
    const Case cases[] = {{"flat", 2.0, Xform<double>()},
                          {"flat and thin", 0.5, Xform<double>()},
                          {"tilted", 2.0, tilted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfacePtr plate = Plate(c.thickness, c.turn);
        for (CTriangleData* f : plate->m_FaceArray) f->m_Flag = 3;
        std::vector<Vec3f> before;
        for (CVertexData* v : plate->m_VertexArray) before.push_back(v->m_Position);

        EXPECT_NEAR(CDataProjectRayCasting().RayCastingThickness(plate.get()), c.thickness, 1e-9);
        for (size_t i = 0; i < before.size(); ++i) {
            const Vec3f& p = plate->m_VertexArray[i]->m_Position;
            EXPECT_TRUE(p.x == before[i].x && p.y == before[i].y && p.z == before[i].z) << i;
        }
        for (CTriangleData* f : plate->m_FaceArray) EXPECT_EQ(f->m_Flag, 0);
    }
}

// Layers over the square [0,40]^2 in one surface, relations built: the unit cube stretched
// between bottom and top for each (bottom, top) pair, only its bottom pair of faces (an open
// sheet) where bottom equals top.
SurfacePtr Layers(const std::vector<std::pair<double, double>>& layers) {
    std::vector<Vec3f> points;
    std::vector<fixtures::FaceNodes> faces;
    for (const auto& [bottom, top] : layers) {
        SurfacePtr cube = fixtures::Cube();
        std::map<const CVertexData*, int> number;
        auto numberOf = [&](const CVertexData* v) {
            const auto [it, added] = number.emplace(v, static_cast<int>(points.size()));
            if (added) {
                const Vec3f& p = v->m_Position;
                points.emplace_back(p.x * 40, p.y * 40, p.z == 0 ? bottom : top);
            }
            return it->second;
        };
        const size_t count = bottom == top ? 2 : cube->m_FaceArray.size();
        for (size_t k = 0; k < count; ++k) {
            const CTriangleData* f = cube->m_FaceArray[k];
            faces.push_back(
                {numberOf(f->m_Vertex[0]), numberOf(f->m_Vertex[1]), numberOf(f->m_Vertex[2])});
        }
    }
    return fixtures::Related(fixtures::MakeSurface(points, faces));
}

TEST(Thickness, CrossingsPairTwoByTwoAndAnOddCountMeasuresNothing) {
    CDataProjectRayCasting tool;
    // Walls of 1 and 1.5 with a gap of 3: each ray's longest stretch inside is 1.5, not the gap.
    SurfacePtr two = Layers({{0.0, 1.0}, {4.0, 5.5}});
    EXPECT_NEAR(tool.RayCastingThickness(two.get()), 1.5, 1e-9);
    // A plate of 2 under an open sheet: three crossings per ray, so no ray measures and the
    // cap (one twentieth of the box diagonal) stands in.
    SurfacePtr sheeted = Layers({{0.0, 2.0}, {5.0, 5.0}});
    const double diagonal = std::sqrt(40.0 * 40.0 * 2 + 5.0 * 5.0);
    EXPECT_NEAR(tool.RayCastingThickness(sheeted.get()), diagonal / 20.0, 1e-12);
}

TEST(Thickness, ThicknessOutsideFloorAndCapIsClamped) {
    // A plate thinner than the floor gives the floor; one thicker than the cap (one
    // twentieth of the box diagonal) gives the cap.
    CDataProjectRayCasting tool;
    SurfacePtr thin = Plate(0.1, Xform<double>());
    EXPECT_EQ(tool.RayCastingThickness(thin.get()), 0.34641016151383064);
    SurfacePtr thick = Plate(20.0, Xform<double>());
    const double diagonal = std::sqrt(40.0 * 40.0 * 2 + 20.0 * 20.0);
    EXPECT_NEAR(tool.RayCastingThickness(thick.get()), diagonal / 1000.0 * 5.0 * 10.0, 1e-12);
}

TEST(Thickness, SurfacesWithoutNodesOrFacesAreRefused) {
    CDataProjectRayCasting tool;
    EXPECT_EQ(tool.RayCastingThickness(nullptr), CDataProjectRayCasting::kNoThickness);
    SurfacePtr empty = fixtures::MakeSurface({}, {});
    EXPECT_EQ(tool.RayCastingThickness(empty.get()), CDataProjectRayCasting::kNoThickness);
    SurfacePtr nodesOnly = fixtures::MakeSurface({{1, 2, 3}, {4, 5, 6}}, {});
    EXPECT_EQ(tool.RayCastingThickness(nodesOnly.get()), CDataProjectRayCasting::kNoThickness);
    EXPECT_EQ(nodesOnly->m_VertexArray[1]->m_Position.distanceSquared(Vec3f(4, 5, 6)), 0.0);
}

std::vector<double> Samples(int thin, int thick) {
    std::vector<double> s(thin, 1.0);
    s.insert(s.end(), thick, 3.0);
    return s;
}

TEST(Thickness, HistogramChoosesTheTypicalBin) {
    // Samples 1.0 and 3.0: the values 3.0 fill the extra top bin, the values 1.0 bin 0.
    struct Case {
        const char* what;
        std::vector<double> samples;
        double sum;
        int count;
    };
    const Case cases[] = {
        {"10 thick, 6 thin: the thinner strong bin wins", Samples(6, 10), 6.0, 6},
        {"10 thick, 5 thin: not more than half, the fuller bin stays", Samples(5, 10), 30.0, 10},
        {"10 and 10: the tie goes to the lower bin", Samples(10, 10), 10.0, 10},
        {"all equal: width 1, everything in bin 0", {2.5, 2.5, 2.5, 2.5}, 10.0, 4},
        {"two samples: nothing chosen", {1.0, 2.0}, 0.0, 2},
        {"the chosen bin's range is closed at both ends", {1.0, 2.0, 2.0, 3.0}, 7.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ThicknessBinSum r = ReduceThicknessSamples(c.samples);
        EXPECT_DOUBLE_EQ(r.sum, c.sum);
        EXPECT_EQ(r.count, c.count);
    }
}

}  // namespace
