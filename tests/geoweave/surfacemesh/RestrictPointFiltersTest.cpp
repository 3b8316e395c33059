// The filters of the required-point tables over small hand-made tables: which records go,
// and that the kept ones keep their order. Records are named by their x coordinate.
#include <gtest/gtest.h>

#include <vector>

#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "surfacemesh/internal/RestrictPointFilters.h"

namespace {

struct Pt {
    double x;
    int object, face, edge, kind;
    float radius;
};

FacetorRestrictPt Record(const Pt& p) {
    FacetorRestrictPt r;
    r.x = p.x;
    r.ObjectIndex = p.object;
    r.FaceNumber = p.face;
    r.EdgeNumber = p.edge;
    r.Kind = p.kind;
    r.Radius = p.radius;
    return r;
}

void Fill(CArray<FacetorRestrictPt>& table, const std::vector<Pt>& points) {
    table.RemoveAll();
    for (const Pt& p : points) table.Add(Record(p));
}

std::vector<double> Xs(const CArray<FacetorRestrictPt>& table) {
    std::vector<double> xs;
    for (const FacetorRestrictPt& r : table) xs.push_back(r.x);
    return xs;
}

void AddSize(int object, int face, int edge, double size) {
    AssignTriangleSize a;
    a.ObjectIndex = object;
    a.FaceIndex = face;
    a.EdgeIndex = edge;
    a.Size = size;
    AssignTriangleSizeTable.Add(a);
}

class RestrictPointFilters : public ::testing::Test {
protected:
    void TearDown() override {
        FacetorRestrictPtTable.RemoveAll();
        FacetorRestrictPtTable2.RemoveAll();
        AssignTriangleSizeTable.RemoveAll();
    }
};

TEST_F(RestrictPointFilters, PruneOfSideRemovesSecondTableRecordsSharingAFaceOrEdgeOfTheObject) {
    Fill(FacetorRestrictPtTable, {{0, 0, 3, 0, 2, 0}, {0, 0, 0, 5, 1, 0}, {0, 1, 4, 0, 2, 0}});
    Fill(FacetorRestrictPtTable2, {{1, 0, 3, 0, 2, 0},    // face 3 of object 0: goes
                                   {2, 0, 4, 0, 2, 0},    // face 4 is object 1's: stays
                                   {3, 1, 3, 0, 2, 0},    // other object: stays
                                   {4, 0, 2, 5, 1, 0},    // edge 5 of object 0: goes
                                   {5, 0, 0, 0, 2, 0},    // no face, no edge: stays
                                   {6, 0, 7, 0, 2, 0}});  // stays
    CArray<CSurfaceData*> objects;
    PruneRestrictPointsOfSide(objects, 0);
    EXPECT_EQ(Xs(FacetorRestrictPtTable2), (std::vector<double>{2, 3, 5, 6}));
}

TEST_F(RestrictPointFilters, ThinCloseKeepsTheSmallerRadiusOfCompetingPoints) {
    struct Case {
        const char* what;
        std::vector<Pt> points;
        std::vector<double> kept;
    };
    const std::vector<Case> cases = {
        {"radius 0 always goes", {{0, 0, 1, 0, 2, 0}, {50, 0, 1, 0, 2, 1}}, {50}},
        {"other face, larger radius goes", {{0, 0, 1, 0, 2, 2}, {0.5, 0, 2, 0, 2, 1}}, {0.5}},
        {"equal radii both stay", {{0, 0, 1, 0, 2, 1}, {0.5, 0, 2, 0, 2, 1}}, {0, 0.5}},
        {"same face and object both stay", {{0, 0, 1, 0, 2, 2}, {0.5, 0, 1, 0, 2, 1}}, {0, 0.5}},
        {"same face, other object", {{0, 0, 1, 0, 2, 2}, {0.5, 1, 1, 0, 2, 1}}, {0.5}},
        {"same edge both stay", {{0, 0, 1, 4, 1, 2}, {0.5, 0, 2, 4, 1, 1}}, {0, 0.5}},
        {"other edge, larger goes", {{0, 0, 1, 4, 1, 2}, {0.5, 0, 1, 5, 1, 1}}, {0.5}},
        {"an edge point does not compete with a face point",
         {{0, 0, 1, 4, 1, 2}, {0.5, 0, 1, 0, 2, 1}},
         {0, 0.5}},
        {"out of reach both stay", {{0, 0, 1, 0, 2, 2}, {5, 0, 2, 0, 2, 1}}, {0, 5}},
        {"order kept",
         {{9, 0, 1, 0, 2, 1}, {0, 0, 1, 0, 2, 2}, {0.5, 0, 2, 0, 2, 1}, {3, 0, 1, 0, 2, 1}},
         {9, 0.5, 3}},
    };
    for (const Case& c : cases) {
        Fill(FacetorRestrictPtTable2, c.points);
        ThinCloseRestrictPoints();
        EXPECT_EQ(Xs(FacetorRestrictPtTable2), c.kept) << c.what;
    }
    FacetorRestrictPtTable2.RemoveAll();
    ThinCloseRestrictPoints();  // an empty table is left alone
    EXPECT_EQ(FacetorRestrictPtTable2.GetSize(), 0);
}

TEST_F(RestrictPointFilters, PruneNearSideRemovesPointsWithinAThirdOfTheFaceSizeAndOfTheRadius) {
    AddSize(0, 3, -1, 3.0);  // reach 1 around the first-table face points of object 0
    Fill(FacetorRestrictPtTable, {{0, 0, 3, 0, 2, 0}, {10, 0, 0, 2, 1, 0}});
    Fill(FacetorRestrictPtTable2, {{0.5, 0, 3, 0, 2, 0},       // the face's first point: goes
                                   {0.9, 1, 9, 0, 2, 0},       // any object within reach: goes
                                   {5, 0, 3, 0, 2, 0},         // out of reach: stays
                                   {10.2, 5, 1, 7, 1, 0.9f},   // within r / 3 of an edge point
                                   {10.25, 0, 1, 1, 1, 0.3f},  // beyond r / 3: stays
                                   {20, 0, 8, 0, 2, 0}});
    PruneRestrictPointsNearSide(nullptr, 0);
    EXPECT_EQ(Xs(FacetorRestrictPtTable2), (std::vector<double>{5, 10.25, 20}));
}

TEST_F(RestrictPointFilters, PruneNearSideWithoutAFaceSizeRemovesNothingInsideFaces) {
    AddSize(0, 3, -1, 3.0);  // a size of another face
    AddSize(1, 4, -1, 3.0);  // a size of another object
    Fill(FacetorRestrictPtTable, {{0, 0, 4, 0, 2, 0}});
    Fill(FacetorRestrictPtTable2, {{0.1, 0, 4, 0, 2, 0}, {0.2, 0, 4, 0, 2, 0}});
    PruneRestrictPointsNearSide(nullptr, 0);
    EXPECT_EQ(Xs(FacetorRestrictPtTable2), (std::vector<double>{0.1, 0.2}));
}

TEST_F(RestrictPointFilters, ThinBySizeMapsRemovesSizedPointsAndProtectsTheNearestOfAnotherObject) {
    AddSize(0, 1, -1, 10.0);
    AddSize(0, -1, 9, 10.0);
    AddSize(-1, 5, -1, 10.0);                               // negative objects are ignored
    Fill(FacetorRestrictPtTable, {{0, 0, 1, 0, 2, 0},       // protected by the object-1 point
                                  {1, 0, 1, 0, 2, 0},       // sized, within 8: goes
                                  {100, 0, 1, 0, 2, 0},     // out of reach: stays
                                  {2, 0, 5, 0, 2, 0},       // no size: stays
                                  {51, 0, 0, 3, 1, 0},      // beside an own-radius edge point: goes
                                  {50.5, 0, 5, 0, 2, 0},    // inside a face: stays
                                  {49.5, 0, 0, 9, 1, 0}});  // sized edge point: goes
    Fill(FacetorRestrictPtTable2, {{0.5, 0, 1, 0, 2, 0},    // size 10 from its face
                                   {0.05, 1, 1, 0, 2, 4},   // no size: radius 4; protects x=0
                                   {50, 1, 0, 3, 1, 4}});   // own-radius edge point
    ThinRestrictPointsBySizeMaps(0);
    EXPECT_EQ(Xs(FacetorRestrictPtTable), (std::vector<double>{0, 100, 2, 50.5}));
}

TEST_F(RestrictPointFilters, ThinBySizeMapsDoesNotProtectForTheGivenObject) {
    AddSize(0, 1, -1, 10.0);
    Fill(FacetorRestrictPtTable, {{0, 0, 1, 0, 2, 0}, {1, 0, 1, 0, 2, 0}});
    Fill(FacetorRestrictPtTable2, {{0.05, 1, 1, 0, 2, 4}});
    ThinRestrictPointsBySizeMaps(1);
    EXPECT_EQ(Xs(FacetorRestrictPtTable), std::vector<double>{});
}

}  // namespace
