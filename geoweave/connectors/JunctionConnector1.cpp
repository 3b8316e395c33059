// Junction connector, first variant: the cells at a node where pipes meet, meshed from a sewn
// shell of transition lofts and a hole face and stitched node for node to the pipes' end rings.
#include "connectors/internal/JunctionConnector1.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "connectors/internal/JunctionStubs.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/Progress.h"
#include "trellis/OwnedMeshes.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/EdgeDataImplement.h"
#include "trellis/TriangleDataImplement.h"

namespace {

using HoleFiller = PipeMeshBuilder::HoleFiller;

void LogJunction(int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Junction connector of node " + std::to_string(node) + ": " + text));
}

// Each end's seams trimmed into one chain on its section circle, then all chains
// welded together and refitted.
void TrimAndRefitChains(PipeMeshBuilder& builder, double radius, std::vector<JunctionEnd>& ends) {
    const double tolerance = radius / 50.0;
    std::vector<TopoDS_Shape> chains;
    for (JunctionEnd& end : ends) {
        CArray<TopoDS_Edge> edges;
        CArray<int> groups;
        for (size_t k = 0; k < end.Seams.size(); ++k) {
            edges.Add(end.Seams[k]);
            groups.Add(end.Partners[k]);
        }
        CArray<gp_Pnt> samples, axisSamples;
        for (const gp_Pnt& p : end.NearSamples) samples.Add(p);
        for (const gp_Pnt& p : end.FarSamples) axisSamples.Add(p);
        end.ArcAdded = false;
        end.Chain = builder.TrimAndJoinSectionEdges(edges, groups, *end.NearTree, samples,
                                                    axisSamples, tolerance, end.ArcAdded,
                                                    end.EndPoint, radius, end.Direction);
        chains.push_back(end.Chain);
    }
    std::vector<PipeMeshBuilder::RefittedSeamChain> refitted;
    if (!PipeMeshBuilder::WeldAndRefitSeamChains(chains, tolerance, refitted))
        throw JunctionRefusal("a seam piece could not be refitted");
    for (size_t i = 0; i < ends.size() && i < refitted.size(); ++i) {
        ends[i].Refitted = refitted[i].Edges;
        ends[i].LastSplit = refitted[i].LastSplit;
    }
}

// The face over the opening bounded by the flagged ends' closing arcs; null when there is
// none (`wanted` false) or the filler fails.
TopoDS_Shape JunctionHoleFace(PipeMeshBuilder& builder, const ChannelNode& node, double radius,
                              const std::vector<JunctionEnd>& ends, bool& wanted) {
    int flagged = 0, split = 0;
    std::vector<TopoDS_Edge> rim;
    for (const JunctionEnd& end : ends) {
        if (!end.ArcAdded || end.Refitted.empty()) continue;
        ++flagged;
        rim.push_back(end.Refitted.back());
        if (end.LastSplit && end.Refitted.size() >= 2) {
            ++split;
            rim.push_back(end.Refitted[end.Refitted.size() - 2]);
        }
    }
    const HoleFiller filler = ChooseJunctionHoleFiller(flagged, split);
    wanted = filler != HoleFiller::None;
    switch (filler) {
        case HoleFiller::ConstrainedFilling:
            return builder.FillHoleByConstrainedFilling(rim.data(), 3);
        case HoleFiller::RevolvedBend: {
            const TopoDS_Edge four[4] = {rim[0], rim[1], rim[2], rim[3]};
            return builder.MakeRevolvedBendSurface(four);
        }
        case HoleFiller::Split: {
            const std::vector<TopoDS_Shape> edges(rim.begin(), rim.end());
            int count = static_cast<int>(edges.size());
            const double centre[3] = {node.Position.x, node.Position.y, node.Position.z};
            return builder.FillHoleBySplit(edges.data(), &count, centre, &radius);
        }
        default:
            return TopoDS_Shape();
    }
}

// Two faces folded this far onto each other (degrees between their normals) lie one over
// the other; after a swap of their edge they must fold less than a right angle.
constexpr double kFlippedFold = 150.0;
constexpr double kSwappedFold = 90.0;

// The fold between the triangles (a, o1, o0) and (o1, b, o0) that a swap of edge a-b would
// make, in degrees; 180 for a degenerate one.
double FoldAfterSwap(const Vec3f& a, const Vec3f& b, const Vec3f& o0, const Vec3f& o1) {
    Vec3f n0 = (o1 - a).cross(o0 - a), n1 = (b - o1).cross(o0 - o1);
    const double l0 = n0.length(), l1 = n1.length();
    if (l0 <= 0.0 || l1 <= 0.0) return 180.0;
    const double c = std::max(-1.0, std::min(1.0, n0.dot(n1) / (l0 * l1)));
    return std::acos(c) * 180.0 / M_PI;
}

// The vertex of `face` that is on neither end of `edge`.
CVertexData* Opposite(const CTriangleData* face, const CEdgeData* edge) {
    for (int c = 0; c < 3; ++c)
        if (face->m_Vertex[c] != edge->m_Vertex[0] && face->m_Vertex[c] != edge->m_Vertex[1])
            return face->m_Vertex[c];
    return nullptr;
}

// Whether `face` runs from `a` to `b` (a followed by b in its corner order).
bool RunsFrom(const CTriangleData* face, const CVertexData* a, const CVertexData* b) {
    for (int c = 0; c < 3; ++c)
        if (face->m_Vertex[c] == a) return face->m_Vertex[(c + 1) % 3] == b;
    return false;
}

// Swaps every inner edge whose two faces lie folded onto each other (a sliver turned over
// where the mesher's nodes were merged) when the swap unfolds them. The core mesher refuses a
// surface that crosses itself, so one such sliver leaves the node without cells. Returns the
// number of swaps.
int SwapFlippedEdges(CSurfaceData* mesh) {
    CSurfaceImplement tool;
    tool.BuildRelationship(true, mesh, false);
    std::vector<CEdgeData*> edges;
    tool.Surface_Edge_Array(mesh, edges);
    int swaps = 0;
    for (CEdgeData* edge : edges) {
        if (edge->m_FaceArray.size() != 2) continue;
        CTriangleData* f0 = edge->m_FaceArray[0];
        CTriangleData* f1 = edge->m_FaceArray[1];
        if (!f0->m_bTriangle || !f1->m_bTriangle) continue;
        if (m_DataTriangleTool.Face_And_Face_Angle(f0, f1) < kFlippedFold) continue;
        // The swap's faces in the sense of the pair: f0 runs a -> b.
        CVertexData* a = edge->m_Vertex[0];
        CVertexData* b = edge->m_Vertex[1];
        if (!RunsFrom(f0, a, b)) std::swap(a, b);
        CVertexData* o0 = Opposite(f0, edge);
        CVertexData* o1 = Opposite(f1, edge);
        if (!o0 || !o1 || o0 == o1) continue;
        if (FoldAfterSwap(a->m_Position, b->m_Position, o0->m_Position, o1->m_Position) >=
            kSwappedFold)
            continue;
        if (m_DataEdgeTool.SwapEdge(mesh, edge)) ++swaps;
    }
    tool.RemoveAllRelation(mesh);
    return swaps;
}

}  // namespace

