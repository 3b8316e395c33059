// A legacy run's result into the program's types: the array read-back into a surface object
// or a GTS surface, the mesh read directly into an object, and the marks of the nodes lying on
// the mesher's CAD edges.
#include <cstring>
#include <string>
#include <unordered_map>

#include "corvane/EdgeData.h"
#include "corvane/SurfaceData.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"
#include "facade/internal/OCCGeometry.h"
#include "lattix/mesh.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "mfc/Exceptions.h"
#include "trellis/EdgeDataImplement.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

// Carries triangles from the mesher's numbering, where points count from 1, to the program's
// vectors, which count from 0. The array read-back can end in a surface object or in a GTS
// surface, and both routes pass every triangle through CheckTriangleCorners and leave out those it
// does not find valid. A mesh can also be converted straight into an object without the arrays.
// MarkFacetorEdgeNodes comes after an object is filled from the same mesh, because it finds nodes
// purely by their number.
LegacyObjectSlot LegacyShapeMeshArrays;
CArray<int> LegacyFaceIdTable;
CArray<int> LegacyAdjacentFaceList;

namespace {

// objects[index], or CInvalidArgException.
CSurfaceData*& ObjectAt(CArray<CSurfaceData*>& objects, int index) { return objects[index]; }

// Drops an object's old mesh before it is replaced.
void DropOldMesh(CSurfaceData*& object) {
    // DeleteMeshData returns the object to go on with, so the caller's slot is overwritten through
    // the reference. Use the slot afterwards, not a pointer copied before the call.
    if (!object->m_FaceArray.empty() || !object->m_VertexArray.empty())
        object = m_DataSurfaceTool.DeleteMeshData(object);
}

// The edge between two GTS vertices among the first one's segments, or a new one.
GtsEdge* SideOf(GtsVertex* a, GtsVertex* b, GtsSurface* surface) {
    // Neighbouring triangles must share one edge object, or the surface falls apart into
    // unconnected faces. Triangles 1-2-3 and 3-2-4 both ask for side 2-3, and the second finds it
    // here whichever way round it was made.
    for (GSList* i = a->segments; i != nullptr; i = i->next) {
        GtsSegment* s = GTS_SEGMENT(i->data);
        if ((s->v1 == a && s->v2 == b) || (s->v1 == b && s->v2 == a)) return GTS_EDGE(s);
    }
    return gts_edge_new(surface->edge_class, a, b);
}

}  // namespace

namespace legacy_internal {

// A number below 0 or above PointCount ends the scan, while 0 only notes Deleted and lets it go
// on, so a bad corner outranks a deleted one: (0, 5, 99) with 10 points gives OutOfRange. Only
// OutOfRange is logged, and only when a caller's name is given.
CornerCheck CheckTriangleCorners(const LegacyObjectSlot& arrays, int t, const char* where) {
    const size_t base = 3 * static_cast<size_t>(t);
    CornerCheck result = CornerCheck::Valid;
    // Measured against the array's real length, not TriangleCount: t = 4 needs 15 entries.
    if (t < 0 || base + 3 > arrays.Triangles.size()) {
        result = CornerCheck::OutOfRange;
    } else {
        for (size_t k = 0; k < 3; ++k) {
            const int n = arrays.Triangles[base + k];
            if (n < 0 || n > arrays.PointCount) {
                result = CornerCheck::OutOfRange;
                break;
            }
            if (n == 0) result = CornerCheck::Deleted;
        }
    }
    if (result == CornerCheck::OutOfRange && where != nullptr) {
        const std::string line = std::string(where) + ": triangle " + std::to_string(t + 1) +
                                 " names a point outside 1.." + std::to_string(arrays.PointCount) +
                                 "; skipped";
        WriteLogToFCPFromView(CString(line.c_str()));
    }
    return result;
}

void SetReservedInt(gpointer object, int value) {
    auto*& reserved = GTS_OBJECT(object)->reserved;
    // The field points to a small buffer made on first use and overwritten later, so nothing else
    // may keep its own data in reserved on the same object.
    if (reserved == nullptr) reserved = new char[sizeof(int)];
    std::memcpy(reserved, &value, sizeof value);
}

// An object that never got a value reads as 0, just like one that was given 0.
int ReservedInt(gpointer object) {
    const void* reserved = GTS_OBJECT(object)->reserved;
    int value = 0;
    if (reserved != nullptr) std::memcpy(&value, reserved, sizeof value);
    return value;
}

}  // namespace legacy_internal

