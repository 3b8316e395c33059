// The free part of the surface cut out, remeshed through the optimiser's function interface
// with its border frozen, checked and joined back to the kept triangles.
#include "adapt/AdaptEngine.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "lattix-polish/polish.h"

namespace lattix::adapt {
namespace {

using Side = std::pair<int, int>;  // end vertices, smaller first

Side sideOf(int a, int b) { return a < b ? Side{a, b} : Side{b, a}; }

// The free triangles renumbered on their own vertices, with the sides and vertices that must
// come back unchanged.
struct FreePart {
    std::vector<int> global;                    // local vertex -> input vertex
    std::vector<int> local;                     // input vertex -> local vertex or -1
    std::vector<std::array<int, 3>> triangles;  // local corners
    std::map<Side, Side> frozenSides;           // input numbering -> direction in its triangle
    std::vector<char> frozenVertex;             // per local vertex
};

// Collects the free part. A side is frozen unless exactly two free triangles and no required
// one use it; the direction is recorded for sides of one free triangle (orientation check).
FreePart cutFreePart(const AdaptInput& in) {
    FreePart part;
    part.local.assign(in.xyz.size(), -1);
    std::map<Side, int> freeUses;
    std::set<Side> requiredSides;
    std::vector<char> onRequired(in.xyz.size(), 0);
    for (size_t t = 0; t < in.triangles.size(); ++t) {
        const auto& c = in.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const Side s = sideOf(c[size_t(k)], c[size_t((k + 1) % 3)]);
            if (in.triangleRequired[t]) {
                requiredSides.insert(s);
                onRequired[size_t(c[size_t(k)])] = 1;
            } else {
                ++freeUses[s];
            }
        }
        if (in.triangleRequired[t]) continue;
        std::array<int, 3> corners{};
        for (int k = 0; k < 3; ++k) {
            int& l = part.local[size_t(c[size_t(k)])];
            if (l < 0) {
                l = int(part.global.size());
                part.global.push_back(c[size_t(k)]);
            }
            corners[size_t(k)] = l;
        }
        part.triangles.push_back(corners);
    }
    part.frozenVertex.assign(part.global.size(), 0);
    for (size_t l = 0; l < part.global.size(); ++l)
        part.frozenVertex[l] = onRequired[size_t(part.global[l])];
    for (size_t t = 0; t < in.triangles.size(); ++t) {
        if (in.triangleRequired[t]) continue;
        const auto& c = in.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const int a = c[size_t(k)], b = c[size_t((k + 1) % 3)];
            const Side s = sideOf(a, b);
            const int uses = freeUses[s];
            if (uses == 2 && requiredSides.count(s) == 0) continue;
            part.frozenSides[s] = uses == 1 ? Side{a, b} : Side{-1, -1};
            part.frozenVertex[size_t(part.local[size_t(a)])] = 1;
            part.frozenVertex[size_t(part.local[size_t(b)])] = 1;
        }
    }
    return part;
}

// Collects the engine's error texts (its information lines are not wanted here).
int collectErrors(lattix_message_t* message, void* userData) {
    int number = 0;
    const char* text = nullptr;
    if (lattix_message_get_number(message, &number) != 0 || number >= 0) return 0;
    if (lattix_message_get_description(message, &text) == 0 && text != nullptr)
        *static_cast<std::string*>(userData) += text;
    return 0;
}

// The engine's result read back: coordinates, local vertex number it names (its tag), and
// triangles with 0-based corners.
struct EngineMesh {
    std::vector<std::array<double, 3>> xyz;
    std::vector<int> tag;
    std::vector<std::array<int, 3>> triangles;
};

bool readEngineMesh(lattix_mesh_t* out, EngineMesh& m) {
    int nv = 0, nt = 0;
    if (lattix_mesh_get_vertex_count(out, &nv) != 0 ||
        lattix_mesh_get_triangle_count(out, &nt) != 0 || nv < 0 || nt < 0)
        return false;
    m.xyz.resize(size_t(nv));
    m.tag.resize(size_t(nv));
    for (int i = 1; i <= nv; ++i)
        if (lattix_mesh_get_vertex_coordinates(out, i, m.xyz[size_t(i - 1)].data()) != 0 ||
            lattix_mesh_get_vertex_tag(out, i, &m.tag[size_t(i - 1)]) != 0)
            return false;
    m.triangles.resize(size_t(nt));
    for (int t = 1; t <= nt; ++t) {
        int v[3] = {0, 0, 0};
        if (lattix_mesh_get_triangle_vertices(out, t, v) != 0) return false;
        for (int k = 0; k < 3; ++k) {
            if (v[k] < 1 || v[k] > nv) return false;
            m.triangles[size_t(t - 1)][size_t(k)] = v[k] - 1;
        }
    }
    return true;
}

