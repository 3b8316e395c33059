// A legacy mesher run composed from the common steps as a legacy driver composes them, a
// recorder of the description calls, and the checks of an empty working state.
#pragma once

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../surfacemesh/SurfaceMeshFixture.h"
#include "corvane/EdgeData.h"
#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "trellis/ToolObjects.h"

namespace legacy_test {

using namespace legacy_internal;

/// What one run asks for.
struct RunOptions {
    bool discreteCad = false;             ///< edge discretisations of 4 mm
    std::vector<LegacyFacePoint> points;  ///< required points on face 1
};

/// Steps 1 to 15 on objects[0] with `shape`, sizes 4 mm; true when the compute succeeded.
inline bool RunLegacyMesher(CArray<CSurfaceData*>& objects, const TopoDS_Shape& shape,
                            const RunOptions& run = {}) {
    LegacyFacetorRunScope scope;
    PrepareLegacyObject(objects, 0);
    OpenLegacyFacetorLog(LegacyLogKind::MesherLog, 'c');
    if (!CreateLegacyFacetorContext(FacetorMessageLogCallback, true, run.discreteCad)) return false;
    LegacyDescribeOptions options;
    options.PointCounterStart = ResetLegacyFacetorMaps(shape, true);
    options.ExtremityTags = true;
    if (run.discreteCad) options.EdgeSize = [](int) { return 4.0; };
    options.FacePoints = [&](int face) {
        return face == 1 ? run.points : std::vector<LegacyFacePoint>();
    };
    if (!DescribeLegacyShape(shape, options)) return false;
    FacetorDefaultSize = 4.0;
    FacetorFaceSizeTable.assign(static_cast<size_t>(FacetorFaceMap.Extent()), 4.0);
    FacetorEdgeSizeTable.assign(static_cast<size_t>(FacetorEdgeMap.Extent()), 4.0);
    if (!OpenLegacyFacetorSession()) return false;
    SetLegacyFacetorParam("physical_size_mode", "local");
    SetLegacyFacetorParam("global_physical_size", 4.0);
    if (!AttachLegacySizeMaps()) return false;
    const int status = ComputeLegacyFacetorMesh();
    lattix_mesh_t* mesh = nullptr;
    lattix_facetor_data_get_mesh(FacetorSession, &mesh);
    if (mesh != nullptr) {
        objects[0]->m_State = CSurfaceData::kCadMeshed;
        COCCGeometry worker;
        worker.FillObjectMeshFromFacetorMesh(objects, 0, mesh);
        objects[0] = m_DataSurfaceTool.BuildRelationship(false, objects[0], false);
        worker.MarkFacetorEdgeNodes(mesh, objects[0]);
        lattix_facetor_data_regain_mesh(FacetorSession, mesh);
    }
    return status == 0 || status == 1;
}

/// One object (state 2 with a stale node) in an array; frees it.
struct ObjectArray {
    CArray<CSurfaceData*> objects;
    ObjectArray() {
        auto* object = new CSurfaceData();
        object->m_State = CSurfaceData::kCadMeshed;
        object->m_VertexArray.push_back(new CVertexData(1, 2, 3));
        objects.Add(object);
    }
    ~ObjectArray() {
        for (int i = 0; i < objects.GetSize(); ++i) delete objects[i];
    }
    CSurfaceData* object() { return objects[0]; }
};

/// Every edge of the object's relations has exactly two faces.
inline bool IsClosed(CSurfaceData* object) {
    if (object->m_FaceArray.empty()) return false;
    for (CVertexData* node : object->m_VertexArray)
        for (CEdgeData* edge : node->m_EdgeArray)
            if (edge->m_FaceArray.size() != 2) return false;
    return true;
}

/// The working state is empty, as between runs.
inline void ExpectEmptyWorkingState() {
    EXPECT_EQ(FacetorLogFile, nullptr);
    EXPECT_EQ(FacetorContext, nullptr);
    EXPECT_EQ(FacetorCad, nullptr);
    EXPECT_EQ(FacetorDcad, nullptr);
    EXPECT_EQ(FacetorSession, nullptr);
    EXPECT_EQ(FacetorFaceMap.Extent(), 0);
    EXPECT_EQ(FacetorEdgeMap.Extent(), 0);
    EXPECT_EQ(FacetorVertexMap.Extent(), 0);
    EXPECT_TRUE(FacetorSurfaceList.empty());
    EXPECT_TRUE(FacetorPCurveList.empty());
    EXPECT_TRUE(FacetorFaceSizeTable.empty());
    EXPECT_TRUE(FacetorEdgeSizeTable.empty());
}

inline TopoDS_Shape Box10() { return BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape(); }

}  // namespace legacy_test
