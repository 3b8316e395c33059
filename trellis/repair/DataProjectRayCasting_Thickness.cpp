// CDataProjectRayCasting: the typical wall thickness of a closed part by a grid of rays along
// its direction of least spread; CGAL stays inside this file.
#include <CGAL/Cartesian.h>
#include <CGAL/intersections.h>
#include <gts.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "corvane/DataModel.h"
#include "lumivex/DrawBasicOpengl.h"
#include "trellis/DataProjectRayCasting.h"
#include "trellis/GtsDataTool.h"
#include "trellis/ThicknessHistogram.h"
#include "trellis/ToolObjects.h"
#include "trellis/Xform.h"

namespace {

using Kernel = CGAL::Cartesian<double>;
using Point = Kernel::Point_3;
using Ray = Kernel::Ray_3;
using Line = Kernel::Line_3;
using Triangle = Kernel::Triangle_3;

// The thickness floor, as this exact double.
constexpr double kFloor = 0.34641016151383064;
// Crossings closer than this in z are one crossing.
constexpr double kSameHeight = 1e-6;
constexpr double kTolerance = 1e-12;

const Point* PointOf(GHashTable* points, CVertexData* node) {
    return node ? static_cast<const Point*>(g_hash_table_lookup(points, node)) : nullptr;
}

// Marks the face done for the current ray and remembers it for the clean-up.
void MarkDone(CTriangleData* f, std::vector<CTriangleData*>& marked) {
    f->m_Flag = 1;
    marked.push_back(f);
}

// The samples of an n x n grid of rays along +z over the box, starting on its minimum sides.
std::vector<double> GridSamples(CDataProjectRayCasting& tool, GNode* tree, const BBox3f& box,
                                double extension, GHashTable* points, int n) {
    std::vector<double> samples;
    const double dx = box.m_Max.x - box.m_Min.x == 0.0 ? 0.0 : (box.m_Max.x - box.m_Min.x) / n;
    const double dy = box.m_Max.y - box.m_Min.y == 0.0 ? 0.0 : (box.m_Max.y - box.m_Min.y) / n;
    const double z0 = box.m_Min.z;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = box.m_Min.x + dx * i, y = box.m_Min.y + dy * j;
            const Ray ray(Point(x, y, z0 - extension), Point(x, y, z0 + extension));
            GtsBBox* query =
                gts_bbox_new(gts_bbox_class(), nullptr, x, y, z0, x, y, z0 + extension);
            GSList* candidates = gts_bb_tree_overlap(tree, query);
            const double t = tool.CulRayTriangleIntersection(candidates, ray, kTolerance, points);
            if (t > 0.0) samples.push_back(t);
            gts_object_destroy(GTS_OBJECT(query));
            g_slist_free(candidates);
        }
    return samples;
}

}  // namespace

double CDataProjectRayCasting::CulRayTriangleIntersection(GSList* leaves, Ray ray, double tolerance,
                                                          GHashTable* points) {
    std::vector<double> heights;
    std::vector<CTriangleData*> marked;
    const Point source = ray.source();
    for (GSList* l = leaves; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(GTS_BBOX(l->data)->bounded);
        if (!f || f->m_Flag != 0) continue;
        const Point* corner[3] = {PointOf(points, f->m_Vertex[0]), PointOf(points, f->m_Vertex[1]),
                                  PointOf(points, f->m_Vertex[2])};
        if (!corner[0] || !corner[1] || !corner[2]) continue;
        // Collinear corners make no plane to cross.
        if (CGAL::collinear(*corner[0], *corner[1], *corner[2])) continue;
        const Triangle triangle(*corner[0], *corner[1], *corner[2]);
        if (!CGAL::do_intersect(triangle, ray)) continue;
        const auto hit = CGAL::intersection(triangle.supporting_plane(), ray);
        const Point* x = hit ? boost::get<Point>(&*hit) : nullptr;
        if (!x) continue;  // the ray lies in the face's plane
        MarkDone(f, marked);
        if (CGAL::squared_distance(*x, source) < tolerance) continue;
        heights.push_back(x->z());
        bool atNode = false;
        for (int k = 0; k < 3 && !atNode; ++k)
            if (CGAL::squared_distance(*corner[k], *x) < tolerance) {
                GSList* around = m_DataVertexTool.FindVertexNeighborFace(f->m_Vertex[k]);
                for (GSList* a = around; a; a = a->next)
                    MarkDone(static_cast<CTriangleData*>(a->data), marked);
                g_slist_free(around);
                atNode = true;
            }
        for (int k = 0; k < 3 && !atNode; ++k) {
            const int next = (k + 1) % 3;
            if (CGAL::squared_distance(*x, Line(*corner[k], *corner[next])) < tolerance) {
                if (CEdgeData* e =
                        m_DataEdgeTool.FindConnectEdge(f->m_Vertex[k], f->m_Vertex[next]))
                    for (CTriangleData* g : e->m_FaceArray) MarkDone(g, marked);
                break;
            }
        }
    }
    for (GSList* l = leaves; l; l = l->next)
        if (auto* f = static_cast<CTriangleData*>(GTS_BBOX(l->data)->bounded)) f->m_Flag = 0;
    for (CTriangleData* f : marked) f->m_Flag = 0;
    if (heights.empty()) return kNoCrossing;
    std::sort(heights.begin(), heights.end());
    std::vector<double> kept{heights.front()};
    for (double h : heights)
        if (std::fabs(h - kept.back()) >= kSameHeight) kept.push_back(h);
    if (kept.size() % 2 != 0) return kNoCrossing;
    double longest = 0.0;
    for (size_t i = 0; i + 1 < kept.size(); i += 2)
        longest = std::max(longest, std::fabs(kept[i] - kept[i + 1]));
    return longest;
}

