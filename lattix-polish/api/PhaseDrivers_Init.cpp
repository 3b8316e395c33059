// The engine reset at session creation and the release of the working memory at its end.
#include <cstdlib>

#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/Timers.h"
#include "engine/TriangleHeap.h"
#include "messages/Messages.h"

namespace polish {

std::int16_t phase = 0;
int step_result = 1;
double bad_quality_threshold = -1.0;
int extra_data_stage = -1;

namespace {

// Frees one array of the working mesh through the table and clears its field.
template <class T>
void free_array(T*& array) {
    if (array == nullptr) return;
    M_free(array);
    array = nullptr;
}

}  // namespace

int polish_internal_init() {
    // 1. Timers.
    timer_reset();
    timer_start(T_TOTAL);
    // 2. Engine state that the option reset leaves to the session.
    engine_options.verbosity = 3;
    bad_quality_threshold = -1.0;
    reset_message_counts();
    phase = 0;
    step_result = 1;
    extra_data_stage = -1;
    engine_options.max_memory_mb = -1;
    engine_options.optim_level = -99;
    // 3. The working mesh.
    routine_stack_push("polish_internal_init");
    auto* mesh = static_cast<WorkMesh*>(M_calloc(1, sizeof(WorkMesh), "grist"));
    if (current_session != nullptr) current_session->params->work_mesh = mesh;
    if (mesh == nullptr) {
        message_args.text1 = nullptr;
        prierr(KIND_ERROR, 2, -1);
        routine_stack_pop();
        return -1;
    }
    inival(mesh);
    routine_stack_pop();
    timer_stop(T_TOTAL);
    return 0;
}

int release_work_memory() {
    PolishSession* session = current_session;
    WorkMesh* mesh = session != nullptr ? session->params->work_mesh : nullptr;
    if (mesh != nullptr) {
        std::free(mesh->input_name);
        std::free(mesh->output_name);
        mesh->input_name = nullptr;
        mesh->output_name = nullptr;
        free_array(mesh->subdivision_kinds);
        free_array(mesh->subdivision_vertices);
        free_array(mesh->proximity);
        free_array(mesh->vertices);
        free_array(mesh->triangles);
        free_array(mesh->quads);
        free_array(mesh->normals);
        free_array(mesh->tangents);
        free_array(mesh->metrics);
        free_array(mesh->edges);
    }
    triangle_heap_release();
    if (edge_hash.records != nullptr) {
        M_free(edge_hash.records);
        edge_hash = EdgeHash{};
    }
    if (mesh != nullptr) {
        M_free(mesh);
        session->params->work_mesh = nullptr;
    }
    // What is still recorded was lost by a routine: list it in debug mode, then free it
    // with the table so that nothing outlives the session.
    if (pointer_table != nullptr && pointer_count > 0 && engine_options.verbosity < 0) {
        memory_dump();
    }
    memory_table_release();
    return 0;
}

}  // namespace polish
