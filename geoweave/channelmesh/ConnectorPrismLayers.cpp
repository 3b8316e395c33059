// Connector prism layers: a connector's surface mesh becomes the outer shell of its volume
// mesh, one prism per face and layer gap, the inner layers on spheres about the channel node
// and the boundary on the nodes the ring stitching shares.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"
#include "trellis/RightHandedCells.h"

namespace {

// One line in the host's log.
void LogLayers(const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Connector prism layers refused: " + text));
}

// Whether the solid, the surface and the lists can take the layers; logs why not.
bool LayerInputUsable(const CSurfaceData* surface, const std::vector<int>& boundary,
                      const std::vector<Vec3f>& points, size_t lists, int layerCount, int base,
                      int stride) {
    const CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector || !solid->m_PrismDataVector) return false;
    if (!surface) return LogLayers("no surface"), false;
    if (lists < static_cast<size_t>(layerCount))
        return LogLayers(std::to_string(lists) + " layer lists for " + std::to_string(layerCount) +
                         " layers"),
               false;
    const std::unordered_set<const CVertexData*> vertices(surface->m_VertexArray.begin(),
                                                          surface->m_VertexArray.end());
    for (const CTriangleData* face : surface->m_FaceArray) {
        if (!face->m_bTriangle) return LogLayers("the surface has a quadrangle"), false;
        for (int c = 0; c < 3; ++c)
            if (!vertices.count(face->m_Vertex[c]))
                return LogLayers("a face names a vertex the surface does not hold"), false;
    }
    const long long nodes = static_cast<long long>(solid->m_VertexDataVector->size());
    for (const int b : boundary) {
        if (b < 0 || static_cast<size_t>(b) >= points.size())
            return LogLayers("boundary point " + std::to_string(b) + " outside the " +
                             std::to_string(points.size()) + " points"),
                   false;
        const long long first = static_cast<long long>(base) + b,
                        last = first + static_cast<long long>(layerCount - 1) * stride;
        if (std::min(first, last) < 0 || std::max(first, last) >= nodes)
            return LogLayers("the nodes of boundary point " + std::to_string(b) +
                             " lie outside the " + std::to_string(nodes) + " nodes of the solid"),
                   false;
    }
    return true;
}

// Every vertex's attach word -1, then the vertex nearest each boundary point b takes
// base + b. False (logged) when two boundary points find one vertex: that vertex would stand
// for both, and the inner count would leave unset nodes.
bool AttachBoundaryVertices(CSurfaceData& surface, const std::vector<int>& boundary,
                            const std::vector<Vec3f>& points, int base) {
    std::vector<Vec3f> positions;
    positions.reserve(surface.m_VertexArray.size());
    for (CVertexData* vertex : surface.m_VertexArray) {
        positions.push_back(vertex->m_Position);
        vertex->m_AttachData = -1;
    }
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(positions, 30);
    std::unordered_map<int, int> claimedBy;  // vertex position -> boundary point
    for (const int b : boundary) {
        int nearest = -1;
        if (!tree.SearchANNNearPoint_FindKNearstPoint(points[static_cast<size_t>(b)], nearest))
            return LogLayers("boundary point " + std::to_string(b) + " but no surface vertex"),
                   false;
        const auto claimed = claimedBy.emplace(nearest, b);
        if (!claimed.second)
            return LogLayers("boundary points " + std::to_string(claimed.first->second) + " and " +
                             std::to_string(b) + " are both nearest surface vertex " +
                             std::to_string(nearest)),
                   false;
        surface.m_VertexArray[static_cast<size_t>(nearest)]->m_AttachData = base + b;
    }
    return true;
}

// The layer nodes of the surface's vertices: node of vertex v in layer k is its attach word +
// k * stride[v].
struct VertexLayers {
    std::unordered_map<const CVertexData*, int> stride;
    int At(const CVertexData* vertex, int k) const {
        return static_cast<int>(vertex->m_AttachData) + k * stride.at(vertex);
    }
};

}  // namespace

