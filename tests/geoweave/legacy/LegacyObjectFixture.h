// Small triangle objects for the legacy pair tests: nodes carrying the overlap-region flag and
// their own positions in the attach words, as the per-object driver leaves them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "corvane/SurfaceData.h"
#include "trellis/ToolObjects.h"

namespace legacy_test {

using Tri = std::array<int, 3>;

/// An object of `points` (each with overlap flag `flag`, attach word its position) and
/// `triangles` (node positions, with unit normals); the caller frees it.
inline CSurfaceData* MakeObject(const std::vector<Vec3f>& points,
                                const std::vector<Tri>& triangles, uint8_t flag = 1) {
    auto* object = new CSurfaceData();
    for (size_t i = 0; i < points.size(); ++i) {
        auto* node = new CVertexData(points[i]);
        node->m_OverlapFlag = flag;
        node->m_AttachData = static_cast<int64_t>(i);
        object->m_VertexArray.push_back(node);
    }
    for (const Tri& t : triangles) {
        auto* face = new CTriangleData();
        for (size_t k = 0; k < 3; ++k)
            face->m_Vertex[k] = object->m_VertexArray[static_cast<size_t>(t[k])];
        m_DataTriangleTool.CalCulate_Face_Normal(face);
        object->m_FaceArray.push_back(face);
    }
    object->UpdateHashTable();
    return object;
}

}  // namespace legacy_test
