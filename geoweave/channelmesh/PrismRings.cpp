// Prism rings along lines: the drivers that mesh one channel line into the solid mesh under
// construction, and the end sections the solid-pipe connectors start from.
#include <memory>

#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/JunctionRestrictPoints.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "trellis/Progress.h"

// Meshes one channel line at a time into the solid this pointer names, as a row of node blocks,
// one per section, with cells filling the gap between neighbouring blocks. A driver checks the
// solid's vectors, computes and checks the section lists, appends the cells and then has the nodes
// built. The cells come first because their indices start at the vertex count of that moment. The
// solid-pipe driver also copies the end sections into connector surfaces and lists their node
// indices in ConnectorEndNodeIds.
CSolidDataNew* SolidMeshUnderConstruction = nullptr;
std::vector<int> ConnectorEndNodeIds;

using channelmesh_internal::RingBlock;

namespace {

// Which ring cells a driver appends.
enum class RingKind { Full, Sector, SolidPipe };

// The three section lists of one line.
struct Sections {
    // Parallel lists: entry i of each belongs to section i, so SectionsUsable insists on equal
    // lengths.
    std::vector<gp_Pnt> points;
    std::vector<gp_Vec> tangents;
    std::vector<double> radii;
};

// Block s of a line whose first block starts at base.
RingBlock LineBlock(int base, int s, int layers, int positions) {
    RingBlock block;
    block.layers = layers;
    block.positions = positions;
    // A block is its layers of positions plus one centre node: 3 layers of 8 take 25 nodes, so
    // block 2 starts at base + 50.
    block.base = base + s * (layers * positions + 1);
    return block;
}

// The driver's checks of the section lists; false after their message box.
bool SectionsUsable(const Sections& sections) {
    if (sections.points.size() < 2) {
        AfxMessageBox(L"when create pipe prism, each pipe must have 2 sections at least");
        return false;
    }
    if (sections.tangents.size() != sections.points.size() ||
        sections.radii.size() != sections.points.size()) {
        AfxMessageBox(L"num of input section data are not consistency");
        return false;
    }
    return true;
}

// Sets the set-back flags of both ends at every node that joins exactly two line ends.
void MarkTwoEndNodeSetbacks() {
    for (int n = 0; n < ChannelNodeTable.GetSize(); ++n) {
        const std::vector<int>& ends = ChannelNodeTable[n].JoinedEnds;
        if (ends.size() != 2) continue;
        for (int code : ends) WorkingVolumeLineTable[code / 2].EndTrimmed[code % 2] = true;
    }
}

// The node at `side` of the line when it qualifies for connector end data: it joins two or
// more ends and has a connector shape. Null otherwise.
ChannelNode* ConnectorNodeAt(int line, int side) {
    const int index = WorkingVolumeLineTable[line].EndNodeIndex[side];
    // A negative or out-of-range index counts as an end without a node.
    if (index < 0 || index >= ChannelNodeTable.GetSize()) return nullptr;
    ChannelNode& node = ChannelNodeTable[index];
    return node.JoinedEnds.size() >= 2 && !node.ConnectorShape.IsNull() ? &node : nullptr;
}

}  // namespace

int PipeMeshBuilder::BuildPipePrismsByLine(const int& line) {
    return BuildRunnerLineRings(line, false);
}

int PipeMeshBuilder::BuildPipePrismsByLine2(const int& line) {
    return BuildRunnerLineRings(line, true);
}

int PipeMeshBuilder::BuildRunnerLineRings(int line, bool sector) {
    if (!channelmesh_internal::HasRingVectors(SolidMeshUnderConstruction)) return 0;
    if (!TwoEndNodeSetbacksMarked) MarkTwoEndNodeSetbacks();
    // The marking covers the whole node table, so one run per builder is enough; it comes ahead of
    // the first line's sections.
    TwoEndNodeSetbacksMarked = true;
    Sections sections;
    ComputeLineSections(line, sections.points, sections.tangents, sections.radii);
    // A rejected line leaves here before any of its cells are appended.
    if (!SectionsUsable(sections)) return 0;
    const int S = static_cast<int>(sections.points.size());
    if (sector) {
        AppendLineSectorCells(S, line);
        BuildSectorRingNodes(sections.points, sections.tangents, sections.radii, line);
    } else {
        AppendLineRingCells(S);
        BuildSectionRingNodes(sections.points, sections.tangents, sections.radii, line);
    }
    return 1;
}

int PipeMeshBuilder::BuildSolidPipePrisms(const int& line) {
    if (!channelmesh_internal::HasRingVectors(SolidMeshUnderConstruction)) return 0;
    Sections sections;
    ComputeSolidPipeLineSections(line, sections.points, sections.tangents, sections.radii);
    if (!SectionsUsable(sections)) return 0;
    const int S = static_cast<int>(sections.points.size());
    // Taken before this line's nodes are added, because RecordConnectorEndNodes needs the index of
    // the first one and the vector's size no longer gives it by then.
    const int base = static_cast<int>(SolidMeshUnderConstruction->m_VertexDataVector->size());
    AppendSolidPipeRingCells(S);
    const std::vector<Vec3f> nodes =
        BuildSolidPipeSectionRingNodes(sections.points, sections.tangents, sections.radii, line);
    // The discs index these points from 0, section after section, while the recorded ids add base
    // to reach the solid's numbering.
    AddConnectorEndDiscs(nodes, line, S);
    RecordConnectorEndNodes(base, line, S);
    return 1;
}

