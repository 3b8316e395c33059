/*
 * Checks the layer-only road: running the volume program on a closed surface, moving result points
 * back onto the input nodes, and writing the tetrahedra to a pg3 file. No real program runs;
 * FakeProgram puts a shell script in a folder named by MOLVEX_KILNBOX, and the script hands out a
 * result prepared by WriteResult for a set number of runs. The last test calls the step that turns
 * cells into a solid directly, without any program.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/CellVolume.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/SolidDataNewImplement.h"
#include "volume/internal/LayerOnlySnap.h"

namespace {

using volume_fixtures::DataFolder;
namespace fs = std::filesystem;

// The corners of the fixture tetrahedron: its face a b c has the box diagonal 1.0, the
// smallest of its faces.
const Vec3f kA(0, 0, 0), kB(0.6, 0, 0), kC(0, 0.8, 0), kD(0, 0, 5);

// The closed tetrahedron a b c d (outward faces) with the domain code.
fixtures::SurfacePtr Tetra(int code) {
    // The first face lists its corners as 0 2 1, so its normal points down, away from corner d at
    // height 5.
    fixtures::SurfacePtr s =
        fixtures::MakeSurface({kA, kB, kC, kD}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
    s->m_DomainCode = code;
    return s;
}

// A noboite result in 8-byte fields: one right-handed tetrahedron 1 2 3 4 over the points.
void WriteResult(const std::string& path, const std::vector<Vec3f>& p) {
    std::ofstream out(path, std::ios::binary);
    // Each record carries its length in bytes as a 4-byte integer both before and after its data.
    // The first has 17 integers, so 136 stands at both ends; four points give 12 reals and 96.
    const auto record = [&out](const std::vector<int64_t>& ints, const std::vector<double>& reals) {
        const int32_t bytes = int32_t(8 * (ints.size() + reals.size()));
        out.write(reinterpret_cast<const char*>(&bytes), 4);
        for (int64_t v : ints) out.write(reinterpret_cast<const char*>(&v), 8);
        for (double v : reals) out.write(reinterpret_cast<const char*>(&v), 8);
        out.write(reinterpret_cast<const char*>(&bytes), 4);
    };
    record({1, 4, 0, 0, 0, 0, 4, 0, 4, 0, 12, 0, 12, 0, 0, 0, 0}, {});
    // File node numbers start at 1 and name the points written next, so the caller must pass at
    // least four points.
    record({1, 2, 3, 4}, {});
    std::vector<double> xyz;
    for (const Vec3f& q : p) xyz.insert(xyz.end(), {q.x, q.y, q.z});
    record({}, xyz);
}

// A Kilnbox folder whose older program answers the fixture result for the first `good` runs
// and nothing afterwards.
class FakeProgram {
public:
    // The old value is copied into a string before setenv replaces it. The script keeps its run
    // count in a file, as each run is a new process: with good = 1 the first run reads 0 and
    // copies the result, the second reads 1 and stops. It then still exits with 0, so only the
    // absent result file shows the failure. Paths are quoted because folder names may contain
    // spaces.
    FakeProgram(const std::string& folder, const std::vector<Vec3f>& result, int good)
        : m_old(std::getenv("MOLVEX_KILNBOX") ? std::getenv("MOLVEX_KILNBOX") : "") {
        fs::create_directories(folder);
        WriteResult(folder + "/result.noboiteb8", result);
        std::ofstream(folder + "/volumexV4.2.exe")
            << "#!/bin/sh\nn=$(cat '" << folder << "/runs' 2>/dev/null || echo 0)\n"
            << "echo $((n + 1)) > '" << folder << "/runs'\n"
            << "[ \"$n\" -ge " << good << " ] && exit 0\n"
            << "cp '" << folder << "/result.noboiteb8' \"$4.noboiteb8\"; : > \"$4.bb\"\n";
        fs::permissions(folder + "/volumexV4.2.exe", fs::perms::owner_all);
        setenv("MOLVEX_KILNBOX", folder.c_str(), 1);
    }
    // An empty string stands for a variable that was not set, so one that was set but empty ends
    // up removed. With two objects alive, the later one is destroyed first and gives the earlier
    // one its folder back.
    ~FakeProgram() {
        m_old.empty() ? (void)unsetenv("MOLVEX_KILNBOX")
                      : (void)setenv("MOLVEX_KILNBOX", m_old.c_str(), 1);
    }

private:
    std::string m_old;
};

TEST(ExecuteVolumexOnlyLayer, SnapsResultPointsWithinAFifthOfTheSmallestFaceDiagonal) {
    DataFolder data;
    // 0.19 from a snaps, 0.25 from b stays, 0.1 from d snaps.
    const std::vector<Vec3f> result = {kA + Vec3f(0.19, 0, 0), kB + Vec3f(0.25, 0, 0), kC,
                                       kD + Vec3f(0, 0, 0.1)};
    // One good run is enough here. The smallest face diagonal is 1.0, so the limit is 0.2: 0.19
    // and 0.1 fall inside it and 0.25 does not.
    FakeProgram fake(data.Path("kilnbox"), result, 1);
    fixtures::SurfacePtr s = Tetra(-1);
    CArray<CTriangleData*> faces;
    CArray<CVertexData*> nodes;
    for (CTriangleData* f : s->m_FaceArray) faces.Add(f);
    for (CVertexData* v : s->m_VertexArray) nodes.Add(v);
    CArray<PG3Cell_new> cells;
    CArray<Vec3f> points;
    ASSERT_TRUE(CDataProjectSolidTool::Execute_Volumex_OnlyLayer(faces, nodes, cells, points));
    ASSERT_EQ(points.GetSize(), 4);
    EXPECT_EQ(points[0], kA);
    EXPECT_EQ(points[1], kB + Vec3f(0.25, 0, 0));
    EXPECT_EQ(points[2], kC);
    EXPECT_EQ(points[3], kD);
    EXPECT_EQ(cells.GetSize(), 1);
    // A node whose attach word is 0 is never snapped.
    nodes[0]->m_AttachData = 0;
    // The point is only 0.01 from the node, far closer than the 0.19 that snapped above, and the
    // other nodes are at least 0.59 away. If it stays, the attach word alone has held it back.
    CArray<Vec3f> near;
    near.Add(kA + Vec3f(0.01, 0, 0));
    trellis_internal::SnapResultPoints(nodes, near, 1.0);
    EXPECT_EQ(near[0], kA + Vec3f(0.01, 0, 0));
    // No result: false, both arrays empty.
    FakeProgram silent(data.Path("silent"), result, 0);
    EXPECT_FALSE(CDataProjectSolidTool::Execute_Volumex_OnlyLayer(faces, nodes, cells, points));
    EXPECT_EQ(cells.GetSize(), 0);
    EXPECT_EQ(points.GetSize(), 0);
}

TEST(SavePg23File, WritesTheCavitiesTogetherOrNothing) {
    HostViewScope host;
    DataFolder data;
    const std::vector<Vec3f> corners = {kA, kB, kC, kD};
    const std::string file = data.Path("mixed.pg3");
    // Each surface with a negative code needs a good run of its own, while codes 0 and 1 need
    // none. Having nothing to write counts as success but leaves no file; one failure among
    // several cavities gives false and no file at all.
    struct Case {
        const char* name;
        std::vector<int> codes;
        int goodRuns;
        bool result;
        bool written;
    } cases[] = {
        {"cavity and insert beside a mould", {-1, 0, -100}, 2, true, true},
        {"mould and channel only", {0, 1}, 2, true, false},
        {"the second cavity fails", {-1, -2}, 1, false, false},
    };
    for (const Case& c : cases) {
        // Removing the file of the previous case keeps it from passing as this one's. The case
        // name in the folder gives each script its own run count, starting from 0.
        fs::remove(file);
        FakeProgram fake(data.Path(std::string("kilnbox-") + c.name), corners, c.goodRuns);
        std::vector<fixtures::SurfacePtr> owned;
        CArray<CSurfaceData*> surfaces;
        for (int code : c.codes) {
            owned.push_back(Tetra(code));
            owned.back()->UpdateHashTable();
            surfaces.Add(owned.back().get());
        }
        EXPECT_EQ(CDataProjectSolidTool::SavePg23File(surfaces, CString::FromUtf8(file)), c.result)
            << c.name;
        EXPECT_EQ(fs::exists(file), c.written) << c.name;
        if (!c.written) continue;
        CArray<CSolidDataNew*> solids;
        CArray<int> groups;
        ASSERT_TRUE(CSolidDataNewImplement().ReadPG3File(CString::FromUtf8(file), solids, groups));
        // Tetrahedra are counted over all solids read, so the check does not depend on how the
        // file divides them. Codes -1 and -100 give one each, hence 2; the mould adds none.
        int tetrahedra = 0;
        for (int i = 0; i < solids.GetSize(); ++i) {
            const CSolidDataNew* s = solids[i];
            for (const CTetrahedralDataNew& t : *s->m_TetrahedralDataVector) {
                Vec3f p[4];
                for (int k = 0; k < 4; ++k) p[k] = (*s->m_VertexDataVector)[t.GetNodeIndices()[k]];
                EXPECT_GT(trellis::TableCellVolume(p, 4), 0.0) << c.name;
                ++tetrahedra;
            }
            // The solids read belong to the test and are deleted one by one after their cells are
            // checked.
            DeleteSolidDataNew(solids[i], true);
        }
        EXPECT_EQ(tetrahedra, 2) << c.name;
    }
}

// The road writes tetrahedra only: a cell of another kind refuses the whole mesh instead of
// being dropped from the file.
TEST(LayerOnlySolid, TakesEveryTetrahedronAndRefusesAnyOtherCell) {
    CArray<Vec3f> points;
    for (const Vec3f& p : {kA, kB, kC, kD, kA + Vec3f(0, 0, -1), kB + Vec3f(0, 0, -1)})
        points.Add(p);
    // The node list is copied without a size check, so it must fit the cell's node array. For the
    // other kinds the test passes eight entries, all between 0 and 5 and so within the six points,
    // leaving the type as the reason for refusal.
    const auto cell = [](uint8_t type, std::vector<int32_t> nodes) {
        PG3Cell_new c(type, -1);
        for (size_t k = 0; k < nodes.size(); ++k) c.m_pNodeIndex[k] = nodes[k];
        return c;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> types;
        // Otherwise the position of the first cell that is not a tetrahedron: types 5, 5, 8 give
        // 2.
        int refused;  // -1: a solid of all cells
    } cases[] = {
        {"tetrahedra only", {5, 5}, -1},
        {"a prism after a tetrahedron", {5, 7}, 1},
        {"a pyramid first", {6, 5}, 0},
        {"a hexahedron", {5, 5, 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<PG3Cell_new> cells;
        for (uint8_t type : c.types)
            cells.Add(type == 5 ? cell(5, {0, 2, 1, 3}) : cell(type, {0, 1, 2, 3, 4, 5, 4, 5}));
        // 99 is neither -1 nor a cell position used here, so the check fails unless the call sets
        // the value on success as well.
        int refused = 99;
        CSolidDataNew* solid = trellis_internal::LayerOnlySolid(cells, points, &refused);
        EXPECT_EQ(refused, c.refused);
        if (c.refused >= 0) {
            EXPECT_EQ(solid, nullptr);
            continue;
        }
        ASSERT_NE(solid, nullptr);
        // All six points are kept, although the tetrahedra use only the first four.
        EXPECT_EQ(solid->m_VertexDataVector->size(), 6u);
        ASSERT_EQ(solid->m_TetrahedralDataVector->size(), c.types.size());
        for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector)
            EXPECT_EQ(std::vector<int32_t>(t.m_NodeIndex, t.m_NodeIndex + 4),
                      (std::vector<int32_t>{0, 2, 1, 3}));
        DeleteSolidDataNew(solid, true);
    }
}

}  // namespace
