// Binary STL files: surfaces written facet by facet, and STL files of any form read back
// into a surface with merged corners and relations.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "io/internal/ReplacingFile.h"
#include "lumivex/ReadFileMesh.h"
#include "trellis/DataFileImplement.h"
#include "trellis/FaceNormals.h"
#include "trellis/Progress.h"
#include "trellis/ReadFailure.h"
#include "trellis/ToolObjects.h"

namespace {

// Host text of the writing progress bar.
constexpr UINT kWritingTitle = 711;
constexpr char kHeaderText[] = "MOLVEX Object";
constexpr size_t kHeaderSize = 80;
constexpr size_t kFacetSize = 50;

// Stores a 32-bit word little-endian.
void PutWord(unsigned char* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(word >> (8 * i));
}

void PutFloat(unsigned char* at, double value) {
    const float f = static_cast<float>(value);
    uint32_t word;
    std::memcpy(&word, &f, sizeof word);
    PutWord(at, word);
}

// The 50-byte record of a face: its unit normal, its first three corners, two spaces.
void FacetRecord(const CTriangleData* face, unsigned char* record) {
    const Vec3f& a = face->m_Vertex[0]->m_Position;
    const Vec3f& b = face->m_Vertex[1]->m_Position;
    const Vec3f& c = face->m_Vertex[2]->m_Position;
    const Vec3f normal = CalculteTriangleNormal(a, b, c);
    const Vec3f* values[4] = {&normal, &a, &b, &c};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) PutFloat(record + 12 * i + 4 * k, (*values[i])[k]);
    record[48] = record[49] = 0x20;
}

// True when every face has its first three corners.
bool CornersPresent(const CSurfaceData* surface) {
    for (const CTriangleData* f : surface->m_FaceArray)
        if (!f || !f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2]) return false;
    return true;
}

// Writes the faces of the surfaces into one file; false when it cannot be written whole.
bool WriteFacets(const std::vector<CSurfaceData*>& surfaces, const CString& path) {
    uint64_t count = 0;
    for (CSurfaceData* s : surfaces) {
        if (!CornersPresent(s)) return false;
        count += s->m_FaceArray.size();
    }
    if (count > std::numeric_limits<uint32_t>::max()) return false;
    CString title;
    title.LoadString(kWritingTitle);
    SetProgessBar(title, static_cast<int>(count), nullptr);
    trellis_internal::ReplacingFile out;
    bool ok = out.Open(path);
    if (ok) {
        unsigned char head[kHeaderSize + 4] = {};
        std::memcpy(head, kHeaderText, sizeof kHeaderText - 1);
        PutWord(head + kHeaderSize, static_cast<uint32_t>(count));
        ok = std::fwrite(head, 1, sizeof head, out.Stream()) == sizeof head;
        unsigned char record[kFacetSize];
        for (CSurfaceData* s : surfaces)
            for (const CTriangleData* face : s->m_FaceArray) {
                FacetRecord(face, record);
                ok = ok && std::fwrite(record, 1, kFacetSize, out.Stream()) == kFacetSize;
                Stepit(nullptr);
            }
        ok = ok && out.Commit();
    }
    StepEnd(nullptr);
    return ok;
}

