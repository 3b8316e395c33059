// Regions, tags, cavities and the boundary check of a TetGen result.
#include "volume/VolumeResult.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>

#include "volume/Parts.h"
#include "win/LargePages.h"

namespace lattix::volume {

namespace {

using FaceKey = std::array<int, 3>;  // sorted point indices

// The faces of a positive tetrahedron, face k opposite vertex k, each ordered so that its
// normal (b - a) x (c - a) points into the tetrahedron.
constexpr int kInwardFaces[4][3] = {{1, 3, 2}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}};

FaceKey keyOf(const Triangle& t) {
    FaceKey key = t;
    std::sort(key.begin(), key.end());
    return key;
}

// True when (x, y, z) is a rotation of (a, b, c).
bool sameTurn(const Triangle& t, const Triangle& u) {
    for (int r = 0; r < 3; ++r) {
        if (t[0] == u[r] && t[1] == u[(r + 1) % 3] && t[2] == u[(r + 2) % 3]) return true;
    }
    return false;
}

// The normal (b - a) x (c - a).
std::array<double, 3> normal(const double* a, const double* b, const double* c) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Union-find over tetrahedra.
struct Regions {
    std::vector<int> parent;
    explicit Regions(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    }
    void join(int a, int b) { parent[find(a)] = find(b); }
};

// A tetrahedron against the input triangle its face lies on: front when the tetrahedron is
// on the side the triangle's normal points to.
struct Contact {
    int triangle;  // input triangle index
    int region;
    bool front;
};

// Everything the tag and output passes need about one TetGen result.
struct Analysis {
    std::vector<int> regionOfTet;  // region number from 0, in order of first tetrahedron
    std::vector<bool> regionKept;
    std::vector<Contact> contacts;  // tetrahedra against the input triangles they touch
    std::vector<bool> faceKept;     // TetGen boundary faces bounding a kept tetrahedron
};

// Which side of input triangle tri the tetrahedron's face k looks from: by vertex order when
// the face is the triangle itself, else by the triangle's normal (a face TetGen split).
bool isFront(const SurfaceInput& s, const TetgenMesh& raw, const Tetrahedron& tet, int k, int tri) {
    const Triangle& input = s.triangles[static_cast<size_t>(tri)];
    Triangle inward = {tet[kInwardFaces[k][0]], tet[kInwardFaces[k][1]], tet[kInwardFaces[k][2]]};
    if (keyOf(inward) == keyOf(input)) return sameTurn(input, inward);
    const double* a = s.point(input[0]);
    const double* b = s.point(input[1]);
    const double* c = s.point(input[2]);
    const double* d = &raw.points[3 * static_cast<size_t>(tet[k])];
    std::array<double, 3> n = normal(a, b, c);
    return n[0] * (d[0] - a[0]) + n[1] * (d[1] - a[1]) + n[2] * (d[2] - a[2]) > 0.0;
}

// Key order, spelled out: this comparison runs a few million times per mesh.
bool lessKey(const FaceKey& a, const FaceKey& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
}

// The tetrahedra's faces, each once, in increasing key order: visit(key, uses, count) with
// its uses (4 t + k: face k of tetrahedron t) in tetrahedron order. The uses are spread by
// their key's smallest point (a counting pass), then each point's short run is sorted on
// its own in a small table that stays in cache: far cheaper than one sort of millions of
// uses, and the one large table holds a word per use (touching fresh memory is a good part
// of the cost).
template <class Use, class Visit>
void forEachFaceAs(const TetgenMesh& raw, Visit visit) {
    auto keyOfUse = [&raw](Use use) {
        const Tetrahedron& tet = raw.tetrahedra[static_cast<size_t>(use / 4)];
        const int* face = kInwardFaces[use % 4];
        return keyOf({tet[face[0]], tet[face[1]], tet[face[2]]});
    };
    const Use uses = static_cast<Use>(4 * raw.tetrahedra.size());
    std::vector<Use> start(raw.points.size() / 3 + 1, 0);
    for (Use u = 0; u < uses; ++u) ++start[static_cast<size_t>(keyOfUse(u)[0]) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<Use> spread;
    win::ResizeLarge(spread, uses);
    {
        std::vector<Use> next(start.begin(), start.end() - 1);
        for (Use u = 0; u < uses; ++u) spread[next[static_cast<size_t>(keyOfUse(u)[0])]++] = u;
    }
    struct Item {
        int second, third;  // the key's other points
        Use use;
    };
    std::vector<Item> run;
    std::vector<Use> faceUses;
    for (size_t p = 0; p + 1 < start.size(); ++p) {
        run.clear();
        for (Use i = start[p]; i < start[p + 1]; ++i) {
            const FaceKey key = keyOfUse(spread[i]);
            run.push_back({key[1], key[2], spread[i]});
        }
        std::sort(run.begin(), run.end(), [](const Item& a, const Item& b) {
            if (a.second != b.second) return a.second < b.second;
            if (a.third != b.third) return a.third < b.third;
            return a.use < b.use;
        });
        for (size_t i = 0; i < run.size();) {
            faceUses.clear();
            size_t j = i;
            for (; j < run.size() && run[j].second == run[i].second && run[j].third == run[i].third;
                 ++j)
                faceUses.push_back(run[j].use);
            visit(FaceKey{static_cast<int>(p), run[i].second, run[i].third}, faceUses);
            i = j;
        }
    }
}

// forEachFaceAs with use numbers of the narrowest word that holds them.
template <class Visit>
void forEachFace(const TetgenMesh& raw, Visit visit) {
    if (4 * raw.tetrahedra.size() <= UINT32_MAX) {
        forEachFaceAs<uint32_t>(raw, visit);
    } else {
        forEachFaceAs<uint64_t>(raw, visit);
    }
}

// TetGen's boundary faces by key, for look-up.
class BoundaryFaces {
public:
    explicit BoundaryFaces(const TetgenMesh& raw) {
        for (size_t f = 0; f < raw.faces.size(); ++f) {
            faces_.emplace_back(keyOf(raw.faces[f]), static_cast<int>(f));
        }
        std::sort(faces_.begin(), faces_.end(), byKey);
    }
    /// Look-ups of keys in increasing order (as forEachFace gives them), each in amortised
    /// constant time.
    class Walk {
    public:
        explicit Walk(const BoundaryFaces& boundary) : faces_(boundary.faces_) {}
        /// The boundary face with this key, or -1.
        int find(const FaceKey& key) {
            while (at_ < faces_.size() && lessKey(faces_[at_].first, key)) ++at_;
            return at_ < faces_.size() && faces_[at_].first == key ? faces_[at_].second : -1;
        }

    private:
        const std::vector<std::pair<FaceKey, int>>& faces_;
        size_t at_ = 0;
    };

private:
    static bool byKey(const std::pair<FaceKey, int>& a, const std::pair<FaceKey, int>& b) {
        return lessKey(a.first, b.first);
    }
    std::vector<std::pair<FaceKey, int>> faces_;
};

// How the tetrahedra hang together: their regions (connected across faces that are not
// boundary faces, numbered from 0 in order of their first tetrahedron), the regions with a
// face on the mesh's hull, and the tetrahedra against each boundary face.
struct Connections {
    struct Touch {
        int face, tet;
        bool front;  // isFront, when asked for and the face lies on an input triangle
    };
    std::vector<int> regionOf;                 // per tetrahedron
    std::vector<char> outside;                 // per region
    std::vector<std::vector<Touch>> touching;  // in parts, in face order
};

// Tetrahedron tet against boundary face f across its face k; which side of the face's
// triangle it lies on only when sides are asked for (the tags need them, counts do not).
Connections::Touch touchOf(const SurfaceInput& s, const TetgenMesh& raw, int f, int tet, int k,
                           bool sides) {
    const int tri = raw.faceTriangles[static_cast<size_t>(f)];
    const bool front =
        sides && tri >= 0 && isFront(s, raw, raw.tetrahedra[static_cast<size_t>(tet)], k, tri);
    return {f, tet, front};
}

// Connections found by matching the tetrahedra's faces, when TetGen gave no neighbours.
Connections connectByFaces(const SurfaceInput& s, const TetgenMesh& raw, bool sides) {
    const BoundaryFaces boundary(raw);
    BoundaryFaces::Walk walk(boundary);
    const size_t count = raw.tetrahedra.size();
    Regions joined(count);
    std::vector<int> hullTets;  // tetrahedra with a face of their own
    Connections c;
    c.touching.resize(1);
    forEachFace(raw, [&](const FaceKey& key, const auto& uses) {
        const int face = walk.find(key);
        if (face < 0 && uses.size() == 2) {
            joined.join(static_cast<int>(uses[0] / 4), static_cast<int>(uses[1] / 4));
        }
        if (uses.size() == 1) hullTets.push_back(static_cast<int>(uses[0] / 4));
        if (face < 0) return;
        for (const auto use : uses) {
            c.touching[0].push_back(
                touchOf(s, raw, face, static_cast<int>(use / 4), static_cast<int>(use % 4), sides));
        }
    });
    c.regionOf.assign(count, -1);
    std::vector<int> regionOfRoot(count, -1);
    int regions = 0;
    for (size_t t = 0; t < count; ++t) {
        int& region = regionOfRoot[static_cast<size_t>(joined.find(static_cast<int>(t)))];
        if (region < 0) region = regions++;
        c.regionOf[t] = region;
    }
    c.outside.assign(static_cast<size_t>(regions), 0);
    for (int t : hullTets) c.outside[static_cast<size_t>(c.regionOf[static_cast<size_t>(t)])] = 1;
    return c;
}

// The corner of tet not on face, -1 when the face is not one of its faces. Found without
// branches: which corner a face leaves out follows no pattern a processor could guess, and
// this runs several times for every face.
int cornerOff(const Tetrahedron& tet, const Triangle& face) {
    unsigned off = 0;  // bit k: corner k is none of the face's
    for (int k = 0; k < 4; ++k) {
        const bool on = (tet[k] == face[0]) | (tet[k] == face[1]) | (tet[k] == face[2]);
        off |= static_cast<unsigned>(!on) << k;
    }
    return off != 0 && (off & (off - 1)) == 0 ? __builtin_ctz(off) : -1;  // exactly one
}

// Connections read from TetGen's neighbours and faces' tetrahedra, the same as
// connectByFaces finds without sorting millions of faces; false (c unspecified) when the
// tables disagree with the faces. TetGen names a tetrahedron of its own on the outer side of
// a hull face, so each face's tetrahedra are taken for those that hold it, and a face held
// by one must have no neighbour across it.
bool connectByNeighbours(const SurfaceInput& s, const TetgenMesh& raw, bool sides, Connections* c) {
    const size_t count = raw.tetrahedra.size();
    const int* neighbours = raw.neighbours.data();
    // The corner of tet off face f, -1 when tet is no tetrahedron of the mesh holding f.
    auto holds = [&](int tet, size_t f) {
        if (tet < 0 || static_cast<size_t>(tet) >= count) return -1;
        return cornerOff(raw.tetrahedra[static_cast<size_t>(tet)], raw.faces[f]);
    };
    // Faces between two tetrahedra that are boundary faces, as bits per tetrahedron: both
    // sides are marked (faces are checked on several threads, so bits are set atomically).
    std::vector<uint8_t> cut(count, 0);
    auto cutAcross = [&](int tet, int other) {
        for (int k = 0; k < 4; ++k) {
            if (neighbours[4 * static_cast<size_t>(tet) + k] == other) {
                __atomic_fetch_or(&cut[static_cast<size_t>(tet)], static_cast<uint8_t>(1 << k),
                                  __ATOMIC_RELAXED);
                return true;
            }
        }
        return false;
    };
    // Each face reads its tetrahedra and their neighbours at random in tables far larger
    // than the caches; those of faces a little ahead are asked for early, so that the reads
    // overlap instead of waiting one after the other.
    auto valid = [count](int tet) { return tet >= 0 && static_cast<size_t>(tet) < count; };
    auto askTetrahedra = [&](size_t f) {
        for (size_t side = 0; side < 2; ++side) {
            const int tet = raw.faceTetrahedra[2 * f + side];
            if (!valid(tet)) continue;
            __builtin_prefetch(&raw.tetrahedra[static_cast<size_t>(tet)]);
            __builtin_prefetch(neighbours + 4 * static_cast<size_t>(tet));
        }
    };
    auto askNeighbours = [&](size_t f) {
        const int tet = raw.faceTetrahedra[2 * f];
        if (!valid(tet)) return;
        for (int k = 0; k < 4; ++k) {
            const int n = neighbours[4 * static_cast<size_t>(tet) + k];
            if (valid(n)) __builtin_prefetch(&raw.tetrahedra[static_cast<size_t>(n)]);
        }
    };
    // Checks faces [begin, end) and lists the tetrahedra against them; false when one
    // disagrees with the tables.
    auto checkFaces = [&](size_t begin, size_t end, std::vector<Connections::Touch>* touching) {
        constexpr size_t kAhead = 8;
        touching->reserve(2 * (end - begin));
        for (size_t f = begin; f < end; ++f) {
            if (f + 2 * kAhead < end) askTetrahedra(f + 2 * kAhead);
            if (f + kAhead < end) askNeighbours(f + kAhead);
            int a = raw.faceTetrahedra[2 * f];
            int b = raw.faceTetrahedra[2 * f + 1];
            int ka = holds(a, f);
            int kb = holds(b, f);
            if (ka < 0) a = -1;
            if (kb < 0 || b == a) b = -1;
            if (a < 0) {
                std::swap(a, b);
                std::swap(ka, kb);
            }
            if (a < 0) return false;  // a face no tetrahedron holds
            if (b >= 0) {
                if (!cutAcross(a, b) || !cutAcross(b, a)) return false;
            } else {
                for (int k = 0; k < 4; ++k) {
                    if (holds(neighbours[4 * static_cast<size_t>(a) + k], f) >= 0) {
                        return false;  // its second tetrahedron
                    }
                }
            }
            const int face = static_cast<int>(f);
            touching->push_back(touchOf(s, raw, face, a, ka, sides));
            if (b >= 0) touching->push_back(touchOf(s, raw, face, b, kb, sides));
        }
        return true;
    };
    // The faces in TetGen's order, in parts side by side when there are many: the reads at
    // random are what takes the time, and threads overlap more of them.
    const size_t faces = raw.faces.size();
    c->touching.assign(partsFor(faces, 32768), {});
    const bool agree = inParts(faces, c->touching.size(), [&](size_t p, size_t begin, size_t end) {
        return checkFaces(begin, end, &c->touching[p]);
    });
    if (!agree) return false;
    // Two tetrahedra are joined across a face that is not cut (each tetrahedron's own bits
    // tell which of its faces are). One pass in order joins each tetrahedron to its higher
    // numbered neighbours, every region's root kept at its lowest tetrahedron; a second
    // numbers the regions in order of their lowest tetrahedron. Both read the large tables
    // in order: a flood from tetrahedron to tetrahedron waits on memory at every step.
    std::vector<int>& root = c->regionOf;  // a tetrahedron's parent, then its region
    root.resize(count);
    std::iota(root.begin(), root.end(), 0);
    auto find = [&root](int x) {
        while (root[static_cast<size_t>(x)] != x) {
            const int up = root[static_cast<size_t>(root[static_cast<size_t>(x)])];
            root[static_cast<size_t>(x)] = up;
            x = up;
        }
        return x;
    };
    std::vector<char> hull(count, 0);
    for (size_t t = 0; t < count; ++t) {
        const int* across = neighbours + 4 * t;
        const unsigned bits = cut[t];
        for (int k = 0; k < 4; ++k) {
            const int n = across[k];
            if (n < 0) {
                hull[t] = 1;
                continue;
            }
            if (static_cast<size_t>(n) >= count) return false;
            if (static_cast<size_t>(n) <= t || (bits >> k & 1) != 0) continue;
            const int a = find(static_cast<int>(t)), b = find(n);
            if (a < b) {
                root[static_cast<size_t>(b)] = a;
            } else if (b < a) {
                root[static_cast<size_t>(a)] = b;
            }
        }
    }
    c->outside.clear();
    for (size_t t = 0; t < count; ++t) {
        // Parents are lower, so a tetrahedron's parent holds its region number already.
        const size_t up = static_cast<size_t>(root[t]);
        int region;
        if (up == t) {
            region = static_cast<int>(c->outside.size());
            c->outside.push_back(0);
        } else {
            region = root[up];
        }
        root[t] = region;
        c->outside[static_cast<size_t>(region)] |= hull[t];
    }
    return true;
}

// Splits the tetrahedra into regions (connected across faces that are not boundary faces),
// finds the regions that touch the outside and, when sides are asked for, the contacts with
// input triangles.
Analysis analyse(const SurfaceInput& s, const TetgenMesh& raw, Components components, bool sides) {
    const bool adjacent = raw.neighbours.size() == 4 * raw.tetrahedra.size() &&
                          raw.faceTetrahedra.size() == 2 * raw.faces.size();
    Connections connections;
    if (!adjacent || !connectByNeighbours(s, raw, sides, &connections)) {
        connections = connectByFaces(s, raw, sides);
    }
    Analysis a;
    a.regionOfTet = std::move(connections.regionOf);
    a.regionKept.assign(connections.outside.size(), true);
    if (components != Components::All) {
        for (size_t r = 0; r < a.regionKept.size(); ++r)
            a.regionKept[r] = connections.outside[r] != 0;
    }
    a.faceKept.assign(raw.faces.size(), false);
    size_t touches = 0;
    for (const auto& part : connections.touching) touches += part.size();
    if (sides) a.contacts.reserve(touches);
    for (const auto& part : connections.touching) {
        for (const Connections::Touch& touch : part) {
            const int region = a.regionOfTet[static_cast<size_t>(touch.tet)];
            if (a.regionKept[static_cast<size_t>(region)])
                a.faceKept[static_cast<size_t>(touch.face)] = true;
            const int tri = raw.faceTriangles[static_cast<size_t>(touch.face)];
            if (sides && tri >= 0) a.contacts.push_back({tri, region, touch.front});
        }
    }
    return a;
}

// The tag of each region (see lattix_tetra_get_mesh): subdomain seeds first, then the
// input triangles' tags, else the region's number among the kept ones.
std::vector<int> regionTags(const SurfaceInput& s, const Analysis& a) {
    const size_t regions = a.regionKept.size();
    std::vector<int> tags(regions, 0);
    std::vector<bool> seeded(regions, false);
    for (const core::Subdomain& d : s.subdomains) {
        if (d.seedType != LATTIX_SUBDOMAIN_SEED_TRIANGLE) continue;
        for (const Contact& c : a.contacts) {
            if (c.triangle == d.seedId - 1 && c.front == (d.orientation > 0) && !seeded[c.region]) {
                tags[c.region] = d.tag;
                seeded[c.region] = true;
            }
        }
    }
    std::vector<int> back(regions, -1), any(regions, -1);
    for (const Contact& c : a.contacts) {
        auto lower = [&](std::vector<int>& best) {
            if (best[c.region] < 0 || c.triangle < best[c.region]) best[c.region] = c.triangle;
        };
        lower(any);
        if (!c.front) lower(back);
    }
    int number = 0;
    for (size_t r = 0; r < regions; ++r) {
        if (!a.regionKept[r]) continue;
        ++number;
        if (seeded[r]) continue;
        int tri = back[r] >= 0 ? back[r] : any[r];
        tags[r] = s.hasTags ? (tri >= 0 ? s.tags[static_cast<size_t>(tri)] : 0) : number;
    }
    return tags;
}

// Copies the kept tetrahedra, numbering the points: the input's first, then the interior
// points the kept tetrahedra use, in TetGen's order.
std::vector<int> copyTetrahedra(const SurfaceInput& s, const TetgenMesh& raw, const Analysis& a,
                                const std::vector<int>& tags, VolumeMesh* out) {
    const int inputCount = s.vertexCount();
    const size_t rawCount = raw.points.size() / 3;
    std::vector<int> number(rawCount, -1);
    for (int v = 0; v < inputCount; ++v) number[static_cast<size_t>(v)] = v;
    for (size_t t = 0; t < raw.tetrahedra.size(); ++t) {
        if (!a.regionKept[a.regionOfTet[t]]) continue;
        for (int v : raw.tetrahedra[t]) {
            if (v >= inputCount) number[static_cast<size_t>(v)] = 0;  // an interior point in use
        }
    }
    const size_t interior =
        static_cast<size_t>(std::count(number.begin() + inputCount, number.end(), 0));
    win::ReserveLarge(out->points, 3 * (static_cast<size_t>(inputCount) + interior));
    out->points.assign(raw.points.begin(), raw.points.begin() + 3 * inputCount);
    int next = inputCount;
    for (size_t v = static_cast<size_t>(inputCount); v < rawCount; ++v) {
        if (number[v] < 0) continue;
        number[v] = next++;
        out->points.insert(out->points.end(), raw.points.begin() + 3 * v,
                           raw.points.begin() + 3 * v + 3);
    }
    size_t kept = 0;
    for (int region : a.regionOfTet) kept += a.regionKept[region] ? 1 : 0;
    win::ReserveLarge(out->tetrahedra, kept);
    win::ReserveLarge(out->tetrahedronTags, kept);
    for (size_t t = 0; t < raw.tetrahedra.size(); ++t) {
        int region = a.regionOfTet[t];
        if (!a.regionKept[region]) continue;
        Tetrahedron tet = raw.tetrahedra[t];
        for (int& v : tet) v = number[static_cast<size_t>(v)];
        out->tetrahedra.push_back(tet);
        out->tetrahedronTags.push_back(tags[region]);
    }
    return number;
}

// The boundary triangles bounding kept tetrahedra: the input triangles themselves when the
// boundary was kept, else TetGen's faces turned like the triangles they lie on.
void copyBoundary(const SurfaceInput& s, const std::vector<int>& meshed, const TetgenMesh& raw,
                  const Analysis& a, const std::vector<int>& number, VolumeMesh* out) {
    if (!out->boundaryChanged()) {
        std::vector<bool> bounding(s.triangles.size(), false);
        for (size_t f = 0; f < raw.faces.size(); ++f) {
            if (a.faceKept[f] && raw.faceTriangles[f] >= 0) bounding[raw.faceTriangles[f]] = true;
        }
        out->boundary.reserve(meshed.size());
        out->boundaryTags.reserve(meshed.size());
        for (int t : meshed) {
            if (!bounding[static_cast<size_t>(t)]) continue;
            out->boundary.push_back(s.triangles[static_cast<size_t>(t)]);
            out->boundaryTags.push_back(s.tags[static_cast<size_t>(t)]);
        }
        return;
    }
    out->boundary.reserve(raw.faces.size());
    out->boundaryTags.reserve(raw.faces.size());
    for (size_t f = 0; f < raw.faces.size(); ++f) {
        int tri = raw.faceTriangles[f];
        if (!a.faceKept[f] || tri < 0) continue;
        Triangle face = raw.faces[f];
        const Triangle& input = s.triangles[static_cast<size_t>(tri)];
        std::array<double, 3> m = normal(&raw.points[3 * static_cast<size_t>(face[0])],
                                         &raw.points[3 * static_cast<size_t>(face[1])],
                                         &raw.points[3 * static_cast<size_t>(face[2])]);
        std::array<double, 3> n = normal(s.point(input[0]), s.point(input[1]), s.point(input[2]));
        if (m[0] * n[0] + m[1] * n[1] + m[2] * n[2] < 0.0) std::swap(face[1], face[2]);
        for (int& v : face) v = number[static_cast<size_t>(v)];
        out->boundary.push_back(face);
        out->boundaryTags.push_back(s.tags[static_cast<size_t>(tri)]);
    }
}

}  // namespace

// The boundary's faces and edges are looked up in sorted tables: a tree of a million edges
// costs more.
void findMissing(const SurfaceInput& s, const std::vector<int>& meshed, const TetgenMesh& raw,
                 VolumeMesh* out) {
    // Usually every triangle comes back as a face marked with it: then nothing is missing
    // (its edges are the face's), which one pass over the faces shows.
    std::vector<bool> kept(s.triangles.size(), false);
    for (size_t f = 0; f < raw.faces.size(); ++f) {
        const int tri = raw.faceTriangles[f];
        if (tri >= 0 && keyOf(raw.faces[f]) == keyOf(s.triangles[static_cast<size_t>(tri)]))
            kept[static_cast<size_t>(tri)] = true;
    }
    if (std::all_of(meshed.begin(), meshed.end(),
                    [&](int t) { return kept[static_cast<size_t>(t)]; }))
        return;
    std::vector<FaceKey> faces;
    std::vector<std::pair<int, int>> edges;
    faces.reserve(raw.faces.size());
    edges.reserve(3 * raw.faces.size());
    for (const Triangle& f : raw.faces) {
        faces.push_back(keyOf(f));
        for (int j = 0; j < 3; ++j) {
            edges.push_back(std::minmax(f[j], f[(j + 1) % 3]));
        }
    }
    std::sort(faces.begin(), faces.end(), lessKey);
    std::sort(edges.begin(), edges.end());
    auto hasFace = [&](const FaceKey& key) {
        return std::binary_search(faces.begin(), faces.end(), key, lessKey);
    };
    std::set<std::pair<int, int>> reported;
    for (int t : meshed) {
        const Triangle& tri = s.triangles[static_cast<size_t>(t)];
        if (!hasFace(keyOf(tri))) out->missingFaces.push_back({tri[0] + 1, tri[1] + 1, tri[2] + 1});
        for (int j = 0; j < 3; ++j) {
            const std::pair<int, int> edge = std::minmax(tri[j], tri[(j + 1) % 3]);
            if (!std::binary_search(edges.begin(), edges.end(), edge)) {
                if (reported.insert(edge).second)
                    out->missingEdges.push_back({edge.first + 1, edge.second + 1});
            }
        }
    }
}

VolumeMesh buildVolumeMesh(const SurfaceInput& surface, const std::vector<int>& meshed,
                           const TetgenMesh& raw, Components components) {
    VolumeMesh out;
    findMissing(surface, meshed, raw, &out);
    Analysis analysis = analyse(surface, raw, components, true);
    std::vector<int> tags = regionTags(surface, analysis);
    std::vector<int> number = copyTetrahedra(surface, raw, analysis, tags, &out);
    copyBoundary(surface, meshed, raw, analysis, number, &out);
    return out;
}

VolumeCounts countVolumeMesh(const SurfaceInput& surface, const std::vector<int>& meshed,
                             const TetgenMesh& raw, Components components, bool boundaryChanged) {
    const Analysis a = analyse(surface, raw, components, false);
    const size_t inputCount = static_cast<size_t>(surface.vertexCount());
    VolumeCounts counts;
    // As copyTetrahedra: the kept tetrahedra, the input points and the interior points in use.
    std::vector<char> used(raw.points.size() / 3 - inputCount, 0);
    for (size_t t = 0; t < raw.tetrahedra.size(); ++t) {
        if (!a.regionKept[a.regionOfTet[t]]) continue;
        ++counts.tetrahedra;
        for (int v : raw.tetrahedra[t]) {
            if (static_cast<size_t>(v) >= inputCount) used[static_cast<size_t>(v) - inputCount] = 1;
        }
    }
    counts.points = inputCount + static_cast<size_t>(std::count(used.begin(), used.end(), 1));
    // As copyBoundary: the bounding input triangles, or the bounding faces on one.
    std::vector<bool> bounding(surface.triangles.size(), false);
    for (size_t f = 0; f < raw.faces.size(); ++f) {
        if (!a.faceKept[f] || raw.faceTriangles[f] < 0) continue;
        bounding[static_cast<size_t>(raw.faceTriangles[f])] = true;
        if (boundaryChanged) ++counts.boundary;
    }
    if (!boundaryChanged) {
        for (int t : meshed) counts.boundary += bounding[static_cast<size_t>(t)] ? 1 : 0;
    }
    return counts;
}

VolumeMesh delaunayVolumeMesh(const TetgenMesh& raw) {
    VolumeMesh out;
    out.points = raw.points;
    out.tetrahedra = raw.tetrahedra;
    out.tetrahedronTags.assign(raw.tetrahedra.size(), 0);
    return out;
}

}  // namespace lattix::volume
