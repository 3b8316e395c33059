#include "stratum/ConvertDataprojectToHybridMesh.h"

#include "corvane/DataModel.h"
#include "trellis/LXHybridParameter.h"
#include "trellis/LattixTools.h"

namespace {

// The mean length of the face sides, each side of each face once (an inner edge twice, which
// leaves the mean of a closed surface unchanged); 0 without faces.
double MeanEdgeLength(const CSurfaceData* surface) {
    double total = 0.0;
    long sides = 0;
    for (const CTriangleData* face : surface->m_FaceArray) {
        const int corners = face->m_Vertex[3] != nullptr ? 4 : 3;
        for (int k = 0; k < corners; ++k) {
            const Vec3f d =
                face->m_Vertex[k]->m_Position - face->m_Vertex[(k + 1) % corners]->m_Position;
            total += d.length();
            ++sides;
        }
    }
    return sides > 0 ? total / double(sides) : 0.0;
}

// The mesher leaves the used counts unset; its vectors hold exactly the cells made.
CSolidDataNew* CountEverything(CSolidDataNew* s) {
    if (s == nullptr) return nullptr;
    s->m_VertexDataVectorCount = static_cast<int32_t>(s->m_VertexDataVector->size());
    s->m_HexahedralCount = static_cast<int32_t>(s->m_HexahedralDataVector->size());
    s->m_PrismCount = static_cast<int32_t>(s->m_PrismDataVector->size());
    s->m_PyramidCount = static_cast<int32_t>(s->m_PyramidDataVector->size());
    s->m_TetrahedralCount = static_cast<int32_t>(s->m_TetrahedralDataVector->size());
    return s;
}

}  // namespace

CSolidDataNew* CConvertDataprojectToHybridMesh::ExecuteHybrid(CSurfaceData* surface,
                                                              double gradation,
                                                              CLXHybridParameter* hybrid,
                                                              CLXPlyflowParameter* /*plyflow*/,
                                                              CHybridParameter* /*options*/) {
    if (surface == nullptr || surface->m_FaceArray.empty()) return nullptr;
    if (hybrid != nullptr)
        return CountEverything(CLattixTools::TransformTriQuadrangleToHybrid(surface, *hybrid));
    const double height = m_LayerHeightRatio * MeanEdgeLength(surface);
    if (!(height > 0.0) || !(gradation >= 1.0)) return nullptr;
    CLXHybridParameter p{};
    p.numberOfBoundaryLayers = 1;
    p.boundaryLayerGlobalInitialHeight = height;
    p.boundaryLayerGeometricProgression = 1.0;
    p.boundaryLayerSizeMode = "global";
    p.collisionMode = 0;      // lower the layer where walls come close rather than fail
    p.elementGeneration = 0;  // tetrahedral core
    p.gradation = gradation;
    return CountEverything(CLattixTools::TransformTriQuadrangleToHybrid(surface, p));
}
