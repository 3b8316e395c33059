// Entry points of the CAD-surface mesher: thin shells that check their arguments, keep the
// session's inputs and lend its result.
#include <cmath>

#include "facetor/FacetorSessionData.h"

using lattix::core::as;
using lattix::core::guardPointer;
using lattix::core::guardStatus;
namespace facetor = lattix::facetor;

namespace {

// Frees a session and what it lends (the context calls this for a session still attached).
void teardown(void* object) {
    auto* session = static_cast<lattix_facetor_session_t*>(object);
    // The lent mesh is a raw pointer that is not attached to the context, so it is released by
    // hand here. The result and ownMaps go with the session through their unique_ptrs, while the
    // CAD, the discrete CAD and the caller's size maps are plain pointers that are left alone.
    lattix::core::deleteMesh(session->lentMesh);
    delete session;
}

// Runs body on the session behind handle; -1 for a null or foreign handle.
template <class F>
int withSession(lattix_facetor_session_t* handle, F&& body) {
    lattix_facetor_session_t* session = as<lattix_facetor_session_t>(handle);
    // A null or foreign handle ends here without a message, because there is no session whose
    // context could receive one.
    if (session == nullptr) return -1;
    return guardStatus([&] { return body(session); });
}

// Runs a change of the inputs unless the result is lent out.
template <class F>
int change(lattix_facetor_session_t* handle, F&& body) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        // A non-null lentMesh is the lock on the inputs: it is set by the first
        // lattix_facetor_data_get_mesh and cleared when the last loan is given back. Until then
        // the CAD, the size maps and the result stay as they were when the mesh was lent.
        if (session->lentMesh != nullptr) {
            facetor::sendMessage(session, facetor::kRefusedCall,
                                 "the result mesh is lent: give it back first");
            return -1;
        }
        return body(session);
    });
}

// A size map of the session's own over a callback of the older setters.
int addOwnMap(lattix_facetor_session_t* session, int type, lattix_sizemap_value_callback_t cb,
              void* userData) {
    // A null callback is refused with the status alone; no message is sent.
    if (cb == nullptr) return -1;
    auto map = std::make_unique<lattix_sizemap_t>();
    map->type = type;
    map->context = session->context;
    map->valueCb = {cb, userData};
    // The map is entered twice: sizemaps lists it beside the caller's maps, and ownMaps owns it.
    // Moving the unique_ptr leaves the map at the same address, so the raw pointer stays valid
    // when ownMaps grows. Maps are added, not replaced: two calls with a face callback leave two
    // maps.
    session->sizemaps.push_back(map.get());
    session->ownMaps.push_back(std::move(map));
    return 0;
}

// The result vertex behind a 1-based number, or null.
const facetor::MeshNode* resultNode(lattix_facetor_session_t* session, int vertex) {
    // The range check comes before the subtraction and the cast to size_t. With 10 nodes, vertices
    // 1 to 10 are accepted and become indices 0 to 9, while 0 and 11 give null.
    if (session->result == nullptr || vertex < 1 ||
        vertex > static_cast<int>(session->result->nodes.size())) {
        return nullptr;
    }
    // The pointer leads into session->result, so it must not be kept past a call that resets or
    // replaces the result.
    return &session->result->nodes[static_cast<size_t>(vertex - 1)];
}

}  // namespace

