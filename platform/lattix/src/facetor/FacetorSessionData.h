// The CAD-surface session record and the compute behind lattix_facetor_compute_mesh.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ContextData.h"
#include "core/MeshData.h"
#include "core/SizemapData.h"
#include "facetor/CadData.h"
#include "facetor/FacetorParameters.h"
#include "facetor/SurfaceMesh.h"
#include "lattix/facetor.h"

struct lattix_facetor_session_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::FacetorSession;
    lattix::core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;  // second member: see core::SupportHeader
    lattix_cad_t* cad = nullptr;
    lattix_dcad_t* dcad = nullptr;
    lattix::facetor::FacetorParameters parameters;
    std::vector<lattix_sizemap_t*> sizemaps;                 // given by the caller
    std::vector<std::unique_ptr<lattix_sizemap_t>> ownMaps;  // from the callback setters
    std::unique_ptr<lattix::facetor::SurfaceResult> result;
    lattix_mesh_t* lentMesh = nullptr;
    int lentCount = 0;
};

namespace lattix::facetor {

enum MessageNumber {
    kProgress = 0,
    kFaceNotMeshed = 3008001,
    kPatchError = 3008002,
    kDiscretizationRefused = 3008004,
    kRequiredPointLost = 3008005,
    kImprovementBounded = 3008006,
    kUnknownParameter = -3001010,
    kBadParameterValue = -3001011,
    kRefusedCall = -3001020,
    kInterrupted = -3001200,
};

/// Sends a message of the session through its context.
void sendMessage(lattix_facetor_session_t* session, int number, const std::string& text,
                 std::vector<int> integers = {});

/// Meshes the session's CAD into session->result; status as lattix/facetor.h documents.
int computeSurfaceMesh(lattix_facetor_session_t* session);

/// A new mesh (not attached to the context) holding the result.
lattix_mesh_t* buildResultMesh(lattix_facetor_session_t* session);

}  // namespace lattix::facetor
