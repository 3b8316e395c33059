// Adaptive hexahedra: a test block with coarse hexahedra carrying hanging nodes, the split of
// a solid's outer layer with the hanging nodes it leaves on the unsplit cells, the map between
// a solid's display skin and its boundary faces, and two search-speed diagnostics.
#include <glib.h>
#include <gts.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/ANNTtool.h"
#include "lumivex/PG3Data.h"
#include "lumivex/UsedForHalyard.h"
#include "trellis/MapInformation.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

namespace {

constexpr int kSlots = CHexahedralDataNew::kExtraNodeCount;
constexpr int kNoNode = -1;
// Slot counts of the well-formed arrays: unions of one to six whole faces.
constexpr std::array<int, 9> kWellFormedCounts = {5, 9, 10, 12, 13, 15, 16, 17, 18};
// The speed diagnostics search around at most this many nodes.
constexpr int kSpeedProbeNodes = 10000;
constexpr double kSpeedRadius = 1.1;

// The corners whose mean is slot s: two for an edge slot, four for a face slot.
std::vector<int> SlotCorners(int s) {
    for (int e = 0; e < 12; ++e)
        if (PG3Data::m_HexSecondCenterEdgeNode[e] == s)
            return {PG3Data::m_HexSecondCenterEdgeIndex[e][0],
                    PG3Data::m_HexSecondCenterEdgeIndex[e][1]};
    for (int f = 0; f < 6; ++f)
        if (PG3Data::m_HexSecondCenterFaceNode[f] == s)
            return {PG3Data::m_HexFaceIndex[f], PG3Data::m_HexFaceIndex[f] + 4};
    return {};
}

// The five slots of face f: its centre, then its four edges.
std::array<int, 5> FaceSlots(int f) {
    const int* extra = PG3Data::m_HexFaceExtraIndex[f];
    return {extra[4], extra[0], extra[1], extra[2], extra[3]};
}

// Corner n of a hexahedron in unit coordinates (quadrangle 0 1 2 3 above 4 5 6 7).
std::array<int, 3> UnitCorner(int n) {
    static constexpr int kQuad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return {kQuad[n % 4][0], kQuad[n % 4][1], n < 4 ? 1 : 0};
}

// What lies halfway between corners a and b: the corner itself (-2), an edge or face slot,
// or the body centre (kSlots).
int BetweenCorners(int a, int b) {
    if (a == b) return -2;
    const std::array<int, 3> pa = UnitCorner(a), pb = UnitCorner(b);
    int differ = 0;
    for (int c = 0; c < 3; ++c) differ += pa[c] != pb[c];
    if (differ == 3) return kSlots;
    for (int s = 0; s < kSlots; ++s) {
        const std::vector<int> corners = SlotCorners(s);
        if (static_cast<int>(corners.size()) == (differ == 1 ? 2 : 4) &&
            std::count(corners.begin(), corners.end(), a) &&
            std::count(corners.begin(), corners.end(), b))
            return s;
    }
    return -1;
}

bool IsWellFormedCount(int count) {
    return std::find(kWellFormedCounts.begin(), kWellFormedCounts.end(), count) !=
           kWellFormedCounts.end();
}

int FilledSlots(const int32_t* slots) {
    return static_cast<int>(std::count_if(slots, slots + kSlots, [](int32_t n) { return n >= 0; }));
}

// Debug output: off unless the host's GLib log shows the "trellis" domain's debug level.
void DebugLog(const std::string& line) { g_log("trellis", G_LOG_LEVEL_DEBUG, "%s", line.c_str()); }

// Sends the points to the main view as debug markers.
void SendDebugPoints(const std::vector<Vec3f>& points) {
    CView* view = CUsedForHalyard::GetMainwondows_View();
    if (view == nullptr || points.empty()) return;
    std::vector<double> xyz;
    for (const Vec3f& p : points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    int32_t count = static_cast<int32_t>(points.size());
    SendMessageW(view->GetSafeHwnd(), hostview::MSG_SHOW_POINT,
                 reinterpret_cast<WPARAM>(xyz.data()), reinterpret_cast<LPARAM>(&count));
}

bool NamesKnownNodes(const CHexahedralDataNew& h, size_t nodes) {
    return std::all_of(h.m_NodeIndex, h.m_NodeIndex + 8,
                       [nodes](int32_t n) { return n >= 0 && static_cast<size_t>(n) < nodes; });
}

// ---- The test block ----

// Builds the block's cells over lattice points numbered in order of first use.
class AdaptiveBlock {
public:
    AdaptiveBlock(int nx, int ny, int nz) : nx_(nx), ny_(ny), nz_(nz) {
        number_.assign(static_cast<size_t>(nx + 1) * (ny + 1) * (nz + 1), kNoNode);
    }

    // The unit cell at (i, j, k).
    void Unit(int i, int j, int k) { Add(i, j, k, 1, false); }
    // The coarse cell from (i, j, k) to (i + 2, j + 2, k + 2) with its edge and face centres.
    void Coarse(int i, int j, int k) { Add(i, j, k, 2, true); }

    // Unit cells of one layer k of a coarse pair: the frame around the coarse inside.
    void Frame(int k) {
        for (int j : {0, 1, ny_ - 2, ny_ - 1})
            for (int i = 0; i < nx_; ++i) Unit(i, j, k);
        if (ny_ - 2 <= 2) return;
        for (int i0 : {0, nx_ - 2})
            for (int j = 2; j <= ny_ - 3; ++j)
                for (int i = i0; i < i0 + 2; ++i) Unit(i, j, k);
    }

    // The lattice point of each node number, and the cells.
    std::vector<int> order;
    std::vector<std::array<int, 8>> cells;
    std::vector<std::array<int, kSlots>> slots;  // per cell; only coarse cells have any
    std::vector<bool> coarse;

private:
    int Number(int i, int j, int k) {
        const int point = (k * (ny_ + 1) + j) * (nx_ + 1) + i;
        int& n = number_[static_cast<size_t>(point)];
        if (n == kNoNode) {
            n = static_cast<int>(order.size());
            order.push_back(point);
        }
        return n;
    }

    void Add(int i, int j, int k, int size, bool withSlots) {
        // Twice the lattice coordinates of each corner, so that centres stay integral.
        std::array<std::array<int, 3>, 8> twice;
        for (int n = 0; n < 8; ++n) {
            const std::array<int, 3> u = UnitCorner(n);
            twice[n] = {2 * (i + size * u[0]), 2 * (j + size * u[1]), 2 * (k + size * u[2])};
        }
        std::array<int, 8> corners;
        for (int n = 0; n < 8; ++n)
            corners[n] = Number(twice[n][0] / 2, twice[n][1] / 2, twice[n][2] / 2);
        std::array<int, kSlots> s;
        s.fill(kNoNode);
        for (int slot = 0; withSlots && slot < kSlots; ++slot) {
            std::array<int, 3> sum = {0, 0, 0};
            const std::vector<int> at = SlotCorners(slot);
            for (int n : at)
                for (int c = 0; c < 3; ++c) sum[c] += twice[n][c];
            const int m = static_cast<int>(at.size()) * 2;
            s[slot] = Number(sum[0] / m, sum[1] / m, sum[2] / m);
        }
        cells.push_back(corners);
        slots.push_back(s);
        coarse.push_back(withSlots);
    }

    int nx_, ny_, nz_;
    std::vector<int> number_;
};

bool AdaptiveSizesTile(int nx, int ny, int nz, double dx, double dy, double dz) {
    if (nx < 1 || ny < 1 || nz < 1 || !(dx > 0) || !(dy > 0) || !(dz > 0)) return false;
    if (nz % 4 == 3) return false;
    const bool coarseLayers = nz >= 4;
    return !coarseLayers || (nx % 2 == 0 && ny % 2 == 0 && nx >= 4 && ny >= 4);
}

// ---- The skin split ----

// The 19 new nodes of a hexahedron: slot positions 0 to 17, then the centre.
std::array<Vec3f, kSlots + 1> SplitNodes(const std::array<Vec3f, 8>& p) {
    std::array<Vec3f, kSlots + 1> nodes;
    for (int s = 0; s < kSlots; ++s) {
        const std::vector<int> at = SlotCorners(s);
        Vec3f sum(0, 0, 0);
        for (int n : at) sum = sum + p[n];
        nodes[s] = sum * (1.0 / static_cast<double>(at.size()));
    }
    Vec3f sum(0, 0, 0);
    for (const Vec3f& q : p) sum = sum + q;
    nodes[kSlots] = sum * 0.125;
    return nodes;
}

// The eight children of a hexahedron whose new nodes start at `first`: the child at corner n
// has the parent's node n at its own position n, so it keeps the parent's orientation.
std::array<std::array<int, 8>, 8> Children(const int32_t* corners, int first) {
    static constexpr int kCornerOrder[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    std::array<std::array<int, 8>, 8> children;
    for (int c = 0; c < 8; ++c) {
        const int n = kCornerOrder[c];
        for (int m = 0; m < 8; ++m) {
            const int between = BetweenCorners(n, m);
            children[c][m] = between == -2 ? corners[n] : first + between;
        }
    }
    return children;
}

// Fuses nodes closer than sqrt(r2): the new number of every node, and the node of each new
// number.
int FuseNodes(ANNTree* tree, const std::vector<Vec3f>& nodes, double r2, std::vector<int>& fused,
              std::vector<Vec3f>& fusedNodes) {
    fused.assign(nodes.size(), kNoNode);
    fusedNodes.clear();
    std::vector<int> indices(2);
    std::vector<double> distances(2);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (fused[i] != kNoNode) continue;
        int found =
            ANNTtool::AnnSearchClosePt(tree, nodes[i], r2, 2, indices.data(), distances.data());
        if (found > 1) {
            if (static_cast<int>(indices.size()) < found)
                indices.resize(found), distances.resize(found);
            found = ANNTtool::AnnSearchClosePt(tree, nodes[i], r2, found, indices.data(),
                                               distances.data());
        }
        const int number = static_cast<int>(fusedNodes.size());
        fusedNodes.push_back(nodes[i]);
        for (int h = 0; h < found; ++h) {
            fused[static_cast<size_t>(indices[h])] = number;
            fusedNodes[static_cast<size_t>(number)] = nodes[static_cast<size_t>(indices[h])];
        }
        if (found == 0) fused[i] = number;  // a radius of 0 still finds the node itself
    }
    return static_cast<int>(fusedNodes.size());
}

// The hanging-node array of an unsplit hexahedron: the whole faces whose five slot positions
// hold a node; null when no face centre holds one.
int32_t* HangingNodes(ANNTree* tree, const std::vector<Vec3f>& nodes, const std::vector<int>& fused,
                      const CHexahedralDataNew& h, double r2) {
    std::array<Vec3f, 8> p;
    for (int n = 0; n < 8; ++n) p[n] = nodes[static_cast<size_t>(h.m_NodeIndex[n])];
    const std::array<Vec3f, kSlots + 1> at = SplitNodes(p);
    std::array<int, kSlots> found;
    for (int s = 0; s < kSlots; ++s) {
        int index = kNoNode;
        double distance = 0;
        found[s] = ANNTtool::AnnSearchClosePt(tree, at[s], r2, 1, &index, &distance) > 0
                       ? fused[static_cast<size_t>(index)]
                       : kNoNode;
    }
    bool anyCentre = false;
    for (int f = 0; f < 6; ++f) anyCentre |= found[FaceSlots(f)[0]] != kNoNode;
    if (!anyCentre) return nullptr;
    auto* slots = new int32_t[kSlots];
    std::fill(slots, slots + kSlots, kNoNode);
    for (int f = 0; f < 6; ++f) {
        const std::array<int, 5> face = FaceSlots(f);
        if (std::all_of(face.begin(), face.end(), [&](int s) { return found[s] != kNoNode; }))
            for (int s : face) slots[s] = found[s];
    }
    return slots;
}

// ---- The skin map ----

// One visible cell face: its centre and the index of its cell within its kind's vector.
struct BoundaryFace {
    Vec3f centre;
    int cell;
};

// Appends the visible faces of one kind's cells (global indices from `first`).
template <class Cell, size_t Rows, size_t Columns>
void CollectVisibleFaces(const std::vector<Cell>* cells, const int (&table)[Rows][Columns],
                         const std::vector<Vec3f>& nodes, const CArray<uint32_t>& masks, int first,
                         std::vector<BoundaryFace>& faces) {
    if (cells == nullptr) return;
    for (size_t c = 0; c < cells->size(); ++c) {
        const uint32_t mask = masks[first + static_cast<int>(c)];
        const int32_t* corners = (*cells)[c].GetNodeIndices();
        for (size_t f = 0; f < Rows; ++f) {
            if (!(mask & (1u << f))) continue;
            Vec3f sum(0, 0, 0);
            int count = 0;
            for (size_t j = 0; j < Columns; ++j) {
                if (table[f][j] < 0) continue;
                sum = sum + nodes[static_cast<size_t>(corners[table[f][j]])];
                ++count;
            }
            faces.push_back({sum * (1.0 / count), static_cast<int>(c)});
        }
    }
}

template <class Cell>
int SizeOf(const std::vector<Cell>* cells) {
    return cells ? static_cast<int>(cells->size()) : 0;
}

// The boundary faces of the whole solid in boundary face number order.
std::vector<BoundaryFace> BoundaryFaces(CSolidDataNew* solid) {
    GHashTable* cellIndex = nullptr;
    CArray<uint8_t> nodeMarks, cellMarks;
    CArray<uint32_t> masks;
    int triangles = 0, quads = 0;
    CSolidDataNewImplement().Pre_ExtractDisplayMesh(solid, 100, 0, 100, 0, 100, 0, cellIndex,
                                                    nodeMarks, cellMarks, masks, triangles, quads);
    if (cellIndex) g_hash_table_destroy(cellIndex);
    std::vector<BoundaryFace> faces;
    faces.reserve(static_cast<size_t>(triangles + quads));
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    int first = 0;
    CollectVisibleFaces(solid->m_TetrahedralDataVector, PG3Data::m_TETFaceIndex, nodes, masks,
                        first, faces);
    first += SizeOf(solid->m_TetrahedralDataVector);
    CollectVisibleFaces(solid->m_PyramidDataVector, PG3Data::m_PyramidFaceIndex, nodes, masks,
                        first, faces);
    first += SizeOf(solid->m_PyramidDataVector);
    CollectVisibleFaces(solid->m_PrismDataVector, PG3Data::m_PrisamFaceIndex, nodes, masks, first,
                        faces);
    first += SizeOf(solid->m_PrismDataVector);
    CollectVisibleFaces(solid->m_HexahedralDataVector, PG3Data::m_HexFaceIndex, nodes, masks, first,
                        faces);
    return faces;
}

// The list under `key`, made empty when absent.
CMapInformation* ListOf(GHashTable* map, gpointer key) {
    auto* list = static_cast<CMapInformation*>(g_hash_table_lookup(map, key));
    if (list == nullptr) {
        list = new CMapInformation;
        g_hash_table_insert(map, key, list);
    }
    return list;
}

// The centres of every cell: hexahedra, prisms, pyramids, tetrahedra.
std::vector<Vec3f> CellCentres(CSolidDataNew* solid) {
    CSolidDataNewImplement tool;
    std::vector<Vec3f> centres;
    auto add = [&](auto* cells) {
        if (cells == nullptr) return;
        for (auto& cell : *cells)
            centres.push_back(tool.CalculateCellCenterid(solid->m_VertexDataVector, &cell));
    };
    add(solid->m_HexahedralDataVector);
    add(solid->m_PrismDataVector);
    add(solid->m_PyramidDataVector);
    add(solid->m_TetrahedralDataVector);
    return centres;
}

int ProbeCount(const CSolidDataNew* solid) {
    return std::min(kSpeedProbeNodes, static_cast<int>(solid->m_VertexDataVector->size()));
}

void LogSpeed(DWORD ticks, size_t centres, int largest, DWORD longest) {
    DebugLog("time " + std::to_string(ticks) + " " + std::to_string(centres) + " | " +
             std::to_string(largest) + " one max times: " + std::to_string(longest));
}

}  // namespace

CSolidDataNew* CSolidDataNewImplement::MakeAdaptiveSolid(int nx, int ny, int nz, double dx,
                                                         double dy, double dz) {
    if (!AdaptiveSizesTile(nx, ny, nz, dx, dy, dz)) {
        WriteLogToFCPFromView(CString::FromUtf8(
            "Adaptive block: " + std::to_string(nx) + " x " + std::to_string(ny) + " x " +
            std::to_string(nz) +
            " cells do not tile (counts from 1, steps above 0, nz mod 4 not 3, and even counts "
            "of at least 4 along x and y when coarse layers exist)"));
        return nullptr;
    }
    // 1.-2. The layers: plain ones of unit cells, pairs from k mod 4 = 2 with a coarse inside.
    AdaptiveBlock block(nx, ny, nz);
    for (int k = 0; k < nz;) {
        if (k % 4 != 2) {
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) block.Unit(i, j, k);
            ++k;
            continue;
        }
        block.Frame(k);
        block.Frame(k + 1);
        if (ny - 2 > 2 && nx - 2 > 2)
            for (int j = 2; j < ny - 2; j += 2)
                for (int i = 2; i < nx - 2; i += 2) block.Coarse(i, j, k);
        k += 2;
    }
    // 3. The nodes met, in number order.
    CSolidDataNew* solid = InitialSolidDataNew(1);
    for (int point : block.order) {
        const int i = point % (nx + 1), j = point / (nx + 1) % (ny + 1),
                  k = point / ((nx + 1) * (ny + 1));
        solid->m_VertexDataVector->emplace_back(i * dx, j * dy, k * dz);
    }
    // 4. Hanging nodes only where unit cells have corners.
    std::vector<int> unitUse(block.order.size(), 0);
    for (size_t c = 0; c < block.cells.size(); ++c)
        if (!block.coarse[c])
            for (int n : block.cells[c]) ++unitUse[static_cast<size_t>(n)];
    auto& hexahedra = *solid->m_HexahedralDataVector;
    hexahedra.resize(block.cells.size());
    for (size_t c = 0; c < block.cells.size(); ++c) {
        std::copy(block.cells[c].begin(), block.cells[c].end(), hexahedra[c].m_NodeIndex);
        if (!block.coarse[c]) continue;
        int32_t* slots = hexahedra[c].AllocateExtraNodes();
        for (int s = 0; s < kSlots; ++s) {
            const int n = block.slots[c][s];
            slots[s] = unitUse[static_cast<size_t>(n)] > 0 ? n : kNoNode;
        }
        // 5. A coarse cell with 16 hanging nodes is shown to the developer.
        if (FilledSlots(slots) == 16) {
            std::vector<Vec3f> points;
            for (int s = 0; s < kSlots; ++s)
                if (slots[s] >= 0)
                    points.push_back((*solid->m_VertexDataVector)[static_cast<size_t>(slots[s])]);
            SendDebugPoints(points);
            DebugLog("16");
        }
        solid->m_bSecondOrder = 1;
    }
    solid->m_HexahedralCount = static_cast<int32_t>(hexahedra.size());
    solid->m_VertexDataVectorCount = static_cast<int32_t>(solid->m_VertexDataVector->size());
    return solid;
}

