// Carving cell groups out of a channel volume mesh into side records: the closed boundary of
// each carved region, with transition pyramids on the quadrangles it shares with cells that
// stay, and the compaction of cells marked for removal.
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "channelmesh/internal/MouldSection.h"
#include "lumivex/PG3Data.h"
#include "trellis/PyramidLayer.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace channelmesh_internal {

namespace {

// The surface vertex of each mesh node, for one group.
using VertexTable = std::unordered_map<int32_t, CVertexData*>;

// The pyramids and apexes of one carving run.
struct CarveRun {
    CSolidDataNew* solid;
    std::vector<Vec3f> apexes;              // appended to the mesh after the mesh's own nodes
    std::vector<CPyramidDataNew> guards;    // only for the lowering
    std::unordered_set<int32_t> interface;  // all groups
};

// A face of a cell: its corners in row order (count 3 or 4).
struct CellFace {
    int32_t t[4];
    int count;
};

// Face f of the cell by the cell tables; count 0 for an unknown kind.
CellFace FaceOf(CSolidBasicCell& cell, int f) {
    CellFace face{{-1, -1, -1, -1}, 0};
    int32_t* nodes = cell.GetNodeIndices();
    GetSolidCellTableIndex(&cell, nodes);
    const int* row = nullptr;
    switch (cell.m_Type) {
        case CSolidBasicCell::kTetrahedron:
            for (int k = 0; k < 3; ++k) face.t[k] = nodes[PG3Data::m_TETFaceIndex[f][k]];
            face.count = 3;
            return face;
        case CSolidBasicCell::kPyramid:
            row = PG3Data::m_PyramidFaceIndex[f];
            break;
        case CSolidBasicCell::kPrism:
            row = PG3Data::m_PrisamFaceIndex[f];
            break;
        case CSolidBasicCell::kHexahedron:
            row = PG3Data::m_HexFaceIndex[f];
            break;
        default:
            return face;
    }
    for (int k = 0; k < 4 && row[k] != -1; ++k) face.t[face.count++] = nodes[row[k]];
    return face;
}

// The point of mesh node n, or of the run's apex n beyond the mesh's nodes.
const Vec3f& PointOf(const CarveRun& run, int32_t n) {
    const std::vector<Vec3f>& nodes = *run.solid->m_VertexDataVector;
    const size_t i = static_cast<size_t>(n);
    return i < nodes.size() ? nodes[i] : run.apexes[i - nodes.size()];
}

// A pyramid on the face t0..t3 (t3 = t2 for a triangle) whose apex lies inside the carved
// cell, h = (|P3 - P2| + |P0 - P3|) sqrt(2) / 4 from the face centre: on a square of side s
// all eight edges are s long. The base keeps the row, which points out of the carved cell, so
// the apex lies on the side the tables' positive pyramid wants it.
CPyramidDataNew FacePyramid(CarveRun& run, const int32_t t[4]) {
    const Vec3f p0 = PointOf(run, t[0]), p1 = PointOf(run, t[1]), p2 = PointOf(run, t[2]),
                p3 = PointOf(run, t[3]);
    const Vec3f m = (p0 + p1 + p2 + p3) * 0.25;
    Vec3f n = (p3 - p0).cross(p1 - p0);
    n.normalize();
    const double h = 0.25 * std::sqrt(2.0) * ((p3 - p2).length() + (p0 - p3).length());
    CPyramidDataNew pyramid;
    for (int k = 0; k < 4; ++k) pyramid.m_PyramidNodeIndex[k] = t[k];
    pyramid.m_PyramidNodeIndex[4] =
        static_cast<int32_t>(run.solid->m_VertexDataVector->size() + run.apexes.size());
    run.apexes.push_back(m + n * h);
    return pyramid;
}

// The group's vertex of node n, made at the node's point when it has none yet.
CVertexData* VertexOf(CarveRun& run, VertexTable& table, int32_t n) {
    auto found = table.find(n);
    if (found != table.end()) return found->second;
    auto* v = new CVertexData(PointOf(run, n));
    table.emplace(n, v);
    return v;
}

// A new triangle of the group's vertices of a, b, c, appended to the surface's faces.
CTriangleData* MakeGroupTriangle(CarveRun& run, VertexTable& table, CSurfaceData* surface,
                                 int32_t a, int32_t b, int32_t c) {
    auto* face = new CTriangleData;
    face->m_bTriangle = true;
    face->m_Vertex[0] = VertexOf(run, table, a);
    face->m_Vertex[1] = VertexOf(run, table, b);
    face->m_Vertex[2] = VertexOf(run, table, c);
    face->m_Normal = (face->m_Vertex[1]->m_Position - face->m_Vertex[0]->m_Position)
                         .cross(face->m_Vertex[2]->m_Position - face->m_Vertex[0]->m_Position);
    face->m_Normal.normalize();
    surface->m_FaceArray.push_back(face);
    return face;
}

// The wall triangles of a face: one for a triangle, two for a quadrangle.
void WallTriangles(CarveRun& run, VertexTable& table, CSurfaceData* surface, const CellFace& f,
                   GHashTable* kept) {
    CTriangleData* a = MakeGroupTriangle(run, table, surface, f.t[0], f.t[1], f.t[2]);
    if (kept) g_hash_table_insert(kept, a, a);
    if (f.count == 4) {
        CTriangleData* b = MakeGroupTriangle(run, table, surface, f.t[2], f.t[3], f.t[0]);
        if (kept) g_hash_table_insert(kept, b, b);
    }
}

// A guard pyramid on an outer or interface wall face (a triangle's last corner repeated).
void AddGuardPyramid(CarveRun& run, const CellFace& f) {
    const int32_t t[4] = {f.t[0], f.t[1], f.t[2], f.count == 4 ? f.t[3] : f.t[2]};
    run.guards.push_back(FacePyramid(run, t));
}

// A transition pyramid on an interface quadrangle: its four sides, oriented out of the carved
// region (into the pyramid), go into the group surface and stay through the remeshing.
void AddTransitionPyramid(CarveRun& run, CarvedGroup& group, VertexTable& table,
                          std::unordered_set<int32_t>& groupInterface, const CellFace& f,
                          GHashTable* kept) {
    CPyramidDataNew pyramid = FacePyramid(run, f.t);
    const int32_t apex = pyramid.m_PyramidNodeIndex[4];
    for (int k = 0; k < 4; ++k) {
        CTriangleData* side =
            MakeGroupTriangle(run, table, group.Surface, f.t[k], f.t[(k + 1) % 4], apex);
        g_hash_table_insert(kept, side, side);
    }
    for (int k = 0; k < 5; ++k) groupInterface.insert(pyramid.m_PyramidNodeIndex[k]);
    group.TransitionPyramids.push_back(std::move(pyramid));
}

// The walls of one face of a carved cell, by the cell's kind and the face's class.
void CarveFace(CarveRun& run, CarvedGroup& group, VertexTable& table,
               std::unordered_set<int32_t>& groupInterface, CSolidBasicCell& cell, int f,
               GHashTable* removed, GHashTable* kept) {
    CSolidBasicCell* other = cell.m_Neighbor[f];
    if (other && g_hash_table_contains(removed, other)) return;  // inner face
    const CellFace face = FaceOf(cell, f);
    if (face.count < 3) return;
    const bool tet = cell.m_Type == CSolidBasicCell::kTetrahedron;
    if (!other) {
        // Prism walls keep their shape through the remeshing: they follow the pipe's rings.
        WallTriangles(run, table, group.Surface, face,
                      cell.m_Type == CSolidBasicCell::kPrism ? kept : nullptr);
        AddGuardPyramid(run, face);
        return;
    }
    if (face.count == 4) {
        AddTransitionPyramid(run, group, table, groupInterface, face, kept);
        return;
    }
    WallTriangles(run, table, group.Surface, face, kept);
    for (int k = 0; k < 3; ++k) groupInterface.insert(face.t[k]);
    if (tet) AddGuardPyramid(run, face);
}

// Lowers the run's transition and guard pyramids where their sides cut each other or the
// mould, on a scratch mesh of the nodes and those pyramids only: the mesh's own pyramids
// share their apexes with cells around them, which lowering would deform.
void LowerRunPyramids(CarveRun& run, std::vector<CarvedGroup>& carved, size_t firstGroup,
                      CSurfaceData* mould) {
    CSolidDataNew* scratch = InitialSolidDataNew(1);
    *scratch->m_VertexDataVector = *run.solid->m_VertexDataVector;
    for (size_t g = firstGroup; g < carved.size(); ++g)
        for (const CPyramidDataNew& p : carved[g].TransitionPyramids)
            scratch->m_PyramidDataVector->push_back(p);
    for (const CPyramidDataNew& p : run.guards) scratch->m_PyramidDataVector->push_back(p);
    scratch->m_VertexDataVectorCount = static_cast<int32_t>(scratch->m_VertexDataVector->size());
    scratch->m_PyramidCount = static_cast<int32_t>(scratch->m_PyramidDataVector->size());
    if (!scratch->m_PyramidDataVector->empty()) {
        trellis::LowerIntersectingPyramids(scratch, mould);
        const size_t first = run.solid->m_VertexDataVector->size() - run.apexes.size();
        for (size_t i = first; i < scratch->m_VertexDataVector->size(); ++i)
            (*run.solid->m_VertexDataVector)[i] = (*scratch->m_VertexDataVector)[i];
    }
    DeleteSolidDataNew(scratch, true);
}

}  // namespace

