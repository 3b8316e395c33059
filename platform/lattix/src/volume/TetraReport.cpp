// Messages of a tetrahedral session, and its result as a family mesh.
#include <algorithm>
#include <cstdio>

#include "volume/TetraSessionData.h"
#include "win/LargePages.h"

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
    // The tables are filled whole, as the setters would fill them one item at a time: the
    // result of a large mesh is copied once more here, so the copy is kept plain.
    const int vertices = static_cast<int>(r.points.size() / 3);
    win::ReserveLarge(mesh->vertexItem.xyz, r.points.size());
    core::setVertexCount(mesh.get(), vertices);
    std::copy(r.points.begin(), r.points.end(), mesh->vertexItem.xyz.begin());
    auto fill = [&mesh](core::Element e, const auto& cells, const std::vector<int>& tags) {
        core::ElementItem& item = mesh->item(e);
        win::ReserveLarge(item.vertices, static_cast<size_t>(core::nodes(e)) * cells.size());
        core::setElementCount(mesh.get(), e, static_cast<int>(cells.size()));
        int* to = item.vertices.data();
        for (const auto& cell : cells) {
            for (int v : cell) *to++ = v + 1;
        }
        if (!tags.empty()) item.tags.values = tags;
    };
    fill(core::Element::Triangle, r.boundary, r.boundaryTags);
    fill(core::Element::Tetrahedron, r.tetrahedra, r.tetrahedronTags);
    return mesh.release();
}

}  // namespace lattix::volume
