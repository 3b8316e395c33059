// Junction stitching to rings: a variant-1 junction connector's surface becomes its volume
// mesh. Each pipe opening is closed by a layered disc capped with pyramids and tetrahedra that
// point into the connector, the space left inside is meshed with tetrahedra, and where the
// pipe is thinner than the connector a short ring of hexahedra and prisms joins the disc to a
// copy of the pipe's end rings.
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "channelmesh/internal/ConnectorCore.h"
#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/DataModel.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"
#include "trellis/OwnedMeshes.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"

namespace {

// Apexes stand off their base by this share of its size: the pyramids' by a quarter, the cap
// tetrahedra's by a half, with no practical limit.
constexpr double kPyramidApexScale = 0.25;
constexpr double kTetrahedronApexScale = 0.5;
constexpr double kNoApexLimit = 1e60;
constexpr double kGradation = 1.05;

void LogStitch(const std::string& text) { WriteLogToFCPFromView(CString::FromUtf8(text)); }

// Logs that node `node` gets no cells and keeps `why` for the job's warning.
void Refuse(int node, const std::string& why) {
    LogStitch("Junction stitching: node " + std::to_string(node) + ": " + why +
              "; connector left without cells");
    // A face missing from the shell, noted before, is the cause to name.
    std::string& kept = ChannelNodeTable[node].NoCellsWhy;
    if (kept.empty()) kept = why;
}

// "1 edge", "2 edges": a count with its noun.
std::string Counted(int n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A point as the job's messages show one.
std::string Shown(const Vec3f& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.4g, %.4g, %.4g)", p.x, p.y, p.z);
    return text;
}

// Why the tetrahedral mesher refused the closed surface of a core: an edge not shared by two
// faces, else two faces that cross, else the mesher's own refusal. Leaves no relations.
std::string WhyCoreRefused(CSurfaceData& surface) {
    CSurfaceImplement tool;
    tool.BuildRelationship(true, &surface, false);
    std::vector<CEdgeData*> edges;
    tool.Surface_Edge_Array(&surface, edges);
    std::string why;
    int open = 0;
    for (const CEdgeData* e : edges)
        if (e->m_FaceArray.size() != 2 && open++ == 0)
            why = Shown((e->m_Vertex[0]->m_Position + e->m_Vertex[1]->m_Position) * 0.5);
    if (open > 0) {
        why = "its core's surface has " + Counted(open, "edge") +
              " not shared by two faces, the first at " + why;
    } else if (CDataProjectCheckSurfaceSituation().CheckSurfaceSituation_IntersectionMain(
                   &surface)) {
        for (const CTriangleData* f : surface.m_FaceArray)
            if (f->m_AttachData == 1) {
                const Vec3f g = (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position +
                                 f->m_Vertex[2]->m_Position) /
                                3.0;
                why = "its core's surface crosses itself near " + Shown(g);
                break;
            }
    }
    if (why.empty()) why = "the tetrahedral mesher refused its core";
    tool.RemoveAllRelation(&surface);
    return why;
}

using SolidPtr = SolidDataPtr;

// Releases the boundary loops on every exit path.
struct LoopsGuard {
    std::vector<Boundary_Loop_Verex> loops;
    ~LoopsGuard() {
        for (Boundary_Loop_Verex& loop : loops) loop.Destroy();
    }
};

// The working solid with one mark per node: 0 for a node whose mesher copy it takes over.
struct Working {
    SolidPtr solid;
    std::vector<int> marks;
    /// Disc triangles that bound the core as they are (one layer), in the walk's order.
    std::vector<std::array<int, 3>> flatCaps;

