// Triangle surfaces as sewn planar B-Rep faces, and the test remesh of one object through them
// by the CAD-surface mesher.
#include "runner/internal/TriangleFaceShape.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "trellis/DataFileImplement.h"
#include "trellis/MeshDebug.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

namespace {

using VertexMap = std::unordered_map<const CVertexData*, TopoDS_Vertex>;

void RemeshLog(const std::string& line) { WriteLogToFCPFromView(CString::FromUtf8(line)); }

// True when two of the first three nodes are closer than the degenerate distance.
bool IsDegenerateTriangle(const CTriangleData& t) {
    const Vec3f &a = t.m_Vertex[0]->m_Position, &b = t.m_Vertex[1]->m_Position,
                &c = t.m_Vertex[2]->m_Position;
    const double d = runner_internal::kTriangleFaceMinNodeDistance;
    return a.distance(b) < d || b.distance(c) < d || c.distance(a) < d;
}

// The closed wire of the triangle's three edges between the shared vertices; null when an edge
// is degenerated or missing, or the wire does not close.
TopoDS_Wire TriangleWire(const TopoDS_Vertex v[3]) {
    BRepBuilderAPI_MakeWire wire;
    int added = 0;
    for (int k = 0; k < 3; ++k) {
        BRepBuilderAPI_MakeEdge edge(v[k], v[(k + 1) % 3]);
        if (!edge.IsDone() || BRep_Tool::Degenerated(edge.Edge())) continue;
        wire.Add(edge.Edge());
        ++added;
    }
    if (added < 3 || !wire.IsDone()) return TopoDS_Wire();
    return wire.Wire();
}

// The milliseconds since `start` on the tick counter.
int TicksSince(DWORD start) { return static_cast<int>(GetTickCount() - start); }

// Writes `mesh` whole as "qq.stl" into the private debug folder; true when written.
bool WriteToDebugFolder(CSurfaceData* mesh) {
    CMeshDebug debug(CMeshDebug::DefaultFolder());
    if (debug.GetFolder().IsEmpty() || !debug.Perform()) {
        RemeshLog("Test remesh: no private debug folder; nothing written");
        return false;
    }
    const CString path = debug.GetFolder() + L"\\qq.stl";
    if (!m_DataFileTool.WriteSTLFile(mesh, path)) {
        WriteLogToFCPFromView(L"Test remesh: the mesh cannot be written: " + path);
        return false;
    }
    WriteLogToFCPFromView(L"Test remesh: mesh written to " + path);
    return true;
}

}  // namespace

namespace runner_internal {

void TriangleFaceShape::Clear() {
    if (faceOfTriangle) g_hash_table_destroy(faceOfTriangle);
    faceOfTriangle = nullptr;
    triangleFaces.clear();
    sewnShape.Nullify();
    sourceSurface = nullptr;
}

const TopoDS_Face* TriangleFaceShape::FaceOf(const void* triangle) const {
    if (!faceOfTriangle) return nullptr;
    return static_cast<const TopoDS_Face*>(
        g_hash_table_lookup(faceOfTriangle, const_cast<void*>(triangle)));
}

bool TriangleFaceShape::Build(CSurfaceData* surface, double tolerance) {
    if (!surface) return false;
    // 1. Fresh record; one vertex per node, shared by every face on it.
    Clear();
    faceOfTriangle = g_hash_table_new(g_direct_hash, g_direct_equal);
    sourceSurface = surface;
    VertexMap vertices;
    for (const CVertexData* node : surface->m_VertexArray) {
        if (!node) continue;
        const Vec3f& p = node->m_Position;
        vertices.emplace(node, BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z)).Vertex());
    }

    // 2. One planar face per triangle, gathered in a compound.
    triangleFaces.assign(surface->m_FaceArray.size(), TopoDS_Face());
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (size_t k = 0; k < surface->m_FaceArray.size(); ++k) {
        CTriangleData* t = surface->m_FaceArray[k];
        if (!t) continue;
        TopoDS_Vertex v[3];
        bool known = true;
        for (int j = 0; j < 3 && known; ++j) {
            const auto it = vertices.find(t->m_Vertex[j]);
            known = it != vertices.end();
            if (known) v[j] = it->second;
        }
        if (!known) continue;
        if (!IsDegenerateTriangle(*t)) {
            const TopoDS_Wire wire = TriangleWire(v);
            if (wire.IsNull()) continue;
            BRepBuilderAPI_MakeFace face(wire, Standard_True);
            if (face.IsDone()) {
                triangleFaces[k] = face.Face();
                builder.Add(compound, triangleFaces[k]);
            }
        }
        g_hash_table_insert(faceOfTriangle, t, &triangleFaces[k]);
    }
    sewnShape = compound;

    // 3. Sewing joins the edges neighbouring faces share; a tenth of the shortest edge keeps it
    // from closing any triangle's own edge.
    const double sewing = std::min(tolerance, 0.1 * m_DataSurfaceTool.FindMinEdge(surface));
    PipeMeshBuilder::SewConnectorFaces(sewnShape, sewing);

    // 4. A degenerated edge would stop the mesher.
    for (TopExp_Explorer e(sewnShape, TopAbs_EDGE); e.More(); e.Next())
        if (BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) return false;
    return true;
}

bool RemeshSurfaceByCadMesher(CArray<CSurfaceData*>& objects, int index, double globalSize) {
    if (index < 0 || index >= objects.GetSize() || !objects[index]) {
        RemeshLog("Test remesh: no object " + std::to_string(index) + " to remesh");
        return false;
    }
    if (!std::isfinite(globalSize) || globalSize <= 0.0) {
        RemeshLog("Test remesh: the element size is not a positive number");
        return false;
    }
    CSurfaceData* surface = objects[index];
    if (surface->m_FaceArray.empty()) {
        RemeshLog("Test remesh: object " + std::to_string(index) + " has no triangles");
        return false;
    }
    const double shortest = m_DataSurfaceTool.FindMinEdge(surface);

    // 1. The surface as sewn planar faces.
    const DWORD converting = GetTickCount();
    TriangleFaceShape shape;
    if (!shape.Build(surface, shortest)) {
        RemeshLog("Test remesh: object " + std::to_string(index) +
            " gives a degenerated edge as B-Rep; nothing meshed");
        return false;
    }
    RemeshLog("transform time " + std::to_string(TicksSince(converting)));

    // 2. One global size, tags respected.
    CadMesherInput input;
    input.PhysicalSizeMode = 1;
    input.PhysicalSize = globalSize;
    input.RespectTags = 1;
    const DWORD meshing = GetTickCount();
    CSurfaceData* mesh = RemeshShapesByCadMesher(shape.sewnShape, input);
    RemeshLog("facetor time " + std::to_string(TicksSince(meshing)));
    if (!mesh) {
        RemeshLog("Test remesh: the mesher gave no mesh for object " + std::to_string(index));
        return false;
    }

    // 3. The file is the only result; the mesh goes with it.
    const bool written = WriteToDebugFolder(mesh);
    DeleteCsurfaceData(mesh, false, true);
    return written;
}

}  // namespace runner_internal

bool COCCGeometry::ReMeshByFacetor(CArray<CSurfaceData*>& objects, int index, double,
                                   double globalSize) {
    return runner_internal::RemeshSurfaceByCadMesher(objects, index, globalSize);
}
