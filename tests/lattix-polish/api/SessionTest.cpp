// Session life, the one-live-session rule, and the banner, callback, input and output calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// The three numbers and the string come from separate calls and are pinned to literals here, so a
// version change has to update each of the four expectations.
TEST(PolishVersion, Numbers) {
    EXPECT_EQ(lattix_polish_get_version_major(), 2025);
    EXPECT_EQ(lattix_polish_get_version_minor(), 1);
    EXPECT_EQ(lattix_polish_get_version_patch(), 0);
    EXPECT_STREQ(lattix_polish_get_version_string(), "LX-Polish 2025 1.0.0");
}

using PolishSessionCalls = SessionTest;

// Starts with the fixture's session alive, so creation is refused both for a second context and
// for the context that already owns the session. Deleting that session takes the count from 1 to 0
// and clears current_session, after which the second context can have one.
TEST_F(PolishSessionCalls, OneLiveSessionPerProcess) {
    lattix_context_t* other = lattix_context_new();
    // The second context reports into the fixture's log too, so messages from either context end
    // up in one place.
    lattix_context_set_message_callback(other, MessageLog::callback, &log);
    lattix_context_set_banner(other, 0);
    EXPECT_EQ(lattix_polish_session_new(other), nullptr);
    EXPECT_EQ(lattix_polish_session_new(context), nullptr);
    EXPECT_EQ(polish::live_session_count, 1);
    lattix_polish_session_delete(session);
    EXPECT_EQ(polish::live_session_count, 0);
    EXPECT_EQ(polish::current_session, nullptr);
    // A null context takes no slot; the next creation succeeds.
    EXPECT_EQ(lattix_polish_session_new(nullptr), nullptr);
    // Kept in the fixture's member, deleted before the context it was created in, and then nulled
    // because the handle is dead.
    session = lattix_polish_session_new(other);
    ASSERT_NE(session, nullptr);
    lattix_polish_session_delete(session);
    session = nullptr;
    lattix_context_delete(other);
}

// Deleting a context also deletes the session attached to it. The test covers both orders, context
// first and session first, and expects one teardown in each: a second one that lowered the counter
// again would show as -1 instead of 0.
TEST_F(PolishSessionCalls, DeletingTheContextTearsTheSessionDownOnce) {
    // Read before the deletion to prove that the session holds a working mesh; the pointer must
    // not be used once the context is gone.
    polish::WorkMesh* mesh = polish::current_session->params->work_mesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(polish::pointer_count, 1);  // the working mesh record
    lattix_context_delete(context);
    context = nullptr;
    EXPECT_EQ(polish::live_session_count, 0);
    EXPECT_EQ(polish::current_session, nullptr);
    EXPECT_EQ(polish::pointer_table, nullptr);
    // The stale handle is refused, not freed again.
    lattix_polish_session_delete(session);
    // The handle's session is gone by now, so the call has to refuse it with -1 just as it refuses
    // a null session.
    EXPECT_EQ(lattix_polish_session_set_banner(session, 1), -1);
    EXPECT_EQ(polish::live_session_count, 0);
    session = nullptr;
    // Context and session are both gone, so the fixture opens again before the reverse order can
    // be tried.
    open(0);
    // A session deleted first is not torn down again by its context.
    lattix_polish_session_delete(session);
    session = nullptr;
    lattix_context_delete(context);
    context = nullptr;
    EXPECT_EQ(polish::live_session_count, 0);
}

// Makes engine start fail on its first need for a table slot, then checks that the failure is
// reported once and fully undone. The proof is the last step: the same context can create a
// session afterwards, which needs both the session slot and the pointer table to be free again.
TEST_F(PolishSessionCalls, FailedEngineStartLeavesNothingBehind) {
    // The fixture's session has to go first; otherwise the creation below would be refused by the
    // one-session rule and the full table would not be reached.
    lattix_polish_session_delete(session);
    session = nullptr;
    // Fill the pointer table so that the working mesh cannot be allocated.
    std::vector<void*> blocks;
    // One block per slot leaves no room. The blocks are not freed by this test: the failed
    // creation drops the whole table, so freeing them afterwards would touch memory that is
    // already gone.
    for (int i = 0; i < polish::POINTER_TABLE_SLOTS; ++i)
        blocks.push_back(polish::M_malloc(8, "test"));
    log.clear();
    // The table's own complaint goes to stderr rather than to the message callback, so it is
    // captured around the one call that should fail, while the log receives the numbered message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(lattix_polish_session_new(context), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("table full"), std::string::npos);
    ASSERT_EQ(log.with_number(-6003000).size(), 1u);
    EXPECT_EQ(log.texts(-6003000), "NOT ENOUGH MEMORY.\n");
    // The status follows the message number: -6003000 carries 3000, and 3000 / 100 is 30.
    EXPECT_EQ(lattix_polish_get_EXE_status(), 30);
    EXPECT_EQ(polish::live_session_count, 0);
    EXPECT_EQ(polish::pointer_table, nullptr);  // the blocks went with the session's memory
    // Nothing may stay attached to the context for the failed session, or deleting the context
    // later would act on it.
    EXPECT_EQ(lattix_context_delete_attached_object(context, polish::current_session), -1);
    session = lattix_polish_session_new(context);
    EXPECT_NE(session, nullptr);
}

