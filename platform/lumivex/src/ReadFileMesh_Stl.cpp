#include <gts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumivex/ReadFileMesh.h"
#include "win/LargePages.h"
#include "win/WinApi.h"

namespace {

constexpr size_t kHeaderSize = 80;
constexpr size_t kFacetSize = 50;

// Open file closed on every way out.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// The bits of a coordinate, -0 taken as 0 so that both meet in one vertex.
uint32_t FloatKey(float value) {
    if (value == 0.0f) value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct PointKey {
    std::array<uint32_t, 3> bits;
    bool operator==(const PointKey& other) const { return bits == other.bits; }
};

struct PointKeyHash {
    size_t operator()(const PointKey& k) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Builds the GTS surface facet by facet, sharing vertices and edges.
class SurfaceBuilder {
public:
    SurfaceBuilder()
        : m_surface(gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                    gts_vertex_class())) {}
    ~SurfaceBuilder() {
        if (!m_surface) return;
        DropIsolatedVertices();
        gts_object_destroy(GTS_OBJECT(m_surface));
    }
    // Adds the facet of the corners p[0..8], three distinct finite points.
    void AddFacet(const float* p) {
        GtsVertex* v[3] = {Vertex(p), Vertex(p + 3), Vertex(p + 6)};
        GtsEdge* e0 = Edge(v[0], v[1]);
        GtsEdge* e1 = Edge(v[1], v[2]);
        GtsEdge* e2 = Edge(v[2], v[0]);
        gts_surface_add_face(m_surface, gts_face_new(m_surface->face_class, e0, e1, e2));
        ++m_faces;
    }
    int FaceCount() const { return m_faces; }
    // Room for the vertices of `facets` facets of a closed or grid-like mesh.
    void Expect(uint32_t facets) { m_vertices.reserve(facets / 2 + 16); }
    GtsSurface* Release() {
        DropIsolatedVertices();
        GtsSurface* s = m_surface;
        m_surface = nullptr;
        return s;
    }

private:
    // Vertices of a surface left unfinished belong to no edge, so no surface frees them.
    void DropIsolatedVertices() {
        for (auto& entry : m_vertices)
            if (!entry.second->segments) gts_object_destroy(GTS_OBJECT(entry.second));
        m_vertices.clear();
    }
    GtsVertex* Vertex(const float* p) {
        const PointKey key{{FloatKey(p[0]), FloatKey(p[1]), FloatKey(p[2])}};
        auto [it, inserted] = m_vertices.try_emplace(key, nullptr);
        if (inserted) it->second = gts_vertex_new(m_surface->vertex_class, p[0], p[1], p[2]);
        return it->second;
    }
    GtsEdge* Edge(GtsVertex* a, GtsVertex* b) {
        GtsSegment* existing = gts_vertices_are_connected(a, b);
        if (existing) return GTS_EDGE(existing);
        return gts_edge_new(m_surface->edge_class, a, b);
    }

    GtsSurface* m_surface;
    std::unordered_map<PointKey, GtsVertex*, PointKeyHash> m_vertices;
    int m_faces = 0;
};

uint32_t LittleEndian32(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float LittleEndianFloat(const unsigned char* b) {
    const uint32_t bits = LittleEndian32(b);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Where reading stopped and why.
struct Refusal {
    std::string* reason;
    bool Say(const std::string& text) {
        if (reason) *reason = text;
        return false;
    }
};

// Appends the facet's nine corner values unless two corners coincide (no triangle); false
// for a value that is not finite.
bool KeepFacet(const float* p, std::vector<float>& corners) {
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(p[i])) return false;
    auto same = [&](int a, int b) {
        return p[a] == p[b] && p[a + 1] == p[b + 1] && p[a + 2] == p[b + 2];
    };
    if (same(0, 3) || same(3, 6) || same(6, 0)) return true;
    corners.insert(corners.end(), p, p + 9);
    return true;
}

// The facets of a binary file after its 84 bytes of header and count.
bool ReadBinaryFacets(std::FILE* file, uint32_t count, std::vector<float>& corners,
                      Refusal refusal) {
    constexpr uint32_t kChunk = 4096;
    win::ReserveLarge(corners, size_t(count) * 9);
    std::vector<unsigned char> records(size_t(std::min(count, kChunk)) * kFacetSize);
    float p[9];
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < kChunk ? count - done : kChunk;
        if (std::fread(records.data(), kFacetSize, n, file) != n)
            return refusal.Say("cannot read the facets");
        for (uint32_t k = 0; k < n; ++k) {
            const unsigned char* r = records.data() + size_t(k) * kFacetSize + 12;
            for (int i = 0; i < 9; ++i) p[i] = LittleEndianFloat(r + 4 * i);
            if (!KeepFacet(p, corners))
                return refusal.Say("a coordinate that is not a finite number in facet " +
                                   std::to_string(done + k + 1));
        }
        done += n;
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Words of an ASCII file, taken one at a time, with the number of the line each is on.
class Words {
public:
    explicit Words(const std::string& text) : m_text(text) {}
    bool Next(std::string_view& word) {
        const size_t size = m_text.size();
        while (m_pos < size && IsBlank(m_text[m_pos])) {
            if (m_text[m_pos] == '\n') ++m_line;
            ++m_pos;
        }
        if (m_pos >= size) return false;
        const size_t start = m_pos;
        while (m_pos < size && !IsBlank(m_text[m_pos])) ++m_pos;
        word = std::string_view(m_text.data() + start, m_pos - start);
        return true;
    }
    bool Expect(const char* keyword) {
        std::string_view word;
        return Next(word) && Is(word, keyword);
    }
    bool Number(double& value) {
        std::string_view word;
        if (!Next(word)) return false;
        if (!word.empty() && word[0] == '+') word.remove_prefix(1);
        const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
        return r.ec == std::errc() && r.ptr == word.data() + word.size();
    }
    void SkipLine() {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r') ++m_pos;
    }
    size_t Line() const { return m_line; }
    static bool Is(std::string_view word, const char* keyword) {
        const size_t n = std::strlen(keyword);
        if (word.size() != n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
        return true;
    }

private:
    const std::string& m_text;
    size_t m_pos = 0;
    size_t m_line = 1;
};

// One facet after its "facet" word; false with the reason when it is malformed.
bool ReadAsciiFacet(Words& words, std::vector<float>& corners, Refusal refusal) {
    auto at = [&](const std::string& what) {
        return refusal.Say(what + " at line " + std::to_string(words.Line()));
    };
    double value;
    if (!words.Expect("normal")) return at("\"normal\" expected");
    for (int i = 0; i < 3; ++i)
        if (!words.Number(value)) return at("a number expected");
    if (!words.Expect("outer") || !words.Expect("loop")) return at("\"outer loop\" expected");
    float p[9];
    for (int i = 0; i < 3; ++i) {
        if (!words.Expect("vertex")) return at("\"vertex\" expected");
        for (int j = 0; j < 3; ++j) {
            if (!words.Number(value)) return at("a number expected");
            p[3 * i + j] = static_cast<float>(value);
        }
    }
    if (!KeepFacet(p, corners)) return at("a coordinate that is not a finite number");
    if (!words.Expect("endloop")) return at("\"endloop\" expected");
    if (!words.Expect("endfacet")) return at("\"endfacet\" expected");
    return true;
}

// Every solid block of an ASCII file.
bool ReadAsciiSolids(const std::string& text, std::vector<float>& corners, Refusal refusal) {
    Words words(text);
    std::string_view word;
    int solids = 0;
    while (words.Next(word)) {
        if (!Words::Is(word, "solid"))
            return refusal.Say("\"solid\" expected at line " + std::to_string(words.Line()));
        words.SkipLine();  // the solid's name
        for (;;) {
            if (!words.Next(word))
                return refusal.Say("truncated at line " + std::to_string(words.Line()) +
                                   ": no \"endsolid\"");
            if (Words::Is(word, "endsolid")) break;
            if (!Words::Is(word, "facet"))
                return refusal.Say("\"facet\" expected at line " + std::to_string(words.Line()));
            if (!ReadAsciiFacet(words, corners, refusal)) return false;
        }
        words.SkipLine();
        ++solids;
    }
    return solids > 0 || refusal.Say("no \"solid\"");
}

// True when the bytes begin, after white space, with the word "solid".
bool LooksAscii(const unsigned char* bytes, size_t size) {
    size_t i = 0;
    while (i < size && std::isspace(bytes[i])) ++i;
    if (size - i < 5 ||
        !Words::Is(std::string_view(reinterpret_cast<const char*>(bytes + i), 5), "solid"))
        return false;
    return size - i == 5 || std::isspace(bytes[i + 5]);
}

}  // namespace

bool ReadFileMesh::ReadStlFacets(CString path, std::vector<float>& corners, std::string* reason) {
    corners.clear();
    Refusal refusal{reason};
    FileCloser f{std::fopen(win::NativePath(path.str()).c_str(), "rb")};
    if (!f.file) return refusal.Say("cannot open the file");
    if (std::fseek(f.file, 0, SEEK_END) != 0) return refusal.Say("cannot read the file");
    const long end = std::ftell(f.file);
    if (end < 0 || std::fseek(f.file, 0, SEEK_SET) != 0) return refusal.Say("cannot read the file");
    const uint64_t size = static_cast<uint64_t>(end);

    unsigned char head[kHeaderSize + 4] = {};
    const size_t headSize = std::fread(head, 1, sizeof head, f.file);
    const bool hasCount = headSize == sizeof head;
    const uint32_t count = hasCount ? LittleEndian32(head + kHeaderSize) : 0;
    const uint64_t binarySize = sizeof head + uint64_t(count) * kFacetSize;
    const bool ascii = LooksAscii(head, headSize) && !(hasCount && size == binarySize);

    bool ok;
    if (ascii) {
        std::string text(size, '\0');
        ok = std::fseek(f.file, 0, SEEK_SET) == 0 &&
             std::fread(text.data(), 1, text.size(), f.file) == text.size();
        ok = ok ? ReadAsciiSolids(text, corners, refusal) : refusal.Say("cannot read the file");
    } else if (!hasCount) {
        ok = refusal.Say("truncated at byte " + std::to_string(size) +
                         ": shorter than the 84-byte header of a binary file");
    } else if (size < binarySize) {
        ok = refusal.Say("truncated at byte " + std::to_string(size) + ": a count of " +
                         std::to_string(count) + " facets needs " + std::to_string(binarySize) +
                         " bytes");
    } else {
        ok = ReadBinaryFacets(f.file, count, corners, refusal);
    }
    if (!ok) std::vector<float>().swap(corners);
    return ok;
}

GtsSurface* ReadFileMesh::ReadStl(CString path, int* facetCount, int) {
    if (facetCount) *facetCount = 0;
    std::vector<float> corners;
    if (!ReadStlFacets(path, corners, nullptr)) return nullptr;
    SurfaceBuilder builder;
    builder.Expect(static_cast<uint32_t>(corners.size() / 9));
    for (size_t i = 0; i < corners.size(); i += 9) builder.AddFacet(&corners[i]);
    if (facetCount) *facetCount = builder.FaceCount();
    return builder.Release();
}
