// Triangles of an object surface into a GTS surface: shared vertices and edges, degenerate
// triangles, buckets of huge or non-finite coordinates, and the tags on the faces.
#include <gtest/gtest.h>
#include <gts.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "facade/internal/OCCGeometry.h"
#include "mfc/Exceptions.h"

namespace {

gint FreeTag(gpointer face, gpointer) {
    delete[] static_cast<char*>(GTS_OBJECT(face)->reserved);
    GTS_OBJECT(face)->reserved = nullptr;
    return 0;
}

// An object surface with the given nodes, a GTS surface and the buckets, freed together.
class GtsTarget {
public:
    explicit GtsTarget(const std::vector<Vec3f>& nodes, int buckets = 7)
        : buckets_(static_cast<size_t>(buckets), nullptr) {
        object_ = new CSurfaceData;
        for (const Vec3f& p : nodes)
            object_->m_VertexArray.push_back(new CVertexData(p.x, p.y, p.z));
        objects_.Add(object_);
        surface_ = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                   gts_vertex_class());
    }
    ~GtsTarget() {
        gts_surface_foreach_face(surface_, FreeTag, nullptr);
        for (GSList* b : buckets_) {
            // Vertices without a face (a refused triangle's) are not owned by the surface.
            for (GSList* i = b; i != nullptr; i = i->next)
                if (GTS_VERTEX(i->data)->segments == nullptr)
                    gts_object_destroy(GTS_OBJECT(i->data));
            g_slist_free(b);
        }
        gts_object_destroy(GTS_OBJECT(surface_));
        delete object_;
    }
    void Add(int tag, int a, int b, int c) {
        COCCGeometry geometry;
        geometry.AddTriangleToGtsSurface(objects_, 0, tag, a, b, c, buckets_.data(),
                                         static_cast<int>(buckets_.size()), surface_);
    }
    GtsSurface* Surface() { return surface_; }
    CArray<CSurfaceData*>& Objects() { return objects_; }
    const std::vector<GSList*>& Buckets() { return buckets_; }

private:
    CSurfaceData* object_;
    CArray<CSurfaceData*> objects_;
    GtsSurface* surface_;
    std::vector<GSList*> buckets_;
};

gint CollectTag(gpointer face, gpointer tags) {
    static_cast<std::vector<int>*>(tags)->push_back(
        *static_cast<int32_t*>(GTS_OBJECT(face)->reserved));
    return 0;
}

TEST(GtsTriangleAdder, TrianglesSharingTwoCornersShareTwoVerticesAndOneEdge) {
    GtsTarget t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1.00000001, 0, 0}});
    t.Add(11, 0, 1, 2);
    t.Add(12, 1, 3, 2);
    EXPECT_EQ(gts_surface_vertex_number(t.Surface()), 4u);
    EXPECT_EQ(gts_surface_edge_number(t.Surface()), 5u);
    EXPECT_EQ(gts_surface_face_number(t.Surface()), 2u);
    // A triangle over existing, joined vertices reuses all three edges: node 4 rounds to
    // node 1 in single precision.
    t.Add(13, 4, 3, 2);
    EXPECT_EQ(gts_surface_vertex_number(t.Surface()), 4u);
    EXPECT_EQ(gts_surface_edge_number(t.Surface()), 5u);
    std::vector<int> tags;
    gts_surface_foreach_face(t.Surface(), CollectTag, &tags);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int>{11, 12, 13}));
}

TEST(GtsTriangleAdder, TwoCornersEqualAfterRoundingAddNoFace) {
    GtsTarget t({{0, 0, 0}, {1, 0, 0}, {1.00000001, 0, 0}});
    t.Add(1, 0, 1, 2);
    EXPECT_EQ(gts_surface_face_number(t.Surface()), 0u);
    size_t vertices = 0;
    for (GSList* b : t.Buckets()) vertices += g_slist_length(b);
    EXPECT_EQ(vertices, 2u);  // the new vertices stay in their buckets
}

TEST(GtsTriangleAdder, HugeAndNonFiniteCoordinatesGiveABucketInsideTheArray) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Sums of about 1e19 and -1e19, far beyond the 32-bit quotient's reach, and beyond.
    GtsTarget t({{1e19, 0, 0},
                 {0, 1e19 / 3, 1},
                 {-1e19, 0, 2},
                 {3e18, 0, 0},
                 {1e300, 0, 0},
                 {nan, 0, 0},
                 {inf, 0, 0},
                 {-inf, 0, 0},
                 {-2147483648.0 / 7, 0, 0}},
                7);
    t.Add(1, 0, 1, 2);
    t.Add(2, 3, 4, 8);
    t.Add(3, 5, 6, 7);
    EXPECT_EQ(gts_surface_face_number(t.Surface()), 3u);
}

// Sums past the 32-bit range are brought back by whole multiples of 2^31 - 1 (above) or 2^31
// (below) before the remainder: the vertex goes to that bucket, as the 32-bit arithmetic
// gives it while the quotient fits.
TEST(GtsTriangleAdder, LargeSumsTakeTheBucketOfTheThirtyTwoBitReduction) {
    const int count = 7;
    const auto expected = [count](double x) {
        double h = x * count;
        if (h > 2147483647.0)
            h -= static_cast<int32_t>(h / 2147483647.0) * 2147483647.0;
        else if (h < -2147483648.0)
            h += static_cast<int32_t>(-h / 2147483648.0) * 2147483648.0;
        return std::abs(static_cast<int32_t>(h)) % count;
    };
    for (double x : {1e9, 3e9, 123456789.0 * 64, -1e9, -3e9, -123456789.0 * 64}) {
        SCOPED_TRACE(x);
        GtsTarget t({{static_cast<float>(x), 0, 0}, {0, 1, 0}, {0, 0, 1}}, count);
        t.Add(0, 0, 1, 2);
        const size_t bucket = static_cast<size_t>(expected(static_cast<float>(x)));
        bool found = false;
        for (GSList* i = t.Buckets()[bucket]; i != nullptr; i = i->next)
            found = found || GTS_POINT(i->data)->x == static_cast<float>(x);
        EXPECT_TRUE(found) << "bucket " << bucket;
    }
}

TEST(GtsTriangleAdder, PositionsOutsideTheArraysAreRefused) {
    GtsTarget t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    COCCGeometry geometry;
    GSList* buckets[1] = {nullptr};
    EXPECT_THROW(
        geometry.AddTriangleToGtsSurface(t.Objects(), 1, 0, 0, 1, 2, buckets, 1, t.Surface()),
        CInvalidArgException);
    EXPECT_THROW(t.Add(0, 0, 1, 3), CInvalidArgException);
    EXPECT_EQ(gts_surface_face_number(t.Surface()), 0u);
}

}  // namespace
