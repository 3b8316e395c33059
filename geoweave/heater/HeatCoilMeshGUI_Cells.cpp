// Part solids, rotations, cell storage and the split of a coil part into two solids.
#include <algorithm>
#include <sstream>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/HeaterParts.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/SolidMesh.h"

namespace {

// Node numbers per cell kind of the class (index = kind); 0 for unknown kinds.
int CornersOf(int kind) {
    switch (kind) {
        case HeatCoilMeshGUI::kHexahedron:
            return 8;
        case HeatCoilMeshGUI::kPrism:
            return 6;
        case HeatCoilMeshGUI::kTetrahedron:
            return 4;
        case HeatCoilMeshGUI::kPyramid:
            return 5;
        default:
            return 0;
    }
}

// Writes the cell at the used count, increments it and grows the vector when full.
template <class Cell>
void StoreCell(std::vector<Cell>*& cells, int32_t& used, const int* nodes, int step) {
    if (!cells) cells = new std::vector<Cell>;
    if (static_cast<size_t>(used) >= cells->size())
        cells->resize(static_cast<size_t>(used) + std::max(step, 1));
    Cell& cell = (*cells)[static_cast<size_t>(used)];
    std::copy(nodes, nodes + cell.GetNodeCount(), cell.GetNodeIndices());
    if (static_cast<size_t>(++used) >= cells->size() && step > 0)
        cells->resize(cells->size() + static_cast<size_t>(step));
}

// Calls `visit` with every cell of the solid's used cells: hexahedra, prisms, tetrahedra,
// pyramids.
template <class Visit>
void ForEachCell(CSolidDataNew& s, Visit visit) {
    const auto each = [&](auto* cells, int32_t used) {
        if (!cells) return;
        const size_t n = std::min(cells->size(), static_cast<size_t>(std::max(used, 0)));
        for (size_t i = 0; i < n; ++i) visit((*cells)[i]);
    };
    each(s.m_HexahedralDataVector, s.m_HexahedralCount);
    each(s.m_PrismDataVector, s.m_PrismCount);
    each(s.m_TetrahedralDataVector, s.m_TetrahedralCount);
    each(s.m_PyramidDataVector, s.m_PyramidCount);
}

// Gives the solid a compact node vector of the nodes its cells use, in order of first use,
// copied from `from`, and renumbers its cells.
void Compact(CSolidDataNew& s, const std::vector<Vec3f>& from) {
    std::vector<int32_t> map(from.size(), -1);
    auto* nodes = new std::vector<Vec3f>;
    nodes->reserve(heater_internal::kStorageStep);
    ForEachCell(s, [&](CSolidBasicCell& cell) {
        int32_t* corners = cell.GetNodeIndices();
        for (int j = 0; j < cell.GetNodeCount(); ++j) {
            int32_t& m = map[static_cast<size_t>(corners[j])];
            if (m == -1) {
                m = static_cast<int32_t>(nodes->size());
                nodes->push_back(from[static_cast<size_t>(corners[j])]);
            }
            corners[j] = m;
        }
    });
    delete s.m_VertexDataVector;
    s.m_VertexDataVector = nodes;
    s.m_VertexDataVectorCount = static_cast<int32_t>(nodes->size());
}

}  // namespace

void HeatCoilMeshGUI::GetInitialHeatCoilSolid(CArray<CSolidDataNew*>& solids, int kind) {
    if (kind == 0) return;
    const int parts = kind == 1 ? 3 : 4;
    for (int i = 0; i < parts; ++i) {
        CSolidDataNew* solid = InitialSolidDataNew(heater_internal::PartDomainCode(kind, i));
        heater_internal::MakeFresh(*solid);
        solids.Add(solid);
    }
}

void HeatCoilMeshGUI::GetRotateMatricesByArbitraryAxis(Vec3f point, Vec3f axis, double angle,
                                                       double matrix[4][4]) {
    ::GetRotateMatricesByArbitraryAxis(point, axis, angle, matrix);
}