using ContextPtr = std::unique_ptr<lattix_context_t, void (*)(lattix_context_t*)>;

// Runs the engine on the free part with frozen sides and vertices marked required. The
// engine gets a context of its own so that its banners and reports stay out of the caller's.
bool remeshFreePart(const AdaptInput& in, const FreePart& part, EngineMesh& m, std::string& error) {
    ContextPtr context(lattix_context_new(), lattix_context_delete);
    if (context == nullptr) return (error = "no context for the engine\n"), false;
    std::string engineErrors;
    lattix_context_set_banner(context.get(), 0);
    lattix_context_set_message_callback(context.get(), collectErrors, &engineErrors);

    // Meshes and the size map are attached to the context and freed with it.
    lattix_mesh_t* mesh = lattix_mesh_new_in_memory(context.get());
    if (mesh == nullptr) return (error = "no mesh for the engine\n"), false;
    const int nv = int(part.global.size()), nt = int(part.triangles.size());
    bool ok = lattix_mesh_set_vertex_count(mesh, nv) == 0;
    for (int l = 0; ok && l < nv; ++l) {
        const int tag = l + 1, required = part.frozenVertex[size_t(l)];
        ok = lattix_mesh_set_vertex_coordinates(
                 mesh, tag, in.xyz[size_t(part.global[size_t(l)])].data()) == 0 &&
             lattix_mesh_set_vertex_tag(mesh, tag, &tag) == 0 &&
             lattix_mesh_set_vertex_required_property(mesh, tag, &required) == 0;
    }
    ok = ok && lattix_mesh_set_triangle_count(mesh, nt) == 0;
    for (int t = 0; ok && t < nt; ++t) {
        const auto& c = part.triangles[size_t(t)];
        const int v[3] = {c[0] + 1, c[1] + 1, c[2] + 1};
        ok = lattix_mesh_set_triangle_vertices(mesh, t + 1, v) == 0;
    }
    ok = ok && lattix_mesh_set_edge_count(mesh, int(part.frozenSides.size())) == 0;
    int e = 0;
    for (const auto& entry : part.frozenSides) {
        if (!ok) break;
        const int v[2] = {part.local[size_t(entry.first.first)] + 1,
                          part.local[size_t(entry.first.second)] + 1};
        const int required = 1;
        ++e;
        ok = lattix_mesh_set_edge_vertices(mesh, e, v) == 0 &&
             lattix_mesh_set_edge_required_property(mesh, e, &required) == 0;
    }
    lattix_sizemap_t* sizes = ok ? lattix_sizemap_new_in_memory(mesh, 4) : nullptr;
    for (int l = 0; sizes != nullptr && ok && l < nv; ++l)
        ok = lattix_sizemap_iso_mesh_vertex_set_size(
                 sizes, l + 1, &in.sizes[size_t(part.global[size_t(l)])]) == 0;
    if (!ok || sizes == nullptr) return (error = "the free part cannot be handed over\n"), false;

    lattix_polish_session_t* session = lattix_polish_session_new(context.get());
    if (session == nullptr)
        return (error = "the optimiser's engine is in use or memory is short\n"), false;
    const char* const params[][2] = {{"verbose", "0"}, {"geometric_size_mode", "none"}};
    ok = lattix_polish_set_surface_mesh(session, mesh) == 0 &&
         lattix_polish_set_sizemap(session, sizes) == 0;
    for (const auto& p : params) ok = ok && lattix_polish_set_param(session, p[0], p[1]) == 0;
    ok = ok && lattix_polish_compute(session) == 0;
    lattix_mesh_t* out = nullptr;
    ok = ok && lattix_polish_get_mesh(session, &out) == 0 && out != nullptr;
    const bool read = ok && readEngineMesh(out, m);
    if (out != nullptr) lattix_polish_regain_mesh(session, out);
    lattix_polish_session_delete(session);
    if (!ok) return (error = "the engine failed: " + engineErrors), false;
    if (!read) return (error = "the engine's result is unreadable\n"), false;
    return true;
}

// Maps the engine's vertices onto the input's: a vertex naming a local vertex that it still
// sits on exactly is that input vertex; every other one is new (-1).
std::vector<int> matchVertices(const AdaptInput& in, const FreePart& part, const EngineMesh& m) {
    std::vector<int> input(m.xyz.size(), -1);
    std::vector<char> taken(part.global.size(), 0);
    for (size_t i = 0; i < m.xyz.size(); ++i) {
        const int l = m.tag[i] - 1;
        if (l < 0 || l >= int(part.global.size()) || taken[size_t(l)]) continue;
        if (m.xyz[i] != in.xyz[size_t(part.global[size_t(l)])]) continue;
        taken[size_t(l)] = 1;
        input[i] = part.global[size_t(l)];
    }
    return input;
}