CarvedGroup::~CarvedGroup() { DeleteCsurfaceData(Surface, true, true); }

CarvedGroup::CarvedGroup(CarvedGroup&& other) noexcept
    : Cells(std::move(other.Cells)),
      Surface(std::exchange(other.Surface, nullptr)),
      TransitionPyramids(std::move(other.TransitionPyramids)),
      InterfaceNodes(std::move(other.InterfaceNodes)),
      SectionLoop(std::move(other.SectionLoop)),
      Position(other.Position),
      Filled(other.Filled) {}

CarvedGroup& CarvedGroup::operator=(CarvedGroup&& other) noexcept {
    if (this != &other) {
        DeleteCsurfaceData(Surface, true, true);
        Cells = std::move(other.Cells);
        Surface = std::exchange(other.Surface, nullptr);
        TransitionPyramids = std::move(other.TransitionPyramids);
        InterfaceNodes = std::move(other.InterfaceNodes);
        SectionLoop = std::move(other.SectionLoop);
        Position = other.Position;
        Filled = other.Filled;
    }
    return *this;
}

void CarveCellGroups(CSurfaceData* mould, const std::vector<std::vector<CSolidBasicCell*>>& groups,
                     GHashTable* removedCells, CSolidDataNew* solid,
                     std::vector<CarvedGroup>& carved, std::vector<int32_t>& interfaceNodes,
                     GHashTable* keptTriangles) {
    interfaceNodes.clear();
    if (!solid || !solid->m_VertexDataVector || !removedCells || !keptTriangles) return;
    CarveRun run{solid, {}, {}, {}};
    const size_t firstGroup = carved.size();
    // 1. Walls and pyramids of every group, each group with its own vertices.
    std::vector<std::pair<int32_t, CVertexData*>> pairs;
    for (const std::vector<CSolidBasicCell*>& cells : groups) {
        CarvedGroup group;
        group.Cells = cells;
        group.Surface = new CSurfaceData;
        VertexTable table;
        std::unordered_set<int32_t> groupInterface;
        for (CSolidBasicCell* cell : cells)
            for (int f = 0; f < cell->GetFaceCount(); ++f)
                CarveFace(run, group, table, groupInterface, *cell, f, removedCells, keptTriangles);
        group.InterfaceNodes.assign(groupInterface.begin(), groupInterface.end());
        run.interface.insert(groupInterface.begin(), groupInterface.end());
        group.Surface->UpdateHashTable();
        group.Surface->HastableUpdataVector();
        m_DataSurfaceTool.BuildRelationship(true, group.Surface, false);
        Vec3f centre;
        for (CVertexData* v : group.Surface->m_VertexArray) centre += v->m_Position;
        if (!group.Surface->m_VertexArray.empty())
            group.Position = centre * (1.0 / group.Surface->m_VertexArray.size());
        for (const auto& entry : table) pairs.emplace_back(entry.first, entry.second);
        carved.push_back(std::move(group));
    }
    interfaceNodes.assign(run.interface.begin(), run.interface.end());
    // 2. Apexes join the mesh's nodes now; the pyramids join its cells with the refill.
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    nodes.insert(nodes.end(), run.apexes.begin(), run.apexes.end());
    solid->m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    // 3. Guard pyramids on the other walls keep the transition pyramids clear of them.
    LowerRunPyramids(run, carved, firstGroup, mould);
    for (const auto& entry : pairs) entry.second->m_Position = nodes[entry.first];
}

void RemoveMarkedCells(CSolidDataNew* solid) {
    if (!solid) return;
    // Moving cells leaves neighbour slots pointing at the wrong cells: drop them all.
    CSolidDataNewImplement().RemoveBuildRelation(solid);
    auto compact = [](auto* cells, int32_t& used) {
        if (!cells) return;
        size_t kept = 0;
        for (size_t i = 0; i < cells->size(); ++i) {
            if ((*cells)[i].m_Type == CSolidBasicCell::kMarkedForRemoval) continue;
            if (kept != i) (*cells)[kept] = std::move((*cells)[i]);
            ++kept;
        }
        cells->erase(cells->begin() + static_cast<long>(kept), cells->end());
        used = static_cast<int32_t>(kept);
    };
#pragma omp parallel sections
    {
#pragma omp section
        compact(solid->m_HexahedralDataVector, solid->m_HexahedralCount);
#pragma omp section
        compact(solid->m_PrismDataVector, solid->m_PrismCount);
#pragma omp section
        compact(solid->m_PyramidDataVector, solid->m_PyramidCount);
#pragma omp section
        compact(solid->m_TetrahedralDataVector, solid->m_TetrahedralCount);
    }
}

}  // namespace channelmesh_internal
