// Surface construction: new surfaces from other surfaces, point soups and the host's arrays,
// coinciding nodes merged through grids and kd-trees.
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <vector>

#include "lumivex/ANNTtool.h"
#include "lumivex/PG3Data.h"
#include "surface/internal/NodeMerging.h"
#include "trellis/PointGrid.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

using trellis_internal::TriangleCorners;

// Share of the smallest squared corner distance that is the squared merge radius of
// CombineAllTo_One.
constexpr double kCombineRadiusShare = 1.0 / 50.0;
// Share of the shortest corner distance within which soup points are one node.
constexpr double kSoupMergeShare = 1.0 / 100.0;
// Distance below which a node of a later part is the node of an earlier part.
constexpr double kPartWeldDistance = 1e-9;

// A new triangle on three nodes.
CTriangleData* NewTriangle(CVertexData* a, CVertexData* b, CVertexData* c) {
    auto* f = new CTriangleData;
    f->m_Vertex[0] = a;
    f->m_Vertex[1] = b;
    f->m_Vertex[2] = c;
    return f;
}

// Frees the nodes of `nodes` that no face of `faces` uses and returns the others in order.
// Uses and clears the nodes' marks.
std::vector<CVertexData*> FreeNodesWithoutFaces(const std::vector<CVertexData*>& nodes,
                                                const std::vector<CTriangleData*>& faces) {
    for (CVertexData* v : nodes) v->m_Flag = 0;
    for (CTriangleData* f : faces)
        for (int k = 0; k < f->GetNodeCount(); ++k) f->m_Vertex[k]->m_Flag = 1;
    std::vector<CVertexData*> kept;
    kept.reserve(nodes.size());
    for (CVertexData* v : nodes) {
        if (v->m_Flag) {
            v->m_Flag = 0;
            kept.push_back(v);
        } else {
            delete v;
        }
    }
    return kept;
}

// Combining, steps 1-2: clears the attach words of every face corner, numbers the nodes of
// the node vectors from 1 in their attach words and returns their positions; `minimum2`
// receives the smallest squared corner distance of all faces.
std::vector<Vec3f> NumberNodes(CArray<CSurfaceData*, CSurfaceData*>& surfaces, double& minimum2) {
    minimum2 = std::numeric_limits<double>::max();
    for (CSurfaceData* s : surfaces) {
        if (!s) continue;
        for (CTriangleData* f : s->m_FaceArray) {
            for (int k = 0; k < f->GetNodeCount(); ++k)
                if (f->m_Vertex[k]) f->m_Vertex[k]->m_AttachData = 0;
            if (!f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2]) continue;
            const Vec3f& a = f->m_Vertex[0]->m_Position;
            const Vec3f& b = f->m_Vertex[1]->m_Position;
            const Vec3f& c = f->m_Vertex[2]->m_Position;
            minimum2 = std::min(
                {minimum2, a.distanceSquared(b), a.distanceSquared(c), b.distanceSquared(c)});
        }
    }
    std::vector<Vec3f> points;
    for (CSurfaceData* s : surfaces) {
        if (!s) continue;
        for (CVertexData* v : s->m_VertexArray) {
            if (!v) continue;
            points.push_back(v->m_Position);
            v->m_AttachData = static_cast<int64_t>(points.size());
        }
    }
    return points;
}

// Gives every point the new node of the first ungrouped point within the squared radius that
// reaches it (a later one replaces an earlier one); new nodes are appended to `created`.
std::vector<CVertexData*> MergePoints(const std::vector<Vec3f>& points, double squaredRadius,
                                      std::vector<CVertexData*>& created) {
    const PointGrid grid(points, squaredRadius);
    std::vector<CVertexData*> nodeOf(points.size(), nullptr);
    std::vector<int> found;
    for (size_t i = 0; i < points.size(); ++i) {
        if (nodeOf[i]) continue;
        auto* node = new CVertexData(points[i]);
        created.push_back(node);
        grid.Within(points[i], found);
        for (int k : found) nodeOf[static_cast<size_t>(k)] = node;
        nodeOf[i] = node;
    }
    return nodeOf;
}

// One part of BuildMesh as read from the host's arrays.
struct PartArrays {
    int nodes = 0, triangles = 0, quadrangles = 0;
    double** coordinates = nullptr;
    int** triangleCorners = nullptr;
    int** quadrangleCorners = nullptr;
};

