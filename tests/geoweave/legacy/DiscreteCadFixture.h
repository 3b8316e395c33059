// Runs over a discrete CAD: a part object with its CAD shape registered in the model tables,
// the three members called alike, a recorder of the description calls (discretisations, CAD
// points, extremities) and a snapshot of the run's tables taken when it computes.
#pragma once

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LegacyRunFixture.h"
#include "SessionRecorder.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyDiscreteCad.h"

namespace discrete_cad_test {

using namespace legacy_test;

/// A part object at index 1 of two (object 0 is a mould block) whose CAD shape (a 10 mm box
/// unless given) is registered at the end of the shape tables, so that its CAD shape index
/// differs from its object index; its area list holds its faces' areas. Its old mesh is one
/// stale node in state 2. Every table the runs read or change is restored or emptied.
struct DiscreteCadModel {
    static constexpr int kObject = 1;
    CArray<CSurfaceData*> objects;
    int firstShape = ObjectShapeTable.GetSize();
    int shapeIndex = 0;
    TopoDS_Shape shape;
    bool mendpass = MendpassFlag;
    CVertexData* staleNode = new CVertexData(1, 2, 3);

    explicit DiscreteCadModel(const TopoDS_Shape& s = Box10()) : shape(s) {
        ObjectFaceMapTable.SetSize(firstShape);
        ObjectEdgeMapTable.SetSize(firstShape);
        if (firstShape == kObject) AddShape(TopoDS_Shape());  // keep the two numbers apart
        shapeIndex = AddShape(shape);
        auto* mould = new CSurfaceData();
        mould->m_DomainCode = 0;
        objects.Add(mould);
        auto* part = new CSurfaceData();
        part->m_DomainCode = -1;
        part->m_ShapeIndex = shapeIndex;
        part->m_State = CSurfaceData::kCadMeshed;
        part->m_VertexArray.push_back(staleNode);
        const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[shapeIndex];
        for (int i = 1; i <= faces.Extent(); ++i) {
            GProp_GProps props;
            BRepGProp::SurfaceProperties(faces(i), props);
            part->m_FaceAreaList.Add(props.Mass());
        }
        objects.Add(part);
        MendpassFlag = true;
    }
    ~DiscreteCadModel() {
        for (int i = 0; i < objects.GetSize(); ++i) delete objects[i];
        ObjectShapeTable.SetSize(firstShape);
        ObjectFaceMapTable.SetSize(firstShape);
        ObjectEdgeMapTable.SetSize(firstShape);
        FacetorRestrictPtTable.RemoveAll();
        FacetorRestrictPtTable2.RemoveAll();
        AssignTriangleSizeTable.RemoveAll();
        MendpassFlag = mendpass;
    }
    DiscreteCadModel(const DiscreteCadModel&) = delete;
    DiscreteCadModel& operator=(const DiscreteCadModel&) = delete;

    CSurfaceData* object() { return objects[kObject]; }
    /// The part object still has its old mesh and state.
    bool StaleMeshKept() {
        return object() != nullptr && object()->m_State == CSurfaceData::kCadMeshed &&
               object()->m_VertexArray.size() == 1 && object()->m_VertexArray[0] == staleNode;
    }

