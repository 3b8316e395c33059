// Messages of a tetrahedral session, and its result as a family mesh.
#include <cstdio>

#include "volume/TetraSessionData.h"

namespace lattix::volume {

namespace {

constexpr const char* kPrefix = "LX-Tetra";

// The text of a diagnostic.
std::string describe(const Diagnostic& d) {
    const std::vector<int>& v = d.vertices;
    char text[256];
    switch (d.kind) {
        case DiagnosticKind::PointOnFace:
            std::snprintf(text, sizeof text, "vertex %d lies on triangle (%d, %d, %d)\n", v[0],
                          v[1], v[2], v[3]);
            break;
        case DiagnosticKind::EdgeCrossesFace:
            std::snprintf(text, sizeof text, "edge (%d, %d) crosses triangle (%d, %d, %d)\n", v[0],
                          v[1], v[2], v[3], v[4]);
            break;
        case DiagnosticKind::EdgesCross:
            std::snprintf(text, sizeof text, "edge (%d, %d) crosses edge (%d, %d)\n", v[0], v[1],
                          v[2], v[3]);
            break;
        case DiagnosticKind::FlatFace:
            std::snprintf(text, sizeof text, "triangle %d (%d, %d, %d) has no area (inradius %g)\n",
                          d.triangle, v[0], v[1], v[2], d.inradius);
            break;
        case DiagnosticKind::OpenEdge:
            std::snprintf(text, sizeof text,
                          "edge (%d, %d) belongs to one triangle only: the surface is not closed\n",
                          v[0], v[1]);
            break;
    }
    return text;
}

}  // namespace

int diagnosticNumber(DiagnosticKind kind, bool deprecated) {
    switch (kind) {
        case DiagnosticKind::PointOnFace:
            return deprecated ? -1003103 : -1005150;
        case DiagnosticKind::EdgeCrossesFace:
            return deprecated ? -1003104 : -1005120;
        case DiagnosticKind::EdgesCross:
            return deprecated ? -1003105 : -1005110;
        case DiagnosticKind::FlatFace:
            return deprecated ? -1003106 : -1005505;
        case DiagnosticKind::OpenEdge:
            return deprecated ? -1003107 : -1005130;
    }
    return -1;
}

void sendMessage(lattix_tetra_session_t* session, int number, const std::string& text,
                 std::vector<int> integers, std::vector<double> reals) {
    core::MessageContent content{number, text, std::move(integers), std::move(reals)};
    if (session->messageCb) {
        core::deliver(session->messageCb.function, session->messageCb.userData, content, kPrefix);
    } else {
        core::deliver(session->context, content, kPrefix);
    }
}

size_t reportDiagnostics(lattix_tetra_session_t* session, const std::vector<Diagnostic>& found) {
    const bool deprecated = session->parameters.useDeprecatedErrors;
    const size_t limit = static_cast<size_t>(session->parameters.maxErrorCount);
    for (size_t i = 0; i < found.size() && i < limit; ++i) {
        const Diagnostic& d = found[i];
        std::vector<int> integers = d.vertices;
        std::vector<double> reals;
        if (d.kind == DiagnosticKind::FlatFace && !deprecated) {
            integers.insert(integers.begin(), d.triangle);
            reals.push_back(d.inradius);
        }
        sendMessage(session, diagnosticNumber(d.kind, deprecated), describe(d), integers, reals);
    }
    return found.size();
}

lattix_mesh_t* buildResultMesh(lattix_tetra_session_t* session) {
    const VolumeMesh* result = resultOf(session->state);
    if (result == nullptr) return nullptr;
    const VolumeMesh& r = *result;
    std::unique_ptr<lattix_mesh_t, void (*)(lattix_mesh_t*)> mesh(
        core::newMesh(session->context, false), core::deleteMesh);
    if (!mesh) return nullptr;
    const int vertices = static_cast<int>(r.points.size() / 3);
    core::setVertexCount(mesh.get(), vertices);
    for (int i = 1; i <= vertices; ++i) {
        core::setVertexCoordinates(mesh.get(), i, &r.points[3 * static_cast<size_t>(i - 1)]);
    }
    core::setElementCount(mesh.get(), core::Element::Triangle, static_cast<int>(r.boundary.size()));
    for (size_t t = 0; t < r.boundary.size(); ++t) {
        const int k = static_cast<int>(t) + 1;
        const int v[3] = {r.boundary[t][0] + 1, r.boundary[t][1] + 1, r.boundary[t][2] + 1};
        core::setElementVertices(mesh.get(), core::Element::Triangle, k, v);
        core::setElementTag(mesh.get(), core::Element::Triangle, k, r.boundaryTags[t]);
    }
    core::setElementCount(mesh.get(), core::Element::Tetrahedron,
                          static_cast<int>(r.tetrahedra.size()));
    for (size_t t = 0; t < r.tetrahedra.size(); ++t) {
        const int k = static_cast<int>(t) + 1;
        const Tetrahedron& tet = r.tetrahedra[t];
        const int v[4] = {tet[0] + 1, tet[1] + 1, tet[2] + 1, tet[3] + 1};
        core::setElementVertices(mesh.get(), core::Element::Tetrahedron, k, v);
        core::setElementTag(mesh.get(), core::Element::Tetrahedron, k, r.tetrahedronTags[t]);
    }
    return mesh.release();
}

}  // namespace lattix::volume
