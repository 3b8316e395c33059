// Refilling carved regions: each group surface cut at the mould plane, remeshed twice around
// its section loop, capped in the plane and meshed with tetrahedra that take over the
// channel's interface nodes. A group's cells leave the volume mesh only once all of that
// worked; otherwise they stay and the group is reported.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/MouldSection.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/LXPolishParameter.h"
#include "trellis/LXTetraParameter.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace channelmesh_internal {

namespace {

// Neighbours each kd-tree answers for.
constexpr int kTreeNeighbours = 30;

void LogLine(const std::string& text) { WriteLogToFCPFromView(CString(text.c_str())); }

std::string Where(const Vec3f& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ")";
}

CSolidDataNew* DefaultTetMesh(CSurfaceData* surface) {
    return CLattixTools::TransformTriangleToTetra(surface, CLXTetraParameter());
}

// Mean of the first three corners of a face.
Vec3f Centroid(const CTriangleData* f) {
    return (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position + f->m_Vertex[2]->m_Position) *
           (1.0 / 3.0);
}

// Marks the loop's edges and the kept faces as required for the optimiser.
void MarkRequired(CSurfaceData* s, const std::vector<CVertexData*>& loop, GHashTable* kept) {
    const long nodes = static_cast<long>(s->m_VertexArray.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < nodes; ++i) {
        s->m_VertexArray[i]->m_Flag = 0;
        s->m_VertexArray[i]->m_AttachData = 1;
    }
    const long faces = static_cast<long>(s->m_FaceArray.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < faces; ++i) {
        CTriangleData* f = s->m_FaceArray[i];
        f->m_AttachData = 0;
        f->m_Flag = kept && g_hash_table_contains(kept, f) ? 1 : 0;
    }
    for (CVertexData* v : loop) v->m_Flag = 1;
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    for (CEdgeData* e : edges) e->m_Flag = e->m_Vertex[0]->m_Flag && e->m_Vertex[1]->m_Flag ? 1 : 0;
}

// A cap node counts as lying on the loop within this fraction of the mean segment.
constexpr double kCapMatchFraction = 1e-6;

// Matches the cap's nodes on the loop: a node at a loop node gets that node in its attach
// word (others get 0); a node on segment k (loop node k to k + 1) is listed in
// onSegment[k], ordered from k. False when a loop node has no cap node of its own.
bool MatchCapBoundary(CSurfaceData* cap, const std::vector<CVertexData*>& loop, double tol,
                      std::vector<std::vector<CVertexData*>>& onSegment) {
    const size_t n = loop.size();
    for (CVertexData* v : cap->m_VertexArray) v->m_AttachData = 0;
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(cap->m_VertexArray, kTreeNeighbours);
    for (CVertexData* v : loop) {
        int k = -1;
        double d2 = 0.0;
        if (!tree.SearchANNNearPoint_FindKNearstPoint(v->m_Position, k, d2) || k < 0 ||
            d2 > tol * tol || cap->m_VertexArray[k]->m_AttachData != 0)
            return false;
        cap->m_VertexArray[k]->m_AttachData = reinterpret_cast<int64_t>(v);
    }
    onSegment.assign(n, {});
    std::vector<std::vector<std::pair<double, CVertexData*>>> along(n);
    for (CVertexData* c : cap->m_VertexArray) {
        if (c->m_AttachData != 0) continue;
        for (size_t k = 0; k < n; ++k) {
            const Vec3f a = loop[k]->m_Position, b = loop[(k + 1) % n]->m_Position;
            const Vec3f ab = b - a;
            const double t = (c->m_Position - a).dot(ab) / ab.dot(ab);
            if (t <= 0.0 || t >= 1.0 || (a + ab * t - c->m_Position).length() > tol) continue;
            along[k].emplace_back(t, c);
            break;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        std::sort(along[k].begin(), along[k].end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& e : along[k]) onSegment[k].push_back(e.second);
    }
    return true;
}

// Splits every wall face on segment k at the cap nodes listed for it, keeping orientation.
// The surface's relations are removed.
void SplitWallsAtCapNodes(CSurfaceData* surface, const std::vector<CVertexData*>& loop,
                          const std::vector<std::vector<CVertexData*>>& onSegment) {
    const size_t n = loop.size();
    std::vector<CTriangleData*> faces;
    for (CTriangleData* f : surface->m_FaceArray) {
        bool split = false;
        for (size_t k = 0; k < n && !split && f->m_bTriangle; ++k) {
            if (onSegment[k].empty()) continue;
            CVertexData* a = loop[k];
            CVertexData* b = loop[(k + 1) % n];
            for (int i = 0; i < 3 && !split; ++i) {
                CVertexData* p = f->m_Vertex[i];
                CVertexData* q = f->m_Vertex[(i + 1) % 3];
                CVertexData* w = f->m_Vertex[(i + 2) % 3];
                if (!((p == a && q == b) || (p == b && q == a))) continue;
                // The chain from p to q through the segment's new nodes, fanned from w.
                std::vector<CVertexData*> chain{p};
                if (p == a)
                    chain.insert(chain.end(), onSegment[k].begin(), onSegment[k].end());
                else
                    chain.insert(chain.end(), onSegment[k].rbegin(), onSegment[k].rend());
                chain.push_back(q);
                for (size_t j = 0; j + 1 < chain.size(); ++j) {
                    auto* part = new CTriangleData;
                    part->m_Vertex[0] = chain[j];
                    part->m_Vertex[1] = chain[j + 1];
                    part->m_Vertex[2] = w;
                    part->m_Normal = f->m_Normal;
                    faces.push_back(part);
                }
                split = true;
            }
        }
        if (split)
            delete f;
        else
            faces.push_back(f);
    }
    surface->m_FaceArray = faces;
}

// The group's cells are kept: its loop is cleared and it is logged and reported.
void Fail(CarvedGroup& group, MouldFillReport& report, const std::string& what) {
    const Vec3f where = group.Position;
    LogLine("Mould section: the carved region at " + Where(where) + " keeps its cells: " + what);
    report.FailedSections.push_back(where);
    group.SectionLoop.clear();
}

// The mean of the loop's nodes.
Vec3f LoopCentre(const std::vector<CVertexData*>& loop) {
    Vec3f c;
    for (CVertexData* v : loop) c += v->m_Position;
    return loop.empty() ? c : c * (1.0 / loop.size());
}

// Cut, loop and clean for all groups; false entries in `ok` for loops that did not close.
void CutAndLoop(std::vector<CarvedGroup>& groups, CSurfaceData* mould, std::vector<uint8_t>& ok,
                MouldFillReport& report) {
    std::vector<CSurfaceData*> surfaces;
    for (CarvedGroup& g : groups) surfaces.push_back(g.Surface);
    std::vector<GHashTable*> sets;
    std::vector<std::vector<CVertexData*>> loops;
    std::vector<uint8_t> open;
    CutGroupSurfacesAtMouldPlane(surfaces, mould, sets);
    const std::vector<GHashTable*> cutSets = sets;
    OrderSectionLoops(surfaces, sets, loops, open);
    CleanSectionLoops(surfaces, loops);
    for (size_t i = 0; i < groups.size(); ++i) {
        groups[i].SectionLoop = loops[i];
        if (!loops[i].empty()) groups[i].Position = LoopCentre(loops[i]);
        if (open[i])
            Fail(groups[i], report, "its section is not one closed loop");
        else if (cutSets[i] && loops[i].size() < 3)
            Fail(groups[i], report, "its section loop has fewer than three nodes");
        else
            continue;
        ok[i] = 0;
    }
}

// The tetrahedra of one group, or null; the group surface is remeshed and capped on the way.
CSolidDataNew* RefillGroup(CarvedGroup& group, GHashTable* kept, const MouldFillTools& tools,
                           MouldFillReport& report) {
    for (bool hausdorffLike : {true, false}) {
        CSurfaceData* remeshed =
            RemeshGroupSurface(group.Surface, group.SectionLoop, kept, hausdorffLike, tools);
        if (!remeshed) {
            Fail(group, report, "the surface optimiser gave no surface that keeps the section");
            return nullptr;
        }
        DeleteCsurfaceData(group.Surface, true, true);
        group.Surface = remeshed;
    }
    if (!group.SectionLoop.empty() && !CapSectionLoop(group.Surface, group.SectionLoop)) {
        Fail(group, report, "its section could not be capped");
        return nullptr;
    }
    CSolidDataNew* tets = tools.TetMesh(group.Surface);
    if (!tets || !tets->m_TetrahedralDataVector || tets->m_TetrahedralDataVector->empty()) {
        DeleteSolidDataNew(tets, true);
        Fail(group, report, "the tetrahedral mesher gave no mesh");
        return nullptr;
    }
    return tets;
}

}  // namespace

MouldFillTools::MouldFillTools()
    : Remesh(&CLattixTools::RemeshCSurfaceData), TetMesh(&DefaultTetMesh) {}

CSurfaceData* RemeshGroupSurface(CSurfaceData* surface, std::vector<CVertexData*>& loop,
                                 GHashTable* keptTriangles, bool hausdorffLike,
                                 const MouldFillTools& tools) {
    if (!surface || surface->m_FaceArray.empty()) return nullptr;
    m_DataSurfaceTool.SortData(surface);
    MarkRequired(surface, loop, keptTriangles);
    const CLXPolishParameter parameter(true, 3, hausdorffLike, false, 1.3, 0, 0, -1.0, false);
    CSurfaceData* remeshed = tools.Remesh(surface, parameter);
    if (!remeshed) return nullptr;
    if (remeshed->m_VertexArray.empty() || remeshed->m_FaceArray.empty()) {
        DeleteCsurfaceData(remeshed, true, true);
        return nullptr;
    }
    // The loop's nodes were kept by the optimiser: find them again by position, and make
    // sure the loop still runs along edges of the new surface.
    ANNKdTree_Vexel_Base nodes;
    nodes.CreateANNKdTree(remeshed->m_VertexArray, kTreeNeighbours);
    std::vector<CVertexData*> moved;
    for (CVertexData* v : loop) {
        int k = -1;
        if (nodes.SearchANNNearPoint_FindKNearstPoint(v->m_Position, k) && k >= 0)
            moved.push_back(remeshed->m_VertexArray[k]);
    }
    bool kept = moved.size() == loop.size() &&
                std::unordered_set<CVertexData*>(moved.begin(), moved.end()).size() == moved.size();
    for (size_t k = 0; kept && k < moved.size(); ++k)
        kept = m_DataVertexTool.FindConnectEdge(moved[k], moved[(k + 1) % moved.size()]) != nullptr;
    if (!kept) {
        DeleteCsurfaceData(remeshed, true, true);
        return nullptr;
    }
    loop.swap(moved);
    // The kept faces likewise, by centroid.
    if (keptTriangles) {
        std::vector<Vec3f> centres;
        for (CTriangleData* f : remeshed->m_FaceArray) centres.push_back(Centroid(f));
        ANNKdTree_Vexel_Base faces;
        faces.CreateANNKdTree(centres, kTreeNeighbours);
        for (CTriangleData* f : surface->m_FaceArray) {
            if (f->m_Flag != 1) continue;
            g_hash_table_remove(keptTriangles, f);
            int k = -1;
            if (faces.SearchANNNearPoint_FindKNearstPoint(Centroid(f), k) && k >= 0)
                g_hash_table_insert(keptTriangles, remeshed->m_FaceArray[k],
                                    remeshed->m_FaceArray[k]);
        }
    }
    return remeshed;
}

CSurfaceData* MeshCapShape(const TopoDS_Shape& shape, double size) {
    if (shape.IsNull()) return nullptr;
    // Only a size of half the largest double or more is taken as asked; any other request
    // gives way to the longest edge.
    double element = size;
    if (!(size >= 0.5 * std::numeric_limits<double>::max())) {
        element = 0.0;
        for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
            if (BRep_Tool::Degenerated(TopoDS::Edge(it.Current()))) continue;
            GProp_GProps props;
            BRepGProp::LinearProperties(it.Current(), props);
            element = std::max(element, props.Mass());
        }
    }
    CadMesherInput input;
    input.PhysicalSize = element;
    input.RespectTags = 1;
    MapShapeEdgesByFace(shape, input.EndPointEdges);
    return MeshShapesByCadMesher(shape, input);
}

