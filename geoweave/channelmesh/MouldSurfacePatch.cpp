// The section patch of a mould block's surface: the faces around a channel's section are cut
// out, rebuilt as one Open CASCADE face with the section imprinted by a short tube, meshed at
// the coarsest size and put back on the region's own border nodes, so that the block carries
// the section's nodes and stays closed.
#include <glib.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/MouldSurface.h"
#include "corvane/DataModel.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace channelmesh_internal {
namespace {

// The search region reaches this far past the loop's own radius.
constexpr double kRegionRadiusFactor = 1.25;
// Half length of the tube that imprints the section (mm).
constexpr double kTubeHalfLength = 10.0;
// Patch nodes this close to a section point are that point (mm).
constexpr double kSnapDistance = 1e-6;

void LogSection(const Vec3f& at, const char* why) {
    char text[160];
    std::snprintf(text, sizeof text, "Mould surface: section at (%.3f, %.3f, %.3f) not patched: %s",
                  at.x, at.y, at.z, why);
    WriteLogToFCPFromView(CString::FromUtf8(text));
}

gp_Pnt PointOf(const Vec3f& p) { return gp_Pnt(p.x, p.y, p.z); }

Vec3f LoopCentre(const SectionLoop& loop) {
    Vec3f sum(0, 0, 0);
    for (const CVertexData* v : loop) sum = sum + v->m_Position;
    return sum * (1.0 / double(loop.size()));
}

// A closed polygon wire through the points; null when it cannot be made.
TopoDS_Wire PolygonWire(const std::vector<Vec3f>& points) {
    const size_t n = points.size();
    std::vector<TopoDS_Vertex> vertices;
    for (const Vec3f& p : points) vertices.push_back(BRepBuilderAPI_MakeVertex(PointOf(p)));
    BRepBuilderAPI_MakeWire wire;
    for (size_t k = 0; k < n; ++k) {
        BRepBuilderAPI_MakeEdge edge(vertices[k], vertices[(k + 1) % n]);
        if (!edge.IsDone()) return TopoDS_Wire();
        wire.Add(edge.Edge());
    }
    return wire.IsDone() ? wire.Wire() : TopoDS_Wire();
}

// Meshes the pieces in one run, every edge cut at its end points only, so that the section
// keeps exactly the loop's points and the border exactly the region's border points.
CSurfaceData* MeshPiecesAtCoarsestSize(const std::vector<TopoDS_Shape>& pieces) {
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& piece : pieces)
        for (TopExp_Explorer f(piece, TopAbs_FACE); f.More(); f.Next())
            builder.Add(all, f.Current());
    CadMesherInput input;
    input.PhysicalSize = DBL_MAX;
    input.RespectTags = 1;
    for (TopExp_Explorer e(all, TopAbs_EDGE); e.More(); e.Next())
        if (!BRep_Tool::Degenerated(TopoDS::Edge(e.Current())))
            input.EndPointEdges.Add(e.Current());
    return MeshShapesByCadMesher(all, input);
}

// |(dx + 1)(dy + 1)(dz + 1)| of the piece's box: the region around the section measures more
// than the section itself (lengths in millimetres, so the + 1 is a millimetre).
double PieceMeasure(const TopoDS_Shape& piece) {
    Bnd_Box box;
    BRepBndLib::Add(piece, box, true);
    if (box.IsVoid()) return 0.0;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return std::fabs((x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1));
}

// Adds the channel's section triangles to the patch on its own nodes where they meet (the
// loop) and on new nodes at the exact points elsewhere.
void AddSectionFaces(CSurfaceData* patch, const SectionFaces& section) {
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(patch->m_VertexArray, 30);
    std::map<std::tuple<double, double, double>, CVertexData*> made;
    const auto nodeAt = [&](const Vec3f& p) {
        int k = -1;
        double d2 = 0.0;
        if (tree.SearchANNNearPoint_FindKNearstPoint(p, k, d2) &&
            d2 <= kSnapDistance * kSnapDistance) {
            CVertexData* v = patch->m_VertexArray[size_t(k)];
            v->m_Position = p;
            return v;
        }
        CVertexData*& v = made[std::make_tuple(p.x, p.y, p.z)];
        if (!v) v = new CVertexData(p);
        return v;
    };
    for (const std::array<Vec3f, 3>& t : section) {
        auto* f = new CTriangleData();
        for (int j = 0; j < 3; ++j) f->m_Vertex[j] = nodeAt(t[size_t(j)]);
        patch->m_FaceArray.push_back(f);
    }
    tree.DeleteANNKdTree();
    patch->UpdateHashTable(nullptr);
    patch->HastableUpdataVector(nullptr);
}

