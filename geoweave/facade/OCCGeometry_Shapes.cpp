// COCCGeometry: CAD shapes of the model's objects: face counts, the mould block, and the
// deletion of shapes and of selected faces.
#include <GL/gl.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pnt.hxx>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"

namespace {

// Share of the mould block's diagonal taken as its mesh size.
constexpr double kMoldMeshSizeRatio = 0.03;

// True when MoldBox spans a finite box of positive extent on every axis.
bool MoldBoxIsProper() {
    for (int axis = 0; axis < 3; ++axis) {
        const double high = MoldBox[2 * axis], low = MoldBox[2 * axis + 1];
        if (!(high > low) || !std::isfinite(high - low)) return false;
    }
    return true;
}

// The faces of `faces` whose selection flag is false, in map order.
TopTools_IndexedMapOfShape UnselectedFaces(const TopTools_IndexedMapOfShape& faces,
                                           const CSurfaceData* object) {
    TopTools_IndexedMapOfShape kept;
    for (int f = 1; f <= faces.Extent(); ++f) {
        const bool selected = object->m_pFaceSelected && f <= object->m_FaceSelectedCount &&
                              object->m_pFaceSelected[f - 1];
        if (!selected) kept.Add(faces.FindKey(f));
    }
    return kept;
}

// Drops the current volume lines of link number `link`: the table and its edge map are
// rebuilt from the other lines in order, each keeping its own edge.
void DropVolumeLinesOf(int32_t link) {
    CArray<VolumeLines> lines;
    TopTools_IndexedMapOfShape edges;
    for (int k = 0; k < VolumeLineTable.GetSize(); ++k) {
        if (VolumeLineTable[k].LinkNumber == link) continue;
        lines.Add(VolumeLineTable[k]);
        if (k < VolumeLineEdgeMap.Extent()) edges.Add(VolumeLineEdgeMap(k + 1));
    }
    VolumeLineTable.RemoveAll();
    VolumeLineTable.Append(lines);
    VolumeLineEdgeMap = edges;
}

}  // namespace

int COCCGeometry::GetFaceNumber(CArray<CSurfaceData*>&, int, int shape) {
    return ObjectFaceMapTable[shape].Extent();
}

bool COCCGeometry::SetMoldSize(int which, double value) {
    if (which < 1 || which > 6) return false;
    MoldBox[which - 1] = value;
    return true;
}

void COCCGeometry::GenerateFacetorMold(CArray<CSurfaceData*>& objects) {
    // A box never given on every axis would make an infinite or inverted solid.
    if (MoldBoxIsProper()) {
        const gp_Pnt low(MoldBox[1], MoldBox[3], MoldBox[5]);
        const gp_Pnt high(MoldBox[0], MoldBox[2], MoldBox[4]);
        const TopoDS_Shape block = BRepPrimAPI_MakeBox(low, high).Shape();
        double bounds[6];
        CArray<int> none;
        ImportShapeObjects(objects, block, bounds[0], bounds[1], bounds[2], bounds[3], bounds[4],
                           bounds[5], 0, false, none, none, false);
        CSurfaceData* object = objects[objects.GetUpperBound()];
        object->m_bMoldBlockMark = 1;
        const Vec3f extent = object->m_MaxPoint - object->m_MinPoint;
        const double largest = std::max({extent.x, extent.y, extent.z});
        object->m_MeshSize = std::min(kMoldMeshSizeRatio * extent.length(), largest);
    }
    facade_internal::ResetBox(MoldBox);
}

void COCCGeometry::DeleteAllShapeData(CArray<CSurfaceData*>& objects) {
    ObjectShapeTable.RemoveAll();
    ObjectFaceMapTable.RemoveAll();
    ObjectEdgeMapTable.RemoveAll();
    for (CSurfaceData* object : objects) object->m_ShapeIndex = -1;
    AssignTriangleSizeTable.RemoveAll();
}

void COCCGeometry::DeleteShapeData(CArray<CSurfaceData*>& objects, int i) {
    CSurfaceData* target = objects[i];
    const int shape = target->m_ShapeIndex;
    if (shape == -1) return;
    ObjectShapeTable.RemoveAt(shape);
    ObjectFaceMapTable.RemoveAt(shape);
    ObjectEdgeMapTable.RemoveAt(shape);
    for (CSurfaceData* object : objects) {
        if (object->m_ShapeIndex > shape) --object->m_ShapeIndex;
    }
    DeleteAssignTriangleSize_SelectedObject(i);
    target->m_ShapeIndex = -1;
    if (target->m_VolumeLineLink != -1 && !VolumeLineTable.IsEmpty())
        DropVolumeLinesOf(target->m_VolumeLineLink);
}

void COCCGeometry::DeletePatches(CArray<CSurfaceData*>& objects) {
    for (CSurfaceData* object : objects) {
        const int shape = object->m_ShapeIndex;
        if (!object->m_bVisible || shape < 0 || shape >= ObjectFaceMapTable.GetSize()) continue;
        TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[shape];
        if (faces.IsEmpty()) continue;
        faces = UnselectedFaces(faces, object);
        delete[] object->m_pFaceSelected;
        object->m_FaceSelectedCount = faces.Extent();
        object->m_pFaceSelected = new bool[faces.Extent()]();
        // The lists show the old faces: the next draw makes them anew. Names the current
        // context does not know (another context's, or none) are only forgotten.
        for (int list = 0; list < 2; ++list) {
            if (object->m_DisplayList[list] != 0 && glIsList(object->m_DisplayList[list]))
                glDeleteLists(object->m_DisplayList[list], 1);
            object->m_DisplayList[list] = 0;
        }
    }
}
