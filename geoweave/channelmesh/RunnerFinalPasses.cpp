// Final passes of the runner solid: mirror checks, plain-bend ring welding, mirror planes,
// degenerate prisms and interface faces.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "lumivex/PG3Data.h"
#include "mfc/Array.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace {

// Below this length a direction cannot be told from rounding noise.
constexpr double kNoDirection = 1e-12;
// A boundary face this close to parallel with a mirror plane joins the interface.
constexpr double kInterfaceAngle = 5.0;
// Tolerance of a node on a mirror plane, as a fraction of the solid's shortest edge.
constexpr double kOnPlaneFraction = 0.01;

// One line in the host's log.
void LogPass(const std::string& text) { WriteLogToFCPFromView(CString::FromUtf8(text)); }

// Whether every index of `ids` names a node of `nodes`.
bool NamesNodesOf(const std::vector<int>& ids, const std::vector<Vec3f>& nodes) {
    return std::all_of(ids.begin(), ids.end(),
                       [&nodes](int i) { return i >= 0 && static_cast<size_t>(i) < nodes.size(); });
}

// The section-node list of the line end coded line * 2 + side, or null.
const std::vector<int>* EndList(int code) {
    if (code < 0 || code / 2 >= WorkingVolumeLineTable.GetSize()) return nullptr;
    return WorkingVolumeLineTable[code / 2].EndRingNodeIds[code % 2].get();
}

// Turns the ring order of every layer of `ids` (K positions each) the other way round about
// position 0; the centre and any layer the list does not hold whole stay as they are.
void ReverseRingOrder(std::vector<int>& ids, int layers, int K) {
    for (int j = 0; j < layers; ++j) {
        const size_t base = static_cast<size_t>(j) * K;
        if (base + K > ids.size()) break;
        for (int k = 1; k < K - k; ++k) std::swap(ids[base + k], ids[base + K - k]);
    }
}

// Where the pair p, q of one plain bend meets: on the ray from the node position h through
// their midpoint, as far from h as p is. A pair whose midpoint is h keeps h.
Vec3f WeldedPosition(const Vec3f& p, const Vec3f& q, const Vec3f& h) {
    const Vec3f v = (p + q) * 0.5 - h;
    const double length = v.length();
    if (!(length > kNoDirection)) return h;
    return h + v * ((p - h).length() / length);
}

// `v` scaled to length 1 into `unit`; false, `unit` untouched, for a vector of no direction.
bool Unit(const Vec3f& v, Vec3f& unit) {
    const double length = v.length();
    if (!(length > kNoDirection)) return false;
    unit = v * (1.0 / length);
    return true;
}

// The nodes of face f of a cell in the cell tables' row order; the count (3 or 4), or 0 for a
// cell of no known kind.
int FaceNodes(const CSolidBasicCell& cell, int f, int32_t out[4]) {
    const int32_t* nodes = cell.GetNodeIndices();  // a pyramid's own array
    const int* row = nullptr;
    int count = 4;
    switch (cell.m_Type) {
        case CSolidBasicCell::kHexahedron:
            row = PG3Data::m_HexFaceIndex[f];
            break;
        case CSolidBasicCell::kPrism:
            row = PG3Data::m_PrisamFaceIndex[f];
            count = PG3Data::m_PrismFaceNum[f];
            break;
        case CSolidBasicCell::kPyramid:
            row = PG3Data::m_PyramidFaceIndex[f];
            count = PG3Data::m_PyramidFaceNum[f];
            break;
        case CSolidBasicCell::kTetrahedron:
            row = PG3Data::m_TETFaceIndex[f];
            count = 3;
            break;
        default:
            return 0;
    }
    for (int k = 0; k < count; ++k) out[k] = nodes[row[k]];
    return count;
}

// A mirror plane as origin and unit normal.
struct Plane {
    Vec3f origin, normal;
    explicit Plane(const gp_Pln& plane) {
        const gp_Pnt o = plane.Location();
        const gp_Dir n = plane.Axis().Direction();
        origin = Vec3f(o.X(), o.Y(), o.Z());
        normal = Vec3f(n.X(), n.Y(), n.Z());
    }
    double Distance(const Vec3f& x) const { return std::fabs((x - origin).dot(normal)); }
};