bool CapSectionLoop(CSurfaceData* surface, std::vector<CVertexData*>& loop) {
    const size_t n = loop.size();
    if (!surface || n < 3) return false;
    // 1. A planar face on the loop's polygon.
    std::vector<TopoDS_Vertex> corners;
    double mean = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Vec3f& p = loop[k]->m_Position;
        corners.push_back(BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z)));
        mean += (loop[(k + 1) % n]->m_Position - p).length();
    }
    mean /= static_cast<double>(n);
    BRepBuilderAPI_MakeWire wire;
    for (size_t k = 0; k < n; ++k) {
        BRepBuilderAPI_MakeEdge edge(corners[k], corners[(k + 1) % n]);
        if (!edge.IsDone()) return false;
        wire.Add(edge.Edge());
    }
    if (!wire.IsDone()) return false;
    BRepBuilderAPI_MakeFace face(wire.Wire(), Standard_False);
    if (!face.IsDone()) return false;
    // 2. Its mesh, its boundary nodes matched to the loop's nodes and segments.
    CSurfaceData* cap = MeshCapShape(face.Face(), mean);
    if (!cap) return false;
    std::vector<std::vector<CVertexData*>> onSegment;
    if (!MatchCapBoundary(cap, loop, mean * kCapMatchFraction, onSegment)) {
        DeleteCsurfaceData(cap, true, true);
        return false;
    }
    // 3. Wall faces split where the cap has more nodes on a segment; the cap's faces move
    //    onto the loop's nodes and into the surface.
    m_DataSurfaceTool.RemoveAllRelation(cap);
    m_DataSurfaceTool.RemoveAllRelation(surface);
    SplitWallsAtCapNodes(surface, loop, onSegment);
    for (CTriangleData* f : cap->m_FaceArray) {
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Vertex[i]->m_AttachData > 0)
                f->m_Vertex[i] = reinterpret_cast<CVertexData*>(f->m_Vertex[i]->m_AttachData);
        surface->m_FaceArray.push_back(f);
    }
    std::vector<CVertexData*> capNodes = cap->m_VertexArray;
    cap->m_FaceArray.clear();
    cap->m_VertexArray.clear();
    if (cap->m_FaceTable) g_hash_table_remove_all(cap->m_FaceTable);
    for (CVertexData* v : capNodes)
        if (v->m_AttachData > 0) {
            delete v;
        } else {
            v->m_AttachData = -1;
        }
    DeleteCsurfaceData(cap, false, true);
    std::vector<CVertexData*> longer;
    for (size_t k = 0; k < n; ++k) {
        longer.push_back(loop[k]);
        longer.insert(longer.end(), onSegment[k].begin(), onSegment[k].end());
    }
    loop.swap(longer);
    surface->UpdateHashTable();
    surface->HastableUpdataVector();
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
    return true;
}