    std::vector<Vec3f>& Nodes() { return *solid->m_VertexDataVector; }
    int AddNode(const Vec3f& p, int mark) {
        Nodes().push_back(p);
        marks.push_back(mark);
        return static_cast<int>(Nodes().size()) - 1;
    }
};

// The pipe end a loop closes onto.
struct PipeEnd {
    int line = -1;
    int end = -1;
};

// The cells are made in the order the disc is walked, which makes them right-handed; they are
// stored in the cell tables' order. Hexahedra keep their two faces swapped (the pipe's far
// face first), like the ring hexahedra, for FlipHexahedraOrientation to set right.
void AddPyramid(CSolidDataNew& solid, const int (&n)[5]) {
    CPyramidDataNew cell;
    const int order[5] = {0, 3, 2, 1, 4};
    for (int i = 0; i < 5; ++i) cell.m_PyramidNodeIndex[i] = n[order[i]];
    solid.m_PyramidDataVector->push_back(cell);
}

void AddTetrahedron(CSolidDataNew& solid, const int (&n)[4]) {
    CTetrahedralDataNew cell;
    const int order[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) cell.m_NodeIndex[i] = n[order[i]];
    solid.m_TetrahedralDataVector->push_back(cell);
}

void AddPrism(CSolidDataNew& solid, const int (&n)[6]) {
    CPrismDataNew cell;
    const int order[6] = {0, 2, 1, 3, 5, 4};
    for (int i = 0; i < 6; ++i) cell.m_NodeIndex[i] = n[order[i]];
    solid.m_PrismDataVector->push_back(cell);
}

// `disc` the near face, `copy` the far one, both right-handed about the pipe side.
void AddHexahedron(CSolidDataNew& solid, const int (&disc)[4], const int (&copy)[4]) {
    CHexahedralDataNew cell;
    for (int i = 0; i < 4; ++i) {
        cell.m_NodeIndex[i] = copy[i];
        cell.m_NodeIndex[4 + i] = disc[i];
    }
    solid.m_HexahedralDataVector->push_back(cell);
}

// The mean of the loop's vertices.
Vec3f LoopCentroid(const Boundary_Loop_Verex& loop) {
    const int n = loop.Vertex_Num();
    Vec3f g;
    for (int q = 1; q <= n; ++q) g += loop.GetVertex(q)->m_Position;
    return g / n;
}

// The joined end of the node whose trim point is nearest `centroid`.
bool NearestPipeEnd(ANNKdTree_Vexel_Base& tree, const std::vector<PipeEnd>& ends,
                    const Vec3f& centroid, PipeEnd& end) {
    int nearest = -1;
    if (!tree.SearchANNNearPoint_FindKNearstPoint(centroid, nearest) || nearest < 0 ||
        static_cast<size_t>(nearest) >= ends.size())
        return false;
    end = ends[static_cast<size_t>(nearest)];
    return true;
}

// Appends the copy of the thin pipe's ring nodes, ordered like the disc: copy position q of
// layer k takes ring entry j + k P of the ring position j nearest disc node q; the centre
// last. Returns the first copy node, or -1 (logged) when the ring list does not fit.
int AppendRingCopy(Working& work, const std::vector<int>* ring, int line, int first, int n,
                   int layers, int positions, double radius, int nodeIndex) {
    const CSolidDataNew* pipes = SolidMeshUnderConstruction;
    const size_t needed = static_cast<size_t>(layers * positions + 1);
    if (ring == nullptr || ring->size() < needed || pipes == nullptr ||
        pipes->m_VertexDataVector == nullptr) {
        Refuse(nodeIndex, "line " + std::to_string(line) + " has no end ring to join");
        return -1;
    }
    if (n != positions) {
        Refuse(nodeIndex, "its opening onto line " + std::to_string(line) + " has " +
                              std::to_string(n) + " nodes where the line's end ring has " +
                              std::to_string(positions));
        return -1;
    }
    const std::vector<Vec3f>& nodes = *pipes->m_VertexDataVector;
    for (size_t i = 0; i < needed; ++i)
        if ((*ring)[i] < 0 || static_cast<size_t>((*ring)[i]) >= nodes.size()) {
            Refuse(nodeIndex, "the end ring of line " + std::to_string(line) + " names node " +
                                  std::to_string((*ring)[i]) + " outside the solid");
            return -1;
        }
    const auto ringNode = [&](int slot) { return nodes[static_cast<size_t>((*ring)[slot])]; };
    const Vec3f o = ringNode(layers * positions);
    std::vector<Vec3f> widened;
    for (int j = 0; j < positions; ++j) {
        Vec3f u = ringNode(j) - o;
        const double length = u.length();
        if (length > 0.0) u = u * (1.0 / length);
        widened.push_back(o + u * radius);
    }
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(widened, 30);
    std::vector<int> nearest(static_cast<size_t>(n), 0);
    for (int q = 0; q < n; ++q)
        tree.SearchANNNearPoint_FindKNearstPoint(work.Nodes()[static_cast<size_t>(first + q)],
                                                 nearest[static_cast<size_t>(q)]);
    const int start = static_cast<int>(work.Nodes().size());
    for (int k = 0; k < layers; ++k)
        for (int q = 0; q < n; ++q)
            work.AddNode(ringNode(nearest[static_cast<size_t>(q)] + k * positions), -1);
    work.AddNode(o, -1);
    return start;
}

// Closes one opening: disc, apexes and cap cells, and for a thin pipe the ring copy with its
// hexahedra and prisms. The mend here: every disc node and the centre are claimed (mark 0),
// not only layer 0, so the mesher's copies of them do not become second nodes.
bool CloseOpening(Working& work, const Boundary_Loop_Verex& loop, const Vec3f& nodePosition,
                  const PipeEnd* thinEnd, double nodeRadius, int layers, int positions,
                  int nodeIndex) {
    CSolidDataNew& solid = *work.solid;
    const int n = loop.Vertex_Num();
    const int L = layers;
    const Vec3f g = LoopCentroid(loop);

    const int F = static_cast<int>(work.Nodes().size());
    for (int k = 0; k < L; ++k)
        for (int q = 0; q < n; ++q) {
            const Vec3f v = loop.GetVertex(q + 1)->m_Position;
            work.AddNode(v + (g - v) * (static_cast<double>(k) / L), 0);
        }
    for (int q = 0; q < n; ++q) loop.GetVertex(q + 1)->m_AttachData = F + q;
    const int centre = work.AddNode(g, 0);
    // With one layer the disc's triangles span the whole opening: tetrahedra standing on them
    // reach across the connector into the next opening's, so they bound the core flat.
    const bool flat = L == 1;
    const int apexBase = static_cast<int>(work.Nodes().size());
    if (!flat)
        for (int i = 0; i < n * L; ++i) work.AddNode(g, 0);

    int W = -1;
    if (thinEnd) {
        const std::shared_ptr<std::vector<int>>& ring =
            WorkingVolumeLineTable[thinEnd->line].EndRingNodeIds[thinEnd->end];
        W = AppendRingCopy(work, ring.get(), thinEnd->line, F, n, L, positions, nodeRadius,
                           nodeIndex);
        if (W < 0) return false;
    }
    const auto D = [&](int k, int x) { return F + x + k * n; };
    const auto C = [&](int k, int x) { return W + x + k * n; };
    const auto at = [&](int index) { return work.Nodes()[static_cast<size_t>(index)]; };

    // Walk the loop so that the disc's right-hand normal points towards the node.
    const Vec3f a = at(F + 1) - at(F), b = at(F + n) - at(F);
    const bool backwards = AngleOf2Vector(a.cross(b), at(F) - nodePosition, false) < 1.5707963;
    const auto pair = [&](int q, int& cur, int& other) {
        cur = backwards ? (q + 1) % n : q;
        other = backwards ? q : (q + 1) % n;
    };

    int apex = apexBase;
    for (int q = 0; q < n; ++q) {
        int cur = 0, other = 0;
        pair(q, cur, other);
        for (int k = 0; k + 1 < L; ++k) {
            const int base[4] = {D(k, cur), D(k, other), D(k + 1, other), D(k + 1, cur)};
            Vec3f& tip = work.Nodes()[static_cast<size_t>(apex)];
            channelmesh_internal::CalcPyramidApexOnQuad(at(base[0]), at(base[1]), at(base[2]),
                                                        at(base[3]), tip, nodePosition,
                                                        kPyramidApexScale, kNoApexLimit);
            AddPyramid(solid, {base[0], base[1], base[2], base[3], apex++});
            if (thinEnd)
                AddHexahedron(solid, base,
                              {C(k, cur), C(k, other), C(k + 1, other), C(k + 1, cur)});
        }
    }
    for (int q = 0; q < n; ++q) {
        int cur = 0, other = 0;
        pair(q, cur, other);
        const int p0 = D(L - 1, cur), p1 = D(L - 1, other);
        if (flat) {
            work.flatCaps.push_back({p0, p1, centre});
        } else {
            Vec3f& tip = work.Nodes()[static_cast<size_t>(apex)];
            channelmesh_internal::CalcPyramidApexOnTriangle(at(p0), at(p1), at(centre), tip,
                                                            kTetrahedronApexScale, kNoApexLimit);
            AddTetrahedron(solid, {p0, p1, centre, apex++});
        }
        if (thinEnd) AddPrism(solid, {C(L - 1, cur), C(L - 1, other), W + n * L, p0, p1, centre});
    }
    return true;
}

// Closes the surface over the caps: every node that has no surface vertex gets one, each cap
// cell's faces towards the core become triangles, and vertices left without a face go.
void CloseSurfaceOverCaps(CSurfaceData& surface, const Working& work) {
    const std::vector<Vec3f>& nodes = *work.solid->m_VertexDataVector;
    std::vector<CVertexData*> vertexOf(nodes.size(), nullptr);
    for (CVertexData* v : surface.m_VertexArray)
        if (v->m_AttachData >= 0 && static_cast<size_t>(v->m_AttachData) < nodes.size())
            vertexOf[static_cast<size_t>(v->m_AttachData)] = v;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!vertexOf[i]) {
            vertexOf[i] = new CVertexData(nodes[i]);
            surface.m_VertexArray.push_back(vertexOf[i]);
        }
    const auto addFace = [&](int p, int q, int r) {
        auto* face = new CTriangleData();
        face->m_Vertex[0] = vertexOf[static_cast<size_t>(p)];
        face->m_Vertex[1] = vertexOf[static_cast<size_t>(q)];
        face->m_Vertex[2] = vertexOf[static_cast<size_t>(r)];
        surface.m_FaceArray.push_back(face);
    };
    // The cells are stored in table order; the triangles follow the walk's order (base corner
    // i to i + 1, then the apex), which the stored order reverses.
    for (const CPyramidDataNew& cell : *work.solid->m_PyramidDataVector) {
        const int32_t* s = cell.m_PyramidNodeIndex;
        const int base[4] = {s[0], s[3], s[2], s[1]};
        for (int i = 0; i < 4; ++i) addFace(base[i], base[(i + 1) % 4], s[4]);
    }
    for (const CTetrahedralDataNew& cell : *work.solid->m_TetrahedralDataVector) {
        const int32_t* s = cell.m_NodeIndex;
        const int base[3] = {s[0], s[2], s[1]};
        for (int i = 0; i < 3; ++i) addFace(base[i], base[(i + 1) % 3], s[3]);
    }
    // A flat cap faces the core the way a cap tetrahedron's side faces do.
    for (const std::array<int, 3>& cap : work.flatCaps) addFace(cap[0], cap[1], cap[2]);
    surface.UpdateHashTable();
    CSurfaceImplement tool;
    tool.BuildRelationship(true, &surface, false);
    std::vector<CVertexData*> kept;
    std::vector<CVertexData*> unused;
    for (CVertexData* v : surface.m_VertexArray)
        (v->m_EdgeArray.empty() ? unused : kept).push_back(v);
    tool.RemoveAllRelation(&surface);
    for (CVertexData* v : unused) delete v;
    surface.m_VertexArray = kept;
    surface.UpdateHashTable(nullptr);
    surface.HastableUpdataVector(nullptr);
}

