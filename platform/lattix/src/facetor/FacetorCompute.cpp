// The compute of a CAD-surface session: edges first (serially, so that vertex numbers do not
// depend on the threads), then the faces (on up to "max_number_of_threads" threads, each
// face on its own), then the assembly of the result in face order.
#include <algorithm>
#include <atomic>
#include <cmath>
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

// The edges that lie on another edge between the same vertices, in a face whose every edge
// does or is closed up (a face of no area, listed in noArea), each with the edge whose
// vertices it takes (the one met first): the two become one, and the faces beyond them stay
// joined.
std::map<int, int> edgesOnOthers(const lattix_cad_t& cad, double tolerance,
                                 const std::set<int>& closedUp, const VertexTable& vertices,
                                 const std::set<const lattix_cad_face_t*>& narrow,
                                 double narrowTolerance,
                                 std::set<const lattix_cad_face_t*>* noArea) {
    std::map<int, int> onto;
    std::map<int, size_t> firstMet;
    for (const auto& face : cad.faces) {
        for (const auto& e : face->edges) firstMet.emplace(e->id, firstMet.size());
    }
    for (const auto& face : cad.faces) {
        const auto& edges = face->edges;
        if (edges.size() < 2) continue;
        std::vector<std::pair<int, int>> pairs;
        bool flat = true;
        for (size_t i = 0; flat && i < edges.size(); ++i) {
            bool partner = closedUp.count(edges[i]->id) != 0;
            for (size_t j = 0; !partner && j < edges.size(); ++j) {
                if (edges[i]->id == edges[j]->id || closedUp.count(edges[j]->id) != 0) continue;
                partner = sameEnds(*edges[i], *edges[j], vertices) &&
                          liesOn(edges[i].get(), edges[j].get(),
                                 narrow.count(face.get()) != 0 ? narrowTolerance : tolerance);
                if (partner) pairs.emplace_back(edges[i]->id, edges[j]->id);
            }
            flat = partner;
        }
        if (!flat) continue;
        noArea->insert(face.get());
        for (auto [a, b] : pairs) {
            if (firstMet.at(a) < firstMet.at(b)) std::swap(a, b);
            if (onto.count(b) == 0) onto.emplace(a, b);
        }
    }
    return onto;
}