void PipeMeshBuilder::AppendLineRingCells(int sectionCount) {
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    const int base = static_cast<int>(solid.m_VertexDataVector->size());
    // Inner sections serve two pairs through the same block, so neighbouring cells share nodes; n
    // sections give n - 1 pairs.
    for (int s = 0; s + 1 < sectionCount; ++s)
        channelmesh_internal::AppendRingPairCells(
            solid, LineBlock(base, s, LayerCount, RingCutNumber),
            LineBlock(base, s + 1, LayerCount, RingCutNumber), RingCutNumber);
}

void PipeMeshBuilder::AppendLineSectorCells(int sectionCount, const int& line) {
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    const int base = static_cast<int>(solid.m_VertexDataVector->size());
    const std::vector<double>& angles = WorkingVolumeLineTable[line].SectionPointAngles;
    // A sector ring has one position per angle, not RingCutNumber of them.
    const int K = static_cast<int>(angles.size());
    // The cells are right-handed over a ring laid forwards about the line; a ring laid
    // backwards (the second-mirror line's) is their mirror image, so its sections are taken
    // the other way along the line.
    const bool backwards = connectors_internal::MirrorAnglesRunBackwards(angles);
    for (int s = 0; s + 1 < sectionCount; ++s) {
        const RingBlock near = LineBlock(base, s, LayerCount, K);
        const RingBlock far = LineBlock(base, s + 1, LayerCount, K);
        // K positions on an open arc bound K - 1 sectors: 5 angles give 4. Passing K would wrap
        // round and fill the gap between the last position and the first.
        channelmesh_internal::AppendRingPairCells(solid, backwards ? far : near,
                                                  backwards ? near : far, K - 1);
    }
}

void PipeMeshBuilder::AppendSolidPipeRingCells(int sectionCount) {
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    const int base = static_cast<int>(solid.m_VertexDataVector->size());
    for (int s = 0; s + 1 < sectionCount; ++s)
        channelmesh_internal::AppendSplitPrismPairCells(
            solid, LineBlock(base, s, LayerCount, RingCutNumber),
            LineBlock(base, s + 1, LayerCount, RingCutNumber));
}

void PipeMeshBuilder::AddConnectorEndDiscs(const std::vector<Vec3f>& nodePoints, const int& line,
                                           int sectionCount) {
    const int L = LayerCount, K = RingCutNumber, N = L * K + 1;
    // Each side reads a whole block of N points, so a list too short for its sections is left
    // alone rather than read past its end.
    if (sectionCount < 1 || nodePoints.size() < static_cast<size_t>(sectionCount) * N) return;
    for (int side = 0; side < 2; ++side) {
        ChannelNode* node = ConnectorNodeAt(line, side);
        if (!node || !node->ConnectorSurface || !node->ConnectorNodeIds) continue;
        CSurfaceData& disc = *node->ConnectorSurface;
        const Vec3f* block = &nodePoints[static_cast<size_t>(side == 0 ? 0 : sectionCount - 1) * N];
        // The disc surface may already hold vertices, so the new indices start at its current
        // size.
        const int first = static_cast<int>(disc.m_VertexArray.size());
        for (int k = 0; k < N; ++k) {
            auto* vertex = new CVertexData(block[k]);
            // The attach word holds the vertex's own index in the disc surface.
            vertex->m_AttachData = first + k;
            disc.m_VertexArray.push_back(vertex);
        }
        // Layer 0 is the outer ring and layer L - 1 the one next to the centre, whose vertex
        // closes the block.
        const auto V = [&](int j, int k) { return disc.m_VertexArray[first + j * K + k]; };
        CVertexData* centre = disc.m_VertexArray[first + L * K];
        for (int j = 0; j + 1 < L; ++j) {
            for (int k = 0; k < K; ++k) {
                const int k1 = (k + 1) % K;
                // Both triangles share the diagonal from V(j, k1) to V(j + 1, k), the same cut
                // AppendSplitPrismPairCells makes, so the disc matches the triangles at the
                // solid's end. With 3 layers of 8, a disc gets 32 of these and 8 round the centre.
                disc.m_FaceArray.push_back(MakeTriangleOfVertices(V(j, k), V(j, k1), V(j + 1, k)));
                disc.m_FaceArray.push_back(
                    MakeTriangleOfVertices(V(j, k1), V(j + 1, k1), V(j + 1, k)));
            }
        }
        for (int k = 0; k < K; ++k)
            disc.m_FaceArray.push_back(
                MakeTriangleOfVertices(V(L - 1, k), V(L - 1, (k + 1) % K), centre));
        disc.UpdateHashTable();
        // Only the outer ring is listed, as indices into the disc surface and not into the solid.
        for (int k = 0; k < K; ++k) node->ConnectorNodeIds->push_back(first + k);
    }
}

void PipeMeshBuilder::RecordConnectorEndNodes(int base, const int& line, int sectionCount) {
    const int N = LayerCount * RingCutNumber + 1;
    if (sectionCount < 1) return;
    for (int side = 0; side < 2; ++side) {
        // Unlike the discs, this asks for no connector surface or id list on the node.
        if (!ConnectorNodeAt(line, side)) continue;
        const int start = base + (side == 0 ? 0 : (sectionCount - 1) * N);
        // The whole block goes in, centre included, as solid indices. With N = 25 and 4 sections,
        // the far end starts at base + 75.
        for (int k = 0; k < N; ++k) ConnectorEndNodeIds.push_back(start + k);
    }
}

CTriangleData* PipeMeshBuilder::MakeTriangleOfVertices(CVertexData* a, CVertexData* b,
                                                       CVertexData* c) {
    auto* face = new CTriangleData();
    face->m_Vertex[0] = a, face->m_Vertex[1] = b, face->m_Vertex[2] = c;
    // The points go in the stored corner order, so the normal belongs to the face's own winding.
    channelmesh_internal::TriangleNormalOfPoints(a->m_Position, b->m_Position, c->m_Position,
                                                 face->m_Normal);
    return face;
}
