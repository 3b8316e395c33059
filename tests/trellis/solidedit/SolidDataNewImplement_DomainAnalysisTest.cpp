// Domain questions over arrays of solids, regions one cell thick, and the two array orders.
#include <gtest/gtest.h>

#include <vector>

#include "ExtractionFixtures.h"
#include "corvane/SurfaceData.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace extractfix;

// A box of nx x ny x nz unit cubes, each cut into six tetrahedra around its main diagonal,
// relation built.
CSolidDataNew* TetBox(int nx, int ny, int nz) {
    // The caller owns the returned solid and must delete it or hand it to a SolidPtr.
    CSolidDataNew* s = InitialSolidDataNew(-1);
    Lattice l(s, nx, ny, nz);
    // Each row is an order in which to step along the three axes from a cube's low corner to the
    // opposite one. All six tetrahedra therefore share that diagonal, and because it runs the same
    // way in every cube, the triangles on touching cube faces match.
    const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                for (const auto& path : paths) {
                    int at[3] = {i, j, k};
                    int v[4];
                    v[0] = l.Node(at[0], at[1], at[2]);
                    // For the path {1, 0, 2} in the first cube the nodes are (0,0,0), (0,1,0),
                    // (1,1,0) and (1,1,1).
                    for (int step = 0; step < 3; ++step) {
                        ++at[path[step]];
                        v[step + 1] = l.Node(at[0], at[1], at[2]);
                    }
                    // Three of the six axis orders are odd permutations and give the opposite
                    // volume sign, so the corners go through AddPositiveTet rather than AddTet.
                    AddPositiveTet(s, v[0], v[1], v[2], v[3]);
                }
    CSolidDataNewImplement().BuildRelation_New(s, false);
    return s;
}

// A unit cube of the given domain code with its lower corner at `at`.
CSolidDataNew* Cube(int code, const Vec3f& at) {
    // No relation is built here, unlike in TetBox; the caller owns the solid.
    CSolidDataNew* s = InitialSolidDataNew(code);
    Lattice l(s, 1, 1, 1);
    for (Vec3f& p : *s->m_VertexDataVector) p = p + at;
    AddHex(s, l.Cell(0, 0, 0));
    return s;
}

std::vector<int> Codes(CArray<CSolidDataNew*>& solids) {
    std::vector<int> codes;
    for (int i = 0; i < solids.GetSize(); ++i) codes.push_back(solids[i]->m_DomainCode);
    return codes;
}

TEST(DomainQueries, KindsWithCellsAndCoolingSplitState) {
    CSolidDataNewImplement tool;
    SolidPtr emptyMould(InitialSolidDataNew(0)), part(Cube(-1, {0, 0, 0})),
        cooling(Cube(3, {0, 0, 0}));
    CArray<CSolidDataNew*> solids;
    // A null entry comes first, so both queries have to step over it before they reach a real
    // solid.
    solids.Add(nullptr);
    solids.Add(emptyMould.get());
    solids.Add(part.get());
    // The second argument is a kind, not a domain code: 3 asks for moulds and 0 for cavities,
    // which the part with code -1 satisfies.
    EXPECT_FALSE(tool.IsThisDomainExist(solids, 3)) << "a mould without cells does not count";
    EXPECT_TRUE(tool.IsThisDomainExist(solids, 0));
    EXPECT_FALSE(tool.IsHaveCoolDomain(solids, true, true));
    solids.Add(cooling.get());
    struct Case {
        bool undivided, divided;
        uint8_t flag;
        bool expected;
    };
    // The two switches choose which split state counts. With both off the answer is false although
    // a cooling solid is present; with one on, only a solid whose m_bDivided matches it counts.
    for (const Case c :
         {Case{false, false, 0, false}, Case{true, true, 1, true}, Case{true, false, 0, true},
          Case{true, false, 1, false}, Case{false, true, 1, true}, Case{false, true, 0, false}}) {
        cooling->m_bDivided = c.flag;
        EXPECT_EQ(tool.IsHaveCoolDomain(solids, c.undivided, c.divided), c.expected)
            << c.undivided << c.divided << int(c.flag);
    }
}

