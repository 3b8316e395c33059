// The solid-pipe connector's surface mesh made ready to close: nearly coincident nodes merged,
// its boundary cut down to exactly the points where the pipe rings end, and the pipe-end discs
// pasted into its openings.
#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "channelmesh/internal/ConnectorBoundaryTrim.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/DataModel.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/ToolObjects.h"

namespace {

// A hole no ring point closes is filled when its sides lie at most this share of the node's
// smallest section apart: a sliver face the mesher dropped, or a seam the sewing left a few
// tenths open. A wider one is a missing piece of the shape, which a fill would only guess.
constexpr double kNarrowHoleShare = 0.25;
// A hole shorter around than this share of the smallest section is a few nodes that missed
// each other: they are merged, since a fill would be a face too small to mesh behind.
constexpr double kTinyHoleShare = 0.01;

// A boundary node this share of the node's smallest section from its ring point is moved onto
// it; further off, the pipe and the connector do not meet and moving it would only hide that.
constexpr double kSnapShare = 0.05;

// One boundary vertex of the connector mesh with its neighbours along the boundary.
struct BoundaryLink {
    enum State { kWanted = 0, kUnwanted = 1, kCollapsed = 2 };
    CVertexData* vertex = nullptr;
    int prev = -1, next = -1;
    CEdgeData* prevEdge = nullptr;
    CEdgeData* nextEdge = nullptr;
    State state = kUnwanted;

    void Turn() {
        std::swap(prev, next);
        std::swap(prevEdge, nextEdge);
    }
};

std::vector<CEdgeData*> BoundaryEdges(CSurfaceData* mesh) {
    std::vector<CEdgeData*> edges, boundary;
    m_DataSurfaceTool.Surface_Edge_Array(mesh, edges);
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() == 1) boundary.push_back(e);
    return boundary;
}

// Links of the boundary vertices in order of first use, joined along the boundary edges.
std::vector<BoundaryLink> LinkBoundary(const std::vector<CEdgeData*>& boundary) {
    std::vector<BoundaryLink> links;
    std::unordered_map<const CVertexData*, int> linkOf;
    const auto linkFor = [&](CVertexData* v) {
        const auto [it, added] = linkOf.emplace(v, int(links.size()));
        if (added) links.push_back(BoundaryLink{v});
        return it->second;
    };
    for (CEdgeData* e : boundary) {
        linkFor(e->m_Vertex[0]);
        linkFor(e->m_Vertex[1]);
    }
    for (CEdgeData* e : boundary) {
        const int a = linkOf[e->m_Vertex[0]], b = linkOf[e->m_Vertex[1]];
        if (links[a].next < 0) {
            links[a].next = b;
            links[a].nextEdge = e;
        } else {
            links[a].prev = b;
            links[a].prevEdge = e;
        }
        if (links[b].prev < 0) {
            links[b].prev = a;
            links[b].prevEdge = e;
        } else {
            links[b].next = a;
            links[b].nextEdge = e;
        }
    }
    return links;
}

bool Complete(const BoundaryLink& link) {
    return link.vertex != nullptr && link.prev >= 0 && link.next >= 0;
}

// Turns links so that previous and next run one way around every loop. False after the
// message for an incomplete link, false without one for a walk that does not close within
// n + 1 steps (a vertex with more than two boundary edges).
bool OrientLoops(std::vector<BoundaryLink>& links) {
    const int n = int(links.size());
    for (int start = 0; start < n; ++start) {
        if (!Complete(links[start])) {
            AfxMessageBox(L"boundary vertex search problem, when merge unwant point");
            return false;
        }
        int from = start, at = links[start].next;
        for (int steps = 0; at != start; ++steps) {
            if (steps > n) return false;
            if (!Complete(links[at])) {
                AfxMessageBox(L"boundary vertex search problem, when merge unwant point");
                return false;
            }
            if (links[at].prev != from) links[at].Turn();
            from = at;
            at = links[at].next;
        }
    }
    return true;
}

