// The legacy run of one part object over a discrete CAD whose edges pass through the
// object's required points, as the per-object driver runs it for each part object.
#include <algorithm>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyDiscreteCad.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/HashTableUtils.h"
#include "trellis/MeshDebug.h"
#include "trellis/SystemInfo.h"
#include "trellis/ToolObjects.h"

namespace {

// The view of DiscreteCadFaceFactors handed to the face-factor map.
FcxSizeTable g_FaceFactorView;

// Empties the face factors when the run ends, after its size maps are gone.
struct FaceFactorsHold {
    FaceFactorsHold() = default;
    FaceFactorsHold(const FaceFactorsHold&) = delete;
    FaceFactorsHold& operator=(const FaceFactorsHold&) = delete;
    ~FaceFactorsHold() {
        legacy_internal::DiscreteCadFaceFactors = std::vector<double>();
        g_FaceFactorView = FcxSizeTable();
    }
};

// Step 7 from "size_min" to "element", in the object member's order.
bool SetObjectSizeParameters(int mode, int geomFlag, double h, double g, double m2, double grad,
                             bool geometricLocal, bool elementQ, size_t faceIds) {
    using namespace legacy_internal;
    SetLegacyFacetorParam("size_min", number_to_string(std::min(g, m2)).c_str());
    if (mode == 0 || mode == 1) {
        SetLegacyFacetorParam("physical_size_mode", "global");
        SetLegacyFacetorParam("global_physical_size", h);
    } else if (mode == 2) {
        SetLegacyFacetorParam("physical_size_mode", "local");
    }
    if (geometricLocal) {
        SetLegacyFacetorParam("geometric_size_mode", "local");
        // Every face id gets the factor, so that every face is sized alike.
        DiscreteCadFaceFactors.assign(faceIds, g);
        g_FaceFactorView = MakeFcxSizeTable(DiscreteCadFaceFactors);
        if (!AttachLegacyFaceFactorMap(FacetorSession, &g_FaceFactorView)) return false;
    } else {
        SetLegacyFacetorParam("geometric_size_mode", geomFlag == 0 ? "none" : "global");
    }
    SetLegacyFacetorParam("gradation", grad);
    SetLegacyFacetorParam("remove_nano_edges", "0");
    SetLegacyFacetorParam("remove_slivers", "0");
    SetLegacyFacetorParam("force_bad_surface_element_removal", "1");
    SetLegacyFacetorParam("bad_surface_element_aspect_ratio", "8");
    SetLegacyFacetorParam("tags", "ignore");
    SetLegacyFacetorParam("merge_edges", "no");
    SetLegacyFacetorParam("respect_geometry", "1");
    SetLegacyFacetorParam("respect_topology", "0");
    SetLegacyFacetorParam("create_tag_on_collision", "1");
    SetLegacyFacetorParam("max_number_of_threads",
                          number_to_string(static_cast<int>(GetNumberOfProcessors())).c_str());
    if (elementQ) SetLegacyFacetorParam("element", "q1.0");
    return true;
}

}  // namespace

void COCCGeometry::MeshObjectOverDiscreteCad(CArray<CSurfaceData*>& objects, int index,
                                             TopoDS_Shape shape, int geomFlag, int physMode,
                                             double size, double grad, char /*unused*/,
                                             bool elementQ, double /*unused*/, double /*unused*/,
                                             int /*unused*/, bool /*unused*/, bool debugRun,
                                             double sizeMinRatio, bool geometricLocal) {
    using namespace legacy_internal;
    // 1. Gate; then what would fail halfway through the run is refused before anything changes.
    if (index < 0 || index >= objects.GetSize() || objects[index] == nullptr) {
        LogDiscreteCadRefusal(index, "no such object in the object array");
        return;
    }
    const CSurfaceData* object = objects[index];
    if (object->m_DomainCode >= 0 || object->m_bOutOfMemory != 0 || object->m_ShapeIndex == -1)
        return;
    if (!CheckDiscreteCadObject(object, index, size)) return;
    const int shapeIndex = object->m_ShapeIndex;

    // Outlive the run: the face factors its face-factor map reads, and the debug folder, left
    // (when entered) after the working state is released.
    FaceFactorsHold faceFactors;
    CMeshDebug debugFolder;
    LegacyFacetorRunScope run;
    // 2.
    PrepareLegacyObject(objects, index);
    OpenLegacyFacetorLog(LegacyLogKind::MesherLog, 'c');
    if (!CreateLegacyFacetorContext(FcxMesherMessageCallback, true, true)) return;
    const int vertexVisits = ResetLegacyFacetorMaps(shape, true);
    // 3. to 6.
    std::vector<TopoDS_Shape> facesById;
    DiscreteCadSizes sizes;
    if (!DescribeAndSizeDiscreteCad(shape, objects[index], DiscreteCadMember::Object, index,
                                    shapeIndex, physMode, geomFlag, size, vertexVisits, facesById,
                                    sizes))
        return;
    const int mode = physMode == 1 && geomFlag == 0 ? 2 : physMode;
    // 7.
    if (!OpenLegacyFacetorSession()) return;
    SetLegacyFacetorParam("process_3d_topology", "yes");
    if (debugRun) debugFolder.Perform();
    SetLegacyFacetorParam("debug", debugRun ? "1" : "0");
    SetLegacyFacetorParam("verb", debugRun ? "10" : "1");
    SetDiscreteCadMemory(sizes.Estimate, geomFlag);
    if (mode == 2 && !AttachLegacySizeMaps()) return;
    const double r = sizeMinRatio == -1.0 ? 0.3 : sizeMinRatio;
    if (!SetObjectSizeParameters(mode, geomFlag, size, r * sizes.MinFaceSize, sizes.M2, grad,
                                 geometricLocal, elementQ, facesById.size()))
        return;
    // 8. The compute's status is not needed: the result mesh tells.
    ComputeLegacyFacetorMesh();
    lattix_mesh_t* mesh = nullptr;
    lattix_facetor_data_get_mesh(FacetorSession, &mesh);
    if (mesh == nullptr) return;
    objects[index]->m_State = CSurfaceData::kCadMeshed;
    FillObjectMeshFromFacetorMesh(objects, index, mesh);
    objects[index] = m_DataSurfaceTool.BuildRelationship(false, objects[index], false);
    MarkFacetorEdgeNodes(mesh, objects[index]);
    lattix_facetor_data_regain_mesh(FacetorSession, mesh);
}