CSolidDataNew* CSolidDataNewImplement::RefineSkin_AdaptiveSolid(CSolidDataNew* solid) {
    if (solid == nullptr || solid->m_HexahedralDataVector == nullptr ||
        solid->m_VertexDataVector == nullptr)
        return solid;
    std::vector<CHexahedralDataNew>& hexahedra = *solid->m_HexahedralDataVector;
    const size_t nodeCount = solid->m_VertexDataVector->size();
    const bool otherCells = SizeOf(solid->m_TetrahedralDataVector) +
                                SizeOf(solid->m_PyramidDataVector) +
                                SizeOf(solid->m_PrismDataVector) >
                            0;
    const bool refusedCell =
        std::any_of(hexahedra.begin(), hexahedra.end(), [&](const CHexahedralDataNew& h) {
            return h.m_pExtraNode != nullptr || !NamesKnownNodes(h, nodeCount);
        });
    if (otherCells || refusedCell) {
        WriteLogToFCPFromView(
            L"Skin refinement: the solid must hold hexahedra only, without "
            L"hanging nodes and naming nodes it has");
        return solid;
    }
    if (hexahedra.empty()) return solid;
    // 1.-2. Tolerance, and the skin hexahedra in order.
    const double t = MinDialogLength(solid) / 10.0;
    const double r2 = t * t;
    std::vector<size_t> skin;
    for (size_t h = 0; h < hexahedra.size(); ++h)
        for (int f = 0; f < 6; ++f)
            if (hexahedra[h].m_Neighbor[f] == nullptr) {
                skin.push_back(h);
                break;
            }
    RemoveBuildRelation(solid);
    // 3.-4. Nineteen nodes and eight children per skin hexahedron.
    std::vector<Vec3f> nodes = *solid->m_VertexDataVector;
    std::vector<std::array<int, 8>> children;
    std::vector<bool> split(hexahedra.size(), false);
    for (size_t r = 0; r < skin.size(); ++r) {
        const CHexahedralDataNew& parent = hexahedra[skin[r]];
        std::array<Vec3f, 8> p;
        for (int n = 0; n < 8; ++n) p[n] = nodes[static_cast<size_t>(parent.m_NodeIndex[n])];
        const int first = static_cast<int>(nodes.size());
        for (const Vec3f& q : SplitNodes(p)) nodes.push_back(q);
        for (const std::array<int, 8>& child : Children(parent.m_NodeIndex, first))
            children.push_back(child);
        split[skin[r]] = true;
    }
    // 5. Coincident nodes fused.
    ANNTree* tree = ANNTtool::MakeAnnTool(nodes);
    std::vector<int> fused;
    std::vector<Vec3f> fusedNodes;
    FuseNodes(tree, nodes, r2, fused, fusedNodes);
    // 6. Unsplit hexahedra with their hanging nodes, then the children.
    std::vector<CHexahedralDataNew> rebuilt;
    rebuilt.reserve(hexahedra.size() - skin.size() + children.size());
    bool secondOrder = false;
    for (size_t h = 0; h < hexahedra.size(); ++h) {
        if (split[h]) continue;
        CHexahedralDataNew cell;
        cell.m_DomainCode = hexahedra[h].m_DomainCode;
        cell.m_Attribute = hexahedra[h].m_Attribute;
        cell.m_Temperature = hexahedra[h].m_Temperature;
        cell.m_pExtraNode = HangingNodes(tree, nodes, fused, hexahedra[h], r2);
        secondOrder |= cell.m_pExtraNode != nullptr;
        for (int n = 0; n < 8; ++n)
            cell.m_NodeIndex[n] = fused[static_cast<size_t>(hexahedra[h].m_NodeIndex[n])];
        rebuilt.push_back(std::move(cell));
    }
    for (size_t c = 0; c < children.size(); ++c) {
        const CHexahedralDataNew& parent = hexahedra[skin[c / 8]];
        CHexahedralDataNew cell;
        cell.m_DomainCode = parent.m_DomainCode;
        cell.m_Attribute = parent.m_Attribute;
        cell.m_Temperature = parent.m_Temperature;
        for (int n = 0; n < 8; ++n)
            cell.m_NodeIndex[n] = fused[static_cast<size_t>(children[c][n])];
        rebuilt.push_back(std::move(cell));
    }
    ANNTtool::DestroyANNkdtree(tree);
    hexahedra.swap(rebuilt);
    *solid->m_VertexDataVector = std::move(fusedNodes);
    solid->m_HexahedralCount = static_cast<int32_t>(hexahedra.size());
    solid->m_VertexDataVectorCount = static_cast<int32_t>(solid->m_VertexDataVector->size());
    if (solid->m_pVertexFlag) solid->m_pVertexFlag->assign(solid->m_VertexDataVector->size(), 0);
    if (solid->m_pVertexBit) solid->m_pVertexBit->assign(solid->m_VertexDataVector->size(), false);
    solid->m_bSecondOrder = secondOrder ? 1 : 0;
    // 7. Relations.
    BuildRelation_New(solid, true);
    BuildSecondOrderRelation(nullptr, solid, 0);
    // 8. Every array checked; the second ill-formed one is shown to the developer.
    int illFormed = 0;
    for (const CHexahedralDataNew& h : hexahedra) {
        if (h.m_pExtraNode == nullptr || IsWellFormedCount(FilledSlots(h.m_pExtraNode))) continue;
        if (++illFormed == 2) {
            std::vector<Vec3f> corners;
            for (int n = 0; n < 8; ++n)
                corners.push_back(
                    (*solid->m_VertexDataVector)[static_cast<size_t>(h.m_NodeIndex[n])]);
            SendDebugPoints(corners);
        }
    }
    if (illFormed > 0) DebugLog("CCCC");
    return solid;
}

