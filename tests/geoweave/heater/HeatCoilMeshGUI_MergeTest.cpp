// Fusing coincident nodes, merging solids, and the winding's length check.
#include "HeaterFixture.h"

namespace {

using heaterfix::Solid;

// A solid of the given used nodes in a node vector of 1000.
CSolidDataNew* Nodes(const std::vector<Vec3f>& points) {
    CSolidDataNew* s = InitialSolidDataNew(0);
    // The vector is 1000 long and the points overwrite its start, so entries past the count are
    // default nodes that are not in use. Only m_VertexDataVectorCount tells the two apart, and the
    // points must number 1000 at most or the copy runs past the end.
    s->m_VertexDataVector->assign(1000, Vec3f());
    std::copy(points.begin(), points.end(), s->m_VertexDataVector->begin());
    s->m_VertexDataVectorCount = static_cast<int32_t>(points.size());
    return s;
}

// In the row of three, the middle node is 0.03 from both neighbours, yet it joins only the last
// one and the shared node lies at 0.06. Fusing therefore does not chain the whole row into one
// node. In the 0.02 case the position kept is that of the first node.
TEST(HeatCoilFusion, NodesWithinReachBecomeOneAndTheListsFollow) {
    const struct {
        const char* name;
        std::vector<Vec3f> points;
        std::vector<int> map;       // new number of each node
        std::vector<Vec3f> result;  // the new nodes
    } cases[] = {
        {"0.04 apart", {{0, 0, 0}, {0.04, 0, 0}}, {0, 1}, {{0, 0, 0}, {0.04, 0, 0}}},
        {"0.02 apart", {{0, 0, 0}, {0, 0.02, 0}, {5, 0, 0}}, {0, 0, 1}, {{0, 0, 0}, {5, 0, 0}}},
        {"three in a row 0.03 apart",
         {{0, 0, 0}, {0.03, 0, 0}, {0.06, 0, 0}},
         {0, 1, 1},
         {{0, 0, 0}, {0.06, 0, 0}}},
        {"twelve on one spot, then one apart",
         {{1, 1, 1},
          {1, 1, 1},
          {1, 1, 1},
          {1, 1, 1},
          {1, 1, 1},
          {1, 1, 1},
          {2, 2, 2},
          {1, 1, 1},
          {1, 1, 1},
          {1, 1, 1},
          {1, 1, 1},
          {1, 1, 1},
          {1, 1, 1}},
         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
         {{1, 1, 1}, {2, 2, 2}}},
    };
    for (const auto& c : cases) {
        Solid s(Nodes(c.points));
        // Two lists, two arrays each: every node number once, in order and backwards.
        const int count = static_cast<int>(c.points.size());
        std::vector<int> a(c.points.size()), b(a.size()), d(a.size()), e(a.size());
        // For three nodes a and b hold 0, 1, 2 while d and e hold 2, 1, 0. The reversed pair shows
        // that each entry is replaced by the new number of the node it names, whatever its place
        // in the array.
        for (int i = 0; i < count; ++i) a[i] = b[i] = i, d[i] = e[i] = count - 1 - i;
        HeatCoilMeshGUI().CleanRepetitionVertex(s.s, count, {a.data(), d.data()},
                                                {b.data(), e.data()});
        EXPECT_EQ(s.s->m_VertexDataVectorCount, static_cast<int>(c.result.size())) << c.name;
        // Fusing through lists lowers only the used count. The whole-solid variant below cuts the
        // vector as well.
        EXPECT_EQ(s.s->m_VertexDataVector->size(), 1000u) << c.name << ": the length stays";
        for (size_t i = 0; i < c.result.size(); ++i)
            EXPECT_EQ((*s.s->m_VertexDataVector)[i], c.result[i]) << c.name << ", node " << i;
        EXPECT_EQ(a, c.map) << c.name;
        EXPECT_EQ(b, c.map) << c.name;
        // d named the nodes backwards, so reading it from its end gives the new numbers in node
        // order again.
        EXPECT_EQ(std::vector<int>(d.rbegin(), d.rend()), c.map) << c.name;
    }
}

TEST(HeatCoilFusion, AListEntryThatIsNotAUsedNodeIsRefusedWithNothingChanged) {
    HostViewScope host;
    Solid s(Nodes({{0, 0, 0}, {0, 0.01, 0}, {3, 0, 0}}));
    // Nodes 0 and 1 are 0.01 apart and would fuse if the lists were accepted. The 3 in b lies
    // inside the vector of 1000 but past the last used node, 2, so the check has to go by the
    // count and not by the vector's length.
    std::vector<int> a{0, 1, 2}, b{2, 3, 0};
    HeatCoilMeshGUI().CleanRepetitionVertex(s.s, 3, {a.data()}, {b.data()});
    EXPECT_EQ(s.s->m_VertexDataVectorCount, 3);
    EXPECT_EQ(a, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(b, (std::vector<int>{2, 3, 0}));
    // An assertion that ends the test here keeps the next line from indexing an empty log.
    ASSERT_EQ(heaterfix::LogLines(host.view).size(), 1u);
    EXPECT_NE(heaterfix::LogLines(host.view)[0].find("node 3"), std::string::npos);
}

// Two tetrahedra over five nodes of which 1 and 4 coincide.
CSolidDataNew* TwoTetrahedra() {
    CSolidDataNew* s = InitialSolidDataNew(0);
    *s->m_VertexDataVector = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0.01, 0}};
    // Count and vector length agree here, as do those of the cells below, because the whole-solid
    // variant refuses a solid whose vectors are longer than their counts.
    s->m_VertexDataVectorCount = 5;
    CTetrahedralDataNew t;
    std::copy_n(std::vector<int>{0, 2, 1, 3}.data(), 4, t.m_NodeIndex);
    s->m_TetrahedralDataVector->push_back(t);
    // push_back stored a copy of the first cell, so t can be filled again for the second.
    std::copy_n(std::vector<int>{4, 2, 0, 3}.data(), 4, t.m_NodeIndex);
    s->m_TetrahedralDataVector->push_back(t);
    s->m_TetrahedralCount = 2;
    return s;
}

