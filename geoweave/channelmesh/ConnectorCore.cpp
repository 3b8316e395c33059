// Connector tetrahedral cores: the closed boundary left inside a connector's prism layers is
// meshed with tetrahedra that reuse its existing nodes, and the kd-tree over Open CASCADE
// points the connector and runner stages share.
#include "channelmesh/internal/ConnectorCore.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "mfc/AfxHost.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"

namespace channelmesh_internal {

namespace {

ConnectorTetMesher currentMesher = &ExecuteTetMesh_2;

}  // namespace

ConnectorTetMesher CurrentConnectorTetMesher() { return currentMesher; }

ConnectorTetMesherScope::ConnectorTetMesherScope(ConnectorTetMesher mesher)
    : m_previous(currentMesher) {
    currentMesher = mesher;
}

ConnectorTetMesherScope::~ConnectorTetMesherScope() { currentMesher = m_previous; }

std::vector<std::array<int, 3>> MirrorFanPositions(int n, int apex) {
    std::vector<std::array<int, 3>> fan;
    if (n < 3 || apex < 1 || apex > n) return fan;
    // Walk from the apex onwards; each step's triangle takes the next two loop positions.
    int j = apex % n;
    while ((j + 1) % n != apex - 1) {
        const int a = j + 1;
        j = a % n;
        fan.push_back({apex, a, j + 1});
    }
    return fan;
}

void CreateANNKdTree(ANNKdTree_Vexel_Base& tree, const std::vector<gp_Pnt>& points, int k) {
    std::vector<Vec3f> coordinates;
    coordinates.reserve(points.size());
    for (const gp_Pnt& p : points) coordinates.emplace_back(p.X(), p.Y(), p.Z());
    tree.CreateANNKdTree(coordinates, k);
}

}  // namespace channelmesh_internal

namespace {

// Matches back closer than this fraction of the core's box diagonal count as the same node:
// the mesher keeps the boundary, so every boundary node has an exact copy.
constexpr double kMatchFraction = 1e-9;

// One line in the host's log.
void LogCore(const std::string& text) { WriteLogToFCPFromView(CString::FromUtf8(text)); }

// Frees the working surface with its faces and vertices on every exit path.
struct SurfaceGuard {
    CSurfaceData* surface = new CSurfaceData();
    ~SurfaceGuard() { DeleteCsurfaceData(surface, true, true); }
};

// Frees a mesher result on every exit path.
struct ResultGuard {
    CSolidDataNew* solid = nullptr;
    ~ResultGuard() { DeleteSolidDataNew(solid, true); }
};

// Whether the list can bound a core of the solid; says why not (see the header).
bool CoreListUsable(const std::vector<int>& triangles) {
    if (triangles.empty()) return false;
    if (triangles.size() % 3 != 0) {
        AfxMessageBox(L"center tri mesh not correct error~");
        return false;
    }
    const CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector || !solid->m_TetrahedralDataVector) return false;
    const int nodes = static_cast<int>(solid->m_VertexDataVector->size());
    for (const int index : triangles)
        if (index < 0 || index >= nodes) {
            LogCore("Connector core refused: node " + std::to_string(index) + " outside the " +
                    std::to_string(nodes) + " nodes of the solid");
            return false;
        }
    return true;
}

// The stand-alone surface of the list: one vertex per distinct node (coordinates copied),
// one triangle per triple in list order. `firstSeen` receives the distinct nodes in the order
// met.
void BuildCoreSurface(const std::vector<int>& triangles, CSurfaceData& surface,
                      std::vector<int>& firstSeen) {
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    std::unordered_map<int, CVertexData*> vertexOf;
    surface.m_FaceArray.reserve(triangles.size() / 3);
    for (size_t t = 0; t < triangles.size(); t += 3) {
        auto* face = new CTriangleData();
        for (int c = 0; c < 3; ++c) {
            const int index = triangles[t + c];
            CVertexData*& vertex = vertexOf[index];
            if (!vertex) {
                vertex = new CVertexData(nodes[static_cast<size_t>(index)]);
                surface.m_VertexArray.push_back(vertex);
                firstSeen.push_back(index);
            }
            face->m_Vertex[c] = vertex;
        }
        surface.m_FaceArray.push_back(face);
    }
    surface.UpdateHashTable();
}

// With exactly one open loop, the fan from the loop vertex nearest `reference` (a later
// position wins a tie) closes it.
void CloseSingleLoop(CSurfaceData& surface, const Vec3f& reference) {
    std::vector<Boundary_Loop_Verex> loops;
    FindAllBoundaryVertexLoop(loops, &surface, true);
    if (loops.size() == 1) {
        const Boundary_Loop_Verex& loop = loops.front();
        const int n = loop.Vertex_Num();
        int apex = 1;
        double best = loop.GetVertex(1)->m_Position.distanceSquared(reference);
        for (int position = 2; position <= n; ++position) {
            const double d = loop.GetVertex(position)->m_Position.distanceSquared(reference);
            if (d <= best) best = d, apex = position;
        }
        for (const std::array<int, 3>& corners :
             channelmesh_internal::MirrorFanPositions(n, apex)) {
            auto* face = new CTriangleData();
            for (int c = 0; c < 3; ++c) face->m_Vertex[c] = loop.GetVertex(corners[c]);
            surface.m_FaceArray.push_back(face);
        }
        surface.UpdateHashTable();
    }
    for (Boundary_Loop_Verex& loop : loops) loop.Destroy();
}

