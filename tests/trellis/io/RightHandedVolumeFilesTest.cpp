// Public volume files number their cells right-handed: a cube meshed with hexahedra, prisms,
// pyramids and tetrahedra (positive by the cell tables) is written as GMF and NASTRAN, and the
// files' own numbers are checked by signed volumes computed here from the right-handed
// definition; the GMF file read back gives cells positive by the tables' face rows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "lumivex/PG3Data.h"
#include "trellis/DataFileImplement.h"
#include "trellis/GmfVolumeFile.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/solid/SolidFixtures.h"

namespace {

using Cell = std::vector<int>;  // node numbers, 0-based unless said
using Points = std::vector<Vec3f>;

double Det(const Vec3f& a, const Vec3f& b, const Vec3f& c) { return a.cross(b).dot(c); }

// Right-handed signed volumes: a tetrahedron is positive when ((p1 - p0) x (p2 - p0)) .
// (p3 - p0) > 0; the other kinds as sums of such tetrahedra.
double Tet(const Points& p, const Cell& c, int a, int b, int d, int e) {
    const Vec3f& o = p[c[a]];
    return Det(p[c[b]] - o, p[c[d]] - o, p[c[e]] - o) / 6;
}
double RightHandedVolume(const Points& p, const Cell& c) {
    switch (c.size()) {
        case 4:
            return Tet(p, c, 0, 1, 2, 3);
        case 5:
            return Tet(p, c, 0, 1, 2, 4) + Tet(p, c, 0, 2, 3, 4);
        case 6:
            return Tet(p, c, 0, 1, 2, 3) + Tet(p, c, 1, 2, 3, 4) + Tet(p, c, 2, 3, 4, 5);
        default: {
            const Cell a = {c[0], c[1], c[2], c[4], c[5], c[6]};
            const Cell b = {c[0], c[2], c[3], c[4], c[6], c[7]};
            return RightHandedVolume(p, a) + RightHandedVolume(p, b);
        }
    }
}

// Volume by the tables' face rows (divergence theorem): positive when every row runs
// counter-clockwise seen from outside, the tables' definition of a positive cell.
double TableVolume(const Points& p, const int32_t* n, int count) {
    std::vector<std::vector<int>> rows;
    auto add = [&](const int* row, int size) { rows.emplace_back(row, row + size); };
    for (int f = 0; f < (count == 4 ? 4 : count == 8 ? 6 : 5); ++f) {
        if (count == 4) add(PG3Data::m_TETFaceIndex[f], 3);
        if (count == 5) add(PG3Data::m_PyramidFaceIndex[f], PG3Data::m_PyramidFaceNum[f]);
        if (count == 6) add(PG3Data::m_PrisamFaceIndex[f], PG3Data::m_PrismFaceNum[f]);
        if (count == 8) add(PG3Data::m_HexFaceIndex[f], 4);
    }
    double v = 0;
    for (const auto& row : rows)
        for (size_t k = 1; k + 1 < row.size(); ++k)
            v += Det(p[n[row[0]]], p[n[row[k]]], p[n[row[k + 1]]]) / 6;
    return v;
}

// The cube [0, 2]^3 of eight unit boxes: one hexahedron, two prisms, six pyramids around the
// box centre, six tetrahedra (Kuhn's split), and four hexahedra above them; every cell built
// positive by the tables (reference cells moved by rotations, tetrahedra turned by the tables'
// rule).
struct MixedCube {
    solidfix::SolidPtr solid;
    std::map<std::array<double, 3>, int> numbers;

    int Node(const Vec3f& p) {
        auto [it, inserted] = numbers.try_emplace({p.x, p.y, p.z}, 0);
        if (inserted) it->second = solidfix::AddNode(solid.get(), p);
        return it->second;
    }
    template <size_t N>
    std::array<int, N> Nodes(const Points& ref, const std::function<Vec3f(const Vec3f&)>& move) {
        std::array<int, N> n;
        for (size_t k = 0; k < N; ++k) n[k] = Node(move(ref[k]));
        return n;
    }

