// A recorder of the session calls of legacy mesher runs: every parameter as "name=value" and
// every size-map attachment and compute by name, in call order, each call passed on to the
// real mesher; its compute can instead report faces through the run's message callback (as
// the mesher reports a face it cannot mesh) and answer a chosen status.
#pragma once

#include <string>
#include <vector>

#include "lattix/message.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "surfacemesh/internal/FcxMesherRun.h"

namespace legacy_test {

/// What the recorded compute does: report `reportFaces` (message 3008001 with the face's tag)
/// and answer `status`; with `realCompute`, the real mesher computes instead.
struct ComputeScript {
    bool realCompute = true;
    std::vector<int> reportFaces;
    bool reportRunNumber = false;  ///< run k also reports face k
    int status = -1;
};

inline std::vector<std::string> g_SessionLog;  ///< the recorded calls
inline ComputeScript g_ComputeScript;
inline int g_ComputeCount = 0;

/// Delivers message 3008001 for face `tag` through FacetorContext's message callback.
inline void ReportUnmeshableFace(int tag) {
    lattix_message_callback_t callback = nullptr;
    void* data = nullptr;
    lattix_context_get_message_callback(FacetorContext, &callback, &data);
    if (callback == nullptr) return;
    const std::string text = "it has no area (its edges run over one another): Face " +
                             std::to_string(tag) + " cannot be meshed";
    lattix_message_t* message = lattix_message_new(FacetorContext, 3008001, text.c_str(), nullptr);
    lattix_message_set_integer_data(message, &tag, 1);
    callback(message, data);
    lattix_message_delete(message);
}

/// Installs the recorder for its lifetime; starts with an empty log and a real compute.
class SessionRecorder {
public:
    SessionRecorder() : scope_(Calls()) {
        g_SessionLog.clear();
        g_ComputeScript = ComputeScript();
        g_ComputeCount = 0;
    }
    /// The recorded parameters only, in order.
    static std::vector<std::string> Params() {
        std::vector<std::string> params;
        for (const std::string& call : g_SessionLog)
            if (call.find('=') != std::string::npos) params.push_back(call);
        return params;
    }

private:
    static FcxSessionCalls Calls() {
        FcxSessionCalls calls;
        calls.SetParam = [](lattix_facetor_session_t* s, const char* name, const char* value) {
            g_SessionLog.push_back(std::string(name) + "=" + value);
            return lattix_facetor_set_param(s, name, value);
        };
        calls.SetSizemap = [](lattix_facetor_session_t* s, lattix_sizemap_t* map) {
            g_SessionLog.push_back("data_set_sizemap");
            return lattix_facetor_data_set_sizemap(s, map);
        };
        calls.SetSizemapIsoCadFace = [](lattix_facetor_session_t* s,
                                        lattix_sizemap_cad_face_callback_t callback, void* data) {
            g_SessionLog.push_back("iso_cad_face");
            return lattix_facetor_data_set_sizemap_iso_cad_face(s, callback, data);
        };
        calls.SetSizemapIsoCadEdge = [](lattix_facetor_session_t* s,
                                        lattix_sizemap_cad_edge_callback_t callback, void* data) {
            g_SessionLog.push_back("iso_cad_edge");
            return lattix_facetor_data_set_sizemap_iso_cad_edge(s, callback, data);
        };
        calls.SetSessionSizemap = [](lattix_facetor_session_t* s, lattix_sizemap_t* map) {
            g_SessionLog.push_back("set_sizemap");
            return lattix_facetor_set_sizemap(s, map);
        };
        calls.Compute = [](lattix_facetor_session_t* s) {
            g_SessionLog.push_back("compute");
            ++g_ComputeCount;
            if (g_ComputeScript.realCompute) return lattix_facetor_compute_mesh(s);
            for (int tag : g_ComputeScript.reportFaces) ReportUnmeshableFace(tag);
            if (g_ComputeScript.reportRunNumber) ReportUnmeshableFace(g_ComputeCount);
            return g_ComputeScript.status;
        };
        return calls;
    }
    FcxSessionCallsScope scope_;
};

}  // namespace legacy_test
