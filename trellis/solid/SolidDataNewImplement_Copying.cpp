// Empty solids, copies without relations, the cell list, release of display data, and the
// conversion of the older cell-array representation into one solid per domain.
#include <cstdint>
#include <set>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "corvane/VboArray.h"
#include "internal/SolidCells.h"
#include "mfc/Exceptions.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

// A new vector holding copies of the source's elements, or null when the source has none.
template <class T>
std::vector<T>* CopyVector(const std::vector<T>* source) {
    return source ? new std::vector<T>(*source) : nullptr;
}

// The cells of the copy keep nothing of the source's edge relation.
void DropEdgeLists(CSolidDataNew& solid) {
    solid_internal::ForEachCell(solid, solid_internal::KindOrder::kTetrahedraFirst,
                                [](CSolidBasicCell& c, int32_t*, int) { c.m_EdgeArray.clear(); });
}

// Throws the class library's invalid-argument exception when a cell of a known type names a
// point outside the point array.
void CheckOldNodeIndices(const CArray<PG3Cell_new>& cells, int pointCount) {
    for (int i = 0; i < cells.GetSize(); ++i) {
        const PG3Cell_new& c = cells[i];
        for (int k = 0; k < PG3Cell_new::NodeCountOf(c.m_Type); ++k)
            if (c.m_pNodeIndex[k] < 0 || c.m_pNodeIndex[k] >= pointCount)
                throw CInvalidArgException();
    }
}

// Appends a new cell of the old cell's kind with its node indices (type byte set by the
// cell's constructor).
template <class Cell>
void AppendOldCell(std::vector<Cell>* cells, const PG3Cell_new& old) {
    Cell cell;
    int32_t* index = cell.GetNodeIndices();
    for (int k = 0; k < PG3Cell_new::NodeCountOf(old.m_Type); ++k) index[k] = old.m_pNodeIndex[k];
    cells->push_back(std::move(cell));
}

// Fills the solid with the cells of one domain value, each kind sized first; one Stepit per
// old cell of that value.
void FillDomainCells(CSolidDataNew& solid, const CArray<PG3Cell_new>& cells, int32_t domain) {
    size_t counts[9] = {};
    for (int i = 0; i < cells.GetSize(); ++i)
        if (cells[i].m_DomainValue == domain && PG3Cell_new::NodeCountOf(cells[i].m_Type) > 0)
            ++counts[cells[i].m_Type];
    solid.m_TetrahedralDataVector->reserve(counts[CSolidBasicCell::kTetrahedron]);
    solid.m_PyramidDataVector->reserve(counts[CSolidBasicCell::kPyramid]);
    solid.m_PrismDataVector->reserve(counts[CSolidBasicCell::kPrism]);
    solid.m_HexahedralDataVector->reserve(counts[CSolidBasicCell::kHexahedron]);
    for (int i = 0; i < cells.GetSize(); ++i) {
        const PG3Cell_new& c = cells[i];
        if (c.m_DomainValue != domain) continue;
        Stepit(nullptr);
        switch (c.m_Type) {
            case CSolidBasicCell::kTetrahedron:
                AppendOldCell(solid.m_TetrahedralDataVector, c);
                break;
            case CSolidBasicCell::kPyramid:
                AppendOldCell(solid.m_PyramidDataVector, c);
                break;
            case CSolidBasicCell::kPrism:
                AppendOldCell(solid.m_PrismDataVector, c);
                break;
            case CSolidBasicCell::kHexahedron:
                AppendOldCell(solid.m_HexahedralDataVector, c);
                break;
            default:
                break;
        }
    }
}

// Gives the solid only the old points its cells use, numbered from 0 in old point order, and
// renumbers its cells; one Stepit per tetrahedron, pyramid and prism.
void CompactOldPoints(CSolidDataNew& solid, const CArray<Vec3f>& points) {
    std::vector<int32_t> newNumber(static_cast<size_t>(points.GetSize()), -1);
    solid_internal::ForEachCell(solid, solid_internal::KindOrder::kTetrahedraFirst,
                                [&](CSolidBasicCell&, int32_t* index, int corners) {
                                    for (int k = 0; k < corners; ++k) newNumber[index[k]] = 0;
                                });
    int32_t used = 0;
    for (size_t i = 0; i < newNumber.size(); ++i) {
        if (newNumber[i] == -1) continue;
        newNumber[i] = used++;
        solid.m_VertexDataVector->push_back(points[static_cast<int>(i)]);
    }
    solid_internal::ForEachCell(solid, solid_internal::KindOrder::kTetrahedraFirst,
                                [&](CSolidBasicCell& cell, int32_t* index, int corners) {
                                    for (int k = 0; k < corners; ++k)
                                        index[k] = newNumber[index[k]];
                                    if (cell.m_Type != CSolidBasicCell::kHexahedron)
                                        Stepit(nullptr);
                                });
}

}  // namespace

