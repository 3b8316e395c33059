// NASTRAN volume-mesh decks: golden decks of small fixtures in both card forms, merged GRID
// cards across solids, the empty deck, and refusals that leave the old file in place.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "SolidFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/io/IoTestSupport.h"

namespace {

using solidfix::AddNode;
using solidfix::AddTet;
using solidfix::SolidPtr;

// Decks made with printf from the card formats: free-field cards in small fields, GRID cards
// (whose reals are wider than a small field) in the large-field form.
const char kTwoTetsFree[] = R"deck(BEGIN BULK
GRID*,1,0,0.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,2,0,0.00000000e+00,2.50000000e+00
*,0.00000000e+00,,,
GRID*,3,0,1.25000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,4,0,0.00000000e+00,0.00000000e+00
*,1.00000000e+00,,,
GRID*,5,0,0.00000000e+00,0.00000000e+00
*,-1.00000000e+03,,,
CTETRA,1,1,1,3,2,4,
CTETRA,2,2,3,2,1,5,
ENDDATA
)deck";

const char kTwoTetsLarge[] = R"deck(BEGIN BULK
GRID*   1                               0.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   2                               0.000000e+00    2.500000e+00    *       
*           0.000000e+00                                                
GRID*   3                               1.250000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   4                               0.000000e+00    0.000000e+00    *       
*           1.000000e+00                                                
GRID*   5                               0.000000e+00    0.000000e+00    *       
*          -1.000000e+03                                                
CTETRA* 1               1               1               3               *       
*       2               4               
CTETRA* 2               2               3               2               *       
*       1               5               
ENDDATA
)deck";

const char kMixedFree[] = R"deck(BEGIN BULK
GRID*,1,0,0.00000000e+00,1.00000000e+00
*,0.00000000e+00,,,
GRID*,2,0,1.00000000e+00,1.00000000e+00
*,0.00000000e+00,,,
GRID*,3,0,1.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,4,0,0.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,5,0,0.00000000e+00,1.00000000e+00
*,1.00000000e+00,,,
GRID*,6,0,1.00000000e+00,1.00000000e+00
*,1.00000000e+00,,,
GRID*,7,0,1.00000000e+00,0.00000000e+00
*,1.00000000e+00,,,
GRID*,8,0,0.00000000e+00,0.00000000e+00
*,1.00000000e+00,,,
GRID*,9,0,2.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,10,0,2.00000000e+00,1.00000000e+00
*,0.00000000e+00,,,
GRID*,11,0,3.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,12,0,2.00000000e+00,0.00000000e+00
*,1.00000000e+00,,,
GRID*,13,0,2.00000000e+00,1.00000000e+00
*,1.00000000e+00,,,
GRID*,14,0,3.00000000e+00,0.00000000e+00
*,1.00000000e+00,,,
GRID*,15,0,4.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,16,0,4.00000000e+00,1.00000000e+00
*,0.00000000e+00,,,
GRID*,17,0,5.00000000e+00,1.00000000e+00
*,0.00000000e+00,,,
GRID*,18,0,5.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,19,0,4.50000000e+00,5.00000000e-01
*,1.00000000e+00,,,
GRID*,20,0,6.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,21,0,6.00000000e+00,1.00000000e+00
*,0.00000000e+00,,,
GRID*,22,0,7.00000000e+00,0.00000000e+00
*,0.00000000e+00,,,
GRID*,23,0,6.00000000e+00,0.00000000e+00
*,1.00000000e+00,,,
GRID*,24,0,6.00000000e+00,0.00000000e+00
*,-1.00000000e+00,,,
CHEXA,1,1,8,5,6,7,4,1
,2,3,
CPENTA,2,1,9,11,10,12,14,13,
CPYRAM,3,1,15,18,17,16,19,
CTETRA,4,1,20,22,21,23,
CTETRA,5,3,23,21,22,20,
CTETRA,6,3,22,21,23,24,
ENDDATA
)deck";