// Frees the patch object once its faces and nodes have moved elsewhere or been freed.
void DropEmptiedPatch(CSurfaceData* patch) {
    patch->m_FaceArray.clear();
    patch->m_VertexArray.clear();
    DeleteCsurfaceData(patch, false, true);
}

// Puts the patch's faces in place of the region's, frees the region's faces and the nodes no
// face uses any more, and builds the mould's relations again.
void SplicePatch(CSurfaceData* mould, const std::vector<CTriangleData*>& region,
                 CSurfaceData* patch) {
    m_DataSurfaceTool.RemoveAllRelation(mould);
    const std::unordered_set<CTriangleData*> leaving(region.begin(), region.end());
    std::vector<CTriangleData*> faces = patch->m_FaceArray;
    for (CTriangleData* f : mould->m_FaceArray)
        if (!leaving.count(f)) faces.push_back(f);
    for (CTriangleData* f : region) delete f;
    std::unordered_set<CVertexData*> used;
    for (CTriangleData* f : faces)
        for (int i = 0; i < 3; ++i) used.insert(f->m_Vertex[i]);
    for (CVertexData* v : mould->m_VertexArray)
        if (!used.count(v)) delete v;
    mould->m_FaceArray = faces;
    mould->m_VertexArray.clear();
    mould->UpdateHashTable(nullptr);
    mould->HastableUpdataVector(nullptr);
    m_DataSurfaceTool.BuildRelationship(false, mould, false);
    DropEmptiedPatch(patch);
}

// Why a section could not be patched, or null when it was.
const char* PatchOneSection(CSurfaceData* mould, const SectionLoop& loop,
                            const SectionFaces* section, bool remesh, SectionOutlines& sections) {
    const Vec3f centre = LoopCentre(loop);
    double reach = 0.0;
    for (const CVertexData* v : loop) reach = std::max(reach, centre.distance(v->m_Position));
    const double radius = kRegionRadiusFactor * reach;
    if (radius == 0.0) return "the loop has no extent";
    CGtsDataTool gts;
    GNode* tree = gts.GetDataSurfaceBBTree(mould);
    CTriangleData* nearest = tree ? gts.BboxTree_FineClosetTriangle(tree, centre) : nullptr;
    CGtsDataTool::DestroyBBtree(tree);
    if (!nearest) return "the mould has no face near it";
    std::vector<CTriangleData*> region;
    CollectFacesNearPoint(region, mould, nearest, centre, radius);
    m_DataTriangleTool.CalCulate_Face_Normal(nearest);
    const Vec3f direction = nearest->m_Normal;
    CSurfaceData* patch = BuildSectionPatch(region, loop, direction, section);
    if (!patch) return "the region around it could not be meshed with the section";
    SplicePatch(mould, region, patch);
    std::vector<Vec3f> outline;
    for (const CVertexData* v : loop) outline.push_back(v->m_Position);
    sections.push_back(outline);
    if (remesh) RemeshMouldSurface(mould, false, &sections);
    return nullptr;
}

int PatchSections(CSurfaceData* mould, const std::vector<SectionLoop>& loops, bool remesh,
                  std::vector<Vec3f>* failedAt, const std::vector<SectionFaces>* faces) {
    if (!mould) return 0;
    SectionOutlines sections;
    int failed = 0;
    for (size_t i = 0; i < loops.size(); ++i) {
        const SectionLoop& loop = loops[i];
        if (loop.empty()) continue;
        const SectionFaces* own = faces && i < faces->size() ? &(*faces)[i] : nullptr;
        const char* why = nullptr;
        try {
            why = PatchOneSection(mould, loop, own, remesh, sections);
        } catch (const Standard_Failure&) {
            why = "the geometry kernel refused the region";
        }
        if (!why) continue;
        ++failed;
        LogSection(LoopCentre(loop), why);
        if (failedAt) failedAt->push_back(LoopCentre(loop));
    }
    return failed;
}

