// Required points from mesh nodes: marked nodes near the faces of a CAD object, and the nodes
// of faces and edges that carry local sizes.
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cfloat>
#include <vector>

#include "cad/internal/ShapeRestrictPoints.h"
#include "corvane/SurfaceData.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/Progress.h"

namespace {

using namespace shape_points;

// The f-th face (1-based, explorer order) of the shape; null face when there is none.
TopoDS_Face NthFace(const TopoDS_Shape& shape, int f) {
    int number = 0;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next())
        if (++number == f) return TopoDS::Face(e.Current());
    return TopoDS_Face();
}

// The node's size-table value, null when it has none.
const double* SizeOf(GHashTable* sizes, CVertexData* node) {
    return sizes ? static_cast<const double*>(g_hash_table_lookup(sizes, node)) : nullptr;
}

// How the solutions of a face-against-node computation lie.
struct SolutionKinds {
    bool vertex = false, edge = false, face = false;
    std::vector<gp_Pnt> vertexPoints;
};

SolutionKinds Classify(const BRepExtrema_DistShapeShape& d) {
    SolutionKinds k;
    for (int i = 1; i <= d.NbSolution(); ++i) {
        switch (d.SupportTypeShape1(i)) {
            case BRepExtrema_IsVertex:
                k.vertex = true;
                k.vertexPoints.push_back(d.PointOnShape1(i));
                break;
            case BRepExtrema_IsOnEdge:
                k.edge = true;
                break;
            case BRepExtrema_IsInFace:
                k.face = true;
                break;
        }
    }
    return k;
}

// The kind-2 record of in-face solution i.
FacetorRestrictPt FacePoint(const BRepExtrema_DistShapeShape& d, int i) {
    FacetorRestrictPt r;
    const gp_Pnt p = d.PointOnShape1(i);
    r.x = p.X(), r.y = p.Y(), r.z = p.Z();
    d.ParOnFaceS1(i, r.u, r.v);
    r.Kind = 2;
    return r;
}

// True when the node lies so near an edge of the face that it must give no record: an edge
// met at a vertex closer than d / 2, or met twice.
bool NearFaceEdge(const TopoDS_Face& face, const Vec3f& p, double d) {
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        auto near = Nearest(e.Current(), p.x, p.y, p.z, 1.25 * d);
        if (!near || near->Value() > 1.25 * d) continue;
        int onEdge = 0;
        for (int i = 1; i <= near->NbSolution(); ++i)
            onEdge += near->SupportTypeShape1(i) == BRepExtrema_IsOnEdge;
        if ((HasVertexSolution(*near) && near->Value() < 0.5 * d) || onEdge >= 2) return true;
    }
    return false;
}

}  // namespace