// True when every frozen vertex and side came back, each side of one free triangle in its
// direction; else error names the first that did not.
bool keepsBorder(const FreePart& part, const EngineMesh& m, const std::vector<int>& input,
                 std::string& error) {
    std::vector<char> present(part.global.size(), 0);
    for (int g : input)
        if (g >= 0) present[size_t(part.local[size_t(g)])] = 1;
    for (size_t l = 0; l < part.global.size(); ++l)
        if (part.frozenVertex[l] && !present[l]) {
            error = "border vertex " + std::to_string(part.global[l] + 1) + " was not kept\n";
            return false;
        }
    std::set<Side> directed;
    for (const auto& t : m.triangles)
        for (int k = 0; k < 3; ++k)
            directed.insert({input[size_t(t[size_t(k)])], input[size_t(t[size_t((k + 1) % 3)])]});
    for (const auto& [side, direction] : part.frozenSides) {
        const bool forward = directed.count(side) != 0;
        const bool backward = directed.count({side.second, side.first}) != 0;
        const bool kept =
            direction.first < 0 ? forward || backward : directed.count(direction) != 0;
        if (!kept) {
            error = "border side " + std::to_string(side.first + 1) + "-" +
                    std::to_string(side.second + 1) + " was not kept\n";
            return false;
        }
    }
    return true;
}

// Joins the kept triangles and the remeshed part into the result.
void joinResult(const AdaptInput& in, const EngineMesh& m, const std::vector<int>& input,
                AdaptResult& result) {
    // Tags of the free input triangles by their corner set.
    std::map<std::array<int, 3>, int> freeTags;
    for (size_t t = 0; t < in.triangles.size(); ++t) {
        if (in.triangleRequired[t]) continue;
        auto key = in.triangles[t];
        std::sort(key.begin(), key.end());
        freeTags.emplace(key, in.triangleTag[t]);
    }
    std::vector<int> number(in.xyz.size(), -1);
    for (size_t t = 0; t < in.triangles.size(); ++t)
        if (in.triangleRequired[t])
            for (int c : in.triangles[t]) number[size_t(c)] = 0;
    for (int g : input)
        if (g >= 0) number[size_t(g)] = 0;
    result = AdaptResult{};
    for (size_t g = 0; g < in.xyz.size(); ++g) {
        if (number[g] < 0) continue;
        number[g] = int(result.xyz.size());
        result.xyz.push_back(in.xyz[g]);
    }
    std::vector<int> resultVertex(m.xyz.size());
    for (size_t i = 0; i < m.xyz.size(); ++i) {
        if (input[i] >= 0) {
            resultVertex[i] = number[size_t(input[i])];
        } else {
            resultVertex[i] = int(result.xyz.size());
            result.xyz.push_back(m.xyz[i]);
        }
    }
    for (size_t t = 0; t < in.triangles.size(); ++t) {
        if (!in.triangleRequired[t]) {
            ++result.freeTriangles;
            continue;
        }
        const auto& c = in.triangles[t];
        result.triangles.push_back(
            {number[size_t(c[0])], number[size_t(c[1])], number[size_t(c[2])]});
        result.triangleTag.push_back(in.triangleTag[t]);
        ++result.keptTriangles;
    }
    for (const auto& t : m.triangles) {
        std::array<int, 3> key = {input[size_t(t[0])], input[size_t(t[1])], input[size_t(t[2])]};
        std::sort(key.begin(), key.end());
        const auto found = key[0] >= 0 ? freeTags.find(key) : freeTags.end();
        result.triangles.push_back(
            {resultVertex[size_t(t[0])], resultVertex[size_t(t[1])], resultVertex[size_t(t[2])]});
        result.triangleTag.push_back(found != freeTags.end() ? found->second : kNewTriangleTag);
        ++result.madeTriangles;
    }
}

}  // namespace

bool adaptSurface(const AdaptInput& in, AdaptResult& result, std::string& error) {
    const FreePart part = cutFreePart(in);
    EngineMesh engine;
    if (!part.triangles.empty() && !remeshFreePart(in, part, engine, error)) return false;
    const std::vector<int> input = matchVertices(in, part, engine);
    if (!keepsBorder(part, engine, input, error)) return false;
    joinResult(in, engine, input, result);
    return true;
}

}  // namespace lattix::adapt
