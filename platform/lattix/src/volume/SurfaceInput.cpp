// Reading the input surface and its topological checks.
#include "volume/SurfaceInput.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lattix::volume {

namespace {

// Reads and checks the vertices.
int readVertices(lattix_mesh_t* mesh, SurfaceInput* surface, std::string* error) {
    int count = 0;
    int status = core::vertexCount(mesh, &count);
    if (status != 0 || count <= 0) {
        *error = "the surface mesh has no vertices";
        return status != 0 ? status : -1;
    }
    surface->xyz.resize(3 * static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        double* p = &surface->xyz[3 * static_cast<size_t>(i - 1)];
        status = core::vertexCoordinates(mesh, i, p);
        if (status != 0 || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            *error = "cannot read the coordinates of vertex " + std::to_string(i);
            return status != 0 ? status : -1;
        }
    }
    return 0;
}

// Reads and checks the triangles with their tags.
int readTriangles(lattix_mesh_t* mesh, SurfaceInput* surface, std::string* error) {
    int count = 0;
    int status = core::elementCount(mesh, core::Element::Triangle, &count);
    if (status != 0 || count <= 0) {
        *error = "the surface mesh has no triangles";
        return status != 0 ? status : -1;
    }
    surface->hasTags = core::hasTriangleTags(mesh);
    surface->triangles.resize(static_cast<size_t>(count));
    surface->tags.assign(static_cast<size_t>(count), 0);
    const int vertices = surface->vertexCount();
    for (int t = 1; t <= count; ++t) {
        int v[3];
        status = core::elementVertices(mesh, core::Element::Triangle, t, v);
        bool inRange = std::all_of(v, v + 3, [&](int x) { return x >= 1 && x <= vertices; });
        if (status != 0 || !inRange) {
            *error = "cannot read the vertices of triangle " + std::to_string(t);
            return status != 0 ? status : -1;
        }
        surface->triangles[t - 1] = {v[0] - 1, v[1] - 1, v[2] - 1};
        if (surface->hasTags) {
            status = core::elementTag(mesh, core::Element::Triangle, t, &surface->tags[t - 1]);
            if (status != 0) {
                *error = "cannot read the tag of triangle " + std::to_string(t);
                return status;
            }
        }
    }
    return 0;
}

// Reads the subdomain descriptions, when the mesh has any.
int readSubdomains(lattix_mesh_t* mesh, SurfaceInput* surface, std::string* error) {
    int count = 0;
    int status = core::subdomainCount(mesh, &count);
    if (status != 0 || count < 0) {
        *error = "cannot read the subdomain count";
        return status != 0 ? status : -1;
    }
    surface->subdomains.resize(static_cast<size_t>(count));
    for (int s = 1; s <= count; ++s) {
        status = core::subdomain(mesh, s, &surface->subdomains[s - 1]);
        if (status != 0) {
            *error = "cannot read subdomain " + std::to_string(s);
            return status;
        }
    }
    return 0;
}

// Calls visit(first, last) for each vertex, in increasing order, that has items: the items
// listItems(add) gives with add(vertex, item), in the order given. A counting pass spreads
// them by vertex, so that each vertex's short run can be sorted on its own, in cache: far
// cheaper than one sort of every item.
template <class List, class Visit>
void forEachVertexRun(size_t vertices, List listItems, Visit visit) {
    std::vector<size_t> start(vertices + 1, 0);
    listItems([&start](int v, size_t) { ++start[static_cast<size_t>(v) + 1]; });
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<size_t> spread(start.back());
    std::vector<size_t> next(start.begin(), start.end() - 1);
    listItems([&](int v, size_t item) { spread[next[static_cast<size_t>(v)]++] = item; });
    for (size_t v = 0; v < vertices; ++v) {
        if (start[v] != start[v + 1]) visit(spread.data() + start[v], spread.data() + start[v + 1]);
    }
}

}  // namespace

int readSurface(lattix_mesh_t* mesh, SurfaceInput* surface, std::string* error) {
    *surface = SurfaceInput{};
    int status = readVertices(mesh, surface, error);
    if (status == 0) status = readTriangles(mesh, surface, error);
    if (status == 0) status = readSubdomains(mesh, surface, error);
    return status;
}