// The first mesh of up to `tries` runs; the third run accepts a boundary step answering 1.
CSolidDataNew* MeshCore(CSurfaceData& surface, int tries) {
    const channelmesh_internal::ConnectorTetMesher mesher =
        channelmesh_internal::CurrentConnectorTetMesher();
    std::string reason;
    for (int run = 0; run < tries; ++run) {
        if (CSolidDataNew* result = mesher(&surface, 1.05, run == 2)) return result;
        CLattixTools::GetLastLattixError(&reason);
    }
    if (!reason.empty()) LogCore("Connector core: the tetrahedral mesher refused it: " + reason);
    return nullptr;
}

// The diagonal of the box of the solid's nodes `indices`.
double BoxDiagonal(const std::vector<int>& indices) {
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    Vec3f lo = nodes[static_cast<size_t>(indices.front())], hi = lo;
    for (const int index : indices) {
        const Vec3f& p = nodes[static_cast<size_t>(index)];
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    return hi.distance(lo);
}

// Result node -> solid node for every boundary node, or false (logged) when one has no
// exact copy among the result's nodes.
bool MatchBoundaryNodes(const std::vector<Vec3f>& resultNodes, const std::vector<int>& firstSeen,
                        std::vector<int>& nodeMap) {
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    nodeMap.assign(resultNodes.size(), -1);
    const double tolerance = kMatchFraction * BoxDiagonal(firstSeen);
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(resultNodes, 30);
    for (const int g : firstSeen) {
        int nearest = -1;
        double squared = 0.0;
        const Vec3f& p = nodes[static_cast<size_t>(g)];
        if (!tree.SearchANNNearPoint_FindKNearstPoint(p, nearest, squared) ||
            std::sqrt(squared) > tolerance) {
            LogCore("Connector core not appended: boundary node " + std::to_string(g) +
                    " has no mesher node within " + std::to_string(tolerance) + " (nearest at " +
                    (nearest < 0 ? std::string("none") : std::to_string(std::sqrt(squared))) + ")");
            return false;
        }
        nodeMap[static_cast<size_t>(nearest)] = g;
    }
    return true;
}

// Appends the result's interior nodes and its tetrahedra through the node map.
bool AppendCoreResult(const CSolidDataNew& result, const std::vector<int>& firstSeen) {
    if (!result.m_VertexDataVector || !result.m_TetrahedralDataVector) return false;
    const std::vector<Vec3f>& resultNodes = *result.m_VertexDataVector;
    std::vector<int> nodeMap;
    if (!MatchBoundaryNodes(resultNodes, firstSeen, nodeMap)) return false;
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    for (size_t i = 0; i < resultNodes.size(); ++i)
        if (nodeMap[i] < 0) {
            nodeMap[i] = static_cast<int>(nodes.size());
            nodes.push_back(resultNodes[i]);
        }
    const size_t cells = result.m_TetrahedralDataVector->size();
    std::vector<CTetrahedralDataNew>& tetrahedra = *solid.m_TetrahedralDataVector;
    tetrahedra.reserve(tetrahedra.size() + cells);
    for (size_t c = 0; c < cells; ++c) {
        const CTetrahedralDataNew& from = (*result.m_TetrahedralDataVector)[c];
        CTetrahedralDataNew cell;
        cell.m_Type = from.m_Type;
        for (int j = 0; j < 4; ++j)
            cell.m_NodeIndex[j] = nodeMap[static_cast<size_t>(from.m_NodeIndex[j])];
        tetrahedra.push_back(std::move(cell));
    }
    solid.m_TetrahedralCount = static_cast<int32_t>(tetrahedra.size());
    solid.m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    return true;
}

// Both core operations: surface, optional loop closing, meshing, appending.
bool FillConnectorCore(const std::vector<int>& triangles, const Vec3f* reference, int tries) {
    if (!CoreListUsable(triangles)) return false;
    SurfaceGuard work;
    std::vector<int> firstSeen;
    BuildCoreSurface(triangles, *work.surface, firstSeen);
    if (reference) CloseSingleLoop(*work.surface, *reference);
    ResultGuard result;
    result.solid = MeshCore(*work.surface, tries);
    return result.solid && AppendCoreResult(*result.solid, firstSeen);
}

}  // namespace

bool PipeMeshBuilder::TetMeshConnectorCore(const std::vector<int>& triangles) {
    return FillConnectorCore(triangles, nullptr, 2);
}

bool PipeMeshBuilder::TetMeshMirrorConnectorCore(const std::vector<int>& triangles,
                                                 const Vec3f& reference,
                                                 const bool& fillSingleLoop) {
    return FillConnectorCore(triangles, fillSingleLoop ? &reference : nullptr, 3);
}
