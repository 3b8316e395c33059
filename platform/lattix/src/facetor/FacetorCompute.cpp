// The compute of a CAD-surface session: edges first (serially, so that vertex numbers do not
// depend on the threads), then the faces (on up to "max_number_of_threads" threads, each
// face on its own), then the assembly of the result in face order.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "facetor/EdgeDiscretizer.h"
#include "facetor/FaceTriangulator.h"
#include "facetor/FacetorSessionData.h"

namespace lattix::facetor {

namespace {

constexpr const char* kPrefix = "LX-Facetor";
constexpr int kPCurveSamples = 16;
// Millimetres within which the closed-surface checks downstream take two vertices for one (or
// a vertex for lying on a triangle): no side of the result may be shorter.
constexpr double kClosenessReach = 1e-3;

// The closeness reach, or tiny when shorter; 0 without tiny edges removed.
double closenessReach(double tiny) { return tiny > 0.0 ? std::min(tiny, kClosenessReach) : 0.0; }

// The length below which a CAD edge closes up wherever it lies and a side of the result
// collapses: a fifth of tiny (the faces around are squeezed by next to nothing), at least the
// closeness reach unless tiny is shorter still; 0 without tiny edges removed.
double closenessLength(double tiny) {
    constexpr double kTinyShare = 0.2;
    if (!(tiny > 0.0)) return 0.0;
    return std::max(kTinyShare * tiny, closenessReach(tiny));
}

// Messages and interrupt polls of a compute, safe to call from its threads.
class RunChannel {
public:
    explicit RunChannel(lattix_facetor_session_t* session) : session_(session) {}

    void send(int number, const std::string& text, std::vector<int> integers = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        sendMessage(session_, number, text, std::move(integers));
    }
    /// Sends "progress : n%" when n is above the last value sent.
    void progress(int percent) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (percent <= lastProgress_) return;
        lastProgress_ = percent;
        sendMessage(session_, kProgress, "progress : " + std::to_string(percent) + "%");
    }
    bool interrupted() {
        if (stopped_) return true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (lattix::core::interrupted(session_->context)) stopped_ = true;
        return stopped_;
    }

private:
    lattix_facetor_session_t* session_;
    std::mutex mutex_;
    int lastProgress_ = -1;
    std::atomic<bool> stopped_{false};
};

// Diagonal of the box of the edges' points (1 when there is none).
double boxDiagonal(const lattix_cad_t& cad) {
    Vec3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    auto add = [&](const Vec3& p) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    };
    for (const auto& [id, xyz] : *cad.vertices) add(xyz);
    for (const auto& face : cad.faces) {
        for (const auto& e : face->edges) {
            for (int i = 0; i <= 8; ++i) {
                Vec3 p{};
                if (evalEdgePoint(e.get(), e->tmin + (e->tmax - e->tmin) * i / 8, &p)) add(p);
            }
        }
    }
    if (low[0] > high[0]) return 1.0;
    double d = distance(low, high);
    return d > 0.0 ? d : 1.0;
}