// Marks wanted, for every end-ring point, the nearest boundary vertex among those that count
// the point among their two nearest. False when a point is left without one.
bool MarkWantedLinks(std::vector<BoundaryLink>& links, const std::vector<Vec3f>& ringPoints) {
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(ringPoints, 2);
    std::vector<int> match(ringPoints.size(), -1);
    std::vector<double> best(ringPoints.size(), 0.0);
    std::vector<int> nearest;
    std::vector<double> distances;
    for (int l = 0; l < int(links.size()); ++l) {
        if (!tree.SearchANNNearPoint_FindKNearstPoint(links[l].vertex->m_Position, nearest,
                                                      distances, 2))
            break;
        for (int j = 0; j < 2; ++j) {
            const int p = nearest[j];
            if (p < 0) continue;
            if (match[p] < 0 || best[p] > distances[j]) {
                match[p] = l;
                best[p] = distances[j];
            }
        }
    }
    if (std::count(match.begin(), match.end(), -1) > 0) return false;
    for (int l : match) links[l].state = BoundaryLink::kWanted;
    return true;
}

void AddFacesOf(const CEdgeData* edge, std::vector<CTriangleData*>& order,
                std::unordered_set<CTriangleData*>& set) {
    if (edge == nullptr) return;
    for (CTriangleData* f : edge->m_FaceArray)
        if (set.insert(f).second) order.push_back(f);
}

// Collapses every run of unwanted links into the wanted link before it: the faces along the
// run's boundary edges are collected for deletion and every other face of the run's vertices
// moves onto the anchor. False when a walk would pass n + 1 steps (a loop without a wanted
// vertex).
bool CollapseRuns(std::vector<BoundaryLink>& links, std::vector<CTriangleData*>& doomed) {
    const int n = int(links.size());
    std::unordered_set<CTriangleData*> doomedSet;
    for (int l = 0; l < n; ++l) {
        if (links[l].state != BoundaryLink::kUnwanted) continue;
        int at = l, steps = 0;
        do {
            if (++steps > n + 1) return false;
            links[at].state = BoundaryLink::kCollapsed;
            AddFacesOf(links[at].prevEdge, doomed, doomedSet);
            at = links[at].prev;
        } while (links[at].state != BoundaryLink::kWanted);
        const int anchor = at;
        at = l;
        for (steps = 0; links[links[at].next].state != BoundaryLink::kWanted;) {
            if (++steps > n + 1) return false;
            AddFacesOf(links[at].nextEdge, doomed, doomedSet);
            at = links[at].next;
            links[at].state = BoundaryLink::kCollapsed;
        }
        CVertexData* target = links[anchor].vertex;
        for (steps = 0; at != anchor; at = links[at].prev) {
            if (++steps > n + 1) return false;
            CVertexData* v = links[at].vertex;
            for (CEdgeData* e : v->m_EdgeArray)
                for (CTriangleData* f : e->m_FaceArray) {
                    if (doomedSet.count(f)) continue;
                    for (int s = 0; s < f->GetNodeCount(); ++s)
                        if (f->m_Vertex[s] == v) {
                            f->m_Vertex[s] = target;
                            break;
                        }
                }
        }
    }
    return true;
}

// Takes the faces out of the mesh's face vector, frees them and the nodes no face keeps. The
// relations must be gone already.
void DeleteFaces(CSurfaceData* mesh, const std::unordered_set<CTriangleData*>& gone) {
    std::vector<CTriangleData*>& faces = mesh->m_FaceArray;
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](CTriangleData* f) { return gone.count(f) > 0; }),
                faces.end());
    for (CTriangleData* f : gone) delete f;
    m_DataSurfaceTool.RemoveUn_UsedNodeData(mesh);
}