TEST(HeatCoilFusion, TheWholeSolidVariantRenumbersEveryCellAndLogsTheCounts) {
    HostViewScope host;
    Solid s(TwoTetrahedra());
    HeatCoilMeshGUI().CleanRepetitionVertexForSolidData(s.s);
    EXPECT_EQ(s.s->m_VertexDataVectorCount, 4);
    EXPECT_EQ(s.s->m_VertexDataVector->size(), 4u);
    const int32_t* second = (*s.s->m_TetrahedralDataVector)[1].m_NodeIndex;
    // The second cell was 4, 2, 0, 3. Node 4 lies 0.01 from node 1 and takes its number, while
    // nodes 0 to 3 keep theirs, which gives 1, 2, 0, 3.
    EXPECT_EQ(std::vector<int>(second, second + 4), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_EQ(
        heaterfix::LogLines(host.view),
        std::vector<std::string>{"SolidData->m_VertexDataVectorCount=5,RealAllVertexCount= 4"});
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// Each case spoils one thing in an otherwise acceptable solid. With five nodes the highest valid
// number is 4, so a cell that names 5 is the closest stray to the limit.
TEST(HeatCoilFusion, TheWholeSolidVariantRefusesVectorsLongerThanTheirCountsOrStrayNodes) {
    HostViewScope host;
    const struct {
        const char* name;
        void (*spoil)(CSolidDataNew*);
    } cases[] = {
        {"a longer node vector", [](CSolidDataNew* s) { s->m_VertexDataVector->resize(1000); }},
        {"a longer cell vector",
         [](CSolidDataNew* s) { s->m_TetrahedralDataVector->resize(1000); }},
        {"a node at the used count",
         [](CSolidDataNew* s) { (*s->m_TetrahedralDataVector)[0].m_NodeIndex[2] = 5; }},
        {"a node count below the vector", [](CSolidDataNew* s) { s->m_VertexDataVectorCount = 4; }},
    };
    for (const auto& c : cases) {
        // Clearing the view for each case lets the last check count the log lines of that case
        // alone.
        host.view.Clear();
        Solid s(TwoTetrahedra());
        c.spoil(s.s);
        // Count and length are read after the spoiling, since some cases change them on purpose
        // and only the call must leave them alone.
        const int32_t count = s.s->m_VertexDataVectorCount;
        const size_t length = s.s->m_VertexDataVector->size();
        HeatCoilMeshGUI().CleanRepetitionVertexForSolidData(s.s);
        EXPECT_EQ(s.s->m_VertexDataVectorCount, count) << c.name;
        EXPECT_EQ(s.s->m_VertexDataVector->size(), length) << c.name;
        // A fused solid would hold 1 here, so the 4 shows that the refusal came before any
        // renumbering.
        EXPECT_EQ((*s.s->m_TetrahedralDataVector)[1].m_NodeIndex[0], 4) << c.name;
        EXPECT_EQ(heaterfix::LogLines(host.view).size(), 1u) << c.name;
    }
}

TEST(HeatCoilFusion, RepetitionIsFoundWithinTheMergeDistanceOnly) {
    std::vector<Vec3f> apart{{0, 0, 0}, {0.04, 0, 0}, {1, 1, 1}};
    // Only the last two nodes are within reach, at 0.03. The first is 0.04 from the second and
    // 0.05 from the third, so the search has to compare more than the first node with the others.
    std::vector<Vec3f> close{{0, 0, 0}, {0.04, 0, 0}, {0.04, 0.03, 0}};
    std::vector<Vec3f> none;
    EXPECT_FALSE(HeatCoilMeshGUI().CheckVertexRepetition(&apart));
    EXPECT_TRUE(HeatCoilMeshGUI().CheckVertexRepetition(&close));
    EXPECT_FALSE(HeatCoilMeshGUI().CheckVertexRepetition(&none));
    EXPECT_FALSE(HeatCoilMeshGUI().CheckVertexRepetition(nullptr));
}

TEST(HeatCoilWinding, TheLeadLengthFitsUpToAThousandthOver) {
    HostViewScope host;
    HeatCoilMeshGUI tool;
    // The second argument is added to the sum of each lead times its turns, and the result may
    // exceed the first argument by up to 0.001. Here 2 * 5 is exactly 10; 10.0005 still fits and
    // 10.002 does not.
    EXPECT_TRUE(tool.CheckTotalLeadLengthIsOK(10, 0, {2}, {5}));
    EXPECT_TRUE(tool.CheckTotalLeadLengthIsOK(10, 0.0005, {2}, {5}));
    EXPECT_FALSE(tool.CheckTotalLeadLengthIsOK(10, 0.002, {2}, {5}));
    // Two zones take 2 * 3 + 1 * 2 = 8, and the extra 1 makes 9. A winding shorter than the line
    // is accepted too.
    EXPECT_TRUE(tool.CheckTotalLeadLengthIsOK(10, 1, {2, 1}, {3, 2}));
    // The log is still empty although one call above answered false: a winding that is too long is
    // reported by the return value alone, while lists of unequal length also write a line.
    EXPECT_TRUE(heaterfix::LogLines(host.view).empty());
    // Fewer turn counts than leads: refused, not read past the end.
    EXPECT_FALSE(tool.CheckTotalLeadLengthIsOK(10, 0, {2, 1}, {1}));
    EXPECT_EQ(heaterfix::LogLines(host.view).size(), 1u);
}

// A solid of one tetrahedron at `at`.
CSolidDataNew* Tetrahedron(const Vec3f& at) {
    CSolidDataNew* s = InitialSolidDataNew(0);
    *s->m_VertexDataVector = {at, at + Vec3f(0, 1, 0), at + Vec3f(1, 0, 0), at + Vec3f(0, 0, 1)};
    s->m_VertexDataVectorCount = 4;
    CTetrahedralDataNew t;
    std::copy_n(std::vector<int>{0, 1, 2, 3}.data(), 4, t.m_NodeIndex);
    s->m_TetrahedralDataVector->push_back(t);
    s->m_TetrahedralCount = 1;
    return s;
}

TEST(HeatCoilCombine, AnEmptyTargetIsAttachedToAndATargetWithANodeIsMerged) {
    Solid source(Tetrahedron(Vec3f(0, 0, 0)));
    // Null target and empty target: the same solid, the source as it is.
    CSolidDataNew* fromNull = nullptr;
    // The target pointer is passed by reference, and a null one comes back pointing to a new
    // solid. The guard is therefore made after the call, as it copies the pointer it is given.
    HeatCoilMeshGUI().CombineTwoSolid(fromNull, source.s);
    Solid keep(fromNull);
    Solid empty(InitialSolidDataNew(0));
    HeatCoilMeshGUI().CombineTwoSolid(empty.s, source.s);
    for (CSolidDataNew* t : {fromNull, empty.s}) {
        EXPECT_EQ(*t->m_VertexDataVector, *source.s->m_VertexDataVector);
        EXPECT_EQ(t->m_VertexDataVectorCount, 4);
        ASSERT_EQ(t->m_TetrahedralCount, 1);
        const int32_t* n = (*t->m_TetrahedralDataVector)[0].m_NodeIndex;
        EXPECT_EQ(std::vector<int>(n, n + 4), (std::vector<int>{0, 1, 2, 3}));
    }
    // One node on the source's node 2 (within 0.01): merged, so that node is shared.
    Solid one(InitialSolidDataNew(0));
    *one.s->m_VertexDataVector = {Vec3f(1.005, 0, 0)};
    one.s->m_VertexDataVectorCount = 1;
    HeatCoilMeshGUI().CombineTwoSolid(one.s, source.s);
    // One target node and four source nodes make five, less the shared one.
    EXPECT_EQ(one.s->m_VertexDataVectorCount, 4);
    const int32_t* n = (*one.s->m_TetrahedralDataVector)[0].m_NodeIndex;
    // The target's node keeps number 0 and stands for source node 2. The other source nodes follow
    // as 1, 2 and 3, so the cell 0, 1, 2, 3 becomes 1, 2, 0, 3.
    EXPECT_EQ(std::vector<int>(n, n + 4), (std::vector<int>{1, 2, 0, 3}));
}

}  // namespace
