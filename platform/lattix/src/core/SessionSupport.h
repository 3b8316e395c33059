// What the mesher sessions of the family share: a session record attached to its context,
// entry points that run on a session of the right kind, and a triangle result mesh built from
// plain arrays.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/ContextData.h"
#include "core/MeshData.h"

namespace lattix::core {

/// A new session record S (which starts with its ObjectHeader and has a `context` member)
/// attached to context with `teardown`; null for a null context or when memory is short.
template <class S>
S* newSession(lattix_context_t* context, lattix_object_destructor_t teardown) {
    if (as<lattix_context_t>(context) == nullptr) return nullptr;
    return guardPointer([&]() -> S* {
        auto session = std::make_unique<S>();
        session->context = context;
        if (!attach(context, session.get(), teardown)) return nullptr;
        return session.release();
    });
}

/// Detaches the session from its context and tears it down; null or another kind does nothing.
template <class S>
void deleteSession(S* handle, lattix_object_destructor_t teardown) {
    S* session = as<S>(handle);
    if (session == nullptr) return;
    detach(session->context, session);
    teardown(session);
}

/// Runs an entry point's body on the session behind handle; -1 for a null or foreign handle.
template <class S, class F>
int withSession(S* handle, F&& body) {
    S* session = as<S>(handle);
    if (session == nullptr) return -1;
    return guardStatus([&] { return body(session); });
}

/// The result mesh a session lends: built on the first request, then the same mesh until it
/// is given back; freed with its owner.
class LentMesh {
public:
    LentMesh() = default;
    LentMesh(const LentMesh&) = delete;
    LentMesh& operator=(const LentMesh&) = delete;
    ~LentMesh() { deleteMesh(mesh_); }

    bool isLent() const { return mesh_ != nullptr; }
    /// Writes the lent mesh to *out, built with `build` when none is lent; -5 when it cannot
    /// be built.
    template <class Build>
    int lend(lattix_mesh_t** out, Build build) {
        if (mesh_ == nullptr) mesh_ = build();
        if (mesh_ == nullptr) return -5;
        *out = mesh_;
        return 0;
    }
    /// Takes the lent mesh back; -1 for a mesh that is not the one lent.
    int regain(lattix_mesh_t* given) {
        if (given == nullptr || given != mesh_) return -1;
        deleteMesh(mesh_);
        mesh_ = nullptr;
        return 0;
    }

private:
    lattix_mesh_t* mesh_ = nullptr;
};

/// Sends `number` with the text of a refused parameter: a value the known parameter does not
/// take, or an unknown name.
inline void refuseParameter(lattix_context_t* context, int number, bool known, const char* name,
                            const char* value, const char* prefix) {
    deliver(context,
            MessageContent{number,
                           (known ? std::string("bad value '") + value + "' for parameter '"
                                  : std::string("unknown parameter '")) +
                               name + "'\n",
                           {},
                           {}},
            prefix);
}

/// Reads triangles 1..count of mesh into 0-based corners, tags and required flags (the vectors
/// are resized). False, with `what` naming the triangle, when a read fails or a corner lies
/// outside 1..vertexCount.
inline bool readTriangles(lattix_mesh_t* mesh, int count, int vertexCount,
                          std::vector<std::array<int, 3>>& corners, std::vector<int>& tags,
                          std::vector<char>& required, std::string& what) {
    corners.resize(size_t(count));
    tags.resize(size_t(count));
    required.resize(size_t(count));
    for (int t = 1; t <= count; ++t) {
        int v[3] = {0, 0, 0}, isRequired = 0;
        if (elementVertices(mesh, Element::Triangle, t, v) != 0 ||
            elementTag(mesh, Element::Triangle, t, &tags[size_t(t - 1)]) != 0 ||
            elementRequired(mesh, Element::Triangle, t, &isRequired) != 0) {
            what = "triangle " + std::to_string(t);
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            if (v[k] < 1 || v[k] > vertexCount) {
                what = "triangle " + std::to_string(t) + " names a vertex outside 1.." +
                       std::to_string(vertexCount);
                return false;
            }
            corners[size_t(t - 1)][size_t(k)] = v[k] - 1;
        }
        required[size_t(t - 1)] = isRequired != 0;
    }
    return true;
}

/// A new mesh (not attached to the context) of the points and the triangles (0-based
/// corners) with their tags; vertex tags when given (0 is not stored).
inline lattix_mesh_t* newTriangleMesh(lattix_context_t* context,
                                      const std::vector<std::array<double, 3>>& xyz,
                                      const std::vector<std::array<int, 3>>& triangles,
                                      const std::vector<int>& triangleTags,
                                      const std::vector<int>* vertexTags = nullptr) {
    std::unique_ptr<lattix_mesh_t, void (*)(lattix_mesh_t*)> mesh(newMesh(context, false),
                                                                  deleteMesh);
    const int nv = int(xyz.size()), nt = int(triangles.size());
    setVertexCount(mesh.get(), nv);
    for (int i = 1; i <= nv; ++i) {
        setVertexCoordinates(mesh.get(), i, xyz[size_t(i - 1)].data());
        if (vertexTags != nullptr && (*vertexTags)[size_t(i - 1)] != 0)
            mesh->vertexItem.tags.set(i - 1, (*vertexTags)[size_t(i - 1)], nv);
    }
    setElementCount(mesh.get(), Element::Triangle, nt);
    for (int t = 1; t <= nt; ++t) {
        const auto& c = triangles[size_t(t - 1)];
        const int v[3] = {c[0] + 1, c[1] + 1, c[2] + 1};
        setElementVertices(mesh.get(), Element::Triangle, t, v);
        setElementTag(mesh.get(), Element::Triangle, t, triangleTags[size_t(t - 1)]);
    }
    return mesh.release();
}

}  // namespace lattix::core
