// Part solids, rotations, cell storage and the coil split.
#include <cmath>

#include "HeaterFixture.h"

namespace {

using heaterfix::Parts;

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const Vec3f& got, const Vec3f& want) {
    EXPECT_NEAR(got.x, want.x, 1e-12);
    EXPECT_NEAR(got.y, want.y, 1e-12);
    EXPECT_NEAR(got.z, want.z, 1e-12);
}

TEST(HeatCoilPartSolids, EachKindGetsItsSolidsWithTheirCodesAndFreshStorage) {
    const struct {
        int kind;
        std::vector<int> codes;
    } cases[] = {{0, {}}, {1, {-1, 0, 201}}, {2, {-1, 0, 201, 2}}, {3, {-1, 0, 201, 4}}};
    for (const auto& c : cases) {
        Parts parts(c.kind);
        ASSERT_EQ(parts.solids.GetSize(), static_cast<int>(c.codes.size())) << "kind " << c.kind;
        for (int i = 0; i < parts.solids.GetSize(); ++i) {
            EXPECT_EQ(parts[i]->m_DomainCode, c.codes[static_cast<size_t>(i)]) << "kind " << c.kind;
            EXPECT_TRUE(heaterfix::IsFresh(parts[i])) << "kind " << c.kind << " solid " << i;
        }
    }
}

TEST(HeatCoilPartSolids, BuildersRefuseAnArrayThatIsNotFreshAndChangeNothing) {
    HostViewScope host;
    // Each case spoils a fresh array and later puts it right for freeing.
    const struct {
        const char* name;
        void (*spoil)(CArray<CSolidDataNew*>&, CSolidDataNew*&);
        void (*mend)(CArray<CSolidDataNew*>&, CSolidDataNew*&);
    } cases[] = {
        {"three more solids",
         [](CArray<CSolidDataNew*>& a, CSolidDataNew*&) {
             HeatCoilMeshGUI().GetInitialHeatCoilSolid(a, 1);
         },
         [](CArray<CSolidDataNew*>&, CSolidDataNew*&) {}},
        {"a used solid", [](CArray<CSolidDataNew*>& a, CSolidDataNew*&) { a[1]->m_PrismCount = 1; },
         [](CArray<CSolidDataNew*>& a, CSolidDataNew*&) { a[1]->m_PrismCount = 0; }},
        {"a null entry",
         [](CArray<CSolidDataNew*>& a, CSolidDataNew*& kept) { kept = a[2], a[2] = nullptr; },
         [](CArray<CSolidDataNew*>& a, CSolidDataNew*& kept) { a[2] = kept; }},
        {"one solid twice",
         [](CArray<CSolidDataNew*>& a, CSolidDataNew*& kept) { kept = a[2], a[2] = a[0]; },
         [](CArray<CSolidDataNew*>& a, CSolidDataNew*& kept) { a[2] = kept; }},
    };
    for (int kind : {1, 2}) {
        for (const auto& c : cases) {
            Parts parts(kind);
            CSolidDataNew* kept = nullptr;
            c.spoil(parts.solids, kept);
            host.view.Clear();
            const bool built = kind == 1
                                   ? heaterfix::TubeArgs().Build(parts.solids)
                                   : heaterfix::BuildCoil(parts.solids, heaterfix::CoilArgs());
            EXPECT_FALSE(built) << c.name << ", kind " << kind;
            const std::vector<std::string> lines = heaterfix::LogLines(host.view);
            ASSERT_EQ(lines.size(), 1u) << c.name << ", kind " << kind;
            EXPECT_NE(lines[0].find("solid"), std::string::npos) << lines[0];
            c.mend(parts.solids, kept);
            for (int i = 0; i < parts.solids.GetSize(); ++i)
                EXPECT_TRUE(heaterfix::IsFresh(parts[i]))
                    << c.name << ", kind " << kind << ", solid " << i;
        }
    }
}

