// Multi-surface files: a whole model of surface meshes, and from the 2010 form on its
// beam-line sets, in one binary file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "io/internal/MultRecords.h"
#include "io/internal/ReplacingFile.h"
#include "lumivex/BEALineData.h"
#include "quiver/StringRx.h"
#include "trellis/DataFileImplement.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

using trellis_internal::BinaryIn;
using trellis_internal::BinaryOut;
using trellis_internal::LineSetRole;

namespace {

// Host texts of the progress bars.
constexpr UINT kWritingTitle = 711;
constexpr UINT kReadingTitle = 169;
constexpr char kMarker[] = "MOLVEX MESH MULT FILE";
constexpr int kNoTag = -10;
constexpr uint32_t kVersion2012 = 100001;
constexpr size_t kPieceLimit = 1023;
// Bytes of a surface header without and with the runner flag, of a face and of a node.
constexpr int64_t kHeaderBytes = 16;
constexpr int64_t kFaceBytes = 12;
constexpr int64_t kNodeBytes = 24;

enum class Generation { kPlain, k2010, k2012 };

// The caller's line sets in file order, null where the generation has none.
struct LineSets {
    CBEALineData* sets[4] = {nullptr, nullptr, nullptr, nullptr};
    int count = 0;
};

const LineSetRole kFileRoles[4] = {LineSetRole::kRunner, LineSetRole::kChannel,
                                   LineSetRole::kExtraChannel, LineSetRole::kExtraChannel};

std::FILE* OpenForReading(const CString& path) {
    return std::fopen(win::NativePath(path.str()).c_str(), "rb");
}

// Size in bytes of an open file, -1 when unknown.
int64_t FileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    std::rewind(file);
    return size;
}

// ---- Writing ------------------------------------------------------------------------------