// The border edges of the region (one face in the region, or a face outside it), in the order
// the region's faces first meet them.
std::vector<CEdgeData*> RegionBorderEdges(const std::vector<CTriangleData*>& region) {
    const std::unordered_set<CTriangleData*> inRegion(region.begin(), region.end());
    std::unordered_set<CEdgeData*> seen;
    std::vector<CEdgeData*> border;
    for (CTriangleData* f : region)
        for (int i = 0; i < 3; ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (!e || !seen.insert(e).second) continue;
            bool open = e->m_FaceArray.size() == 1;
            for (CTriangleData* g : e->m_FaceArray) open = open || !inRegion.count(g);
            if (open) border.push_back(e);
        }
    return border;
}

}  // namespace

int PatchMouldAtCoolingSections(CSurfaceData* mould, const std::vector<SectionLoop>& loops,
                                std::vector<Vec3f>* failedAt,
                                const std::vector<SectionFaces>* sections) {
    return PatchSections(mould, loops, true, failedAt, sections);
}

int PatchMouldAtRunnerSections(CSurfaceData* mould, const std::vector<SectionLoop>& loops,
                               std::vector<Vec3f>* failedAt,
                               const std::vector<SectionFaces>* sections) {
    return PatchSections(mould, loops, false, failedAt, sections);
}

SectionFaces SectionFacesOf(CSurfaceData* groupSurface, const SectionLoop& loop) {
    SectionFaces faces;
    if (!groupSurface || loop.size() < 3) return faces;
    std::vector<Vec3f> outline;
    for (const CVertexData* v : loop) outline.push_back(v->m_Position);
    for (const CTriangleData* f : groupSurface->m_FaceArray) {
        const std::array<Vec3f, 3> t{f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position,
                                     f->m_Vertex[2]->m_Position};
        // The cut split every face crossing the plane: a centroid in it means the face is.
        if (InsideSectionOutline((t[0] + t[1] + t[2]) * (1.0 / 3.0), outline)) faces.push_back(t);
    }
    return faces;
}

void CollectFacesNearPoint(std::vector<CTriangleData*>& out, CSurfaceData* surface,
                           CTriangleData* start, const Vec3f& point, double radius) {
    out.clear();
    if (!surface || !start) return;
    std::unordered_set<CTriangleData*> seenFaces{start};
    std::unordered_set<CEdgeData*> seenEdges;
    out.push_back(start);
    // The vector grows while it is walked: index, not iterator.
    for (size_t k = 0; k < out.size(); ++k)
        for (int i = 0; i < 3; ++i) {
            CEdgeData* e = out[k]->m_Edge[i];
            if (!e || !seenEdges.insert(e).second) continue;
            Vec3f foot;
            if (dist3D_Point_to_Segment(point, e->m_Vertex[0]->m_Position,
                                        e->m_Vertex[1]->m_Position, foot) > radius)
                continue;
            for (CTriangleData* g : e->m_FaceArray)
                if (seenFaces.insert(g).second) out.push_back(g);
        }
}

bool BuildRegionBorderFace(const std::vector<CTriangleData*>& region, TopoDS_Shape& face,
                           std::vector<CVertexData*>& borderNodes) {
    borderNodes.clear();
    const std::vector<CEdgeData*> border = RegionBorderEdges(region);
    if (border.size() < 3) return false;
    std::unordered_set<CEdgeData*> open(border.begin(), border.end());
    // Chain the border from its first edge, walking each node's edges in order.
    std::vector<CEdgeData*> chain{border[0]};
    open.erase(border[0]);
    std::vector<CVertexData*> nodes{border[0]->m_Vertex[0]};
    CVertexData* current = border[0]->m_Vertex[1];
    while (current != border[0]->m_Vertex[0]) {
        CEdgeData* next = nullptr;
        for (CEdgeData* e : current->m_EdgeArray)
            if (open.count(e)) {
                next = e;
                break;
            }
        if (!next) return false;
        open.erase(next);
        chain.push_back(next);
        nodes.push_back(current);
        current = next->m_Vertex[0] == current ? next->m_Vertex[1] : next->m_Vertex[0];
    }
    // Border edges left over mean a region with a hole or in pieces: one wire would drop them.
    if (!open.empty()) return false;
    std::vector<Vec3f> points;
    for (const CVertexData* v : nodes) points.push_back(v->m_Position);
    const TopoDS_Wire wire = PolygonWire(points);
    if (wire.IsNull()) return false;
    BRepBuilderAPI_MakeFace made(wire, false);
    if (!made.IsDone()) return false;
    face = made.Face();
    borderNodes = nodes;
    return true;
}