// Takes the mesher's result into the working solid: each marked node claims its nearest result
// node, the others are appended, then the result's cells follow, renumbered.
void MergeCoreResult(Working& work, const CSolidDataNew& result) {
    if (!result.m_VertexDataVector) return;
    const std::vector<Vec3f>& points = *result.m_VertexDataVector;
    std::vector<int> map(points.size(), -1);
    {
        ANNKdTree_Vexel_Base tree;
        tree.CreateANNKdTree(points, 30);
        for (size_t i = 0; i < work.marks.size(); ++i) {
            int nearest = -1;
            if (work.marks[i] == 0 &&
                tree.SearchANNNearPoint_FindKNearstPoint(work.Nodes()[i], nearest) &&
                nearest >= 0 && static_cast<size_t>(nearest) < map.size())
                map[static_cast<size_t>(nearest)] = static_cast<int>(i);
        }
    }
    for (size_t p = 0; p < points.size(); ++p)
        if (map[p] < 0) map[p] = work.AddNode(points[p], -1);
    const auto append = [&](const auto* from, auto* to) {
        if (!from) return;
        for (const auto& cell : *from) {
            typename std::decay_t<decltype(*to)>::value_type copy;
            copy.m_Type = cell.m_Type;
            for (int k = 0; k < cell.GetNodeCount(); ++k)
                copy.GetNodeIndices()[k] = map[static_cast<size_t>(cell.GetNodeIndices()[k])];
            to->push_back(copy);
        }
    };
    append(result.m_TetrahedralDataVector, work.solid->m_TetrahedralDataVector);
    append(result.m_PyramidDataVector, work.solid->m_PyramidDataVector);
    append(result.m_PrismDataVector, work.solid->m_PrismDataVector);
}

}  // namespace