TEST(IsCoolMoldAllContact, CoolingAndHeatersMustFormOneBody) {
    // A mould of three cubes along x; channels 1 and 3 sit on its end cubes.
    SolidPtr mould(InitialSolidDataNew(0));
    Lattice l(mould.get(), 3, 1, 1);
    // The channels rest on the top faces of cells 0 and 2 and have nodes of their own, so contact
    // can only be found by position. They do not touch each other: only the mould joins them into
    // one body.
    for (int i = 0; i < 3; ++i) AddHex(mould.get(), l.Cell(i, 0, 0));
    SolidPtr left(Cube(1, {0, 0, 1})), right(Cube(3, {2, 0, 1})), heater(Cube(201, {10, 0, 0})),
        part(Cube(-1, {0, 5, 0}));
    CSolidDataNewImplement tool;
    struct Case {
        const char* name;
        std::vector<CSolidDataNew*> solids;
        bool expected;
    };
    // With no cooling or heater in the list there is nothing to connect and the answer is true. A
    // channel without a mould fails even when it is the only one.
    const std::vector<Case> cases{
        {"no cooling, no mould", {part.get()}, true},
        {"cooling without mould", {left.get(), part.get()}, false},
        {"two channels through one mould", {left.get(), mould.get(), right.get()}, true},
        {"a heater apart", {left.get(), mould.get(), right.get(), heater.get()}, false},
        {"a channel apart", {left.get(), right.get(), mould.get(), Cube(5, {0, 0, 9})}, false},
    };
    for (const Case& c : cases) {
        CArray<CSolidDataNew*> solids;
        for (CSolidDataNew* s : c.solids) solids.Add(s);
        EXPECT_EQ(tool.IsCoolMoldAllContact(solids), c.expected) << c.name;
    }
    // The last cube of the last case is the only solid here without a SolidPtr. The line finds it
    // by position, so a case added after it would make this delete the wrong solid.
    DeleteSolidDataNew(cases.back().solids.back(), true);
}

TEST(SearchOnlyOneLayerCell, BoundaryCellsWithoutInteriorCellsNearby) {
    struct Case {
        const char* name;
        CSolidDataNew* solid;
        int marked;
        int boundaryTriangles;
    };
    CSolidDataNew* single = InitialSolidDataNew(-1);
    for (const Vec3f& p : ReferenceTetrahedron()) AddNode(single, p);
    AddTet(single, {0, 1, 2, 3});
    // The slab has 9 cubes of 6 tetrahedra, 54 in all, and every node lies on its surface. Its 30
    // outer squares give two triangles each, 60. The block has eight inner nodes and 6 * 9 * 2 =
    // 108 outer triangles, and none of its cells is marked.
    const std::vector<Case> cases{
        {"single tetrahedron", single, 1, 4},
        {"slab one cube thick", TetBox(3, 3, 1), 54, 2 * (9 + 9 + 3 * 4)},
        {"block with an interior cube", TetBox(3, 3, 3), 0, 6 * 9 * 2},
    };
    CSolidDataNewImplement tool;
    for (const Case& c : cases) {
        CArray<uint8_t> marks;
        EXPECT_EQ(tool.SearchOnlyOneLayerCell(c.solid, marks), c.marked) << c.name;
        ASSERT_EQ(marks.GetSize(), static_cast<int>(c.solid->m_TetrahedralDataVector->size()));
        int set = 0;
        for (int i = 0; i < marks.GetSize(); ++i) set += marks[i];
        EXPECT_EQ(set, c.marked) << c.name;
        // The boundary triangle count is left in the solid by the search, so a caller must expect
        // its display counts to change.
        EXPECT_EQ(c.solid->m_TriangleCount, c.boundaryTriangles) << c.name;
        DeleteSolidDataNew(c.solid, true);
    }
    // A mesh with any other cell kind is not looked at.
    SolidPtr hex(Cube(-1, {0, 0, 0}));
    CArray<uint8_t> untouched;
    // The 7 is a sentinel: on this early return the array is neither resized nor cleared, so a
    // result of 0 does not mean that the marks belong to this mesh.
    untouched.Add(7);
    EXPECT_EQ(tool.SearchOnlyOneLayerCell(hex.get(), untouched), 0);
    ASSERT_EQ(untouched.GetSize(), 1);
    EXPECT_EQ(untouched[0], 7);
}

