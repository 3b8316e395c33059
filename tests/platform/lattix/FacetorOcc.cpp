/*
 * Turns an Open CASCADE shape into a lattix CAD description, runs the mesher on it and copies the
 * result into plain arrays that can be measured. The OccCad constructor builds one record per face
 * and per edge use, and lattix receives raw pointers to these as callback data, so an OccCad must
 * outlive any meshing of its cad(). breakFace and shiftPCurve edit the records afterwards, and
 * later evaluations see the change. meshCad drives a session and passes the mesh to
 * TriangleMesh::read; the measuring methods work on that copy alone, with 0-based indices.
 */
#include "FacetorOcc.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Vec2d.hxx>
#include <map>
#include <set>
#include <string>

#include "facetor/CadData.h"
#include "geoweave/PCurveRepair.h"

namespace lattix_test {

// User data of one face's surfaceCallback. Setting broken makes each later evaluation of that face
// fail, while its range, orientation and edges stay as described.
struct OccCad::SurfaceRecord {
    BRepAdaptor_Surface surface;
    bool broken = false;
};

// User data shared by both curve callbacks of one edge use. curve stays null for a degenerate edge
// or one without a 3D curve; curveCallback is then not registered, which is why it does not test
// for null.
struct OccCad::CurveRecord {
    Handle(Geom2d_Curve) pcurve;
    Handle(Geom_Curve) curve;
};

namespace {

// Writes a vector into an output of three reals when it is wanted.
void put(const gp_XYZ& v, double* out) {
    if (out == nullptr) return;
    out[0] = v.X();
    out[1] = v.Y();
    out[2] = v.Z();
}

int surfaceCallback(const double uv[2], double xyz[3], double du[3], double dv[3], double duu[3],
                    double duv[3], double dvv[3], void* data) {
    auto* record = static_cast<OccCad::SurfaceRecord*>(data);
    if (record->broken) return -1;
    gp_Pnt p;
    gp_Vec d1u, d1v, d2u, d2v, d2uv;
    // Evaluates only as far as the highest derivative asked for. D2 also fills the first
    // derivatives, so asking for duu and du together takes one call. Vectors that were not
    // computed stay zero, and put skips them because their outputs are null.
    if (duu != nullptr || duv != nullptr || dvv != nullptr) {
        record->surface.D2(uv[0], uv[1], p, d1u, d1v, d2u, d2v, d2uv);
    } else if (du != nullptr || dv != nullptr) {
        record->surface.D1(uv[0], uv[1], p, d1u, d1v);
    } else {
        record->surface.D0(uv[0], uv[1], p);
    }
    put(p.XYZ(), xyz);
    put(d1u.XYZ(), du);
    put(d1v.XYZ(), dv);
    put(d2u.XYZ(), duu);
    // D2 returns its second derivatives in the order uu, vv, uv, while the callback's outputs run
    // uu, uv, vv, so the mixed one is written in the middle.
    put(d2uv.XYZ(), duv);
    put(d2v.XYZ(), dvv);
    return 0;
}

int pcurveCallback(double t, double uv[2], double*, double*, void* data) {
    if (uv == nullptr) return 0;
    gp_Pnt2d p = static_cast<OccCad::CurveRecord*>(data)->pcurve->Value(t);
    uv[0] = p.X();
    uv[1] = p.Y();
    return 0;
}

int curveCallback(double t, double xyz[3], void* data) {
    if (xyz == nullptr) return 0;
    put(static_cast<OccCad::CurveRecord*>(data)->curve->Value(t).XYZ(), xyz);
    return 0;
}

}  // namespace

// The repair has to come first, because the p-curves fetched below are the ones handed to lattix.
// The two maps give 1-based ids and ignore orientation, so an edge that two faces run in opposite
// directions gets one id, and the mesher can tell that the faces join there.
OccCad::OccCad(lattix_context_t* context, const TopoDS_Shape& shape) {
    // The shape import's repair: p-curves written inconsistently by other CAD systems.
    RepairPCurves(shape);
    cad_ = lattix_cad_new(context);
    TopTools_IndexedMapOfShape edgeIds, vertexIds;
    TopExp::MapShapes(shape, TopAbs_EDGE, edgeIds);
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertexIds);
    int faceId = 0;
    for (TopExp_Explorer fx(shape, TopAbs_FACE); fx.More(); fx.Next()) {
        TopoDS_Face occFace = TopoDS::Face(fx.Current());
        // Each record sits in its own heap block, so the pointer given to lattix stays valid while
        // the container grows.
        surfaces_.push_back(std::make_unique<SurfaceRecord>());
        SurfaceRecord* sr = surfaces_.back().get();
        // With false the adaptor is not cut down to the face's own bounds, so the range read below
        // is that of the underlying surface.
        sr->surface.Initialize(occFace, false);
        lattix_cad_face_t* face = lattix_cad_face_new(cad_, ++faceId, surfaceCallback, sr);
        faces_.push_back(face);
        // A reversed face has its outward normal against du x dv of its surface; -1 tells the
        // mesher to turn its triangles round.
        lattix_cad_face_set_orientation(face, occFace.Orientation() == TopAbs_REVERSED ? -1 : 1);
        const BRepAdaptor_Surface& s = sr->surface;
        double ur[2] = {s.FirstUParameter(), s.LastUParameter()};
        double vr[2] = {s.FirstVParameter(), s.LastVParameter()};
        lattix_cad_face_set_surface_parametric_range(face, ur, vr);
        // The period is asked for only when the surface is periodic, since Open CASCADE raises an
        // exception otherwise.
        lattix_cad_face_set_surface_periodicity(
            face, s.IsUPeriodic() ? 1 : 0, s.IsVPeriodic() ? 1 : 0,
            s.IsUPeriodic() ? s.UPeriod() : 0.0, s.IsVPeriodic() ? s.VPeriod() : 0.0);
        // A seam edge turns up twice in its face, once in each orientation, and CurveOnSurface
        // picks the p-curve by orientation. Both visits therefore make a use with the same id but
        // a different side of the seam.
        for (TopExp_Explorer ex(occFace, TopAbs_EDGE); ex.More(); ex.Next()) {
            TopoDS_Edge occEdge = TopoDS::Edge(ex.Current());
            double first = 0.0, last = 0.0;
            curves_.push_back(std::make_unique<CurveRecord>());
            CurveRecord* cr = curves_.back().get();
            cr->pcurve = BRep_Tool::CurveOnSurface(occEdge, occFace, first, last);
            // Without a p-curve the edge cannot be placed in the face's parameters, so no use is
            // made. Its record stays in curves_ with nothing pointing to it.
            if (cr->pcurve.IsNull()) continue;
            TopLoc_Location location;
            double cf = 0.0, cl = 0.0;
            Handle(Geom_Curve) curve = BRep_Tool::Curve(occEdge, location, cf, cl);
            if (!curve.IsNull() && !BRep_Tool::Degenerated(occEdge)) {
                // BRep_Tool::Curve with a location gives the curve before that location is
                // applied. Transformed returns a moved copy, so the shape's own curve is not
                // changed.
                cr->curve = location.IsIdentity() ? curve
                                                  : Handle(Geom_Curve)::DownCast(curve->Transformed(
                                                        location.Transformation()));
            }
            int id = edgeIds.FindIndex(occEdge);
            lattix_cad_edge_t* edge =
                lattix_cad_edge_new0(face, id, first, last, pcurveCallback, cr);
            if (!cr->curve.IsNull()) lattix_cad_edge_set_curve3d(edge, curveCallback, cr);
            TopoDS_Vertex v1, v2;
            // Vertices gives the forward vertex first and the reversed one second, whatever the
            // edge's orientation in the face, so the ends match first and last of the parameter
            // range. A ring with one vertex gets the same id twice.
            TopExp::Vertices(occEdge, v1, v2);
            if (!v1.IsNull() && !v2.IsNull()) {
                lattix_cad_edge_set_extremities(edge, vertexIds.FindIndex(v1),
                                                vertexIds.FindIndex(v2));
            } else {
                lattix_cad_edge_set_property(edge, LATTIX_CAD_EDGE_PROPERTY_CLOSED);
            }
            uses_.emplace(id, edge);
        }
    }
}