// The bits of a coordinate, -0 taken as 0 so that both meet in one node.
uint32_t CoordinateKey(float value) {
    if (value == 0.0f) value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Corners with equal single-precision coordinates merged into points, by an open-addressing
// table: `points` lists each point's first corner, `pointOf` gives every corner its point.
class CornerMerger {
public:
    explicit CornerMerger(const std::vector<float>& corners) : m_corners(corners) {
        const size_t count = corners.size() / 3;
        m_pointOf.resize(count);
        Resize(std::max<size_t>(64, count / 2));
        for (size_t c = 0; c < count; ++c) m_pointOf[c] = Find(c);
    }
    const std::vector<uint32_t>& Points() const { return m_points; }
    const std::vector<uint32_t>& PointOf() const { return m_pointOf; }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    size_t Hash(size_t corner) const {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (int k = 0; k < 3; ++k)
            h = (h ^ CoordinateKey(m_corners[3 * corner + k])) * 0xff51afd7ed558ccdull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
    bool Same(size_t a, size_t b) const {
        for (int k = 0; k < 3; ++k)
            if (CoordinateKey(m_corners[3 * a + k]) != CoordinateKey(m_corners[3 * b + k]))
                return false;
        return true;
    }
    // The point of the corner, made when new.
    uint32_t Find(size_t corner) {
        if (2 * (m_points.size() + 1) > m_slots.size()) Resize(2 * m_slots.size());
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(corner) & mask;; i = (i + 1) & mask) {
            const uint32_t p = m_slots[i];
            if (p == kEmpty) {
                m_slots[i] = static_cast<uint32_t>(m_points.size());
                m_points.push_back(static_cast<uint32_t>(corner));
                return m_slots[i];
            }
            if (Same(m_points[p], corner)) return p;
        }
    }
    void Resize(size_t atLeast) {
        size_t n = 64;
        while (n < atLeast) n *= 2;
        m_slots.assign(n, kEmpty);
        const size_t mask = n - 1;
        for (uint32_t p = 0; p < m_points.size(); ++p) {
            size_t i = Hash(m_points[p]) & mask;
            while (m_slots[i] != kEmpty) i = (i + 1) & mask;
            m_slots[i] = p;
        }
    }

    const std::vector<float>& m_corners;
    std::vector<uint32_t> m_points;
    std::vector<uint32_t> m_pointOf;
    std::vector<uint32_t> m_slots;
};

// The facets in the order of their corners' coordinates (first corner x, y, z, then the
// second's, then the third's), equal facets in file order: the order does not depend on
// where anything lies in memory. Points are ranked by their coordinates, so comparing ranks
// compares coordinates.
std::vector<uint32_t> FacetOrder(const std::vector<float>& corners, const CornerMerger& merged) {
    const std::vector<uint32_t>& points = merged.Points();
    const std::vector<uint32_t>& pointOf = merged.PointOf();
    std::vector<uint32_t> byPlace(points.size());
    std::iota(byPlace.begin(), byPlace.end(), 0u);
    std::sort(byPlace.begin(), byPlace.end(), [&](uint32_t a, uint32_t b) {
        const float* p = &corners[3 * size_t(points[a])];
        const float* q = &corners[3 * size_t(points[b])];
        return std::lexicographical_compare(p, p + 3, q, q + 3);
    });
    std::vector<uint32_t> rank(points.size());
    for (uint32_t r = 0; r < byPlace.size(); ++r) rank[byPlace[r]] = r;

    // Counting sort on the first corner's rank, then each run on the other two and the
    // file position.
    const size_t facets = pointOf.size() / 3;
    std::vector<uint32_t> start(points.size() + 1, 0);
    for (size_t f = 0; f < facets; ++f) ++start[rank[pointOf[3 * f]] + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<uint32_t> order(facets);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t f = 0; f < facets; ++f) order[fill[rank[pointOf[3 * f]]]++] = uint32_t(f);
    auto key = [&](uint32_t f) {
        return std::make_tuple(rank[pointOf[3 * size_t(f) + 1]], rank[pointOf[3 * size_t(f) + 2]],
                               f);
    };
    for (size_t r = 0; r < points.size(); ++r)
        if (start[r + 1] - start[r] > 1)
            std::sort(order.begin() + start[r], order.begin() + start[r + 1],
                      [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    return order;
}

// True when two facets have the same three points (in any order): only then has the
// repeated-face removal anything to remove.
bool AnyRepeatedFacet(const std::vector<uint32_t>& pointOf) {
    const size_t facets = pointOf.size() / 3;
    size_t room = 64;
    while (room < 2 * facets) room *= 2;
    std::vector<std::array<uint32_t, 3>> slots(room, {UINT32_MAX, UINT32_MAX, UINT32_MAX});
    for (size_t f = 0; f < facets; ++f) {
        std::array<uint32_t, 3> key = {pointOf[3 * f], pointOf[3 * f + 1], pointOf[3 * f + 2]};
        std::sort(key.begin(), key.end());
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (uint32_t k : key) h = (h ^ k) * 0xff51afd7ed558ccdull;
        for (size_t i = static_cast<size_t>(h ^ (h >> 32)) & (room - 1);;
             i = (i + 1) & (room - 1)) {
            if (slots[i] == key) return true;
            if (slots[i][0] == UINT32_MAX) {
                slots[i] = key;
                break;
            }
        }
    }
    return false;
}

// A new surface of the facets, faces in FacetOrder, nodes in the order the faces first use
// them, normals computed; no relations yet. *repeats tells whether two facets have the same
// points.
CSurfaceData* SurfaceOfFacets(const std::vector<float>& corners, bool* repeats) {
    const CornerMerger merged(corners);
    *repeats = AnyRepeatedFacet(merged.PointOf());
    const std::vector<uint32_t> order = FacetOrder(corners, merged);
    const std::vector<uint32_t>& pointOf = merged.PointOf();
    auto* surface = new CSurfaceData;
    std::vector<CVertexData*> nodeOf(merged.Points().size(), nullptr);
    surface->m_VertexArray.reserve(nodeOf.size());
    surface->m_FaceArray.reserve(order.size());
    for (uint32_t f : order) {
        auto* face = new CTriangleData;
        for (int i = 0; i < 3; ++i) {
            const size_t corner = 3 * size_t(f) + i;
            CVertexData*& node = nodeOf[pointOf[corner]];
            if (!node) {
                const float* p = &corners[3 * size_t(merged.Points()[pointOf[corner]])];
                node = new CVertexData(p[0], p[1], p[2]);
                surface->m_VertexArray.push_back(node);
            }
            face->m_Vertex[i] = node;
        }
        m_DataTriangleTool.CalCulate_Face_Normal(face);
        surface->m_FaceArray.push_back(face);
    }
    surface->UpdateHashTable(nullptr);
    return surface;
}

}  // namespace

bool CDataFileImplement::WriteSTLFile(CSurfaceData* surface, CString path) {
    if (!surface) return false;
    return WriteFacets({surface}, path);
}

bool CDataFileImplement::WriteSTLFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                      CString path) {
    std::vector<CSurfaceData*> written;
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (surfaces[i] && surfaces[i]->m_State != CSurfaceData::kCadNotMeshed)
            written.push_back(surfaces[i]);
    return WriteFacets(written, path);
}

CSurfaceData* CDataFileImplement::ReadStlFile(CString path) {
    // The facets go straight into the surface: the view library's GTS surface would only be
    // converted again.
    std::vector<float> corners;
    std::string reason;
    if (!ReadFileMesh().ReadStlFacets(path, corners, &reason)) {
        trellis::SetReadFailure(std::move(reason));
        return nullptr;
    }
    // Corners are numbered in 32 bits.
    if (corners.size() / 3 >= UINT32_MAX) {
        trellis::SetReadFailure("more facets than this reader numbers (" +
                                std::to_string(corners.size() / 9) + ")");
        return nullptr;
    }
    bool repeats = false;
    CSurfaceData* surface = SurfaceOfFacets(corners, &repeats);
    std::vector<float>().swap(corners);
    m_DataSurfaceTool.BuildRelationship(false, surface, true);
    if (repeats) {
        m_DataSurfaceTool.Remove_Repeat(surface, false);
    } else {
        // Nothing to remove: the vectors are already those the face set gives, and the
        // removal would only rebuild them; its one other trace is cleared face flags.
        for (CTriangleData* f : surface->m_FaceArray) f->m_Flag = 0;
    }
    return surface;
}