// True when `count` corner lists of `width` 1-based numbers within 1..nodes are all there.
bool CornersValid(int** lists, int count, int width, int nodes) {
    if (count > 0 && !lists) return false;
    for (int k = 0; k < count; ++k) {
        if (!lists[k]) return false;
        for (int c = 0; c < width; ++c)
            if (lists[k][c] < 1 || lists[k][c] > nodes) return false;
    }
    return true;
}

// The taken parts of BuildMesh, each checked in full; false on the first fault.
bool ReadParts(int lastPart, int* nodeCounts, double*** coordinates, int* triCounts,
               int*** triangles, int* quadCounts, int*** quadrangles, CArray<int, int&>& selection,
               std::vector<PartArrays>& parts) {
    if (lastPart >= selection.GetSize()) return false;
    for (int d = 0; d <= lastPart; ++d) {
        if (selection[d] >= 0) continue;
        if (!nodeCounts || !coordinates || !triCounts || !triangles || !quadCounts || !quadrangles)
            return false;
        PartArrays p{nodeCounts[d],  triCounts[d], quadCounts[d],
                     coordinates[d], triangles[d], quadrangles[d]};
        if (p.nodes < 0 || p.triangles < 0 || p.quadrangles < 0) return false;
        if (p.nodes > 0 && !p.coordinates) return false;
        for (int j = 0; j < p.nodes; ++j)
            if (!p.coordinates[j]) return false;
        if (!CornersValid(p.triangleCorners, p.triangles, 3, p.nodes) ||
            !CornersValid(p.quadrangleCorners, p.quadrangles, 4, p.nodes))
            return false;
        parts.push_back(p);
    }
    return true;
}

// The faces of one part on its nodes: triangles first, then quadrangles.
std::vector<CTriangleData*> MakePartFaces(const PartArrays& p,
                                          const std::vector<CVertexData*>& nodes) {
    std::vector<CTriangleData*> faces;
    faces.reserve(static_cast<size_t>(p.triangles + p.quadrangles));
    for (int k = 0; k < p.triangles; ++k) {
        const int* c = p.triangleCorners[k];
        faces.push_back(NewTriangle(nodes[static_cast<size_t>(c[0] - 1)],
                                    nodes[static_cast<size_t>(c[1] - 1)],
                                    nodes[static_cast<size_t>(c[2] - 1)]));
    }
    for (int k = 0; k < p.quadrangles; ++k) {
        const int* c = p.quadrangleCorners[k];
        auto* f = new CTriangleData;
        f->m_bTriangle = false;
        for (int i = 0; i < 4; ++i) f->m_Vertex[i] = nodes[static_cast<size_t>(c[i] - 1)];
        faces.push_back(f);
    }
    return faces;
}

// Replaces each new node lying within the weld distance of a node of `surface` by that node
// (marking it) and appends the others to the node vector.
void WeldPartNodes(CSurfaceData* surface, std::vector<CVertexData*>& partNodes) {
    ANNTree* tree = ANNTtool::MakeAnnTool(surface->m_VertexArray);
    const std::vector<CVertexData*> existing = surface->m_VertexArray;
    for (CVertexData*& v : partNodes) {
        int index = -1;
        const double distance = ANNTtool::AnnSearchClosedis(tree, v->m_Position, index);
        if (index >= 0 && distance < kPartWeldDistance) {
            delete v;
            v = existing[static_cast<size_t>(index)];
            v->m_Flag = 1;
        } else {
            surface->m_VertexArray.push_back(v);
        }
    }
    ANNTtool::DestroyANNkdtree(tree);
}

// Corner set key of a face: its kind and its corners in pointer order.
using FaceKey = std::pair<bool, std::array<CVertexData*, 4>>;