bool PipeMeshBuilder::AppendConnectorPrismLayers(CSurfaceData* surface, const int& nodeIndex,
                                                 const std::vector<int>& boundary,
                                                 const std::vector<Vec3f>& points, const int& base,
                                                 const int& stride,
                                                 std::vector<std::vector<int>>& layers) {
    const int L = LayerCount;
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    if (!LayerInputUsable(surface, boundary, points, layers.size(), L, base, stride)) return false;
    if (!AttachBoundaryVertices(*surface, boundary, points, base)) return false;

    // 1. Inner vertex j gets node M + j + k * n in layer k, on the sphere of radius
    // SectionRadiusSteps[k] * R about the node.
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    const int n = static_cast<int>(surface->m_VertexArray.size() - boundary.size());
    const int M = static_cast<int>(solid.m_VertexDataVector->size());
    const Vec3f P = node.Position;
    const double R = node.MaxSectionSize;
    std::vector<Vec3f> buffer(static_cast<size_t>(n) * L);
    VertexLayers vertexLayers;
    int j = 0;
    for (CVertexData* vertex : surface->m_VertexArray) {
        if (vertex->m_AttachData != -1) {
            vertexLayers.stride[vertex] = stride;
            continue;
        }
        Vec3f d = vertex->m_Position - P;
        if (d.normalize() == 0.0)
            return LogLayers("a surface vertex lies at the channel node"), false;
        for (int k = 0; k < L; ++k)
            buffer[static_cast<size_t>(j + k * n)] = P + d * (SectionRadiusSteps[k] * R);
        vertexLayers.stride[vertex] = n;
        vertex->m_AttachData = M + j++;
    }

    // 2. One orientation for all: the outer-layer triangle comes first unless the first face's
    // normal points away from the node. Either way the prism is right-handed, so it is stored
    // in the tables' order.
    int shift = 0;
    if (!surface->m_FaceArray.empty()) {
        const CTriangleData& first = *surface->m_FaceArray.front();
        const Vec3f a = first.m_Vertex[0]->m_Position, b = first.m_Vertex[1]->m_Position,
                    c = first.m_Vertex[2]->m_Position;
        const Vec3f centroid = (a + b + c) * 0.3333333333333333;
        const double degrees =
            AngleOf2Vector(P - centroid, (b - a).cross(c - a), false) * (180.0 / 3.1415926);
        if (degrees > 90.0) shift = 3;
    }

    // 3. Prisms and layer triples, face by face and gap by gap.
    std::vector<CPrismDataNew>& prisms = *solid.m_PrismDataVector;
    prisms.reserve(prisms.size() + surface->m_FaceArray.size() * static_cast<size_t>(L - 1));
    for (const CTriangleData* face : surface->m_FaceArray) {
        const auto U = [&](int corner, int k) {
            return vertexLayers.At(face->m_Vertex[corner], k);
        };
        // One layer makes no prism: the surface itself bounds the core.
        if (L == 1) layers[0].insert(layers[0].end(), {U(2, 0), U(1, 0), U(0, 0)});
        for (int k = 0; k + 1 < L; ++k) {
            int nodes[6];
            for (int c = 0; c < 3; ++c) {
                nodes[(shift + c) % 6] = U(c, k);
                nodes[(shift + 3 + c) % 6] = U(c, k + 1);
            }
            CPrismDataNew cell;
            trellis::RenumberRightHanded(nodes, cell.m_NodeIndex, 6);
            prisms.push_back(std::move(cell));
            if (k == L - 2)
                layers[L - 1].insert(layers[L - 1].end(), {U(2, L - 1), U(1, L - 1), U(0, L - 1)});
            layers[k].insert(layers[k].end(), {U(2, k), U(1, k), U(0, k)});
        }
    }

    // 4. The inner vertices' nodes, layer by layer.
    solid.m_VertexDataVector->insert(solid.m_VertexDataVector->end(), buffer.begin(), buffer.end());
    solid.m_VertexDataVectorCount = static_cast<int32_t>(solid.m_VertexDataVector->size());
    solid.m_PrismCount = static_cast<int32_t>(prisms.size());
    return true;
}
