// The fixed-option mesher run over the host's bodies: its own CAD description and callbacks,
// the result printed and written as a mesh file.
#include "surfacemesh/internal/FcxTestFacetorRun.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "forge/ForgeApp.h"
#include "forge/ForgeBody.h"
#include "forge/ForgeCoEdge.h"
#include "forge/ForgeDoc.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeEntityId.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeFace.h"
#include "forge/ForgeLoop.h"
#include "forge/ForgePartDoc.h"
#include "forge/ForgeSurface.h"
#include "forge/ForgeVertex.h"
#include "geoweave/IGES_GUI.h"
#include "lattix/mesh.h"
#include "lattix/message.h"
#include "mfc/ComPtr.h"
#include "surfacemesh/internal/HostEntities.h"
#include "win/ProcessCleanup.h"
#include "win/ReplacementFile.h"

namespace {

// Builds a CAD description of the active part's bodies, meshes it with fixed settings, prints the
// mesh and writes it to disk. TestForgecadFacetorFunction drives the run: BuildTestFcxCad counts
// faces and co-edges, sizes one record for each and describes the topology, then RunTestFacetor
// meshes. The mesher gets geometry through the evaluation callbacks, which receive the address of
// a face or co-edge record as their data pointer. Those records belong to the context, so the
// order is fixed: records sized first, addresses handed out next, CAD deleted, context deleted
// last.
constexpr int kNoMemory = -5;

// The face a surface callback evaluates.
struct TestFcxFaceRecord {
    CComPtr<IForgeFace> Face;
    // Can stay null when the host gives no surface; the face is still described, and the surface
    // callback then returns -1 for it.
    CComPtr<IForgeSurface> Surface;
};
// The face and edge of one co-edge, for the curve callbacks.
struct TestFcxCoedgeRecord {
    // The face whose loop holds the co-edge. An edge shared by two faces gets two records, so the
    // parametric callback can tell on which face the uv is wanted.
    CComPtr<IForgeFace> Face;
    CComPtr<IForgeEdge> Edge;
};
// The two record arrays, attached to the context, which frees them (and the references they
// hold) when it is deleted.
struct TestFcxRecords {
    // Both vectors get their final size before any element's address goes to the mesher. A later
    // resize or push_back could move the elements and leave the callbacks with dangling data
    // pointers.
    std::vector<TestFcxFaceRecord> Faces;
    std::vector<TestFcxCoedgeRecord> Coedges;
};
// Has the plain void pointer signature that the context's attachment expects, and casts back to
// the real type so that the destructors release the host references.
void DestroyTestFcxRecords(void* records) { delete static_cast<TestFcxRecords*>(records); }

std::vector<CComPtr<IForgeFace>> FacesOf(IForgeBody* body) {
    // The enumerator lives only for this call. The returned vector holds its own smart pointers,
    // so callers can loop over it directly; LoopsOf and CoedgesOf follow the same pattern.
    CComPtr<IForgeEnumFaces> faces;
    body->EnumFaces(&faces);
    return host_entities::Enumerated<IForgeFace>(faces.p());
}

std::vector<CComPtr<IForgeLoop>> LoopsOf(IForgeFace* face) {
    CComPtr<IForgeEnumLoops> loops;
    face->EnumLoops(&loops);
    return host_entities::Enumerated<IForgeLoop>(loops.p());
}

std::vector<CComPtr<IForgeCoEdge>> CoedgesOf(IForgeLoop* loop) {
    CComPtr<IForgeEnumCoEdges> coedges;
    loop->EnumCoEdges(&coedges);
    return host_entities::Enumerated<IForgeCoEdge>(coedges.p());
}

// The entity numbers of one run: each kind counted from 1 over the numbers this run gives.
struct TestFcxCounters {
    // Key under which the host stores the numbers; it has to be set before the first call of
    // Number.
    LONG key = 0;
    // Last number given out for each kind. Entities that already carry a number don't advance
    // these.
    LONG faces = 0, edges = 0, vertices = 0;

