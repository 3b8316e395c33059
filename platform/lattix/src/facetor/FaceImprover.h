// Improvement of one face's triangles in space: edge flips and smoothing that keep the
// vertices on the surface and the triangles the right way round in the parameter space.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "facetor/Sizing.h"
#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

/// The triangles of one face over its own vertices (a seam vertex appears once per side).
struct LocalMesh {
    std::vector<Vec2> uv;
    std::vector<Vec3> xyz;
    std::vector<int> node;  // shared vertex (>= 0) or the face's own vertex -1 - k
    std::vector<std::array<int, 3>> triangles;  // counter-clockwise in (u, v)
    // Boundary segments and rings around poles: never flipped; their own vertices never move.
    std::set<std::uint64_t> fixedEdges;
};

/// Key of the undirected edge (a, b).
inline std::uint64_t edgeKey(int a, int b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
}

/// A set of edge keys that keeps its storage when cleared: open addressing, the key ~0 (no
/// edge of two vertices numbered from 0 has it) marking a free slot.
class EdgeSet {
public:
    void clear() {
        if (count_ != 0) std::fill(slots_.begin(), slots_.end(), kFree);
        count_ = 0;
    }
    bool contains(std::uint64_t key) const {
        if (slots_.empty()) return false;
        for (size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == key) return true;
            if (slots_[i] == kFree) return false;
        }
    }
    void insert(std::uint64_t key) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        size_t i = slot(key);
        while (slots_[i] != kFree && slots_[i] != key) i = (i + 1) & (slots_.size() - 1);
        if (slots_[i] == kFree) ++count_;
        slots_[i] = key;
    }

private:
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};
    size_t slot(std::uint64_t key) const {
        return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & (slots_.size() - 1);
    }
    void grow() {
        std::vector<std::uint64_t> old(std::max<size_t>(64, 2 * slots_.size()), kFree);
        old.swap(slots_);
        count_ = 0;
        for (std::uint64_t key : old) {
            if (key != kFree) insert(key);
        }
    }
    std::vector<std::uint64_t> slots_;
    size_t count_ = 0;
};

/// A bound the face's own boundary puts on the wanted length at a place: (xyz, the size
/// field's answer) -> the length wanted there (empty: the field's answer holds).
using SizeCeiling = std::function<double(const Vec3&, double)>;

/// The size field's answers at the vertices of one face: a vertex's answer is reused only
/// while its place is the same to the bit, so what comes back is always the field's own
/// answer for the place asked.
class SizeMemo {
public:
    /// Forgets every answer and asks field on face, held to ceiling, from now on.
    void reset(const lattix_cad_face_t* face, const SizeField& field,
               const SizeCeiling* ceiling = nullptr);
    /// field.onFace(face, uv, xyz) held to the ceiling, asked again only when vertex (>= 0)
    /// was last asked at another place.
    double at(int vertex, const Vec2& uv, const Vec3& xyz);
    /// The same for a place that is no vertex, never kept.
    double wanted(const Vec2& uv, const Vec3& xyz) const;
    /// How often the field was asked since the last reset.
    std::uint64_t asked() const { return asked_; }

private:
    struct Answer {
        Vec2 uv{};
        Vec3 xyz{};
        double size = 0.0;
        bool known = false;
    };
    const lattix_cad_face_t* face_ = nullptr;
    const SizeField* field_ = nullptr;
    const SizeCeiling* ceiling_ = nullptr;
    std::vector<Answer> answers_;  // by vertex
    std::uint64_t asked_ = 0;
};

/// Work an improvement may spend: kWorkPerTriangle units per triangle it starts with, and
/// kWorkFloor more. A unit is one triangle measured by a move (a vertex placement, a flip, a
/// collapse or a split tried), each move with its evaluation of the surface. Sound faces of a
/// thousand triangles or more spend about 200 per triangle (the median), 5,000 at the 99th
/// percentile and up to 9,000; smaller ones never more than 4 million in all. A damaged face
/// whose vertex carries thousands of triangles (a fan of slivers from edges far finer than
/// the face) would otherwise cost the square or cube of its size. The triangles it starts
/// with are bounded by the refinement's own bound, in proportion to the triangles the face's
/// sizes ask for.
constexpr std::uint64_t kWorkPerTriangle = 10000;
constexpr std::uint64_t kWorkFloor = 2000000;

/// What an improvement spent: units of work, the bound it had, and whether it stopped early
/// (bound reached or interrupted; the mesh is then valid, only less improved) and whether the
/// bound was what stopped it.
struct ImproveReport {
    std::uint64_t work = 0;
    std::uint64_t bound = 0;
    bool stopped = false;
    bool bounded = false;
};

/// Flips, smooths, collapses and splits the face's triangles to raise their smallest angles
/// in space; the vertices on CAD edges stay. The wanted lengths are the sizes' held to
/// ceiling (may be empty). Stops at the work bound, or when interrupted (polled now and then;
/// may be empty) answers true.
ImproveReport improveFace(const lattix_cad_face_t* face, const SizeField& sizes, LocalMesh& mesh,
                          const std::function<bool()>& interrupted = {},
                          const SizeCeiling& ceiling = {});

/// The face's result: its own vertices (those used, renumbered in order) and its
/// triangles oriented by the face's orientation, without triangles that collapse in space
/// onto one shared vertex (at poles).
FaceMesh toFaceMesh(const lattix_cad_face_t* face, const LocalMesh& mesh);

}  // namespace lattix::facetor
