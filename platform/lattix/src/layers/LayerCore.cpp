// The core of a layer mesh: the volume inside the last layer meshed by the family's
// tetrahedral mesher, with a pyramid on every inner quadrangle; and the conversions between
// family meshes and the engine's records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "core/MeshData.h"
#include "lattix/tetra.h"
#include "layers/LayerEngine.h"
#include "layers/LayerGeometry.h"

namespace lattix::layers {

namespace {

// The tetrahedral session of the core and the meshes it reads and lends, released on exit.
struct CoreRun {
    lattix_mesh_t* surface = nullptr;
    lattix_tetra_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;
    ~CoreRun() {
        if (result != nullptr) lattix_tetra_regain_mesh(session, result);
        if (session != nullptr) lattix_tetra_session_delete(session);
        if (surface != nullptr) lattix_mesh_delete(surface);
    }
};

// The inner surface: the last layer's faces turned to face the core, triangles as they are
// and quadrangles under a pyramid each (its apex added to the result's vertices).
struct InnerSurface {
    std::vector<int> vertices;                  // result vertex of each inner vertex
    std::vector<std::array<int, 3>> triangles;  // inner vertex numbers from 0
};

// The faces of the last layer toward the core, a pyramid stood on each quadrangle.
InnerSurface innerSurface(LayerResult* r) {
    InnerSurface inner;
    std::vector<int> innerOf(r->xyz.size() / 3, -1);
    const auto local = [&](int v) {
        if (innerOf[size_t(v)] < 0) {
            innerOf[size_t(v)] = int(inner.vertices.size());
            inner.vertices.push_back(v);
        }
        return innerOf[size_t(v)];
    };
    for (const auto& t : r->innerTriangles)
        inner.triangles.push_back({local(t[0]), local(t[1]), local(t[2])});
    const Points p = toPoints(r->xyz);
    for (const auto& q : r->innerQuadrangles) {
        // The apex stands over the quadrangle's centre at 0.3 of its shortest side: low enough
        // that the pyramids of two quadrangles meeting at a right angle stay apart.
        V3 centre{0, 0, 0};
        double side = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 4; ++k) {
            const V3& c = p[size_t(q[size_t(k)])];
            centre = add(centre, scale(c, 0.25));
            side = std::min(side, norm(sub(c, p[size_t(q[size_t((k + 1) % 4)])])));
        }
        const V3 normal = unit(
            cross(sub(p[size_t(q[2])], p[size_t(q[0])]), sub(p[size_t(q[3])], p[size_t(q[1])])));
        const V3 apex = add(centre, scale(normal, 0.3 * side));
        const int a = int(r->xyz.size() / 3);
        r->xyz.insert(r->xyz.end(), apex.begin(), apex.end());
        innerOf.push_back(-1);
        r->pyramids.push_back({q[0], q[1], q[2], q[3], a});
        for (int k = 0; k < 4; ++k)
            inner.triangles.push_back(
                {local(q[size_t(k)]), local(q[size_t((k + 1) % 4)]), local(a)});
    }
    return inner;
}

// The inner surface meshed by the tetrahedral mesher; its extra vertices appended.
bool meshCore(lattix_context_t* context, const LayerSettings& settings, LayerResult* r,
              LayerFault* fault) {
    const InnerSurface inner = innerSurface(r);
    CoreRun run;
    run.surface = core::newMesh(context, false);
    if (run.surface == nullptr) return false;
    core::setVertexCount(run.surface, int(inner.vertices.size()));
    for (size_t i = 0; i < inner.vertices.size(); ++i)
        core::setVertexCoordinates(run.surface, int(i) + 1, &r->xyz[3 * size_t(inner.vertices[i])]);
    core::setElementCount(run.surface, core::Element::Triangle, int(inner.triangles.size()));
    for (size_t t = 0; t < inner.triangles.size(); ++t) {
        const int v[3] = {inner.triangles[t][0] + 1, inner.triangles[t][1] + 1,
                          inner.triangles[t][2] + 1};
        core::setElementVertices(run.surface, core::Element::Triangle, int(t) + 1, v);
    }
    char gradation[64];
    std::snprintf(gradation, sizeof gradation, "%f", settings.gradation);
    run.session = lattix_tetra_session_new(context);
    lattix_mesh_t* mesh = nullptr;
    if (run.session == nullptr || lattix_tetra_set_surface_mesh(run.session, run.surface) != 0 ||
        lattix_tetra_set_param(run.session, "gradation", gradation) != 0 ||
        lattix_tetra_mesh_boundary(run.session) != 0 ||
        lattix_tetra_insert_volume_vertices(run.session) != 0 ||
        lattix_tetra_optimise_volume_regular(run.session) != 0 ||
        // Slivers beside the thin layer cells would go flat when the caller stores
        // single-precision coordinates.
        lattix_tetra_optimise_volume_sliver(run.session) != 0 ||
        lattix_tetra_get_mesh(run.session, &mesh) != 0) {
        *fault = {kBadInput, "the core inside the layers cannot be meshed\n", {}};
        return false;
    }
    run.result = mesh;
    int vertices = 0, tetrahedra = 0;
    if (lattix_mesh_get_vertex_count(mesh, &vertices) != 0 ||
        vertices < int(inner.vertices.size()) ||
        lattix_mesh_get_tetrahedron_count(mesh, &tetrahedra) != 0)
        return false;
    std::vector<int> resultOf(inner.vertices);
    for (int i = int(inner.vertices.size()) + 1; i <= vertices; ++i) {
        double xyz[3];
        if (lattix_mesh_get_vertex_coordinates(mesh, i, xyz) != 0) return false;
        resultOf.push_back(int(r->xyz.size() / 3));
        r->xyz.insert(r->xyz.end(), xyz, xyz + 3);
    }
    for (int k = 1; k <= tetrahedra; ++k) {
        int v[4];
        if (lattix_mesh_get_tetrahedron_vertices(mesh, k, v) != 0) return false;
        r->tetrahedra.push_back({resultOf[size_t(v[0] - 1)], resultOf[size_t(v[1] - 1)],
                                 resultOf[size_t(v[2] - 1)], resultOf[size_t(v[3] - 1)]});
    }
    return true;
}

}  // namespace