namespace lattix::facetor {

void sendMessage(lattix_facetor_session_t* session, int number, const std::string& text,
                 std::vector<int> integers) {
    // The integers arrive by value and are moved into the content; the last field of the content
    // is left empty.
    core::MessageContent content{number, text, std::move(integers), {}};
    core::deliver(session->context, content, "LX-Facetor");
}

// Copies the result into a mesh through the public setters, turning 0-based indices into 1-based
// numbers. session->result must not be null, as it is dereferenced unchecked;
// lattix_facetor_data_get_mesh tests it first. The caller owns the returned mesh, and null means
// that creating or filling it failed.
lattix_mesh_t* buildResultMesh(lattix_facetor_session_t* session) {
    const SurfaceResult& r = *session->result;
    lattix_mesh_t* mesh = core::newMesh(session->context, false);
    if (mesh == nullptr) return nullptr;
    int nv = static_cast<int>(r.nodes.size());
    int nt = static_cast<int>(r.triangles.size());
    int ne = static_cast<int>(r.edges.size());
    int nq = static_cast<int>(r.quadrangles.size());
    // The counts are set before any entity is filled in. From here on ok carries the first
    // failure: the && chain stops at it and each loop tests ok before its next step. The
    // quadrangle count is set only when there are quadrangles.
    bool ok = lattix_mesh_set_vertex_count(mesh, nv) == 0 &&
              lattix_mesh_set_triangle_count(mesh, nt) == 0 &&
              lattix_mesh_set_edge_count(mesh, ne) == 0 &&
              (nq == 0 || lattix_mesh_set_quadrangle_count(mesh, nq) == 0);
    for (int i = 0; ok && i < nv; ++i) {
        const MeshNode& n = r.nodes[static_cast<size_t>(i)];
        // Node i becomes vertex i + 1, the same numbering that resultNode undoes, so a vertex
        // number read from the lent mesh can be passed to the location queries.
        ok = lattix_mesh_set_vertex_coordinates(mesh, i + 1, n.xyz.data()) == 0 &&
             lattix_mesh_set_vertex_tag(mesh, i + 1, &n.tag) == 0;
    }
    for (int t = 0; ok && t < nt; ++t) {
        const auto& tri = r.triangles[static_cast<size_t>(t)];
        // Corners shift by one like the vertices: a triangle of nodes 0, 4 and 7 is written as
        // vertices 1, 5 and 8.
        int v[3] = {tri[0] + 1, tri[1] + 1, tri[2] + 1};
        // Tags lie in an array parallel to the triangles, so triangleTags needs an entry for each
        // of them. The same holds for the quadrangle and edge tags below.
        ok =
            lattix_mesh_set_triangle_vertices(mesh, t + 1, v) == 0 &&
            lattix_mesh_set_triangle_tag(mesh, t + 1, &r.triangleTags[static_cast<size_t>(t)]) == 0;
    }
    for (int q = 0; ok && q < nq; ++q) {
        const auto& quad = r.quadrangles[static_cast<size_t>(q)];
        int v[4] = {quad[0] + 1, quad[1] + 1, quad[2] + 1, quad[3] + 1};
        ok = lattix_mesh_set_quadrangle_vertices(mesh, q + 1, v) == 0 &&
             lattix_mesh_set_quadrangle_tag(mesh, q + 1,
                                            &r.quadrangleTags[static_cast<size_t>(q)]) == 0;
    }
    for (int e = 0; ok && e < ne; ++e) {
        const auto& edge = r.edges[static_cast<size_t>(e)];
        int v[2] = {edge[0] + 1, edge[1] + 1};
        ok = lattix_mesh_set_edge_vertices(mesh, e + 1, v) == 0 &&
             lattix_mesh_set_edge_tag(mesh, e + 1, &r.edgeTags[static_cast<size_t>(e)]) == 0;
    }
    // A partly filled mesh is deleted here, as nobody else holds it yet; the caller sees null and
    // reports -5.
    if (!ok) {
        core::deleteMesh(mesh);
        return nullptr;
    }
    return mesh;
}

}  // namespace lattix::facetor