    // The entity's number, the next of `counter` written onto it when it has none.
    template <class T>
    LONG Number(T* entity, LONG& counter) const {
        // Zero means no number is stored yet. Writing the new one onto the entity is what makes
        // shared topology meet: the second co-edge of an edge reads back the number its first
        // co-edge caused, so both faces refer to the same edge id.
        LONG id = 0;
        entity->GetEntityId(key, FORGE_ID_STORED, &id, nullptr);
        if (id == 0) {
            id = ++counter;
            entity->SetEntityId(key, id);
        }
        return id;
    }
};

// The bodies of the host's active part document; -1 without one.
int ActivePartBodies(IForgeApp* host, std::vector<CComPtr<IForgeBody>>& bodies) {
    CComPtr<IForgeDoc> doc;
    // No host, no open document and a document that is not a part all end in -1. A part without
    // bodies is not an error: it returns 0 with an empty list.
    if (host == nullptr || host->GetActiveDocument(&doc) != S_OK || !doc) return -1;
    LONG type = 0;
    doc->GetType(&type);
    if (type != FORGE_DOC_PART) return -1;
    CComPtr<IForgePartDoc> part;
    if (ForgeQuery(doc.p(), &part) != S_OK || !part) return -1;
    CComPtr<IForgeEnumBodies> items;
    part->EnumBodies(&items);
    bodies = host_entities::Enumerated<IForgeBody>(items.p());
    return 0;
}

// Face and co-edge counts over all bodies.
void CountTestFcxFacesAndCoedges(const std::vector<CComPtr<IForgeBody>>& bodies, size_t& faces,
                                 size_t& coedges) {
    // These totals size the record arrays, so the walk has to visit the same bodies, faces, loops
    // and co-edges as DescribeBodies. A co-edge counts once per loop it appears in, not once per
    // edge.
    faces = coedges = 0;
    for (const CComPtr<IForgeBody>& body : bodies)
        for (const CComPtr<IForgeFace>& face : FacesOf(body)) {
            ++faces;
            for (const CComPtr<IForgeLoop>& loop : LoopsOf(face)) coedges += CoedgesOf(loop).size();
        }
}

// The 16-bit curve sense of the edge's record: true along the curve.
bool AlongCurve(IForgeEdge* edge, double& t0, double& t1) {
    double record[FORGE_CURVE_RECORD_SIZE] = {};
    edge->GetCurveParams(record);
    int16_t sense = 1;
    // The sense is a 16-bit value at a byte offset inside an array of doubles; memcpy reads it
    // without breaking the aliasing rules.
    std::memcpy(&sense, reinterpret_cast<const char*>(record) + FORGE_CURVE_SENSE_BYTE,
                sizeof sense);
    // Elements 6 and 7 are taken as the ends of the parameter range, still in the curve's own
    // direction. AddCoedge turns them round for an edge that runs against its curve.
    t0 = record[6], t1 = record[7];
    return sense != 0;
}

bool HasCode(const LONG* codes, LONG count, LONG code) {
    // Looks at no more than four entries, even if the reported count is larger.
    for (LONG i = 0; i < count && i < 4; ++i)
        if (codes[i] == code) return true;
    return false;
}

// Range, orientation, tag and periodicity of a CAD face.
int DescribeFace(lattix_cad_face_t* mface, IForgeSurface* surface, LONG number, bool reversed) {
    // The mesher takes the orientation as a sign, so a reversed face becomes -1. Here and below
    // the first non-zero status ends the description and goes back to the caller.
    int status = lattix_cad_face_set_orientation(mface, reversed ? -1 : 1);
    if (status != 0) return status;
    // Zero-filled, so without a surface the property counts are 0 and the face is described as
    // non-periodic.
    ForgeSurfaceParameterization p{};
    if (surface) surface->GetParameterization(&p);
    double range[4];
    // The order is u low, u high, v low, v high, so an odd index is an upper bound. An unbounded
    // side becomes plus infinity at odd indices and minus infinity at even ones.
    for (int i = 0; i < 4; ++i)
        range[i] =
            p.boundKinds[i] == FORGE_BOUND_UNBOUNDED ? (i % 2 ? HUGE_VAL : -HUGE_VAL) : p.bounds[i];
    const int uPeriodic = HasCode(p.uProperties, p.uPropertyCount, FORGE_PARAM_PERIODIC);
    const int vPeriodic = HasCode(p.vProperties, p.vPropertyCount, FORGE_PARAM_PERIODIC);
    if ((status = lattix_cad_face_set_surface_parametric_range(mface, range, range + 2)) != 0 ||
        (status = lattix_cad_face_set_tag(mface, number)) != 0)
        return status;
    // The period is the length of the range in that direction: a u range from 0 to 6.28 flagged
    // periodic gives 6.28. A direction that is not periodic passes 0.
    return lattix_cad_face_set_surface_periodicity(mface, uPeriodic, vPeriodic,
                                                   uPeriodic ? range[1] - range[0] : 0.0,
                                                   vPeriodic ? range[3] - range[2] : 0.0);
}

// One co-edge of a face as a CAD edge with its callbacks, tag, orientation and extremities.
int AddCoedge(lattix_cad_face_t* mface, IForgeCoEdge* coedge, bool faceReversed,
              TestFcxCoedgeRecord& record, TestFcxCounters& ids) {
    coedge->GetEdge(&record.Edge);
    // A co-edge without an edge ends the whole description, with the same code as a failed
    // allocation.
    if (!record.Edge) return kNoMemory;
    IForgeEdge* edge = record.Edge;
    const LONG number = ids.Number(edge, ids.edges);
    double t0 = 0.0, t1 = 0.0;
    const bool along = AlongCurve(edge, t0, t1);
    // For an edge against its curve the range is negated and its ends swapped, which keeps the
    // lower bound first: 2 to 5 becomes -5 to -2. The curve callbacks later receive t from this
    // range and pass it unchanged to the edge's Evaluate.
    const double tmin = along ? t0 : -t1, tmax = along ? t1 : -t0;
    // The edge number serves both as the id and as the tag. The address of the record goes along
    // as callback data, so the record must stay where it is for as long as the mesher can evaluate
    // the edge.
    lattix_cad_edge_t* medge =
        lattix_cad_edge_new0(mface, number, tmin, tmax, TestFcxPCurveEvalCallback, &record);
    if (medge == nullptr) return kNoMemory;
    int status;
    if ((status = lattix_cad_edge_set_curve3d(medge, TestFcxCurve3dEvalCallback, &record)) != 0 ||
        (status = lattix_cad_edge_set_tag(medge, number)) != 0)
        return status;
    // +1, cleared by a reversed face, flipped by a co-edge against the edge, inverted again by
    // an edge against its curve.
    VARIANT_BOOL coedgeSense = VARIANT_TRUE;
    coedge->GetSense(&coedgeSense);
    // Example: a reversed face starts at 0, a co-edge against its edge makes it 1, and an edge
    // against its curve makes it 0 again, so the mesher gets -1. Two flips cancel, which is why
    // each test has to be applied separately.
    int orientation = faceReversed ? 0 : 1;
    if (coedgeSense == VARIANT_FALSE) orientation = 1 - orientation;
    if (!along) orientation = 1 - orientation;
    if ((status = lattix_cad_edge_set_orientation(medge, orientation ? 1 : -1)) != 0) return status;
    CComPtr<IForgeVertex> start, end;
    edge->GetStartVertex(&start);
    edge->GetEndVertex(&end);
    // An edge lacking a start or end vertex, such as a full circle, is marked closed and gets no
    // extremities.
    if (!start || !end) return lattix_cad_edge_set_property(medge, LATTIX_CAD_EDGE_PROPERTY_CLOSED);
    LONG first = ids.Number(start.p(), ids.vertices), second = ids.Number(end.p(), ids.vertices);
    // Belongs with the negated range above: once the parameter runs the other way, the vertices
    // must change places too, or the ends would no longer match tmin and tmax.
    if (!along) std::swap(first, second);
    if ((status = lattix_cad_edge_set_extremities(medge, first, second)) != 0) return status;
    return lattix_cad_edge_set_extremities_tag(medge, first, second);
}

// Every face and co-edge of the bodies into the CAD.
int DescribeBodies(const std::vector<CComPtr<IForgeBody>>& bodies, lattix_cad_t* cad,
                   TestFcxRecords& records, TestFcxCounters& ids) {
    // Both indices run across all bodies, not per body, because the record arrays are shared by
    // the whole run.
    size_t nextFace = 0, nextCoedge = 0;
    for (const CComPtr<IForgeBody>& body : bodies)
        for (const CComPtr<IForgeFace>& face : FacesOf(body)) {
            // Guards against a walk that yields more entities than the earlier count. Growing the
            // array here instead would invalidate addresses already handed to the mesher.
            if (nextFace >= records.Faces.size()) return kNoMemory;
            TestFcxFaceRecord& record = records.Faces[nextFace++];
            record.Face = face;
            face->GetSurface(&record.Surface);
            const LONG number = ids.Number(face.p(), ids.faces);
            lattix_cad_face_t* mface =
                lattix_cad_face_new(cad, number, TestFcxSurfaceEvalCallback, &record);
            if (mface == nullptr) return kNoMemory;
            VARIANT_BOOL reversed = VARIANT_FALSE;
            // One flag is used twice: as the face's own orientation and as the starting value for
            // the orientation of each of its co-edges.
            face->GetSense(&reversed);
            int status = DescribeFace(mface, record.Surface, number, reversed != VARIANT_FALSE);
            if (status != 0) return status;
            for (const CComPtr<IForgeLoop>& loop : LoopsOf(face))
                for (const CComPtr<IForgeCoEdge>& coedge : CoedgesOf(loop)) {
                    if (nextCoedge >= records.Coedges.size()) return kNoMemory;
                    TestFcxCoedgeRecord& slot = records.Coedges[nextCoedge++];
                    slot.Face = face;
                    status = AddCoedge(mface, coedge, reversed != VARIANT_FALSE, slot, ids);
                    if (status != 0) return status;
                }
        }
    return 0;
}

// Writes the mesh to `target` whole or not at all: the mesher writes into a private folder
// (its writer chooses the format by the file's ending), the bytes then go into a replacement
// file beside the target.
int WriteMeshFile(lattix_mesh_t* mesh, const std::string& target) {
    // Returns the mesher's own status if its writer fails, and -1 for trouble with the folder or
    // the files.
    const std::string scratch = win::MakePrivateTemporaryFolder();
    if (scratch.empty()) return -1;
    // Keeps the final file name inside the scratch folder, so the writer sees the same ending and
    // picks the same format as for the target.
    const std::string written = scratch + "/" + kTestFacetorMeshFile;
    int status = lattix_mesh_write_mesh(mesh, written.c_str());
    if (status == 0) {
        std::ifstream in(written, std::ios::binary);
        // Reading through stream buffer iterators leaves the stream's state alone, so the test of
        // the stream two lines below tells whether the file could be opened, not whether the end
        // was reached.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::string temporary;
        std::FILE* out = in ? win::CreateReplacementFile(target, temporary) : nullptr;
        if (out == nullptr) {
            status = -1;
        } else {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            if (!win::CommitReplacementFile(out, temporary, target, false)) status = -1;
        }
    }
    // Cleanup runs after success and failure alike. The folder has to be emptied first, since a
    // directory with content can't be removed.
    std::remove(written.c_str());
    win::EmptyFolder(scratch);
    std::remove(scratch.c_str());
    win::ForgetPrivateFolder(scratch);
    return status;
}

void PrintVertices(lattix_facetor_session_t* session, lattix_mesh_t* mesh) {
    int count = 0;
    lattix_mesh_get_vertex_count(mesh, &count);
    // The mesher counts vertices, and the locations of each vertex, from 1, so the loops include
    // the count itself. Values are zeroed before each query, so a query that writes nothing prints
    // zeros, not leftovers from the previous vertex.
    for (int i = 1; i <= count; ++i) {
        double xyz[3] = {0, 0, 0};
        int tag = 0;
        lattix_mesh_get_vertex_coordinates(mesh, i, xyz);
        lattix_mesh_get_vertex_tag(mesh, i, &tag);
        std::printf("vertex %d coordinates are (%lf, %lf, %lf)\n", i, xyz[0], xyz[1], xyz[2]);
        std::printf("vertex %d first tag is %d\n", i, tag);
        int n = 0;
        lattix_facetor_get_vertex_location_on_edge_count(session, i, &n);
        std::printf("vertex %d has %d location on cad edges\n", i, n);
        for (int k = 1; k <= n; ++k) {
            int uid = 0;
            double t = 0;
            lattix_facetor_get_vertex_location_on_edge(session, i, k, &uid, &t);
            std::printf("location %d lies on edge with unique id %d with a coordinate %lf\n", k,
                        uid, t);
        }
        // Reset before each count query, so that a query that writes nothing can't repeat the loop
        // with the previous kind's count.
        n = 0;
        lattix_facetor_get_vertex_location_on_wire_count(session, i, &n);
        std::printf("vertex %d has %d location on cad wires\n", i, n);
        for (int k = 1; k <= n; ++k) {
            int uid = 0;
            double t = 0;
            lattix_facetor_get_vertex_location_on_wire(session, i, k, &uid, &t);
            std::printf("location %d lies on wire with unique id %d with a coordinate %lf\n", k,
                        uid, t);
        }
        n = 0;
        lattix_facetor_get_vertex_location_on_face_count(session, i, &n);
        std::printf("vertex %d has %d location on cad faces\n", i, n);
        for (int k = 1; k <= n; ++k) {
            // A location on a face has two coordinates, u and v, where those on edges and wires
            // have a single t.
            int uid = 0;
            double u = 0, v = 0;
            lattix_facetor_get_vertex_location_on_face(session, i, k, &uid, &u, &v);
            std::printf("location %d lies on face with unique id %d with a coordinate (%lf, %lf)\n",
                        k, uid, u, v);
        }
    }
}

void PrintElements(lattix_mesh_t* mesh) {
    int count = 0;
    lattix_mesh_get_edge_count(mesh, &count);
    // Edges, triangles and quadrangles are numbered separately, each from 1, and their corners are
    // vertex indices as printed by PrintVertices.
    for (int e = 1; e <= count; ++e) {
        int v[2] = {0, 0}, tag = 0;
        lattix_mesh_get_edge_vertices(mesh, e, v);
        lattix_mesh_get_edge_tag(mesh, e, &tag);
        std::printf("edge %d extremities are (%d, %d)\n", e, v[0], v[1]);
        std::printf("edge %d first tag is %d\n", e, tag);
    }
    count = 0;
    lattix_mesh_get_triangle_count(mesh, &count);
    for (int t = 1; t <= count; ++t) {
        int v[3] = {0, 0, 0}, tag = 0, kind = 0, extra[6] = {0, 0, 0, 0, 0, 0};
        lattix_mesh_get_triangle_vertices(mesh, t, v);
        lattix_mesh_get_triangle_tag(mesh, t, &tag);
        std::printf("triangle %d vertices are (%d, %d, %d)\n", t, v[0], v[1], v[2]);
        std::printf("triangle %d first tag is %d\n", t, tag);
        // Extra vertices are printed only if the query succeeds and reports a non-zero kind; a
        // triangle without them gets just its two lines.
        if (lattix_mesh_get_triangle_extra_vertices(mesh, t, &kind, extra) == 0 && kind != 0)
            std::printf("Triangle %d quadratic extra vertices are %d %d %d\n", t, extra[0],
                        extra[1], extra[2]);
    }
    count = 0;
    lattix_mesh_get_quadrangle_count(mesh, &count);
    for (int q = 1; q <= count; ++q) {
        int v[4] = {0, 0, 0, 0}, tag = 0;
        lattix_mesh_get_quadrangle_vertices(mesh, q, v);
        lattix_mesh_get_quadrangle_tag(mesh, q, &tag);
        std::printf("quadrangle %d vertices are (%d, %d, %d, %d)\n", q, v[0], v[1], v[2], v[3]);
        std::printf("quadrangle %d first tag is %d\n", q, tag);
    }
}

}  // namespace

int TestFcxSurfaceEvalCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                               double duu[3], double duv[3], double dvv[3], void* data) {
    auto* record = static_cast<TestFcxFaceRecord*>(data);
    if (record == nullptr || !record->Surface) return -1;
    // The highest derivative asked for decides the order, so a request for the point alone costs
    // no derivative evaluation. Any second derivative pointer gives 2, otherwise any first
    // derivative pointer gives 1.
    const LONG order = duu || duv || dvv ? 2 : du || dv ? 1 : 0;
    // ((order + 1)^2 + 1) triples, u fastest: order 1 point, u, v; order 2 point, u, uu, v,
    // uv, (uuv), vv.
    double values[3 * 10] = {};
    // The same order goes to u and v, so order 2 yields a grid of 3 by 3 triples, and the buffer
    // of 10 triples covers the largest request.
    if (record->Surface->Evaluate(uv[0], uv[1], order, order, values) != S_OK) return -1;
    const auto put = [&values](double* out, int triple) {
        if (out) std::memcpy(out, values + 3 * triple, 3 * sizeof(double));
    };
    put(xyz, 0);
    // With u running fastest, the triple for derivative i in u and j in v sits at j * (order + 1)
    // + i. The v derivative is therefore triple 2 at order 1 but triple 3 at order 2.
    if (order == 1) put(du, 1), put(dv, 2);
    // By the same rule uv is 1 * 3 + 1 = 4 and vv is 2 * 3 + 0 = 6; triple 5 has no output and is
    // skipped. Outputs the mesher left null are ignored by put.
    if (order == 2) put(du, 1), put(duu, 2), put(dv, 3), put(duv, 4), put(dvv, 6);
    return 0;
}

