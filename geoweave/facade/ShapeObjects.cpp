// Registration of one B-Rep shape as a CAD object: the model's tables, the object's measures
// and its display triangulation.
#include "facade/internal/ShapeObjects.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"

namespace {

// Display deflection relative to the model size, so that large parts stay light.
constexpr double kDeflectionPerDiagonal = 1.0 / 3000.0;

// Triangulates every face of the map for display and returns the box of the placed triangle
// nodes as (max corner, min corner); both stay at -DBL_MAX / +DBL_MAX when no face has one.
void TriangulateFaces(const TopoDS_Shape& shape, const TopTools_IndexedMapOfShape& faces,
                      Vec3f& high, Vec3f& low) {
    high.setValue(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    low.setValue(DBL_MAX, DBL_MAX, DBL_MAX);
    Bnd_Box box;
    BRepBndLib::Add(shape, box, false);
    if (box.IsVoid()) return;
    const double deflection = std::sqrt(box.SquareExtent()) * kDeflectionPerDiagonal;
    for (int f = 1; f <= faces.Extent(); ++f) {
        const TopoDS_Face& face = TopoDS::Face(faces.FindKey(f));
        BRepMesh_IncrementalMesh(face, deflection, false, 0.5, false);
        TopLoc_Location placement;
        const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(face, placement);
        if (mesh.IsNull()) continue;
        for (int n = 1; n <= mesh->NbNodes(); ++n) {
            const gp_Pnt p = mesh->Node(n).Transformed(placement.Transformation());
            const Vec3f v(p.X(), p.Y(), p.Z());
            for (int c = 0; c < 3; ++c) {
                high[c] = std::max(high[c], v[c]);
                low[c] = std::min(low[c], v[c]);
            }
        }
    }
}

// Areas of the faces in map order, their sum in `area`.
void MeasureFaces(const TopTools_IndexedMapOfShape& faces, CSurfaceData* object) {
    object->m_Area = 0.0;
    for (int f = 1; f <= faces.Extent(); ++f) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(faces.FindKey(f), props);
        const double area = std::fabs(props.Mass());
        object->m_FaceAreaList.Add(area);
        object->m_Area += area;
    }
}

// The shortest edge length, when the object has edges.
void MeasureEdges(const TopTools_IndexedMapOfShape& edges, CSurfaceData* object) {
    for (int e = 1; e <= edges.Extent(); ++e) {
        GProp_GProps props;
        BRepGProp::LinearProperties(edges.FindKey(e), props);
        if (e == 1 || props.Mass() < object->m_MinCadEdgeLength) {
            object->m_MinCadEdgeLength = props.Mass();
        }
    }
}

}  // namespace

namespace facade_internal {

CSurfaceData* AddShapeObject(CArray<CSurfaceData*>& objects, const TopoDS_Shape& shape,
                             int domainCode) {
    TopTools_IndexedMapOfShape faces, edges;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);

    CSurfaceData* object = new CSurfaceData();
    object->m_State = CSurfaceData::kCadNotMeshed;
    object->m_DomainCode = domainCode;
    object->m_GroupNumber = 1;
    object->m_bVisible = 1;
    MeasureFaces(faces, object);
    GProp_GProps volume;
    BRepGProp::VolumeProperties(shape, volume);
    object->m_Volume = std::fabs(volume.Mass());
    object->m_FaceSelectedCount = faces.Extent();
    object->m_pFaceSelected = new bool[faces.Extent()]();
    object->m_EdgeSelectedCount = edges.Extent();
    object->m_pEdgeSelected = new bool[edges.Extent()]();
    MeasureEdges(edges, object);
    TriangulateFaces(shape, faces, object->m_MaxPoint, object->m_MinPoint);

    object->m_ShapeIndex = ObjectShapeTable.Add(shape);
    objects.Add(object);
    ObjectFaceMapTable.Add(faces);
    ObjectEdgeMapTable.Add(edges);
    return object;
}

}  // namespace facade_internal