// True when uv is inside the polygon of the segments (even-odd rule).
bool insideSegments(const Vec2& uv, const std::vector<std::array<Vec2, 2>>& segments) {
    bool inside = false;
    for (const auto& [a, b] : segments) {
        if ((a[1] > uv[1]) == (b[1] > uv[1])) continue;
        double x = a[0] + (uv[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
        if (x > uv[0]) inside = !inside;
    }
    return inside;
}

// The frame of every face (invalid when its p-curves fail), from a grid of places of its
// trimmed domain, or from its boundary when the grid misses a thin domain.
std::map<const lattix_cad_face_t*, FaceFrame> faceFrames(const lattix_cad_t& cad) {
    std::map<const lattix_cad_face_t*, FaceFrame> frames;
    for (const auto& face : cad.faces) {
        std::vector<Vec2> boundary;
        std::vector<std::array<Vec2, 2>> segments;
        Vec2 low{1e300, 1e300}, high{-1e300, -1e300};
        bool ok = !face->edges.empty();
        for (const auto& e : face->edges) {
            for (int i = 0; ok && i <= kPCurveSamples; ++i) {
                Vec2 uv{};
                ok = evalPCurve(e.get(), e->tmin + (e->tmax - e->tmin) * i / kPCurveSamples, &uv);
                if (i > 0) segments.push_back({boundary.back(), uv});
                boundary.push_back(uv);
                for (int k = 0; k < 2; ++k) {
                    low[k] = std::min(low[k], uv[k]);
                    high[k] = std::max(high[k], uv[k]);
                }
            }
        }
        if (!ok) {
            frames[face.get()] = FaceFrame{};
            continue;
        }
        std::vector<Vec2> inner;
        constexpr int kSteps = 8;
        for (int i = 0; i < kSteps; ++i) {
            for (int j = 0; j < kSteps; ++j) {
                Vec2 uv{low[0] + (high[0] - low[0]) * (i + 0.5) / kSteps,
                        low[1] + (high[1] - low[1]) * (j + 0.5) / kSteps};
                if (insideSegments(uv, segments)) inner.push_back(uv);
            }
        }
        frames[face.get()] = computeFrame(face.get(), inner.size() >= 4 ? inner : boundary);
    }
    return frames;
}

// Everything a compute builds before the faces are triangulated.
struct Preparation {
    std::vector<MeshNode> nodes;
    std::map<int, EdgeDiscretization> edges;    // by edge id
    std::vector<FaceInput> faces;               // in the CAD's face order
    std::vector<std::string> failed;            // per face: why its boundary could not be made
    std::set<const lattix_cad_face_t*> noArea;  // faces whose edges lie on one another
    std::set<int> sharing;           // edges that took the vertices of an edge lying on them
    std::set<int> closedUp;          // tiny edges whose ends become one vertex
    std::map<int, int> mergedNodes;  // vertex -> the vertex it becomes (of closedUp's ends)
};

// True when the two edge uses join the same two CAD vertices (as merged).
bool sameEnds(const lattix_cad_edge_t& a, const lattix_cad_edge_t& b, const VertexTable& vertices) {
    if (!a.hasExtremities || !b.hasExtremities) return false;
    auto ends = [&](const lattix_cad_edge_t& e) {
        const int p = vertices.representative(e.extremities[0]);
        const int q = vertices.representative(e.extremities[1]);
        return std::make_pair(std::min(p, q), std::max(p, q));
    };
    return ends(a) == ends(b);
}

// The comparison places of a face's edge uses, evaluated once each, on demand.
class FaceSides {
public:
    explicit FaceSides(const lattix_cad_face_t& face)
        : edges_(face.edges), lines_(face.edges.size()), state_(face.edges.size(), 0) {}

    size_t size() const { return edges_.size(); }
    const lattix_cad_edge_t& edge(size_t i) const { return *edges_[i]; }
    /// Null when the use cannot be evaluated.
    const std::vector<Vec3>* line(size_t i) {
        if (state_[i] == 0) state_[i] = comparisonPlaces(edges_[i].get(), &lines_[i]) ? 1 : 2;
        return state_[i] == 1 ? &lines_[i] : nullptr;
    }

private:
    const std::vector<std::unique_ptr<lattix_cad_edge_t>>& edges_;
    std::vector<std::vector<Vec3>> lines_;
    std::vector<char> state_;  // 0 not evaluated, 1 evaluated, 2 failed
};

// How the sides of a face pair up when the face is a strip: a side lies on one other edge
// between the same (merged) vertices, or a long side lies along a chain of edges between its
// ends (the strip's other side broken where further faces meet it, as a body's edge is along
// a row of leads).
struct StripSides {
    std::vector<std::pair<int, int>> pairs;  // (edge id, id of the edge it lies on)
    std::map<int, std::vector<int>> chains;  // long side's id -> chain ids from its tmin end
    bool strip = false;  // every side not left out is paired, a long side or in a chain
};

// The chain of the face's sides (usable ones only) from the tmin end of side i to its tmax
// end, as merged, each piece within tolerance of side i and side i within tolerance of the
// chain; empty when there is none. Ends are compared first: most sides are far off.
std::vector<size_t> chainAlong(size_t i, FaceSides& sides, const VertexTable& vertices,
                               double tolerance, const std::function<bool(size_t)>& usable) {
    const lattix_cad_edge_t& side = sides.edge(i);
    const std::vector<Vec3>* line = sides.line(i);
    if (!side.hasExtremities || line == nullptr) return {};
    const int from = vertices.representative(side.extremities[0]);
    const int to = vertices.representative(side.extremities[1]);
    if (from == to) return {};
    std::vector<size_t> near;
    for (size_t j = 0; j < sides.size(); ++j) {
        const lattix_cad_edge_t& e = sides.edge(j);
        if (j == i || e.id == side.id || !e.hasExtremities || !usable(j)) continue;
        const int a = vertices.representative(e.extremities[0]);
        const int b = vertices.representative(e.extremities[1]);
        // A loop adds nothing; a piece from end to end would be a pair.
        if (a == b || std::set<int>{a, b} == std::set<int>{from, to}) continue;
        const std::vector<Vec3>* piece = sides.line(j);
        if (piece == nullptr || farthestFrom({piece->front(), piece->back()}, *line) > tolerance ||
            farthestFrom(*piece, *line) > tolerance)
            continue;
        near.push_back(j);
    }
    // Depth first over the merged vertices; each vertex is entered once.
    std::vector<size_t> path;
    std::set<int> seen{from};
    std::function<bool(int)> walk = [&](int at) {
        if (at == to) return true;
        for (size_t j : near) {
            const lattix_cad_edge_t& e = sides.edge(j);
            const int a = vertices.representative(e.extremities[0]);
            const int b = vertices.representative(e.extremities[1]);
            const int next = a == at ? b : b == at ? a : -1;
            if (next < 0 || !seen.insert(next).second) continue;
            path.push_back(j);
            if (walk(next)) return true;
            path.pop_back();
        }
        return false;
    };
    if (!walk(from)) return {};
    for (const Vec3& p : *line) {
        const bool covered = std::any_of(path.begin(), path.end(), [&](size_t j) {
            return farthestFrom({p}, *sides.line(j)) <= tolerance;
        });
        if (!covered) return {};
    }
    return path;
}

// The sides of face as a strip (see StripSides): leftOut names the edge ids that are no side
// (closed up), tolerance(i) how far side i and what it lies on may be apart. Stops at the
// first side that is neither paired, a long side nor in a chain (strip false then).
StripSides stripSides(const lattix_cad_face_t& face, const VertexTable& vertices,
                      const std::function<bool(int)>& leftOut,
                      const std::function<double(size_t)>& tolerance) {
    StripSides out;
    FaceSides sides(face);
    auto usable = [&](size_t j) { return !leftOut(sides.edge(j).id); };
    std::set<size_t> inChain;
    auto record = [&](size_t i, const std::vector<size_t>& chain) {
        std::vector<int>& ids = out.chains[sides.edge(i).id];
        for (size_t j : chain) {
            ids.push_back(sides.edge(j).id);
            inChain.insert(j);
        }
    };
    for (size_t i = 0; i < sides.size(); ++i) {
        const lattix_cad_edge_t& side = sides.edge(i);
        if (!usable(i) || inChain.count(i) != 0 || out.chains.count(side.id) != 0) continue;
        const std::vector<Vec3>* line = sides.line(i);
        bool paired = false;
        for (size_t j = 0; line != nullptr && !paired && j < sides.size(); ++j) {
            const lattix_cad_edge_t& other = sides.edge(j);
            if (other.id == side.id || !usable(j) || !sameEnds(side, other, vertices)) continue;
            const std::vector<Vec3>* on = sides.line(j);
            paired = on != nullptr && farthestFrom(*line, *on) <= tolerance(i) &&
                     farthestFrom(*on, *line) <= tolerance(i);
            if (paired) out.pairs.emplace_back(side.id, other.id);
        }
        if (paired) continue;
        std::vector<size_t> chain = chainAlong(i, sides, vertices, tolerance(i), usable);
        if (!chain.empty()) {
            record(i, chain);
            continue;
        }
        // A piece of the chain of a long side met later.
        bool piece = false;
        for (size_t k = 0; line != nullptr && !piece && k < sides.size(); ++k) {
            if (k == i || !usable(k) || sides.line(k) == nullptr ||
                farthestFrom(*line, *sides.line(k)) > tolerance(k))
                continue;
            chain = chainAlong(k, sides, vertices, tolerance(k), usable);
            piece = std::find(chain.begin(), chain.end(), i) != chain.end();
            if (piece) record(k, chain);
        }
        if (!piece) return out;
    }
    out.strip = true;
    return out;
}

// The edges that lie on another edge between the same vertices, or along a chain of others,
// in a face whose every edge does, is such a chain's piece, or is closed up (a face of no
// area, listed in noArea), each with the edges whose vertices it takes (the one met first of
// a pair; a chain's pieces, in order from its tmin end): the two sides become one, and the
// faces beyond them stay joined.
std::map<int, std::vector<int>> edgesOnOthers(const lattix_cad_t& cad, double tolerance,
                                              const std::set<int>& closedUp,
                                              const VertexTable& vertices,
                                              const std::set<const lattix_cad_face_t*>& narrow,
                                              double narrowTolerance,
                                              std::set<const lattix_cad_face_t*>* noArea) {
    std::map<int, std::vector<int>> onto;
    std::map<int, size_t> firstMet;
    for (const auto& face : cad.faces) {
        for (const auto& e : face->edges) firstMet.emplace(e->id, firstMet.size());
    }
    // The paired edges in groups: strips side by side share a long edge, and every edge of
    // the group takes the vertices of the one met first (of two pairs a, b and b, c, both a
    // and c take b's or a's, never one of them its own).
    std::map<int, int> group;
    std::function<int(int)> root = [&](int id) {
        auto it = group.emplace(id, id).first;
        return it->second == id ? id : it->second = root(it->second);
    };
    for (const auto& face : cad.faces) {
        if (face->edges.size() < 2) continue;
        const double within = narrow.count(face.get()) != 0 ? narrowTolerance : tolerance;
        const StripSides sides = stripSides(
            *face, vertices, [&](int id) { return closedUp.count(id) != 0; },
            [within](size_t) { return within; });
        if (!sides.strip) continue;
        noArea->insert(face.get());
        for (auto [a, b] : sides.pairs) {
            const int ra = root(a), rb = root(b);
            if (ra != rb)
                group[firstMet.at(ra) < firstMet.at(rb) ? rb : ra] =
                    firstMet.at(ra) < firstMet.at(rb) ? ra : rb;
        }
        // A chain's pieces keep their vertices (further faces meet them there).
        for (const auto& [side, chain] : sides.chains) onto.emplace(side, chain);
    }
    for (const auto& entry : group) {
        const int first = root(entry.first);
        if (first != entry.first) onto.emplace(entry.first, std::vector<int>{first});
    }
    return onto;
}

// Merges the end vertices of the face's edges that lie within tiny of each other but are not
// joined by a tiny edge (the corners of a ring's two loops, a micrometre apart); true when
// any two became one.
bool mergeCloseCorners(const lattix_cad_face_t& face, double tiny, VertexTable& vertices) {
    std::vector<std::pair<int, Vec3>> ends;
    for (const auto& e : face.edges) {
        if (!e->hasExtremities) continue;
        Vec3 a{}, b{};
        if (!evalEdgePoint(e.get(), e->tmin, &a) || !evalEdgePoint(e.get(), e->tmax, &b))
            return false;
        ends.emplace_back(e->extremities[0], a);
        ends.emplace_back(e->extremities[1], b);
    }
    bool merged = false;
    for (size_t i = 0; i < ends.size(); ++i) {
        for (size_t j = i + 1; j < ends.size(); ++j) {
            if (vertices.representative(ends[i].first) == vertices.representative(ends[j].first))
                continue;
            merged = vertices.merge(ends[i].first, ends[i].second, ends[j].first, ends[j].second,
                                    tiny) ||
                     merged;
        }
    }
    return merged;
}

// Closes up each edge (of those given, with their lengths) no longer than shortest: its ends
// merged, it becomes one vertex.
void closeUpShortEdges(double shortest,
                       const std::vector<std::pair<const lattix_cad_edge_t*, double>>& candidates,
                       VertexTable& vertices, std::set<int>* closedUp) {
    for (const auto& [e, length] : candidates) {
        if (length > shortest || !e->hasExtremities || closedUp->count(e->id) != 0) continue;
        Vec3 a{}, b{};
        if (evalEdgePoint(e, e->tmin, &a) && evalEdgePoint(e, e->tmax, &b) &&
            vertices.representative(e->extremities[0]) !=
                vertices.representative(e->extremities[1]) &&
            vertices.merge(e->extremities[0], a, e->extremities[1], b, shortest))
            closedUp->insert(e->id);
    }
}

// With "remove_tiny_edges", the faces narrower than tiny: the edges of such a face no longer
// than tiny become one vertex each (their ends merged), and every other edge of it lies on
// another between the same (merged) vertices; edgesOnOthers then lets the faces beyond meet
// along one of them. A face without tiny edges closes up the same way when its corners lie
// within tiny of one another in pairs (a ring a micrometre wide between a chamfer and a hole's
// wall): left open, the rows of vertices a micrometre apart on either side of it make faces
// that pass within the crossing test's reach of one another. Returns the edges closed up. Tiny
// edges elsewhere are kept, closing them up would only squeeze the faces around them, unless
// they are shorter than a fifth of tiny or the closeness reach (a seam vertex of one face a few
// micrometres along the circle from its neighbour's): there the faces around are squeezed by
// next to nothing, and kept, the edge's two vertices and the slivers on it come within the
// crossing test's reach of the triangles around its other end.
std::set<int> closeUpNarrowFaces(const lattix_cad_t& cad, double tiny, VertexTable& vertices,
                                 std::set<const lattix_cad_face_t*>* narrowFaces) {
    std::set<int> closedUp;
    if (!(tiny > 0.0)) return closedUp;
    constexpr int kSteps = 8;
    constexpr double kStripLength = 5.0;
    std::map<int, bool> isTiny;                                          // by edge id
    std::vector<std::pair<const lattix_cad_edge_t*, double>> tinyEdges;  // first uses, lengths
    for (const auto& face : cad.faces) {
        for (const auto& e : face->edges) {
            if (isTiny.count(e->id) != 0) continue;
            const bool closed = (e->property & LATTIX_CAD_EDGE_PROPERTY_CLOSED) != 0;
            const double length = e->hasExtremities || closed ? edgeLength(e.get(), kSteps) : -1.0;
            isTiny[e->id] = length >= 0.0 && length <= tiny;
            if (isTiny[e->id]) tinyEdges.emplace_back(e.get(), length);
        }
    }
    for (const auto& face : cad.faces) {
        const auto& edges = face->edges;
        const auto before = vertices.merges();
        if (std::none_of(edges.begin(), edges.end(),
                         [&](const auto& e) { return isTiny[e->id]; })) {
            if (edges.size() < 2 || !mergeCloseCorners(*face, tiny, vertices)) continue;
        }
        // A face of tiny sides only is a small feature, not a strip: it is kept.
        bool narrow =
            std::any_of(edges.begin(), edges.end(), [&](const auto& e) { return !isTiny[e->id]; });
        for (const auto& e : edges) {
            if (!narrow || !isTiny[e->id] || !e->hasExtremities) continue;
            Vec3 a{}, b{};
            narrow = evalEdgePoint(e.get(), e->tmin, &a) && evalEdgePoint(e.get(), e->tmax, &b) &&
                     vertices.merge(e->extremities[0], a, e->extremities[1], b, tiny);
        }
        // A strip: its long sides far longer than it is wide, else closing it up would move a
        // small feature (a half circle across a pin) rather than a hairline. The width is
        // measured between the sides, so that a short curved strip a few micrometres wide
        // (where rounded edges meet) closes up as a long one does.
        narrow = narrow &&
                 stripSides(
                     *face, vertices, [&](int id) { return isTiny[id]; },
                     [&](size_t i) {
                         return std::min(tiny, edgeLength(edges[i].get(), kSteps) / kStripLength);
                     })
                     .strip;
        if (!narrow) {
            vertices.restore(before);
            continue;
        }
        narrowFaces->insert(face.get());
        for (const auto& e : edges)
            if (isTiny[e->id]) closedUp.insert(e->id);
    }
    // The edges of a face of tiny sides only bound a small feature (a small neighbour's contact
    // imprinted on a large body, whose own finer size keeps them): they stay unless a few
    // micrometres short (a corner cut off by next to nothing).
    std::set<int> featureEdges;
    for (const auto& face : cad.faces) {
        const auto& edges = face->edges;
        if (!edges.empty() &&
            std::all_of(edges.begin(), edges.end(), [&](const auto& e) { return isTiny[e->id]; }))
            for (const auto& e : edges) featureEdges.insert(e->id);
    }
    constexpr double kFeatureEdge = 10.0 * kClosenessReach;
    tinyEdges.erase(std::remove_if(tinyEdges.begin(), tinyEdges.end(),
                                   [&](const auto& use) {
                                       return use.second > kFeatureEdge &&
                                              featureEdges.count(use.first->id) != 0;
                                   }),
                    tinyEdges.end());
    closeUpShortEdges(closenessLength(tiny), tinyEdges, vertices, &closedUp);
    return closedUp;
}

// The vertices of the chain's edges, discretised already, joined from the mesh vertex start
// on (vertices compared as merged, by as); false when a piece is missing or does not go on
// from where the chain has come to.
bool joinChain(const std::vector<int>& chain, const std::map<int, EdgeDiscretization>& edges,
               int start, const std::function<int(int)>& as, EdgeDiscretization* out) {
    int at = as(start);
    for (int id : chain) {
        auto found = edges.find(id);
        if (found == edges.end() || found->second.degenerate || found->second.nodes.empty())
            return false;
        std::vector<int> nodes = found->second.nodes;
        if (as(nodes.front()) != at) std::reverse(nodes.begin(), nodes.end());
        if (as(nodes.front()) != at) return false;
        out->nodes.insert(out->nodes.end(), nodes.begin() + (out->nodes.empty() ? 0 : 1),
                          nodes.end());
        at = as(nodes.back());
    }
    return !out->nodes.empty();
}

// Gives each edge of onto the vertices of the edges it lies on (see edgesOnOthers), so that
// the faces beyond them share those vertices; an edge whose vertices cannot be taken so is
// discretised on its own (failedEdges when that fails too). An edge waits for the edges it
// takes from when they take vertices themselves.
void takeVerticesOfOthers(const std::map<int, std::vector<int>>& onto,
                          std::map<int, std::vector<const lattix_cad_edge_t*>>& uses,
                          const EdgeContext& ctx, VertexTable& vertices, std::set<int>* failedEdges,
                          Preparation* prep) {
    auto take = [&](int id, const std::vector<int>& others) {
        const auto& list = uses[id];
        EdgeDiscretization edge;
        bool shared = false;
        Vec3 a{}, b{};
        if (evalEdgePoint(list.front(), list.front()->tmin, &a) &&
            evalEdgePoint(list.front(), list.front()->tmax, &b)) {
            // Its own ends, which may be merged with those of the others (see
            // closeUpNarrowFaces).
            const int first = vertices.endVertex(list.front(), 0, a);
            const int last = vertices.endVertex(list.front(), 1, b);
            const std::map<int, int> merged = vertices.mergedNodes();
            const std::function<int(int)> as = [&merged](int node) {
                auto hit = merged.find(node);
                return hit != merged.end() ? hit->second : node;
            };
            EdgeDiscretization along;
            auto found = others.size() == 1 ? prep->edges.find(others.front()) : prep->edges.end();
            if (found != prep->edges.end()) {
                along = found->second;
            } else if (others.size() > 1) {
                joinChain(others, prep->edges, first, as, &along);
            }
            shared = !along.nodes.empty() &&
                     std::set<int>{as(first), as(last)} ==
                         std::set<int>{as(along.nodes.front()), as(along.nodes.back())} &&
                     discretizeOnto(list, along, prep->nodes, merged.empty() ? -1 : first,
                                    merged.empty() ? -1 : last, &edge);
        }
        bool refused = false;
        if (shared) {
            prep->sharing.insert(id);
        } else if (edge = EdgeDiscretization{};
                   !discretizeEdge(list, ctx, vertices, &edge, &refused)) {
            failedEdges->insert(id);
            return;
        }
        prep->edges.emplace(id, std::move(edge));
    };
    std::map<int, std::vector<int>> waiting = onto;
    for (bool progress = true; progress;) {
        progress = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            const bool ready = std::none_of(it->second.begin(), it->second.end(),
                                            [&](int other) { return waiting.count(other) != 0; });
            if (!ready) {
                ++it;
                continue;
            }
            take(it->first, it->second);
            it = waiting.erase(it);
            progress = true;
        }
    }
    // Edges waiting on one another in a ring: each on its own.
    for (const auto& [id, others] : waiting) take(id, others);
}

// Takes out of a face's chains each loop whose edges are all closed up into one vertex (a pin
// hole narrower than tiny, whose walls close up): triangulated open, the hole's corners would
// become one vertex among slivers a micrometre from the triangles across it. That vertex is
// a required point of the face instead (id -1: not the caller's), so whatever meets there
// still meets the face. A face of such loops only is left as it is: it vanishes as its
// corners merge.
void closeCollapsedLoops(const std::set<int>& closedUp, const std::map<int, int>& merged,
                         std::vector<MeshNode>& nodes, FaceInput* input) {
    auto as = [&merged](int node) {
        auto hit = merged.find(node);
        return hit != merged.end() ? hit->second : node;
    };
    // The loops: chains joined at their end vertices.
    std::map<int, int> parent;
    std::function<int(int)> find = [&](int v) {
        auto it = parent.emplace(v, v).first;
        return it->second == v ? v : it->second = find(it->second);
    };
    for (const BoundaryChain& chain : input->chains)
        if (!chain.nodes.empty()) parent[find(chain.nodes.front())] = find(chain.nodes.back());
    std::map<int, int> collapsedTo;  // loop -> its one vertex, -1 when it does not collapse
    for (const BoundaryChain& chain : input->chains) {
        if (chain.nodes.empty()) continue;
        const int loop = find(chain.nodes.front());
        const int one = as(chain.nodes.front());
        auto [it, fresh] = collapsedTo.emplace(loop, one);
        const bool collapses = closedUp.count(chain.use->id) != 0 &&
                               std::all_of(chain.nodes.begin(), chain.nodes.end(),
                                           [&](int node) { return as(node) == one; }) &&
                               (fresh || it->second == one);
        if (!collapses) it->second = -1;
    }
    if (std::none_of(collapsedTo.begin(), collapsedTo.end(), [](auto& l) { return l.second < 0; }))
        return;
    std::vector<BoundaryChain> kept;
    std::set<int> placed;
    for (BoundaryChain& chain : input->chains) {
        const int one = chain.nodes.empty() ? -1 : collapsedTo.at(find(chain.nodes.front()));
        if (one < 0) {
            kept.push_back(std::move(chain));
            continue;
        }
        if (!placed.insert(one).second) continue;
        const auto at = std::find(chain.nodes.begin(), chain.nodes.end(), one);
        const Vec2 uv = chain.uv[at != chain.nodes.end() ? at - chain.nodes.begin() : 0];
        input->required.push_back({uv, one, -1});
        nodes[static_cast<size_t>(one)].onFaces.push_back({input->face->uid, uv[0], uv[1]});
    }
    input->chains = std::move(kept);
}

// Discretises every edge id and builds each face's boundary chains and required points.
void prepare(lattix_facetor_session_t* session, const lattix_cad_t& cad, const SizeField& sizes,
             double diagonal, const std::map<const lattix_cad_face_t*, FaceFrame>& frames,
             RunChannel& channel, Preparation* prep) {
    const lattix_dcad_t* dcad = session->dcad;
    std::map<int, std::vector<const lattix_cad_edge_t*>> uses;
    std::vector<int> order;
    for (const auto& face : cad.faces) {
        for (const auto& e : face->edges) {
            auto& list = uses[e->id];
            if (list.empty()) order.push_back(e->id);
            list.push_back(e.get());
        }
    }
    VertexTable vertices(prep->nodes, cad, 1e-7 * diagonal);
    EdgeContext ctx{&sizes, dcad, &frames, diagonal};
    const CornerSizes corners = cornerSizes(uses, ctx);
    ctx.corners = &corners;
    std::set<const lattix_cad_face_t*> narrow;
    prep->closedUp = closeUpNarrowFaces(cad, sizes.tinyLength(), vertices, &narrow);
    const std::set<int>& closedUp = prep->closedUp;
    const std::map<int, std::vector<int>> onto = edgesOnOthers(
        cad, 1e-6 * diagonal, closedUp, vertices, narrow, sizes.tinyLength(), &prep->noArea);
    std::set<int> failedEdges;
    for (int id : order) {
        if (onto.count(id) != 0) continue;
        EdgeDiscretization edge;
        bool refused = false;
        // A closed-up edge is one segment, whose ends become one vertex.
        if (closedUp.count(id) != 0 ? discretizeAsOneSegment(uses[id].front(), vertices, &edge)
                                    : discretizeEdge(uses[id], ctx, vertices, &edge, &refused)) {
            prep->edges.emplace(id, std::move(edge));
        } else {
            failedEdges.insert(id);
        }
        if (refused) {
            channel.send(kDiscretizationRefused,
                         "The required discretization of the CAD edge with id : " +
                             std::to_string(id) + " cannot be respected",
                         {id});
        }
    }
    takeVerticesOfOthers(onto, uses, ctx, vertices, &failedEdges, prep);
    const std::map<int, int> merged = vertices.mergedNodes();
    for (const auto& face : cad.faces) {
        FaceInput input;
        input.face = face.get();
        input.frame = frames.at(face.get());
        std::string why;
        if (!input.frame.valid) why = "its surface or p-curves cannot be evaluated";
        if (prep->noArea.count(face.get()) != 0)
            why = "it has no area (its edges run over one another)";
        for (const auto& e : face->edges) {
            if (!why.empty()) break;
            if (failedEdges.count(e->id) != 0) {
                why = "its edge " + std::to_string(e->tag) + " cannot be discretized";
                break;
            }
            BoundaryChain chain;
            if (!chainOf(e.get(), prep->edges.at(e->id), dcad, &chain)) {
                why = "the p-curve of its edge " + std::to_string(e->tag) + " cannot be evaluated";
            }
            input.chains.push_back(std::move(chain));
        }
        if (why.empty()) closeCollapsedLoops(closedUp, merged, prep->nodes, &input);
        for (const auto& point : face->points) {
            Vec3 xyz{};
            Vec2 uv = intoPeriodRange(face.get(), point->uv);
            if (!evalPoint(face.get(), uv, &xyz)) {
                input.lostRequired.push_back(point->id);
                continue;
            }
            int node = vertices.add(xyz, point->tag);
            prep->nodes[node].onFaces.push_back({face->uid, uv[0], uv[1]});
            input.required.push_back({uv, node, point->id});
        }
        prep->faces.push_back(std::move(input));
        prep->failed.push_back(why);
    }
    prep->mergedNodes = vertices.mergedNodes();
}

// Triangulates the faces not failed already, on up to threads threads.
std::vector<FaceMesh> meshFaces(Preparation& prep, const SizeField& sizes, int threads,
                                RunChannel& channel) {
    const size_t count = prep.faces.size();
    std::vector<FaceMesh> meshes(count);
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    auto work = [&] {
        for (size_t f = next++; f < count; f = next++) {
            if (channel.interrupted()) {
                meshes[f].interrupted = true;
            } else if (!prep.failed[f].empty()) {
                meshes[f].failed = true;
                meshes[f].why = prep.failed[f];
            } else {
                FaceInput& input = prep.faces[f];
                input.nodes = &prep.nodes;
                input.sizes = &sizes;
                input.interrupted = [&channel] { return channel.interrupted(); };
                meshes[f] = triangulateFace(input);
            }
            channel.progress(5 + static_cast<int>(90 * ++done / count));
        }
    };
    int n = std::clamp(threads, 1, static_cast<int>(std::max<size_t>(count, 1)));
    std::vector<std::thread> pool;
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return meshes;
}

// Adds the edges' locations to their vertices and the result's edges.
void addEdges(const Preparation& prep, SurfaceResult* result) {
    for (const auto& [id, edge] : prep.edges) {
        const lattix_cad_edge_t* ref = edge.reference;
        const bool shared = prep.sharing.count(id) != 0;  // its segments are the other edge's
        for (size_t i = 0; i < edge.nodes.size(); ++i) {
            auto& locations = result->nodes[edge.nodes[i]].onEdges;
            if (edge.degenerate && i > 0) break;
            locations.push_back({ref->uid, edge.t[i]});
            if (shared || i == 0 || edge.nodes[i] == edge.nodes[i - 1]) continue;
            result->edges.push_back({edge.nodes[i - 1], edge.nodes[i]});
            result->edgeTags.push_back(ref->tag);
        }
    }
}

// Adds the places of a meshed face's boundary vertices on that face.
void addBoundaryLocations(const FaceInput& input, SurfaceResult* result) {
    for (const BoundaryChain& chain : input.chains) {
        for (size_t i = 0; i < chain.nodes.size(); ++i) {
            auto& places = result->nodes[static_cast<size_t>(chain.nodes[i])].onFaces;
            FaceLocation at{input.face->uid, chain.uv[i][0], chain.uv[i][1]};
            bool known = std::any_of(places.begin(), places.end(), [&](const FaceLocation& p) {
                return p.uid == at.uid && p.u == at.u && p.v == at.v;
            });
            if (!known) places.push_back(at);
        }
    }
}

// Reports each required point of a meshed face that got no vertex; returns their number.
int reportLostPoints(const std::vector<int>& unevaluated, const std::vector<int>& outside,
                     const lattix_cad_face_t& face, RunChannel& channel) {
    int count = 0;
    for (const auto* ids : {&unevaluated, &outside}) {
        for (int id : *ids) {
            if (id < 0) continue;  // the vertex of a closed-up hole, not a caller's point
            ++count;
            channel.send(kRequiredPointLost,
                         "The required point with id : " + std::to_string(id) +
                             " does not lie inside face " + std::to_string(face.tag) +
                             " and is left out",
                         {id, face.tag});
        }
    }
    return count;
}

// Drops the vertices no triangle uses (on the edges of faces that could not be meshed) and
// the edges on them, renumbering the rest in order.
void dropUnusedVertices(SurfaceResult* r) {
    std::vector<int> number(r->nodes.size(), -1);
    for (const auto& t : r->triangles) {
        for (int v : t) number[static_cast<size_t>(v)] = 0;
    }
    if (std::find(number.begin(), number.end(), -1) == number.end()) return;
    std::vector<MeshNode> kept;
    for (size_t v = 0; v < r->nodes.size(); ++v) {
        if (number[v] < 0) continue;
        number[v] = static_cast<int>(kept.size());
        kept.push_back(std::move(r->nodes[v]));
    }
    r->nodes = std::move(kept);
    for (auto& t : r->triangles) {
        for (int& v : t) v = number[static_cast<size_t>(v)];
    }
    std::vector<std::array<int, 2>> edges;
    std::vector<int> tags;
    for (size_t e = 0; e < r->edges.size(); ++e) {
        int a = number[static_cast<size_t>(r->edges[e][0])];
        int b = number[static_cast<size_t>(r->edges[e][1])];
        if (a < 0 || b < 0) continue;
        edges.push_back({a, b});
        tags.push_back(r->edgeTags[e]);
    }
    r->edges.swap(edges);
    r->edgeTags.swap(tags);
}

}  // namespace

