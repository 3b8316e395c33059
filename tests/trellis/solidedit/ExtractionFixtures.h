// Helpers of the solid extraction tests: the outputs of one visible-face marking, and the
// named mixed meshes the tests share.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../solid/SolidFixtures.h"
#include "trellis/SolidDataNewImplement.h"

namespace extractfix {

using namespace solidfix;

/// The outputs of one marking call; the table is destroyed with it.
struct Marking {
    GHashTable* cellIndex = nullptr;
    CArray<uint8_t> nodeMarks, cellMarks;
    CArray<uint32_t> masks;
    int triangles = -1, quads = -1;

    Marking() = default;
    Marking(const Marking&) = delete;
    Marking& operator=(const Marking&) = delete;
    ~Marking() {
        if (cellIndex) g_hash_table_destroy(cellIndex);
    }
    std::vector<uint32_t> Masks() const {
        return std::vector<uint32_t>(masks.GetData(), masks.GetData() + masks.GetSize());
    }
    std::vector<int> Cells() const {
        return std::vector<int>(cellMarks.GetData(), cellMarks.GetData() + cellMarks.GetSize());
    }
};

/// Pre_ExtractDisplayMesh over the whole box.
inline void MarkWhole(CSolidDataNew* s, Marking& m) {
    CSolidDataNewImplement().Pre_ExtractDisplayMesh(s, 100, 0, 100, 0, 100, 0, m.cellIndex,
                                                    m.nodeMarks, m.cellMarks, m.masks, m.triangles,
                                                    m.quads);
}

/// Pre_ExtractWithInputRangeDisplayMesh over the box [lo, hi].
inline void MarkBox(CSolidDataNew* s, const Vec3f& lo, const Vec3f& hi, Marking& m) {
    CSolidDataNewImplement().Pre_ExtractWithInputRangeDisplayMesh(
        s, hi.x, lo.x, hi.y, lo.y, hi.z, lo.z, m.cellIndex, m.nodeMarks, m.cellMarks, m.masks,
        m.triangles, m.quads);
}

/// The centroid of a cell's corners.
inline Vec3f CellCentre(CSolidDataNew* s, const CSolidBasicCell& c) {
    Vec3f sum(0, 0, 0);
    const int n = c.GetNodeCount();
    for (int k = 0; k < n; ++k) sum = sum + (*s->m_VertexDataVector)[c.GetNodeIndices()[k]];
    return sum * (1.0 / n);
}

/// Adds tetrahedron a b c d, swapping b and c when that makes it positively oriented.
inline CTetrahedralDataNew& AddPositiveTet(CSolidDataNew* s, int a, int b, int c, int d) {
    const std::vector<Vec3f>& p = *s->m_VertexDataVector;
    if ((p[b] - p[a]).cross(p[c] - p[a]).dot(p[d] - p[a]) > 0) std::swap(b, c);
    return AddTet(s, {a, b, c, d});
}

/// A unit hexahedron (ReferenceHexahedron, top face 0 1 2 3 at z = 1) with two tetrahedra on
/// its top face, split along 0-2, apexes 8 above the first half and 9 above the second at
/// heights 2 and 3. Relations built.
inline void HexUnderTwoTets(CSolidDataNew* s) {
    for (const Vec3f& p : ReferenceHexahedron()) AddNode(s, p);
    AddNode(s, Vec3f(0.7, 0.3, 2));  // 8, over triangle 0 1 2
    AddNode(s, Vec3f(0.3, 0.7, 3));  // 9, over triangle 0 2 3
    AddHex(s, {0, 1, 2, 3, 4, 5, 6, 7});
    AddPositiveTet(s, 0, 1, 2, 8);
    AddPositiveTet(s, 0, 2, 3, 9);
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
}

}  // namespace extractfix