extern "C" {

lattix_facetor_session_t* lattix_facetor_session_new(lattix_context_t* context) {
    // The context is checked first because the session stores it and needs it for attaching, for
    // messages and for new meshes.
    if (as<lattix_context_t>(context) == nullptr) return nullptr;
    return guardPointer([&]() -> lattix_facetor_session_t* {
        auto session = std::make_unique<lattix_facetor_session_t>();
        session->context = context;
        // The unique_ptr keeps ownership until attach has succeeded, so a refused attach frees the
        // session on return. Once attached, the context can end the session through teardown.
        if (!lattix::core::attach(context, session.get(), teardown)) return nullptr;
        return session.release();
    });
}

void lattix_facetor_session_delete(lattix_facetor_session_t* handle) {
    lattix_facetor_session_t* session = as<lattix_facetor_session_t>(handle);
    if (session == nullptr) return;
    // Detaching comes first: it reads session->context, which teardown frees with the session, and
    // a session left attached would be torn down again by the context.
    lattix::core::detach(session->context, session);
    teardown(session);
}

int lattix_facetor_data_set_cad(lattix_facetor_session_t* handle, lattix_cad_t* cad) {
    return change(handle, [&](lattix_facetor_session_t* session) {
        // The check precedes every assignment, so a refused call leaves the earlier CAD and its
        // result in place.
        if (as<lattix_cad_t>(cad) == nullptr) {
            facetor::sendMessage(session, facetor::kRefusedCall, "the CAD description is null");
            return -1;
        }
        session->cad = cad;
        // A discrete CAD set earlier belongs to another description, so it is dropped. The result
        // is dropped too, and the location queries return -1 until a new mesh is computed.
        session->dcad = nullptr;
        session->result.reset();
        return 0;
    });
}

int lattix_facetor_set_cad(lattix_facetor_session_t* session, lattix_cad_t* cad) {
    return lattix_facetor_data_set_cad(session, cad);
}

int lattix_facetor_data_set_dcad(lattix_facetor_session_t* handle, lattix_dcad_t* dcad) {
    return change(handle, [&](lattix_facetor_session_t* session) {
        lattix_dcad_t* d = as<lattix_dcad_t>(dcad);
        if (d == nullptr || d->cad == nullptr) {
            facetor::sendMessage(session, facetor::kRefusedCall,
                                 "the discrete CAD is null or its CAD description is gone");
            return -1;
        }
        // Both pointers are set together so that cad is the description the discrete CAD refers
        // to. The CAD is read from it now, once, and the old result is discarded as in
        // lattix_facetor_data_set_cad.
        session->dcad = d;
        session->cad = d->cad;
        session->result.reset();
        return 0;
    });
}

int lattix_facetor_data_set_sizemap(lattix_facetor_session_t* handle, lattix_sizemap_t* sizemap) {
    return change(handle, [&](lattix_facetor_session_t* session) {
        lattix_sizemap_t* map = as<lattix_sizemap_t>(sizemap);
        // The map's type decides whether it is accepted; the null test comes first because the
        // others read map->type.
        bool known = map != nullptr && (map->type == LATTIX_SIZEMAP_ISO_CAD_VERTEX ||
                                        map->type == LATTIX_SIZEMAP_ISO_CAD_EDGE ||
                                        map->type == LATTIX_SIZEMAP_ISO_CAD_FACE ||
                                        map->type == LATTIX_SIZEMAP_CAD_FACE_GEOMETRY ||
                                        map->type == LATTIX_SIZEMAP_ISO_SPACE);
        if (!known) {
            facetor::sendMessage(session, facetor::kRefusedCall,
                                 "the size map is null or not of a CAD type (1, 2, 3, 5 or 6)");
            return -1;
        }
        // The session keeps the pointer, not a copy, and does not delete the map at teardown.
        // Unlike a new CAD, a new size map leaves an existing result in place.
        session->sizemaps.push_back(map);
        return 0;
    });
}

int lattix_facetor_set_sizemap(lattix_facetor_session_t* session, lattix_sizemap_t* sizemap) {
    return lattix_facetor_data_set_sizemap(session, sizemap);
}

int lattix_facetor_data_set_sizemap_iso_cad_face(lattix_facetor_session_t* handle,
                                                 lattix_sizemap_cad_face_callback_t callback,
                                                 void* userData) {
    return change(handle, [&](lattix_facetor_session_t* session) {
        // The callback is stored under the common value callback type, and the map's type is what
        // records that it is a face callback.
        return addOwnMap(session, LATTIX_SIZEMAP_ISO_CAD_FACE,
                         lattix::facetor::callbackAs<lattix_sizemap_value_callback_t>(callback),
                         userData);
    });
}

int lattix_facetor_data_set_sizemap_iso_cad_edge(lattix_facetor_session_t* handle,
                                                 lattix_sizemap_cad_edge_callback_t callback,
                                                 void* userData) {
    return change(handle, [&](lattix_facetor_session_t* session) {
        return addOwnMap(session, LATTIX_SIZEMAP_ISO_CAD_EDGE,
                         lattix::facetor::callbackAs<lattix_sizemap_value_callback_t>(callback),
                         userData);
    });
}

int lattix_facetor_set_param(lattix_facetor_session_t* handle, const char* name,
                             const char* value) {
    // This goes through withSession rather than change, so parameters can be set while the mesh is
    // lent: only session->parameters is touched, not the result.
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        // Both texts become std::string arguments below, and building a std::string from a null
        // pointer is undefined.
        if (name == nullptr || value == nullptr) {
            facetor::sendMessage(session, facetor::kRefusedCall,
                                 "a parameter name or value is null");
            return -1;
        }
        std::string error;
        bool unknown = false;
        if (facetor::setFacetorParameter(session->parameters, name, value, &error, &unknown)) {
            return 0;
        }
        // The unknown flag picks the message number, so a caller can tell a misspelt name
        // (-3001010) from a bad value (-3001011); the status is -1 for both.
        facetor::sendMessage(
            session, unknown ? facetor::kUnknownParameter : facetor::kBadParameterValue, error);
        return -1;
    });
}

int lattix_facetor_compute_mesh(lattix_facetor_session_t* handle) {
    // Computing counts as a change, since it writes session->result: it is refused while a mesh is
    // lent. Otherwise the status of computeSurfaceMesh is passed on.
    return change(handle, facetor::computeSurfaceMesh);
}