TEST(SortMoldArray, DeepestLevelFirstAndCyclesEnd) {
    CSurfaceData s1, s2, s3, s4;
    struct Case {
        const char* name;
        std::vector<CSurfaceData*> parents;  // of s1, s2, s3, s4
        std::vector<CSurfaceData*> expected;
    };
    // In the chain s3 has two ancestors, s2 one, s1 and s4 none; equal levels keep their input
    // order. In the cycle s2 and s3 name each other, so the walk up must be cut off; they come
    // first, then s4 below s1, then s1.
    const std::vector<Case> cases{
        {"top level only", {nullptr, nullptr, nullptr, nullptr}, {&s1, &s2, &s3, &s4}},
        {"a chain", {nullptr, &s1, &s2, nullptr}, {&s3, &s2, &s1, &s4}},
        {"a cycle", {nullptr, &s3, &s2, &s1}, {&s2, &s3, &s4, &s1}},
    };
    CSolidDataNewImplement tool;
    for (const Case& c : cases) {
        CSurfaceData* all[] = {&s1, &s2, &s3, &s4};
        CArray<CSurfaceData*> surfaces;
        for (int i = 0; i < 4; ++i) {
            // The four surfaces are reused, so every parent is set anew, null included, or links
            // of the previous case would remain.
            all[i]->m_pParent = c.parents[static_cast<size_t>(i)];
            surfaces.Add(all[i]);
        }
        tool.SortMoldArray(surfaces);
        std::vector<CSurfaceData*> got(surfaces.GetData(), surfaces.GetData() + 4);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Unlinks the surfaces before they go out of scope, so none is destroyed while another still
    // points to it.
    for (CSurfaceData* s : {&s1, &s2, &s3, &s4}) s->m_pParent = nullptr;
}

TEST(Sort_PRMCN, PartsMouldsCoolingHeatersThenTheRest) {
    struct Case {
        std::vector<int> codes, expected;
    };
    // Input order is not kept within a group: -3 stands before -1 and 203 before 201, yet -1 and
    // 201 come out first. Code -200 belongs to no named group and goes last.
    for (const Case& c : {Case{{2, -3, 1, -1, -100}, {-1, -3, -100, 2, 1}},
                          Case{{-200, 203, 1, 201, 0, -101}, {-101, 0, 1, 201, 203, -200}}}) {
        // Holds pointers to the owners, so growth of the vector never copies a SolidPtr; each is
        // deleted once the codes have been compared.
        std::vector<SolidPtr*> owned;
        CArray<CSolidDataNew*> solids;
        for (int code : c.codes) {
            owned.push_back(new SolidPtr(InitialSolidDataNew(code)));
            solids.Add(owned.back()->get());
        }
        CSolidDataNewImplement().Sort_PRMCN(solids);
        EXPECT_EQ(Codes(solids), c.expected);
        for (SolidPtr* p : owned) delete p;
    }
}

}  // namespace

namespace {

// A box of unit tetrahedra cubes (TetBox) moved by `at`, with the domain code given.
CSolidDataNew* MovedTetBox(int code, int nx, const Vec3f& at) {
    // Nodes are moved after the relation is built. Cells name their nodes by index, so the shift
    // leaves them valid.
    CSolidDataNew* s = TetBox(nx, 1, 1);
    s->m_DomainCode = code;
    for (Vec3f& p : *s->m_VertexDataVector) p = p + at;
    return s;
}

TEST(FlowDomainCheck, CavitiesSharingAFaceApartOrInPieces) {
    CSolidDataNewImplement tool;
    struct Case {
        const char* name;
        std::vector<CSolidDataNew*> solids;
        bool connected;
    };
    // The first box ends at x = 2 where the second begins, and their cuts match there, so the two
    // triangles of that square coincide.
    SolidPtr a(MovedTetBox(-1, 2, {0, 0, 0})), touching(MovedTetBox(-2, 2, {2, 0, 0})),
        far(MovedTetBox(-2, 2, {50, 0, 0})), mould(MovedTetBox(2, 1, {90, 0, 0})),
        pieces(InitialSolidDataNew(-3));
    // Two separate blocks in one cavity solid.
    for (const Vec3f at : {Vec3f(0, 5, 0), Vec3f(0, 9, 0)}) {
        SolidPtr block(MovedTetBox(-3, 1, at));
        // Node count before this block is appended: 0 for the first and 8 for the second, added to
        // each index so the cells refer to their own copy.
        const int base = static_cast<int>(pieces->m_VertexDataVector->size());
        for (const Vec3f& p : *block->m_VertexDataVector) AddNode(pieces.get(), p);
        for (auto& t : *block->m_TetrahedralDataVector) {
            const int32_t* n = t.GetNodeIndices();
            AddTet(pieces.get(), {n[0] + base, n[1] + base, n[2] + base, n[3] + base});
        }
    }
    // The cells were appended one by one, so the merged solid needs a relation of its own; the
    // boxes got theirs in TetBox.
    ASSERT_TRUE(tool.BuildRelation_New(pieces.get(), false));
    // An empty list counts as connected, and moulds and null entries are passed over. The last
    // case shows that cells are what must connect: one solid alone fails when its blocks lie at y
    // = 5 and y = 9.
    for (const Case& c : {
             Case{"none", {}, true},
             Case{"one cavity", {a.get()}, true},
             Case{"sharing a face", {a.get(), touching.get()}, true},
             Case{"far apart", {a.get(), far.get()}, false},
             Case{"mould between does not count", {a.get(), mould.get(), far.get()}, false},
             Case{"mould alone beside one cavity", {mould.get(), a.get(), nullptr}, true},
             Case{"one cavity of two blocks", {pieces.get()}, false},
         }) {
        CArray<CSolidDataNew*> solids;
        for (CSolidDataNew* s : c.solids) solids.Add(s);
        EXPECT_EQ(tool.CheckSolidConnect_ForFlowDomain(solids), c.connected) << c.name;
    }
}

}  // namespace
