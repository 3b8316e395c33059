// CDataProjectRayCasting: the nearest crossing of one ray with surface meshes, with exact CGAL
// predicates; CGAL stays inside this file.
#include <CGAL/Cartesian.h>
#include <CGAL/intersections.h>

#include <limits>
#include <vector>

#include "corvane/DataModel.h"
#include "trellis/DataProjectRayCasting.h"
#include "trellis/ToolObjects.h"

namespace {

using Kernel = CGAL::Cartesian<double>;
using Point = Kernel::Point_3;
using Ray = Kernel::Ray_3;
using Line = Kernel::Line_3;
using Triangle = Kernel::Triangle_3;

Point ToPoint(const Vec3f& p) { return Point(p.x, p.y, p.z); }
Point NodePoint(const CTriangleData* f, int k) { return ToPoint(f->m_Vertex[k]->m_Position); }

// One ray walked over faces. The set of handled faces keeps a crossing through a shared node
// or edge from being recorded again by the faces around it.
class RayWalk {
public:
    RayWalk(const Vec3f& start, const Vec3f& through, double tolerance)
        : m_source(ToPoint(start)),
          m_ray(m_source, ToPoint(through)),
          m_tolerance(tolerance),
          m_handled(g_hash_table_new(g_direct_hash, g_direct_equal)) {}
    ~RayWalk() { g_hash_table_destroy(m_handled); }
    RayWalk(const RayWalk&) = delete;
    RayWalk& operator=(const RayWalk&) = delete;

    bool Degenerate() const { return m_ray.is_degenerate(); }

    /// Starts a new nearest crossing; the handled faces carry over.
    void ResetBest() {
        m_best = std::numeric_limits<double>::max();
        m_found = false;
    }

    void TestFace(CTriangleData* f) {
        if (!f || g_hash_table_lookup(m_handled, f)) return;
        if (!f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2]) return;
        const Point a = NodePoint(f, 0), b = NodePoint(f, 1), c = NodePoint(f, 2);
        if (CGAL::collinear(a, b, c)) return;
        const Triangle triangle(a, b, c);
        if (!CGAL::do_intersect(triangle, m_ray)) return;
        const auto hit = CGAL::intersection(triangle.supporting_plane(), m_ray);
        const Point* x = hit ? boost::get<Point>(&*hit) : nullptr;
        if (!x) return;  // the ray lies in the face's plane
        Handle(f);
        const double d = CGAL::squared_distance(*x, m_source);
        if (d < m_tolerance) return;  // the ray starts on the face
        ++m_count;
        if (d < m_best) {
            m_best = d;
            m_point.setValue(x->x(), x->y(), x->z());
            m_found = true;
        }
        for (int k = 0; k < 3; ++k)
            if (CGAL::squared_distance(NodePoint(f, k), *x) < m_tolerance) {
                GSList* around = m_DataVertexTool.FindVertexNeighborFace(f->m_Vertex[k]);
                for (GSList* l = around; l; l = l->next)
                    Handle(static_cast<CTriangleData*>(l->data));
                g_slist_free(around);
                return;
            }
        for (int k = 0; k < 3; ++k) {
            const CEdgeData* e = f->m_Edge[k];
            if (!e || !e->m_Vertex[0] || !e->m_Vertex[1]) continue;
            const Point p = ToPoint(e->m_Vertex[0]->m_Position),
                        q = ToPoint(e->m_Vertex[1]->m_Position);
            if (p == q) continue;
            if (CGAL::squared_distance(*x, Line(p, q)) < m_tolerance) {
                for (CTriangleData* g : e->m_FaceArray) Handle(g);
                return;
            }
        }
    }

    bool Found() const { return m_found; }
    double Best() const { return m_best; }
    const Vec3f& BestPoint() const { return m_point; }
    int Count() const { return m_count; }
    /// The answer of the query: the nearest squared distance, the point written when found.
    double Answer(Vec3f& crossing) const {
        if (!m_found) return CDataProjectRayCasting::kNoCrossing;
        crossing = m_point;
        return m_best;
    }

private:
    void Handle(CTriangleData* f) { g_hash_table_insert(m_handled, f, f); }

    Point m_source;
    Ray m_ray;
    double m_tolerance;
    GHashTable* m_handled;
    double m_best = std::numeric_limits<double>::max();
    bool m_found = false;
    int m_count = 0;
    Vec3f m_point;
};

bool Examined(const CSurfaceData* s) { return s && s->m_State != CSurfaceData::kCadNotMeshed; }

}  // namespace

double CDataProjectRayCasting::SurfaceLineIntersection_TriangleAttachWithBboxData(
    CArray<CSurfaceData*>& surfaces, const FaceBoxTable& boxes, Vec3f start, Vec3f through,
    double tolerance, Vec3f& crossing) {
    RayWalk walk(start, through, tolerance);
    if (walk.Degenerate()) return kNoCrossing;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        if (!Examined(surfaces[i])) continue;
        for (CTriangleData* f : surfaces[i]->m_FaceArray) {
            const auto box = boxes.find(f);
            if (box != boxes.end() && box->second.CheckLineBox(start, through)) walk.TestFace(f);
        }
    }
    return walk.Answer(crossing);
}

double CDataProjectRayCasting::SurfaceRayIntersection_TriangleAttachWithoutBboxData(
    CArray<CSurfaceData*>& surfaces, Vec3f start, Vec3f through, double tolerance, Vec3f& crossing,
    int& count) {
    count = 0;
    RayWalk walk(start, through, tolerance);
    if (walk.Degenerate()) return kNoCrossing;
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (Examined(surfaces[i]))
            for (CTriangleData* f : surfaces[i]->m_FaceArray) walk.TestFace(f);
    count = walk.Count();
    return walk.Answer(crossing);
}

double CDataProjectRayCasting::SurfaceRayIntersection_TriangleAttachWithoutBboxData(
    CArray<CSurfaceData*>& surfaces, Vec3f start, Vec3f through, double tolerance, Vec3f& crossing,
    Vec3f* reference) {
    RayWalk walk(start, through, tolerance);
    if (walk.Degenerate()) return kNoCrossing;
    struct Candidate {
        Vec3f point;
        double distance;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        if (!Examined(surfaces[i])) continue;
        walk.ResetBest();
        for (CTriangleData* f : surfaces[i]->m_FaceArray) walk.TestFace(f);
        if (walk.Found()) candidates.push_back({walk.BestPoint(), walk.Best()});
    }
    if (candidates.empty()) return kNoCrossing;
    const Candidate* chosen = &candidates.front();
    for (const Candidate& c : candidates) {
        const bool better = reference ? c.point.distanceSquared(*reference) <
                                            chosen->point.distanceSquared(*reference)
                                      : c.distance > chosen->distance;
        if (better) chosen = &c;
    }
    crossing = chosen->point;
    return chosen->distance;
}

double CDataProjectRayCasting::SurfaceRayIntersection_TriangleAttachWithoutBboxData(
    GSList* faces, Vec3f start, Vec3f through, double tolerance, Vec3f& crossing, int& count) {
    count = 0;
    RayWalk walk(start, through, tolerance);
    if (walk.Degenerate()) return kNoCrossing;
    for (GSList* l = faces; l; l = l->next) walk.TestFace(static_cast<CTriangleData*>(l->data));
    count = walk.Count();
    return walk.Answer(crossing);
}
