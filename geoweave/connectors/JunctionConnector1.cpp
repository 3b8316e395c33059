// Junction connector, first variant: the cells at a node where pipes meet, meshed from a sewn
// shell of transition lofts and a hole face and stitched node for node to the pipes' end rings.
#include "connectors/internal/JunctionConnector1.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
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

namespace {

using HoleFiller = PipeMeshBuilder::HoleFiller;

void LogJunction(int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Junction connector of node " + std::to_string(node) + ": " + text));
}

// Keeps `why` as the reason node `node` gets no cells, unless an earlier stage gave one.
void KeepReason(int node, const std::string& why) {
    std::string& kept = ChannelNodeTable[node].NoCellsWhy;
    if (kept.empty()) kept = why;
}

// Logs that node `node` gets no cells, and why.
void Refuse(int node, const std::string& why) {
    LogJunction(node, why + "; no cells");
    KeepReason(node, why);
}

// Logs a face left out of the shell of node `node`; the first such gap becomes the reason
// given if the node gets no cells.
void NoteShellGap(int node, const std::string& what) {
    LogJunction(node, what);
    KeepReason(node, what);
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

// Rounds of smoothing for the surface's turned-over faces.
constexpr int kUnfoldRounds = 5;

// Whether every edge at `vertex` joins two faces (no pipe-opening rim runs through it).
bool Inner(const CVertexData* vertex) {
    for (const CEdgeData* edge : vertex->m_EdgeArray)
        if (edge->m_FaceArray.size() != 2) return false;
    return !vertex->m_EdgeArray.empty();
}

// The faces at `vertex`, each once.
std::vector<CTriangleData*> Star(const CVertexData* vertex) {
    std::vector<CTriangleData*> faces;
    for (const CEdgeData* edge : vertex->m_EdgeArray)
        for (CTriangleData* face : edge->m_FaceArray)
            if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    return faces;
}

// The unnormalised normal of a triangle (twice its area long).
Vec3f AreaNormal(const CTriangleData* face) {
    const Vec3f& a = face->m_Vertex[0]->m_Position;
    return (face->m_Vertex[1]->m_Position - a).cross(face->m_Vertex[2]->m_Position - a);
}

// Whether a face at `vertex` turns away by more than a right angle from the star's mean
// normal: a sliver folded over its neighbours.
bool Tangled(const CVertexData* vertex) {
    const std::vector<CTriangleData*> star = Star(vertex);
    Vec3f mean;
    for (const CTriangleData* face : star) mean += AreaNormal(face);
    for (const CTriangleData* face : star)
        if (AreaNormal(face).dot(mean) < 0.0) return true;
    return false;
}

// Moves every inner vertex at a turned-over face to the mean of its neighbours, round by
// round, until no face is turned over (at most kUnfoldRounds rounds); the rims stay. Where the
// mesher's nodes were merged across a fold, a sliver of the connector's surface lies turned
// over its neighbours, and the core mesher refuses a surface that crosses itself.
void UnfoldTurnedOverFaces(CSurfaceData* mesh) {
    CSurfaceImplement tool;
    tool.BuildRelationship(true, mesh, false);
    for (int round = 0; round < kUnfoldRounds; ++round) {
        std::vector<std::pair<CVertexData*, Vec3f>> targets;
        for (CVertexData* vertex : mesh->m_VertexArray) {
            if (!Inner(vertex) || !Tangled(vertex)) continue;
            Vec3f mean;
            for (const CEdgeData* edge : vertex->m_EdgeArray)
                mean += edge->m_Vertex[edge->m_Vertex[0] == vertex ? 1 : 0]->m_Position;
            targets.emplace_back(vertex, mean / static_cast<double>(vertex->m_EdgeArray.size()));
        }
        if (targets.empty()) break;
        for (const auto& [vertex, target] : targets) vertex->m_Position = target;
    }
    tool.RemoveAllRelation(mesh);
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
            NoteShellGap(nodeIndex, "no transition loft for line " + std::to_string(end.Line));
    }
    bool wanted = false;
    const TopoDS_Shape hole = JunctionHoleFace(builder, node, radius, ends, wanted);
    if (!hole.IsNull())
        make.Add(faces, hole);
    else if (wanted)
        NoteShellGap(nodeIndex, "the face over the opening between its pipes could not be made");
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
    ChannelNodeTable[nodeIndex].NoCellsWhy.clear();
    CSurfaceData* surface = nullptr;
    try {
        const TopoDS_Shape shell = BuildJunctionConnectorShell(*this, nodeIndex);
        surface = MeshConnectorShell(shell, nodeIndex);
    } catch (const JunctionRefusal& refusal) {
        Refuse(nodeIndex, "its shell could not be built: " + std::string(refusal.what()));
        return false;
    } catch (const Standard_Failure& failure) {
        const char* what = failure.GetMessageString();
        Refuse(nodeIndex, std::string("a geometry error in its shell: ") + (what ? what : ""));
        return false;
    }
    if (!surface) {
        Refuse(nodeIndex, "its shell could not be meshed with triangles");
        return false;
    }
    // Freed on every way out, a raise from the stitching included.
    const SurfaceDataPtr mesh(surface);
    SwapFoldedEdgesAtBoundary(mesh.get());
    UnfoldTurnedOverFaces(mesh.get());
    const SolidDataPtr volume(StitchJunctionToRings(mesh.get(), nodeIndex));
    if (!volume) {
        // The stitching kept the reason it stopped for, or a face missing from the shell.
        const std::string why = ChannelNodeTable[nodeIndex].NoCellsWhy;
        Refuse(nodeIndex, why.empty() ? "the connector gave no volume mesh" : why);
        return false;
    }
    MatchConnectorPointsToRings(volume.get(), nodeIndex);
    return true;
}