bool Finite(const Vec3f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Numbers the nodes of the written surfaces through their attach words and sets them back to
// 0 on every exit.
class NodeNumbers {
public:
    explicit NodeNumbers(const std::vector<CSurfaceData*>& surfaces) : m_surfaces(surfaces) {
        for (CSurfaceData* s : m_surfaces)
            for (size_t k = 0; k < s->m_VertexArray.size(); ++k)
                if (s->m_VertexArray[k]) s->m_VertexArray[k]->m_AttachData = int64_t(k);
    }
    ~NodeNumbers() {
        for (CSurfaceData* s : m_surfaces)
            for (CVertexData* node : s->m_VertexArray)
                if (node) node->m_AttachData = 0;
    }
    NodeNumbers(const NodeNumbers&) = delete;
    NodeNumbers& operator=(const NodeNumbers&) = delete;

private:
    const std::vector<CSurfaceData*>& m_surfaces;
};

// True when the node is the surface's node of the number in its attach word.
bool NumberedIn(const CSurfaceData* s, const CVertexData* node) {
    if (!node) return false;
    const int64_t k = node->m_AttachData;
    return k >= 0 && k < int64_t(s->m_VertexArray.size()) && s->m_VertexArray[size_t(k)] == node;
}

// Triangles the surface is written as (a quadrangle gives two); -1 when a face lacks a
// numbered corner.
int64_t WrittenTriangles(const CSurfaceData* s) {
    int64_t triangles = 0;
    for (const CTriangleData* face : s->m_FaceArray) {
        if (!face) return -1;
        const int n = face->GetNodeCount();
        for (int i = 0; i < n; ++i)
            if (!NumberedIn(s, face->m_Vertex[i])) return -1;
        triangles += n == 4 ? 2 : 1;
    }
    return triangles;
}

// Writes one face as node numbers: a quadrangle as (0, 1, 2) and (2, 3, 0).
void WriteFace(BinaryOut& out, const CTriangleData* face) {
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    const int corners = face->GetNodeCount() == 4 ? 6 : 3;
    for (int i = 0; i < corners; ++i)
        out.Int32(static_cast<int32_t>(face->m_Vertex[kOrder[i]]->m_AttachData));
}

// Writes the header line, the surfaces and the line sets; false when anything failed.
bool WriteContent(BinaryOut& out, const std::vector<CSurfaceData*>& surfaces,
                  const std::vector<int32_t>& triangles, const LineSets& lines,
                  Generation generation, int tag) {
    char header[96];
    const int length =
        generation == Generation::k2012
            ? std::snprintf(header, sizeof header, "//%s %d//, %u\n", kMarker, tag, kVersion2012)
            : std::snprintf(header, sizeof header, "//%s %d//\n", kMarker, tag);
    out.Bytes(header, size_t(length));
    out.Int32(static_cast<int32_t>(surfaces.size()));
    for (size_t i = 0; i < surfaces.size(); ++i) {
        out.Int32(triangles[i]);
        out.Int32(static_cast<int32_t>(surfaces[i]->m_VertexArray.size()));
        out.Int32(surfaces[i]->m_DomainCode);
        out.Int32(1);
        if (generation == Generation::k2012) out.Byte(surfaces[i]->m_bRunner);
    }
    for (CSurfaceData* s : surfaces)
        for (const CTriangleData* face : s->m_FaceArray) {
            WriteFace(out, face);
            Stepit(nullptr);
        }
    for (CSurfaceData* s : surfaces)
        for (const CVertexData* node : s->m_VertexArray) {
            const Vec3f& p = node->m_Position;
            out.Double(p.x);
            out.Double(p.y);
            out.Double(p.z);
            Stepit(nullptr);
        }
    for (int i = 0; i < lines.count; ++i) WriteLineSet(out, *lines.sets[i], kFileRoles[i]);
    return out.Ok();
}

// The writers' common body.
bool WriteMult(CArray<CSurfaceData*, CSurfaceData*>& array, const CString& path,
               const LineSets& lines, Generation generation, int tag) {
    std::vector<CSurfaceData*> surfaces;
    for (CSurfaceData* s : array)
        if (s && s->m_State != CSurfaceData::kCadNotMeshed) surfaces.push_back(s);
    // The readers refuse what these checks refuse, so a file written is a file read.
    for (CSurfaceData* s : surfaces)
        for (const CVertexData* node : s->m_VertexArray)
            if (!node || !Finite(node->m_Position)) return false;
    for (int i = 0; i < lines.count; ++i)
        if (!LineSetWritable(*lines.sets[i], kFileRoles[i])) return false;

    NodeNumbers numbers(surfaces);
    std::vector<int32_t> triangles;
    int64_t steps = 0;
    for (CSurfaceData* s : surfaces) {
        const int64_t count = WrittenTriangles(s);
        if (count < 0 || count > std::numeric_limits<int32_t>::max() ||
            s->m_VertexArray.size() > size_t(std::numeric_limits<int32_t>::max()))
            return false;
        triangles.push_back(static_cast<int32_t>(count));
        steps += int64_t(s->m_FaceArray.size() + s->m_VertexArray.size());
    }

    CString title;
    title.LoadString(kWritingTitle);
    SetProgessBar(title, static_cast<int>(std::min<int64_t>(steps, INT32_MAX)), nullptr);
    trellis_internal::ReplacingFile file;
    bool ok = file.Open(path);
    if (ok) {
        BinaryOut out(file.Stream());
        ok = WriteContent(out, surfaces, triangles, lines, generation, tag) && file.Commit();
    }
    StepEnd(nullptr);
    return ok;
}

// ---- Reading ------------------------------------------------------------------------------

// Reads up to and past the next `stop` byte into `piece`; false at the end of the file or
// when the piece would pass the limit.
bool ReadPiece(std::FILE* file, char stop, std::string& piece) {
    piece.clear();
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == stop) return true;
        if (piece.size() == kPieceLimit) return false;
        piece.push_back(static_cast<char>(c));
    }
    return false;
}

// The number after the marker at the start of the piece, kNoTag when there is none.
int ScanTag(const std::string& piece) {
    const size_t start = piece.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || piece.compare(start, sizeof kMarker - 1, kMarker) != 0)
        return kNoTag;
    const char* digits = piece.c_str() + start + sizeof kMarker - 1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits, &end, 10);
    if (end == digits || errno == ERANGE || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return kNoTag;
    return static_cast<int>(value);
}