    MixedCube() {
        using solidfix::ReferenceHexahedron;
        auto shift = [](double x, double y, double z) {
            return [=](const Vec3f& p) { return p + Vec3f(x, y, z); };
        };
        solidfix::AddHex(solid.get(), Nodes<8>(ReferenceHexahedron(), shift(0, 0, 0)));
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                solidfix::AddHex(solid.get(), Nodes<8>(ReferenceHexahedron(), shift(i, j, 1)));
        // Two prisms: the reference and its half-turn about the box's vertical axis.
        const Points prism = solidfix::ReferencePrism();
        solidfix::AddPrism(solid.get(), Nodes<6>(prism, shift(1, 0, 0)));
        solidfix::AddPrism(solid.get(), Nodes<6>(prism, [](const Vec3f& p) {
                               return Vec3f(2 - p.x, 1 - p.y, p.z);
                           }));
        // Six pyramids: the reference, flattened to reach the centre, turned onto each side.
        const std::vector<std::function<Vec3f(const Vec3f&)>> turns = {
            [](const Vec3f& q) { return q; },
            [](const Vec3f& q) { return Vec3f(q.x, -q.z, q.y); },
            [](const Vec3f& q) { return Vec3f(q.x, -q.y, -q.z); },
            [](const Vec3f& q) { return Vec3f(q.x, q.z, -q.y); },
            [](const Vec3f& q) { return Vec3f(q.z, q.y, -q.x); },
            [](const Vec3f& q) { return Vec3f(-q.z, q.y, q.x); }};
        for (const auto& turn : turns)
            solidfix::AddPyramid(solid.get(),
                                 Nodes<5>(solidfix::ReferencePyramid(), [&](const Vec3f& p) {
                                     const Vec3f q(p.x - 0.5, p.y - 0.5, 0.5 * p.z - 0.5);
                                     return turn(q) + Vec3f(0.5, 1.5, 0.5);
                                 }));
        // Six tetrahedra along the diagonal of the last box.
        const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (const auto& perm : perms) {
            Vec3f p[4] = {Vec3f(0, 0, 0), Vec3f(0, 0, 0), Vec3f(0, 0, 0), Vec3f(1, 1, 1)};
            p[1][perm[0]] = 1;
            p[2] = p[1];
            p[2][perm[1]] = 1;
            if (Det(p[1] - p[0], p[2] - p[0], p[3] - p[0]) > 0) std::swap(p[1], p[2]);
            std::array<int, 4> n;
            for (int k = 0; k < 4; ++k) n[k] = Node(p[k] + Vec3f(1, 1, 0));
            solidfix::AddTet(solid.get(), n);
        }
    }
};

// Every cell of the solid positive by the tables, and the cube's volume.
void ExpectPositiveByTables(const CSolidDataNew& s, size_t cells) {
    const Points& p = *s.m_VertexDataVector;
    double total = 0;
    size_t seen = 0;
    auto check = [&](const auto* vector, int count) {
        for (const auto& cell : *vector) {
            const double v = TableVolume(p, cell.GetNodeIndices(), count);
            EXPECT_GT(v, 0) << "cell of " << count << " nodes";
            total += v;
            ++seen;
        }
    };
    check(s.m_TetrahedralDataVector, 4);
    check(s.m_PyramidDataVector, 5);
    check(s.m_PrismDataVector, 6);
    check(s.m_HexahedralDataVector, 8);
    EXPECT_EQ(seen, cells);
    EXPECT_NEAR(total, 8.0, 1e-9);
}

// The points and cells of a GMF text file, as the file numbers them.
void ParseGmf(const std::string& text, Points& points, std::vector<Cell>& cells) {
    std::istringstream in(text);
    const std::map<std::string, int> kinds = {
        {"Tetrahedra", 4}, {"Pyramids", 5}, {"Prisms", 6}, {"Hexahedra", 8}};
    std::string word;
    while (in >> word) {
        if (word == "Vertices") {
            int count, ref;
            in >> count;
            for (int i = 0; i < count; ++i) {
                double x, y, z;
                in >> x >> y >> z >> ref;
                points.emplace_back(x, y, z);
            }
        } else if (kinds.count(word)) {
            int count, ref;
            in >> count;
            for (int i = 0; i < count; ++i) {
                Cell c(static_cast<size_t>(kinds.at(word)));
                for (int& n : c) in >> n, --n;
                in >> ref;
                cells.push_back(c);
            }
        }
    }
}

// The points and cells of a free-field NASTRAN deck, GRID ids and cell corners 0-based.
void ParseNastran(const std::string& text, Points& points, std::vector<Cell>& cells) {
    std::vector<std::string> cards;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '*')
            cards.back() += line.substr(1);
        else if (!line.empty() && line[0] == ',')
            cards.back() += line;
        else
            cards.push_back(line);
    }
    for (const std::string& card : cards) {
        std::vector<std::string> f;
        std::stringstream fields(card);
        for (std::string s; std::getline(fields, s, ',');) f.push_back(s);
        if (f[0] == "GRID*") {
            ASSERT_EQ(std::stoul(f[1]), points.size() + 1);
            points.emplace_back(std::stod(f[3]), std::stod(f[4]), std::stod(f[5]));
        } else if (f[0] == "CTETRA" || f[0] == "CPYRAM" || f[0] == "CPENTA" || f[0] == "CHEXA") {
            Cell c;
            for (size_t k = 3; k < f.size(); ++k)
                if (!f[k].empty()) c.push_back(std::stoi(f[k]) - 1);
            cells.push_back(c);
        }
    }
}

