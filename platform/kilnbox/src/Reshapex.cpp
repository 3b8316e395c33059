// reshapex: the family's adaptive remesher. Surface mode:
//
//   reshapex -m <megabytes> -O 1 -f <name> -AH [-msh2] [-IM]
//
// Reads <name>.back.mesh (GMF: Vertices, Edges, Triangles, RequiredEdges, RequiredTriangles,
// RequiredVertices) and <name>.back.bb (a size per vertex: the line "3 1 <count> 2", then one
// size per line, in millimetres), remeshes the free triangles (reference -1 and not required)
// towards the sizes, and writes <name>.mesh whole or not at all.
//
// What stays: every required triangle and every triangle with another reference (same
// corners, same reference), every vertex of those (same reference, same coordinates), the
// edges between free and kept triangles, the free region's open border, and every required
// edge (an entry of Edges named by RequiredEdges, numbered from 1): it is neither split nor
// flipped, and its ends stay like every input vertex. New vertices get
// reference 0, free triangles reference -1.
//
// The engine is a compact local remesher over the free region: long edges are split at their
// midpoint (longer than 4/3 of the mean size of their ends), short ones collapsed (shorter than
// 4/5 of it) where no fold and no pinch results, edges flipped towards the Delaunay criterion
// between nearly coplanar triangles, and the new vertices smoothed in their tangent plane; in
// passes until nothing changes or 20 passes have run. Vertices of the input are never moved or
// removed, so the caller can keep its own node objects for them. This is the one behaviour
// callers test against; should it move onto the surface optimiser's engine, the contract above
// stays.
//
// The -m, -AH, -msh2 and -IM options are accepted for the family's call shape; memory is not
// limited. Volume mode (-O 2 -c 1) is described in ReshapexVolume.h.
// Exit status: 0 written; 1 bad arguments; 2 input missing or malformed; 3 output not written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ReshapexVolume.h"
#include "gmf/BinaryMeshIO.h"