const char kMixedLarge[] = R"deck(BEGIN BULK
GRID*   1                               0.000000e+00    1.000000e+00    *       
*           0.000000e+00                                                
GRID*   2                               1.000000e+00    1.000000e+00    *       
*           0.000000e+00                                                
GRID*   3                               1.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   4                               0.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   5                               0.000000e+00    1.000000e+00    *       
*           1.000000e+00                                                
GRID*   6                               1.000000e+00    1.000000e+00    *       
*           1.000000e+00                                                
GRID*   7                               1.000000e+00    0.000000e+00    *       
*           1.000000e+00                                                
GRID*   8                               0.000000e+00    0.000000e+00    *       
*           1.000000e+00                                                
GRID*   9                               2.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   10                              2.000000e+00    1.000000e+00    *       
*           0.000000e+00                                                
GRID*   11                              3.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   12                              2.000000e+00    0.000000e+00    *       
*           1.000000e+00                                                
GRID*   13                              2.000000e+00    1.000000e+00    *       
*           1.000000e+00                                                
GRID*   14                              3.000000e+00    0.000000e+00    *       
*           1.000000e+00                                                
GRID*   15                              4.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   16                              4.000000e+00    1.000000e+00    *       
*           0.000000e+00                                                
GRID*   17                              5.000000e+00    1.000000e+00    *       
*           0.000000e+00                                                
GRID*   18                              5.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   19                              4.500000e+00    5.000000e-01    *       
*           1.000000e+00                                                
GRID*   20                              6.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   21                              6.000000e+00    1.000000e+00    *       
*           0.000000e+00                                                
GRID*   22                              7.000000e+00    0.000000e+00    *       
*           0.000000e+00                                                
GRID*   23                              6.000000e+00    0.000000e+00    *       
*           1.000000e+00                                                
GRID*   24                              6.000000e+00    0.000000e+00    *       
*          -1.000000e+00                                                
CHEXA*  1               1               8               5               *       
*       6               7               4               1               *       
*       2               3               
CPENTA* 2               1               9               11              *       
*       10              12              14              13              
CPYRAM* 3               1               15              18              *       
*       17              16              19              
CTETRA* 4               1               20              22              *       
*       21              23              
CTETRA* 5               3               23              21              *       
*       22              20              
CTETRA* 6               3               22              21              *       
*       23              24              
ENDDATA
)deck";

Vec3f Shifted(const Vec3f& p, double dx) { return Vec3f(p.x + dx, p.y, p.z); }

// Two tetrahedra of two solids sharing a face; the second solid's copy of one shared node is
// 5e-5 off, within the merge distance, and its fourth node lies far below.
struct TwoTets {
    SolidPtr a, b;
    CArray<CSolidDataNew*> solids;
    TwoTets() {
        for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(0, 2.5, 0), Vec3f(1.25, 0, 0), Vec3f(0, 0, 1)})
            AddNode(a.get(), p);
        AddTet(a.get(), {0, 1, 2, 3});
        for (const Vec3f& p :
             {Vec3f(1.25005, 0, 0), Vec3f(0, 0, 0), Vec3f(0, 2.5, 0), Vec3f(0, 0, -1000)})
            AddNode(b.get(), p);
        AddTet(b.get(), {0, 1, 2, 3});
        solids.Add(a.get());
        solids.Add(b.get());
    }
};

// One cell of each kind in the first solid, its nodes in an order unlike the cells' (the
// hexahedron's reversed) and its cells added tetrahedron first; a null entry; a third solid of
// two tetrahedra on the first solid's tetrahedron nodes (listed in reverse) and a node of its
// own.
struct MixedKinds {
    SolidPtr a, c;
    CArray<CSolidDataNew*> solids;
    MixedKinds() {
        const auto hex = solidfix::ReferenceHexahedron();
        for (int k = 7; k >= 0; --k) AddNode(a.get(), hex[k]);
        for (const Vec3f& p : solidfix::ReferencePrism()) AddNode(a.get(), Shifted(p, 2));
        for (const Vec3f& p : solidfix::ReferencePyramid()) AddNode(a.get(), Shifted(p, 4));
        for (const Vec3f& p : solidfix::ReferenceTetrahedron()) AddNode(a.get(), Shifted(p, 6));
        AddTet(a.get(), {19, 20, 21, 22});
        solidfix::AddPyramid(a.get(), {14, 15, 16, 17, 18});
        solidfix::AddPrism(a.get(), {8, 9, 10, 11, 12, 13});
        solidfix::AddHex(a.get(), {7, 6, 5, 4, 3, 2, 1, 0});
        const auto tet = solidfix::ReferenceTetrahedron();
        for (int k = 3; k >= 0; --k) AddNode(c.get(), Shifted(tet[k], 6));
        AddNode(c.get(), Vec3f(6, 0, -1));
        AddTet(c.get(), {0, 1, 2, 3});
        AddTet(c.get(), {1, 0, 2, 4});
        solids.Add(a.get());
        solids.Add(nullptr);
        solids.Add(c.get());
    }
};

using Writer = bool (CSolidDataNewImplement::*)(CString, CArray<CSolidDataNew*>&);
struct Form {
    const char* name;
    Writer write;
};
const Form kForms[] = {{"free-field", &CSolidDataNewImplement::WriteNastranFile},
                       {"large-field", &CSolidDataNewImplement::WriteNastranFile2013}};

