// Oracles for pyramid layers built on the free quadrangles of volume meshes: the height and
// orientation of each pyramid, and the mesh together with its layer checked as one volume
// mesh. Shared by the trellis and geoweave tests.
#pragma once

#include <cstddef>
#include <vector>

#include "common/VolumeMeshCheck.h"
#include "corvane/DataModel.h"
#include "trellis/SolidMesh.h"

namespace pyramidcheck {

inline const Vec3f& Node(const CSolidDataNew* s, int32_t n) {
    return (*s->m_VertexDataVector)[static_cast<size_t>(n)];
}

/// The centroid of pyramid p's base.
inline Vec3f BaseCentre(const CSolidDataNew* s, size_t p) {
    const int32_t* n = (*s->m_PyramidDataVector)[p].m_PyramidNodeIndex;
    return (Node(s, n[0]) + Node(s, n[1]) + Node(s, n[2]) + Node(s, n[3])) / 4.0;
}

inline Vec3f Apex(const CSolidDataNew* s, size_t p) {
    return Node(s, (*s->m_PyramidDataVector)[p].m_PyramidNodeIndex[4]);
}

/// |apex - base centroid| of pyramid p.
inline double Height(const CSolidDataNew* s, size_t p) {
    return (Apex(s, p) - BaseCentre(s, p)).length();
}

/// True when pyramid p is positive in the cell tables' sense: its base 0 1 2 3 runs
/// counter-clockwise seen from the side away from the apex.
inline bool Positive(const CSolidDataNew* s, size_t p) {
    const int32_t* n = (*s->m_PyramidDataVector)[p].m_PyramidNodeIndex;
    const Vec3f& b0 = Node(s, n[0]);
    const Vec3f normal = (Node(s, n[2]) - b0).cross(Node(s, n[3]) - Node(s, n[1]));
    return normal.dot(Node(s, n[4]) - b0) < 0;
}

/// The solid and its pyramid layer merged, coincident nodes fused, used counts set, checked
/// as one volume mesh: each layer pyramid must share its base with the face it stands on, in
/// the opposite sense, and the side triangles must close the skin.
inline volumecheck::Result CheckWithLayer(CSolidDataNew* solid, CSolidDataNew* layer) {
    CSolidDataNew* both = InitialSolidDataNew(1);
    AttachSolidDataNew(both, solid);
    AttachSolidDataNew(both, layer);
    SearchFilterSamePositionPoint(both, 1e-9);
    both->m_HexahedralCount = static_cast<int32_t>(both->m_HexahedralDataVector->size());
    both->m_PrismCount = static_cast<int32_t>(both->m_PrismDataVector->size());
    both->m_PyramidCount = static_cast<int32_t>(both->m_PyramidDataVector->size());
    both->m_TetrahedralCount = static_cast<int32_t>(both->m_TetrahedralDataVector->size());
    both->m_VertexDataVectorCount = static_cast<int32_t>(both->m_VertexDataVector->size());
    volumecheck::Result r = volumecheck::Check(both);
    DeleteSolidDataNew(both, true);
    return r;
}

}  // namespace pyramidcheck
