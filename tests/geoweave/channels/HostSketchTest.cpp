// Host sketch access: persistent references and their text form, straight segment ends in
// model millimetres (plain, moved sketch, block instance), the entity map and the flags of
// design records without a line.
#include <string>

#include "SketchFixture.h"
#include "forge/ForgeBlockDefinition.h"
#include "forge/ForgeSketch.h"
#include "forge/ForgeSketchSegment.h"
#include "geoweave/ChannelDesignInfo.h"

namespace {

using geoweave_test::P3;
using geoweave_test::SketchTest;

TEST(PersistReferenceText, BytesAndTextConvertBothWays) {
    IGES_GUI gui;
    struct Case {
        std::vector<unsigned char> bytes;
        const wchar_t* text;
    };
    for (const Case& c : {Case{{0, 7, 255}, L"000007255"}, Case{{}, L""}, Case{{42}, L"042"}}) {
        std::vector<unsigned char> bytes = c.bytes;
        EXPECT_EQ(gui.TransferFcxCADPersistReferenceToString(bytes), CString(c.text));
        EXPECT_EQ(gui.TransferStringToFcxCADPersistReference(c.text), c.bytes);
    }
    // A last group of one or two digits is a byte too; a group that is no byte value, or no
    // number at all, makes the text name nothing.
    struct Read {
        const wchar_t* text;
        std::vector<unsigned char> bytes;
    };
    for (const Read& r : {Read{L"12", {12}}, Read{L"1234", {123, 4}}, Read{L"300", {}},
                          Read{L"007300", {}}, Read{L"0a7", {}}, Read{L"-01", {}}})
        EXPECT_EQ(gui.TransferStringToFcxCADPersistReference(r.text), r.bytes)
            << CString(r.text).ToUtf8();
}

using HostSketch = SketchTest;

TEST_F(HostSketch, ReferencesResolveBackToTheirEntities) {
    IForgeSketch* sketch = Model().AddSketch();
    const P3 a{{0, 0, 0}}, b{{0.1, 0, 0}};
    IForgeSketchSegment* line = Model().AddLine(sketch, a, b);
    std::vector<unsigned char> bytes;
    const CString text = gui.GetFcxCADPersistReference(line, nullptr, &bytes, true);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(text.GetLength(), 3 * int(bytes.size()));
    IDispatch* found = gui.GetFcxCADObjByPersistReference(text, nullptr);
    ASSERT_NE(found, nullptr);
    CComPtr<IForgeSketchSegment> segment;
    ForgeQuery(found, &segment);
    found->Release();
    EXPECT_EQ(segment.p(), line);
    // Bytes without text.
    std::vector<unsigned char> again;
    EXPECT_TRUE(gui.GetFcxCADPersistReference(line, nullptr, &again, false).IsEmpty());
    EXPECT_EQ(again, bytes);
    // Nothing to resolve, or nothing bound.
    EXPECT_EQ(gui.GetFcxCADObjByPersistReference(CString(), nullptr), nullptr);
    EXPECT_EQ(gui.GetFcxCADObjByPersistReference(L"001002", nullptr), nullptr);
    EXPECT_TRUE(gui.GetFcxCADPersistReference(nullptr, nullptr, nullptr, true).IsEmpty());
    IGES_GUI unbound;
    EXPECT_EQ(unbound.GetFcxActiveModelDocExtension(), nullptr);
    std::vector<unsigned char> untouched = {9};
    EXPECT_TRUE(unbound.GetFcxCADPersistReference(line, nullptr, &untouched, true).IsEmpty());
    EXPECT_EQ(untouched, std::vector<unsigned char>{9});
}

TEST_F(HostSketch, StraightSegmentEndsComeOutInModelMillimetres) {
    const P3 a{{0, 0, 0}}, b{{0.1, 0, 0}};
    // The plain sketch, a sketch moved by 1 m in x (its model-to-sketch map subtracts it),
    // and a block placed 0.5 m up in y in a plain sketch.
    const double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0};
    IForgeSketchSegment* plain = Model().AddLine(Model().AddSketch(), a, b);
    IForgeSketchSegment* shifted = Model().AddLine(Model().AddSketch(moved), a, b);
    IForgeBlockDefinition* block = Model().AddBlockDefinition();
    CComPtr<IForgeSketch> blockSketch;
    block->GetSketch(&blockSketch);
    Model().AddLine(blockSketch, a, b);
    const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0};
    IForgeBlockInstance* instance = Model().AddBlockInstance(Model().AddSketch(), block, place);
    IForgeSketchSegment* placed = Model().InstanceSegment(instance, 0);
    struct Case {
        IForgeSketchSegment* segment;
        double start[3], end[3];
    };
    for (const Case& c :
         {Case{plain, {0, 0, 0}, {100, 0, 0}}, Case{shifted, {1000, 0, 0}, {1100, 0, 0}},
          Case{placed, {0, 500, 0}, {100, 500, 0}}}) {
        double p[6] = {-1, -1, -1, -1, -1, -1};
        gui.GetSketchLineStartEndPts(app, c.segment, p[0], p[1], p[2], p[3], p[4], p[5]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], c.start[k], 1e-9);
            EXPECT_NEAR(p[3 + k], c.end[k], 1e-9);
        }
    }
    // A segment that is no straight line leaves the outputs untouched.
    double p[6] = {7, 7, 7, 7, 7, 7};
    IForgeSketchSegment* other = Model().AddOtherSegment(Model().AddSketch(), 4);
    gui.GetSketchLineStartEndPts(app, other, p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_EQ(p[0], 7);
}