TEST(HeatCoilRotations, MembersTurnPointsAboutLinesAndComposeInOrder) {
    HeatCoilMeshGUI tool;
    double m[4][4];
    // A quarter turn about z through the origin, then through (1, 0, 0).
    tool.GetRotateMatricesByArbitraryAxis(Vec3f(0, 0, 0), Vec3f(0, 0, 1), kPi / 2, m);
    ExpectNear(tool.RotateVertexByArbitraryAxis(Vec3f(1, 0, 0), m), Vec3f(0, 1, 0));
    tool.GetRotateMatricesByArbitraryAxis(Vec3f(1, 0, 0), Vec3f(0, 0, 5), kPi / 2, m);
    ExpectNear(tool.RotateVertexByArbitraryAxis(Vec3f(1, 0, 0), m), Vec3f(1, 0, 0));
    ExpectNear(tool.RotateVertexByArbitraryAxis(Vec3f(2, 0, 0), m), Vec3f(1, 1, 0));
    // z first, then x: (1, 0, 0) -> (0, 1, 0) -> (0, 0, 1).
    tool.GetMultiRotateMatricesByArbitraryAxis(Vec3f(0, 0, 0), {Vec3f(0, 0, 1), Vec3f(1, 0, 0)},
                                               {kPi / 2, kPi / 2}, m);
    ExpectNear(tool.RotateVertexByArbitraryAxis(Vec3f(1, 0, 0), m), Vec3f(0, 0, 1));
    // The same two matrices combined by hand, and applied to a whole solid.
    double a[4][4], b[4][4], c[4][4];
    tool.GetRotateMatricesByArbitraryAxis(Vec3f(0, 0, 0), Vec3f(0, 0, 1), kPi / 2, a);
    tool.GetRotateMatricesByArbitraryAxis(Vec3f(0, 0, 0), Vec3f(1, 0, 0), kPi / 2, b);
    double* rowsA[4] = {a[0], a[1], a[2], a[3]};
    double* rowsB[4] = {b[0], b[1], b[2], b[3]};
    tool.CombinAllRotateMatricesByArbitraryAxis({rowsA, rowsB}, c);
    heaterfix::Solid s(InitialSolidDataNew(0));
    *s.s->m_VertexDataVector = {Vec3f(1, 0, 0), Vec3f(0, 0, 2)};
    tool.SolidVertexRotateByArbitraryAxis(c, s.s);
    ExpectNear((*s.s->m_VertexDataVector)[0], Vec3f(0, 0, 1));
    ExpectNear((*s.s->m_VertexDataVector)[1], Vec3f(0, -2, 0));
}