// The cells of a solid numbered hexahedra, prisms, pyramids, tetrahedra, and the way back
// from a cell's address to its number.
class CellNumbering {
public:
    explicit CellNumbering(CSolidDataNew& solid) {
        Add(solid.m_HexahedralDataVector);
        Add(solid.m_PrismDataVector);
        Add(solid.m_PyramidDataVector);
        Add(solid.m_TetrahedralDataVector);
    }
    size_t size() const { return cells_.size(); }
    CSolidBasicCell& operator[](size_t n) const { return *cells_[n]; }
    /// The number of `cell`, or -1 for a cell of another solid.
    long NumberOf(const CSolidBasicCell* cell) const {
        const auto it = numbers_.find(cell);
        return it == numbers_.end() ? -1 : static_cast<long>(it->second);
    }

private:
    template <class Cell>
    void Add(std::vector<Cell>* cells) {
        if (!cells) return;
        for (Cell& c : *cells) {
            numbers_.emplace(&c, cells_.size());
            cells_.push_back(&c);
        }
    }
    std::vector<CSolidBasicCell*> cells_;
    std::unordered_map<const CSolidBasicCell*, size_t> numbers_;
};

// The interface marking of one solid: node bytes, face words and the cells marked last.
struct InterfaceMarking {
    CSolidDataNew& solid;
    const Plane plane1, plane2;
    CellNumbering cells;
    std::vector<uint32_t>& masks;

    InterfaceMarking(CSolidDataNew& s, const gp_Pln& p1, const gp_Pln& p2)
        : solid(s), plane1(p1), plane2(p2), cells(s), masks(s.m_MirrorFaceMask) {}

    const Vec3f& X(int32_t node) const { return (*solid.m_VertexDataVector)[node]; }
    void ClassifyNodes(double tolerance);
    std::vector<size_t> MarkFacesOnPlanes();
    void Grow(std::vector<size_t> last);
    void ExtendInterfaceFaces(size_t cell, std::vector<size_t>& grown);
};

// Each node's byte: 1 on plane 1, 2 on plane 2, 3 on both, 0 on neither (squared distances
// against `tolerance`).
void InterfaceMarking::ClassifyNodes(double tolerance) {
    if (!solid.m_pVertexFlag) solid.m_pVertexFlag = new std::vector<uint8_t>;
    std::vector<uint8_t>& bytes = *solid.m_pVertexFlag;
    bytes.assign(solid.m_VertexDataVector->size(), 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const double d1 = plane1.Distance((*solid.m_VertexDataVector)[i]);
        const double d2 = plane2.Distance((*solid.m_VertexDataVector)[i]);
        bytes[i] =
            static_cast<uint8_t>((d1 * d1 < tolerance ? 1 : 0) | (d2 * d2 < tolerance ? 2 : 0));
    }
}

// Flags every face all of whose nodes lie on one plane; returns the cells with a flag.
std::vector<size_t> InterfaceMarking::MarkFacesOnPlanes() {
    const std::vector<uint8_t>& bytes = *solid.m_pVertexFlag;
    masks.assign(cells.size(), 0);
    std::vector<size_t> marked;
    for (size_t n = 0; n < cells.size(); ++n) {
        CSolidBasicCell& cell = cells[n];
        for (int f = 0; f < cell.GetFaceCount(); ++f) {
            int32_t face[4];
            const int count = FaceNodes(cell, f, face);
            // Every node on plane 1 (byte 1 or 3), or every node on plane 2 (byte 2 or 3); a
            // node on neither plane has byte 0 and clears both bits.
            uint8_t common = count > 0 ? 3 : 0;
            for (int k = 0; k < count; ++k) common &= bytes[face[k]];
            if (common == 0) continue;
            if (masks[n] == 0) marked.push_back(n);
            masks[n] |= 1u << f;
        }
    }
    return marked;
}

// From the cells marked in the last pass to their neighbours, until a pass marks nothing.
void InterfaceMarking::Grow(std::vector<size_t> last) {
    while (!last.empty()) {
        std::vector<size_t> grown;
        for (size_t n : last) {
            CSolidBasicCell& cell = cells[n];
            for (int f = 0; f < cell.GetFaceCount(); ++f) {
                const long neighbour = cells.NumberOf(cell.GetNeighbor(f));
                if (neighbour >= 0) ExtendInterfaceFaces(static_cast<size_t>(neighbour), grown);
            }
            for (GSList* l = cell.m_pExtraNeighbor; l; l = l->next) {
                const long neighbour = cells.NumberOf(static_cast<CSolidBasicCell*>(l->data));
                if (neighbour >= 0) ExtendInterfaceFaces(static_cast<size_t>(neighbour), grown);
            }
        }
        last.swap(grown);
    }
}