// The loops of oriented links, each as its link indices in walking order.
std::vector<std::vector<int>> Loops(const std::vector<BoundaryLink>& links) {
    std::vector<std::vector<int>> loops;
    std::vector<bool> seen(links.size(), false);
    for (int start = 0; start < int(links.size()); ++start) {
        if (seen[size_t(start)]) continue;
        loops.emplace_back();
        for (int at = start; !seen[size_t(at)]; at = links[at].next) {
            seen[size_t(at)] = true;
            loops.back().push_back(at);
        }
    }
    return loops;
}

// How far apart the loop's sides lie: the largest distance from one of its vertices to the
// nearest vertex of the loop that is not its neighbour (for a loop of three, its longest edge).
double LoopWidth(const std::vector<BoundaryLink>& links, const std::vector<int>& loop) {
    const size_t n = loop.size();
    const auto at = [&](size_t i) -> const Vec3f& { return links[loop[i]].vertex->m_Position; };
    double width = 0;
    for (size_t i = 0; i < n; ++i) {
        double nearest =
            n > 3 ? std::numeric_limits<double>::max() : at(i).distance(at((i + 1) % n));
        for (size_t j = 0; j < n; ++j) {
            const size_t apart = std::min((i + n - j) % n, (j + n - i) % n);
            if (apart >= 2) nearest = std::min(nearest, double(at(i).distance(at(j))));
        }
        width = std::max(width, nearest);
    }
    return width;
}

// The piece of every node: faces joined through shared nodes make one piece.
std::unordered_map<const CVertexData*, int> PieceOfNodes(const CSurfaceData& mesh) {
    std::unordered_map<const CVertexData*, int> index;
    std::vector<int> root;
    const std::function<int(int)> find = [&](int i) {
        return root[size_t(i)] == i ? i : root[size_t(i)] = find(root[size_t(i)]);
    };
    for (const CTriangleData* f : mesh.m_FaceArray) {
        int first = -1;
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            const auto [it, added] = index.emplace(f->m_Vertex[k], int(root.size()));
            if (added) root.push_back(it->second);
            if (first < 0)
                first = find(it->second);
            else
                root[size_t(find(it->second))] = first;
        }
    }
    for (auto& [vertex, i] : index) i = find(i);
    return index;
}

// The loop's length around.
double LoopLength(const std::vector<BoundaryLink>& links, const std::vector<int>& loop) {
    double length = 0;
    for (int l : loop)
        length += links[l].vertex->m_Position.distance(links[links[l].next].vertex->m_Position);
    return length;
}

// Before the runs collapse, mends what no ring point reaches: a piece of the surface without
// one cannot close onto the pipes and goes; in a piece with one, a tiny hole's nodes merge and a
// narrow hole is filled by ear cutting. A wide hole stays, for the refusal. True, with the
// relations rebuilt, when the surface changed. `section`: the node's smallest section.
bool MendWhatNoRingPointReaches(CSurfaceData* mesh, const std::vector<BoundaryLink>& links,
                                double section) {
    const std::unordered_map<const CVertexData*, int> piece = PieceOfNodes(*mesh);
    std::unordered_set<int> reached;
    for (const BoundaryLink& link : links)
        if (link.state == BoundaryLink::kWanted) reached.insert(piece.at(link.vertex));
    std::vector<CEdgeData*> holes;
    std::unordered_map<CVertexData*, CVertexData*> merged;
    for (const std::vector<int>& loop : Loops(links)) {
        const bool ring = std::any_of(loop.begin(), loop.end(), [&](int l) {
            return links[l].state == BoundaryLink::kWanted;
        });
        if (ring || !reached.count(piece.at(links[loop[0]].vertex))) continue;
        if (LoopLength(links, loop) <= kTinyHoleShare * section)
            for (int l : loop) merged[links[l].vertex] = links[loop[0]].vertex;
        else if (LoopWidth(links, loop) <= kNarrowHoleShare * section)
            holes.push_back(links[loop[0]].nextEdge);
    }
    std::unordered_set<CTriangleData*> gone;
    for (CTriangleData* f : mesh->m_FaceArray)
        if (!reached.count(piece.at(f->m_Vertex[0]))) gone.insert(f);
    if (holes.empty() && merged.empty() && gone.empty()) return false;

    if (!holes.empty()) {
        mesh->UpdateHashTable();
        for (CEdgeData* e : holes) e->m_Flag = 0;
        GSList* filled = nullptr;
        // The holes are the mesher's, not the user's: the filler cuts on without asking.
        CDataProjectDFS_Algorithm().FillHolesThrough(holes, mesh, filled, false);
        g_slist_free(filled);
        mesh->HastableUpdataVector(nullptr);
    }
    m_DataSurfaceTool.RemoveAllRelation(mesh);
    for (CTriangleData* f : mesh->m_FaceArray) {
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            const auto to = merged.find(f->m_Vertex[k]);
            if (to != merged.end()) f->m_Vertex[k] = to->second;
        }
        // A face across the merged hole folds to a line.
        if (f->m_Vertex[0] == f->m_Vertex[1] || f->m_Vertex[1] == f->m_Vertex[2] ||
            f->m_Vertex[2] == f->m_Vertex[0])
            gone.insert(f);
    }
    DeleteFaces(mesh, gone);
    m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    return true;
}

