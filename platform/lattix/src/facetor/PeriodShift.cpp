// P-curves given in another period than their periodic face's range: each edge use is moved
// by whole periods into the range, so that the uses of a face bound one domain there. A face
// whose domain straddles the range's end without a seam (a part of a cylinder across its
// parameter origin) cannot lie in the range: its uses are then moved instead so that each
// starts where its neighbour ends.
#include <algorithm>
#include <array>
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

bool endsOf(const lattix_cad_edge_t& use, std::array<Vec2, 2>* ends);
bool endsMeet(const std::vector<std::array<Vec2, 2>>& ends, double tol);
double joinTolerance(const lattix_cad_face_t& face);

// True when the face's uses, as given, already bound closed loops: they are then moved
// together, by the whole periods that bring the face's domain nearest its range. Moving them
// one by one could tear a loop that is whole but reaches past the range's end (a loop that
// spans a whole period plus a bit across a seam).
bool settleWhole(lattix_cad_face_t& face) {
    std::vector<std::array<Vec2, 2>> ends(face.edges.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        if (!endsOf(*face.edges[i], &ends[i])) return false;
    }
    const double tol = joinTolerance(face);
    if (ends.size() < 2 || tol == 0.0 || !endsMeet(ends, tol)) return false;
    Vec2 low{1e300, 1e300}, high{-1e300, -1e300};
    for (const auto& e : face.edges) {
        for (int i = 0; i <= kSamples; ++i) {
            Vec2 uv{};
            if (!evalPCurve(e.get(), e->tmin + (e->tmax - e->tmin) * i / kSamples, &uv)) {
                return false;
            }
            for (int d = 0; d < 2; ++d) {
                low[d] = std::min(low[d], uv[d]);
                high[d] = std::max(high[d], uv[d]);
            }
        }
    }
    for (int d = 0; d < 2; ++d) {
        if (!movable(face, d)) continue;
        const double shift = -face.period[d] * periodsOff(face, d, low[d], high[d]);
        for (const auto& e : face.edges) e->shift[d] = shift;
    }
    return true;
}

// Sets the shifts of one face's edge uses, grouped by edge id.
void settleFace(lattix_cad_face_t& face) {
    std::map<int, std::vector<lattix_cad_edge_t*>> groups;
    for (const auto& e : face.edges) {
        e->shift = {0.0, 0.0};
        groups[e->id].push_back(e.get());
    }
    if (!movable(face, 0) && !movable(face, 1)) return;
    if (settleWhole(face)) return;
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

// The ends of a use in its face's parameters, shift included (false when unevaluable).
bool endsOf(const lattix_cad_edge_t& use, std::array<Vec2, 2>* ends) {
    return evalPCurve(&use, use.tmin, &(*ends)[0]) && evalPCurve(&use, use.tmax, &(*ends)[1]);
}

// The whole periods that bring b onto a (per direction), when they do within tol.
bool periodsBetween(const lattix_cad_face_t& face, const Vec2& a, const Vec2& b, double tol,
                    std::array<long, 2>* k) {
    for (int d = 0; d < 2; ++d) {
        double delta = a[d] - b[d];
        (*k)[d] = movable(face, d) ? std::lround(delta / face.period[d]) : 0;
        if (std::fabs(delta - static_cast<double>((*k)[d]) * face.period[d]) > tol) return false;
    }
    return true;
}

// True when every end of every use meets an end of another use where they are now.
bool endsMeet(const std::vector<std::array<Vec2, 2>>& ends, double tol) {
    for (size_t i = 0; i < ends.size(); ++i) {
        for (const Vec2& end : ends[i]) {
            bool met = false;
            for (size_t j = 0; j < ends.size() && !met; ++j) {
                if (j == i && ends.size() > 1) continue;
                for (const Vec2& other : ends[j]) {
                    if (std::hypot(end[0] - other[0], end[1] - other[1]) <= tol) met = true;
                }
            }
            if (!met) return false;
        }
    }
    return true;
}

// How near ends of a periodic face's uses must be to meet (0 when it is not periodic).
double joinTolerance(const lattix_cad_face_t& face) {
    double tol = 0.0;
    for (int d = 0; d < 2; ++d) {
        if (movable(face, d)) tol = std::max(tol, 1e-4 * face.period[d]);
    }
    return tol;
}

// Moves the uses of a face whose ends do not meet by whole periods, from the first use on,
// so that each meets an end of a use already placed, with the fewest periods.
void joinLoops(lattix_cad_face_t& face) {
    const size_t n = face.edges.size();
    std::vector<std::array<Vec2, 2>> ends(n);
    for (size_t i = 0; i < n; ++i) {
        if (!endsOf(*face.edges[i], &ends[i])) return;
    }
    const double tol = joinTolerance(face);
    if (n < 2 || tol == 0.0 || endsMeet(ends, tol)) return;
    std::vector<bool> placed(n, false);
    placed[0] = true;
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t i = 0; i < n; ++i) {
            if (placed[i]) continue;
            bool found = false;
            std::array<long, 2> best{0, 0};
            for (size_t j = 0; j < n; ++j) {
                if (!placed[j]) continue;
                for (const Vec2& a : ends[j]) {
                    for (const Vec2& b : ends[i]) {
                        std::array<long, 2> k{};
                        if (!periodsBetween(face, a, b, tol, &k)) continue;
                        if (!found || std::labs(k[0]) + std::labs(k[1]) <
                                          std::labs(best[0]) + std::labs(best[1])) {
                            best = k;
                        }
                        found = true;
                    }
                }
            }
            if (!found) continue;
            for (int d = 0; d < 2; ++d) {
                double add = static_cast<double>(best[d]) * face.period[d];
                face.edges[i]->shift[d] += add;
                for (Vec2& end : ends[i]) end[d] += add;
            }
            placed[i] = moved = true;
        }
    }
}

}  // namespace

void settlePeriodShifts(const lattix_cad_t& cad) {
    std::lock_guard<std::mutex> lock(shiftMutex());
    for (const auto& face : cad.faces) {
        if (face->shiftsSettled) continue;
        settleFace(*face);
        joinLoops(*face);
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
