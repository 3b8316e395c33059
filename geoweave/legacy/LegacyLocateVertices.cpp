// The two locating legacy drivers: one object meshed with the newer parameters, then the
// result vertices that lie on a CAD edge or inside a CAD face read back from the session into
// FacetorRestrictPtTable2, for the discrete-CAD drivers to mesh through them.
#include <glib.h>

#include <cstdio>
#include <set>
#include <vector>

#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "legacy/internal/LegacyNewerRun.h"
#include "trellis/ToolObjects.h"
#include "trellis/VertexDataImplement.h"

using namespace legacy_internal;

namespace {

// What the read-back keeps: every located vertex, or (local) only those on the faces and edges
// given local sizes, with their owner.
struct ReadBackFilter {
    // When false, the other three fields are not read. When true, both set pointers are
    // dereferenced without a check, so they must point at live sets.
    bool local = false;
    int objectNumber = 0;
    const std::set<int>* faces = nullptr;
    const std::set<int>* edges = nullptr;
};

// Fills in the position only; the number of the edge or face, the parameters, Kind, owner and
// radius are left to the caller.
FacetorRestrictPt RecordAt(const CVertexData* node) {
    FacetorRestrictPt record;
    record.x = node->m_Position.x, record.y = node->m_Position.y, record.z = node->m_Position.z;
    return record;
}

// Reads the locations of the object's result vertices; false when a query failed (the read-back
// ends there, the records so far kept).
bool ReadBackLocations(CSurfaceData* object, const ReadBackFilter& filter) {
    lattix_facetor_session_t* session = FacetorSession;
    // Keyed by node address. It gathers the nodes handed to the radius calculation after the loop,
    // and stays empty unless the filter is local.
    GHashTable* nodeSet = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<std::pair<int, CVertexData*>> edgeRecords;  // record index, node
    bool whole = true;
    const int nodes = static_cast<int>(object->m_VertexArray.size());
    // The session counts vertices from 1 and the array from 0, so session vertex 1 is
    // m_VertexArray[0]. This holds only while the array keeps the order of the session's result.
    for (int v = 1; v <= nodes && whole; ++v) {
        CVertexData* node = object->m_VertexArray[static_cast<size_t>(v) - 1];
        // Such a node gets no record and no session query; a local run still puts it in the node
        // set, so it counts in the edge radii.
        if (node->m_AttachData != 0) {
            if (filter.local) g_hash_table_insert(nodeSet, node, node);
            continue;
        }
        int count = 0;
        if (lattix_facetor_get_vertex_location_on_edge_count(session, v, &count) != 0) {
            whole = false;
            break;
        }
        std::printf("vertex %d has %d location on cad edges\n", v, count);
        FacetorRestrictPt record = RecordAt(node);
        bool onEdge = false;
        for (int l = 1; l <= count; ++l) {
            int uid = 0;
            double t = 0.0;
            if (lattix_facetor_get_vertex_location_on_edge(session, v, l, &uid, &t) != 0) {
                whole = false;
                break;
            }
            std::printf("location %d lies on edge with unique id %d with a coordinate %lf\n", l,
                        uid, t);
            // An id of 0 does not count as lying on an edge; a vertex with only such locations
            // goes on to the wire and face queries.
            if (uid == 0) continue;
            onEdge = true;
            // Each further location overwrites the last, so a vertex yields at most one edge
            // record: ids 3 then 7 leave EdgeNumber 7 with the t of 7.
            record.EdgeNumber = uid, record.t = t, record.Kind = 1;
        }
        // The break above leaves only the location loop; this one drops the half-read vertex
        // before it can be recorded.
        if (!whole) break;
        if (onEdge) {
            if (!filter.local) {
                // A fifth of the mean length around the node: a mean of 5 gives a radius of 1.
                record.Radius = static_cast<float>(
                    0.2 * m_DataVertexTool.CalculateVertexSurroundAverageLength(node));
                FacetorRestrictPtTable2.Add(record);
            } else if (filter.edges->count(record.EdgeNumber - 1) != 0) {
                record.ObjectIndex = filter.objectNumber;
                g_hash_table_insert(nodeSet, node, node);
                // The radius has to wait until the node set is complete, so the record's index is
                // kept with its node.
                edgeRecords.emplace_back(FacetorRestrictPtTable2.Add(record), node);
            }
            // Reached even when the local filter turned the edge down, so a vertex on an edge is
            // never recorded as a face vertex.
            continue;
        }
        // Wire locations are printed but not recorded; a failed query here still ends the
        // read-back.
        if (lattix_facetor_get_vertex_location_on_wire_count(session, v, &count) != 0) {
            whole = false;
            break;
        }
        std::printf("vertex %d has %d location on cad wires\n", v, count);
        for (int l = 1; l <= count && whole; ++l) {
            int uid = 0;
            double t = 0.0;
            whole = lattix_facetor_get_vertex_location_on_wire(session, v, l, &uid, &t) == 0;
            if (whole)
                std::printf("location %d lies on wire with unique id %d with a coordinate %lf\n", l,
                            uid, t);
        }
        if (!whole) break;
        if (lattix_facetor_get_vertex_location_on_face_count(session, v, &count) != 0) {
            whole = false;
            break;
        }
        std::printf("vertex %d has %d location on cad faces\n", v, count);
        for (int l = 1; l <= count; ++l) {
            int uid = 0;
            double u = 0.0, w = 0.0;
            if (lattix_facetor_get_vertex_location_on_face(session, v, l, &uid, &u, &w) != 0) {
                whole = false;
                break;
            }
            std::printf("location %d lies on face with unique id %d with a coordinate (%lf, %lf)\n",
                        l, uid, u, w);
            // Only a vertex with exactly one face location is recorded; with two or more, each is
            // printed and none kept.
            if (count != 1) continue;
            // Same shift as for edges: face id 1 is entry 0 of the set.
            if (filter.local && filter.faces->count(uid - 1) == 0) continue;
            FacetorRestrictPt inFace = RecordAt(node);
            inFace.FaceNumber = uid, inFace.u = u, inFace.v = w, inFace.Kind = 2;
            if (filter.local) {
                inFace.ObjectIndex = filter.objectNumber;
                inFace.Radius =
                    static_cast<float>(m_DataVertexTool.CalculateVertexSurroundAverageLength(node));
            }
            FacetorRestrictPtTable2.Add(inFace);
        }
    }
    // Runs after a failed query too, so the edge records already in the table still get their
    // radius.
    for (const auto& [index, node] : edgeRecords)
        FacetorRestrictPtTable2[index].Radius = static_cast<float>(
            m_DataVertexTool.ConsiderVertexTable_CalculateVertexSurroundAverageLength(node,
                                                                                      nodeSet));
    // The table was made without destroy functions, so this frees the table and leaves the nodes
    // alone.
    g_hash_table_destroy(nodeSet);
    std::fflush(stdout);
    return whole;
}

void LocateVertices(int objectNumber, CSurfaceData** object, const LegacySizingGroup& group,
                    bool elementQ, double sizeMinRatio, bool local) {
    // Emptied before the arguments are checked, so a refused call leaves no records from an
    // earlier run.
    FacetorRestrictPtTable2.RemoveAll();
    if (object == nullptr || *object == nullptr || !CheckNewerRunObject(*object, objectNumber))
        return;
    // Steps 1 to 5 for the one object, through a one-entry array.
    CArray<CSurfaceData*> one;
    one.Add(*object);
    const int code = (*object)->m_DomainCode;
    // The last argument is true for domain codes from -199 to -1, both ends included: -199 passes,
    // 0 and -200 do not.
    TakeLegacyObject(one, 0, code >= -199 && code <= -1);
    *object = one[0];
    // The array entry is copied back first, so the caller's pointer follows whatever the step left
    // there, null included.
    if (*object == nullptr) return;

    // Declared here because the request and the filter hold their addresses; they must live until
    // the run returns.
    std::set<int> faces, edges;
    NewerRunRequest request;
    request.Member = local ? NewerMember::LocateLocal : NewerMember::Locate;
    request.Object = *object;
    request.ObjectNumber = objectNumber;
    request.Group = group;
    request.ElementQ = elementQ, request.SizeMinRatio = sizeMinRatio;
    if (local) request.LocalFaces = &faces, request.LocalEdges = &edges;
    // Captures by reference, so it may be called only while this function is running.
    request.Store = [&](lattix_mesh_t* mesh) {
        // Conversion and relation building can each change the pointer, so the read-back comes
        // last and works on the final object.
        COCCGeometry().ConvertFacetorResultToSurfaceData(object, mesh);
        *object = m_DataSurfaceTool.BuildRelationship(false, *object, false);
        ReadBackFilter filter;
        filter.local = local, filter.objectNumber = objectNumber;
        filter.faces = &faces, filter.edges = &edges;
        ReadBackLocations(*object, filter);
    };
    RunNewerLegacyObject(request);
}

}  // namespace

void COCCGeometry::FacetorMeshObjectLocateVertices(int objectNumber, CSurfaceData** object,
                                                   const LegacySizingGroup& group, bool elementQ,
                                                   double sizeMinRatio) {
    // Every located vertex is kept, and no owner is written into the records.
    LocateVertices(objectNumber, object, group, elementQ, sizeMinRatio, false);
}

void COCCGeometry::FacetorMeshObjectLocateLocalVertices(int objectNumber, CSurfaceData** object,
                                                        const LegacySizingGroup& group,
                                                        bool elementQ, double sizeMinRatio) {
    // Keeps only vertices on the faces and edges in the local sets, and stamps each record with
    // objectNumber.
    LocateVertices(objectNumber, object, group, elementQ, sizeMinRatio, true);
}