int TestFcxCurve3dEvalCallback(double t, double xyz[3], void* data) {
    auto* record = static_cast<TestFcxCoedgeRecord*>(data);
    if (record == nullptr || !record->Edge || xyz == nullptr) return -1;
    // Order 0 asks for the position only, so the host can write straight into the caller's three
    // doubles.
    return record->Edge->Evaluate(t, 0, xyz) == S_OK ? 0 : -1;
}

int TestFcxPCurveEvalCallback(double t, double uv[2], double*, double*, void* data) {
    auto* record = static_cast<TestFcxCoedgeRecord*>(data);
    if (record == nullptr || !record->Edge || uv == nullptr) return -1;
    // There is no stored parametric curve: uv comes from evaluating the edge in space at t and
    // then asking a face for the parameters of that point. The derivative outputs are not written.
    double point[3];
    if (record->Edge->Evaluate(t, 0, point) != S_OK) return -1;
    if (record->Face && record->Face->GetParametersAtPoint(point, uv) == S_OK) return 0;
    // The edge's other face, then the closest point of the record's face.
    CComPtr<IForgeFace> first, second;
    record->Edge->GetTwoAdjacentFaces(&first, &second);
    IForgeFace* other = first.p() == record->Face.p() ? second.p() : first.p();
    if (other && other->GetParametersAtPoint(point, uv) == S_OK) return 0;
    // Three coordinates of the closest point followed by its u and v, hence indices 3 and 4 below.
    // This last resort covers a point that the parameter queries above did not accept.
    double closest[5];
    if (!record->Face || record->Face->GetClosestPoint(point, closest) != S_OK) return -1;
    uv[0] = closest[3], uv[1] = closest[4];
    return 0;
}