TEST_F(PolishSessionCalls, BannerCalls) {
    // Starts at a value the setter refuses, so reading 2 below proves that the getter wrote it.
    int mode = -1;
    EXPECT_EQ(lattix_polish_session_set_banner(session, 3), -1);
    EXPECT_EQ(lattix_polish_session_set_banner(session, -1), -1);
    EXPECT_EQ(lattix_polish_session_set_banner(nullptr, 1), -1);
    EXPECT_EQ(lattix_polish_session_set_banner(session, 2), 0);
    EXPECT_EQ(lattix_polish_session_get_banner(session, &mode), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(lattix_polish_session_get_banner(session, nullptr), -1);
    EXPECT_EQ(lattix_polish_session_get_banner(nullptr, &mode), -1);
}

// Does nothing; its address differs from MessageLog::callback, which lets the test tell which
// function the session has stored.
int other_callback(lattix_message_t*, void*) { return 0; }
int interrupt(int*, void*) { return 0; }

// Null has two meanings here. For the message callback it brings back the context's function
// together with its user data; for the interrupt callback, it simply leaves none installed.
TEST_F(PolishSessionCalls, NullCallbackRestoresTheContexts) {
    int data = 0;
    EXPECT_EQ(lattix_polish_set_message_callback(session, other_callback, &data), 0);
    EXPECT_EQ(polish::current_session->message_callback, other_callback);
    EXPECT_EQ(lattix_polish_set_message_callback(session, nullptr, nullptr), 0);
    EXPECT_EQ(polish::current_session->message_callback, MessageLog::callback);
    EXPECT_EQ(polish::current_session->message_user_data, &log);
    EXPECT_EQ(lattix_polish_set_interrupt_callback(session, interrupt, &data), 0);
    EXPECT_EQ(polish::current_session->interrupt_user_data, &data);
    EXPECT_EQ(lattix_polish_set_interrupt_callback(session, nullptr, nullptr), 0);
    EXPECT_EQ(polish::current_session->interrupt_callback, nullptr);
    EXPECT_EQ(lattix_polish_set_message_callback(nullptr, other_callback, &data), -1);
}

// An input can be set once: the second call is refused even with the same mesh. Setting is also
// refused once input_read is raised, whether or not that input was given before.
TEST_F(PolishSessionCalls, EachInputIsAcceptedOnceBeforeCompute) {
    lattix_mesh_t* mesh = lattix_mesh_new_in_memory(context);
    lattix_sizemap_t* map = lattix_sizemap_new_in_memory(mesh, LATTIX_SIZEMAP_ISO_MESH_VERTEX);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(lattix_polish_set_surface_mesh(session, nullptr), -1);
    EXPECT_EQ(lattix_polish_set_surface_mesh(session, mesh), 0);
    EXPECT_EQ(lattix_polish_set_surface_mesh(session, mesh), -1);
    polish::current_session->params->input_read = 1;  // as after compute's reading
    EXPECT_EQ(lattix_polish_set_sizemap(session, map), -1);
    polish::current_session->params->input_read = 0;
    // Accepted as soon as the flag is cleared, so the refused call above did not use up the one
    // chance.
    EXPECT_EQ(lattix_polish_set_sizemap(session, map), 0);
    EXPECT_EQ(lattix_polish_set_sizemap(session, map), -1);
    EXPECT_EQ(lattix_polish_set_sizemap(nullptr, map), -1);
}

// In phase 0 the getters return -1 and leave the caller's pointer untouched, which is why out is
// still null after the calls.
TEST_F(PolishSessionCalls, OutputsAreRefusedBeforeTheOptimisationPhase) {
    lattix_mesh_t* out = nullptr;
    lattix_sizemap_t* map = nullptr;
    EXPECT_EQ(polish::phase, 0);
    EXPECT_EQ(lattix_polish_get_mesh(session, &out), -1);
    EXPECT_EQ(lattix_polish_get_mesh(session, nullptr), -1);
    EXPECT_EQ(lattix_polish_get_sizemap(session, &map), -1);
    EXPECT_EQ(lattix_polish_get_proximity_sizemap(session, &map), -1);
    EXPECT_EQ(lattix_polish_get_proximity_sizemap_aniso(session, &map), -1);
    EXPECT_EQ(out, nullptr);
    // These objects belong to the session's own context, so the regain calls refuse them because
    // the session did not hand them out.
    lattix_mesh_t* foreign = lattix_mesh_new_in_memory(context);
    lattix_sizemap_t* foreign_map =
        lattix_sizemap_new_in_memory(foreign, LATTIX_SIZEMAP_ISO_MESH_VERTEX);
    EXPECT_EQ(lattix_polish_regain_mesh(session, foreign), -1);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, foreign_map), -1);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, nullptr), -1);
}