// Flags each free face of cell n, not flagged yet, that runs within the interface angle of
// the nearer mirror plane; the cell goes to `grown` when one is.
void InterfaceMarking::ExtendInterfaceFaces(size_t n, std::vector<size_t>& grown) {
    CSolidBasicCell& cell = cells[n];
    bool extended = false;
    for (int f = 0; f < cell.GetFaceCount(); ++f) {
        if (cell.GetNeighbor(f) || (masks[n] & (1u << f))) continue;
        int32_t face[4];
        if (FaceNodes(cell, f, face) < 3) continue;
        const Vec3f &p0 = X(face[0]), &p1 = X(face[1]), &p2 = X(face[2]);
        const Vec3f normal = (p1 - p0).cross(p2 - p0);
        // A collapsed face has no orientation to compare.
        if (!(normal.length() > kNoDirection)) continue;
        const Vec3f g = (p0 + p1 + p2) * (1.0 / 3.0);
        const Plane& plane = plane1.Distance(g) <= plane2.Distance(g) ? plane1 : plane2;
        const double angle = AngleOf2Vector(normal, plane.normal, true);
        if (angle <= kInterfaceAngle || angle >= 180.0 - kInterfaceAngle) {
            masks[n] |= 1u << f;
            extended = true;
        }
    }
    if (extended) grown.push_back(n);
}

// The squared on-plane tolerance of the solid: from the shortest edge of its boundary, or
// its smallest cell box side when it has no boundary surface.
double OnPlaneTolerance(CSolidDataNewImplement& tool, CSolidDataNew* solid) {
    CArray<CSolidDataNew*> solids;
    solids.Add(solid);
    CArray<CSurfaceData*> surfaces;
    double length = 0.0;
    if (tool.ExtractSurface(solids, surfaces, false) && surfaces.GetSize() > 0 && surfaces[0])
        length = m_DataSurfaceTool.FindMinEdge(surfaces[0]);
    else
        length = tool.MinDialogLength(solid);
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (surfaces[i]) DeleteCsurfaceData(surfaces[i], true, true);
    const double t = kOnPlaneFraction * length;
    return t * t;
}

}  // namespace

int PipeMeshBuilder::CheckMirrorNumbersAndRingCut(int& secondMirrorLine, int factor) {
    int count = 0, largest = 1;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        const VolumeLines_Vexel& line = WorkingVolumeLineTable[i];
        if (line.SecondMirrorFlag) secondMirrorLine = i;
        if (line.MirrorNumber > 1) {
            if (!line.SecondMirrorFlag && line.MirrorNumber != 2) return 2;
            ++count;
        }
        largest = std::max(largest, static_cast<int>(line.MirrorNumber));
    }
    const long n = static_cast<long>(count) * largest * factor;
    if (n <= RingCutNumber) return 0;
    RingCutNumber = static_cast<int32_t>(n);
    double sizeRatio = 12.0 / static_cast<double>(n);
    SetSizeRatio(sizeRatio);
    return 0;
}

void PipeMeshBuilder::AlignRingsAtPlainNodes() {
    CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector) return;
    std::vector<Vec3f>& x = *solid->m_VertexDataVector;
    for (int n = 0; n < ChannelNodeTable.GetSize(); ++n) {
        const ChannelNode& node = ChannelNodeTable[n];
        if (!IsPlainBendNode(node)) continue;
        // 1. Both end discs, of one length, naming nodes of the solid.
        const std::vector<int>* first = EndList(node.JoinedEnds[0]);
        const std::vector<int>* second = EndList(node.JoinedEnds[1]);
        if (!first || !second || first->size() != second->size() || first->size() < 2) continue;
        const std::vector<int>& Q = *second;
        if (!NamesNodesOf(*first, x) || !NamesNodesOf(Q, x)) {
            LogPass("Plain bend at node " + std::to_string(n) +
                    " not aligned: its rings name nodes the solid does not have");
            continue;
        }
        // 2. The first disc's copy turned to run the way the second does.
        std::vector<int> P = *first;
        const Vec3f d0 = x[P[0]] - x[P[1]], d1 = x[Q[0]] - x[Q[1]];
        if (AngleOf2Vector(d0, d1, true) > AngleOf2Vector(d0 * -1.0, d1, true))
            ReverseRingOrder(P, LayerCount, RingCutNumber);
        // 3. Each pair moved to one position; the later node merge joins them.
        for (size_t i = 0; i < P.size(); ++i) {
            const Vec3f welded = WeldedPosition(x[P[i]], x[Q[i]], node.Position);
            x[P[i]] = welded;
            x[Q[i]] = welded;
        }
    }
}

