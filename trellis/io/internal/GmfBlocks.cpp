#include "io/internal/GmfBlocks.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "gmf/BinaryMeshIO.h"
#include "gmf/BinaryMeshIO_Thread.h"
#include "io/internal/TextScanner.h"
#include "trellis/ReadFailure.h"

namespace trellis_internal {

namespace {

// Fewest bytes one text line of n numbers can take ("1 1 1\n"); bounds what a count may
// reserve ahead of the lines that must follow it.
size_t ReserveFor(int32_t count, int64_t fileSize, size_t numbers) {
    const int64_t fit = fileSize / static_cast<int64_t>(2 * numbers) + 1;
    return static_cast<size_t>(count < fit ? count : fit);
}

// True when `word` stands in `line` as a word of its own (letters, digits or '_' on neither
// side), so that keywords such as "RequiredVertices" do not count as "Vertices".
bool HasWord(const std::string& line, const char* word) {
    const size_t n = std::strlen(word);
    const auto inWord = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const bool before = at > 0 && inWord(line[at - 1]);
        const bool after = at + n < line.size() && inWord(line[at + n]);
        if (!before && !after) return true;
    }
    return false;
}

// True when the line's first word is `word` (at the first character).
bool StartsWithWord(const std::string& line, const char* word) {
    const size_t n = std::strlen(word);
    return line.compare(0, n, word) == 0 &&
           (line.size() == n || std::isspace(static_cast<unsigned char>(line[n])));
}

// A block count: the next integer, then the rest of its line.
bool ReadCount(TextScanner& in, int32_t& count) {
    if (!in.NextInt(count) || count < 0) return false;
    in.SkipLine();
    return true;
}

// `count` vertex lines: three reals and a reference each.
bool ReadTextPoints(TextScanner& in, int32_t count, std::vector<Vec3f>& points,
                    std::vector<int32_t>* refs) {
    points.clear();
    points.reserve(ReserveFor(count, in.FileSize(), 4));
    if (refs) refs->clear(), refs->reserve(points.capacity());
    for (int32_t k = 0; k < count; ++k) {
        double x, y, z;
        int32_t ref;
        if (!in.NextDouble(x) || !in.NextDouble(y) || !in.NextDouble(z) || !in.NextInt(ref))
            return false;
        in.SkipLine();
        points.emplace_back(x, y, z);
        if (refs) refs->push_back(ref);
    }
    return true;
}

// `count` element lines: N vertex numbers and a reference each.
template <size_t N>
bool ReadTextElements(TextScanner& in, int32_t count, std::vector<std::array<int32_t, N>>& items,
                      std::vector<int32_t>* refs) {
    items.clear();
    items.reserve(ReserveFor(count, in.FileSize(), N + 1));
    if (refs) refs->clear(), refs->reserve(items.capacity());
    std::array<int32_t, N> item;
    for (int32_t k = 0; k < count; ++k) {
        int32_t ref;
        for (int32_t& v : item)
            if (!in.NextInt(v)) return false;
        if (!in.NextInt(ref)) return false;
        in.SkipLine();
        items.push_back(item);
        if (refs) refs->push_back(ref);
    }
    return true;
}

// Records why a file is refused; false.
bool Refuse(const std::string& reason) {
    trellis::SetReadFailure(reason);
    return false;
}

template <size_t N>
bool InRange(const std::vector<std::array<int32_t, N>>& items, size_t vertexCount) {
    for (size_t k = 0; k < items.size(); ++k)
        for (int32_t v : items[k])
            if (v < 1 || static_cast<size_t>(v) > vertexCount)
                return Refuse("element " + std::to_string(k + 1) + " names vertex " +
                              std::to_string(v) + ", outside 1.." + std::to_string(vertexCount));
    return true;
}

// The name of a block for messages.
const char* BlockName(int code) {
    switch (code) {
        case GmfTriangles:
            return "Triangles";
        case GmfQuadrilaterals:
            return "Quadrilaterals";
        case GmfTetrahedra:
            return "Tetrahedra";
        case GmfPyramids:
            return "Pyramids";
        case GmfPrisms:
            return "Prisms";
        case GmfHexahedra:
            return "Hexahedra";
        default:
            return "element";
    }
}

// One library line of an element of N numbers and a reference.
template <class Io, size_t N, size_t... I>
bool GetElementLine(Io& io, int index, int code, std::array<int32_t, N>& item, int32_t& ref,
                    std::index_sequence<I...>) {
    return io.GmfGetLin(index, code, &item[I]..., &ref) == 1;
}

// The Vertices block through the library: single precision in files of version 1.
template <class Io>
bool ReadLibraryPoints(Io& io, int index, int version, std::vector<Vec3f>& points,
                       std::vector<int32_t>* refs) {
    const int count = io.GmfStatKwd(index, GmfVertices);
    points.clear();
    if (count == 0) return true;
    if (io.GmfGotoKwd(index, GmfVertices) != 0) return Refuse("the Vertices block cannot be read");
    points.reserve(static_cast<size_t>(count));
    if (refs) refs->clear(), refs->reserve(points.capacity());
    for (int k = 0; k < count; ++k) {
        int32_t ref = 0;
        Vec3f p;
        const std::string at =
            " at vertex " + std::to_string(k + 1) + " of " + std::to_string(count);
        if (version == 1) {
            float x, y, z;
            if (io.GmfGetLin(index, GmfVertices, &x, &y, &z, &ref) != 1)
                return Refuse("the Vertices block cannot be read" + at);
            p.setValue(x, y, z);
        } else if (io.GmfGetLin(index, GmfVertices, &p.x, &p.y, &p.z, &ref) != 1) {
            return Refuse("the Vertices block cannot be read" + at);
        }
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return Refuse("a coordinate that is not a finite number" + at);
        points.push_back(p);
        if (refs) refs->push_back(ref);
    }
    return true;
}

// An element block through the library.
template <class Io, size_t N>
bool ReadLibraryElements(Io& io, int index, int code, std::vector<std::array<int32_t, N>>& items,
                         std::vector<int32_t>* refs) {
    const int count = io.GmfStatKwd(index, code);
    items.clear();
    if (count == 0) return true;
    if (io.GmfGotoKwd(index, code) != 0)
        return Refuse(std::string("the ") + BlockName(code) + " block cannot be read");
    items.reserve(static_cast<size_t>(count));
    if (refs) refs->clear(), refs->reserve(items.capacity());
    std::array<int32_t, N> item;
    for (int k = 0; k < count; ++k) {
        int32_t ref;
        if (!GetElementLine(io, index, code, item, ref, std::make_index_sequence<N>()))
            return Refuse(std::string("the ") + BlockName(code) + " block cannot be read at line " +
                          std::to_string(k + 1) + " of " + std::to_string(count));
        items.push_back(item);
        if (refs) refs->push_back(ref);
    }
    return true;
}

// Opens the file through the library for three-dimensional reading; 0 when it cannot.
template <class Io>
int OpenLibrary(Io& io, const CString& path, int& version) {
    int dimension = 0;
    const int index = io.GmfOpenMesh(path, GmfRead, &version, &dimension);
    if (index != 0 && dimension != 3) {
        io.GmfCloseMesh(index);
        return 0;
    }
    return index;
}

// Why the library would not open a text file, when a Vertices or Triangles block announces
// more lines than follow it (the library refuses a count the rest of the file cannot hold
// without saying so); empty when both blocks are whole.
std::string TextBlockPastEnd(const CString& path) {
    TextScanner in;
    if (!in.Open(path)) return {};
    std::string line;
    std::vector<Vec3f> points;
    std::vector<std::array<int32_t, 3>> triangles;
    while (in.ReadLine(line)) {
        const bool vertices = StartsWithWord(line, "Vertices");
        if (!vertices && !StartsWithWord(line, "Triangles")) continue;
        // The count follows on the keyword's line or on the next one.
        const size_t rest = line.find_first_not_of(" \t", vertices ? 8 : 9);
        int32_t count = 0;
        if (rest != std::string::npos) {
            char* end = nullptr;
            const long value = std::strtol(line.c_str() + rest, &end, 10);
            if (end == line.c_str() + rest || value < 0 || value > INT32_MAX) return {};
            count = static_cast<int32_t>(value);
        } else if (!ReadCount(in, count)) {
            return {};
        }
        const bool read = vertices ? ReadTextPoints(in, count, points, nullptr)
                                   : ReadTextElements(in, count, triangles, nullptr);
        if (read) continue;
        const size_t held = vertices ? points.size() : triangles.size();
        return std::string("the ") + (vertices ? "Vertices" : "Triangles") + " block announces " +
               std::to_string(count) + (vertices ? " vertices" : " triangles") +
               " but the file holds only " + std::to_string(held);
    }
    return {};
}

template <class Io>
GmfReadResult ReadSurfaceThrough(Io& io, const CString& path, bool withQuads, GmfSurfaceBlocks& b) {
    int version = 0;
    const int index = OpenLibrary(io, path, version);
    if (index == 0) {
        const std::string name = path.ToUtf8();
        const bool text = name.size() >= 5 && name.compare(name.size() - 5, 5, ".mesh") == 0;
        const std::string pastEnd = text ? TextBlockPastEnd(path) : std::string();
        Refuse(!pastEnd.empty()
                   ? pastEnd
                   : "not a GMF mesh this reader knows (binary of version 1 or 2, or text of "
                     "version 1 to 3, in three dimensions)");
        return GmfReadResult::kCannotOpen;
    }
    bool ok = ReadLibraryPoints(io, index, version, b.points, &b.pointRefs) &&
              ReadLibraryElements(io, index, GmfTriangles, b.triangles, &b.triangleRefs) &&
              (!withQuads || ReadLibraryElements(io, index, GmfQuadrilaterals, b.quads, nullptr));
    if (io.GmfCloseMesh(index) != 1 && ok) ok = Refuse("the file cannot be read to its end");
    ok = ok && InRange(b.triangles, b.points.size()) && InRange(b.quads, b.points.size());
    return ok ? GmfReadResult::kRead : GmfReadResult::kMalformed;
}

}  // namespace

