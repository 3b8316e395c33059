/*
 * Drives UpdateOverlapStatus over small boxes and compares per-face data before and after. With
 * three meshed surfaces, two of which cross, the call is made twice and the second result must
 * equal the first. With one meshed surface, one unmeshed surface and a null entry, face words
 * planted beforehand must survive while relations are built for the meshed surface.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OverlapFixtures.h"

namespace {

using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// Per face of the surfaces: its overlap-region bit and attach word.
std::vector<std::pair<int, int64_t>> FaceBits(const std::vector<CSurfaceData*>& list) {
    // Entries follow surface order and then face-vector order, so two snapshots are equal only if
    // the faces also kept their places.
    std::vector<std::pair<int, int64_t>> bits;
    for (CSurfaceData* s : list)
        for (CTriangleData* f : s->m_FaceArray)
            bits.emplace_back(f->m_RegionFlag & CTriangleData::kOverlapRegion, f->m_AttachData);
    return bits;
}

TEST(UpdateOverlapStatus, LeavesStatusValuesAndIsStableWhenRepeated) {
    // b pokes through a's x = 1 face; c lies apart.
    SurfacePtr a = UnitBox(Vec3f(0, 0, 0));
    SurfacePtr b = volume_fixtures::Box(Vec3f(0.5, 0.25, 0.25), Vec3f(1.5, 0.75, 0.75));
    SurfacePtr c = UnitBox(Vec3f(5, 0, 0));
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get(), c.get()});
    // Starting from a non-zero mark makes the later check for 0 show that the call cleared it.
    for (CSurfaceData* s : {a.get(), b.get(), c.get()})
        for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 1;
    COverlapErrorFunction::UpdateOverlapStatus(surfaces);
    const auto once = FaceBits({a.get(), b.get(), c.get()});
    // Attach words hold status values (0 or the crossing bit); marks are cleared.
    for (CSurfaceData* s : {a.get(), b.get(), c.get()})
        for (CTriangleData* f : s->m_FaceArray) {
            EXPECT_TRUE(f->m_AttachData == 0 || f->m_AttachData == 8);
            EXPECT_EQ(f->m_Flag, 0);
        }
    COverlapErrorFunction::UpdateOverlapStatus(surfaces);
    EXPECT_EQ(FaceBits({a.get(), b.get(), c.get()}), once);
    for (CSurfaceData* s : {a.get(), b.get(), c.get()}) EXPECT_EQ(fixtures::CheckRelations(s), "");
}

TEST(UpdateOverlapStatus, WithOneMeshedSurfaceOnlyRelationsChange) {
    SurfacePtr meshed = UnitBox(Vec3f(0, 0, 0));
    SurfacePtr cad = UnitBox(Vec3f(0, 0, 0));
    cad->m_State = CSurfaceData::kCadNotMeshed;
    for (CSurfaceData* s : {meshed.get(), cad.get()})
        for (CTriangleData* f : s->m_FaceArray) {
            // The values 77 and 5 and the set region bit are arbitrary sentinels, so both a reset
            // to zero and a recomputed status would show up below.
            f->m_AttachData = 77;
            f->m_Flag = 5;
            f->m_RegionFlag = CTriangleData::kOverlapRegion;
        }
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(meshed.get());
    surfaces.Add(cad.get());
    surfaces.Add(nullptr);
    // Related is not used in this test, so the relations checked next come from this call, and the
    // unmeshed box must still have no edges.
    COverlapErrorFunction::UpdateOverlapStatus(surfaces);
    EXPECT_EQ(fixtures::CheckRelations(meshed.get()), "");
    EXPECT_EQ(cad->m_FaceArray[0]->m_Edge[0], nullptr);
    for (CSurfaceData* s : {meshed.get(), cad.get()})
        for (CTriangleData* f : s->m_FaceArray) {
            EXPECT_EQ(f->m_AttachData, 77);
            EXPECT_EQ(f->m_Flag, 5);
            EXPECT_EQ(f->m_RegionFlag, CTriangleData::kOverlapRegion);
        }
}

}  // namespace
