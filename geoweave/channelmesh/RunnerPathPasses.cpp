// Runner-path passes: near-part flags of free line ends, shrinking the end sections of lines
// too short for them, and the hexahedron flip after the connectors.
#include <algorithm>
#include <utility>

#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/GtsDataTool.h"

namespace {

// Frees the part surfaces' trees on every exit.
struct PartTrees {
    CGtsDataTool tool;
    // Holds one entry per part, null where the part pointer was null, so readers must test each
    // entry.
    std::vector<GNode*> trees;

    ~PartTrees() {
        for (GNode* tree : trees)
            if (tree) CGtsDataTool::DestroyBBtree(tree);
    }
};

// Whether p lies within `reach` of the nearest face of the tree's surface.
bool NearTree(CGtsDataTool& tool, GNode* tree, const Vec3f& p, double reach) {
    const CTriangleData* face = tool.BboxTree_FineClosetTriangle(tree, p);
    if (!face) return false;
    const double d = channelmesh_internal::PointTriangleDistance(p, face->m_Vertex[0]->m_Position,
                                                                 face->m_Vertex[1]->m_Position,
                                                                 face->m_Vertex[2]->m_Position);
    // The limit is half of the value passed in: with a section size of 4, a point up to 2 from the
    // face counts as near.
    return d <= 0.5 * reach;
}

}  // namespace

// Sets NearPart on a line when a node at one of its ends joins nothing else and lies near a part.
// Flags are only set here, so one set earlier stays.
void PipeMeshBuilder::FlagLinesTouchingPart(CArray<CSurfaceData*>& parts) {
    BuildChannelNodes(true, false);
    PartTrees part;
    for (int i = 0; i < parts.GetSize(); ++i)
        part.trees.push_back(parts[i] ? part.tool.GetDataSurfaceBBTree(parts[i]) : nullptr);
    for (int n = 0; n < ChannelNodeTable.GetSize(); ++n) {
        const ChannelNode& node = ChannelNodeTable[n];
        if (node.JoinedEnds.size() != 1) continue;
        for (GNode* tree : part.trees) {
            if (!tree || !NearTree(part.tool, tree, node.Position, node.MaxSectionSize)) continue;
            WorkingVolumeLineTable[node.JoinedEnds[0] / 2].NearPart = true;
            break;
        }
    }
}

// On failure the sizes already reduced stay reduced.
bool PipeMeshBuilder::ShrinkEndSectionsOfShortLines() {
    for (int line = 0; line < WorkingVolumeLineTable.GetSize(); ++line) {
        if (WorkingVolumeLineTable[line].LineKind == 2 || IsLineLongEnough(line)) continue;
        for (int side = 0; side < 2; ++side) {
            const int nodeIndex = WorkingVolumeLineTable[line].EndNodeIndex[side];
            double factor = 0.9;
            // The factor applies to the already reduced size, so the reductions compound: 0.9,
            // then 0.72, then 0.504 of the starting size.
            for (;;) {
                // Every line end at the node shrinks by the same factor, so their proportions
                // hold, but neighbouring lines change too.
                for (int code : ChannelNodeTable[nodeIndex].JoinedEnds)
                    WorkingVolumeLineTable[code / 2].SectionSize[code % 2] *= factor;
                ComputeNodeEndSetbacks(nodeIndex);
                if (IsLineLongEnough(line)) break;
                factor -= 0.1;
                if (!(factor > 0.1)) {
                    LogLineTooShortForItsSections(line);
                    return false;
                }
            }
        }
    }
    return true;
}

void PipeMeshBuilder::FlipHexahedraOrientation() {
    CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_HexahedralDataVector) return;
    std::vector<CHexahedralDataNew>& cells = *solid->m_HexahedralDataVector;
    // The count may differ from the vector length; a negative one gives no cells.
    const size_t used =
        std::min(cells.size(), static_cast<size_t>(std::max(0, solid->m_HexahedralCount)));
    // Exchanging the two opposite quads turns corners 0 1 2 3 4 5 6 7 into 4 5 6 7 0 1 2 3, which
    // reverses the orientation; a second call would restore it.
    for (size_t c = 0; c < used; ++c)
        for (int i = 0; i < 4; ++i) std::swap(cells[c].m_NodeIndex[i], cells[c].m_NodeIndex[i + 4]);
}