CSolidDataNew* PipeMeshBuilder::StitchJunctionToRings(CSurfaceData* surface, const int& nodeIndex) {
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    if (surface == nullptr) return nullptr;
    const double R = node.MaxSectionSize;
    const int L = LayerCount, P = RingCutNumber;

    LoopsGuard loops;
    FindAllBoundaryVertexLoop(loops.loops, surface, false);
    InitCSurfaceData_Vertex_AttachData(surface, -1);
    Working work;
    work.solid.reset(InitialSolidDataNew(-1));

    std::vector<PipeEnd> ends;
    std::vector<Vec3f> trimPoints;
    for (const int code : node.JoinedEnds) {
        const VolumeLines_Vexel& line = WorkingVolumeLineTable[code / 2];
        ends.push_back({code / 2, code % 2});
        trimPoints.push_back(line.TrimPoints[code % 2]);
    }
    ANNKdTree_Vexel_Base endTree;
    endTree.CreateANNKdTree(trimPoints, 30);

    int openings = 0;
    for (const Boundary_Loop_Verex& loop : loops.loops) openings += loop.Vertex_Num() >= 3 ? 1 : 0;
    for (const Boundary_Loop_Verex& loop : loops.loops) {
        // A loop of fewer than three vertices bounds nothing to close.
        if (loop.Vertex_Num() < 3) continue;
        PipeEnd end;
        if (!NearestPipeEnd(endTree, ends, LoopCentroid(loop), end)) {
            Refuse(nodeIndex, "an opening of its shell is near no pipe end");
            return nullptr;
        }
        const bool thin = R > WorkingVolumeLineTable[end.line].SectionSize[end.end];
        if (!CloseOpening(work, loop, node.Position, thin ? &end : nullptr, R, L, P, nodeIndex)) {
            // Openings merged or lost in the shell explain a count that does not fit.
            if (openings != static_cast<int>(ends.size()))
                ChannelNodeTable[nodeIndex].NoCellsWhy =
                    "its shell has " + Counted(openings, "opening") + " for " +
                    std::to_string(ends.size()) + " pipe ends; " +
                    ChannelNodeTable[nodeIndex].NoCellsWhy;
            return nullptr;
        }
    }

    CloseSurfaceOverCaps(*surface, work);
    const channelmesh_internal::ConnectorTetMesher mesher =
        channelmesh_internal::CurrentConnectorTetMesher();
    SolidPtr core(mesher(surface, kGradation, false));
    if (!core) core.reset(mesher(surface, kGradation, false));
    if (!core) {
        Refuse(nodeIndex, WhyCoreRefused(*surface));
        return nullptr;
    }
    MergeCoreResult(work, *core);
    // Used counts in step with the vectors, so the solid can be checked or written on its own.
    CSolidDataNew& solid = *work.solid;
    solid.m_VertexDataVectorCount = static_cast<int32_t>(solid.m_VertexDataVector->size());
    solid.m_HexahedralCount = static_cast<int32_t>(solid.m_HexahedralDataVector->size());
    solid.m_PrismCount = static_cast<int32_t>(solid.m_PrismDataVector->size());
    solid.m_PyramidCount = static_cast<int32_t>(solid.m_PyramidDataVector->size());
    solid.m_TetrahedralCount = static_cast<int32_t>(solid.m_TetrahedralDataVector->size());
    return work.solid.release();
}