std::string Written(const Form& form, CArray<CSolidDataNew*>& solids) {
    iotest::TempDir dir;
    CSolidDataNewImplement tool;
    EXPECT_TRUE((tool.*form.write)(dir.Wide("deck.nas"), solids)) << form.name;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"deck.nas"}) << form.name;
    return iotest::ReadBytes(dir.Path("deck.nas"));
}

TEST(NastranVolume, SharedFaceGivesOneGridPerPoint) {
    TwoTets fixture;
    EXPECT_EQ(Written(kForms[0], fixture.solids), kTwoTetsFree);
    EXPECT_EQ(Written(kForms[1], fixture.solids), kTwoTetsLarge);
}

TEST(NastranVolume, KindsInCardOrderWithPropertyByPosition) {
    MixedKinds fixture;
    EXPECT_EQ(Written(kForms[0], fixture.solids), kMixedFree);
    EXPECT_EQ(Written(kForms[1], fixture.solids), kMixedLarge);
}

TEST(NastranVolume, ProgressCountsNodesTwiceAndCellsOfDomainsOnce) {
    HostViewScope host;
    TwoTets fixture;
    fixture.b->m_DomainCode = -200;  // no domain kind: its cell is written but not counted
    Written(kForms[0], fixture.solids);
    // Range 2 x 8 nodes + 1 cell = 17; 8 node steps and 2 cell steps reach 58 percent.
    std::string trace;
    for (const auto& m : host.view.Messages())
        trace += m.message == hostview::MSG_PROGRESS_START  ? 'S'
                 : m.message == hostview::MSG_PROGRESS_STEP ? '.'
                 : m.message == hostview::MSG_PROGRESS_END  ? 'E'
                                                            : '?';
    EXPECT_EQ(trace, "S" + std::string(58, '.') + "E");
    EXPECT_EQ(host.view.Messages().front().text.Left(8), CString(L"NASTRAN "));
}

TEST(NastranVolume, EmptyArrayGivesBulkAndEnd) {
    CArray<CSolidDataNew*> none;
    for (const Form& form : kForms) EXPECT_EQ(Written(form, none), "BEGIN BULK\nENDDATA\n");
    SolidPtr empty;  // no nodes, no cells
    none.Add(empty.get());
    none.Add(nullptr);
    for (const Form& form : kForms) EXPECT_EQ(Written(form, none), "BEGIN BULK\nENDDATA\n");
}

TEST(NastranVolume, RefusalsKeepTheOldFile) {
    struct Case {
        const char* what;
        void (*spoil)(TwoTets&);
    };
    const Case cases[] = {
        {"node outside the solid",
         [](TwoTets& f) { (*f.b->m_TetrahedralDataVector)[0].m_NodeIndex[3] = 4; }},
        {"negative node",
         [](TwoTets& f) { (*f.a->m_TetrahedralDataVector)[0].m_NodeIndex[0] = -1; }},
        {"coordinate not finite",
         [](TwoTets& f) {
             (*f.b->m_VertexDataVector)[3].z = std::numeric_limits<double>::quiet_NaN();
         }},
    };
    for (const Case& c : cases)
        for (const Form& form : kForms) {
            TwoTets fixture;
            c.spoil(fixture);
            iotest::TempDir dir;
            iotest::WriteBytes(dir.Path("deck.nas"), "old deck");
            CSolidDataNewImplement tool;
            EXPECT_FALSE((tool.*form.write)(dir.Wide("deck.nas"), fixture.solids))
                << c.what << ", " << form.name;
            EXPECT_EQ(iotest::ReadBytes(dir.Path("deck.nas")), "old deck") << c.what;
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"deck.nas"}) << c.what;
        }
}

TEST(NastranVolume, UnwritablePathFails) {
    TwoTets fixture;
    iotest::TempDir dir;
    CSolidDataNewImplement tool;
    for (const Form& form : kForms) {
        EXPECT_FALSE((tool.*form.write)(dir.Wide("missing/deck.nas"), fixture.solids)) << form.name;
        EXPECT_FALSE((tool.*form.write)(CString(), fixture.solids)) << form.name;
    }
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(NastranVolume, NumbersIgnoreTheProcessLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    TwoTets fixture;
    const std::string free = Written(kForms[0], fixture.solids);
    const std::string large = Written(kForms[1], fixture.solids);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(free, kTwoTetsFree);
    EXPECT_EQ(large, kTwoTetsLarge);
}

}  // namespace