GmfReadResult ReadGmfTextSurface(const CString& path, GmfSurfaceBlocks& b) {
    TextScanner in;
    if (!in.Open(path)) return GmfReadResult::kCannotOpen;
    b = GmfSurfaceBlocks();
    std::string line;
    while (in.ReadLine(line)) {
        bool block = false;
        int32_t count;
        if (HasWord(line, "Vertices")) {
            if (!ReadCount(in, count) || !ReadTextPoints(in, count, b.points, &b.pointRefs)) {
                Refuse("the Vertices block is malformed or cut short");
                return GmfReadResult::kMalformed;
            }
            block = true;
        }
        if (HasWord(line, "Triangles")) {
            if (!ReadCount(in, count) ||
                !ReadTextElements(in, count, b.triangles, &b.triangleRefs)) {
                Refuse("the Triangles block is malformed or cut short");
                return GmfReadResult::kMalformed;
            }
            block = true;
        }
        if (block && !b.points.empty() && !b.triangles.empty()) break;
    }
    return InRange(b.triangles, b.points.size()) ? GmfReadResult::kRead : GmfReadResult::kMalformed;
}

GmfReadResult ReadGmfLibrarySurface(const CString& path, bool withQuads, bool threadSafe,
                                    GmfSurfaceBlocks& blocks) {
    blocks = GmfSurfaceBlocks();
    if (threadSafe) {
        BinaryMeshIO_Thread io;
        return ReadSurfaceThrough(io, path, withQuads, blocks);
    }
    BinaryMeshIO io;
    return ReadSurfaceThrough(io, path, withQuads, blocks);
}