int32_t AppendTetrahedraReusingNodes(CSolidDataNew* solid, CSolidDataNew* tetrahedra,
                                     const std::vector<int32_t>& interfaceNodes) {
    if (!solid || !solid->m_VertexDataVector || !tetrahedra || !tetrahedra->m_VertexDataVector ||
        !tetrahedra->m_TetrahedralDataVector || tetrahedra->m_VertexDataVector->empty())
        return 0;
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    const std::vector<Vec3f>& added = *tetrahedra->m_VertexDataVector;
    // 1. Each interface node claims the new node nearest to it; a later claim wins.
    std::vector<int32_t> map(added.size(), -1);
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(added, kTreeNeighbours);
    for (int32_t j : interfaceNodes) {
        if (j < 0 || static_cast<size_t>(j) >= nodes.size()) continue;
        int k = -1;
        if (tree.SearchANNNearPoint_FindKNearstPoint(nodes[j], k) && k >= 0) map[k] = j;
    }
    // 2. The new nodes the tetrahedra use and no interface node claimed are appended.
    std::vector<CTetrahedralDataNew>& cells = *tetrahedra->m_TetrahedralDataVector;
    for (const CTetrahedralDataNew& c : cells)
        for (int k = 0; k < 4; ++k) {
            const int32_t i = c.m_NodeIndex[k];
            if (i < 0 || static_cast<size_t>(i) >= added.size()) return 0;
        }
    for (const CTetrahedralDataNew& c : cells)
        for (int k = 0; k < 4; ++k) {
            int32_t& to = map[c.m_NodeIndex[k]];
            if (to != -1) continue;
            to = static_cast<int32_t>(nodes.size());
            nodes.push_back(added[c.m_NodeIndex[k]]);
        }
    solid->m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    if (!solid->m_TetrahedralDataVector)
        solid->m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>;
    for (const CTetrahedralDataNew& c : cells) {
        CTetrahedralDataNew cell;
        for (int k = 0; k < 4; ++k) cell.m_NodeIndex[k] = map[c.m_NodeIndex[k]];
        cell.m_DomainCode = solid->m_DomainCode;
        solid->m_TetrahedralDataVector->push_back(std::move(cell));
    }
    solid->m_TetrahedralCount = static_cast<int32_t>(solid->m_TetrahedralDataVector->size());
    return static_cast<int32_t>(cells.size());
}

