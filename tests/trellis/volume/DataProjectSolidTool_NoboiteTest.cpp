/*
 * Builds noboite files in memory, writes them to a data folder and checks what the
 * CDataProjectSolidTool readers make of them. Noboite lays out the framed binary records, Fan
 * supplies the mesh they carry, and CellsOf turns the cells read into vectors that can be
 * compared. The tests cover several record splits of one mesh, 4-byte fields, damaged files that
 * must be refused with empty output, and the text form. Node numbers count from 1 in a file and
 * from 0 in memory, and reading exchanges the second and third node of a cell.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "trellis/DataProjectSolidTool.h"

namespace {

using volume_fixtures::DataFolder;
using volume_fixtures::SolidPtr;
using volume_fixtures::TableVolume6;

// How a hand-made noboite file is cut into records.
struct Layout {
    int cellsPerFullRecord;  // 0: no full records
    // What is left over goes into one shorter last record: 13 points at 5 per record give two
    // records of 5 and one of 3.
    int pointsPerFullRecord;
};

// Appends one field of `size` bytes.
template <class T>
void Put(std::vector<unsigned char>& out, T value) {
    // Copies the bytes in the machine's own order. The argument's type alone decides the field
    // width, which is why Noboite casts to int32_t or float for narrow files.
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// A binary noboite file of 8-byte (wide) or 4-byte fields: header, element and point records,
// each framed by its byte length.
std::vector<unsigned char> Noboite(const std::vector<int>& cells, const std::vector<double>& points,
                                   Layout layout, bool wide) {
    const size_t field = wide ? 8 : 4;
    std::vector<unsigned char> out;
    auto integer = [&](int64_t v) { wide ? Put(out, v) : Put(out, int32_t(v)); };
    auto real = [&](double v) { wide ? Put(out, v) : Put(out, float(v)); };
    // The mark is a 32-bit integer even in a wide file, and it counts bytes, not fields: 17 wide
    // fields give 136, 17 narrow ones 68.
    auto mark = [&](size_t fields) { Put(out, int32_t(fields * field)); };
    const int nCells = int(cells.size() / 4), nPoints = int(points.size() / 3);
    // Testing for 0 avoids a division by zero and leaves everything to the last record. Ten cells
    // at 8 per record give fullCells 1 and lastCells 2.
    const int fullCells = layout.cellsPerFullRecord ? nCells / layout.cellsPerFullRecord : 0;
    const int lastCells = nCells - fullCells * layout.cellsPerFullRecord;
    const int fullPoints = layout.pointsPerFullRecord ? nPoints / layout.pointsPerFullRecord : 0;
    const int lastPoints = nPoints - fullPoints * layout.pointsPerFullRecord;
    // Record lengths are stored in fields, not in cells or points, hence the factors 4 and 3.
    // Layout {8, 5} with 10 cells and 13 points gives 10, 13, 0, 0, 0, 1, 32, 0, 8, 2, 15, 0, 9
    // and four zeros.
    int64_t header[17] = {nCells,
                          nPoints,
                          0,
                          0,
                          0,
                          fullCells,
                          4 * layout.cellsPerFullRecord,
                          0,
                          4 * lastCells,
                          fullPoints,
                          3 * layout.pointsPerFullRecord,
                          0,
                          3 * lastPoints,
                          0,
                          0,
                          0,
                          0};
    mark(17);
    for (int64_t h : header) integer(h);
    mark(17);
    auto records = [&](int full, int per, int last, int width, auto put, size_t& next) {
        // Runs one round more than there are full records; the extra round writes the remainder.
        // An even split leaves 0 there, and skipping it avoids an empty framed record.
        for (int r = 0; r <= full; ++r) {
            const int count = r < full ? per : last;
            if (count == 0) continue;
            mark(size_t(count * width));
            // The counter belongs to the caller and is not reset per record, so with 8 cells per
            // record the second one carries on at cells[32].
            for (int i = 0; i < count * width; ++i) put(next++);
            mark(size_t(count * width));
        }
    };
    size_t c = 0, p = 0;
    records(
        fullCells, layout.cellsPerFullRecord, lastCells, 4, [&](size_t i) { integer(cells[i]); },
        c);
    records(
        fullPoints, layout.pointsPerFullRecord, lastPoints, 3, [&](size_t i) { real(points[i]); },
        p);
    return out;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    // The stream is a temporary, so the file is closed when the statement ends, before a reader
    // opens it. An existing file is truncated, which lets a test reuse one path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fan of ten right-handed tetrahedra over a strip of points (1-based numbers).
struct Fan {
    std::vector<int> cells;
    std::vector<double> points;
    Fan() {
        for (int i = 0; i < 12; ++i) points.insert(points.end(), {0.1 * i, (i % 2) * 1.0, 0.0});
        points.insert(points.end(), {0.5, 0.5, 1.0});  // apex, point 13
        for (int t = 0; t < 10; ++t) {
            // Successive triangles of the zigzag wind in opposite directions, so every second one
            // needs b and c exchanged to give all ten tetrahedra the same orientation.
            int a = t + 1, b = t + 2, c = t + 3;
            // Right-handed: the apex on the positive side of (a, b, c).
            const Vec3f pa(points[3 * (a - 1)], points[3 * (a - 1) + 1], 0);
            const Vec3f pb(points[3 * (b - 1)], points[3 * (b - 1) + 1], 0);
            const Vec3f pc(points[3 * (c - 1)], points[3 * (c - 1) + 1], 0);
            if (volume_fixtures::Orient(pa, pb, pc, Vec3f(0.5, 0.5, 1)) < 0) std::swap(b, c);
            cells.insert(cells.end(), {a, b, c, 13});
        }
    }
};

std::vector<std::vector<int>> CellsOf(const CArray<PG3Cell_new>& cells) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < cells.GetSize(); ++i)
        out.push_back({cells[i].m_pNodeIndex[0], cells[i].m_pNodeIndex[1], cells[i].m_pNodeIndex[2],
                       cells[i].m_pNodeIndex[3]});
    return out;
}

TEST(ReadNoBoB8File, RecordSplitsReadToTheSameRightOrientedCells) {
    DataFolder data;
    const Fan fan;
    const std::string whole = data.Path("whole.noboiteb8"), split = data.Path("split.noboiteb8"),
                      last = data.Path("last.noboiteb8");
    // One mesh in three cuts: a single full record of each kind without remainder; 8 + 2 cells
    // with 5 + 5 + 3 points; and no full record, with everything in the last one.
    Write(whole, Noboite(fan.cells, fan.points, {10, 13}, true));
    Write(split, Noboite(fan.cells, fan.points, {8, 5}, true));
    Write(last, Noboite(fan.cells, fan.points, {0, 0}, true));
    CArray<PG3Cell_new> a, b, c;
    CArray<Vec3f> pa, pb, pc;
    ASSERT_TRUE(CDataProjectSolidTool::ReadNoBoB8File(CString::FromUtf8(whole), a, pa));
    ASSERT_TRUE(CDataProjectSolidTool::ReadNoBoB8File(CString::FromUtf8(split), b, pb));
    ASSERT_TRUE(CDataProjectSolidTool::ReadNoBoB8File(CString::FromUtf8(last), c, pc));
    ASSERT_EQ(a.GetSize(), 10);
    EXPECT_EQ(CellsOf(a), CellsOf(b));
    EXPECT_EQ(CellsOf(a), CellsOf(c));
    ASSERT_EQ(pa.GetSize(), 13);
    EXPECT_EQ(pb.GetSize(), 13);
    // File node 1 is index 0; the right-handed file order comes in as 0 2 1 3.
    EXPECT_EQ(CellsOf(a)[0],
              (std::vector<int>{fan.cells[0] - 1, fan.cells[2] - 1, fan.cells[1] - 1, 12}));
    for (int i = 0; i < a.GetSize(); ++i) {
        const int32_t* n = a[i].m_pNodeIndex;
        EXPECT_EQ(a[i].m_Type, 5);
        // A positive value in table order shows that exchanging the two nodes was done for each
        // cell, not just for the first one checked above.
        EXPECT_GT(TableVolume6(pa[n[0]], pa[n[1]], pa[n[2]], pa[n[3]]), 0) << i;
    }
}

TEST(ReadNoBoBFile, FourByteFieldsIntoASolid) {
    DataFolder data;
    const Fan fan;
    const std::string path = data.Path("r.noboiteb");
    // Both kinds leave a remainder here: 4 + 4 + 2 cells and 5 + 5 + 3 points.
    Write(path, Noboite(fan.cells, fan.points, {4, 5}, false));
    CSolidDataNew* raw = nullptr;
    ASSERT_TRUE(CDataProjectSolidTool::ReadNoBoBFile(CString::FromUtf8(path), raw));
    // The caller owns the solid. Wrapping it before the next ASSERT keeps a failure from leaking
    // it.
    SolidPtr solid(raw);
    ASSERT_EQ(solid->m_TetrahedralDataVector->size(), 10u);
    const auto& p = *solid->m_VertexDataVector;
    // A float widened, not the double 0.1.
    EXPECT_EQ(p[1].x, double(0.1f));
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        const int32_t* n = t.m_NodeIndex;
        EXPECT_GT(TableVolume6(p[n[0]], p[n[1]], p[n[2]], p[n[3]]), 0);
    }
    EXPECT_TRUE(solid->m_PrismDataVector->empty());
}

TEST(ReadNoBoB8File, RefusesMalformedFiles) {
    DataFolder data;
    const Fan fan;
    const std::vector<unsigned char> good = Noboite(fan.cells, fan.points, {8, 5}, true);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    // Nine bytes take away the final 4-byte mark and five bytes of the last coordinate.
    cases.push_back({"cut short", {good.begin(), good.end() - 9}});
    std::vector<unsigned char> badMark = good;
    badMark[0] ^= 8;  // the header's leading mark no longer its length
    cases.push_back({"leading mark", badMark});
    // Layout {8, 5} of wide fields: the header, a record of 8 cells (32 fields), one of 2,
    // then records of 5 points (15 fields). A record's trailing mark follows its fields.
    const size_t header = 4 + 17 * 8 + 4, cells8 = 4 + 32 * 8 + 4, cells2 = 4 + 8 * 8 + 4;
    // The offsets come to 140, 404 and 604; the cell and point marks are those of the first record
    // of their kind.
    const struct {
        const char* name;
        size_t at;
    } trailers[] = {{"header's trailing mark", header - 4},
                    {"cell record's trailing mark", header + cells8 - 4},
                    {"point record's trailing mark", header + cells8 + cells2 + 4 + 15 * 8}};
    for (const auto& t : trailers) {
        std::vector<unsigned char> bytes = good;
        // Flips one bit in the mark's low byte: 136 becomes 128 for the header, 256 becomes 264
        // for the cells and 120 becomes 112 for the points.
        bytes[t.at] ^= 8;
        cases.push_back({t.name, bytes});
    }
    std::vector<int> outside = fan.cells;
    // Entry 5 is the second node of the second cell, and 14 is one more than the number of points.
    outside[5] = 14;
    cases.push_back({"node out of range", Noboite(outside, fan.points, {8, 5}, true)});
    std::vector<unsigned char> fewer = good;
    // Field 5 of the header, behind the 4-byte mark, counts the full element records. It drops
    // from 1 to 0, so the record fields account for 2 cells while the header still states 10.
    fewer[4 + 8 * 5] = 0;  // no full element records: lengths no longer add up
    cases.push_back({"record count", fewer});
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        const std::string path = data.Path("bad.noboiteb8");
        Write(path, c.bytes);
        CArray<PG3Cell_new> cells;
        CArray<Vec3f> points;
        // Filled beforehand, so that finding the array empty proves the reader cleared it.
        cells.SetSize(2);
        EXPECT_FALSE(CDataProjectSolidTool::ReadNoBoB8File(CString::FromUtf8(path), cells, points))
            << c.name;
        EXPECT_TRUE(cells.IsEmpty()) << c.name;
        // A non-null start value that is not dereferenced: the check for null passes only if the
        // reader sets the pointer itself on failure.
        CSolidDataNew* solid = reinterpret_cast<CSolidDataNew*>(1);
        EXPECT_FALSE(CDataProjectSolidTool::ReadNoBoB8File(CString::FromUtf8(path), solid))
            << c.name;
        EXPECT_EQ(solid, nullptr) << c.name;
    }
    CArray<PG3Cell_new> cells;
    CArray<Vec3f> points;
    EXPECT_FALSE(CDataProjectSolidTool::ReadNoBoB8File(CString::FromUtf8(data.Path("missing")),
                                                       cells, points));
}

TEST(ReadNoBoFile, TextFormSharesTheParserAndIsRenumbered) {
    DataFolder data;
    const std::string path = data.Path("t.noboite");
    // The text behind the 17th header value has to be skipped; taking 5 and 6 for node numbers
    // would give another cell than the one expected.
    std::ofstream(path) << "1 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 extra numbers 5 6\n"
                           "1 2 3 4\n"
                           "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    CArray<PG3Cell_new> cells;
    CArray<Vec3f> points;
    ASSERT_TRUE(CDataProjectSolidTool::ReadNoBoFile(CString::FromUtf8(path), cells, points));
    ASSERT_EQ(cells.GetSize(), 1);
    EXPECT_EQ(CellsOf(cells)[0], (std::vector<int>{0, 2, 1, 3}));
    const int32_t* n = cells[0].m_pNodeIndex;
    EXPECT_GT(TableVolume6(points[n[0]], points[n[1]], points[n[2]], points[n[3]]), 0);
    // Node 9 is beyond the 4 points stated. The cell array still holds the first result, so this
    // also shows that a failed read empties it.
    std::ofstream(path) << "1 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n1 2 3 9\n";
    EXPECT_FALSE(CDataProjectSolidTool::ReadNoBoFile(CString::FromUtf8(path), cells, points));
    EXPECT_TRUE(cells.IsEmpty());
}

}  // namespace