void ExpectRightHanded(const Points& points, const std::vector<Cell>& cells, size_t count) {
    ASSERT_EQ(cells.size(), count);
    double total = 0;
    for (const Cell& c : cells) {
        const double v = RightHandedVolume(points, c);
        EXPECT_GT(v, 0) << "cell of " << c.size() << " nodes";
        total += v;
    }
    EXPECT_NEAR(total, 8.0, 1e-9);
}

constexpr size_t kCells = 5 + 2 + 6 + 6;

TEST(RightHandedVolumeFiles, GmfAndNastranCellsArePositiveByTheirOwnNumbers) {
    MixedCube cube;
    ExpectPositiveByTables(*cube.solid.get(), kCells);
    iotest::TempDir dir;
    ASSERT_TRUE(trellis::WriteGmfVolume(*cube.solid.get(), dir.Wide("cube.mesh")));
    CArray<CSolidDataNew*> solids;
    solids.Add(cube.solid.get());
    ASSERT_TRUE(CSolidDataNewImplement().WriteNastranFile(dir.Wide("cube.bdf"), solids));

    Points points;
    std::vector<Cell> cells;
    ParseGmf(iotest::ReadBytes(dir.Path("cube.mesh")), points, cells);
    SCOPED_TRACE("GMF");
    ExpectRightHanded(points, cells, kCells);

    Points grids;
    std::vector<Cell> cards;
    ParseNastran(iotest::ReadBytes(dir.Path("cube.bdf")), grids, cards);
    SCOPED_TRACE("NASTRAN");
    ExpectRightHanded(grids, cards, kCells);
}

TEST(RightHandedVolumeFiles, GmfFilesReadBackPositiveByTheTables) {
    MixedCube cube;
    iotest::TempDir dir;
    ASSERT_TRUE(trellis::WriteGmfVolume(*cube.solid.get(), dir.Wide("cube.mesh")));
    ASSERT_TRUE(trellis::WriteGmfVolume(*cube.solid.get(), dir.Wide("cube.meshb")));
    CDataFileImplement tool;
    const std::pair<const char*, CSolidDataNew* (CDataFileImplement::*)(CString)> reads[] = {
        {"cube.mesh", &CDataFileImplement::ReadMeshFile_Solid},
        {"cube.mesh", &CDataFileImplement::ReadMeshFile_b_Solid},
        {"cube.meshb", &CDataFileImplement::ReadMeshFile_b_Solid}};
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        solidfix::SolidPtr back((tool.*read)(dir.Wide(name)));
        ASSERT_NE(back.get(), nullptr);
        ExpectPositiveByTables(*back.get(), kCells);
        // The same node order as written: a round trip changes nothing.
        EXPECT_EQ(*back->m_VertexDataVector, *cube.solid->m_VertexDataVector);
    }
}

TEST(RightHandedVolumeFiles, GmfWriterRefusesACellOutsideTheSolid) {
    MixedCube cube;
    (*cube.solid->m_PrismDataVector)[1].m_NodeIndex[4] =
        static_cast<int32_t>(cube.solid->m_VertexDataVector->size());
    iotest::TempDir dir;
    EXPECT_FALSE(trellis::WriteGmfVolume(*cube.solid.get(), dir.Wide("cube.mesh")));
    EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
