// P-curves given in another period than their periodic face's range: each edge use is moved
// by whole periods into the range, so that the uses of a face bound one domain there.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

namespace {

constexpr int kSamples = 16;

// Guards the settling of the shifts: computes on the same CAD may run at once.
std::mutex& shiftMutex() {
    static std::mutex mutex;
    return mutex;
}

// Whether direction d of face is periodic with a finite range to move into.
bool movable(const lattix_cad_face_t& face, int d) {
    const auto& range = d == 0 ? face.uRange : face.vRange;
    return face.periodic[d] && face.period[d] > 0.0 && std::isfinite(range[0]) &&
           std::isfinite(range[1]) && range[0] > -1e299 && range[1] < 1e299;
}

// Whole periods k such that [low, high] - k * period lies in the range of direction d; the
// one nearest 0, or the one that centres the span when none fits.
long periodsOff(const lattix_cad_face_t& face, int d, double low, double high) {
    const auto& range = d == 0 ? face.uRange : face.vRange;
    double period = face.period[d];
    double tol = 1e-6 * period;
    double kMin = std::ceil((high - range[1] - tol) / period);
    double kMax = std::floor((low - range[0] + tol) / period);
    if (kMin > kMax) {
        return std::lround((0.5 * (low + high) - 0.5 * (range[0] + range[1])) / period);
    }
    if (kMin > 0.0) return static_cast<long>(kMin);
    if (kMax < 0.0) return static_cast<long>(kMax);
    return 0;
}

// Sets the shifts of one face's edge uses, grouped by edge id.
void settleFace(lattix_cad_face_t& face) {
    std::map<int, std::vector<lattix_cad_edge_t*>> groups;
    for (const auto& e : face.edges) {
        e->shift = {0.0, 0.0};
        groups[e->id].push_back(e.get());
    }
    if (!movable(face, 0) && !movable(face, 1)) return;
    for (const auto& [id, uses] : groups) {
        Vec2 low{1e300, 1e300}, high{-1e300, -1e300};
        bool ok = true;
        for (const lattix_cad_edge_t* use : uses) {
            for (int i = 0; ok && i <= kSamples; ++i) {
                Vec2 uv{};
                ok = evalPCurve(use, use->tmin + (use->tmax - use->tmin) * i / kSamples, &uv);
                for (int d = 0; ok && d < 2; ++d) {
                    low[d] = std::min(low[d], uv[d]);
                    high[d] = std::max(high[d], uv[d]);
                }
            }
        }
        if (!ok) continue;  // the face fails on this p-curve anyway
        for (int d = 0; d < 2; ++d) {
            if (!movable(face, d)) continue;
            double shift = -face.period[d] * periodsOff(face, d, low[d], high[d]);
            for (lattix_cad_edge_t* use : uses) use->shift[d] = shift;
        }
    }
}

}  // namespace

void settlePeriodShifts(const lattix_cad_t& cad) {
    std::lock_guard<std::mutex> lock(shiftMutex());
    for (const auto& face : cad.faces) {
        if (face->shiftsSettled) continue;
        settleFace(*face);
        face->shiftsSettled = true;
    }
}

Vec2 intoPeriodRange(const lattix_cad_face_t* face, const Vec2& uv) {
    Vec2 out = uv;
    for (int d = 0; d < 2; ++d) {
        if (movable(*face, d)) out[d] -= face->period[d] * periodsOff(*face, d, uv[d], uv[d]);
    }
    return out;
}

}  // namespace lattix::facetor