GHashTable* CSolidDataNewImplement::SkinMapSolid(CSolidDataNew* solid) {
    if (solid == nullptr || solid->m_pSkinSurface == nullptr ||
        solid->m_VertexDataVector == nullptr)
        return nullptr;
    const std::vector<CTriangleData*>& skin = solid->m_pSkinSurface->m_FaceArray;
    if (skin.empty()) return nullptr;
    // 2.-3. The boundary faces and their centres.
    const std::vector<BoundaryFace> boundary = BoundaryFaces(solid);
    if (boundary.empty()) return nullptr;
    GHashTable* map =
        g_hash_table_new_full(nullptr, nullptr, nullptr, CMapInformation::DestroyMapFunction);
    // 4. Each skin face to its nearest boundary face.
    std::vector<Vec3f> centres;
    centres.reserve(boundary.size());
    for (const BoundaryFace& face : boundary) centres.push_back(face.centre);
    ANNTree* tree = ANNTtool::MakeAnnTool(centres);
    std::vector<Vec3f> skinCentres;
    skinCentres.reserve(skin.size());
    for (size_t i = 0; i < skin.size(); ++i) {
        const Vec3f g = m_DataTriangleTool.MissCenter(skin[i]);
        skinCentres.push_back(g);
        int b = 0;
        ANNTtool::AnnSearchClosedis(tree, g, b);
        ListOf(map, GINT_TO_POINTER(b + 1))->Add(static_cast<int>(i));
        auto* list = new CMapInformation;
        list->Add(b);
        g_hash_table_insert(map, skin[i], list);
    }
    ANNTtool::DestroyANNkdtree(tree);
    // 5. Each boundary face to its nearest skin face.
    tree = ANNTtool::MakeAnnTool(skinCentres);
    for (size_t r = 0; r < boundary.size(); ++r) {
        int s = 0;
        ANNTtool::AnnSearchClosedis(tree, boundary[r].centre, s);
        ListOf(map, skin[static_cast<size_t>(s)])->Add(boundary[r].cell);
        gpointer key = GINT_TO_POINTER(static_cast<int>(r) + 1);
        if (g_hash_table_lookup(map, key) == nullptr) ListOf(map, key)->Add(s);
    }
    ANNTtool::DestroyANNkdtree(tree);
    return map;
}