TEST(HeatCoilCellStorage, SavingAtTheLastEntryGrowsTheVectorByTheStep) {
    Parts parts(1);
    CSolidDataNew* s = parts[0];
    s->m_HexahedralCount = 999;
    int hex[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    HeatCoilMeshGUI().SaveCellToSolid(hex, HeatCoilMeshGUI::kHexahedron, s, 1000);
    EXPECT_EQ(s->m_HexahedralCount, 1000);
    ASSERT_EQ(s->m_HexahedralDataVector->size(), 2000u);
    const int32_t* stored = (*s->m_HexahedralDataVector)[999].m_NodeIndex;
    EXPECT_EQ(std::vector<int>(stored, stored + 8), std::vector<int>(hex, hex + 8));
    // A pyramid keeps its own node array; an unknown kind stores nothing.
    int pyramid[5] = {4, 3, 2, 1, 0};
    HeatCoilMeshGUI().SaveCellToSolid(pyramid, HeatCoilMeshGUI::kPyramid, s, 1000);
    EXPECT_EQ((*s->m_PyramidDataVector)[0].GetNodeIndices()[4], 0);
    HeatCoilMeshGUI().SaveCellToSolid(pyramid, 5, s, 1000);
    EXPECT_EQ(s->m_PyramidCount + s->m_PrismCount + s->m_TetrahedralCount, 1);
}

TEST(HeatCoilCellStorage, ReverseCellFollowsTheSettledOrdersAndUndoesItself) {
    const struct {
        int kind;
        std::vector<int> reversed;
    } cases[] = {{1, {0, 3, 2, 1, 4, 7, 6, 5}},
                 {2, {0, 2, 1, 3, 5, 4}},
                 {3, {0, 2, 1, 3}},
                 {4, {0, 3, 2, 1, 4}},
                 {5, {0, 1, 2, 3, 4, 5, 6, 7}}};
    for (const auto& c : cases) {
        int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        HeatCoilMeshGUI().ReverseCell(nodes, c.kind);
        EXPECT_EQ(std::vector<int>(nodes, nodes + c.reversed.size()), c.reversed) << c.kind;
        HeatCoilMeshGUI().ReverseCell(nodes, c.kind);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(nodes[i], i) << c.kind;
    }
}

TEST(HeatCoilSplit, EachSolidKeepsTheNodesItsCellsUseInOrderOfFirstUse) {
    heaterfix::Solid whole(InitialSolidDataNew(201));
    heaterfix::Solid part(InitialSolidDataNew(2));
    for (int i = 0; i < 10; ++i) whole.s->m_VertexDataVector->push_back(Vec3f(i, 0, 0));
    whole.s->m_VertexDataVectorCount = 10;
    // The whole solid's tetrahedron uses 0 1 2 3; the part's uses 7 3 9 8.
    CTetrahedralDataNew t;
    std::copy_n(std::vector<int>{0, 1, 2, 3}.data(), 4, t.m_NodeIndex);
    whole.s->m_TetrahedralDataVector->push_back(t);
    std::copy_n(std::vector<int>{7, 3, 9, 8}.data(), 4, t.m_NodeIndex);
    part.s->m_TetrahedralDataVector->push_back(t);
    whole.s->m_TetrahedralCount = part.s->m_TetrahedralCount = 1;
    HeatCoilMeshGUI().SplitCoilSolid(whole.s, part.s);

    const int32_t* p = (*part.s->m_TetrahedralDataVector)[0].m_NodeIndex;
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(*part.s->m_VertexDataVector,
              (std::vector<Vec3f>{Vec3f(7, 0, 0), Vec3f(3, 0, 0), Vec3f(9, 0, 0), Vec3f(8, 0, 0)}));
    EXPECT_EQ(part.s->m_VertexDataVectorCount, 4);
    // Nodes 7, 8, 9 and the unused 4..6 leave the whole solid; node 3 stays in both.
    EXPECT_EQ(whole.s->m_VertexDataVectorCount, 4);
    EXPECT_EQ(whole.s->m_VertexDataVector->size(), 4u);
    EXPECT_EQ((*whole.s->m_VertexDataVector)[3], Vec3f(3, 0, 0));
}

TEST(HeatCoilSplit, ACellNamingAMissingNodeIsRefusedWithNothingChanged) {
    HostViewScope host;
    heaterfix::Solid whole(InitialSolidDataNew(201));
    heaterfix::Solid part(InitialSolidDataNew(2));
    whole.s->m_VertexDataVector->assign(4, Vec3f());
    whole.s->m_VertexDataVectorCount = 4;
    CTetrahedralDataNew t;
    std::copy_n(std::vector<int>{0, 1, 2, 7}.data(), 4, t.m_NodeIndex);
    part.s->m_TetrahedralDataVector->push_back(t);
    part.s->m_TetrahedralCount = 1;
    HeatCoilMeshGUI().SplitCoilSolid(whole.s, part.s);
    EXPECT_EQ(whole.s->m_VertexDataVector->size(), 4u);
    EXPECT_EQ((*part.s->m_TetrahedralDataVector)[0].m_NodeIndex[3], 7);
    EXPECT_EQ(heaterfix::LogLines(host.view).size(), 1u);
}

}  // namespace
