// The boundary-layer engine: inward normals, layer heights, collisions between opposite
// walls, the layer cells and their validity. The core is LayerCore.cpp.
#include "layers/LayerEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <utility>

#include "layers/LayerGeometry.h"

namespace lattix::layers {

namespace {

// The smallest cosine between a vertex's normal and the inward normal of a face around it:
// below this the surface turns too sharply for one normal to serve every face.
constexpr double kMinimumCosine = 0.2;
// Rounds of lowering the heights around cells that turn over before their vertices are left
// bare, and rounds of leaving vertices bare before the run gives up.
constexpr int kLoweringRounds = 8;
constexpr int kBareRounds = 4;

// The faces of the surface as one list: corner count, corners, tag.
struct Face {
    int corners;
    std::array<int, 4> v;
    int tag;
};

std::vector<Face> allFaces(const LayerSurface& s) {
    std::vector<Face> faces;
    faces.reserve(s.triangles.size() + s.quadrangles.size());
    for (size_t i = 0; i < s.triangles.size(); ++i) {
        const auto& t = s.triangles[i];
        faces.push_back({3, {t[0], t[1], t[2], -1}, s.triangleTags[i]});
    }
    for (size_t i = 0; i < s.quadrangles.size(); ++i)
        faces.push_back({4, s.quadrangles[i], s.quadrangleTags[i]});
    return faces;
}

// Every edge must be run once each way by two faces; false with the first edge that is not.
bool checkClosed(const std::vector<Face>& faces, LayerFault* fault) {
    std::map<std::pair<int, int>, std::pair<int, int>> runs;  // (low, high): forward, backward
    for (const Face& f : faces) {
        for (int k = 0; k < f.corners; ++k) {
            const int a = f.v[size_t(k)], b = f.v[size_t((k + 1) % f.corners)];
            if (a == b) {
                *fault = {kBadInput, "a face repeats a vertex\n", {a + 1}};
                return false;
            }
            auto& run = runs[std::minmax(a, b)];
            (a < b ? run.first : run.second) += 1;
        }
    }
    for (const auto& [edge, run] : runs) {
        if (run.first == 1 && run.second == 1) continue;
        *fault = {kOpenSurface,
                  "the surface is open or not consistently oriented at an edge\n",
                  {edge.first + 1, edge.second + 1}};
        return false;
    }
    return true;
}

// The unnormalised normal of a face: (b - a) x (c - a) for a triangle, the cross product of
// the diagonals for a quadrangle.
V3 faceNormal(const Points& p, const Face& f) {
    if (f.corners == 3) return cross(sub(p[f.v[1]], p[f.v[0]]), sub(p[f.v[2]], p[f.v[0]]));
    return cross(sub(p[f.v[2]], p[f.v[0]]), sub(p[f.v[3]], p[f.v[1]]));
}

// Six times the enclosed volume (positive when the normals point out).
double enclosedVolume6(const Points& p, const std::vector<Face>& faces) {
    double v = 0;
    for (const Face& f : faces)
        for (int k = 1; k + 1 < f.corners; ++k)
            v += dot(p[f.v[0]], cross(p[f.v[size_t(k)]], p[f.v[size_t(k + 1)]]));
    return v;
}

// Per vertex: the faces around it (face index, corner).
std::vector<std::vector<std::pair<int, int>>> facesAround(int vertices,
                                                          const std::vector<Face>& faces) {
    std::vector<std::vector<std::pair<int, int>>> around(static_cast<size_t>(vertices));
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < faces[i].corners; ++k)
            around[size_t(faces[i].v[size_t(k)])].emplace_back(int(i), k);
    return around;
}

// The angle of face f at corner k.
double cornerAngle(const Points& p, const Face& f, int k) {
    const V3& c = p[f.v[size_t(k)]];
    const V3 a = sub(p[f.v[size_t((k + 1) % f.corners)]], c);
    const V3 b = sub(p[f.v[size_t((k + f.corners - 1) % f.corners)]], c);
    return std::atan2(norm(cross(a, b)), dot(a, b));
}

// The layer stack of one vertex: inward unit direction, the lengthening that keeps the layer
// heights across its faces, the first height and the progression.
struct Stack {
    V3 direction{0, 0, 0};
    double stretch = 1;
    double height = 0;
    double progression = 1;
    double factor = 1;  // lowered where layers collide or cells turn over
    bool bare = false;  // no layers: the cells over its faces close onto the vertex
};

// Offset along the direction of layer k (0 the surface) of a stack of n layers.
double offset(const Stack& s, int k) {
    if (s.bare) return 0;
    double sum = 0, h = s.height;
    for (int j = 0; j < k; ++j, h *= s.progression) sum += h;
    return sum * s.stretch * s.factor;
}

class LayerBuilder {
public:
    LayerBuilder(const LayerSurface& surface, const LayerSettings& settings, LayerFault* fault)
        : m_surface(surface), m_settings(settings), m_fault(fault) {}