GmfReadResult ReadGmfTextSolid(const CString& path, GmfSolidBlocks& b) {
    TextScanner in;
    if (!in.Open(path)) return GmfReadResult::kCannotOpen;
    b = GmfSolidBlocks();
    bool vertices = false;
    std::string line;
    int32_t count;
    while (in.ReadLine(line)) {
        if (StartsWithWord(line, "Vertices")) {
            if (!in.NextInt(count) || count < 0) return GmfReadResult::kMalformed;
            if (count == 0) break;
            in.SkipLine();
            if (!ReadTextPoints(in, count, b.points, nullptr)) return GmfReadResult::kMalformed;
            vertices = true;
            continue;
        }
        bool ok = true;
        if (StartsWithWord(line, "Tetrahedra"))
            ok = ReadCount(in, count) && ReadTextElements(in, count, b.tetrahedra, nullptr);
        else if (StartsWithWord(line, "Pyramids"))
            ok = ReadCount(in, count) && ReadTextElements(in, count, b.pyramids, nullptr);
        else if (StartsWithWord(line, "Prisms"))
            ok = ReadCount(in, count) && ReadTextElements(in, count, b.prisms, nullptr);
        else if (StartsWithWord(line, "Hexahedra"))
            ok = ReadCount(in, count) && ReadTextElements(in, count, b.hexahedra, nullptr);
        if (!ok) return GmfReadResult::kMalformed;
    }
    const size_t n = b.points.size();
    const bool valid = vertices && InRange(b.tetrahedra, n) && InRange(b.pyramids, n) &&
                       InRange(b.prisms, n) && InRange(b.hexahedra, n);
    return valid ? GmfReadResult::kRead : GmfReadResult::kMalformed;
}

GmfReadResult ReadGmfLibrarySolid(const CString& path, GmfSolidBlocks& b) {
    b = GmfSolidBlocks();
    BinaryMeshIO io;
    int version = 0;
    const int index = OpenLibrary(io, path, version);
    if (index == 0) return GmfReadResult::kCannotOpen;
    bool ok = ReadLibraryPoints(io, index, version, b.points, nullptr) &&
              ReadLibraryElements(io, index, GmfTetrahedra, b.tetrahedra, nullptr) &&
              ReadLibraryElements(io, index, GmfPyramids, b.pyramids, nullptr) &&
              ReadLibraryElements(io, index, GmfPrisms, b.prisms, nullptr) &&
              ReadLibraryElements(io, index, GmfHexahedra, b.hexahedra, nullptr);
    ok = io.GmfCloseMesh(index) == 1 && ok;
    const size_t n = b.points.size();
    ok = ok && InRange(b.tetrahedra, n) && InRange(b.pyramids, n) && InRange(b.prisms, n) &&
         InRange(b.hexahedra, n);
    return ok ? GmfReadResult::kRead : GmfReadResult::kMalformed;
}

}  // namespace trellis_internal
