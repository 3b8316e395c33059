#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "common/SurfaceFixtures.h"
#include "trellis/DataFileImplement.h"
#include "trellis/MapInformation.h"

namespace {

using iotest::TempDir;

// A solid whose display skin has three faces, and a skin map built by hand over it.
struct SkinMapFixture {
    std::unique_ptr<CSolidDataNew> solid{new CSolidDataNew};
    GHashTable* table =
        g_hash_table_new_full(nullptr, nullptr, nullptr, CMapInformation::DestroyMapFunction);

    SkinMapFixture() {
        solid->m_pSkinSurface =
            fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}},
                                  {{0, 1, 2}, {2, 1, 3}, {1, 4, 3}})
                .release();
    }
    ~SkinMapFixture() { g_hash_table_destroy(table); }

    CTriangleData* Face(int i) const { return solid->m_pSkinSurface->m_FaceArray[i]; }
    void Add(gpointer key, std::initializer_list<int> values) {
        auto* entry = new CMapInformation;
        for (int v : values) entry->Add(v);
        g_hash_table_insert(table, key, entry);
    }
    void AddNumber(int k, std::initializer_list<int> values) { Add(GINT_TO_POINTER(k), values); }
};

std::string Ints(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

}  // namespace

TEST(CorrespondMapFile, NumberedEntriesThenSkinFacesSortedWithoutRepeats) {
    TempDir dir;
    CDataFileImplement tool;
    {
        SkinMapFixture m;
        m.AddNumber(1, {5, 3, 5, 1});
        m.AddNumber(2, {7});
        m.Add(m.Face(0), {2, 2});
        m.Add(m.Face(1), {});
        m.Add(m.Face(2), {4, 0});
        ASSERT_TRUE(tool.WriteCorrespondMapFile(dir.Wide("full.map"), m.solid.get(), m.table));
        EXPECT_EQ(iotest::ReadBytes(dir.Path("full.map")),
                  Ints({1, 2, 1, 3, 1, 3, 5, 2, 1, 7, 3, 0, 1, 2, 1, 0, 2, 2, 0, 4}));
    }
    {
        // A skin face without an entry writes nothing and does not count as a number.
        SkinMapFixture m;
        m.AddNumber(1, {9});
        m.Add(m.Face(2), {6});
        ASSERT_TRUE(tool.WriteCorrespondMapFile(dir.Wide("gap.map"), m.solid.get(), m.table));
        EXPECT_EQ(iotest::ReadBytes(dir.Path("gap.map")), Ints({1, 1, 1, 1, 9, 3, 2, 1, 6}));
    }
}

TEST(CorrespondMapFile, TablesAReaderCouldNotReadAreRefusedWithoutAFile) {
    TempDir dir;
    CDataFileImplement tool;
    const struct {
        const char* what;
        std::vector<int> numbers;
    } cases[] = {
        {"number 2 missing", {1, 3}},
        {"number 0", {0, 1}},
        {"a negative number", {-1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SkinMapFixture m;
        for (int k : c.numbers) m.AddNumber(k, {k});
        for (int i = 0; i < 3; ++i) m.Add(m.Face(i), {i});
        EXPECT_FALSE(tool.WriteCorrespondMapFile(dir.Wide("bad.map"), m.solid.get(), m.table));
        EXPECT_TRUE(dir.Entries().empty());
    }
    SkinMapFixture m;
    m.AddNumber(1, {1});
    EXPECT_FALSE(tool.WriteCorrespondMapFile(dir.Wide("x.map"), m.solid.get(), nullptr));
    EXPECT_FALSE(tool.WriteCorrespondMapFile(dir.Wide("x.map"), nullptr, m.table));
    EXPECT_FALSE(tool.WriteCorrespondMapFile(dir.Wide("none/x.map"), m.solid.get(), m.table));
    EXPECT_TRUE(dir.Entries().empty());
}