namespace {

struct P3 {
    double x = 0, y = 0, z = 0;
    P3 operator+(const P3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    P3 operator-(const P3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    P3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const P3& o) const { return x * o.x + y * o.y + z * o.z; }
    P3 cross(const P3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const { return std::sqrt(dot(*this)); }
};

struct Vertex {
    P3 p;
    int ref = 0;
    double size = 0;
    bool original = false;  // from the input: never moved or removed
    bool frozen = false;    // on a kept triangle or the free region's border
};

struct Triangle {
    int v[3];
    int ref = -1;
    bool kept = false;
    bool alive = true;
};

using EdgeKey = std::pair<int, int>;
EdgeKey Key(int a, int b) { return a < b ? EdgeKey(a, b) : EdgeKey(b, a); }

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    std::set<EdgeKey> required;  ///< required edges by their (0-based) vertex pairs
    int inputVertices = 0;       ///< vertices below this index come from the input
    int scanned = 0;             ///< triangles below this index were looked at for `active`
    std::vector<int> active;     ///< see ActiveTriangles; ascending
};

// The Edges and RequiredEdges sections: the required ones by their vertex pairs.
bool ReadRequiredEdges(int f, Mesh& m) {
    const int ne = BinaryMeshIO::GmfStatKwd(f, GmfEdges);
    const int nr = BinaryMeshIO::GmfStatKwd(f, GmfRequiredEdges);
    if (nr <= 0) return true;
    const int nv = static_cast<int>(m.vertices.size());
    std::vector<EdgeKey> edges(std::max(ne, 0));
    if (ne > 0) BinaryMeshIO::GmfGotoKwd(f, GmfEdges);
    for (EdgeKey& e : edges) {
        int a = 0, b = 0, ref = 0;
        if (BinaryMeshIO::GmfGetLin(f, GmfEdges, &a, &b, &ref) != 1 || a < 1 || a > nv || b < 1 ||
            b > nv || a == b)
            return false;
        e = Key(a - 1, b - 1);
    }
    BinaryMeshIO::GmfGotoKwd(f, GmfRequiredEdges);
    for (int i = 0; i < nr; ++i) {
        int n = 0;
        if (BinaryMeshIO::GmfGetLin(f, GmfRequiredEdges, &n) != 1 || n < 1 || n > ne) return false;
        m.required.insert(edges[n - 1]);
    }
    return true;
}

// The RequiredVertices section: each entry must name an input vertex. Input vertices are
// never moved or removed, so naming one only keeps what stays anyway.
bool ReadRequiredVertices(int f, const Mesh& m) {
    const int nr = BinaryMeshIO::GmfStatKwd(f, GmfRequiredVertices);
    if (nr <= 0) return true;
    BinaryMeshIO::GmfGotoKwd(f, GmfRequiredVertices);
    for (int i = 0; i < nr; ++i) {
        int n = 0;
        if (BinaryMeshIO::GmfGetLin(f, GmfRequiredVertices, &n) != 1 || n < 1 ||
            n > static_cast<int>(m.vertices.size()))
            return false;
    }
    return true;
}

// 1. Input.
bool ReadMesh(const std::string& file, Mesh& m) {
    int version = 0, dimension = 0;
    const int f = BinaryMeshIO::GmfOpenMesh(file.c_str(), GmfRead, &version, &dimension);
    if (!f) return false;
    bool ok = dimension == 3;
    const int nv = ok ? BinaryMeshIO::GmfStatKwd(f, GmfVertices) : 0;
    const int nt = ok ? BinaryMeshIO::GmfStatKwd(f, GmfTriangles) : 0;
    const int nr = ok ? BinaryMeshIO::GmfStatKwd(f, GmfRequiredTriangles) : 0;
    ok = ok && nv > 0 && nt > 0;
    if (ok) {
        BinaryMeshIO::GmfGotoKwd(f, GmfVertices);
        m.vertices.resize(nv);
        for (Vertex& v : m.vertices) {
            if (version == 1) {
                float x, y, z;
                ok = ok && BinaryMeshIO::GmfGetLin(f, GmfVertices, &x, &y, &z, &v.ref) == 1;
                v.p = {x, y, z};
            } else {
                ok = ok &&
                     BinaryMeshIO::GmfGetLin(f, GmfVertices, &v.p.x, &v.p.y, &v.p.z, &v.ref) == 1;
            }
            v.original = v.frozen = true;
        }
        m.inputVertices = nv;
        BinaryMeshIO::GmfGotoKwd(f, GmfTriangles);
        m.triangles.resize(nt);
        for (Triangle& t : m.triangles) {
            ok = ok &&
                 BinaryMeshIO::GmfGetLin(f, GmfTriangles, &t.v[0], &t.v[1], &t.v[2], &t.ref) == 1;
            for (int& k : t.v) {
                ok = ok && k >= 1 && k <= nv;
                --k;
            }
            ok = ok && t.v[0] != t.v[1] && t.v[1] != t.v[2] && t.v[2] != t.v[0];
            t.kept = t.ref != -1;
        }
        if (nr > 0) BinaryMeshIO::GmfGotoKwd(f, GmfRequiredTriangles);
        for (int i = 0; i < nr && ok; ++i) {
            int n = 0;
            ok = BinaryMeshIO::GmfGetLin(f, GmfRequiredTriangles, &n) == 1 && n >= 1 && n <= nt;
            if (ok) m.triangles[n - 1].kept = true;
        }
        ok = ok && ReadRequiredEdges(f, m) && ReadRequiredVertices(f, m);
    }
    return BinaryMeshIO::GmfCloseMesh(f) == 1 && ok;
}

bool ReadSizes(const std::string& file, Mesh& m) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    int dim, kind, count, type;
    bool ok = std::fscanf(f, "%d %d %d %d", &dim, &kind, &count, &type) == 4 &&
              count == static_cast<int>(m.vertices.size());
    for (Vertex& v : m.vertices)
        ok = ok && std::fscanf(f, "%lf", &v.size) == 1 && std::isfinite(v.size) && v.size > 0;
    std::fclose(f);
    return ok;
}

// 2. Adjacency. Only the live triangles with a corner on a free triangle are looked at: every
// triangle on an edge or a vertex of the free region is among them, so each operation sees
// the same neighbours as over the whole mesh, while a small patch in a large surface costs
// what the patch holds, not the surface, in each of the passes.
//
// The whole mesh is scanned once. Later the set only loses triangles (collapses) and gains
// the ones splits append: kept triangles never change, and a vertex joins a free triangle
// only when it is new or already on one, so no older triangle can join. A kept triangle
// that stays listed after its free neighbours went has only input vertices, always frozen,
// and no free edge: no operation reads it.
const std::vector<int>& ActiveTriangles(Mesh& m) {
    if (m.scanned == 0) {
        std::vector<char> nearFree(m.vertices.size(), 0);
        for (const Triangle& t : m.triangles)
            if (t.alive && !t.kept)
                for (int v : t.v) nearFree[v] = 1;
        for (int t = 0; t < static_cast<int>(m.triangles.size()); ++t) {
            const Triangle& tr = m.triangles[t];
            if (tr.alive && (nearFree[tr.v[0]] || nearFree[tr.v[1]] || nearFree[tr.v[2]]))
                m.active.push_back(t);
        }
    } else {
        for (int t = m.scanned; t < static_cast<int>(m.triangles.size()); ++t)
            m.active.push_back(t);
    }
    m.scanned = static_cast<int>(m.triangles.size());
    m.active.erase(std::remove_if(m.active.begin(), m.active.end(),
                                  [&](int t) { return !m.triangles[t].alive; }),
                   m.active.end());
    return m.active;
}

std::map<EdgeKey, std::vector<int>> EdgeFaces(Mesh& m) {
    std::map<EdgeKey, std::vector<int>> edges;
    for (int t : ActiveTriangles(m)) {
        const int* v = m.triangles[t].v;
        for (int i = 0; i < 3; ++i) edges[Key(v[i], v[(i + 1) % 3])].push_back(t);
    }
    return edges;
}

// An edge the remesher may change: exactly two faces, both free.
bool IsFreeEdge(const Mesh& m, const std::vector<int>& faces) {
    return faces.size() == 2 && !m.triangles[faces[0]].kept && !m.triangles[faces[1]].kept;
}

// Input vertices are frozen from the start and stay so.
void FreezeBorders(Mesh& m) {
    for (size_t v = static_cast<size_t>(m.inputVertices); v < m.vertices.size(); ++v)
        m.vertices[v].frozen = false;
    for (const auto& [key, faces] : EdgeFaces(m))
        if (!IsFreeEdge(m, faces))
            m.vertices[key.first].frozen = m.vertices[key.second].frozen = true;
}

P3 Normal(const Mesh& m, int a, int b, int c) {
    return (m.vertices[b].p - m.vertices[a].p).cross(m.vertices[c].p - m.vertices[a].p);
}
P3 Normal(const Mesh& m, const Triangle& t) { return Normal(m, t.v[0], t.v[1], t.v[2]); }

double Target(const Mesh& m, int a, int b) {
    return 0.5 * (m.vertices[a].size + m.vertices[b].size);
}
double Length(const Mesh& m, int a, int b) { return (m.vertices[a].p - m.vertices[b].p).length(); }

// Position of the edge a-b in the triangle's cycle: the corner index i with v[i] = a, v[i+1] = b
// (either direction); -1 when not an edge of it.
int EdgeSlot(const Triangle& t, int a, int b) {
    for (int i = 0; i < 3; ++i) {
        const int p = t.v[i], q = t.v[(i + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a)) return i;
    }
    return -1;
}

// 3. The operations.
bool SplitLongEdges(Mesh& m) {
    bool changed = false;
    for (const auto& [key, faces] : EdgeFaces(m)) {
        const auto [a, b] = key;
        if (!IsFreeEdge(m, faces) || m.required.count(key) ||
            Length(m, a, b) <= 4.0 / 3.0 * Target(m, a, b))
            continue;
        bool stale = false;
        for (int t : faces)
            stale = stale || !m.triangles[t].alive || EdgeSlot(m.triangles[t], a, b) < 0;
        if (stale) continue;  // a neighbour was split in this pass
        Vertex mid;
        mid.p = (m.vertices[a].p + m.vertices[b].p) * 0.5;
        mid.size = Target(m, a, b);
        const int n = static_cast<int>(m.vertices.size());
        m.vertices.push_back(mid);
        for (int t : faces) {
            Triangle old = m.triangles[t];
            const int i = EdgeSlot(old, a, b);
            const int p = old.v[i], q = old.v[(i + 1) % 3], r = old.v[(i + 2) % 3];
            m.triangles[t].v[0] = p, m.triangles[t].v[1] = n, m.triangles[t].v[2] = r;
            Triangle second = old;
            second.v[0] = n, second.v[1] = q, second.v[2] = r;
            m.triangles.push_back(second);
        }
        changed = true;
    }
    return changed;
}

// The triangles around a vertex; whole for every vertex of a free triangle, the only ones
// whose stars the operations read. Held only for the vertices of the active triangles.
class Stars {
public:
    explicit Stars(Mesh& m) {
        for (int t : ActiveTriangles(m))
            for (int v : m.triangles[t].v) stars_[v].push_back(t);
    }
    const std::vector<int>& operator[](int v) const {
        static const std::vector<int> none;
        const auto it = stars_.find(v);
        return it == stars_.end() ? none : it->second;
    }

private:
    std::unordered_map<int, std::vector<int>> stars_;
};

bool CollapseShortEdges(Mesh& m) {
    bool changed = false;
    FreezeBorders(m);
    auto edges = EdgeFaces(m);
    const Stars stars(m);
    std::set<int> touched;
    for (const auto& [key, faces] : edges) {
        int a = key.first, b = key.second;  // a goes into b
        if (!IsFreeEdge(m, faces) || Length(m, a, b) >= 0.8 * Target(m, a, b)) continue;
        if (m.vertices[a].frozen) std::swap(a, b);
        if (m.vertices[a].frozen || touched.count(a) || touched.count(b)) continue;
        // Link condition: a and b share exactly the two opposite vertices.
        std::set<int> ringA, ringB;
        for (int t : stars[a])
            for (int v : m.triangles[t].v) ringA.insert(v);
        for (int t : stars[b])
            for (int v : m.triangles[t].v) ringB.insert(v);
        int common = 0;
        for (int v : ringA) common += v != a && v != b && ringB.count(v);
        if (common != 2) continue;
        // No triangle may turn over.
        bool folds = false;
        for (int t : stars[a]) {
            const Triangle& tr = m.triangles[t];
            if (EdgeSlot(tr, a, b) >= 0) continue;
            Triangle moved = tr;
            for (int& v : moved.v) v = v == a ? b : v;
            folds = folds || Normal(m, moved).dot(Normal(m, tr)) <= 0;
        }
        if (folds) continue;
        for (int t : stars[a]) {
            Triangle& tr = m.triangles[t];
            if (EdgeSlot(tr, a, b) >= 0)
                tr.alive = false;
            else
                for (int& v : tr.v) v = v == a ? b : v;
        }
        for (int t : stars[a])
            for (int v : m.triangles[t].v) touched.insert(v);
        touched.insert(a), touched.insert(b);
        changed = true;
    }
    return changed;
}

double AngleAt(const Mesh& m, int at, int p, int q) {
    const P3 u = m.vertices[p].p - m.vertices[at].p, w = m.vertices[q].p - m.vertices[at].p;
    return std::atan2(u.cross(w).length(), u.dot(w));
}

bool FlipEdges(Mesh& m) {
    bool changed = false;
    auto edges = EdgeFaces(m);
    std::set<int> touched;
    for (const auto& [key, faces] : edges) {
        if (!IsFreeEdge(m, faces) || m.required.count(key) || touched.count(faces[0]) ||
            touched.count(faces[1]))
            continue;
        Triangle& t1 = m.triangles[faces[0]];
        Triangle& t2 = m.triangles[faces[1]];
        const int i = EdgeSlot(t1, key.first, key.second);
        const int a = t1.v[i], b = t1.v[(i + 1) % 3], c = t1.v[(i + 2) % 3];
        const int j = EdgeSlot(t2, a, b);
        if (t2.v[j] != b) continue;  // the two run the edge the same way: not oriented
        const int d = t2.v[(j + 2) % 3];
        if (c == d || edges.count(Key(c, d))) continue;
        const P3 n1 = Normal(m, t1), n2 = Normal(m, t2);
        if (n1.dot(n2) < 0.94 * n1.length() * n2.length()) continue;  // keep creases (~20 deg)
        if (AngleAt(m, c, a, b) + AngleAt(m, d, a, b) <= M_PI + 1e-9) continue;
        const P3 avg = n1 + n2;
        if (Normal(m, c, a, d).dot(avg) <= 0 || Normal(m, c, d, b).dot(avg) <= 0) continue;
        t1.v[0] = c, t1.v[1] = a, t1.v[2] = d;
        t2.v[0] = c, t2.v[1] = d, t2.v[2] = b;
        touched.insert(faces[0]), touched.insert(faces[1]);
        changed = true;
    }
    return changed;
}

void SmoothNewVertices(Mesh& m) {
    FreezeBorders(m);
    const Stars stars(m);
    // Input vertices never move: only the new ones are looked at.
    for (int v = m.inputVertices; v < static_cast<int>(m.vertices.size()); ++v) {
        if (m.vertices[v].frozen || stars[v].empty()) continue;
        P3 sum, normal;
        int count = 0;
        for (int t : stars[v]) {
            normal = normal + Normal(m, m.triangles[t]);
            for (int w : m.triangles[t].v)
                if (w != v) sum = sum + m.vertices[w].p, ++count;
        }
        const double nl = normal.length();
        if (!count || !(nl > 0)) continue;
        normal = normal * (1.0 / nl);
        P3 move = sum * (1.0 / count) - m.vertices[v].p;
        move = move - normal * move.dot(normal);  // stay in the tangent plane
        const P3 old = m.vertices[v].p;
        m.vertices[v].p = old + move;
        bool folds = false;
        for (int t : stars[v]) {
            const Triangle& tr = m.triangles[t];
            folds = folds || Normal(m, tr).dot(normal) <= 0;
        }
        if (folds) m.vertices[v].p = old;
    }
}

// 4. Output: live vertices renumbered, new ones with reference 0.
bool WriteMesh(const std::string& file, const Mesh& m) {
    std::vector<int> number(m.vertices.size(), 0);
    int nv = 0, nt = 0;
    for (const Triangle& t : m.triangles)
        if (t.alive) {
            ++nt;
            for (int v : t.v) number[v] = 1;
        }
    for (int& n : number) n = n ? ++nv : 0;
    const int f = BinaryMeshIO::GmfOpenMesh(file.c_str(), GmfWrite, 2, 3);
    if (!f) return false;
    bool ok = BinaryMeshIO::GmfSetKwd(f, GmfVertices, nv) != 0;
    for (size_t i = 0; i < m.vertices.size() && ok; ++i)
        if (number[i]) {
            const Vertex& v = m.vertices[i];
            ok = BinaryMeshIO::GmfSetLin(f, GmfVertices, v.p.x, v.p.y, v.p.z,
                                         v.original ? v.ref : 0) == 1;
        }
    ok = ok && BinaryMeshIO::GmfSetKwd(f, GmfTriangles, nt) != 0;
    for (const Triangle& t : m.triangles)
        if (ok && t.alive)
            ok = BinaryMeshIO::GmfSetLin(f, GmfTriangles, number[t.v[0]], number[t.v[1]],
                                         number[t.v[2]], t.ref) == 1;
    return BinaryMeshIO::GmfCloseMesh(f) == 1 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name, mode = "1", cells;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-m" && i + 1 < argc) {
            ++i;
        } else if (arg == "-O" && i + 1 < argc) {
            mode = argv[++i];
        } else if (arg == "-c" && i + 1 < argc) {
            cells = argv[++i];
        } else if (arg == "-f" && i + 1 < argc) {
            name = argv[++i];
        } else if (arg != "-AH" && arg != "-msh2" && arg != "-IM") {
            std::fprintf(stderr, "reshapex: unknown argument %s\n", arg.c_str());
            return 1;
        }
    }
    if (name.empty() || (mode != "1" && mode != "2") || (mode == "2" && cells != "1")) {
        std::fprintf(stderr,
                     "usage: reshapex -m <MB> -O 1 -f <name> -AH [-msh2] [-IM]\n"
                     "       reshapex -m <MB> -O 2 -c 1 -f <name> -AH\n");
        return 1;
    }
    if (mode == "2") return reshapex::RunVolumeMode(name);
    Mesh mesh;
    if (!ReadMesh(name + ".back.mesh", mesh) || !ReadSizes(name + ".back.bb", mesh)) {
        std::fprintf(stderr, "reshapex: cannot read %s.back.mesh and .back.bb\n", name.c_str());
        return 2;
    }
    for (int pass = 0; pass < 20; ++pass) {
        bool changed = SplitLongEdges(mesh);
        changed = CollapseShortEdges(mesh) || changed;
        changed = FlipEdges(mesh) || changed;
        SmoothNewVertices(mesh);
        if (!changed) break;
    }
    if (!WriteMesh(name + ".mesh", mesh)) {
        std::fprintf(stderr, "reshapex: cannot write %s.mesh\n", name.c_str());
        return 3;
    }
    return 0;
}