double CDataProjectRayCasting::RayCastingThickness(CSurfaceData* surface) {
    if (!surface || surface->m_VertexArray.empty() || surface->m_FaceArray.empty())
        return kNoThickness;
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    std::vector<Vec3f> saved;
    saved.reserve(nodes.size());
    Vec3f centroid;
    for (CVertexData* v : nodes) {
        saved.push_back(v->m_Position);
        centroid = centroid + v->m_Position;
    }
    centroid = centroid / static_cast<double>(nodes.size());
    double scatter[3][3] = {};
    for (CVertexData* v : nodes) {
        const Vec3f d = v->m_Position - centroid;
        const double c[3] = {d.x, d.y, d.z};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) scatter[r][k] += c[r] * c[k];
    }
    double values[3], vectors[3][3];
    FindEigenSymmetryMatrix(scatter, values, vectors);
    // The direction of least spread: the eigenvector of the smallest |eigenvalue|.
    int least = std::fabs(values[0]) > std::fabs(values[1]) ? 1 : 0;
    if (std::fabs(values[least]) > std::fabs(values[2])) least = 2;
    Vec3f direction(vectors[least][0], vectors[least][1], vectors[least][2]);
    direction.normalize();
    Vec3f origin(0, 0, 0);
    double tilt = 0.0, turn = 0.0;
    CDrawBasicOpengl().CulResetToZAxis(direction, origin, tilt, turn);
    // The angles turn +z onto the direction when undone; applied forwards (about z by turn,
    // then about x by tilt) they bring the direction onto +z.
    Xform<double> rotation;
    rotation.rotZ(turn);
    rotation.rotX(tilt);

    std::vector<Point> rotated;
    rotated.reserve(nodes.size());
    GHashTable* points = g_hash_table_new(g_direct_hash, g_direct_equal);
    BBox3f box;
    box.Init();
    for (CVertexData* v : nodes) {
        v->m_Position = rotation.apply(v->m_Position);
        rotated.emplace_back(v->m_Position.x, v->m_Position.y, v->m_Position.z);
        g_hash_table_insert(points, v, &rotated.back());
        box.Update(v->m_Position);
    }
    for (CTriangleData* f : surface->m_FaceArray) f->m_Flag = 0;
    GNode* tree = CGtsDataTool().GetDataSurfaceBBTree(surface);
    const double diagonal = box.Diagonal_Length();
    const double cap = diagonal / 1000.0 * 5.0 * 10.0;
    const double extension = diagonal + diagonal / 10.0;

    std::vector<double> samples;
    bool secondPass = false;
    if (tree) {
        samples = GridSamples(*this, tree, box, extension, points, 8);
        if (samples.size() < 2) {
            samples = GridSamples(*this, tree, box, extension, points, 10);
            secondPass = true;
        }
    }
    const ThicknessBinSum bin = ReduceThicknessSamples(samples);
    double r = bin.count != 0 ? bin.sum / bin.count : 0.0;
    if (secondPass && cap / 100.0 > r) r = cap / 100.0 + cap;
    double result = r > cap ? cap : std::max(r, kFloor);
    if (tree) gts_bb_tree_destroy(tree, TRUE);
    if (secondPass && bin.count < 2)
        result = cap;
    else if (cap / 1000.0 > result)
        result = cap;

    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_Position = saved[i];
    g_hash_table_destroy(points);
    return result;
}