    bool run(LayerResult* result);

private:
    bool prepare();
    bool directions();
    void refuseSharpTurn(size_t v);
    void smoothDirections();
    void openDirection(size_t v);
    void gradeFactors();
    void heights();
    bool collisions();
    void rankStacks();
    void build(LayerResult* result);
    std::vector<int> turnedCells(const LayerResult& result) const;
    bool leaveBare(const std::vector<int>& vertices);

    const LayerSurface& m_surface;
    const LayerSettings& m_settings;
    LayerFault* m_fault;
    Points m_points;
    std::vector<Face> m_faces;
    std::vector<V3> m_inward;  // unit inward normal per face
    std::vector<std::vector<std::pair<int, int>>> m_around;
    std::vector<char> m_onQuadrangle;  // per vertex: a corner of a quadrangle (never bare)
    std::vector<int> m_rank;           // per vertex: position among the layered vertices, or -1
    std::vector<int> m_usedVertices;   // the layered vertices in order
    int m_used = 0;
    int m_layers = 0;
    double m_inwardSign = 1;
    std::vector<Stack> m_stacks;
};

bool LayerBuilder::prepare() {
    m_points = toPoints(m_surface.xyz);
    m_faces = allFaces(m_surface);
    if (m_faces.empty()) {
        *m_fault = {kBadInput, "the surface has no face\n", {}};
        return false;
    }
    if (!checkClosed(m_faces, m_fault)) return false;
    const double volume6 = enclosedVolume6(m_points, m_faces);
    double diagonal = 0;
    const Box box = boxOf(m_points);
    diagonal = norm(sub(box.hi, box.lo));
    if (!(std::fabs(volume6) > 1e-12 * diagonal * diagonal * diagonal)) {
        *m_fault = {kNoVolume, "the surface encloses no volume\n", {}};
        return false;
    }
    m_inwardSign = volume6 > 0 ? -1 : 1;
    m_inward.resize(m_faces.size());
    for (size_t i = 0; i < m_faces.size(); ++i)
        m_inward[i] = scale(unit(faceNormal(m_points, m_faces[i])), m_inwardSign);
    m_around = facesAround(m_surface.vertexCount(), m_faces);
    m_onQuadrangle.assign(m_around.size(), 0);
    for (const Face& f : m_faces)
        if (f.corners == 4)
            for (int v : f.v) m_onQuadrangle[size_t(v)] = 1;
    m_layers = m_settings.global.count;
    for (const auto& entry : m_settings.perTag) m_layers = std::max(m_layers, entry.second.count);
    return true;
}

// Angle-weighted pseudo-normals pointing into the volume, lengthened by 1 / (the least cosine
// to a face around) so that each layer is at least as high across every face as asked.
bool LayerBuilder::directions() {
    m_stacks.assign(m_around.size(), Stack());
    for (size_t v = 0; v < m_around.size(); ++v) {
        if (m_around[v].empty()) continue;
        V3 sum{0, 0, 0};
        for (const auto& [f, k] : m_around[v])
            sum =
                add(sum, scale(m_inward[size_t(f)], cornerAngle(m_points, m_faces[size_t(f)], k)));
        m_stacks[v].direction = unit(sum);
        openDirection(v);
    }
    if (m_settings.smoothNormals) smoothDirections();
    for (size_t v = 0; v < m_around.size(); ++v) {
        if (m_around[v].empty()) continue;
        double least = 1;
        for (const auto& entry : m_around[v])
            least = std::min(least, dot(m_stacks[v].direction, m_inward[size_t(entry.first)]));
        if (least >= kMinimumCosine) {
            m_stacks[v].stretch = 1 / least;
        } else if (m_settings.decreaseOnCollision && !m_onQuadrangle[v]) {
            m_stacks[v].bare = true;
        } else {
            refuseSharpTurn(v);
            return false;
        }
    }
    return true;
}

// The fault of a vertex no inward direction serves: where it lies and how far apart the
// faces around it face.
void LayerBuilder::refuseSharpTurn(size_t v) {
    double least = 1;
    for (const auto& a : m_around[v])
        for (const auto& b : m_around[v])
            least = std::min(least, dot(m_inward[size_t(a.first)], m_inward[size_t(b.first)]));
    const double degrees = std::acos(std::clamp(least, -1.0, 1.0)) * 180 / std::acos(-1.0);
    char text[200];
    std::snprintf(text, sizeof text,
                  "the surface turns too sharply at a vertex for layers: (%g, %g, %g), its faces "
                  "face up to %.0f degrees apart\n",
                  m_points[v][0], m_points[v][1], m_points[v][2], degrees);
    *m_fault = {kSharpTurn, text, {int(v) + 1}};
}

// Where the faces around a vertex meet at a saddle or a corner, the angle-weighted normal
// leans toward the widest face: the direction is turned step by step toward the face it is
// least aligned with while that raises the least cosine, which keeps the stretch (and the
// reach of the layers) small.
void LayerBuilder::openDirection(size_t v) {
    Stack& s = m_stacks[v];
    const auto least = [&](const V3& d, size_t* face) {
        double worst = 2;
        for (const auto& entry : m_around[v]) {
            const double c = dot(d, m_inward[size_t(entry.first)]);
            if (c < worst) {
                worst = c;
                *face = size_t(entry.first);
            }
        }
        return worst;
    };
    size_t face = 0;
    double current = least(s.direction, &face);
    double step = 0.25;
    for (int round = 0; round < 60 && current < 0.999 && step > 1e-4; ++round) {
        const V3 candidate = unit(add(s.direction, scale(m_inward[face], step)));
        size_t candidateFace = 0;
        const double better = least(candidate, &candidateFace);
        if (better > current) {
            s.direction = candidate;
            current = better;
            face = candidateFace;
        } else {
            step *= 0.5;
        }
    }
}

// Neighbouring stacks keep their lowering factors within a ratio of 1.5 of each other, so
// that a stack lowered where walls come close leans its neighbours down gently instead of
// leaving cells between a high and a low stack that turn over.
void LayerBuilder::gradeFactors() {
    constexpr double kRatio = 1.5;
    for (bool changed = true; changed;) {
        changed = false;
        for (const Face& f : m_faces)
            for (int k = 0; k < f.corners; ++k) {
                Stack& a = m_stacks[size_t(f.v[size_t(k)])];
                Stack& b = m_stacks[size_t(f.v[size_t((k + 1) % f.corners)])];
                // A bare vertex's cells close onto it whatever its neighbours' heights.
                if (a.bare || b.bare) continue;
                if (a.factor > kRatio * b.factor) {
                    a.factor = kRatio * b.factor;
                    changed = true;
                }
                if (b.factor > kRatio * a.factor) {
                    b.factor = kRatio * a.factor;
                    changed = true;
                }
            }
    }
}

// Three rounds of averaging each direction with its neighbours'; a vertex keeps its own
// where the average would lean too far from a face around it.
void LayerBuilder::smoothDirections() {
    for (int round = 0; round < 3; ++round) {
        std::vector<V3> next(m_stacks.size());
        for (size_t v = 0; v < m_stacks.size(); ++v) {
            next[v] = m_stacks[v].direction;
            if (m_around[v].empty()) continue;
            V3 sum = m_stacks[v].direction;
            for (const auto& [f, k] : m_around[v]) {
                const Face& face = m_faces[size_t(f)];
                sum = add(sum, m_stacks[size_t(face.v[size_t((k + 1) % face.corners)])].direction);
            }
            const V3 candidate = unit(sum);
            bool fits = true;
            for (const auto& entry : m_around[v])
                fits = fits && dot(candidate, m_inward[size_t(entry.first)]) >= 0.5;
            if (fits) next[v] = candidate;
        }
        for (size_t v = 0; v < m_stacks.size(); ++v) m_stacks[v].direction = next[v];
    }
}

// First height and progression per vertex: the least height of its faces' specs, with that
// face's progression; relative heights scale the mean length of the edges at the vertex.
void LayerBuilder::heights() {
    double meanEdge = 0;
    size_t edges = 0;
    for (const Face& f : m_faces)
        for (int k = 0; k < f.corners; ++k, ++edges)
            meanEdge +=
                norm(sub(m_points[f.v[size_t(k)]], m_points[f.v[size_t((k + 1) % f.corners)]]));
    meanEdge /= double(std::max<size_t>(edges, 1));
    for (size_t v = 0; v < m_around.size(); ++v) {
        if (m_around[v].empty()) continue;
        double local = 0;
        for (const auto& [f, k] : m_around[v]) {
            const Face& face = m_faces[size_t(f)];
            local += norm(sub(m_points[v], m_points[face.v[size_t((k + 1) % face.corners)]]));
        }
        local /= double(m_around[v].size());
        Stack& s = m_stacks[v];
        s.height = std::numeric_limits<double>::infinity();
        for (const auto& entry : m_around[v]) {
            const auto found = m_settings.perTag.find(m_faces[size_t(entry.first)].tag);
            LayerSpec spec = found != m_settings.perTag.end() ? found->second : m_settings.global;
            if (found == m_settings.perTag.end() && m_settings.globalHeightUnset)
                spec.height = 0.1 * meanEdge;
            else if (m_settings.relativeHeight)
                spec.height *= local;
            if (spec.height < s.height) {
                s.height = spec.height;
                s.progression = spec.progression;
            }
        }
        s.height *= m_settings.heightScale;
    }
}

// Lowers (or refuses) the stacks whose normal meets another part of the surface closer than
// the collision reach (twice their total height, so that the opposite wall's layers fit too).
bool LayerBuilder::collisions() {
    const FaceGrid grid(m_points, [this] {
        std::vector<std::vector<int>> corners;
        for (const Face& f : m_faces) corners.emplace_back(f.v.begin(), f.v.begin() + f.corners);
        return corners;
    }());
    for (size_t v = 0; v < m_stacks.size(); ++v) {
        if (m_around[v].empty() || m_stacks[v].bare) continue;
        Stack& s = m_stacks[v];
        const double total = offset(s, m_layers);
        const double reach = m_settings.collisionReach * total;
        const double hit = grid.firstHit(m_points[v], s.direction, reach, int(v));
        if (hit >= reach) continue;
        if (!m_settings.decreaseOnCollision) {
            *m_fault = {
                kCollision, "the layers of a vertex reach the opposite wall\n", {int(v) + 1}};
            return false;
        }
        s.factor *= 0.9 * hit / reach;
    }
    return true;
}

// The layered vertices numbered in order: their layer copies follow the input's vertices.
void LayerBuilder::rankStacks() {
    m_rank.assign(m_around.size(), -1);
    m_usedVertices.clear();
    m_used = 0;
    for (size_t v = 0; v < m_around.size(); ++v)
        if (!m_around[v].empty() && !m_stacks[v].bare) {
            m_rank[v] = m_used++;
            m_usedVertices.push_back(int(v));
        }
}

void LayerBuilder::build(LayerResult* r) {
    rankStacks();
    const int n = m_surface.vertexCount();
    LayerResult out;
    out.xyz = m_surface.xyz;
    out.xyz.resize(size_t(n + m_used * m_layers) * 3);
    for (int v : m_usedVertices)
        for (int k = 1; k <= m_layers; ++k) {
            const Stack& s = m_stacks[size_t(v)];
            const V3 p = add(m_points[size_t(v)], scale(s.direction, offset(s, k)));
            const size_t at = size_t(n + (k - 1) * m_used + m_rank[size_t(v)]) * 3;
            std::copy(p.begin(), p.end(), out.xyz.begin() + long(at));
        }
    const auto node = [&](int v, int k) {
        return k == 0 || m_rank[size_t(v)] < 0 ? v : n + (k - 1) * m_used + m_rank[size_t(v)];
    };
    for (const Face& f : m_faces) {
        // The copy of a right-handed cell lies on the side of its base's normal: the base runs
        // against the face where the layers grow against its normal.
        std::array<int, 4> b = f.v;
        if (m_inwardSign < 0) std::reverse(b.begin() + 1, b.begin() + f.corners);
        if (f.corners == 4) {
            for (int k = 0; k < m_layers; ++k) {
                std::array<int, 8> h;
                for (int c = 0; c < 4; ++c) {
                    h[size_t(c)] = node(b[size_t(c)], k);
                    h[size_t(c + 4)] = node(b[size_t(c)], k + 1);
                }
                out.hexahedra.push_back(h);
            }
            out.innerQuadrangles.push_back({node(b[0], m_layers), node(b[1], m_layers),
                                            node(b[2], m_layers), node(b[3], m_layers)});
            continue;
        }
        int bare = 0, lone = 0;  // how many corners are bare; the odd one out when 1 or 2
        for (int c = 0; c < 3; ++c) bare += m_stacks[size_t(b[size_t(c)])].bare ? 1 : 0;
        for (int c = 0; c < 3; ++c)
            if (m_stacks[size_t(b[size_t(c)])].bare == (bare == 1)) lone = c;
        const int p = b[size_t(lone)], q = b[size_t((lone + 1) % 3)], s = b[size_t((lone + 2) % 3)];
        for (int k = 0; k < m_layers; ++k) {
            if (bare == 0) {
                out.prisms.push_back({node(b[0], k), node(b[1], k), node(b[2], k),
                                      node(b[0], k + 1), node(b[1], k + 1), node(b[2], k + 1)});
            } else if (bare == 1) {
                // The prism's side across from the bare corner, seen from inside, under it.
                out.pyramids.push_back({node(q, k), node(q, k + 1), node(s, k + 1), node(s, k), p});
            } else if (bare == 2) {
                out.tetrahedra.push_back({q, s, node(p, k), node(p, k + 1)});
            }
        }
        out.innerTriangles.push_back(
            {node(b[0], m_layers), node(b[1], m_layers), node(b[2], m_layers)});
    }
    for (size_t v = 0; v < m_stacks.size(); ++v)
        if (!m_around[v].empty() && m_stacks[v].bare) out.bare.push_back(int(v));
    *r = std::move(out);
}

// The input vertices (from 0) under the layer cells that are not positive at every corner.
std::vector<int> LayerBuilder::turnedCells(const LayerResult& r) const {
    const Points p = toPoints(r.xyz);
    const int n = m_surface.vertexCount();
    std::vector<int> vertices;
    const auto root = [&](int node) {
        return node < n ? node : m_usedVertices[size_t((node - n) % m_used)];
    };
    const auto collect = [&](const auto& cells, auto positive) {
        for (const auto& c : cells)
            if (!positive(p, c))
                for (int node : c) vertices.push_back(root(node));
    };
    collect(r.prisms, prismPositive);
    collect(r.hexahedra, hexahedronPositive);
    collect(r.pyramids, pyramidPositive);
    collect(r.tetrahedra, tetrahedronPositive);
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    return vertices;
}

// Leaves the vertices bare; false when none could be (all bare already, or a quadrangle's).
bool LayerBuilder::leaveBare(const std::vector<int>& vertices) {
    bool any = false;
    for (int v : vertices) {
        Stack& s = m_stacks[size_t(v)];
        if (s.bare || m_onQuadrangle[size_t(v)]) continue;
        s.bare = true;
        any = true;
    }
    return any;
}

bool LayerBuilder::run(LayerResult* result) {
    if (!prepare() || !directions()) return false;
    heights();
    if (!collisions()) return false;
    gradeFactors();
    for (int round = 0;; ++round) {
        build(result);
        const std::vector<int> turned = turnedCells(*result);
        if (turned.empty()) return true;
        // Cells over slivers near a turning wall turn over where neighbouring stacks lean
        // differently: their stacks are lowered in either collision mode, and where that is
        // not enough left bare in decrease mode.
        if (round >= kLoweringRounds) {
            if (round < kLoweringRounds + kBareRounds && m_settings.decreaseOnCollision &&
                leaveBare(turned))
                continue;
            *m_fault = {kTurnedCell, "a layer cell turns over at a vertex\n", {turned.front() + 1}};
            return false;
        }
        for (int v : turned) m_stacks[size_t(v)].factor *= 0.5;
        gradeFactors();
    }
}

}  // namespace

bool growLayers(const LayerSurface& surface, const LayerSettings& settings, LayerResult* result,
                LayerFault* fault) {
    LayerBuilder builder(surface, settings, fault);
    return builder.run(result);
}

}  // namespace lattix::layers