// The CAD goes first: the records its callbacks point to are members, destroyed only after this
// body has run.
OccCad::~OccCad() { lattix_cad_delete(cad_); }

// Gives the uses in the order they were made, or an empty list for an id that has none.
std::vector<lattix_cad_edge_t*> OccCad::uses(int edgeId) const {
    std::vector<lattix_cad_edge_t*> out;
    auto range = uses_.equal_range(edgeId);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
}

// An id outside 1..faceCount() throws from at(); id 0 does too, as -1 becomes a huge index.
void OccCad::breakFace(int id) { surfaces_.at(static_cast<size_t>(id - 1))->broken = true; }

// Looks the use up in uses_ before touching its data, so a pointer not made here is ignored.
// Translated builds a new curve and only this record's handle is replaced: the shape, the 3D curve
// and the other uses of the edge keep their geometry, which leaves this use out of step with them.
void OccCad::shiftPCurve(lattix_cad_edge_t* use, double du, double dv) {
    for (const auto& [id, made] : uses_) {
        if (made != use) continue;
        // The record is ours: the use's user data.
        auto* record = static_cast<CurveRecord*>(use->pcurveData);
        record->pcurve =
            Handle(Geom2d_Curve)::DownCast(record->pcurve->Translated(gp_Vec2d(du, dv)));
    }
}