// The channel node's disc data, or null when the index or the data is missing.
ChannelNode* NodeWithDiscs(int nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) return nullptr;
    ChannelNode& node = ChannelNodeTable[nodeIndex];
    if (node.ConnectorSurface == nullptr || node.ConnectorNodeIds == nullptr) return nullptr;
    return &node;
}

}  // namespace

CSurfaceData* PipeMeshBuilder::MergeCloseConnectorNodes(CSurfaceData* mesh) {
    if (mesh == nullptr) return nullptr;
    m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(mesh, edges);
    if (edges.empty()) {
        AfxMessageBox(L"No any edge at connector mesh error!!");
        return nullptr;
    }
    std::vector<double> lengths;
    lengths.reserve(edges.size());
    for (const CEdgeData* e : edges)
        lengths.push_back(e->m_Vertex[0]->m_Position.distance(e->m_Vertex[1]->m_Position));
    // A thousandth of the mean of the shortest tenth.
    const size_t k = edges.size() / 10 + 1;
    std::partial_sort(lengths.begin(), lengths.begin() + long(k), lengths.end());
    const double tolerance =
        std::accumulate(lengths.begin(), lengths.begin() + long(k), 0.0) / (double(k) * 1000.0);
    m_DataSurfaceTool.RemoveAllRelation(mesh);
    m_DataSurfaceTool.MergeToocloseNode(mesh, tolerance);
    m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    return mesh;
}

CSurfaceData* PipeMeshBuilder::MergeUnwantedBoundaryPoints(CSurfaceData* mesh, int nodeIndex) {
    std::string why;
    return channelmesh_internal::TrimConnectorBoundary(mesh, nodeIndex, why);
}