// The faces whose corners are all welded nodes and that share kind and corner set with
// another such face: the walls two parts have in common.
std::vector<char> SharedWalls(const std::vector<CTriangleData*>& faces) {
    std::vector<char> dropped(faces.size(), 0);
    std::map<FaceKey, std::vector<size_t>> byCorners;
    for (size_t i = 0; i < faces.size(); ++i) {
        const CTriangleData* f = faces[i];
        const int n = f->GetNodeCount();
        FaceKey key{f->m_bTriangle, {nullptr, nullptr, nullptr, nullptr}};
        bool allWelded = true;
        for (int k = 0; k < n; ++k) {
            allWelded = allWelded && f->m_Vertex[k]->m_Flag;
            key.second[static_cast<size_t>(k)] = f->m_Vertex[k];
        }
        if (!allWelded) continue;
        std::sort(key.second.begin(), key.second.begin() + n);
        byCorners[key].push_back(i);
    }
    for (const auto& entry : byCorners)
        if (entry.second.size() > 1)
            for (size_t i : entry.second) dropped[i] = 1;
    return dropped;
}

// BuildMesh, step 5: the node vector becomes the distinct corners of the faces in face order
// limited to those of kept faces; dropped faces and nodes no kept face uses are freed.
void DropSharedWalls(CSurfaceData* surface, const std::vector<char>& dropped) {
    std::vector<CTriangleData*> kept;
    std::vector<CVertexData*> order;
    for (CVertexData* v : surface->m_VertexArray) v->m_Flag = 0;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int k = 0; k < f->GetNodeCount(); ++k)
            if (!f->m_Vertex[k]->m_Flag) {
                f->m_Vertex[k]->m_Flag = 1;
                order.push_back(f->m_Vertex[k]);
            }
    for (size_t i = 0; i < surface->m_FaceArray.size(); ++i)
        if (dropped[i])
            delete surface->m_FaceArray[i];
        else
            kept.push_back(surface->m_FaceArray[i]);
    // Nodes of no face at all (never in `order`) go too.
    for (CVertexData* v : surface->m_VertexArray)
        if (!v->m_Flag) delete v;
    surface->m_FaceArray.swap(kept);
    surface->m_VertexArray = FreeNodesWithoutFaces(order, surface->m_FaceArray);
}

}  // namespace

CSurfaceData* CSurfaceImplement::CombineAllTo_One(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                                  bool deleteInputs) {
    // 1.-2. Node numbers and positions; nothing to combine without a node.
    double minimum2 = 0.0;
    const std::vector<Vec3f> points = NumberNodes(surfaces, minimum2);
    auto releaseInputs = [&] {
        if (deleteInputs)
            for (CSurfaceData* s : surfaces) delete s;
        surfaces.RemoveAll();
    };
    if (points.empty()) {
        releaseInputs();
        return nullptr;
    }

    // 3.-4. Points within the merge radius share one new node.
    std::vector<CVertexData*> created;
    const std::vector<CVertexData*> nodeOf =
        MergePoints(points, minimum2 * kCombineRadiusShare, created);

    // 5. Triangles on the new nodes, all inputs read before any is freed.
    std::vector<CTriangleData*> faces;
    for (CSurfaceData* s : surfaces) {
        if (!s) continue;
        for (CTriangleData* f : s->m_FaceArray) {
            for (const std::array<int, 3>& t : TriangleCorners(f)) {
                CVertexData* a = f->m_Vertex[t[0]];
                CVertexData* b = f->m_Vertex[t[1]];
                CVertexData* c = f->m_Vertex[t[2]];
                if (!a || !b || !c || a->m_AttachData <= 0 || b->m_AttachData <= 0 ||
                    c->m_AttachData <= 0)
                    continue;
                CTriangleData* copy = NewTriangle(nodeOf[static_cast<size_t>(a->m_AttachData - 1)],
                                                  nodeOf[static_cast<size_t>(b->m_AttachData - 1)],
                                                  nodeOf[static_cast<size_t>(c->m_AttachData - 1)]);
                copy->m_BodyIndex = f->m_BodyIndex;
                copy->m_CadFaceTag = f->m_CadFaceTag;
                faces.push_back(copy);
            }
        }
    }
    releaseInputs();

    // 6. The new surface, its face set and node vector in step; unused new nodes freed.
    auto* result = new CSurfaceData;
    result->m_FaceArray.swap(faces);
    result->UpdateHashTable(nullptr);
    FreeNodesWithoutFaces(created, result->m_FaceArray);
    result->HastableUpdataVector(nullptr);
    return result;
}