int TestFacetorInterruptCallback(int* interrupt, void*) {
    // Writing 0 at every poll lets the meshing run to its end; it is never asked to stop.
    if (interrupt) *interrupt = 0;
    return 0;
}

int TestFacetorMessageCallback(lattix_message_t* message, void*) {
    int number = 0;
    const char* description = nullptr;
    lattix_message_get_number(message, &number);
    lattix_message_get_description(message, &description);
    // Keeps the printf calls below from receiving a null string if the message has no description.
    if (description == nullptr) description = "";
    int count = 0, first = 0;
    lattix_message_get_integer_data_count(message, &count);
    // Integer data is counted from 1. Without any, the id stays 0 and the texts below print that.
    if (count > 0) lattix_message_get_integer_data(message, 1, 1, &first);
    switch (number) {
        case 3008001:
            std::printf("Face %d cannot be meshed\n", first);
            break;
        case 3008004:
            std::printf("The required discretization of the CAD edge ");
            std::printf("with id : %d cannot be respected\n", first);
            break;
        case 3009001:
            // The description is passed as an argument, not as the format, so percent signs in it
            // are printed literally.
            std::printf("%s", description);
            break;
        default:
            std::printf("Mendpass/facetor message : %s", description);
    }
    return 0;
}

void PrintTestFacetorMesh(lattix_facetor_session_t* session, lattix_mesh_t* mesh) {
    if (mesh == nullptr) return;
    PrintVertices(session, mesh);
    PrintElements(mesh);
    // Pushes the listing out before the run goes on to write the mesh file.
    std::fflush(stdout);
}