int lattix_facetor_data_get_mesh(lattix_facetor_session_t* handle, lattix_mesh_t** mesh) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        if (mesh == nullptr || session->result == nullptr) {
            facetor::sendMessage(session, facetor::kRefusedCall, "there is no result mesh");
            if (mesh != nullptr) *mesh = nullptr;
            return -1;
        }
        // The mesh is built at the first request and shared by later ones. If building fails,
        // lentMesh stays null, so the inputs remain unlocked and the next call tries again.
        if (session->lentMesh == nullptr) session->lentMesh = facetor::buildResultMesh(session);
        if (session->lentMesh == nullptr) return -5;
        // Each successful call is one loan: two calls return the same pointer with a count of 2,
        // and the mesh then has to be given back twice.
        ++session->lentCount;
        *mesh = session->lentMesh;
        return 0;
    });
}

int lattix_facetor_data_regain_mesh(lattix_facetor_session_t* handle, lattix_mesh_t* mesh) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        // The null test matters because lentMesh is itself null when nothing is lent, and the two
        // would compare equal.
        if (mesh == nullptr || mesh != session->lentMesh || session->lentCount <= 0) return -1;
        // After two loans the first return leaves the count at 1 and the mesh alive; the second
        // deletes it, and clearing lentMesh lets change accept calls again.
        if (--session->lentCount == 0) {
            lattix::core::deleteMesh(session->lentMesh);
            session->lentMesh = nullptr;
        }
        return 0;
    });
}

int lattix_facetor_get_mesh(lattix_facetor_session_t* session, lattix_mesh_t** mesh) {
    return lattix_facetor_data_get_mesh(session, mesh);
}

int lattix_facetor_regain_mesh(lattix_facetor_session_t* session, lattix_mesh_t* mesh) {
    return lattix_facetor_data_regain_mesh(session, mesh);
}

int lattix_facetor_get_vertex_location_on_edge_count(lattix_facetor_session_t* handle, int vertex,
                                                     int* count) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        const facetor::MeshNode* node = resultNode(session, vertex);
        // A vertex that lies on no edge is not an error: the count is 0 and so is the status. Only
        // a bad vertex number or a null count gives -1.
        if (node == nullptr || count == nullptr) return -1;
        *count = static_cast<int>(node->onEdges.size());
        return 0;
    });
}

int lattix_facetor_get_vertex_location_on_edge(lattix_facetor_session_t* handle, int vertex,
                                               int location, int* uid, double* t) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        const facetor::MeshNode* node = resultNode(session, vertex);
        // Locations are numbered from 1 up to the count given by the query above, so a count of 2
        // allows 1 and 2. The outputs are written after all checks, and a refused call leaves them
        // untouched.
        if (node == nullptr || uid == nullptr || t == nullptr || location < 1 ||
            location > static_cast<int>(node->onEdges.size())) {
            return -1;
        }
        const auto& at = node->onEdges[static_cast<size_t>(location - 1)];
        *uid = at.uid;
        *t = at.t;
        return 0;
    });
}

int lattix_facetor_get_vertex_location_on_wire_count(lattix_facetor_session_t* handle, int vertex,
                                                     int* count) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        // The vertex is still checked although the answer is fixed, so a bad number gives -1 as in
        // the edge and face queries.
        if (resultNode(session, vertex) == nullptr || count == nullptr) return -1;
        // A CAD description holds no wires (curves meshed apart from any face).
        *count = 0;
        return 0;
    });
}

int lattix_facetor_get_vertex_location_on_wire(lattix_facetor_session_t* handle, int /*vertex*/,
                                               int /*location*/, int* /*uid*/, double* /*t*/) {
    // No vertex lies on a wire (see the count): every location number is beyond it.
    return withSession(handle, [](lattix_facetor_session_t*) { return -1; });
}

int lattix_facetor_get_vertex_location_on_face_count(lattix_facetor_session_t* handle, int vertex,
                                                     int* count) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        const facetor::MeshNode* node = resultNode(session, vertex);
        if (node == nullptr || count == nullptr) return -1;
        *count = static_cast<int>(node->onFaces.size());
        return 0;
    });
}

int lattix_facetor_get_vertex_location_on_face(lattix_facetor_session_t* handle, int vertex,
                                               int location, int* uid, double* u, double* v) {
    return withSession(handle, [&](lattix_facetor_session_t* session) {
        const facetor::MeshNode* node = resultNode(session, vertex);
        // The same rules as for edges, with one more output: a face location is a pair u, v in
        // place of the single t.
        if (node == nullptr || uid == nullptr || u == nullptr || v == nullptr || location < 1 ||
            location > static_cast<int>(node->onFaces.size())) {
            return -1;
        }
        const auto& at = node->onFaces[static_cast<size_t>(location - 1)];
        *uid = at.uid;
        *u = at.u;
        *v = at.v;
        return 0;
    });
}

}  // extern "C"