// Follows the reference count of the output mesh: two gets raise it to 2, the first regain leaves
// the mesh in place, and the second deletes it and nulls output_mesh. A third regain finds nothing
// held and is refused.
TEST_F(PolishSessionCalls, HeldOutputsAreCountedAndDeletedOnTheLastRegain) {
    // Stand in for a finished compute: the optimisation phase done and the mesh built.
    PolishParams* p = polish::current_session->params;
    p->output_mesh = lattix_mesh_new_in_memory(context);
    p->proximity_sizemap =
        lattix_sizemap_new_in_memory(p->output_mesh, LATTIX_SIZEMAP_ISO_MESH_VERTEX);
    // The getters look at this global phase, so raising it by hand is enough to open them without
    // running a compute.
    polish::phase = 4;
    lattix_mesh_t* first = nullptr;
    lattix_mesh_t* second = nullptr;
    EXPECT_EQ(lattix_polish_get_mesh(session, &first), 0);
    EXPECT_EQ(lattix_polish_get_mesh(session, &second), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(p->output_mesh_refs, 2u);
    EXPECT_EQ(lattix_polish_set_surface_mesh(session, first), -1);  // frozen while held
    lattix_sizemap_t* map = nullptr;
    EXPECT_EQ(lattix_polish_get_sizemap(session, &map), -1);  // none could be built
    // A get that fails must not count as a held reference, since the caller received nothing to
    // give back.
    EXPECT_EQ(p->output_sizemap_refs, 0u);
    // One get gives one reference, so the first regain is also the last and the map is deleted at
    // once.
    EXPECT_EQ(lattix_polish_get_proximity_sizemap(session, &map), 0);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, map), 0);
    EXPECT_EQ(p->proximity_sizemap, nullptr);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, map), -1);
    EXPECT_EQ(lattix_polish_regain_mesh(session, first), 0);
    EXPECT_EQ(p->output_mesh, first);
    EXPECT_EQ(lattix_polish_regain_mesh(session, first), 0);
    EXPECT_EQ(p->output_mesh, nullptr);
    EXPECT_EQ(lattix_polish_regain_mesh(session, first), -1);
    // phase is a global and not part of the session, so it is put back for the tests that follow;
    // one of them expects 0.
    polish::phase = 0;
}

TEST_F(PolishSessionCalls, DeletionSendsTheReportsAndTheSummary) {
    // Issued before the log is cleared: its own message disappears from the log, but the engine's
    // count of warnings keeps it for the summary.
    polish::prierr(polish::KIND_WARNING, 17, -1);
    log.clear();
    lattix_polish_session_delete(session);
    session = nullptr;
    ASSERT_EQ(log.messages.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the time that
    // follows differs from run to run.
    EXPECT_EQ(log.messages[0].text.rfind("\n   ELAPSED TIME  ", 0), 0u);
    EXPECT_EQ(log.messages[1].text, "\n -- CAUTION : 1 MESSAGE WAS ISSUED (1 warning)\n");
}

// With verbosity -3 the first message on deletion is the memory report, where the test above finds
// the elapsed time first.
TEST_F(PolishSessionCalls, DebugDeletionAddsTheMemoryReport) {
    polish::engine_options.verbosity = -3;
    polish::current_session->params->work_mesh->vertex_capacity = 10;
    log.clear();
    lattix_polish_session_delete(session);
    session = nullptr;
    // Stops the test here if nothing was sent, before messages[0] is read from an empty vector.
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages[0].text.rfind("\n  -- MEMORY REQUIREMENTS\n  Total size :  ", 0), 0u);
}

}  // namespace
}  // namespace polish_test