int BuildTestFcxCad(IForgeApp* host, lattix_context_t* context, lattix_cad_t** cad) {
    if (host == nullptr || context == nullptr || cad == nullptr) return -1;
    TestFcxCounters ids;
    // Every number is read and stored under this key, so it must be fetched before the bodies are
    // described.
    host->GetAddInKey(kTestFcxAddInName, &ids.key);
    std::vector<CComPtr<IForgeBody>> bodies;
    if (ActivePartBodies(host, bodies) != 0) return -1;
    size_t faces = 0, coedges = 0;
    CountTestFcxFacesAndCoedges(bodies, faces, coedges);
    // Until the attach call succeeds the records belong to this function, and each failure path
    // deletes them. Afterwards the context owns them, so the later failure paths must not.
    auto* records = new (std::nothrow) TestFcxRecords;
    if (records == nullptr) return kNoMemory;
    try {
        records->Faces.resize(faces);
        records->Coedges.resize(coedges);
    } catch (const std::bad_alloc&) {
        delete records;
        return kNoMemory;
    }
    int status = lattix_context_attach_object(context, records, DestroyTestFcxRecords);
    if (status != 0) {
        delete records;
        return status;
    }
    lattix_cad_t* made = lattix_cad_new(context);
    if (made == nullptr) return kNoMemory;
    status = DescribeBodies(bodies, made, *records, ids);
    if (status != 0) {
        // The half-described CAD goes, while the records wait for the context's deletion. The
        // caller's pointer is set only on success, so it never sees a CAD that has been deleted.
        lattix_cad_delete(made);
        return status;
    }
    *cad = made;
    return 0;
}

