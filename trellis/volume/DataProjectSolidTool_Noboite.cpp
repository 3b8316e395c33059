// Reading the older tetrahedral program's noboite results (binary with 8-byte or 4-byte
// fields, and text) into a solid or into cell and point arrays. The program's cells are
// right-handed; they come in renumbered 0 2 1 3.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "trellis/DataProjectSolidTool.h"
#include "trellis/RightHandedCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "win/WinApi.h"

namespace {

// What a noboite file holds: tetrahedra (4 node indices from 0 each, as in the file) and
// points.
struct NoboiteMesh {
    // Four entries per tetrahedron, already lowered to count from 0 but still in the file's node
    // order; SolidOf and ArraysOf do the reordering.
    std::vector<int32_t> cells;
    // Three entries per point: x, y, z.
    std::vector<double> points;
};

// The header fields the readers use (0-based positions of the 17).
constexpr int kHeaderFields = 17;
// Cells and points are each stored as a number of full records plus one last record, measured in
// fields, not in cells or points. For 2500 cells, 10000 fields could be 2 full records of 4000 and
// a last one of 2000.
enum HeaderField {
    kCellCount = 0,
    kPointCount = 1,
    kFullCellRecords = 5,
    kFullCellLength = 6,
    kLastCellLength = 8,
    kFullPointRecords = 9,
    kFullPointLength = 10,
    kLastPointLength = 12,
};

// Walks a noboite file's bytes; every read is checked against the end.
class RecordReader {
public:
    // The reader keeps a reference to the bytes, so the buffer must outlive it and must not change
    // while it is read.
    RecordReader(const std::vector<unsigned char>& bytes, size_t fieldSize)
        : bytes_(bytes), fieldSize_(fieldSize) {}

    // Opens a record of `fields` fields: its leading mark must be its length in bytes.
    bool Begin(int64_t fields) { return Mark(fields); }
    // Closes it: the trailing mark too.
    bool End(int64_t fields) { return Mark(fields); }

    // Reads one node number and moves on; when too few bytes are left, it returns false and the
    // position stays put.
    bool Integer(int64_t* value) {
        if (!Room(fieldSize_)) return false;
        if (fieldSize_ == 8) {
            int64_t v;
            // Fields start after a 4-byte mark, so an 8-byte field need not lie on an 8-byte
            // boundary; memcpy reads it from any offset.
            std::memcpy(&v, &bytes_[at_], 8);
            *value = int32_t(uint32_t(uint64_t(v)));  // node numbers: the low 32 bits
        } else {
            int32_t v;
            std::memcpy(&v, &bytes_[at_], 4);
            *value = v;
        }
        at_ += fieldSize_;
        return true;
    }
    // A header field: all 64 bits.
    bool Count(int64_t* value) {
        // Unlike Integer, this keeps the full width, so an oversized count reaches the range
        // checks as it is. Cut to 32 bits, 0x100000001 would pass as 1.
        if (!Room(fieldSize_)) return false;
        if (fieldSize_ == 8) {
            std::memcpy(value, &bytes_[at_], 8);
        } else {
            int32_t v;
            std::memcpy(&v, &bytes_[at_], 4);
            *value = v;
        }
        at_ += fieldSize_;
        return true;
    }
    // Coordinates have the file's field size too: a double for 8 bytes, a float widened to double
    // for 4.
    bool Real(double* value) {
        if (!Room(fieldSize_)) return false;
        if (fieldSize_ == 8) {
            std::memcpy(value, &bytes_[at_], 8);
        } else {
            float v;
            std::memcpy(&v, &bytes_[at_], 4);
            *value = v;
        }
        at_ += fieldSize_;
        return true;
    }

private:
    bool Room(size_t n) const { return at_ + n <= bytes_.size(); }
    // Marks are 4 bytes wide whatever the field size. The 17 header fields need a mark of 136 with
    // 8-byte fields and 68 with 4-byte ones, so a file opened with the wrong size fails at its
    // first mark.
    bool Mark(int64_t fields) {
        if (!Room(4)) return false;
        uint32_t mark;
        std::memcpy(&mark, &bytes_[at_], 4);
        at_ += 4;
        return int64_t(mark) == fields * int64_t(fieldSize_);
    }