TopologyReport checkTopology(const SurfaceInput& surface) {
    TopologyReport report;
    const size_t count = surface.triangles.size();
    const size_t vertices = static_cast<size_t>(surface.vertexCount());
    auto hasThreeVertices = [](const Triangle& t) {
        return t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
    };
    // Triangles with three vertices by sorted vertex set and then position (those of one
    // smallest vertex together): the first of each set is meshed, the later ones repeat it.
    std::vector<char> repeat(count, 0);
    struct Keyed {
        int second, third;  // the other two vertices, ascending
        size_t triangle;
    };
    std::vector<Keyed> keyed;
    forEachVertexRun(
        vertices,
        [&](auto add) {
            for (size_t t = 0; t < count; ++t) {
                const Triangle& tri = surface.triangles[t];
                if (hasThreeVertices(tri)) add(std::min({tri[0], tri[1], tri[2]}), t);
            }
        },
        [&](const size_t* first, const size_t* last) {
            keyed.clear();
            for (const size_t* t = first; t != last; ++t) {
                Triangle key = surface.triangles[*t];
                std::sort(key.begin(), key.end());
                keyed.push_back({key[1], key[2], *t});
            }
            std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
                if (a.second != b.second) return a.second < b.second;
                if (a.third != b.third) return a.third < b.third;
                return a.triangle < b.triangle;
            });
            for (size_t k = 1; k < keyed.size(); ++k) {
                if (keyed[k].second == keyed[k - 1].second && keyed[k].third == keyed[k - 1].third)
                    repeat[keyed[k].triangle] = 1;
            }
        });
    for (size_t t = 0; t < count; ++t) {
        const Triangle& tri = surface.triangles[t];
        if (!hasThreeVertices(tri)) {
            report.errors.push_back({DiagnosticKind::FlatFace,
                                     {tri[0] + 1, tri[1] + 1, tri[2] + 1},
                                     static_cast<int>(t) + 1,
                                     0.0});
        } else if (repeat[t]) {
            report.duplicates.push_back({tri[0] + 1, tri[1] + 1, tri[2] + 1});
        } else {
            report.meshed.push_back(static_cast<int>(t));
        }
    }
    // The meshed triangles' sides (3 t + j: side j of triangle t) by edge, lower and then
    // higher vertex, and then by triangle: an edge used once is open, named in the direction
    // its (only) triangle runs it.
    struct Side {
        int higher;
        size_t side;
    };
    std::vector<Side> sides;
    forEachVertexRun(
        vertices,
        [&](auto add) {
            for (int m : report.meshed) {
                const size_t t = static_cast<size_t>(m);
                const Triangle& tri = surface.triangles[t];
                for (size_t j = 0; j < 3; ++j) add(std::min(tri[j], tri[(j + 1) % 3]), 3 * t + j);
            }
        },
        [&](const size_t* first, const size_t* last) {
            sides.clear();
            for (const size_t* s = first; s != last; ++s) {
                const Triangle& tri = surface.triangles[*s / 3];
                sides.push_back({std::max(tri[*s % 3], tri[(*s + 1) % 3]), *s});
            }
            std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) {
                return a.higher != b.higher ? a.higher < b.higher : a.side < b.side;
            });
            for (size_t s = 0; s < sides.size();) {
                size_t e = s + 1;
                while (e < sides.size() && sides[e].higher == sides[s].higher) ++e;
                if (e - s == 1) {
                    const Triangle& tri = surface.triangles[sides[s].side / 3];
                    const size_t j = sides[s].side % 3;
                    report.errors.push_back(
                        {DiagnosticKind::OpenEdge, {tri[j] + 1, tri[(j + 1) % 3] + 1}, 0, 0.0});
                }
                s = e;
            }
        });
    return report;
}

std::vector<EdgeNeighbours> edgeNeighbours(const SurfaceInput& surface,
                                           const std::vector<int>& triangles,
                                           std::vector<char>* onOtherEdge) {
    // Each side as (lower vertex, higher vertex, triangle, direction); sorting brings the
    // sides of one edge together.
    struct Side {
        int a, b, triangle;
        bool forward;
    };
    std::vector<Side> sides;
    sides.reserve(3 * triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = surface.triangles[static_cast<size_t>(triangles[i])];
        for (int j = 0; j < 3; ++j) {
            const int a = t[j], b = t[(j + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), static_cast<int>(i), a < b});
        }
    }
    std::sort(sides.begin(), sides.end(),
              [](const Side& x, const Side& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    if (onOtherEdge != nullptr) onOtherEdge->assign(triangles.size(), 0);
    std::vector<EdgeNeighbours> pairs;
    pairs.reserve(sides.size() / 2);
    for (size_t s = 0; s < sides.size();) {
        size_t e = s;
        while (e < sides.size() && sides[e].a == sides[s].a && sides[e].b == sides[s].b) ++e;
        if (e - s == 2) {
            pairs.push_back({sides[s].triangle, sides[s + 1].triangle,
                             sides[s].forward == sides[s + 1].forward});
        } else if (onOtherEdge != nullptr) {
            for (size_t k = s; k < e; ++k)
                (*onOtherEdge)[static_cast<size_t>(sides[k].triangle)] = 1;
        }
        s = e;
    }
    return pairs;
}

double meanEdgeLength(const SurfaceInput& surface, const std::vector<int>& triangles) {
    double sum = 0.0;
    for (int t : triangles) {
        const Triangle& tri = surface.triangles[static_cast<size_t>(t)];
        for (int j = 0; j < 3; ++j) {
            const double* a = surface.point(tri[j]);
            const double* b = surface.point(tri[(j + 1) % 3]);
            sum += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        }
    }
    return triangles.empty() ? 0.0 : sum / (3.0 * static_cast<double>(triangles.size()));
}

}  // namespace lattix::volume
