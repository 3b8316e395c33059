// The orientation check by a tetrahedral run: the skin of a tetrahedral mesh of a closed
// surface points outwards, so every face of the surface that disagrees with its skin partner
// points the wrong way.
#include <unordered_map>
#include <vector>

#include "trellis/GeometryPrimitives.h"
#include "trellis/LattixTools.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace {

// Faces whose normals differ by more than this (degrees) point opposite ways.
constexpr double kOppositeAngle = 90.0;

// Frees every surface of the array when it goes out of scope.
struct SurfaceArrayOwner {
    CArray<CSurfaceData*>& surfaces;
    ~SurfaceArrayOwner() {
        for (int i = 0; i < surfaces.GetSize(); ++i)
            if (surfaces[i] != nullptr) DeleteCsurfaceData(surfaces[i], true, true);
        surfaces.RemoveAll();
    }
};

}  // namespace

void CLattixTools::CheckTriMeshNormalByTetra(CSurfaceData* surface) {
    if (surface == nullptr) return;
    // 1. A copy of the surface with its relations.
    CSurfaceData* copy = m_DataSurfaceTool.Copy_Without_Relationship(surface);
    if (copy == nullptr) return;
    CArray<CSurfaceData*> surfaces;
    SurfaceArrayOwner owner{surfaces};
    m_DataSurfaceTool.BuildRelationship(true, copy, false);
    // 2.-3. Only the boundary is meshed.
    CLXTetraParameter parameter;
    parameter.centralPoint = false;
    parameter.insertVolumeVertices = false;
    parameter.optimiseRegular = false;
    CSolidDataNew* solid = TransformTriangleToTetra(copy, parameter);
    if (solid == nullptr) {
        DeleteCsurfaceData(copy, true, true);
        return;
    }
    // 4.-5. The skin of the mesh, then the copy last.
    {
        CSolidDataNewImplement tool;
        tool.BuildRelation(solid);
        CArray<CSolidDataNew*> solids;
        solids.Add(solid);
        tool.ExtractSurface(solids, surfaces, true);
        DeleteSolidDataNew(solid, true);
    }
    if (surfaces.IsEmpty() || surfaces[0] == nullptr) {
        DeleteCsurfaceData(copy, true, true);
        return;
    }
    surfaces.Add(copy);
    // 6. Skin and copy paired.
    COverlapErrorFunction::VertexRecords vertices;
    COverlapErrorFunction::EdgeRecords edges;
    COverlapErrorFunction::FaceRecords faces;
    COverlapErrorFunction::CreateAllOverlapRelation(surfaces, vertices, edges, faces);
    // 7. The copy's faces by position, which is the input's (the relation holds their attach
    // words).
    const int copyIndex = surfaces.GetSize() - 1;
    std::unordered_map<const CTriangleData*, int64_t> index;
    for (size_t i = 0; i < copy->m_FaceArray.size(); ++i) index[copy->m_FaceArray[i]] = int64_t(i);
    // 8. Each pair of a skin face and a copy face that point opposite ways.
    for (const auto& record : faces) {
        if (record.m_Items.size() != 2) continue;
        CTriangleData* mine = nullptr;
        CTriangleData* skin = nullptr;
        for (size_t k = 0; k < 2; ++k) {
            if (record.m_SurfaceIndex[k] == copyIndex)
                mine = record.m_Items[k];
            else
                skin = record.m_Items[k];
        }
        if (mine == nullptr || skin == nullptr) continue;
        m_DataTriangleTool.CalCulate_Face_Normal(mine);
        m_DataTriangleTool.CalCulate_Face_Normal(skin);
        if (AngleOf2Vector(mine->m_Normal, skin->m_Normal, true) <= kOppositeAngle) continue;
        const auto found = index.find(mine);
        if (found != index.end() && size_t(found->second) < surface->m_FaceArray.size())
            m_DataTriangleTool.Reversed_Element(surface->m_FaceArray[size_t(found->second)]);
    }
}