// The getters count from 1 and the arrays here from 0, so mesh vertex 1 becomes points[0] and a
// triangle 1, 2, 3 is stored as 0, 1, 2.
TriangleMesh TriangleMesh::read(lattix_mesh_t* mesh) {
    TriangleMesh out;
    int nv = 0, nt = 0, ne = 0;
    lattix_mesh_get_vertex_count(mesh, &nv);
    lattix_mesh_get_triangle_count(mesh, &nt);
    lattix_mesh_get_edge_count(mesh, &ne);
    for (int i = 1; i <= nv; ++i) {
        std::array<double, 3> p{};
        int tag = 0;
        lattix_mesh_get_vertex_coordinates(mesh, i, p.data());
        lattix_mesh_get_vertex_tag(mesh, i, &tag);
        out.points.push_back(p);
        out.vertexTags.push_back(tag);
    }
    for (int t = 1; t <= nt; ++t) {
        int v[3] = {0, 0, 0};
        int tag = 0;
        lattix_mesh_get_triangle_vertices(mesh, t, v);
        lattix_mesh_get_triangle_tag(mesh, t, &tag);
        out.triangles.push_back({v[0] - 1, v[1] - 1, v[2] - 1});
        out.triangleTags.push_back(tag);
    }
    for (int e = 1; e <= ne; ++e) {
        int v[2] = {0, 0};
        int tag = 0;
        lattix_mesh_get_edge_vertices(mesh, e, v);
        lattix_mesh_get_edge_tag(mesh, e, &tag);
        out.edges.push_back({v[0] - 1, v[1] - 1});
        out.edgeTags.push_back(tag);
    }
    return out;
}

// Counts the sides by direction. Triangle (0, 1, 2) runs 0-1, 1-2 and 2-0, so its neighbour across
// 0-1 has to run 1-0. The first problem met is returned; a mesh without triangles has none.
std::string TriangleMesh::closedProblem() const {
    std::map<std::pair<int, int>, int> directed;
    for (const auto& t : triangles) {
        for (int i = 0; i < 3; ++i) {
            int a = t[i], b = t[(i + 1) % 3];
            // Caught here because a side a-a is its own reverse and would pass both tests below.
            if (a == b) return "a triangle repeats a vertex";
            ++directed[{a, b}];
        }
    }
    for (const auto& [side, count] : directed) {
        // A count of 2 means a flipped neighbour, a doubled triangle or a third triangle on the
        // side, since three triangles cannot share two directions without repeating one.
        if (count != 1) {
            return "side " + std::to_string(side.first) + "-" + std::to_string(side.second) +
                   " run " + std::to_string(count) + " times in one direction";
        }
        if (directed.count({side.second, side.first}) == 0) {
            return "side " + std::to_string(side.first) + "-" + std::to_string(side.second) +
                   " has one triangle";
        }
    }
    return "";
}

