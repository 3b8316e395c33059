// Faces of one host body touching faces of another: candidates from a box tree, then one
// interior sample point per candidate face tested against the face of the first body.
#include "surfacemesh/internal/ContactFaces.h"

#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "forge/ForgeCurve.h"
#include "forge/ForgeLoop.h"
#include "surfacemesh/internal/FaceBoxTree.h"
#include "surfacemesh/internal/HostEntities.h"

namespace {

using host_entities::FacesOf;
using host_entities::ListOf;
using host_entities::NumberOf;
using Point = std::array<double, 3>;

constexpr double kBoxMargin = 0.1;      // host units around a face of the first body
constexpr double kNearBoundary = 1e-3;  // a sample this close to a boundary curve is rejected
constexpr double kTouching = 1e-4;      // a sample this close to the other face touches it

double Distance(const Point& a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The curves bounding the face, loop by loop.
std::vector<CComPtr<IForgeCurve>> BoundaryCurves(IForgeFace* face, bool& hasLoops) {
    std::vector<CComPtr<IForgeCurve>> curves;
    const auto loops = ListOf<IForgeLoop>(face, &IForgeFace::GetLoopCount, &IForgeFace::GetLoops);
    hasLoops = !loops.empty();
    for (const auto& loop : loops) {
        for (const auto& edge :
             ListOf<IForgeEdge>(loop.p(), &IForgeLoop::GetEdgeCount, &IForgeLoop::GetEdges)) {
            CComPtr<IForgeCurve> curve;
            if (edge->GetCurve(&curve) == S_OK && curve) curves.push_back(curve);
        }
    }
    return curves;
}

// The first tessellation centroid, moved onto the face, that keeps away from the boundary;
// none when every one lies near it (the origin would be a false contact).
std::optional<Point> InteriorSample(IForgeFace* face) {
    LONG count = 0;
    if (face->GetTessellationTriangleCount(&count) != S_OK || count <= 0) return std::nullopt;
    std::vector<float> xyz(static_cast<size_t>(count) * 9);
    if (face->GetTessellationTriangles(count, xyz.data()) != S_OK) return std::nullopt;
    bool hasLoops = false;
    const auto curves = BoundaryCurves(face, hasLoops);
    for (LONG t = 0; t < count; ++t) {
        const float* c = &xyz[static_cast<size_t>(t) * 9];
        const double centroid[3] = {(double(c[0]) + c[3] + c[6]) / 3.0,
                                    (double(c[1]) + c[4] + c[7]) / 3.0,
                                    (double(c[2]) + c[5] + c[8]) / 3.0};
        double onFace[5];
        if (face->GetClosestPoint(centroid, onFace) != S_OK) continue;
        const Point sample = {onFace[0], onFace[1], onFace[2]};
        if (!hasLoops) return sample;
        bool nearBoundary = false;
        for (const auto& curve : curves) {
            double onCurve[4];
            if (curve->GetClosestPoint(sample.data(), onCurve) == S_OK &&
                Distance(sample, onCurve) < kNearBoundary) {
                nearBoundary = true;
                break;
            }
        }
        if (!nearBoundary) return sample;
    }
    return std::nullopt;
}

}  // namespace

void FindContactFacesOfBody(CComPtr<IForgeBody> p, CComPtr<IForgeBody> q, GHashTable* faceIds,
                            GHashTable* result) {
    if (!p || !q || faceIds == nullptr || result == nullptr) return;
    const auto qFaces = FacesOf(q.p());
    std::vector<IForgeFace*> raw;
    for (const auto& face : qFaces) raw.push_back(face.p());
    const FaceBoxTree tree(raw, kBoxMargin);
    std::unordered_map<IForgeFace*, std::optional<Point>> samples;
    for (const auto& f : FacesOf(p.p())) {
        if (!g_hash_table_contains(faceIds, GINT_TO_POINTER(NumberOf(f.p())))) continue;
        double box[6];
        if (f->GetBox(box) != S_OK) continue;
        for (IForgeFace* e : tree.Meeting(box, box + 3)) {
            const LONG id = NumberOf(e);
            if (g_hash_table_contains(result, GINT_TO_POINTER(id))) continue;
            auto cached = samples.find(e);
            if (cached == samples.end()) cached = samples.emplace(e, InteriorSample(e)).first;
            if (!cached->second) continue;
            double closest[5];
            if (f->GetClosestPoint(cached->second->data(), closest) == S_OK &&
                Distance(*cached->second, closest) < kTouching)
                g_hash_table_insert(result, GINT_TO_POINTER(id), GINT_TO_POINTER(id));
        }
    }
}
