// A test fixture for the geometry library's shared model: every table emptied before and
// after each test, and an object array that owns its objects. Objects are made from Open
// CASCADE solids through the CAD import.
#pragma once

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"

namespace geoweave_test {

/// Empties every model table and resets the flags and the mould box.
inline void ResetModel() {
    ObjectShapeTable.RemoveAll();
    ObjectFaceMapTable.RemoveAll();
    ObjectEdgeMapTable.RemoveAll();
    AssignTriangleSizeTable.RemoveAll();
    LoadedAssignTriangleSizeTable.RemoveAll();
    FreeEdgeMap.Clear();
    FreeEdgePropertyFlags.RemoveAll();
    for (auto& bodies : ForgecadBodyTable) bodies.RemoveAll();
    for (LegacyObjectSlot& slot : LegacyObjectSlots) slot.Clear();
    LegacyLastSlot = -1;
    facade_internal::ResetBox(MoldBox);
    FacetorBusy = MoldDisplayFlag = MendpassFlag = false;
    COCCGeometry().ClearVolumeLinesData(false);
    SavedVolumeLineTable.RemoveAll();
    SavedVolumeLineEdgeMap.Clear();
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { ResetModel(); }
    void TearDown() override {
        for (CSurfaceData* object : objects) delete object;
        objects.RemoveAll();
        ResetModel();
    }

    /// A CAD object of the box solid from (x0, y0, z0) to (x1, y1, z1) with type code `code`.
    CSurfaceData* AddBox(double x0, double y0, double z0, double x1, double y1, double z1,
                         int code = -1) {
        const TopoDS_Shape box =
            BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
        double bounds[6];
        CArray<int> none;
        COCCGeometry().ImportShapeObjects(objects, box, bounds[0], bounds[1], bounds[2],
                                          bounds[3], bounds[4], bounds[5], code, false, none,
                                          none, false);
        return objects[objects.GetUpperBound()];
    }

    CArray<CSurfaceData*> objects;
};

}  // namespace geoweave_test
