// Object kinds of the multi-object legacy drivers: which codes belong to which kind, the
// count that decides the single-pass switch, and the taking of one object for a run.
#include <gtest/gtest.h>

#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "legacy/internal/LegacyObjectKinds.h"

namespace {

// Owns its objects through the array: the destructor deletes whatever the slots hold at the end,
// not the pointers `Add` handed out, so a test must not delete an object itself.
struct Objects {
    CArray<CSurfaceData*> objects;
    CSurfaceData* Add(int code, int shape = 0, bool visible = true) {
        auto* object = new CSurfaceData();
        object->m_DomainCode = code;
        object->m_ShapeIndex = shape;
        object->m_bVisible = visible ? 1 : 0;
        objects.Add(object);
        return object;
    }
    ~Objects() {
        // Deleting null does nothing, so the hole that the counting test puts in the array needs
        // no check here.
        for (int i = 0; i < objects.GetSize(); ++i) delete objects[i];
    }
};

}  // namespace

TEST(LegacyObjectKinds, CodesBelongToTheirKinds) {
    using T = LegacyKindTable;
    // `belongs` is the expected answer of IsLegacyObjectOfKind and `own` that of IsOwnCodeOfKind;
    // they differ just for the codes below -199.
    struct Case {
        int code, kind;
        T table;
        bool belongs, own;
    };
    // Code 0 goes with kind 2, not kind 0. Among the small positive codes in the rows, odd ones go
    // to kind 1 and even ones to kind 2, and 301 and 300 follow the same split. The codes from 201
    // to 299 leave that split under HeatersApart: 201 is then no longer kind 1, and both 202 and
    // 299 are kind 3.
    const Case cases[] = {
        {-1, 0, T::HeatersWithChannels, true, true},
        {-199, 0, T::HeatersWithChannels, true, true},
        {-200, 0, T::HeatersWithChannels, true, false},  // below -199: every kind, never own
        {-200, 2, T::HeatersWithChannels, true, false},
        {-200, 3, T::HeatersApart, true, false},
        {0, 0, T::HeatersWithChannels, false, false},
        {1, 1, T::HeatersWithChannels, true, true},
        {3, 2, T::HeatersWithChannels, false, false},
        {0, 2, T::HeatersWithChannels, true, true},
        {4, 1, T::HeatersWithChannels, false, false},
        {201, 1, T::HeatersWithChannels, true, true},  // heaters go with the channels
        {202, 2, T::HeatersWithChannels, false, false},
        {201, 1, T::HeatersApart, false, false},  // or form a kind of their own
        {202, 3, T::HeatersApart, true, true},
        {299, 3, T::HeatersApart, true, true},
        {301, 1, T::HeatersApart, true, true},
        {300, 2, T::HeatersApart, true, true},
        {201, 3, T::HeatersWithChannels, false, false},
        {-5, 4, T::HeatersWithChannels, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(IsLegacyObjectOfKind(c.code, c.kind, c.table), c.belongs);
        EXPECT_EQ(IsOwnCodeOfKind(c.code, c.kind, c.table), c.own);
    }
}

TEST(LegacyObjectKinds, CountTakesConsideredObjectsOfTheKindsOwnCodes) {
    Objects o;
    o.Add(-1);
    o.Add(-2);
    o.Add(-300);          // every kind, not counted
    o.Add(-3, -1);        // no shape
    o.Add(-4, 0, false);  // invisible
    o.Add(1);
    o.Add(205);
    o.Add(2);
    o.objects.Add(nullptr);  // a hole in the array
    // Just -1 and -2 remain: -300 is not an own code, -3 lacks a shape, -4 is invisible and the
    // null slot is skipped.
    EXPECT_EQ(CountObjectsOfKind(o.objects, 0), 2);
    // Codes 1 and 205. With HeatersApart the 205 moves to kind 3, which leaves one object in each
    // of the two counts that follow.
    EXPECT_EQ(CountObjectsOfKind(o.objects, 1), 2);
    EXPECT_EQ(CountObjectsOfKind(o.objects, 1, LegacyKindTable::HeatersApart), 1);
    EXPECT_EQ(CountObjectsOfKind(o.objects, 3, LegacyKindTable::HeatersApart), 1);
    EXPECT_EQ(CountObjectsOfKind(o.objects, 2), 1);
    EXPECT_EQ(CountObjectsOfKind(o.objects, 5), 0);
}

TEST(LegacyObjectKinds, PrepareTakesAnObjectOfTheKindAndResetsIt) {
    Objects o;
    CSurfaceData* part = o.Add(-1);
    CSurfaceData* shared = o.Add(-250);
    CSurfaceData* block = o.Add(2);
    // Every field that taking an object resets starts out dirty, so a refused call can be told
    // from one that took the object.
    for (CSurfaceData* object : {part, shared, block}) {
        object->m_bOutOfMemory = 1;
        object->m_State = CSurfaceData::kCadMeshed;
        object->m_VertexArray.push_back(new CVertexData(1, 2, 3));
    }
    // Two non-zero lists with a gap between them: the queue must later hold exactly 41 and 43,
    // with no entry for the slot in between.
    part->m_DisplayList[0] = 41, part->m_DisplayList[2] = 43;
    // The three sizes differ, so `out.Size` shows which kind's group was copied.
    const LegacySizingGroup g0{0, 2, 1.5, 1.1}, g1{1, 1, 2.5, 1.2}, g2{0, 0, 3.5, 1.3};
    LegacySizingGroup out;
    // The queue is global. It has to start empty for the later size check to count this call's
    // entries alone.
    m_next_run_to_delete.RemoveAll();

    // Not of the kind, an index outside the array, a kind outside 0..2: nothing changes.
    EXPECT_FALSE(PrepareObjectOfKind(o.objects, 2, 0, g0, g1, g2, out));
    // Three objects were added, so index 3 is the first one past the end.
    EXPECT_FALSE(PrepareObjectOfKind(o.objects, 3, 0, g0, g1, g2, out));
    EXPECT_FALSE(PrepareObjectOfKind(o.objects, 0, 3, g0, g1, g2, out));
    EXPECT_EQ(block->m_State, CSurfaceData::kCadMeshed);
    EXPECT_EQ(block->m_VertexArray.size(), 1u);

    ASSERT_TRUE(PrepareObjectOfKind(o.objects, 0, 0, g0, g1, g2, out));
    EXPECT_EQ(out.Size, 1.5);
    // Read through the array rather than through `part`, so the checks apply to whatever object
    // the slot holds after the call.
    EXPECT_EQ(o.objects[0]->m_bOutOfMemory, 0);
    EXPECT_EQ(o.objects[0]->m_State, CSurfaceData::kCadNotMeshed);
    EXPECT_TRUE(o.objects[0]->m_VertexArray.empty());
    ASSERT_EQ(m_next_run_to_delete.GetSize(), 2);
    EXPECT_EQ(m_next_run_to_delete[0], 41u);
    EXPECT_EQ(m_next_run_to_delete[1], 43u);
    EXPECT_EQ(o.objects[0]->m_DisplayList[0], 0u);
    EXPECT_EQ(o.objects[0]->m_DisplayList[2], 0u);

    // A code below -199 is taken by kind 2 but keeps its out-of-memory flag.
    ASSERT_TRUE(PrepareObjectOfKind(o.objects, 1, 2, g0, g1, g2, out));
    EXPECT_EQ(out.Size, 3.5);
    EXPECT_EQ(o.objects[1]->m_bOutOfMemory, 1);
    EXPECT_EQ(o.objects[1]->m_State, CSurfaceData::kCadNotMeshed);
    // The queued list names are made up, so none may stay in the global queue for code that runs
    // later.
    m_next_run_to_delete.RemoveAll();
}