int RunTestFacetor(lattix_context_t* context, lattix_cad_t* cad, const std::string& folder) {
    // Both callbacks are installed before the session is created, so messages from setting the CAD
    // and the parameters can reach them too.
    lattix_context_set_message_callback(context, TestFacetorMessageCallback, nullptr);
    lattix_context_set_interrupt_callback(context, TestFacetorInterruptCallback, nullptr);
    lattix_facetor_session_t* session = lattix_facetor_session_new(context);
    if (session == nullptr) return kNoMemory;
    int status = lattix_facetor_set_cad(session, cad);
    if (status == 0) status = lattix_facetor_set_param(session, "verbose", "3");
    if (status == 0) status = lattix_facetor_set_param(session, "global_physical_size", "0.02r");
    if (status == 0) {
        status = lattix_facetor_compute_mesh(session);
        // Status 1 also leads on to fetching the mesh; the status of that fetch then replaces it,
        // so the caller doesn't see the 1.
        if (status == 0 || status == 1) {
            lattix_mesh_t* mesh = nullptr;
            status = lattix_facetor_get_mesh(session, &mesh);
            if (status == 0 && mesh != nullptr) {
                PrintTestFacetorMesh(session, mesh);
                const std::string target =
                    (folder.empty() ? std::string(".") : folder) + "/" + kTestFacetorMeshFile;
                status = WriteMeshFile(mesh, target);
                // The mesh is borrowed from the session and handed back whether or not the file
                // was written. This must come after printing and writing and before the session is
                // deleted.
                lattix_facetor_regain_mesh(session, mesh);
            }
        }
    }
    // Every path after the session's creation ends here, so a rejected parameter or failed meshing
    // still releases it.
    lattix_facetor_session_delete(session);
    return status;
}

void IGES_GUI::TestForgecadFacetorFunction(IForgeApp* host) {
    lattix_context_t* context = lattix_context_new();
    if (context == nullptr) return;
    lattix_cad_t* cad = nullptr;
    // A failed build leaves no CAD to delete, but the context may already hold the records, so it
    // is deleted in either case.
    if (BuildTestFcxCad(host, context, &cad) == 0) {
        RunTestFacetor(context, cad);
        lattix_cad_delete(cad);
    }
    // Has to come after the CAD is deleted: this call frees the records that the CAD's callbacks
    // point to, and with them the references to the host's faces and edges.
    lattix_context_delete(context);
}