void HeatCoilMeshGUI::GetMultiRotateMatricesByArbitraryAxis(Vec3f point, std::vector<Vec3f> axes,
                                                            std::vector<double> angles,
                                                            double matrix[4][4]) {
    ::GetMultiRotateMatricesByArbitraryAxis(point, std::move(axes), std::move(angles), matrix);
}

void HeatCoilMeshGUI::CombinAllRotateMatricesByArbitraryAxis(std::vector<double**> matrices,
                                                             double result[4][4]) {
    ::CombinAllRotateMatricesByArbitraryAxis(std::move(matrices), result);
}

Vec3f HeatCoilMeshGUI::RotateVertexByArbitraryAxis(Vec3f point, double matrix[4][4]) {
    return ::RotateVertexByArbitraryAxis(point, matrix);
}

void HeatCoilMeshGUI::SolidVertexRotateByArbitraryAxis(double matrix[4][4], CSolidDataNew* solid) {
    if (!solid || !solid->m_VertexDataVector) return;
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    const long n = static_cast<long>(nodes.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i)
        nodes[static_cast<size_t>(i)] =
            ::RotateVertexByArbitraryAxis(nodes[static_cast<size_t>(i)], matrix);
}

void HeatCoilMeshGUI::SaveCellToSolid(int* nodes, int kind, CSolidDataNew*& solid, int step) {
    if (!solid || !nodes) return;
    CSolidDataNew& s = *solid;
    switch (kind) {
        case kHexahedron:
            StoreCell(s.m_HexahedralDataVector, s.m_HexahedralCount, nodes, step);
            break;
        case kPrism:
            StoreCell(s.m_PrismDataVector, s.m_PrismCount, nodes, step);
            break;
        case kTetrahedron:
            StoreCell(s.m_TetrahedralDataVector, s.m_TetrahedralCount, nodes, step);
            break;
        case kPyramid:
            StoreCell(s.m_PyramidDataVector, s.m_PyramidCount, nodes, step);
            break;
        default:
            break;
    }
}

void HeatCoilMeshGUI::ReverseCell(int* nodes, int kind) {
    if (!nodes || CornersOf(kind) == 0) return;
    // Each face keeps its first node and runs the others backwards.
    switch (kind) {
        case kHexahedron:
            std::swap(nodes[1], nodes[3]);
            std::swap(nodes[5], nodes[7]);
            break;
        case kPrism:
            std::swap(nodes[1], nodes[2]);
            std::swap(nodes[4], nodes[5]);
            break;
        case kTetrahedron:
            std::swap(nodes[1], nodes[2]);
            break;
        case kPyramid:
            std::swap(nodes[1], nodes[3]);
            break;
        default:
            break;
    }
}

void HeatCoilMeshGUI::SplitCoilSolid(CSolidDataNew*& whole, CSolidDataNew*& part) {
    if (!whole || !part || whole == part || !whole->m_VertexDataVector) {
        heater_internal::LogRefusal("SplitCoilSolid", "a solid or its node vector is missing");
        return;
    }
    const std::vector<Vec3f> nodes = *whole->m_VertexDataVector;
    bool inRange = true;
    const auto check = [&](CSolidBasicCell& cell) {
        const int32_t* corners = cell.GetNodeIndices();
        for (int j = 0; j < cell.GetNodeCount(); ++j)
            if (corners[j] < 0 || static_cast<size_t>(corners[j]) >= nodes.size()) inRange = false;
    };
    ForEachCell(*whole, check);
    ForEachCell(*part, check);
    if (!inRange) {
        std::ostringstream why;
        why << "a cell names a node outside the " << nodes.size() << " nodes of the whole solid";
        heater_internal::LogRefusal("SplitCoilSolid", why.str());
        return;
    }
    Compact(*part, nodes);
    Compact(*whole, nodes);
}