    static int AddShape(const TopoDS_Shape& s) {
        TopTools_IndexedMapOfShape faces, edges;
        if (!s.IsNull()) {
            TopExp::MapShapes(s, TopAbs_FACE, faces);
            TopExp::MapShapes(s, TopAbs_EDGE, edges);
        }
        ObjectShapeTable.Add(s);
        ObjectFaceMapTable.Add(faces);
        ObjectEdgeMapTable.Add(edges);
        return ObjectShapeTable.GetSize() - 1;
    }
};

/// What one run is given.
struct RunArgs {
    int geomFlag = 0;
    int physMode = 0;
    double size = 2.0;
    double grad = 1.1;
    double ratio = -1.0;
    bool elementQ = false;
    bool debugRun = false;
    bool geometricLocal = false;
};

enum class Member { Object, Slot, Pruned };

inline const char* Name(Member m) {
    return m == Member::Object ? "object member" : m == Member::Slot ? "slot member" : "pruning";
}

/// Runs `member` on the model's part object (the object member with the model's shape).
inline void RunMember(Member member, DiscreteCadModel& model, const RunArgs& r = {}) {
    COCCGeometry worker;
    const int k = DiscreteCadModel::kObject;
    switch (member) {
        case Member::Object:
            worker.MeshObjectOverDiscreteCad(model.objects, k, model.shape, r.geomFlag, r.physMode,
                                             r.size, r.grad, 0, r.elementQ, 0.0, 0.0, 0, false,
                                             r.debugRun, r.ratio, r.geometricLocal);
            break;
        case Member::Slot:
            worker.MeshSurfaceOverDiscreteCad(k, &model.objects[k], r.geomFlag, r.physMode, r.size,
                                              r.grad, 0, 0.0, 0.0, r.ratio);
            break;
        case Member::Pruned:
            worker.MeshSurfaceOverDiscreteCadPruned(k, &model.objects[k], r.geomFlag, r.physMode,
                                                    r.size, r.grad, 0, 0.0, 0.0, r.ratio);
            break;
    }
}

/// The number that a member's required points carry for the model's object.
inline int PointKey(Member member, const DiscreteCadModel& model) {
    return member == Member::Object ? model.shapeIndex : DiscreteCadModel::kObject;
}

/// Edge 1 of face 1 of `shape` (local edge 1) with its curve and range.
struct FirstEdge {
    TopoDS_Edge edge;
    Handle(Geom_Curve) curve;
    double first = 0.0, last = 0.0;
    explicit FirstEdge(const TopoDS_Shape& shape) {
        TopExp_Explorer f(shape, TopAbs_FACE);
        TopExp_Explorer e(f.Current(), TopAbs_EDGE);
        edge = TopoDS::Edge(e.Current());
        curve = BRep_Tool::Curve(edge, first, last);
    }
};

/// A kind-1 record on local edge `edge` of face `face` at parameter t.
inline FacetorRestrictPt EdgePoint(int object, int face, int edge, double t, float radius,
                                   const Handle(Geom_Curve) & curve) {
    FacetorRestrictPt p;
    const gp_Pnt at = curve->Value(t);
    p.x = at.X(), p.y = at.Y(), p.z = at.Z();
    p.t = t;
    p.FaceNumber = face, p.EdgeNumber = edge, p.ObjectIndex = object, p.Kind = 1;
    p.Radius = radius;
    return p;
}

/// A kind-2 record inside face `face` at (u, v).
inline FacetorRestrictPt FacePoint(int object, int face, double u, double v) {
    FacetorRestrictPt p;
    p.u = u, p.v = v;
    p.FaceNumber = face, p.ObjectIndex = object, p.Kind = 2;
    return p;
}

/// A size assignment of object `object`: face `face` or edge `edge` (1-based, -1 for none).
inline AssignTriangleSize SizeAssignment(int object, int face, int edge, double size) {
    AssignTriangleSize a;
    a.ObjectIndex = object, a.FaceIndex = face, a.EdgeIndex = edge, a.Size = size;
    return a;
}

/// A point size assignment carrying a point inside face `face` at (u, v).
inline AssignTriangleSize VertexAssignment(int object, int face, double u, double v) {
    AssignTriangleSize a;
    a.ObjectIndex = object, a.Size = 1.0;
    a.PointParams[1] = u, a.PointParams[2] = v;
    a.HostRefs[1] = face, a.HostRefs[2] = object, a.HostRefs[3] = 2;
    return a;
}

/// \name Recorded description calls, each passed on to the real mesher
struct CadPoint {
    int id = 0;
    double u = 0.0, v = 0.0;
    int tag = 0;
};
inline std::vector<std::vector<double>> g_Discretisations;  ///< parameters of each, in order
inline std::vector<CadPoint> g_CadPoints;
inline std::vector<std::string> g_Extremities;  ///< "vertex id", "ends a b", "tags a b"
inline std::map<int, gp_Pnt> g_VertexPoints;    ///< declared CAD vertices

class DescriptionRecorder {
public:
    DescriptionRecorder() : scope_(Calls()) {
        g_Discretisations.clear();
        g_CadPoints.clear();
        g_Extremities.clear();
        g_VertexPoints.clear();
    }

private:
    static LegacyFacetorCalls Calls() {
        LegacyFacetorCalls calls;
        calls.SetVertexCoordinates = [](lattix_dcad_edge_discretization_t* d, int j, double t,
                                        const double uv[2], const double xyz[3]) {
            if (j == 1) g_Discretisations.emplace_back();
            g_Discretisations.back().push_back(t);
            return lattix_dcad_edge_discretization_set_vertex_coordinates(d, j, t, uv, xyz);
        };
        calls.PointNew = [](lattix_cad_face_t* face, int id, const double uv[2]) {
            g_CadPoints.push_back({id, uv[0], uv[1], 0});
            return lattix_cad_point_new(face, id, uv);
        };
        calls.PointSetTag = [](lattix_cad_point_t* point, int tag) {
            g_CadPoints.back().tag = tag;
            return lattix_cad_point_set_tag(point, tag);
        };
        calls.VertexNew = [](lattix_cad_t* cad, int id, double x, double y, double z) {
            g_Extremities.push_back("vertex " + std::to_string(id));
            g_VertexPoints[id] = gp_Pnt(x, y, z);
            return lattix_cad_vertex_new(cad, id, x, y, z);
        };
        calls.EdgeSetExtremities = [](lattix_cad_edge_t* edge, int a, int b) {
            g_Extremities.push_back("ends " + std::to_string(a) + " " + std::to_string(b));
            return lattix_cad_edge_set_extremities(edge, a, b);
        };
        calls.EdgeSetExtremitiesTag = [](lattix_cad_edge_t* edge, int a, int b) {
            g_Extremities.push_back("tags " + std::to_string(a) + " " + std::to_string(b));
            return lattix_cad_edge_set_extremities_tag(edge, a, b);
        };
        return calls;
    }
    LegacyFacetorCallsScope scope_;
};

/// \name The run's tables as the compute finds them
struct ComputeSnapshot {
    bool taken = false;
    std::vector<double> faceSizes, edgeSizes, faceFactors;
    std::string directory;
};
inline ComputeSnapshot g_Snapshot;
inline int (*g_InnerCompute)(lattix_facetor_session_t*) = nullptr;

/// Installed inside a SessionRecorder: takes the snapshot, then computes as the recorder does.
class SnapshotAtCompute {
public:
    SnapshotAtCompute() : scope_(Calls()) { g_Snapshot = ComputeSnapshot(); }

private:
    static FcxSessionCalls Calls() {
        FcxSessionCalls calls = CurrentFcxSessionCalls();
        g_InnerCompute = calls.Compute;
        calls.Compute = [](lattix_facetor_session_t* s) {
            g_Snapshot.taken = true;
            g_Snapshot.faceSizes = FacetorFaceSizeTable;
            g_Snapshot.edgeSizes = FacetorEdgeSizeTable;
            g_Snapshot.faceFactors = legacy_internal::DiscreteCadFaceFactors;
            g_Snapshot.directory = std::filesystem::current_path().string();
            return g_InnerCompute(s);
        };
        return calls;
    }
    FcxSessionCallsScope scope_;
};

/// A session recorder whose compute answers -1 without meshing.
struct ScriptedRun {
    SessionRecorder recorder;
    ScriptedRun() {
        g_ComputeScript.realCompute = false;
        g_ComputeScript.status = -1;
    }
};

/// The number of vertex visits of the shape's explorer.
inline int VertexVisits(const TopoDS_Shape& shape) {
    int n = 0;
    for (TopExp_Explorer v(shape, TopAbs_VERTEX); v.More(); v.Next()) ++n;
    return n;
}

}  // namespace discrete_cad_test