void FillCarvedGroups(std::vector<CarvedGroup>& groups, CSurfaceData* mould,
                      std::vector<std::vector<CVertexData*>>& loops, CSolidDataNew* solid,
                      const std::vector<int32_t>& interfaceNodes, GHashTable* keptTriangles,
                      MouldFillReport& report, const MouldFillTools& tools) {
    (void)interfaceNodes;  // each record carries its own share, which its tetrahedra match
    loops.assign(groups.size(), {});
    if (!solid || !solid->m_VertexDataVector || groups.empty()) return;
    // 1. Sections.
    std::vector<uint8_t> ok(groups.size(), 1);
    CutAndLoop(groups, mould, ok, report);
    // 2. Remesh, cap and tetrahedra, group by group; nothing in the volume mesh changes yet,
    //    so the records' cell addresses stay valid.
    std::vector<CSolidDataNew*> fills(groups.size(), nullptr);
    for (size_t i = 0; i < groups.size(); ++i)
        if (ok[i]) fills[i] = RefillGroup(groups[i], keptTriangles, tools, report);
    for (size_t i = 0; i < groups.size(); ++i)
        if (fills[i])
            for (CSolidBasicCell* cell : groups[i].Cells)
                cell->m_Type = CSolidBasicCell::kMarkedForRemoval;
    // 3. The refilled groups trade their cells for pyramids and tetrahedra.
    for (size_t i = 0; i < groups.size(); ++i) {
        CarvedGroup& group = groups[i];
        if (!fills[i]) continue;
        if (!solid->m_PyramidDataVector)
            solid->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
        for (CPyramidDataNew& p : group.TransitionPyramids) {
            p.m_DomainCode = solid->m_DomainCode;
            solid->m_PyramidDataVector->push_back(p);
        }
        solid->m_PyramidCount = static_cast<int32_t>(solid->m_PyramidDataVector->size());
        report.TetrahedraFilled +=
            AppendTetrahedraReusingNodes(solid, fills[i], group.InterfaceNodes);
        report.CellsCarved += static_cast<int32_t>(group.Cells.size());
        if (!group.SectionLoop.empty()) ++report.Sections;
        group.Filled = true;
        group.Cells.clear();
        loops[i] = group.SectionLoop;
        DeleteSolidDataNew(fills[i], true);
    }
    RemoveMarkedCells(solid);
    CSolidDataNewImplement().BuildRelation_New(solid, false);
}

}  // namespace channelmesh_internal