CSurfaceData* CSurfaceImplement::CreateMeshFormInputVec3f(Vec3f* points, int count,
                                                          bool removeDegenerate) {
    if (!points || count < 0) return nullptr;
    const int triangles = count / 3;

    // 1. Merge distance from the shortest corner distance 0-1 or 0-2.
    double shortest = triangles > 0 ? std::numeric_limits<double>::max() : 0.0;
    for (int t = 0; t < triangles; ++t) {
        const Vec3f* p = points + 3 * t;
        shortest = std::min({shortest, p[0].distance(p[1]), p[0].distance(p[2])});
    }
    const double distance = shortest * kSoupMergeShare;

    // 2. One node per group of close points, in point order.
    auto* surface = new CSurfaceData;
    const std::vector<Vec3f> soup(points, points + count);
    const std::vector<CVertexData*> nodeOf =
        MergePoints(soup, distance * distance, surface->m_VertexArray);

    // 3. One face per triangle, degenerate ones freed on request.
    for (int t = 0; t < triangles; ++t) {
        CTriangleData* f =
            NewTriangle(nodeOf[static_cast<size_t>(3 * t)], nodeOf[static_cast<size_t>(3 * t + 1)],
                        nodeOf[static_cast<size_t>(3 * t + 2)]);
        if (removeDegenerate && m_DataTriangleTool.Is_duplicate(f))
            delete f;
        else
            surface->m_FaceArray.push_back(f);
    }
    if (removeDegenerate)
        surface->m_VertexArray =
            FreeNodesWithoutFaces(surface->m_VertexArray, surface->m_FaceArray);

    // 4. Face set and relations.
    surface->UpdateHashTable(nullptr);
    BuildRelationship(false, surface, false);
    return surface;
}

CSurfaceData* CSurfaceImplement::BuildMesh(int lastPart, int* nodeCounts, double*** coordinates,
                                           int* triCounts, int*** triangles, int* quadCounts,
                                           int*** quadrangles, CArray<int, int&>& selection) {
    // Every taken part is checked before anything is made, so a fault leaves nothing behind.
    std::vector<PartArrays> parts;
    if (!ReadParts(lastPart, nodeCounts, coordinates, triCounts, triangles, quadCounts, quadrangles,
                   selection, parts))
        return nullptr;

    // 1.-3. Parts in order; later parts weld onto the nodes so far.
    auto* surface = new CSurfaceData;
    for (const PartArrays& p : parts) {
        std::vector<CVertexData*> partNodes;
        partNodes.reserve(static_cast<size_t>(p.nodes));
        for (int j = 0; j < p.nodes; ++j)
            partNodes.push_back(new CVertexData(Vec3f(p.coordinates[j]) * m_AddInDisplayScale));
        if (surface->m_FaceArray.empty()) {
            // Nodes of an earlier part without faces are given up, as no face can use them.
            for (CVertexData* v : surface->m_VertexArray) delete v;
            surface->m_VertexArray = partNodes;
        } else {
            WeldPartNodes(surface, partNodes);
        }
        const std::vector<CTriangleData*> faces = MakePartFaces(p, partNodes);
        surface->m_FaceArray.insert(surface->m_FaceArray.end(), faces.begin(), faces.end());
    }

    // 4.-5. Walls shared by two parts vanish with the nodes only they used.
    DropSharedWalls(surface, SharedWalls(surface->m_FaceArray));

    // 6. Relations; the face set follows the face vector.
    surface->UpdateHashTable(nullptr);
    return BuildRelationship(false, surface, true);
}

CSurfaceData* CSurfaceImplement::BuildBoxMesh(Vec3f a, Vec3f b) {
    auto* surface = new CSurfaceData;
    const Vec3f corners[8] = {{b.x, b.y, a.z}, {a.x, b.y, a.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z},
                              {b.x, a.y, a.z}, {a.x, a.y, a.z}, {a.x, a.y, b.z}, {b.x, a.y, b.z}};
    for (const Vec3f& p : corners) surface->m_VertexArray.push_back(new CVertexData(p));
    const std::vector<CVertexData*>& n = surface->m_VertexArray;
    for (const auto& h : PG3Data::m_HexFaceIndex) {
        surface->m_FaceArray.push_back(NewTriangle(n[h[0]], n[h[1]], n[h[2]]));
        surface->m_FaceArray.push_back(NewTriangle(n[h[2]], n[h[3]], n[h[0]]));
    }
    surface->UpdateHashTable(nullptr);
    return surface;
}
