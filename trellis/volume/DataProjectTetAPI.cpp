// The older tetrahedral run: the mesher's report on a surface printed line by line, the volume
// mesh thrown away.
#include "trellis/DataProjectTetAPI.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lattix/tetra.h"
#include "trellis/DataProjectGristAPITool.h"
#include "trellis/Progress.h"

namespace {

// The family objects of one run, released in the family's order on every way out.
struct TetRun {
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    lattix_tetra_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;  // lent by the session

    TetRun() = default;
    TetRun(const TetRun&) = delete;
    TetRun& operator=(const TetRun&) = delete;
    ~TetRun() {
        if (result != nullptr) lattix_tetra_regain_mesh(session, result);
        if (session != nullptr) {
            lattix_tetra_regain_sizemap(session, nullptr);
            lattix_tetra_session_delete(session);
        }
        if (input != nullptr) lattix_mesh_delete(input);
        if (context != nullptr) lattix_context_delete(context);
    }
};

bool Fail(const char* step) {
    WriteLogToFCPFromView(CString::FromUtf8(std::string("tetrahedral diagnostics run: ") + step));
    return false;
}

// Integer data 1..count of the message; false when they cannot be read.
bool Integers(lattix_message_t* message, int count, int* data) {
    return lattix_message_get_integer_data(message, 1, count, data) == 0;
}

}  // namespace

int RunTetDiagnosticCallback(lattix_message_t* message, void*) {
    const char* text = nullptr;
    int number = 0;
    if (lattix_message_get_description(message, &text) != 0 ||
        lattix_message_get_number(message, &number) != 0)
        return 0;
    int d[5] = {0, 0, 0, 0, 0};
    switch (number) {
        case -1005150:
            if (Integers(message, 4, d))
                std::printf("Point/face intersection : %i in %i %i %i\n", d[0], d[1], d[2], d[3]);
            break;
        case -1005120:
            if (Integers(message, 5, d))
                std::printf("Edge/face intersection : %i %i intersects %i %i %i\n", d[0], d[1],
                            d[2], d[3], d[4]);
            break;
        case -1005110:
            if (Integers(message, 4, d))
                std::printf("Edge/edge intersection : %i %i intersects %i %i \n", d[0], d[1], d[2],
                            d[3]);
            break;
        case -1005505: {
            double inradius = 0.0;
            if (Integers(message, 4, d) &&
                lattix_message_get_real_data(message, 1, 1, &inradius) == 0)
                std::printf("Face %i : (%i, %i, %i) with small inradius : %lf \n", d[0], d[1], d[2],
                            d[3], inradius);
            break;
        }
        case 1008441:
            if (Integers(message, 2, d)) std::printf("Missing edge : %i %i\n", d[0], d[1]);
            break;
        case 1008423:
            if (Integers(message, 3, d)) std::printf("Missing face : %i %i %i\n", d[0], d[1], d[2]);
            break;
        case 1005200:
            if (Integers(message, 3, d))
                std::printf("Warning : Found duplicate face : %i %i %i \n", d[0], d[1], d[2]);
            break;
        default:
            std::printf("Message (%i) : %s", number, text != nullptr ? text : "");
            break;
    }
    return 0;
}

bool CDataProjectTetAPI::RunTet2013(CSurfaceData* surface, int32_t) {
    if (surface == nullptr) return Fail("no surface");
    TetRun run;
    // 1. Context and the printing callback.
    run.context = lattix_context_new();
    if (run.context == nullptr) return Fail("no context");
    if (lattix_context_set_message_callback(run.context, RunTetDiagnosticCallback, nullptr) != 0)
        return Fail("the message callback was refused");
    // 2. The surface as a family mesh, without edges.
    run.input = lattix_mesh_new(run.context);
    if (run.input == nullptr) return Fail("no mesh");
    std::vector<CEdgeData*> noEdges;
    int32_t nodeCount = 0;
    if (CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange_1(run.input, surface, noEdges,
                                                                        &nodeCount) == nullptr)
        return Fail("the surface was refused");
    // 3. Session and the fixed parameters, stopping at the first refusal.
    run.session = lattix_tetra_session_new(run.context);
    if (run.session == nullptr) return Fail("no session");
    if (lattix_tetra_set_surface_mesh(run.session, run.input) != 0)
        return Fail("the surface mesh was refused");
    const char* parameters[][2] = {{"verbose", "10"},
                                   {"components", "all"},
                                   {"gradation", "1.05"},
                                   {"volume_proximity_layers", "2"}};
    for (const auto& p : parameters)
        if (lattix_tetra_set_param(run.session, p[0], p[1]) != 0)
            return Fail("a parameter was refused");
    // 4. Mesh; a boundary changed by the mesher (1) still made a mesh to report on.
    const int status = lattix_tetra_compute_mesh(run.session);
    if (status != 0 && status != 1) return Fail("the mesher failed");
    if (lattix_tetra_get_mesh(run.session, &run.result) != 0 || run.result == nullptr) {
        run.result = nullptr;
        return Fail("no result mesh");
    }
    return true;
}