int computeSurfaceMesh(lattix_facetor_session_t* session) {
    lattix_cad_t* cad = session->cad;
    if (session->dcad != nullptr) cad = session->dcad->cad;
    if (cad == nullptr || cad->faces.empty()) {
        sendMessage(session, kRefusedCall,
                    "there is no CAD description to mesh (or it has no face)");
        return -1;
    }
    session->result.reset();
    RunChannel channel(session);
    channel.progress(0);
    settlePeriodShifts(*cad);
    double diagonal = boxDiagonal(*cad);
    SizeField sizes(session->parameters, *cad, diagonal, session->sizemaps);
    auto frames = faceFrames(*cad);
    Preparation prep;
    prepare(session, *cad, sizes, diagonal, frames, channel, &prep);
    channel.progress(5);
    std::vector<FaceMesh> meshes = meshFaces(prep, sizes, session->parameters.maxThreads, channel);
    if (channel.interrupted()) {
        sendMessage(session, kInterrupted, "the computation was interrupted");
        return LATTIX_FACETOR_STATUS_INTERRUPTED;
    }
    auto result = std::make_unique<SurfaceResult>();
    result->nodes = std::move(prep.nodes);
    // Room for every face's vertices and triangles at once: growing the vertex list moved
    // each vertex with its locations again and again.
    size_t nodeCount = result->nodes.size(), triangleCount = 0;
    for (const FaceMesh& mesh : meshes) {
        nodeCount += mesh.newXyz.size();
        triangleCount += mesh.triangles.size();
    }
    result->nodes.reserve(nodeCount);
    result->triangles.reserve(triangleCount);
    result->triangleTags.reserve(triangleCount);
    addEdges(prep, result.get());
    int failures = 0;
    int warnings = 0;
    for (size_t f = 0; f < meshes.size(); ++f) {
        const lattix_cad_face_t* face = cad->faces[f].get();
        FaceMesh& mesh = meshes[f];
        if (mesh.failed || mesh.triangles.empty()) {
            ++failures;
            const std::string why = mesh.why.empty() ? "no triangle in its domain" : mesh.why;
            channel.send(kFaceNotMeshed,
                         why + ": Face " + std::to_string(face->tag) + " cannot be meshed",
                         {face->tag});
            // The same failure in the form that names the face by its CAD id.
            channel.send(kPatchError, "error for patch: face id is " + std::to_string(face->id),
                         {face->id});
            continue;
        }
        warnings += reportLostPoints(prep.faces[f].lostRequired, mesh.lostRequired, *face, channel);
        if (mesh.improvementBounded) {
            ++warnings;
            channel.send(kImprovementBounded,
                         "The improvement of Face " + std::to_string(face->tag) +
                             " reached its work bound: its mesh is kept, less improved",
                         {face->tag});
        }
        addBoundaryLocations(prep.faces[f], result.get());
        int base = static_cast<int>(result->nodes.size());
        for (size_t k = 0; k < mesh.newXyz.size(); ++k) {
            MeshNode node;
            node.xyz = mesh.newXyz[k];
            node.onFaces.push_back({face->uid, mesh.newUv[k][0], mesh.newUv[k][1]});
            result->nodes.push_back(std::move(node));
        }
        for (const auto& t : mesh.triangles) {
            std::array<int, 3> tri{};
            for (int i = 0; i < 3; ++i) tri[i] = t[i] >= 0 ? t[i] : base + (-1 - t[i]);
            result->triangles.push_back(tri);
            result->triangleTags.push_back(face->tag);
        }
    }
    channel.progress(100);
    mergeNodes(prep.mergedNodes, result.get());
    collapseShortSides(closenessLength(sizes.tinyLength()), result.get());
    flipSlivers(closenessReach(sizes.tinyLength()), result.get());
    dropFins(result.get());
    if (result->triangles.empty()) return -1;
    dropUnusedVertices(result.get());
    if (session->parameters.quadDominant) mergeTrianglePairs(result.get());
    session->result = std::move(result);
    return failures + warnings > 0 ? LATTIX_FACETOR_STATUS_WARNINGS : 0;
}

}  // namespace lattix::facetor