CSolidDataNew* CSolidDataNewImplement::InitialSolidDataNew(int domainCode) {
    auto* solid = new CSolidDataNew;
    solid->m_DomainCode = domainCode;
    solid->m_VertexDataVector = new std::vector<Vec3f>;
    solid->m_HexahedralDataVector = new std::vector<CHexahedralDataNew>;
    solid->m_PrismDataVector = new std::vector<CPrismDataNew>;
    solid->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
    solid->m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>;
    return solid;
}

CSolidDataNew* CSolidDataNewImplement::CopyWithoutRelationship(CSolidDataNew* source) {
    if (!source) return nullptr;
    auto* copy = new CSolidDataNew;
    // 1. Scalar settings.
    copy->m_HexahedralCount = source->m_HexahedralCount;
    copy->m_PrismCount = source->m_PrismCount;
    copy->m_PyramidCount = source->m_PyramidCount;
    copy->m_TetrahedralCount = source->m_TetrahedralCount;
    copy->m_VertexDataVectorCount = source->m_VertexDataVectorCount;
    copy->m_DomainCode = source->m_DomainCode;
    copy->m_MaxPoint = source->m_MaxPoint;
    copy->m_MinPoint = source->m_MinPoint;
    copy->m_bRunner = source->m_bRunner;
    copy->m_RunnerExtra = source->m_RunnerExtra;
    copy->m_bShow = source->m_bShow;
    copy->m_bDivided = source->m_bDivided;
    copy->m_bSolidCooling = source->m_bSolidCooling;
    copy->m_bSecondOrder = source->m_bSecondOrder;
    // 2. Cells and nodes, element by element.
    copy->m_HexahedralDataVector = CopyVector(source->m_HexahedralDataVector);
    copy->m_PrismDataVector = CopyVector(source->m_PrismDataVector);
    copy->m_PyramidDataVector = CopyVector(source->m_PyramidDataVector);
    copy->m_TetrahedralDataVector = CopyVector(source->m_TetrahedralDataVector);
    copy->m_VertexDataVector = CopyVector(source->m_VertexDataVector);
    // 3. The copied cells still name the source's neighbours and edges: drop them.
    RemoveBuildRelation(copy);
    DropEdgeLists(*copy);
    return copy;
}

void CSolidDataNewImplement::GetAllSolidDataNewElements(CSolidDataNew* solid,
                                                        std::vector<CSolidBasicCell*>& cells) {
    Save_All_Element_To_Array(solid, cells);
}

void CSolidDataNewImplement::ClearArrayData(CSolidDataNew* solid) {
    if (!solid) return;
    delete[] solid->m_TriColor;
    delete[] solid->m_QuadColor;
    delete[] solid->m_TriNormal;
    delete[] solid->m_QuadNormal;
    delete[] solid->m_TriVertex;
    delete[] solid->m_QuadVertex;
    solid->m_TriColor = solid->m_QuadColor = nullptr;
    solid->m_TriNormal = solid->m_QuadNormal = solid->m_TriVertex = solid->m_QuadVertex = nullptr;
    solid->m_TriangleCount = 0;
    solid->m_QuadCount = 0;
    if (!m_is_vbo_use) return;
    for (uint32_t& id : solid->m_VboId) {
        DestroyVboArray(id, false);
        id = 0;
    }
}

void CSolidDataNewImplement::Covert_OldSolid_NewData(CArray<CSolidDataNew*>& out,
                                                     CArray<PG3Cell_new>& cells,
                                                     CArray<Vec3f>& points) {
    // 1. Refuse bad indices before anything changes, then drop the old output.
    CheckOldNodeIndices(cells, points.GetSize());
    for (int i = 0; i < out.GetSize(); ++i) DeleteSolidDataNew(out[i], true);
    out.RemoveAll();
    // 2. One solid per domain value, in ascending order. An ordered set of the values
    // themselves keeps domain 0 apart from every other value.
    std::set<int32_t> domains;
    for (int i = 0; i < cells.GetSize(); ++i) domains.insert(cells[i].m_DomainValue);
    for (int32_t domain : domains) {
        CSolidDataNew* solid = InitialSolidDataNew(0);
        FillDomainCells(*solid, cells, domain);
        CompactOldPoints(*solid, points);
        FindMaxMin(solid, solid->m_MaxPoint, solid->m_MinPoint);
        solid->m_DomainCode = -(out.GetSize() + 1);
        out.Add(solid);
    }
}
