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
#include "win/LargePages.h"

namespace {

// Host text of the writing progress bar.
constexpr UINT kWritingTitle = 711;
// Host text of the relation-building progress bar.
constexpr UINT kRelationTitle = 812;
constexpr char kHeaderText[] = "MOLVEX Object";
constexpr size_t kHeaderSize = 80;
constexpr size_t kFacetSize = 50;
// Points from which the radix sort ranks faster than a comparison sort.
constexpr size_t kRadixSortFrom = 4096;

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
bool WriteFacets(const std::vector<const CSurfaceData*>& surfaces, const CString& path) {
    uint64_t count = 0;
    for (const CSurfaceData* s : surfaces) {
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
        for (const CSurfaceData* s : surfaces)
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

// A word that orders as the finite coordinate orders (-0 as 0).
uint32_t OrderKey(float value) {
    const uint32_t bits = CoordinateKey(value);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// Corners with equal single-precision coordinates merged into points, by an open-addressing
// table whose slots hold the coordinates' bits, so that a probe reads one slot and never the
// corner list: `points` lists each point's first corner, `pointOf` gives every corner its
// point.
class CornerMerger {
public:
    explicit CornerMerger(const std::vector<float>& corners) {
        const size_t count = corners.size() / 3;
        win::ResizeLarge(m_pointOf, count);
        // A closed mesh has about one point for six corners.
        Resize(std::max<size_t>(64, count / 3));
        // Corners hashed ahead, their slots fetched early: a slot missed in the cache takes
        // about as long to arrive as sixteen corners take to hash.
        constexpr size_t kAhead = 16;
        Key ahead[kAhead];
        size_t hashes[kAhead];
        for (size_t c = 0; c < std::min(count, kAhead); ++c) {
            ahead[c] = KeyOf(corners, c);
            hashes[c] = Hash(ahead[c]);
        }
        for (size_t c = 0; c < count; ++c) {
            const size_t k = c % kAhead;
            const Key key = ahead[k];
            const size_t hash = hashes[k];
            if (c + kAhead < count) {
                ahead[k] = KeyOf(corners, c + kAhead);
                hashes[k] = Hash(ahead[k]);
                __builtin_prefetch(&m_slots[hashes[k] & (m_slots.size() - 1)]);
            }
            m_pointOf[c] = Find(key, hash, c);
        }
    }
    const std::vector<uint32_t>& Points() const { return m_points; }
    const std::vector<uint32_t>& PointOf() const { return m_pointOf; }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Key {
        uint32_t bits[3];
        bool operator==(const Key& o) const {
            return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
        }
    };
    struct Slot {
        Key key;
        uint32_t point = kEmpty;
    };

    static Key KeyOf(const std::vector<float>& corners, size_t corner) {
        const float* p = &corners[3 * corner];
        return {{CoordinateKey(p[0]), CoordinateKey(p[1]), CoordinateKey(p[2])}};
    }
    static size_t Hash(const Key& key) {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (uint32_t b : key.bits) h = (h ^ b) * 0xff51afd7ed558ccdull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
    // The point of the corner, made when new.
    uint32_t Find(const Key& key, size_t hash, size_t corner) {
        if (2 * (m_points.size() + 1) > m_slots.size()) Resize(2 * m_slots.size());
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.point == kEmpty) {
                slot = {key, static_cast<uint32_t>(m_points.size())};
                m_points.push_back(static_cast<uint32_t>(corner));
                return slot.point;
            }
            if (slot.key == key) return slot.point;
        }
    }
    void Resize(size_t atLeast) {
        size_t n = 64;
        while (n < atLeast) n *= 2;
        std::vector<Slot> old;
        win::ResizeLarge(old, n);
        old.swap(m_slots);
        const size_t mask = n - 1;
        for (const Slot& s : old) {
            if (s.point == kEmpty) continue;
            size_t i = Hash(s.key) & mask;
            while (m_slots[i].point != kEmpty) i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }

    std::vector<uint32_t> m_points;
    std::vector<uint32_t> m_pointOf;
    std::vector<Slot> m_slots;
};

// The ranks of the points in the order of their coordinates (x, then y, then z), by a radix
// sort of the coordinates' order words: the order does not depend on where anything lies in
// memory.
std::vector<uint32_t> PointRanks(const std::vector<float>& corners,
                                 const std::vector<uint32_t>& points) {
    struct Item {
        uint32_t key[3];
        uint32_t point;
    };
    const size_t n = points.size();
    std::vector<Item> items;
    win::ResizeLarge(items, n);
    for (size_t p = 0; p < n; ++p) {
        const float* c = &corners[3 * size_t(points[p])];
        items[p] = {{OrderKey(c[0]), OrderKey(c[1]), OrderKey(c[2])}, uint32_t(p)};
    }
    if (n < kRadixSortFrom) {
        // Few points: a comparison sort of the same (distinct) keys gives the same order
        // without the radix passes' tables of 65,536 counts.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return std::lexicographical_compare(a.key, a.key + 3, b.key, b.key + 3);
        });
    } else {
        // Sixteen bits a pass, least significant first: z low, z high, y low, ... x high.
        std::vector<Item> spare;
        win::ResizeLarge(spare, n);
        std::vector<uint32_t> start(1u << 16);
        for (int pass = 0; pass < 6; ++pass) {
            const int word = 2 - pass / 2, shift = 16 * (pass % 2);
            auto digit = [&](const Item& item) { return (item.key[word] >> shift) & 0xffffu; };
            std::fill(start.begin(), start.end(), 0u);
            for (const Item& item : items) ++start[digit(item)];
            if (start[digit(items[0])] == n) continue;  // one digit for all: order kept
            uint32_t sum = 0;
            for (uint32_t& s : start) sum += std::exchange(s, sum);
            for (const Item& item : items) spare[start[digit(item)]++] = item;
            items.swap(spare);
        }
    }
    std::vector<uint32_t> rank(n);
    for (size_t r = 0; r < n; ++r) rank[items[r].point] = uint32_t(r);
    return rank;
}

// The facets in the order of their corners' coordinates (first corner x, y, z, then the
// second's, then the third's), equal facets in file order. Points are ranked by their
// coordinates, so comparing ranks compares coordinates.
std::vector<uint32_t> FacetOrder(const std::vector<float>& corners, const CornerMerger& merged) {
    const std::vector<uint32_t>& points = merged.Points();
    const std::vector<uint32_t>& pointOf = merged.PointOf();
    const std::vector<uint32_t> rank = PointRanks(corners, points);

    // Counting sort on the first corner's rank, then each run on the other two and the
    // file position.
    const size_t facets = pointOf.size() / 3;
    std::vector<uint32_t> start(points.size() + 1, 0);
    for (size_t f = 0; f < facets; ++f) ++start[rank[pointOf[3 * f]] + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<uint32_t> order;
    win::ResizeLarge(order, facets);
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

// The facets as node triples in face order, nodes numbered in the order the faces first use
// them; `nodeCorner` gives each node the corner holding its coordinates.
struct FacetTable {
    std::vector<uint32_t> nodes;  // three per face
    std::vector<uint32_t> nodeCorner;
};

FacetTable TableOfFacets(const std::vector<float>& corners) {
    const CornerMerger merged(corners);
    const std::vector<uint32_t> order = FacetOrder(corners, merged);
    const std::vector<uint32_t>& pointOf = merged.PointOf();
    FacetTable table;
    win::ResizeLarge(table.nodes, 3 * order.size());
    table.nodeCorner.reserve(merged.Points().size());
    std::vector<uint32_t> nodeOf(merged.Points().size(), UINT32_MAX);
    for (size_t face = 0; face < order.size(); ++face)
        for (int i = 0; i < 3; ++i) {
            const uint32_t point = pointOf[3 * size_t(order[face]) + i];
            uint32_t& node = nodeOf[point];
            if (node == UINT32_MAX) {
                node = static_cast<uint32_t>(table.nodeCorner.size());
                table.nodeCorner.push_back(merged.Points()[point]);
            }
            table.nodes[3 * face + i] = node;
        }
    return table;
}

// The relations BuildRelationship gives a triangle surface whose faces have distinct nodes
// (the file reader drops facets with coinciding corners), found on node numbers. Slot i of
// face f is half-edge h = 3f + i, from corner i to corner i + 1. An edge is made by the first
// half-edge that joins its two nodes (from that half-edge's first node to its second), so
// edges are numbered in the order of their first half-edges. `edgeOf` gives every half-edge
// its edge, `faces` each edge the number of its faces, `degree` each node the number of its
// edges.
struct RelationTable {
    std::vector<uint32_t> edgeOf, faces, degree;
};

uint32_t HalfEdgeEnd(const std::vector<uint32_t>& nodes, size_t h) {
    return nodes[h % 3 == 2 ? h - 2 : h + 1];
}

RelationTable TableOfRelations(const FacetTable& table) {
    const std::vector<uint32_t>& nodes = table.nodes;
    const size_t halves = nodes.size(), nodeCount = table.nodeCorner.size();
    auto low = [&](size_t h) { return std::min(nodes[h], HalfEdgeEnd(nodes, h)); };
    // 1. Half-edges bucketed by their lower node, in half-edge order within a bucket.
    std::vector<uint32_t> start(nodeCount + 1, 0);
    for (size_t h = 0; h < halves; ++h) ++start[low(h) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<uint32_t> bucket;
    win::ResizeLarge(bucket, halves);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t h = 0; h < halves; ++h) bucket[fill[low(h)]++] = uint32_t(h);
    }
    // 2. In each bucket the first half-edge to an upper node is the first of its edge.
    RelationTable r;
    win::ResizeLarge(r.edgeOf, halves);
    std::vector<uint32_t> uses;
    win::ResizeLarge(uses, halves);
    std::vector<uint32_t> seenIn(nodeCount, UINT32_MAX), firstTo(nodeCount);
    for (uint32_t n = 0; n < nodeCount; ++n)
        for (uint32_t b = start[n]; b < start[n + 1]; ++b) {
            const uint32_t h = bucket[b];
            const uint32_t high = std::max(nodes[h], HalfEdgeEnd(nodes, h));
            if (seenIn[high] != n) seenIn[high] = n, firstTo[high] = h;
            r.edgeOf[h] = firstTo[high];
            ++uses[firstTo[high]];
        }
    // 3. Edges numbered in the order of their first half-edges; a first half-edge points to
    // itself until numbered, the others to an earlier one.
    r.degree.assign(nodeCount, 0);
    for (size_t h = 0; h < halves; ++h) {
        const uint32_t first = r.edgeOf[h];
        if (first == h) {
            r.edgeOf[h] = static_cast<uint32_t>(r.faces.size());
            r.faces.push_back(uses[h]);
            ++r.degree[nodes[h]];
            ++r.degree[HalfEdgeEnd(nodes, h)];
        } else {
            r.edgeOf[h] = r.edgeOf[first];
        }
    }
    return r;
}

// A new surface of the facets, faces in FacetOrder, nodes in the order the faces first use
// them, normals computed, with the relations BuildRelationship(false, surface, true) gives
// (its progress bar included). *repeats is false only when no two facets have the same points.
CSurfaceData* SurfaceOfFacets(const std::vector<float>& corners, bool* repeats) {
    const FacetTable table = TableOfFacets(corners);
    const RelationTable relations = TableOfRelations(table);
    auto* surface = new CSurfaceData;
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    nodes.reserve(table.nodeCorner.size());
    for (size_t n = 0; n < table.nodeCorner.size(); ++n) {
        const float* p = &corners[3 * size_t(table.nodeCorner[n])];
        nodes.push_back(new CVertexData(p[0], p[1], p[2]));
        nodes.back()->m_EdgeArray.reserve(relations.degree[n]);
    }
    const size_t faceCount = table.nodes.size() / 3;
    surface->m_FaceArray.reserve(faceCount);
    std::vector<CEdgeData*> edges;
    edges.reserve(relations.faces.size());
    CString title;
    title.LoadString(kRelationTitle);
    SetProgessBar(title, static_cast<int>(faceCount), nullptr);
    for (size_t f = 0; f < faceCount; ++f) {
        auto* face = new CTriangleData;
        for (int i = 0; i < 3; ++i) face->m_Vertex[i] = nodes[table.nodes[3 * f + i]];
        m_DataTriangleTool.CalCulate_Face_Normal(face);
        surface->m_FaceArray.push_back(face);
    }
    *repeats = false;
    for (size_t f = 0; f < faceCount; ++f) {
        Stepit(nullptr);
        CTriangleData* face = surface->m_FaceArray[f];
        for (int i = 0; i < 3; ++i) {
            const uint32_t number = relations.edgeOf[3 * f + i];
            if (number == edges.size()) {
                CVertexData* a = face->m_Vertex[i];
                CVertexData* b = face->m_Vertex[(i + 1) % 3];
                edges.push_back(new CEdgeData(a, b));
                edges.back()->m_FaceArray.reserve(relations.faces[number]);
                a->m_EdgeArray.push_back(edges.back());
                b->m_EdgeArray.push_back(edges.back());
            }
            CEdgeData* e = edges[number];
            // A repeat of the face lies on each of its edges; a crowded edge is taken as
            // holding one, and the removal then finds out.
            if (i == 0 && !*repeats && !e->m_FaceArray.empty())
                *repeats = e->m_FaceArray.size() > 8 ||
                           std::any_of(e->m_FaceArray.begin(), e->m_FaceArray.end(),
                                       [&](const CTriangleData* g) {
                                           return std::is_permutation(g->m_Vertex, g->m_Vertex + 3,
                                                                      face->m_Vertex);
                                       });
            face->m_Edge[i] = e;
            e->m_FaceArray.push_back(face);
        }
    }
    StepEnd(nullptr);
    return surface;
}

}  // namespace

bool CDataFileImplement::WriteSTLFile(const CSurfaceData* surface, CString path) {
    if (!surface) return false;
    return WriteFacets({surface}, path);
}

bool CDataFileImplement::WriteSTLFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                      CString path) {
    std::vector<const CSurfaceData*> written;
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
    surface->UpdateHashTable(nullptr);
    if (repeats) {
        m_DataSurfaceTool.Remove_Repeat(surface, false);
    } else {
        // Nothing to remove: the vectors are already those the face set gives, and the
        // removal would only rebuild them; its one other trace is cleared face flags.
        for (CTriangleData* f : surface->m_FaceArray) f->m_Flag = 0;
    }
    return surface;
}