double COCCGeometry::PrepareFaceEdgesForMeshing(CArray<CSurfaceData*>& objects, int meshObject,
                                                int cadObject, double defaultSize,
                                                CArray<int>& faceNumbers, GHashTable* sizes) {
    CSurfaceData* mesh = objects[meshObject];
    const int index = objects[cadObject]->m_ShapeIndex;
    if (index == -1) return DBL_MAX;
    const TopoDS_Shape& shape = ObjectShapeTable[index];
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    double smallest = DBL_MAX;
    const int n = static_cast<int>(mesh->m_VertexArray.size());
    int percent = 0;
    for (int i = 0; i < n; ++i) {
        // 1. Progress, one step per percent of this walk. Counted here rather than as the
        // counter modulo 100, which never reaches 100 and would step forever at the last node.
        while (percent < (i + 1) * 100 / n) {
            Stepit(nullptr);
            ++GeometryProgressPercent;
            ++percent;
        }
        CVertexData* node = mesh->m_VertexArray[static_cast<size_t>(i)];
        const double* size = SizeOf(sizes, node);
        const double d = size ? *size / 5.0 : defaultSize;
        const int f = faceNumbers[i];
        if (!node->m_Flag || f == 0) continue;
        const TopoDS_Face face = NthFace(shape, f);
        const Vec3f& p = node->m_Position;
        if (face.IsNull() || !BoxMeets(face, p.x, p.y, p.z, d)) continue;
        // 2. The main computation and how its solutions lie.
        auto near = Nearest(face, p.x, p.y, p.z, d / 10.0);
        if (!near) continue;
        const SolutionKinds kinds = Classify(*near);
        if (kinds.face && !node->m_OnFacetorEdge && NearFaceEdge(face, p, d)) continue;
        // 3. Records.
        for (int s = 1; s <= near->NbSolution(); ++s) {
            const gp_Pnt q = near->PointOnShape1(s);
            const bool close = SquaredDistance(q, p.x, p.y, p.z) < (d / 10.0) * (d / 10.0);
            if (near->SupportTypeShape1(s) == BRepExtrema_IsOnEdge) {
                if (kinds.vertex &&
                    std::all_of(kinds.vertexPoints.begin(), kinds.vertexPoints.end(),
                                [&](const gp_Pnt& v) { return v.IsEqual(q, 0.0); }))
                    continue;
                if (!close) continue;
                const TopoDS_Edge edge = TopoDS::Edge(near->SupportOnShape1(s));
                // A squared length against a length, as the earlier code compares them; the
                // walk has no caller that depends on it.
                const double ends = std::min(
                    SquaredDistance(BRep_Tool::Pnt(TopExp::FirstVertex(edge)), q.X(), q.Y(), q.Z()),
                    SquaredDistance(BRep_Tool::Pnt(TopExp::LastVertex(edge)), q.X(), q.Y(), q.Z()));
                if (ends < d / 50.0) continue;
                FacetorRestrictPt r = EdgePoint(*near, s, edge, face);
                r.EdgeNumber = ObjectEdgeMapTable[index].FindIndex(edge);
                r.FaceNumber = f;
                r.ObjectIndex = index;
                r.Radius = static_cast<float>(d / 20.0);
                FacetorRestrictPtTable.Add(r);
                if (size) smallest = std::min(smallest, *size);
                for (const TopoDS_Shape& g : edgeFaces.FindFromKey(edge))
                    if (!g.IsSame(face))
                        AddAdjacentFaceEdgePoints(objects, cadObject, 2.0 * d, p.x, p.y, p.z,
                                                  TopoDS::Face(g));
            } else if (near->SupportTypeShape1(s) == BRepExtrema_IsInFace && !kinds.edge &&
                       !kinds.vertex && close) {
                FacetorRestrictPt r = FacePoint(*near, s);
                r.FaceNumber = f;
                r.ObjectIndex = index;
                r.Radius = static_cast<float>(d / 20.0);
                FacetorRestrictPtTable.Add(r);
                if (size) smallest = std::min(smallest, *size);
            }
        }
    }
    RemoveFacePointsNearEdges(objects, cadObject, defaultSize);
    return smallest;
}