    const std::vector<unsigned char>& bytes_;
    size_t fieldSize_;
    // Offset of the next unread byte; it moves only after Room has confirmed the bytes, so it
    // cannot pass the end.
    size_t at_ = 0;
};

// Appends to bytes without clearing it, so callers pass an empty vector.
bool ReadWholeFile(const CString& file, std::vector<unsigned char>* bytes) {
    std::FILE* f = std::fopen(win::NativePath(file.str()).c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and
    // must be asked before the stream is closed.
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Reads `records` full records of `fullLength` fields and one of `lastLength`, which must add
// up to `total` fields, through `field` (one call per field).
template <class Field>
bool ReadRecords(RecordReader& in, int64_t records, int64_t fullLength, int64_t lastLength,
                 int64_t total, Field field) {
    // The bounds on records are tested before the product, so a huge record count is refused
    // without being multiplied. With 10000 fields in total and 4000 per full record, at most 3
    // records pass the bound, and only 2 with a last record of 2000 add up.
    if (records < 0 || fullLength < 0 || lastLength < 0 || (records > 0 && fullLength == 0) ||
        records > total + 1 || (fullLength > 0 && records > total / fullLength + 1) ||
        records * fullLength + lastLength != total)
        return false;
    // The index runs on across records, so field sees 0 to total - 1 whatever the split.
    int64_t next = 0;
    const auto one = [&](int64_t length) {
        if (!in.Begin(length)) return false;
        for (int64_t i = 0; i < length; ++i)
            if (!field(next++)) return false;
        return in.End(length);
    };
    for (int64_t r = 0; r < records; ++r)
        if (!one(fullLength)) return false;
    // A last length of 0 means there is no last record, so no marks are looked for.
    return lastLength == 0 || one(lastLength);
}

// Parses a binary noboite file; false for a malformed one.
bool ParseBinary(const std::vector<unsigned char>& bytes, size_t fieldSize, NoboiteMesh* mesh) {
    // Follows the file's order: header, cell records, point records. The vectors are sized between
    // header and records, because the callbacks below write by index.
    RecordReader in(bytes, fieldSize);
    int64_t h[kHeaderFields];
    if (!in.Begin(kHeaderFields)) return false;
    for (int64_t& field : h)
        if (!in.Count(&field)) return false;
    if (!in.End(kHeaderFields)) return false;
    const int64_t cells = h[kCellCount], points = h[kPointCount];
    // Counts the file cannot hold are refused before anything is sized.
    const int64_t room = int64_t(bytes.size() / fieldSize);
    // A cell takes four fields and a point three, so an 800-byte file of 8-byte fields has room
    // for 100 fields: at most 25 cells or 33 points. The remainder tests keep a cell or point from
    // being split between records.
    if (cells < 0 || points < 0 || cells > room / 4 || points > room / 3 ||
        h[kFullCellLength] % 4 != 0 || h[kLastCellLength] % 4 != 0 ||
        h[kFullPointLength] % 3 != 0 || h[kLastPointLength] % 3 != 0)
        return false;
    mesh->cells.resize(size_t(4 * cells));
    mesh->points.resize(size_t(3 * points));
    const bool cellsRead = ReadRecords(in, h[kFullCellRecords], h[kFullCellLength],
                                       h[kLastCellLength], 4 * cells, [&](int64_t i) {
                                           int64_t node = 0;
                                           // File nodes count from 1. With 8 points, 1 to 8 are
                                           // accepted and stored as 0 to 7; 0 or 9 rejects the
                                           // whole file, which keeps stored indices inside the
                                           // point array.
                                           if (!in.Integer(&node) || node < 1 || node > points)
                                               return false;
                                           mesh->cells[size_t(i)] = int32_t(node - 1);
                                           return true;
                                       });
    return cellsRead &&
           ReadRecords(in, h[kFullPointRecords], h[kFullPointLength], h[kLastPointLength],
                       3 * points, [&](int64_t i) { return in.Real(&mesh->points[size_t(i)]); });
}

// A new solid of the mesh's tetrahedra, renumbered into the tables' orientation.
CSolidDataNew* SolidOf(const NoboiteMesh& mesh) {
    // All five vectors are created, although only tetrahedra and points are filled. The caller
    // receives the solid and has to delete it.
    std::unique_ptr<CSolidDataNew> solid(new CSolidDataNew);
    solid->m_HexahedralDataVector = new std::vector<CHexahedralDataNew>;
    solid->m_PrismDataVector = new std::vector<CPrismDataNew>;
    solid->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
    solid->m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>(mesh.cells.size() / 4);
    solid->m_VertexDataVector = new std::vector<Vec3f>(mesh.points.size() / 3);
    // File nodes 10 11 12 13 are stored as 10 12 11 13.
    for (size_t t = 0; t < mesh.cells.size() / 4; ++t)
        trellis::RenumberRightHanded(&mesh.cells[4 * t],
                                     (*solid->m_TetrahedralDataVector)[t].m_NodeIndex, 4);
    for (size_t i = 0; i < mesh.points.size() / 3; ++i)
        (*solid->m_VertexDataVector)[i] =
            Vec3f(mesh.points[3 * i], mesh.points[3 * i + 1], mesh.points[3 * i + 2]);
    return solid.release();
}

// The mesh into the arrays, renumbered into the tables' orientation.
void ArraysOf(const NoboiteMesh& mesh, CArray<PG3Cell_new>& cells, CArray<Vec3f>& points) {
    cells.SetSize(int(mesh.cells.size() / 4));
    for (int t = 0; t < cells.GetSize(); ++t) {
        // Type 5 is the tetrahedron, the one type LayerOnlySolid accepts.
        cells[t] = PG3Cell_new(5, 0);
        trellis::RenumberRightHanded(&mesh.cells[4 * size_t(t)], cells[t].m_pNodeIndex, 4);
    }
    points.SetSize(int(mesh.points.size() / 3));
    for (int i = 0; i < points.GetSize(); ++i)
        points[i] = Vec3f(mesh.points[3 * size_t(i)], mesh.points[3 * size_t(i) + 1],
                          mesh.points[3 * size_t(i) + 2]);
}

bool ReadBinary(const CString& file, size_t fieldSize, NoboiteMesh* mesh) {
    std::vector<unsigned char> bytes;
    return ReadWholeFile(file, &bytes) && ParseBinary(bytes, fieldSize, mesh);
}

bool ReadIntoSolid(const CString& file, size_t fieldSize, CSolidDataNew*& solid) {
    // Set to null first, so a failed read never leaves the caller's earlier pointer in place. A
    // solid it pointed to is not deleted here.
    solid = nullptr;
    NoboiteMesh mesh;
    if (!ReadBinary(file, fieldSize, &mesh)) return false;
    solid = SolidOf(mesh);
    return true;
}

bool ReadIntoArrays(const CString& file, size_t fieldSize, CArray<PG3Cell_new>& cells,
                    CArray<Vec3f>& points) {
    // Both arrays are emptied before reading, so after a failure they are empty and a second
    // attempt with the other field size starts clean.
    cells.RemoveAll();
    points.RemoveAll();
    NoboiteMesh mesh;
    if (!ReadBinary(file, fieldSize, &mesh)) return false;
    ArraysOf(mesh, cells, points);
    return true;
}

}  // namespace

bool CDataProjectSolidTool::ReadNoBoB8File(CString file, CSolidDataNew*& solid) {
    return ReadIntoSolid(file, 8, solid);
}

bool CDataProjectSolidTool::ReadNoBoB8File(CString file, CArray<PG3Cell_new>& cells,
                                           CArray<Vec3f>& points) {
    return ReadIntoArrays(file, 8, cells, points);
}

bool CDataProjectSolidTool::ReadNoBoBFile(CString file, CSolidDataNew*& solid) {
    return ReadIntoSolid(file, 4, solid);
}

bool CDataProjectSolidTool::ReadNoBoBFile(CString file, CArray<PG3Cell_new>& cells,
                                          CArray<Vec3f>& points) {
    return ReadIntoArrays(file, 4, cells, points);
}

bool CDataProjectSolidTool::ReadNoBoFile(CString file, CArray<PG3Cell_new>& cells,
                                         CArray<Vec3f>& points) {
    // The probe comes before the arrays are emptied: when the file cannot be opened they keep
    // their contents, unlike in the binary readers.
    std::FILE* probe = std::fopen(win::NativePath(file.str()).c_str(), "rb");
    if (probe == nullptr) return false;
    std::fclose(probe);
    cells.RemoveAll();
    points.RemoveAll();
    CSolidDataNewImplement reader;
    CSolidDataNew* read = reader.ReadNoBoFileASCII(file);
    if (read == nullptr) return false;
    NoboiteMesh mesh;
    // ArraysOf swaps the two middle nodes afterwards, so the cells must arrive here in the file's
    // order and counted from 0. Swapping them earlier as well would undo the change.
    for (const CTetrahedralDataNew& t : *read->m_TetrahedralDataVector)
        mesh.cells.insert(mesh.cells.end(), t.m_NodeIndex, t.m_NodeIndex + 4);
    for (const Vec3f& p : *read->m_VertexDataVector)
        mesh.points.insert(mesh.points.end(), {p.x, p.y, p.z});
    // The mesh holds copies of everything needed, so the intermediate solid can go before the
    // arrays are filled.
    DeleteSolidDataNew(read, true);
    ArraysOf(mesh, cells, points);
    return true;
}
