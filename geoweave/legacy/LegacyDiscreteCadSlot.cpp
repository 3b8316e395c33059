// The two legacy runs of an object given through a pointer slot over a discrete CAD whose
// edges pass through required points of both tables, the second after pruning the located
// points that its assigned faces and edges replace.
#include <TopExp_Explorer.hxx>
#include <algorithm>
#include <cfloat>
#include <set>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyDiscreteCad.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace legacy_internal;

// The smallest size of the face and edge assignments of object `objectNumber`; the largest
// double without any.
double SmallestAssignedSize(int objectNumber) {
    double smallest = DBL_MAX;
    for (const AssignTriangleSize& a : AssignTriangleSizeTable)
        if (a.ObjectIndex == objectNumber && (a.FaceIndex != -1 || a.EdgeIndex != -1))
            smallest = std::min(smallest, a.Size);
    return smallest;
}

// Removes for good the located points on the faces of the object's face assignments, then
// those on the edges of these faces and of its edge assignments; nothing without a face
// assignment.
void PruneLocatedPoints(int objectNumber, const TopoDS_Shape& shape) {
    std::set<int> faces, edges;
    for (const AssignTriangleSize& a : AssignTriangleSizeTable) {
        if (a.ObjectIndex != objectNumber) continue;
        if (a.FaceIndex != -1 && a.EdgeIndex == -1) faces.insert(a.FaceIndex);
        if (a.EdgeIndex != -1 && a.FaceIndex == -1) edges.insert(a.EdgeIndex);
    }
    if (faces.empty()) return;
    const LocalEdgeWalk walk = WalkLocalEdges(shape);
    for (int i = 1; i <= walk.Faces.Extent(); ++i) {
        if (faces.count(i) == 0) continue;
        for (TopExp_Explorer e(walk.Faces(i), TopAbs_EDGE); e.More(); e.Next())
            edges.insert(walk.Edges.FindIndex(e.Current()));
    }
    CArray<FacetorRestrictPt>& located = FacetorRestrictPtTable2;
    for (int i = located.GetSize() - 1; i >= 0; --i)
        if (faces.count(located[i].FaceNumber) != 0) located.RemoveAt(i);
    for (int i = located.GetSize() - 1; i >= 0; --i)
        if (edges.count(located[i].EdgeNumber) != 0) located.RemoveAt(i);
}

// The size parameters of effective mode `mode` with the minimum size `minSize`.
bool SetSlotSizeParameters(int mode, double h, double minSize) {
    if (mode == 0 || mode == 1) {
        if (mode == 1) SetLegacyFacetorParam("size_min", minSize);
        SetLegacyFacetorParam("physical_size_mode", "global");
        SetLegacyFacetorParam("global_physical_size", h);
    } else if (mode == 2) {
        if (!AttachLegacySizeMaps()) return false;
        SetLegacyFacetorParam("size_min", minSize);
        SetLegacyFacetorParam("physical_size_mode", "local");
    }
    return true;
}

// The parameters that follow the size parameters, in the slot members' order.
void SetSlotFixedParameters(int geomFlag, double grad) {
    SetLegacyFacetorParam("geometric_size_mode", geomFlag == 0 ? "none" : "global");
    SetLegacyFacetorParam("gradation", grad);
    SetLegacyFacetorParam("debug", "0");
    SetLegacyFacetorParam("verb", "1");
    SetLegacyFacetorParam("remove_nano_edges", "0");
    SetLegacyFacetorParam("remove_slivers", "0");
    SetLegacyFacetorParam("force_bad_surface_element_removal", "1");
    SetLegacyFacetorParam("bad_surface_element_aspect_ratio", "8");
    SetLegacyFacetorParam("tags", "ignore");
    SetLegacyFacetorParam("respect_geometry", "1");
    SetLegacyFacetorParam("respect_topology", "0");
    SetLegacyFacetorParam("create_tag_on_collision", "1");
    SetLegacyFacetorParam("merge_edges", "1");
    SetLegacyFacetorParam("remove_tiny_edges", "1");
    SetLegacyFacetorParam("manifold_geometry", "1");
    SetLegacyFacetorParam("closed_geometry", "1");
}

