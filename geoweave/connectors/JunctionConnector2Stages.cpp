// Pieces of the second-variant junction connector's meshing stage: the checkpoint that
// undoes a connector stopped part-way, the end discs in the connector's ring sense, the index
// of the section edges and the radial placement of the deeper restrict-point layers.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/JunctionConnector2.h"
#include "connectors/internal/JunctionRestrictPoints.h"
#include "connectors/internal/JunctionStubs.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/CellVolume.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"

namespace connectors_internal {

namespace {

// A restrict point this close to its partner's axis has no direction to move along.
constexpr double kOnAxis = 1e-4;

// The vector's length cut back to `size` (never grown).
template <class T>
void CutBack(std::vector<T>* cells, size_t size) {
    // A vector that is already shorter than `size` stays as it is, since growing it would add
    // blank cells that nobody built.
    if (cells && cells->size() > size) cells->resize(size);
}

// The length of a vector the solid may not have.
template <class T>
size_t LengthOf(const std::vector<T>* v) {
    // A missing vector counts as empty, so one that is allocated after the checkpoint is cut back
    // to zero entries by Restore.
    return v ? v->size() : 0;
}

// The distance computation between `a` and `b` as the placement runs it; false when it fails
// or finds no solution.
bool Nearest(BRepExtrema_DistShapeShape& extrema, const TopoDS_Shape& a, const TopoDS_Shape& b) {
    try {
        // `a` is always shape 1 and `b` shape 2. Callers depend on this order, because they read
        // the support or the point on shape 1 as the one on the section edges or the axis.
        extrema.LoadS1(a);
        extrema.LoadS2(b);
        extrema.SetFlag(Extrema_ExtFlag_MINMAX);
        extrema.SetAlgo(Extrema_ExtAlgo_Grad);
        extrema.Perform();
        return extrema.IsDone() && extrema.NbSolution() > 0;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// The partner end named by the first solution that lies inside an indexed edge with an end
// for a partner; -1 when there is none.
int PartnerEnd(const SectionEdgeIndex& index, int end, int endCount,
               const BRepExtrema_DistShapeShape& extrema) {
    for (int s = 1; s <= extrema.NbSolution(); ++s) {
        // A solution that falls on a vertex is passed over, since a vertex can be shared by
        // several edges and does not name one pair of ends.
        if (extrema.SupportTypeShape1(s) != BRepExtrema_IsOnEdge) continue;
        const int e = index.edges.FindIndex(extrema.SupportOnShape1(s));
        if (e == 0) continue;
        // The edge map counts from 1 and returns 0 for an unknown shape, hence the shift by one
        // into the zero-based owners.
        const std::pair<int, int>& owner = index.owners[static_cast<size_t>(e - 1)];
        const int partner = owner.first == end ? owner.second : owner.first;
        // A closing arc (list N) belongs to one end only: it names no partner.
        if (partner < 0 || partner >= endCount || partner == end) continue;
        return partner;
    }
    return -1;
}

}  // namespace

// Half the arc between two neighbouring ring nodes. With radius 2 and 8 cuts the arc is about
// 1.571 and the result about 0.785. The cut number must not be 0.
double JunctionHoleMeshSize(double radius, int ringCutNumber) {
    return radius * kConnectorTwoPi / ringCutNumber * 0.5;
}

// Integer division drops a remainder: 50 points over 4 layers give 12 per layer and leave 2
// unused. The result is 0 for fewer points than layers and also for a layer count below 1, which
// RestrictPointsOrRefuse turns into a refusal.
int RestrictPointsPerLayer(int restrictCount, int layerCount) {
    return layerCount < 1 ? 0 : restrictCount / layerCount;
}

std::vector<int> EndDiscNodes(const ChannelNode& node) {
    std::vector<int> nodes;
    for (const int code : node.JoinedEnds) {
        const auto& disc = WorkingVolumeLineTable[code / 2].EndRingNodeIds[code % 2];
        if (disc) nodes.insert(nodes.end(), disc->begin(), disc->end());
    }
    return nodes;
}

// Record i belongs to rim[i], so the rim order carries over. The rim entries are indices into
// `points` and must be in range, as they are used unchecked.
std::vector<ConnectorRestrictPoint> RimRecords(const std::vector<gp_Pnt>& points,
                                               const std::vector<int>& rim) {
    std::vector<ConnectorRestrictPoint> records(rim.size());
    for (size_t i = 0; i < rim.size(); ++i) {
        const gp_Pnt& p = points[static_cast<size_t>(rim[i])];
        records[i].Point[0] = p.X(), records[i].Point[1] = p.Y(), records[i].Point[2] = p.Z();
    }
    return records;
}

// The surface is merged before the builder sees it, so the prism layers are appended to the merged
// surface. The merge distance is capped at 1e-6 and goes lower just when `size` is below 0.001.
// `rim` and `base` are passed through unchanged, and the points keep their order while being
// converted.
bool MergeAndAppendPrismLayers(PipeMeshBuilder& builder, CSurfaceData* surface, double size,
                               int nodeIndex, const std::vector<int>& rim,
                               const std::vector<gp_Pnt>& points, int base, int pointsPerLayer,
                               std::vector<std::vector<int>>& layers) {
    CSurfaceImplement tool;
    tool.MergeToocloseNode(surface, std::min(0.001 * size, 1e-6));
    std::vector<Vec3f> nodes;
    nodes.reserve(points.size());
    for (const gp_Pnt& p : points) nodes.emplace_back(p.X(), p.Y(), p.Z());
    return builder.AppendConnectorPrismLayers(surface, nodeIndex, rim, nodes, base, pointsPerLayer,
                                              layers);
}

// Throws instead of returning an unusable set, so a caller that gets a result has at least one
// point per layer. For example, 3 points for 4 layers give 0 per layer and are refused. `find` may
// change the tolerance it is handed, but the final value is not passed on.
std::vector<gp_Pnt> RestrictPointsOrRefuse(
    const std::function<bool(std::vector<gp_Pnt>&, double&)>& find, int layerCount) {
    std::vector<gp_Pnt> points;
    double tolerance = 1e-4;
    if (!find(points, tolerance) || points.empty())
        throw JunctionRefusal("no restrict point was found on its section lines");
    if (RestrictPointsPerLayer(static_cast<int>(points.size()), layerCount) == 0)
        throw JunctionRefusal("fewer restrict points than layers");
    return points;
}

// Does not return: both paths throw JunctionRefusal. A negative `end` means the reason concerns no
// single end. Otherwise it must be a valid index into JoinedEnds, from whose code the line number
// in the message is taken.
void RefuseConnectorEnd(const ChannelNode& node, int end, const std::string& why) {
    if (end < 0) throw JunctionRefusal(why);
    throw JunctionRefusal("end " + std::to_string(end) + " (line " +
                          std::to_string(node.JoinedEnds[static_cast<size_t>(end)] / 2) +
                          "): " + why);
}

// Turns the listed exceptions into a log line and a false result, so one failed connector does not
// stop its caller. A false returned by `build` itself is passed on without a log line. A
// SolidCheckpoint held inside `build` is already unwound when the message is logged.
bool RunConnectorBuild(const std::function<bool()>& build,
                       const std::function<void(const std::string&)>& log) {
    try {
        return build();
    } catch (const JunctionRefusal& refusal) {
        log(std::string(refusal.what()) + "; no cells");
    } catch (const Standard_Failure& failure) {
        // The message may be null, and building a std::string from a null pointer is undefined.
        const char* what = failure.GetMessageString();
        log(std::string("geometry error: ") + (what ? what : "") + "; no cells");
    } catch (const std::exception& error) {
        log(std::string("stopped: ") + error.what() + "; no cells");
    }
    return false;
}

// Records lengths rather than copying the solid. Undoing therefore covers appended nodes and
// cells, plus the positions of the nodes named in `keep`. A build that moves another existing node
// or edits an existing cell must list or restore it itself.
SolidCheckpoint::SolidCheckpoint(CSolidDataNew& solid, const std::vector<int>& keep)
    : m_solid(solid),
      m_nodes(LengthOf(solid.m_VertexDataVector)),
      m_hexahedra(LengthOf(solid.m_HexahedralDataVector)),
      m_prisms(LengthOf(solid.m_PrismDataVector)),
      m_pyramids(LengthOf(solid.m_PyramidDataVector)),
      m_tetrahedra(LengthOf(solid.m_TetrahedralDataVector)) {
    std::unordered_set<int> seen;
    // Nodes that do not exist yet are ignored, because the cut removes them anyway. With no vertex
    // vector m_nodes is 0, so the short-circuit keeps the null pointer from being read.
    for (const int node : keep)
        if (node >= 0 && static_cast<size_t>(node) < m_nodes && seen.insert(node).second)
            m_kept.emplace_back(node, (*solid.m_VertexDataVector)[static_cast<size_t>(node)]);
}

// Leaving the scope by an exception or an early return undoes the work unless m_committed was set
// before.
SolidCheckpoint::~SolidCheckpoint() {
    if (!m_committed) Restore();
}

void SolidCheckpoint::Restore() {
    CSolidDataNew& s = m_solid;
    CutBack(s.m_VertexDataVector, m_nodes);
    CutBack(s.m_HexahedralDataVector, m_hexahedra);
    CutBack(s.m_PrismDataVector, m_prisms);
    CutBack(s.m_PyramidDataVector, m_pyramids);
    CutBack(s.m_TetrahedralDataVector, m_tetrahedra);
    // The length is checked again because CutBack never grows a vector that has become shorter
    // than it was at the checkpoint.
    for (const auto& [node, position] : m_kept)
        if (static_cast<size_t>(node) < LengthOf(s.m_VertexDataVector))
            (*s.m_VertexDataVector)[static_cast<size_t>(node)] = position;
    // The separate counters are rewritten from the real lengths, so that they agree with the
    // vectors after the cut.
    const auto count = [](const auto* v) { return static_cast<int32_t>(LengthOf(v)); };
    s.m_VertexDataVectorCount = count(s.m_VertexDataVector);
    s.m_HexahedralCount = count(s.m_HexahedralDataVector);
    s.m_PrismCount = count(s.m_PrismDataVector);
    s.m_PyramidCount = count(s.m_PyramidDataVector);
    s.m_TetrahedralCount = count(s.m_TetrahedralDataVector);
    // Marks the checkpoint as settled, so the destructor does not restore a second time after an
    // explicit call.
    m_committed = true;
}

// Indexes the prisms from `firstPrism` on by node and returns a test for a proposed set of moves,
// each a node and the node it moves onto. The test changes nothing in the solid. It keeps a
// pointer to the solid, which must outlive it, and an index that must be rebuilt once prisms are
// added, removed or renumbered. Without nodes or prisms the returned function is empty, and
// calling it would throw, so callers must check it first.
std::function<bool(const std::vector<std::pair<int, int>>&)> CollapseKeepsPrismsPositive(
    const CSolidDataNew& solid, size_t firstPrism) {
    if (!solid.m_VertexDataVector || !solid.m_PrismDataVector) return {};
    const std::vector<CPrismDataNew>& prisms = *solid.m_PrismDataVector;
    auto touching = std::make_shared<std::unordered_map<int, std::vector<size_t>>>();
    for (size_t c = firstPrism; c < prisms.size(); ++c)
        for (const int32_t node : prisms[c].m_NodeIndex) {
            std::vector<size_t>& list = (*touching)[node];
            // Prisms are visited in rising order, so comparing with the last entry is enough to
            // list a prism once even if it names the node twice.
            if (list.empty() || list.back() != c) list.push_back(c);
        }
    const CSolidDataNew* from = &solid;
    return [from, touching](const std::vector<std::pair<int, int>>& moves) {
        const std::vector<Vec3f>& nodes = *from->m_VertexDataVector;
        const std::vector<CPrismDataNew>& cells = *from->m_PrismDataVector;
        const auto inSolid = [&](int n) { return n >= 0 && static_cast<size_t>(n) < nodes.size(); };
        // All moves are applied together, so a prism with several moving corners is judged in its
        // final shape. A target's present position is used even if that target moves too, and the
        // last move listed for a node wins.
        std::unordered_map<int, int> onto;
        for (const auto& [node, target] : moves)
            if (inSolid(node) && inSolid(target)) onto[node] = target;
        std::unordered_set<size_t> seen;
        for (const auto& [node, target] : onto) {
            const auto it = touching->find(node);
            if (it == touching->end()) continue;
            for (const size_t c : it->second) {
                if (c >= cells.size() || !seen.insert(c).second) continue;
                Vec3f before[6], after[6];
                bool inside = true;
                for (int j = 0; j < 6; ++j) {
                    const int n = cells[c].m_NodeIndex[j];
                    if (!inSolid(n)) inside = false;
                    if (!inside) break;
                    const auto moved = onto.find(n);
                    before[j] = nodes[static_cast<size_t>(n)];
                    after[j] =
                        moved == onto.end() ? before[j] : nodes[static_cast<size_t>(moved->second)];
                }
                // A prism that was not positive before the collapse is not held against the moves.
                // The negated comparison also catches a NaN volume.
                if (!inside || !(trellis::TableCellVolume(before, 6) > 0)) continue;
                bool flat = false;
                // Corners 0 to 2 and 3 to 5 are the two triangles. A prism with two coinciding
                // corners in one triangle is accepted whatever its volume, since
                // WeldCollapsedPrisms drops such cells.
                for (int t = 0; t < 6; t += 3)
                    for (int i = 0; i < 3; ++i)
                        flat = flat || after[t + i] == after[t + (i + 1) % 3];
                if (!flat && !(trellis::TableCellVolume(after, 6) > 0)) return false;
            }
        }
        return true;
    };
}

// Finds collapsed edges by exactly equal corner positions, so the collapse must have copied the
// target's position, not just come close. Renames nodes in `layers` and in the prisms from
// `firstPrism` on, and returns the number of prisms dropped. Earlier prisms keep their node names,
// and no node is deleted from the solid.
int WeldCollapsedPrisms(CSolidDataNew& solid, size_t firstPrism,
                        std::vector<std::vector<int>>& layers) {
    if (!solid.m_VertexDataVector || !solid.m_PrismDataVector) return 0;
    const std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    std::vector<CPrismDataNew>& prisms = *solid.m_PrismDataVector;
    if (firstPrism > prisms.size()) return 0;
    const auto inSolid = [&](int node) {
        return node >= 0 && static_cast<size_t>(node) < nodes.size();
    };
    // 1. Two corners of one triangle at one place were an edge the collapse shrank: the pair
    // becomes its lower node (followed through chains of pairs).
    std::map<int, int> onto;
    // Ends for sure, because each entry leads from a higher node to a lower one and so no cycle
    // can form.
    const auto root = [&](int node) {
        for (auto it = onto.find(node); it != onto.end(); it = onto.find(node)) node = it->second;
        return node;
    };
    std::vector<char> flat(prisms.size(), 0);
    for (size_t c = firstPrism; c < prisms.size(); ++c) {
        const int32_t* n = prisms[c].m_NodeIndex;
        for (int t = 0; t < 6; t += 3)
            for (int i = 0; i < 3; ++i) {
                const int a = n[t + i], b = n[t + (i + 1) % 3];
                if (!inSolid(a) || !inSolid(b) ||
                    nodes[static_cast<size_t>(a)] != nodes[static_cast<size_t>(b)])
                    continue;
                flat[c] = 1;
                // Joining the roots instead of the nodes keeps earlier pairs intact. After the
                // pair 7 and 4, the pair 7 and 2 finds root 4 for node 7 and stores 4 onto 2, so
                // that 7, 4 and 2 all end at 2.
                const int ra = root(a), rb = root(b);
                if (ra != rb) onto[std::max(ra, rb)] = std::min(ra, rb);
            }
    }
    if (onto.empty()) return 0;
    // 2. Every name replaced, the flat prisms dropped.
    for (std::vector<int>& list : layers)
        for (int& node : list) node = root(node);
    // Compacts in place and keeps the order. The write position never passes the read position, so
    // no unread prism is overwritten. Prism indices taken before this step are no longer valid.
    size_t kept = firstPrism;
    for (size_t c = firstPrism; c < prisms.size(); ++c) {
        if (flat[c]) continue;
        CPrismDataNew cell = prisms[c];
        for (int32_t& node : cell.m_NodeIndex) node = root(node);
        prisms[kept++] = cell;
    }
    const int removed = static_cast<int>(prisms.size() - kept);
    prisms.resize(kept);
    solid.m_PrismCount = static_cast<int32_t>(prisms.size());
    return removed;
}

// Returns an empty list if the code is out of range, no disc is stored or its size does not fit
// the builder, so callers must test for empty before using the rings.
std::vector<int> ConnectorEndDisc(const PipeMeshBuilder& builder, int endCode) {
    const int line = endCode / 2, side = endCode % 2;
    if (endCode < 0 || line >= WorkingVolumeLineTable.GetSize()) return {};
    const auto& stored = WorkingVolumeLineTable[line].EndRingNodeIds[side];
    // One node per layer and ring cut plus a single extra one: 4 layers with 12 cuts expect 49
    // nodes. Reversing rings in a list of another size would mix up the layers.
    const size_t expected =
        static_cast<size_t>(builder.LayerCount) * static_cast<size_t>(builder.RingCutNumber) + 1;
    if (!stored || stored->size() != expected) return {};
    // Works on a copy, so the disc in the line table keeps the pipe's own ring order.
    std::vector<int> disc = *stored;
    // The pipe's rings run about its own direction; at its start that is into the node, so
    // the connector sees them the other way round.
    if (side == 0)
        PipeMeshBuilder::ReverseDiscRings(disc, builder.LayerCount, builder.RingCutNumber);
    return disc;
}

// groups[i][j] holds the edges that end i shares with end j, and list n, one past the last end,
// holds closing arcs. The compound gives the distance search one shape to work on, and the map
// leads from a found edge back to its owners.
SectionEdgeIndex IndexSectionEdges(
    const std::vector<std::vector<std::vector<TopoDS_Shape>>>& groups) {
    SectionEdgeIndex index;
    BRep_Builder make;
    make.MakeCompound(index.compound);
    const int n = static_cast<int>(groups.size());
    for (int i = 0; i < n; ++i) {
        const std::vector<std::vector<TopoDS_Shape>>& lists = groups[static_cast<size_t>(i)];
        // Taking just j > i visits each pair from its lower end. With 3 ends, end 0 reads lists 1
        // to 3, end 1 lists 2 and 3, and end 2 list 3 alone. Shorter outer lists are tolerated.
        for (int j = i + 1; j <= n && j < static_cast<int>(lists.size()); ++j)
            for (const TopoDS_Shape& edge : lists[static_cast<size_t>(j)]) {
                if (edge.IsNull() || edge.ShapeType() != TopAbs_EDGE) continue;
                const int before = index.edges.Extent();
                if (index.edges.Add(edge) == before) continue;  // already indexed
                index.owners.emplace_back(i, j);
                make.Add(index.compound, edge);
            }
    }
    return index;
}

// For each outer node, the nearest section edge names the partner end, and the partner's axis
// gives the foot point from which the deeper nodes are set out radially. A node for which any step
// fails is skipped and its layers stay where they are. The result counts outer nodes handled, not
// nodes moved.
int PlaceDeeperRestrictLayers(const SectionEdgeIndex& index, int end,
                              const RadialPlacement& placement, const std::vector<int>& outerNodes,
                              CSolidDataNew& solid) {
    const int layers = static_cast<int>(placement.steps.size());
    const int endCount = static_cast<int>(placement.directions.size());
    if (layers < 2 || index.edges.IsEmpty() || !solid.m_VertexDataVector) return 0;
    std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    // 64-bit arithmetic keeps the index of the deepest layer from overflowing before it is
    // compared with the node count.
    const long long nodeCount = static_cast<long long>(nodes.size());
    const long long q = placement.pointsPerLayer;
    int placed = 0;
    std::unordered_set<int> seen;
    for (const int v : outerNodes) {
        // The stitching lists a node once per layer gap: place it once.
        if (!seen.insert(v).second) continue;
        // The whole column must exist before any of it is moved. With v = 100, 4 layers and 12
        // points per layer, the deeper nodes are 112, 124 and 136, so at least 137 nodes are
        // needed.
        if (v < 0 || v + (layers - 1) * q >= nodeCount) continue;
        const Vec3f& at = nodes[static_cast<size_t>(v)];
        const gp_Pnt pv(at.x, at.y, at.z);
        const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(pv).Vertex();
        BRepExtrema_DistShapeShape nearEdge;
        if (!Nearest(nearEdge, index.compound, vertex)) continue;
        const int partner = PartnerEnd(index, end, endCount, nearEdge);
        if (partner < 0) continue;
        const gp_Vec& d = placement.directions[static_cast<size_t>(partner)];
        if (d.Magnitude() <= 0.0) continue;
        const gp_Pnt far = placement.centre.Translated(d.Normalized() * placement.axisLength);
        // A zero axis length would leave no segment to build an edge from.
        if (placement.centre.Distance(far) <= 0.0) continue;
        BRepExtrema_DistShapeShape nearAxis;
        if (!Nearest(nearAxis, BRepBuilderAPI_MakeEdge(placement.centre, far).Edge(), vertex))
            continue;
        // The axis is a finite segment, so for a node beyond its end this is the end point rather
        // than a perpendicular foot.
        const gp_Pnt x = nearAxis.PointOnShape1(1);
        // On the axis there is no way out to place the layers along: they keep their places.
        if (x.Distance(pv) < kOnAxis) continue;
        const gp_Vec u = gp_Vec(x, pv).Normalized();
        // Starts at 1 because layer 0 is the outer node itself, which stays put. With radius 10
        // and a step of 0.8 the node lands 8 from the foot point, however far out the outer node
        // lies.
        for (int l = 1; l < layers; ++l) {
            const gp_Pnt p = x.Translated(u * (placement.radius * placement.steps[size_t(l)]));
            nodes[static_cast<size_t>(v + l * q)].setValue(p.X(), p.Y(), p.Z());
        }
        ++placed;
    }
    return placed;
}

}  // namespace connectors_internal