bool BuildSectionTube(const SectionLoop& loop, const Vec3f& direction, TopoDS_Shape& tube) {
    if (loop.size() < 3) return false;
    std::vector<Vec3f> lower, upper;
    for (const CVertexData* v : loop) {
        lower.push_back(v->m_Position - direction * kTubeHalfLength);
        upper.push_back(v->m_Position + direction * kTubeHalfLength);
    }
    const TopoDS_Wire low = PolygonWire(lower), high = PolygonWire(upper);
    if (low.IsNull() || high.IsNull()) return false;
    BRepOffsetAPI_ThruSections loft(false, false, 1e-6);
    loft.AddWire(low);
    loft.AddWire(high);
    loft.Build();
    if (!loft.IsDone()) return false;
    tube = loft.Shape();
    return true;
}

CSurfaceData* BuildSectionPatch(const std::vector<CTriangleData*>& region, const SectionLoop& loop,
                                const Vec3f& direction, const SectionFaces* section) {
    TopoDS_Shape borderFace, tube, first, second;
    std::vector<CVertexData*> borderNodes;
    if (!BuildRegionBorderFace(region, borderFace, borderNodes)) return nullptr;
    if (!BuildSectionTube(loop, direction, tube)) return nullptr;
    if (!ImprintSectionsOnFaces(borderFace, tube, first, second, false, true, false, nullptr))
        return nullptr;
    const bool ownSection = section && !section->empty();
    const TopoDS_Shape& around = PieceMeasure(first) > PieceMeasure(second) ? first : second;
    CSurfaceData* patch =
        ownSection ? MeshPiecesAtCoarsestSize({around}) : MeshPiecesAtCoarsestSize({first, second});
    if (!patch) return nullptr;
    m_DataSurfaceTool.RemoveAllRelation(patch);
    if (ownSection) AddSectionFaces(patch, *section);
    // Each border node takes the place of the patch node nearest to it.
    for (CVertexData* v : patch->m_VertexArray) v->m_AttachData = 0;
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(patch->m_VertexArray, 30);
    for (CVertexData* b : borderNodes) {
        int k = -1;
        if (tree.SearchANNNearPoint_FindKNearstPoint(b->m_Position, k))
            patch->m_VertexArray[size_t(k)]->m_AttachData = reinterpret_cast<int64_t>(b);
    }
    tree.DeleteANNKdTree();
    const std::vector<CTriangleData*>& faces = patch->m_FaceArray;
    const long faceCount = long(faces.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < faceCount; ++i) {
        CTriangleData* f = faces[size_t(i)];
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        if (AngleOf2Vector(f->m_Normal, direction, true) > 90.0) {
            std::swap(f->m_Vertex[1], f->m_Vertex[2]);
            f->m_Normal = f->m_Normal * -1.0;
        }
        for (int j = 0; j < 3; ++j)
            if (f->m_Vertex[j]->m_AttachData != 0)
                f->m_Vertex[j] = reinterpret_cast<CVertexData*>(f->m_Vertex[j]->m_AttachData);
    }
    for (CVertexData* v : patch->m_VertexArray)
        if (v->m_AttachData != 0) delete v;
    patch->m_VertexArray.clear();
    patch->UpdateHashTable(nullptr);
    patch->HastableUpdataVector(nullptr);
    return patch;
}

}  // namespace channelmesh_internal