// One run of either slot member.
void MeshSlotOverDiscreteCad(COCCGeometry& worker, DiscreteCadMember member, int objectNumber,
                             CSurfaceData** slot, int geomFlag, int physMode, double size,
                             double grad, double sizeMinRatio) {
    // Gate, and what would fail halfway through the run.
    if (slot == nullptr || *slot == nullptr) {
        LogDiscreteCadRefusal(objectNumber, "no object given");
        return;
    }
    const CSurfaceData* object = *slot;
    if (object->m_bOutOfMemory != 0 || object->m_ShapeIndex == -1) return;
    if (member == DiscreteCadMember::Slot && object->m_bVisible == 0) return;
    if (!CheckDiscreteCadObject(object, objectNumber, size)) return;
    const int shapeIndex = object->m_ShapeIndex;
    const TopoDS_Shape shape = ObjectShapeTable[shapeIndex];
    const double smallestAssigned =
        member == DiscreteCadMember::Slot ? SmallestAssignedSize(objectNumber) : DBL_MAX;
    if (member == DiscreteCadMember::SlotPruned) PruneLocatedPoints(objectNumber, shape);

    LegacyFacetorRunScope run;
    // Step 1 on the slot's object.
    CArray<CSurfaceData*> held;
    held.Add(*slot);
    PrepareLegacyObject(held, 0);
    *slot = held[0];
    OpenLegacyFacetorLog(LegacyLogKind::MesherLog, 'c');
    if (!CreateLegacyFacetorContext(FcxMesherMessageCallback, true, true)) return;
    const int vertexVisits = ResetLegacyFacetorMaps(shape, true);
    std::vector<TopoDS_Shape> facesById;
    DiscreteCadSizes sizes;
    if (!DescribeAndSizeDiscreteCad(shape, *slot, member, objectNumber, objectNumber, physMode,
                                    geomFlag, size, vertexVisits, facesById, sizes))
        return;
    const int mode = physMode == 1 && geomFlag == 0 ? 2 : physMode;
    // Session and parameters.
    if (!OpenLegacyFacetorSession()) return;
    SetDiscreteCadMemory(sizes.Estimate, geomFlag);
    const double r = sizeMinRatio == -1.0 ? 0.3 : sizeMinRatio;
    double minSize = 0.0;
    if (member == DiscreteCadMember::Slot)
        minSize = std::min(smallestAssigned, mode == 1 ? r * size : size);
    else
        minSize = mode == 1 ? r * sizes.SmallestFace : sizes.M1;
    if (!SetSlotSizeParameters(mode, size, minSize)) return;
    SetSlotFixedParameters(geomFlag, grad);
    // Compute and read-back; the compute's status is not needed: the result mesh tells.
    ComputeLegacyFacetorMesh();
    lattix_mesh_t* mesh = nullptr;
    lattix_facetor_data_get_mesh(FacetorSession, &mesh);
    if (mesh == nullptr) return;
    (*slot)->m_State = CSurfaceData::kCadMeshed;
    worker.ConvertFacetorResultToSurfaceData(slot, mesh);
    if (member == DiscreteCadMember::Slot) {
        *slot = m_DataSurfaceTool.BuildRelationship(false, *slot, false);
        worker.MarkFacetorEdgeNodes(mesh, *slot);
    }
    lattix_facetor_data_regain_mesh(FacetorSession, mesh);
}

}  // namespace

void COCCGeometry::MeshSurfaceOverDiscreteCad(int objectNumber, CSurfaceData** slot, int geomFlag,
                                              int physMode, double size, double grad,
                                              char /*unused*/, double /*unused*/, double /*unused*/,
                                              double sizeMinRatio) {
    MeshSlotOverDiscreteCad(*this, DiscreteCadMember::Slot, objectNumber, slot, geomFlag, physMode,
                            size, grad, sizeMinRatio);
}

void COCCGeometry::MeshSurfaceOverDiscreteCadPruned(int objectNumber, CSurfaceData** slot,
                                                    int geomFlag, int physMode, double size,
                                                    double grad, char /*unused*/, double /*unused*/,
                                                    double /*unused*/, double sizeMinRatio) {
    MeshSlotOverDiscreteCad(*this, DiscreteCadMember::SlotPruned, objectNumber, slot, geomFlag,
                            physMode, size, grad, sizeMinRatio);
}