void COCCGeometry::MapAssignedSizesToRestrictPoints(CArray<CSurfaceData*>& objects, int object,
                                                    CArray<int>& faceNumbers, double defaultSize,
                                                    GHashTable* sizes) {
    CSurfaceData* mesh = objects[object];
    const int index = mesh->m_ShapeIndex;
    if (index == -1) return;
    const TopoDS_Shape& shape = ObjectShapeTable[index];
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    std::vector<uint8_t> flagged(mesh->m_VertexArray.size(), 0);
    const auto sizeOf = [&](CVertexData* node) {
        const double* s = SizeOf(sizes, node);
        return s ? *s / 3.0 : defaultSize;
    };
    // The node's slot in the vector, from its attach word (the address of that slot).
    const auto slotOf = [&](CVertexData* node) {
        auto* slot = reinterpret_cast<CVertexData**>(node->m_AttachData);
        return static_cast<size_t>(slot - mesh->m_VertexArray.data());
    };

    // 1. Nodes of sized faces and edges; point sizes go to the table.
    for (AssignTriangleSize& a : AssignTriangleSizeTable) {
        if (a.ObjectIndex != object) continue;
        if (a.FaceIndex != -1 && a.EdgeIndex == -1) {
            for (CTriangleData* t : mesh->m_FaceArray)
                if (t->m_CadFaceTag == a.FaceIndex)
                    for (int k = 0; k < 3; ++k) flagged.at(slotOf(t->m_Vertex[k])) = 1;
        } else if (a.FaceIndex == -1 && a.EdgeIndex != -1) {
            const TopoDS_Shape& edge = ObjectEdgeMapTable[index].FindKey(a.EdgeIndex);
            int f = 0;
            for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
                ++f;
                bool has = false;
                for (TopExp_Explorer x(e.Current(), TopAbs_EDGE); x.More() && !has; x.Next())
                    has = x.Current().IsEqual(edge);
                if (!has) continue;
                for (CTriangleData* t : mesh->m_FaceArray) {
                    if (t->m_CadFaceTag != f) continue;
                    for (int k = 0; k < 3; ++k) {
                        const size_t slot = slotOf(t->m_Vertex[k]);
                        if (flagged.at(slot)) continue;
                        const double d = sizeOf(t->m_Vertex[k]);
                        const Vec3f& p = t->m_Vertex[k]->m_Position;
                        if (!BoxMeets(edge, p.x, p.y, p.z, d)) continue;
                        auto near = Nearest(edge, p.x, p.y, p.z, d / 20.0);
                        if (near && near->Value() < d / 20.0) flagged[slot] = 1;
                    }
                }
            }
        } else {
            FacetorRestrictPt point;
            point.x = a.Point[0], point.y = a.Point[1], point.z = a.Point[2];
            point.u = a.PointParams[1], point.v = a.PointParams[2];
            point.Radius = static_cast<float>(defaultSize);
            FacetorRestrictPtTable.Add(point);
        }
    }

    // 2. Records of the flagged nodes.
    for (size_t i = 0; i < flagged.size(); ++i) {
        if (!flagged[i]) continue;
        CVertexData* node = mesh->m_VertexArray[i];
        const int f = faceNumbers[static_cast<int>(i)];
        const TopoDS_Face face = NthFace(shape, f);
        const double d = sizeOf(node);
        const Vec3f& p = node->m_Position;
        if (face.IsNull() || !BoxMeets(face, p.x, p.y, p.z, d)) continue;
        double radius = defaultSize;
        for (const AssignTriangleSize& a : AssignTriangleSizeTable)
            if (a.FaceIndex != -1 && a.EdgeIndex == -1 && a.FaceIndex == f &&
                a.ObjectIndex == index) {
                radius = a.Size / 2.0;
                break;
            }
        auto near = Nearest(face, p.x, p.y, p.z, d / 20.0);
        if (!near) continue;
        const SolutionKinds kinds = Classify(*near);
        for (int s = 1; s <= near->NbSolution(); ++s) {
            const gp_Pnt q = near->PointOnShape1(s);
            if (!(SquaredDistance(q, p.x, p.y, p.z) < (d / 20.0) * (d / 20.0))) continue;
            if (near->SupportTypeShape1(s) == BRepExtrema_IsInFace && !kinds.edge &&
                !kinds.vertex) {
                FacetorRestrictPt r = FacePoint(*near, s);
                r.FaceNumber = f, r.ObjectIndex = index, r.Radius = static_cast<float>(radius);
                FacetorRestrictPtTable.Add(r);
            } else if (near->SupportTypeShape1(s) == BRepExtrema_IsOnEdge && !kinds.vertex) {
                const TopoDS_Edge edge = TopoDS::Edge(near->SupportOnShape1(s));
                FacetorRestrictPt r = EdgePoint(*near, s, edge, face);
                r.EdgeNumber = WireNumber(face, edge);
                r.FaceNumber = f, r.ObjectIndex = index, r.Radius = static_cast<float>(radius);
                FacetorRestrictPtTable.Add(r);
                for (const TopoDS_Shape& g : edgeFaces.FindFromKey(edge))
                    if (!g.IsSame(face))
                        AddAdjacentFaceEdgePointsWithSize(objects, object, d, radius, p.x, p.y, p.z,
                                                          TopoDS::Face(g));
            }
        }
    }
}