void PipeMeshBuilder::AdjustSecondMirrorEnd() {
    MirrorPlanesSet = false;
    int index = -1;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize() && index < 0; ++i)
        if (WorkingVolumeLineTable[i].SecondMirrorFlag) index = i;
    if (index < 0) return;
    const VolumeLines_Vexel& line = WorkingVolumeLineTable[index];
    const int e = line.NeighbourEnds[0][0] != -1 ? 1 : 0;
    const Vec3f p = e == 0 ? line.StartPoint : line.EndPoint;
    const std::vector<int>* list = line.EndRingNodeIds[e].get();
    const size_t M = line.SectionPointAngles.size();
    const std::string where = "Mirror planes of line " + std::to_string(index) + " not set: ";
    const CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector || !list || M == 0 || M > list->size() ||
        !NamesNodesOf(*list, *solid->m_VertexDataVector)) {
        LogPass(where + "its end ring is missing or shorter than its sector angles");
        return;
    }
    const std::vector<Vec3f>& x = *solid->m_VertexDataVector;
    // A line of no length or a ring node on the axis leaves a plane without a normal.
    Vec3f a, n1, n2;
    const bool directed = Unit(line.StartPoint - line.EndPoint, a) && Unit(x[(*list)[0]] - p, n1) &&
                          Unit(n1.cross(a), n1) && Unit(x[(*list)[M - 1]] - p, n2) &&
                          Unit(n2.cross(a), n2);
    if (!directed) {
        LogPass(where + "the line or a sector boundary gives no direction");
        return;
    }
    const gp_Pnt origin(p.x, p.y, p.z);
    MirrorPlane1 = gp_Pln(origin, gp_Dir(n1.x, n1.y, n1.z));
    MirrorPlane2 = gp_Pln(origin, gp_Dir(n2.x, n2.y, n2.z));
    MirrorPlanesSet = true;
}

void PipeMeshBuilder::RemoveDegeneratePrisms(CSolidDataNew* solid) {
    if (!solid || !solid->m_PrismDataVector) return;
    std::vector<CPrismDataNew>& prisms = *solid->m_PrismDataVector;
    const long count = static_cast<long>(prisms.size());
    std::vector<char> degenerate(prisms.size(), 0);
#pragma omp parallel for schedule(static)
    for (long c = 0; c < count; ++c) {
        int32_t nodes[6];
        std::copy(prisms[c].m_NodeIndex, prisms[c].m_NodeIndex + 6, nodes);
        std::sort(nodes, nodes + 6);
        degenerate[c] = std::adjacent_find(nodes, nodes + 6) != nodes + 6;
    }
    auto* kept = new std::vector<CPrismDataNew>;
    kept->reserve(prisms.size());
    for (long c = 0; c < count; ++c)
        if (!degenerate[c]) kept->push_back(std::move(prisms[c]));
    // Face words follow the cells they describe.
    std::vector<uint32_t>& masks = solid->m_MirrorFaceMask;
    const size_t hexahedra =
        solid->m_HexahedralDataVector ? solid->m_HexahedralDataVector->size() : 0;
    const size_t cells =
        hexahedra + prisms.size() +
        (solid->m_PyramidDataVector ? solid->m_PyramidDataVector->size() : 0) +
        (solid->m_TetrahedralDataVector ? solid->m_TetrahedralDataVector->size() : 0);
    if (!masks.empty() && masks.size() == cells) {
        size_t to = hexahedra;
        for (size_t c = 0; c < prisms.size(); ++c)
            if (!degenerate[c]) masks[to++] = masks[hexahedra + c];
        masks.erase(masks.begin() + static_cast<long>(to),
                    masks.begin() + static_cast<long>(hexahedra + prisms.size()));
    }
    delete solid->m_PrismDataVector;
    solid->m_PrismDataVector = kept;
    solid->m_PrismCount = static_cast<int32_t>(kept->size());
}

void PipeMeshBuilder::MarkInterfaceFaces() {
    CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector) return;
    if (!MirrorPlanesSet) {
        LogPass("Interface faces not marked: the mirror planes are not set");
        return;
    }
    CSolidDataNewImplement tool;
    // 1. Face neighbours and the on-plane tolerance.
    if (!tool.BuildRelation(solid)) {
        LogPass("Interface faces not marked: a cell names a node the solid does not have");
        return;
    }
    const double tolerance = OnPlaneTolerance(tool, solid);
    // 2.-4. Node bytes, faces with all nodes on one plane, then their neighbours' faces.
    InterfaceMarking marking(*solid, MirrorPlane1, MirrorPlane2);
    marking.ClassifyNodes(tolerance);
    marking.Grow(marking.MarkFacesOnPlanes());
    // 5. The relation was only ours.
    tool.RemoveBuildRelation(solid);
}