CSurfaceData* channelmesh_internal::TrimConnectorBoundary(CSurfaceData* mesh, int nodeIndex,
                                                          std::string& why) {
    const auto fail = [&why](const char* reason) -> CSurfaceData* {
        why = reason;
        return nullptr;
    };
    ChannelNode* node = NodeWithDiscs(nodeIndex);
    if (mesh == nullptr || node == nullptr) return fail("the node has no surface or end discs");
    std::vector<Vec3f> ringPoints;
    const std::vector<CVertexData*>& disc = node->ConnectorSurface->m_VertexArray;
    for (int id : *node->ConnectorNodeIds) {
        if (id < 0 || id >= int(disc.size())) return fail("its end discs are incomplete");
        ringPoints.push_back(disc[size_t(id)]->m_Position);
    }
    std::vector<BoundaryLink> links;
    // A second pass reads the boundary that the first one mended.
    for (int pass = 0; pass < 2; ++pass) {
        links = LinkBoundary(BoundaryEdges(mesh));
        if (!OrientLoops(links)) return fail("its surface's boundary is not made of simple loops");
        if (!MarkWantedLinks(links, ringPoints)) {
            AfxMessageBox(L"merge unwant boundary point error !! ");
            return fail("a pipe ring point has no boundary node of its surface near it");
        }
        if (pass == 1 || !MendWhatNoRingPointReaches(mesh, links, node->MinSectionSize)) break;
    }
    std::vector<CTriangleData*> doomed;
    if (!CollapseRuns(links, doomed))
        return fail("a boundary loop of its surface holds no pipe ring point");

    // The relations are stale after the moves: drop them before the faces go, so that no
    // edge or node is freed while a moved face still names it.
    m_DataSurfaceTool.RemoveAllRelation(mesh);
    DeleteFaces(mesh, std::unordered_set<CTriangleData*>(doomed.begin(), doomed.end()));
    return mesh;
}

CSurfaceData* PipeMeshBuilder::PasteConnectorMesh(CSurfaceData* mesh, int nodeIndex) {
    if (mesh == nullptr) {
        AfxMessageBox(L"input connector mesh is null, can't paste !!");
        return nullptr;
    }
    ChannelNode* node = NodeWithDiscs(nodeIndex);
    if (node == nullptr) return nullptr;
    CSurfaceData* discs = node->ConnectorSurface;
    // The boundary as the merge left it: relations are rebuilt first.
    m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    std::vector<CVertexData*> boundary;
    std::unordered_set<CVertexData*> seen;
    for (CEdgeData* e : BoundaryEdges(mesh))
        for (CVertexData* v : e->m_Vertex)
            if (seen.insert(v).second) boundary.push_back(v);
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(boundary, 1);

    std::vector<CVertexData*> map = discs->m_VertexArray;
    for (int p : *node->ConnectorNodeIds) {
        int nearest = -1;
        if (p < 0 || p >= int(map.size())) continue;
        const Vec3f& ringPoint = discs->m_VertexArray[size_t(p)]->m_Position;
        if (!tree.SearchANNNearPoint_FindKNearstPoint(ringPoint, nearest)) continue;
        CVertexData* taken = boundary[size_t(nearest)];
        map[size_t(p)] = taken;
        // The node that stands for the ring point sits on it: it was pinned on the connector's
        // CAD surface, which can pass a few hundredths of a millimetre beside the ring, and a
        // node that far off stays a node of its own beside the pipe's, the connector touching
        // the pipe without sharing its faces.
        if (taken->m_Position.distance(ringPoint) <= kSnapShare * node->MinSectionSize)
            taken->m_Position = ringPoint;
    }
    std::vector<CVertexData*> created;
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i] == discs->m_VertexArray[i]) {
            map[i] = new CVertexData(discs->m_VertexArray[i]->m_Position);
            created.push_back(map[i]);
        }
    const auto mapped = [&](const CVertexData* v) {
        const int64_t p = v->m_AttachData;
        return p >= 0 && p < int64_t(map.size()) ? map[size_t(p)] : nullptr;
    };
    for (CTriangleData* f : discs->m_FaceArray)
        m_DataSurfaceTool.AddFace_WithVertex(mapped(f->m_Vertex[0]), mapped(f->m_Vertex[1]),
                                             mapped(f->m_Vertex[2]), mesh);

    m_DataSurfaceTool.RemoveAllRelation(discs);
    m_DataSurfaceTool.DeleteMeshData(discs);
    node->ConnectorNodeIds->clear();

    mesh->HastableUpdataVector(nullptr);
    // Copies that no pasted face took (a disc face refused for a repeated corner).
    const std::unordered_set<CVertexData*> used(mesh->m_VertexArray.begin(),
                                                mesh->m_VertexArray.end());
    for (CVertexData* v : created)
        if (!used.count(v)) delete v;
    m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    return mesh;
}