// With "remove_tiny_edges", the faces narrower than tiny: the edges of such a face no longer
// than tiny become one vertex each (their ends merged), and every other edge of it lies on
// another between the same (merged) vertices; edgesOnOthers then lets the faces beyond meet
// along one of them. Returns the edges closed up. Tiny edges elsewhere are kept: closing them
// up would only squeeze the faces around them.
std::set<int> closeUpNarrowFaces(const lattix_cad_t& cad, double tiny, VertexTable& vertices,
                                 std::set<const lattix_cad_face_t*>* narrowFaces) {
    std::set<int> closedUp;
    if (!(tiny > 0.0)) return closedUp;
    constexpr int kSteps = 8;
    constexpr double kStripLength = 5.0;
    std::map<int, bool> isTiny;  // by edge id
    for (const auto& face : cad.faces) {
        for (const auto& e : face->edges) {
            if (isTiny.count(e->id) != 0) continue;
            const bool closed = (e->property & LATTIX_CAD_EDGE_PROPERTY_CLOSED) != 0;
            const double length = e->hasExtremities || closed ? edgeLength(e.get(), kSteps) : -1.0;
            isTiny[e->id] = length >= 0.0 && length <= tiny;
        }
    }
    for (const auto& face : cad.faces) {
        const auto& edges = face->edges;
        if (std::none_of(edges.begin(), edges.end(), [&](const auto& e) { return isTiny[e->id]; }))
            continue;
        const auto before = vertices.merges();
        // A face of tiny sides only is a small feature, not a strip: it is kept.
        bool narrow =
            std::any_of(edges.begin(), edges.end(), [&](const auto& e) { return !isTiny[e->id]; });
        for (const auto& e : edges) {
            if (!narrow || !isTiny[e->id] || !e->hasExtremities) continue;
            Vec3 a{}, b{};
            narrow = evalEdgePoint(e.get(), e->tmin, &a) && evalEdgePoint(e.get(), e->tmax, &b) &&
                     vertices.merge(e->extremities[0], a, e->extremities[1], b, tiny);
        }
        for (size_t i = 0; narrow && i < edges.size(); ++i) {
            if (isTiny[edges[i]->id]) continue;
            // A strip: its long sides far longer than it is wide, else closing it up would
            // move a small feature (a half circle across a pin) rather than a hairline. The
            // width is measured between the sides, so that a short curved strip a few
            // micrometres wide (where rounded edges meet) closes up as a long one does.
            bool partner = false;
            const double width = std::min(tiny, edgeLength(edges[i].get(), kSteps) / kStripLength);
            for (size_t j = 0; !partner && j < edges.size(); ++j) {
                if (edges[i]->id == edges[j]->id || isTiny[edges[j]->id]) continue;
                partner = sameEnds(*edges[i], *edges[j], vertices) &&
                          liesOn(edges[i].get(), edges[j].get(), width);
            }
            narrow = partner;
        }
        if (!narrow) {
            vertices.restore(before);
            continue;
        }
        narrowFaces->insert(face.get());
        for (const auto& e : edges)
            if (isTiny[e->id]) closedUp.insert(e->id);
    }
    return closedUp;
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
    std::set<const lattix_cad_face_t*> narrow;
    prep->closedUp = closeUpNarrowFaces(cad, sizes.tinyLength(), vertices, &narrow);
    const std::set<int>& closedUp = prep->closedUp;
    std::map<int, int> onto = edgesOnOthers(cad, 1e-6 * diagonal, closedUp, vertices, narrow,
                                            sizes.tinyLength(), &prep->noArea);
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
    // An edge lying on another takes its vertices: the faces beyond the two then share them.
    for (const auto& [id, other] : onto) {
        const auto& list = uses[id];
        auto found = prep->edges.find(other);
        EdgeDiscretization edge;
        bool shared = false;
        Vec3 a{}, b{};
        if (found != prep->edges.end() && evalEdgePoint(list.front(), list.front()->tmin, &a) &&
            evalEdgePoint(list.front(), list.front()->tmax, &b)) {
            // Its own ends, which may be merged with those of the other (see closeUpNarrowFaces).
            const int first = vertices.endVertex(list.front(), 0, a);
            const int last = vertices.endVertex(list.front(), 1, b);
            const std::map<int, int> merged = vertices.mergedNodes();
            auto as = [&merged](int node) {
                auto hit = merged.find(node);
                return hit != merged.end() ? hit->second : node;
            };
            shared = std::set<int>{as(first), as(last)} ==
                         std::set<int>{as(found->second.nodes.front()),
                                       as(found->second.nodes.back())} &&
                     discretizeOnto(list, found->second, prep->nodes, merged.empty() ? -1 : first,
                                    merged.empty() ? -1 : last, &edge);
        }
        bool refused = false;
        if (shared) {
            prep->sharing.insert(id);
        } else if (edge = EdgeDiscretization{};
                   !discretizeEdge(list, ctx, vertices, &edge, &refused)) {
            failedEdges.insert(id);
            continue;
        }
        prep->edges.emplace(id, std::move(edge));
    }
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

// Makes the merged vertices one: a triangle or an edge segment left with one vertex twice (on
// a closed-up edge) is dropped.
void mergeNodes(const std::map<int, int>& merged, SurfaceResult* r) {
    auto as = [&merged](int node) {
        auto found = merged.find(node);
        return found != merged.end() ? found->second : node;
    };
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> triangleTags;
    for (size_t t = 0; t < r->triangles.size(); ++t) {
        std::array<int, 3> tri{as(r->triangles[t][0]), as(r->triangles[t][1]),
                               as(r->triangles[t][2])};
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0]) continue;
        triangles.push_back(tri);
        triangleTags.push_back(r->triangleTags[t]);
    }
    r->triangles.swap(triangles);
    r->triangleTags.swap(triangleTags);
    std::vector<std::array<int, 2>> edges;
    std::vector<int> edgeTags;
    for (size_t e = 0; e < r->edges.size(); ++e) {
        std::array<int, 2> segment{as(r->edges[e][0]), as(r->edges[e][1])};
        if (segment[0] == segment[1]) continue;
        edges.push_back(segment);
        edgeTags.push_back(r->edgeTags[e]);
    }
    r->edges.swap(edges);
    r->edgeTags.swap(edgeTags);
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
    if (result->triangles.empty()) return -1;
    dropUnusedVertices(result.get());
    if (session->parameters.quadDominant) mergeTrianglePairs(result.get());
    session->result = std::move(result);
    return failures + warnings > 0 ? LATTIX_FACETOR_STATUS_WARNINGS : 0;
}

}  // namespace lattix::facetor