TEST_F(HostSketch, EntityMapGivesEachReferencedEntityItsLastLine) {
    IForgeSketch* sketch = Model().AddSketch();
    const P3 a{{0, 0, 0}}, b{{0.1, 0, 0}};
    IForgeSketchSegment* line = Model().AddLine(sketch, a, b);
    GHashTable* table = nullptr;
    gui.GetSketchDisp(table);
    EXPECT_EQ(table, nullptr);  // no line with a reference: nothing made
    Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    Straight(Vec3f(0, 0, 0), Vec3f(0, 10, 0));
    Straight(Vec3f(0, 0, 0), Vec3f(0, 0, 10));
    VolumeLineTable[0].HostReference = Reference(line);
    VolumeLineTable[2].HostReference = Reference(line);
    gui.GetSketchDisp(table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(g_hash_table_size(table), 1u);
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(table, line)), 3);
    static_cast<IDispatch*>(line)->Release();  // the key's reference
    // Without references the table stays, empty.
    VolumeLineTable[0].HostReference = CString();
    VolumeLineTable[2].HostReference = CString();
    gui.GetSketchDisp(table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(g_hash_table_size(table), 0u);
    g_hash_table_destroy(table);
}

TEST_F(HostSketch, DesignRecordsWithoutALineLoseTheirFlag) {
    Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    VolumeLineTable[0].HostReference = L"001002";
    // The virtual table does not count.
    IGES_GUI::SetUpdateForVirtualVolumeLines(1);
    Straight(Vec3f(0, 0, 0), Vec3f(0, 10, 0));
    VirtualVolumeLineTable[0].HostReference = L"003004";
    IGES_GUI::SetUpdateForVirtualVolumeLines(0);
    std::vector<fcpChannelDesignInfo> records(5);
    records[0].SketchReference = L"001002";  // kept: a line carries it
    records[1].SketchReference = L"003004";  // cleared: only a virtual line carries it
    records[2].SketchReference = L"";        // no reference: left alone
    records[3].SketchReference = L"009009";  // not flagged: left alone
    records[4].SketchReference = L"009009";  // beyond the flags: left alone
    std::vector<bool> flags = {true, true, true, false};
    gui.UnSelectedSketchExist(records, flags);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