void CSolidDataNewImplement::TestAnnSearchSpeed(CSolidDataNew* solid) {
    if (solid == nullptr || solid->m_VertexDataVector == nullptr) return;
    const DWORD t0 = GetTickCount();
    const std::vector<Vec3f> centres = CellCentres(solid);
    if (centres.empty()) return;
    ANNTree* tree = ANNTtool::MakeAnnTool(centres);
    constexpr int kBuffer = 1000;
    std::vector<int> indices(kBuffer, -1);
    std::vector<double> distances(kBuffer, 0.0);
    int largest = 0;
    DWORD longest = 0;
    for (int i = 0; i < ProbeCount(solid); ++i) {
        const DWORD start = GetTickCount();
        const int found = ANNTtool::AnnSearchClosePt(
            tree, (*solid->m_VertexDataVector)[static_cast<size_t>(i)], kSpeedRadius * kSpeedRadius,
            kBuffer, indices.data(), distances.data());
        largest = std::max(largest, found);
        longest = std::max(longest, GetTickCount() - start);
    }
    ANNTtool::DestroyANNkdtree(tree);
    LogSpeed(GetTickCount() - t0, centres.size(), largest, longest);
}

void CSolidDataNewImplement::TestGTSSearchSpeed(CSolidDataNew* solid) {
    if (solid == nullptr || solid->m_VertexDataVector == nullptr) return;
    const std::vector<Vec3f> centres = CellCentres(solid);
    if (centres.empty()) return;
    GPtrArray* points = g_ptr_array_new();
    std::vector<GtsPoint*> owned;
    for (const Vec3f& c : centres) {
        owned.push_back(gts_point_new(gts_point_class(), c.x, c.y, c.z));
        g_ptr_array_add(points, owned.back());
    }
    GNode* tree = gts_kdtree_new(points, nullptr);
    const DWORD t0 = GetTickCount();
    int largest = 0;
    DWORD longest = 0;
    for (int i = 0; i < ProbeCount(solid); ++i) {
        const Vec3f& p = (*solid->m_VertexDataVector)[static_cast<size_t>(i)];
        const DWORD start = GetTickCount();
        GtsBBox* box = gts_bbox_new(gts_bbox_class(), nullptr, p.x - kSpeedRadius,
                                    p.y - kSpeedRadius, p.z - kSpeedRadius, p.x + kSpeedRadius,
                                    p.y + kSpeedRadius, p.z + kSpeedRadius);
        GSList* found = gts_kdtree_range(tree, box, nullptr);
        largest = std::max(largest, static_cast<int>(g_slist_length(found)));
        g_slist_free(found);
        gts_object_destroy(GTS_OBJECT(box));
        longest = std::max(longest, GetTickCount() - start);
    }
    LogSpeed(GetTickCount() - t0, centres.size(), largest, longest);
    gts_kdtree_destroy(tree);
    for (GtsPoint* p : owned) gts_object_destroy(GTS_OBJECT(p));
    g_ptr_array_free(points, TRUE);
}