// Splits the header line at its slashes; false when the third piece lacks the marker.
bool ReadHeader(std::FILE* file, int& tag) {
    std::string piece, third;
    for (int i = 0; i < 4; ++i) {
        if (!ReadPiece(file, '/', piece)) return false;
        if (i == 2) third = piece;
    }
    if (!ReadPiece(file, '\n', piece)) return false;
    tag = ScanTag(third);
    return third.find(kMarker) != std::string::npos;
}

// What the file holds, built apart from the caller's objects until everything was read.
struct MultContent {
    std::vector<std::unique_ptr<CSurfaceData>> surfaces;
    CBEALineData sets[4];
    bool replaced[4] = {false, false, false, false};
};

struct SurfaceHeader {
    int32_t faces = 0;
    int32_t nodes = 0;
    int32_t domain = 0;
    uint8_t runner = 0;
};

// Reads the surface count and headers; false for negative counts or counts beyond the file.
bool ReadSurfaceHeaders(BinaryIn& in, bool flagBytes, std::vector<SurfaceHeader>& headers) {
    int32_t count = 0;
    if (!in.Int32(count) || count < 0) return false;
    const int64_t headerBytes = kHeaderBytes + (flagBytes ? 1 : 0);
    if (count * headerBytes > in.Remaining()) return false;
    headers.resize(size_t(count));
    int64_t bodyBytes = 0;
    for (SurfaceHeader& h : headers) {
        int32_t ignored = 0;
        if (!in.Int32(h.faces) || !in.Int32(h.nodes) || !in.Int32(h.domain) || !in.Int32(ignored) ||
            (flagBytes && !in.Byte(h.runner)))
            return false;
        if (h.faces < 0 || h.nodes < 0) return false;
        bodyBytes += h.faces * kFaceBytes + h.nodes * kNodeBytes;
    }
    return bodyBytes <= in.Remaining();
}

// Reads the faces and then the nodes of every surface into new surfaces.
bool ReadSurfaces(BinaryIn& in, const std::vector<SurfaceHeader>& headers, MultContent& content) {
    for (const SurfaceHeader& h : headers) {
        content.surfaces.emplace_back(new CSurfaceData);
        CSurfaceData* s = content.surfaces.back().get();
        s->m_State = CSurfaceData::kPlainMesh;
        s->m_DomainCode = h.domain;
        s->m_bRunner = h.runner;
        s->m_VertexArray.reserve(size_t(h.nodes));
        for (int32_t k = 0; k < h.nodes; ++k) s->m_VertexArray.push_back(new CVertexData);
        s->m_FaceArray.reserve(size_t(h.faces));
        for (int32_t f = 0; f < h.faces; ++f) {
            int32_t corner[3];
            for (int32_t& c : corner)
                if (!in.Int32(c) || c < 0 || c >= h.nodes) return false;
            if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                return false;
            CTriangleData* face = new CTriangleData;
            s->m_FaceArray.push_back(face);
            face->m_bTriangle = true;
            for (int i = 0; i < 3; ++i) face->m_Vertex[i] = s->m_VertexArray[size_t(corner[i])];
            Stepit(nullptr);
        }
    }
    for (auto& s : content.surfaces)
        for (CVertexData* node : s->m_VertexArray) {
            double xyz[3];
            if (!in.Point(xyz)) return false;
            node->m_Position.setValue(xyz);
            Stepit(nullptr);
        }
    return true;
}

// Reads the groups of line sets that the file holds: the first two together, then each
// further one; the group the file ends before is emptied and the later ones are left alone.
bool ReadLineSets(BinaryIn& in, const LineSets& lines, MultContent& content) {
    const int groupEnd[3] = {2, 3, 4};
    int first = 0;
    for (int end : groupEnd) {
        if (end > lines.count) break;
        for (int i = first; i < end; ++i) content.replaced[i] = true;
        if (in.Remaining() == 0) break;
        for (int i = first; i < end; ++i)
            if (!ReadLineSet(in, content.sets[i], kFileRoles[i])) return false;
        first = end;
    }
    return true;
}