// Sums the signed tetrahedra from the origin to each triangle, a . (b x c) / 6. For (1,0,0),
// (0,1,0), (0,0,1) that is 1/6. On a closed surface the parts outside cancel, so the origin's
// place does not matter; on an open one the result depends on it.
double TriangleMesh::volume() const {
    double v = 0.0;
    for (const auto& t : triangles) {
        const auto& a = points[t[0]];
        const auto& b = points[t[1]];
        const auto& c = points[t[2]];
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) /
             6.0;
    }
    return v;
}

// A tag of 0 takes the triangles of all faces. Sides are keyed with the smaller index first, so
// 5-2 and 2-5 count once, even when two triangles share them.
std::vector<double> TriangleMesh::sideLengths(int tag) const {
    std::set<std::pair<int, int>> seen;
    std::vector<double> out;
    for (size_t k = 0; k < triangles.size(); ++k) {
        if (tag != 0 && triangleTags[k] != tag) continue;
        const auto& t = triangles[k];
        for (int i = 0; i < 3; ++i) {
            int a = std::min(t[i], t[(i + 1) % 3]), b = std::max(t[i], t[(i + 1) % 3]);
            if (!seen.insert({a, b}).second) continue;
            const auto& p = points[a];
            const auto& q = points[b];
            out.push_back(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
        }
    }
    return out;
}

std::vector<double> TriangleMesh::minAngles() const {
    std::vector<double> out;
    for (const auto& t : triangles) {
        double smallest = 180.0;
        for (int i = 0; i < 3; ++i) {
            const auto& o = points[t[i]];
            const auto& p = points[t[(i + 1) % 3]];
            const auto& q = points[t[(i + 2) % 3]];
            double u[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
            double v[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]};
            double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            double nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (nu * nv);
            // Rounding can push the cosine of nearly parallel sides just past 1, where acos gives
            // NaN, hence the clamp.
            smallest = std::min(smallest, std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI);
        }
        out.push_back(smallest);
    }
    return out;
}

std::array<double, 3> TriangleMesh::normal(size_t k) const {
    const auto& a = points[triangles[k][0]];
    const auto& b = points[triangles[k][1]];
    const auto& c = points[triangles[k][2]];
    double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
    double len = std::hypot(n[0], n[1], n[2]);
    // A triangle without area has a zero cross product; dividing by 1 then returns the zero vector
    // instead of NaN.
    for (double& x : n) x /= len > 0.0 ? len : 1.0;
    return n;
}

// Returns -100 when a parameter is refused, before anything is meshed. out is written only after a
// status of 0 or 1 and a mesh that could be fetched, so otherwise it keeps its earlier content.
// The session is deleted on both ways out; cad and the size maps are left to the caller.
int meshCad(lattix_context_t* context, lattix_cad_t* cad,
            const std::vector<std::pair<std::string, std::string>>& parameters, TriangleMesh* out,
            const std::vector<lattix_sizemap_t*>& sizemaps) {
    lattix_facetor_session_t* session = lattix_facetor_session_new(context);
    lattix_facetor_data_set_cad(session, cad);
    for (const auto& [name, value] : parameters) {
        if (lattix_facetor_set_param(session, name.c_str(), value.c_str()) != 0) {
            lattix_facetor_session_delete(session);
            return -100;
        }
    }
    for (lattix_sizemap_t* map : sizemaps) lattix_facetor_data_set_sizemap(session, map);
    int status = lattix_facetor_compute_mesh(session);
    if (status == 0 || status == 1) {
        lattix_mesh_t* mesh = nullptr;
        if (lattix_facetor_data_get_mesh(session, &mesh) == 0) {
            *out = TriangleMesh::read(mesh);
            // The mesh goes back to its session only after read has copied it, and before the
            // session is deleted.
            lattix_facetor_data_regain_mesh(session, mesh);
        }
    }
    lattix_facetor_session_delete(session);
    return status;
}

// Both bounds count as inside: of 1, 2, 3, 4 the share within [2, 3] is 0.5. An empty list gives 0
// rather than 0/0.
double shareWithin(const std::vector<double>& values, double low, double high) {
    if (values.empty()) return 0.0;
    auto inside = std::count_if(values.begin(), values.end(),
                                [&](double v) { return v >= low && v <= high; });
    return static_cast<double>(inside) / static_cast<double>(values.size());
}

}  // namespace lattix_test