TopoDS_Shape BuildJunctionConnectorShell(PipeMeshBuilder& builder, int nodeIndex) {
    std::vector<JunctionEnd> ends = BuildJunctionEndStubs(builder, nodeIndex);
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    const double radius = node.MaxSectionSize;
    const double tolerance = radius / 50.0;
    TrimAndRefitChains(builder, radius, ends);

    BRep_Builder make;
    TopoDS_Compound faces;
    make.MakeCompound(faces);
    // A loft or hole face that could not be made is left out; the shell then keeps an
    // opening there, and the mesher decides what becomes of the node.
    for (JunctionEnd& end : ends) {
        if (end.Refitted.empty()) continue;
        CArray<TopoDS_Edge, TopoDS_Edge&> chain;
        for (TopoDS_Edge& e : end.Refitted) chain.Add(e);
        TopoDS_Shape lastStrip, nextToLastStrip;
        const TopoDS_Shape loft =
            builder.BuildTransitionLoft(chain, end.Side, end.EndWire, end.StartWire, tolerance,
                                        end.LastSplit, lastStrip, nextToLastStrip);
        if (TopExp_Explorer(loft, TopAbs_FACE).More())
            make.Add(faces, loft);
        else
            LogJunction(nodeIndex, "no transition loft for line " + std::to_string(end.Line));
    }
    bool wanted = false;
    const TopoDS_Shape hole = JunctionHoleFace(builder, node, radius, ends, wanted);
    if (!hole.IsNull())
        make.Add(faces, hole);
    else if (wanted)
        LogJunction(nodeIndex, "the hole face could not be made");
    if (!TopExp_Explorer(faces, TopAbs_FACE).More()) throw JunctionRefusal("no face was built");

    TopoDS_Shape shell = BRepBuilderAPI_Copy(faces).Shape();
    if (!PipeMeshBuilder::SewConnectorFaces(shell, 0.1)) throw JunctionRefusal("sewing failed");
    return shell;
}

PipeMeshBuilder::HoleFiller ChooseJunctionHoleFiller(int flagged, int split) {
    if (flagged == 3 && split == 0) return HoleFiller::ConstrainedFilling;
    if (flagged == 2 && split == 2) return HoleFiller::RevolvedBend;
    if (flagged >= 2) return HoleFiller::Split;
    return HoleFiller::None;
}

bool PipeMeshBuilder::BuildJunctionConnector(int nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) {
        LogJunction(nodeIndex, "no such node");
        return false;
    }
    if (ChannelNodeTable[nodeIndex].JoinedEnds.size() < 2) {
        LogJunction(nodeIndex, "fewer than two line ends, nothing to join");
        return false;
    }
    CSurfaceData* surface = nullptr;
    try {
        const TopoDS_Shape shell = BuildJunctionConnectorShell(*this, nodeIndex);
        surface = MeshConnectorShell(shell, nodeIndex);
    } catch (const JunctionRefusal& refusal) {
        LogJunction(nodeIndex, std::string(refusal.what()) + "; no cells");
        return false;
    } catch (const Standard_Failure& failure) {
        const char* what = failure.GetMessageString();
        LogJunction(nodeIndex, std::string("geometry error: ") + (what ? what : "") + "; no cells");
        return false;
    }
    if (!surface) {
        LogJunction(nodeIndex, "the connector shell gave no surface mesh; no cells");
        return false;
    }
    // Freed on every way out, a raise from the stitching included.
    const SurfaceDataPtr mesh(surface);
    SwapFoldedEdgesAtBoundary(mesh.get());
    if (const int swaps = SwapFlippedEdges(mesh.get()))
        LogJunction(nodeIndex, std::to_string(swaps) + " folded surface edges swapped");
    const SolidDataPtr volume(
        StitchJunctionToRings(mesh.get(), nodeIndex));
    if (!volume) {
        LogJunction(nodeIndex, "the connector gave no volume mesh; no cells");
        return false;
    }
    MatchConnectorPointsToRings(volume.get(), nodeIndex);
    return true;
}