bool meshLayers(lattix_context_t* context, const LayerSurface& surface,
                const LayerSettings& settings, LayerResult* result, LayerFault* fault) {
    // Rounds of halving the layers' heights when the core cannot be meshed.
    constexpr int kCoreRounds = 6;
    LayerSettings lowered = settings;
    for (int round = 0;; ++round) {
        *result = LayerResult();
        if (!growLayers(surface, lowered, result, fault)) return false;
        if (settings.core == Core::None) return true;
        if (meshCore(context, lowered, result, fault)) break;
        if (round == kCoreRounds) return false;
        lowered.heightScale *= 0.5;
    }
    // The core's cells are checked as the layers' are: a pyramid whose apex the tetrahedral
    // mesher could not keep clear fails the run rather than give a turned cell.
    const Points p = toPoints(result->xyz);
    for (const auto& c : result->pyramids)
        if (!pyramidPositive(p, c)) {
            *fault = {kTurnedCell, "a pyramid of the core turns over\n", {c[0] + 1}};
            return false;
        }
    return true;
}

bool readLayerSurface(lattix_mesh_t* mesh, LayerSurface* s, LayerFault* fault) {
    const auto bad = [fault](const std::string& what) {
        *fault = {kBadInput, "cannot read the surface mesh: " + what + "\n", {}};
        return false;
    };
    int vertices = 0;
    if (core::vertexCount(mesh, &vertices) != 0 || vertices <= 0) return bad("no vertices");
    s->xyz.resize(size_t(vertices) * 3);
    for (int i = 1; i <= vertices; ++i) {
        double* xyz = &s->xyz[3 * size_t(i - 1)];
        if (core::vertexCoordinates(mesh, i, xyz) != 0 || !std::isfinite(xyz[0]) ||
            !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
            return bad("vertex " + std::to_string(i));
    }
    const auto readFaces = [&](core::Element e, auto& faces, std::vector<int>& tags) {
        int count = 0;
        if (core::elementCount(mesh, e, &count) != 0 || count < 0) return false;
        faces.resize(size_t(count));
        tags.assign(size_t(count), 0);
        for (int k = 1; k <= count; ++k) {
            int v[4];
            if (core::elementVertices(mesh, e, k, v) != 0 ||
                core::elementTag(mesh, e, k, &tags[size_t(k - 1)]) != 0)
                return false;
            for (size_t c = 0; c < faces[0].size(); ++c) {
                if (v[c] < 1 || v[c] > vertices) return false;
                faces[size_t(k - 1)][c] = v[c] - 1;
            }
        }
        return true;
    };
    if (!readFaces(core::Element::Triangle, s->triangles, s->triangleTags))
        return bad("a triangle or its tag");
    if (!readFaces(core::Element::Quadrangle, s->quadrangles, s->quadrangleTags))
        return bad("a quadrangle or its tag");
    return true;
}

lattix_mesh_t* buildResultMesh(lattix_context_t* context, const LayerSurface& surface,
                               const LayerResult& r) {
    std::unique_ptr<lattix_mesh_t, void (*)(lattix_mesh_t*)> mesh(core::newMesh(context, false),
                                                                  core::deleteMesh);
    if (!mesh) return nullptr;
    core::setVertexCount(mesh.get(), int(r.xyz.size() / 3));
    std::copy(r.xyz.begin(), r.xyz.end(), mesh->vertexItem.xyz.begin());
    const auto fill = [&mesh](core::Element e, const auto& cells, const std::vector<int>& tags) {
        core::ElementItem& item = mesh->item(e);
        core::setElementCount(mesh.get(), e, int(cells.size()));
        int* to = item.vertices.data();
        for (const auto& cell : cells)
            for (int v : cell) *to++ = v + 1;
        item.tags.values = tags;
    };
    fill(core::Element::Triangle, surface.triangles, surface.triangleTags);
    fill(core::Element::Quadrangle, surface.quadrangles, surface.quadrangleTags);
    fill(core::Element::Tetrahedron, r.tetrahedra, std::vector<int>(r.tetrahedra.size(), 1));
    fill(core::Element::Pyramid, r.pyramids, std::vector<int>(r.pyramids.size(), 1));
    fill(core::Element::Prism, r.prisms, std::vector<int>(r.prisms.size(), 1));
    fill(core::Element::Hexahedron, r.hexahedra, std::vector<int>(r.hexahedra.size(), 1));
    return mesh.release();
}

}  // namespace lattix::layers