// Needs m_VertexArray in the mesher's own order, because node n is taken to be entry n - 1. An
// edge with either number outside the vector is passed over whole.
void COCCGeometry::MarkFacetorEdgeNodes(lattix_mesh_t* mesh, CSurfaceData* object) {
    int count = 0;
    lattix_mesh_get_edge_count(mesh, &count);
    const int nodes = static_cast<int>(object->m_VertexArray.size());
    CEdgeDataImplement edges;
    for (int i = 1; i <= count; ++i) {
        int v[2] = {0, 0};
        lattix_mesh_get_edge_vertices(mesh, i, v);
        if (v[0] < 1 || v[0] > nodes || v[1] < 1 || v[1] > nodes) continue;
        CVertexData* a = object->m_VertexArray[static_cast<size_t>(v[0]) - 1];
        CVertexData* b = object->m_VertexArray[static_cast<size_t>(v[1]) - 1];
        a->m_OnFacetorEdge = 1;
        b->m_OnFacetorEdge = 1;
        // Without such an edge in the object the two nodes stay marked and no face is touched. The
        // -1 goes into the faces' m_AttachData, not into the nodes', where the array fill keeps
        // positions.
        if (CEdgeData* edge = edges.FindConnectEdge(a, b)) {
            for (CTriangleData* face : edge->m_FaceArray) face->m_AttachData = -1;
        }
    }
}

void COCCGeometry::FillObjectMeshFromFacetorArrays(CArray<CSurfaceData*>& objects, int index,
                                                   const LegacyObjectSlot& arrays) {
    CSurfaceData*& object = ObjectAt(objects, index);
    DropOldMesh(object);
    // Points that no triangle uses become vertices too, so that point n stays at entry n - 1.
    object->m_VertexArray.resize(static_cast<size_t>(arrays.PointCount));
    for (size_t i = 0; i < object->m_VertexArray.size(); ++i)
        object->m_VertexArray[i] = new CVertexData(arrays.Points[3 * i], arrays.Points[3 * i + 1],
                                                   arrays.Points[3 * i + 2]);
    object->m_FaceArray.clear();
    object->m_FaceArray.reserve(static_cast<size_t>(arrays.TriangleCount));
    for (int t = 0; t < arrays.TriangleCount; ++t) {
        if (legacy_internal::CheckTriangleCorners(arrays, t, "legacy mesher result") !=
            legacy_internal::CornerCheck::Valid)
            continue;
        auto* face = new CTriangleData();
        for (size_t k = 0; k < 3; ++k) {
            const size_t n = static_cast<size_t>(arrays.Triangles[3 * t + k]) - 1;
            face->m_Vertex[k] = object->m_VertexArray[n];
            // The node's position, so that later passes find it in the vector.
            face->m_Vertex[k]->m_AttachData = static_cast<int64_t>(n);
        }
        const Vec3f& a = face->m_Vertex[0]->m_Position;
        const Vec3f& b = face->m_Vertex[1]->m_Position;
        const Vec3f& c = face->m_Vertex[2]->m_Position;
        CalculateTriangleNormal(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, face->m_Normal.x,
                                face->m_Normal.y, face->m_Normal.z);
        face->m_CadFaceTag = arrays.TriangleTags[static_cast<size_t>(t)];
        object->m_FaceArray.push_back(face);
    }
    object->UpdateHashTable(nullptr);
}

void COCCGeometry::FillObjectMeshFromFacetorMesh(CArray<CSurfaceData*>& objects, int index,
                                                 lattix_mesh_t* mesh) {
    CSurfaceData*& object = ObjectAt(objects, index);
    DropOldMesh(object);
    // The conversion gets the address of the slot, so it is able to replace the pointer itself.
    ConvertFacetorResultToSurfaceData(&object, mesh);
}

// Vertices are made when a valid triangle first names them, so unused points never enter the
// surface. Each face carries its tag in the reserved field, where ReservedInt reads it back.
GtsSurface* COCCGeometry::BuildGtsSurfaceFromFacetorArrays(const LegacyObjectSlot& arrays) {
    GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                          gts_vertex_class());
    std::unordered_map<int, GtsVertex*> vertices;
    auto vertexOf = [&](int number) {
        GtsVertex*& v = vertices[number];
        if (v == nullptr) {
            const size_t k = 3 * (static_cast<size_t>(number) - 1);
            v = gts_vertex_new(surface->vertex_class, arrays.Points[k], arrays.Points[k + 1],
                               arrays.Points[k + 2]);
        }
        return v;
    };
    for (int t = 0; t < arrays.TriangleCount; ++t) {
        if (legacy_internal::CheckTriangleCorners(arrays, t, "legacy mesher result") !=
            legacy_internal::CornerCheck::Valid)
            continue;
        GtsVertex* p = vertexOf(arrays.Triangles[3 * t]);
        GtsVertex* q = vertexOf(arrays.Triangles[3 * t + 1]);
        GtsVertex* r = vertexOf(arrays.Triangles[3 * t + 2]);
        // The map holds one vertex per number, so equal pointers mean a repeated number, which
        // would ask for an edge from a vertex to itself.
        if (p == q || q == r || r == p) continue;
        GtsFace* face = gts_face_new(surface->face_class, SideOf(p, q, surface),
                                     SideOf(q, r, surface), SideOf(r, p, surface));
        legacy_internal::SetReservedInt(face, arrays.TriangleTags[static_cast<size_t>(t)]);
        gts_surface_add_face(surface, face);
    }
    // A vertex of a triangle with a repeated number belongs to no face: not the surface's.
    for (auto& entry : vertices)
        if (entry.second->segments == nullptr) gts_object_destroy(GTS_OBJECT(entry.second));
    return surface;
}