// Normals, face sets and relations of the new surfaces.
void FinishSurfaces(MultContent& content) {
    for (auto& s : content.surfaces) {
        for (CTriangleData* face : s->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(face);
        s->UpdateHashTable(nullptr);
    }
    for (auto& s : content.surfaces) m_DataSurfaceTool.BuildRelationship(false, s.get(), true);
}

// Hands the content to the caller: the array's slots are overwritten (the surfaces they
// held belong to the caller, who may still hold them elsewhere), the line sets read replace
// the caller's.
void Deliver(MultContent& content, CArray<CSurfaceData*, CSurfaceData*>& array,
             const LineSets& lines) {
    array.SetSize(static_cast<int>(content.surfaces.size()));
    for (size_t i = 0; i < content.surfaces.size(); ++i)
        array[static_cast<int>(i)] = content.surfaces[i].release();
    for (int i = 0; i < lines.count; ++i) {
        if (!content.replaced[i]) continue;
        CBEALineData& target = *lines.sets[i];
        target.clearall();
        target.m_ElementArray = std::move(content.sets[i].m_ElementArray);
        target.m_PointArray = std::move(content.sets[i].m_PointArray);
        if (content.sets[i].m_bLoaded) target.m_bLoaded = 1;
    }
}

// The readers' common body.
bool ReadMult(CArray<CSurfaceData*, CSurfaceData*>& array, const CString& path,
              const LineSets& lines, bool flagBytes, int& tag) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), &std::fclose);
    if (!file) return false;
    const int64_t size = FileSize(file.get());
    int scanned = kNoTag;
    if (size < 0 || !ReadHeader(file.get(), scanned)) return false;
    BinaryIn in(file.get(), size - std::ftell(file.get()));
    std::vector<SurfaceHeader> headers;
    if (!ReadSurfaceHeaders(in, flagBytes, headers)) return false;

    int64_t steps = 1;
    for (const SurfaceHeader& h : headers) steps += int64_t(h.faces) + h.nodes;
    CString title;
    title.LoadString(kReadingTitle);
    SetProgessBar(title, static_cast<int>(std::min<int64_t>(steps, INT32_MAX)), nullptr);
    MultContent content;
    const bool ok = ReadSurfaces(in, headers, content) && ReadLineSets(in, lines, content);
    StepEnd(nullptr);
    if (!ok) return false;
    file.reset();
    FinishSurfaces(content);
    Deliver(content, array, lines);
    tag = scanned;
    return true;
}

}  // namespace

bool CDataFileImplement::SaveMultFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path,
                                      int tag) {
    return WriteMult(surfaces, path, LineSets{}, Generation::kPlain, tag);
}

bool CDataFileImplement::SaveMultFile_2010(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                           CString path, CBEALineData& first, CBEALineData& second,
                                           int tag) {
    return WriteMult(surfaces, path, LineSets{{&second, &first}, 2}, Generation::k2010, tag);
}

bool CDataFileImplement::SaveMultFile_2012(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                           CString path, CBEALineData& first, CBEALineData& second,
                                           CBEALineData& third, CBEALineData& fourth, int tag) {
    return WriteMult(surfaces, path, LineSets{{&second, &first, &third, &fourth}, 4},
                     Generation::k2012, tag);
}

bool CDataFileImplement::ReadMultFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path,
                                      int& tag) {
    return ReadMult(surfaces, path, LineSets{}, false, tag);
}

bool CDataFileImplement::ReadMultFile_2010(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                           CString path, CBEALineData& first, CBEALineData& second,
                                           int& tag) {
    return ReadMult(surfaces, path, LineSets{{&second, &first}, 2}, false, tag);
}

bool CDataFileImplement::ReadMultFile_2012(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                           CString path, CBEALineData& first, CBEALineData& second,
                                           CBEALineData& third, CBEALineData& fourth, int& tag) {
    const bool flagBytes = GetMultFileVersion(path) >= kVersion2012;
    return ReadMult(surfaces, path, LineSets{{&second, &first, &third, &fourth}, 4}, flagBytes,
                    tag);
}

uint32_t CDataFileImplement::GetMultFileVersion(CString path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), &std::fclose);
    if (!file) return 0;
    char line[kPieceLimit + 1] = {};
    if (!std::fgets(line, sizeof line, file.get())) return 0;
    const std::vector<CString> pieces = CStringRx(CString::FromUtf8(line)).SplitBy(L",");
    if (pieces.size() < 2) return 0;
    CString second = pieces[1];
    second.Trim();
    return static_cast<uint32_t>(CStringRx(second).ToInt());
}
