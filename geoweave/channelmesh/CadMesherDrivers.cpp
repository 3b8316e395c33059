// The four CAD-surface mesher drivers of the channel stages and the run they share: faces and
// edges described to the mesher with their evaluation callbacks, pinned edge vertices, sizes,
// parameters by name, the compute and the result.
#include "channelmesh/internal/CadMesherDrivers.h"

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "mfc/String.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxSizeMaps.h"
#include "trellis/DataProjectGristTool.h"
#include "trellis/Progress.h"
#include "win/WinApi.h"

namespace {

// The parameter set a driver sends after the common sizing parameters.
enum class ParameterSet { kConnector, kShapes, kRemesh };

// What one driver brings to the shared run.
struct RunRequest {
    TopoDS_Shape shape;
    bool giveDegenerated = false;  // degenerated edges become CAD edges too
    bool faceTagIsNumber = true;   // else tag 1
    bool edgeTagIsId = true;       // else tag 1
    // Appends the parameters of the restrict points on edge `edgeNumber` of face `faceNumber`.
    std::function<void(int, int, const TopoDS_Shape&, std::vector<double>&)> restrictParams;
    // True for an edge cut at its two end points when no restrict point lies on it.
    std::function<bool(int, int, const TopoDS_Shape&)> endPointEdge;
    double size = 0.0;
    const CadMesherEdgeMap* sizedEdges = nullptr;  // with edgeSizes, in local mode
    const std::vector<double>* edgeSizes = nullptr;
    int physicalMode = 1;
    int geometricMode = 0;
    double gradation = 1.2;
    bool quadDominant = false;
    bool sewing = false;
    double sewingTolerance = 0.05;
    double sizeMinFactor = 0.1;
    ParameterSet parameters = ParameterSet::kShapes;
    const CadMesherInput* input = nullptr;  // the options of kShapes and kRemesh
    const wchar_t* noInputMessage = L"";
};

// A line to the host's log.
void Log(const std::string& text) { WriteLogToFCPFromView(CString::FromUtf8(text)); }

// printf texts of the parameter values.
std::string IntText(long long value) { return std::to_string(value); }
std::string RealText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The mesher log of one run, under a claimed base of the private work folder; the claim and
// its files go when the run ends. Without a free name the run has no log.
class RunLog {
public:
    RunLog() : base_(CDataProjectGristTool::GetSaveFileNameW()) {
        if (base_.IsEmpty()) return;
        const std::string path = win::NativePath((base_ + L".log").GetString());
        file_ = std::fopen(path.c_str(), "w");
    }
    ~RunLog() { Close(); }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    FILE* File() const { return file_; }
    // Closes the file and releases the claim with its files; called after the context is gone.
    void Close() {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        if (base_.IsEmpty()) return;
        const std::filesystem::path native = win::NativePath(base_.GetString());
        CDataProjectGristTool::DeleteUseFile(CString::FromUtf8(native.filename().string()));
        base_ = CString();
    }

private:
    CString base_;
    FILE* file_ = nullptr;
};

// The mesher objects of one run, released in the order the mesher wants, then the log.
struct RunObjects {
    RunLog log;
    lattix_context_t* context = nullptr;
    lattix_cad_t* cad = nullptr;
    lattix_dcad_t* dcad = nullptr;
    lattix_sizemap_t* edgeMap = nullptr;
    lattix_sizemap_t* faceMap = nullptr;
    lattix_facetor_session_t* session = nullptr;

    RunObjects() = default;
    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;
    ~RunObjects() {
        lattix_facetor_session_delete(session);
        lattix_sizemap_delete(edgeMap);
        lattix_sizemap_delete(faceMap);
        lattix_cad_delete(cad);
        lattix_dcad_delete(dcad);
        lattix_context_delete(context);
        log.Close();
    }
};

// The per-run maps, stores and size tables; the callbacks' user data point into them, so a
// run keeps them until its mesher objects are gone.
struct RunModel {
    CadMesherEdgeMap faces, edges, vertices;
    std::vector<Handle(Geom_Surface)> surfaces;
    std::vector<Handle(Geom2d_Curve)> pcurves;
    int lastFaceNumber = 0;
    std::vector<double> faceSizes, edgeSizes;
    FcxSizeTable faceTable, edgeTable;
};

// A size-map callback as the generic type lattix_sizemap_new takes.
template <class Callback>
lattix_sizemap_value_callback_t AsValueCallback(Callback callback) {
    return reinterpret_cast<lattix_sizemap_value_callback_t>(
        reinterpret_cast<void (*)()>(callback));
}

// Pins the vertices of a CAD edge at the sorted parameters, completed by the ends; false when
// the mesher refuses one.
bool PinEdgeVertices(lattix_dcad_t* dcad, lattix_cad_edge_t* cadEdge, std::vector<double> params,
                     const Handle(Geom_Curve) & curve, const Handle(Geom2d_Curve) & pcurve,
                     double first, double last) {
    params = CadMesherEdgeParameters(std::move(params), first, last);
    lattix_dcad_edge_discretization_t* d = nullptr;
    if (lattix_dcad_get_edge_discretization(dcad, cadEdge, &d) != 0 ||
        lattix_dcad_edge_discretization_set_vertex_count(d, static_cast<int>(params.size())) != 0)
        return false;
    for (size_t i = 0; i < params.size(); ++i) {
        const gp_Pnt p = curve->Value(params[i]);
        const gp_Pnt2d q = pcurve->Value(params[i]);
        const double xyz[3] = {p.X(), p.Y(), p.Z()};
        const double uv[2] = {q.X(), q.Y()};
        if (lattix_dcad_edge_discretization_set_vertex_coordinates(d, static_cast<int>(i) + 1,
                                                                   params[i], uv, xyz) != 0)
            return false;
    }
    // The pinned vertices are the edge's whole division: an edge pinned at its two ends stays
    // one segment.
    lattix_dcad_edge_discretization_set_property(d,
                                                 1 | LATTIX_DCAD_EDGE_DISCRETIZATION_PROPERTY_WHOLE);
    return true;
}

// Gives the edge its vertex ids, the one nearer the p-curve's start first; false (message box)
// unless the edge has exactly two vertex occurrences.
bool SetExtremities(RunModel& model, lattix_cad_edge_t* cadEdge, const TopoDS_Shape& edge,
                    const gp_Pnt& start) {
    int ids[2] = {0, 0};
    double d[2] = {0.0, 0.0};
    int count = 0;
    for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next(), ++count) {
        if (count >= 2) continue;
        ids[count] = model.vertices.Add(v.Current());
        d[count] = BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).SquareDistance(start);
    }
    if (count != 2) {
        AfxMessageBox(
            L"when input edge data to mesh connector one edge should have two points "
            L"error!!");
        return false;
    }
    if (d[1] > d[0])
        lattix_cad_edge_set_extremities(cadEdge, ids[0], ids[1]);
    else
        lattix_cad_edge_set_extremities(cadEdge, ids[1], ids[0]);
    return true;
}

// Describes one edge of a face (steps 5 to 7 of a run); false fails the run.
bool DescribeEdge(const RunRequest& request, RunObjects& objects, RunModel& model,
                  lattix_cad_face_t* cadFace, const TopoDS_Face& face,
                  const Handle(Geom_Surface) & surface, int faceNumber, int edgeNumber,
                  const TopoDS_Edge& edge) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (pcurve.IsNull()) {
        Log("CAD-surface mesher: edge " + std::to_string(edgeNumber) + " of face " +
            std::to_string(faceNumber) + " has no curve on its face");
        return false;
    }
    const int edgeId = model.edges.Add(edge);
    model.pcurves.push_back(pcurve);
    lattix_cad_edge_t* cadEdge = lattix_cad_edge_new(
        cadFace, edgeId, first, last, CadMesherPCurveCallback, model.pcurves.back().get());
    if (cadEdge == nullptr) {
        Log("CAD-surface mesher: edge " + std::to_string(edgeNumber) + " of face " +
            std::to_string(faceNumber) + " is refused (range " + RealText(first) + " to " +
            RealText(last) + ")");
        return false;
    }
    lattix_cad_edge_set_tag(cadEdge, request.edgeTagIsId ? edgeId : 1);

    std::vector<double> params;
    request.restrictParams(faceNumber, edgeNumber, edge, params);
    if (params.empty() && request.endPointEdge(faceNumber, edgeNumber, edge))
        params = {first, last};
    if (!params.empty()) {
        if (curve.IsNull()) {
            // A degenerated edge has no curve to place pinned vertices on.
            Log("CAD-surface mesher: restrict points on degenerated edge " +
                std::to_string(edgeNumber) + " of face " + std::to_string(faceNumber) +
                " are left out");
        } else if (!PinEdgeVertices(objects.dcad, cadEdge, params, curve, pcurve, first, last)) {
            return false;
        }
    }
    return SetExtremities(model, cadEdge, edge,
                          surface->Value(pcurve->Value(first).X(), pcurve->Value(first).Y()));
}

// Describes every face and edge of the shape (steps 4 to 7); false fails the run.
bool DescribeShape(const RunRequest& request, RunObjects& objects, RunModel& model) {
    int faceNumber = 0;
    for (TopExp_Explorer f(request.shape, TopAbs_FACE); f.More(); f.Next()) {
        ++faceNumber;
        if (model.faces.Contains(f.Current())) continue;
        model.faces.Add(f.Current());
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        model.surfaces.push_back(BRep_Tool::Surface(face));
        const Handle(Geom_Surface)& surface = model.surfaces.back();
        lattix_cad_face_t* cadFace =
            lattix_cad_face_new(objects.cad, faceNumber, CadMesherSurfaceCallback, surface.get());
        if (surface.IsNull() || cadFace == nullptr) {
            Log("CAD-surface mesher: face " + std::to_string(faceNumber) + " is refused");
            return false;
        }
        lattix_cad_face_set_tag(cadFace, request.faceTagIsNumber ? faceNumber : 1);
        lattix_cad_face_set_orientation(cadFace, face.Orientation() == TopAbs_FORWARD ? 1 : -1);
        int edgeNumber = 0;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            ++edgeNumber;
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            if (!request.giveDegenerated && BRep_Tool::Degenerated(edge)) continue;
            if (!DescribeEdge(request, objects, model, cadFace, face, surface, faceNumber,
                              edgeNumber, edge))
                return false;
        }
    }
    model.lastFaceNumber = faceNumber;
    return true;
}

// The largest face's count of equilateral triangles of side s (step 11), in 64 bits.
long long EstimateElements(const RunModel& model, double s) {
    if (!(s > 0.0)) return 0;
    const double triangle = std::sqrt(3.0) * 0.25 * s * s;
    long long largest = 0;
    for (int k = 1; k <= model.faces.Extent(); ++k) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(model.faces(k), props);
        const double count = props.Mass() / triangle;
        if (count > static_cast<double>(largest))
            largest = count < 9e18 ? static_cast<long long>(count) : 9000000000000000000LL;
    }
    return largest;
}

// Sends one parameter; a refusal is logged with its key and value.
void SetParam(lattix_facetor_session_t* session, const char* key, const std::string& value) {
    if (CurrentFcxSessionCalls().SetParam(session, key, value.c_str()) != 0)
        Log(std::string("CAD-surface mesher refused parameter ") + key + " \"" + value + "\"");
}

// Step 14 for every driver: memory, sizes and gradation.
void SetSizeParams(const RunRequest& r, RunObjects& objects, long long estimate) {
    lattix_facetor_session_t* session = objects.session;
    const long long doubled = r.geometricMode < 2 ? 2 * estimate : estimate;
    if (doubled > 100000) SetParam(session, "memory", IntText(2 * doubled));
    if (r.physicalMode != 0) SetParam(session, "size_min", RealText(r.size * r.sizeMinFactor));
    if (r.physicalMode == 0) {
        SetParam(session, "physic_size", "none");
    } else if (r.physicalMode == 1) {
        SetParam(session, "physic_size", "global");
        SetParam(session, "physic_global_size", RealText(r.size));
    } else if (r.physicalMode == 2) {
        for (lattix_sizemap_t* map : {objects.edgeMap, objects.faceMap})
            if (CurrentFcxSessionCalls().SetSizemap(session, map) != 0)
                Log("CAD-surface mesher refused a size map");
        SetParam(session, "physic_size", "local");
    }
    SetParam(session, "geometric_size", r.geometricMode == 0 ? "none" : "global");
    SetParam(session, "gradation", RealText(r.gradation));
}

// The connector parameter set of MeshConnectorFacesByCadMesher and the solid-pipe driver.
void SetConnectorParams(lattix_facetor_session_t* s, const RunRequest& r) {
    static const char* const kFixed[][2] = {
        {"debug", "0"},
        {"verb", "10"},
        {"angle_meshs", "8.0"},
        {"angle_meshc", "8.0"},
        {"remove_nano_edges", "1"},
        {"remove_slivers", "1"},
        {"respect_tags", "0"},
        {"respect_geometry", "0"},
        {"respect_topology", "0"},
        {"create_tag_on_collision", "1"},
        {"merge_edges", "yes"},
        {"remove_tiny_edges", "yes"},
        {"discard_input_topology", "no"},
        {"manifold_geometry", "yes"},
        {"closed_geometry", "yes"},
    };
    for (const auto& kv : kFixed) SetParam(s, kv[0], kv[1]);
    if (r.sewing) SetParam(s, "sewing_tolerance", "0.05");
    if (r.quadDominant) SetParam(s, "element", "q1.0");
}

// The parameter set of MeshShapesByCadMesher.
void SetShapesParams(lattix_facetor_session_t* s, const CadMesherInput& in) {
    SetParam(s, "relax_size", IntText(in.RelaxSize));
    SetParam(s, "debug", "no");
    SetParam(s, "verbose", "0");
    SetParam(s, "angle_meshs", "8.0");
    SetParam(s, "angle_meshc", "8.0");
    if (in.RemoveNanoEdges == 1) {
        SetParam(s, "remove_nano_edges", "1");
        SetParam(s, "eps_nano", RealText(in.NanoEdgeLength));
    }
    if (in.RemoveSlivers == 1) {
        SetParam(s, "remove_slivers", "1");
        SetParam(s, "eps_sliver", RealText(in.SliverEpsilon));
    }
    if (in.RespectTags == 1) SetParam(s, "respect_tags", "1");
    if (in.RespectGeometry == 0) SetParam(s, "respect_geometry", "0");
    if (in.RespectTopology == 0) SetParam(s, "respect_topology", "0");
    SetParam(s, "create_tag_on_collision", "1");
    SetParam(s, "tags", in.TagMode == 1 ? "ignore" : in.TagMode == 2 ? "respect" : "clear");
    SetParam(s, "manifold_geometry", "1");
    SetParam(s, "merge_edges", "1");
    SetParam(s, "discard_input_topology", "no");
    SetParam(s, "process_3d_topology", "yes");
    if (in.QuadDominant) SetParam(s, "element", "q1.0");
}

// The parameter set of RemeshShapesByCadMesher.
void SetRemeshParams(lattix_facetor_session_t* s, const CadMesherInput& in) {
    SetParam(s, "relax_size", IntText(in.RelaxSize));
    SetParam(s, "bad_surface_element_aspect_ratio", "20");
    SetParam(s, "debug", "0");
    SetParam(s, "verb", "10");
    SetParam(s, "angle_meshs", "8.0");
    SetParam(s, "angle_meshc", "8.0");
    SetParam(s, "remove_nano_edges", "yes");
    SetParam(s, "force_bad_surface_element_removal", "yes");
    SetParam(s, "remove_tiny_edges", "yes");
    SetParam(s, "tiny_edge_length", "0.10");
    if (in.RespectTags == 1) SetParam(s, "tags", "clear");
    if (in.RespectGeometry == 0) SetParam(s, "respect_geometry", "0");
    if (in.RespectTopology == 0) SetParam(s, "respect_topology", "no");
    SetParam(s, "create_tag_on_collision", "no");
    SetParam(s, "required_entities", "clear");
    SetParam(s, "merge_edges", "yes");
    if (in.RemoveNanoEdges == 1) {
        SetParam(s, "remove_tiny_edges", "yes");
        SetParam(s, "tiny_edge_length", RealText(in.NanoEdgeLength));
    }
    SetParam(s, "discard_input_topology", "no");
    SetParam(s, "manifold_geometry", "yes");
    SetParam(s, "closed_geometry", "yes");
    if (in.UseSewing) SetParam(s, "sewing_tolerance", RealText(in.SewingTolerance));
    if (in.QuadDominant) SetParam(s, "element", "q1.0");
}

// The run all four drivers share.
CSurfaceData* RunCadMesher(const RunRequest& request) {
    // 1. Context, log and CAD model (released before the model they read).
    RunModel model;
    RunObjects objects;
    objects.context = lattix_context_new();
    if (objects.context == nullptr) return nullptr;
    lattix_context_set_message_callback(objects.context, CadMesherMessageCallback,
                                        objects.log.File());
    lattix_context_set_interrupt_callback(objects.context, FcxInterruptCallback, nullptr);
    objects.cad = lattix_cad_new(objects.context);
    objects.dcad = lattix_dcad_new(objects.cad);
    if (objects.cad == nullptr || objects.dcad == nullptr) return nullptr;

    // 2. Faces and edges.
    if (!DescribeShape(request, objects, model)) return nullptr;
    if (model.faces.IsEmpty() || model.edges.IsEmpty()) {
        AfxMessageBox(request.noInputMessage);
        return nullptr;
    }

    // 3. Sizes: one per CAD face id and edge id, per-edge sizes in local mode.
    std::vector<double>& faceSizes = model.faceSizes;
    std::vector<double>& edgeSizes = model.edgeSizes;
    faceSizes.assign(static_cast<size_t>(model.lastFaceNumber), request.size);
    edgeSizes.assign(static_cast<size_t>(model.edges.Extent()), request.size);
    if (request.physicalMode == 2 && request.sizedEdges != nullptr) {
        for (int id = 1; id <= model.edges.Extent(); ++id) {
            const int j = request.sizedEdges->FindIndex(model.edges(id));
            if (j >= 1 && static_cast<size_t>(j) <= request.edgeSizes->size())
                edgeSizes[static_cast<size_t>(id) - 1] = (*request.edgeSizes)[j - 1];
        }
    }
    const long long estimate = EstimateElements(model, request.size);
    model.edgeTable = MakeFcxSizeTable(edgeSizes);
    model.faceTable = MakeFcxSizeTable(faceSizes);
    if (request.physicalMode == 2) {
        objects.edgeMap =
            lattix_sizemap_new(objects.cad, LATTIX_SIZEMAP_ISO_CAD_EDGE,
                               AsValueCallback(FcxEdgeSizeMapCallback), &model.edgeTable);
        objects.faceMap =
            lattix_sizemap_new(objects.cad, LATTIX_SIZEMAP_ISO_CAD_FACE,
                               AsValueCallback(FcxFaceSizeMapCallback), &model.faceTable);
    }

    // 4. Session and parameters.
    objects.session = lattix_facetor_session_new(objects.context);
    if (objects.session == nullptr) return nullptr;
    lattix_facetor_data_set_dcad(objects.session, objects.dcad);
    SetSizeParams(request, objects, estimate);
    switch (request.parameters) {
        case ParameterSet::kConnector:
            SetConnectorParams(objects.session, request);
            break;
        case ParameterSet::kShapes:
            SetShapesParams(objects.session, *request.input);
            break;
        case ParameterSet::kRemesh:
            SetRemeshParams(objects.session, *request.input);
            break;
    }

    // 5. Compute and read; 1 is success with warnings (a face left out).
    const int status = lattix_facetor_compute_mesh(objects.session);
    if (status < 0) {
        Log("CAD-surface mesher failed with status " + std::to_string(status));
        return nullptr;
    }
    lattix_mesh_t* mesh = nullptr;
    if (lattix_facetor_data_get_mesh(objects.session, &mesh) != 0 || mesh == nullptr)
        return nullptr;
    CSurfaceData* result = ReadCadMesherResult(mesh);
    lattix_facetor_data_regain_mesh(objects.session, mesh);
    return result;
}

// A shape the first three drivers take: not null, face level or above.
bool MeshableShape(const TopoDS_Shape& shape) {
    return !shape.IsNull() && shape.ShapeType() <= TopAbs_FACE;
}

// Parameters of the records in State 1 that name (faceNumber, edgeNumber).
void NumberedParams(const std::vector<ConnectorRestrictPoint>& points, int faceNumber,
                    int edgeNumber, std::vector<double>& params) {
    for (const ConnectorRestrictPoint& p : points)
        if (p.State == 1 && p.FaceNumber == faceNumber && p.EdgeNumber == edgeNumber)
            params.push_back(p.EdgeParam);
}

// True for an edge that local sizes list at its own length or more: one segment is what its
// size asks for, so it is pinned at its ends rather than left to the mesher's rounding.
bool SizedWhole(const CadMesherInput& input, const TopoDS_Shape& edge) {
    if (input.PhysicalSizeMode != 2) return false;
    const int j = input.SizedEdges.FindIndex(edge);
    if (j < 1 || static_cast<size_t>(j) > input.EdgeSizes.size()) return false;
    GProp_GProps props;
    BRepGProp::LinearProperties(edge, props);
    return input.EdgeSizes[static_cast<size_t>(j) - 1] >= props.Mass() * (1.0 - 1e-9);
}

// The request of the two drivers over a CadMesherInput.
RunRequest InputRequest(const TopoDS_Shape& shape, const CadMesherInput& input) {
    RunRequest r;
    r.shape = shape;
    r.faceTagIsNumber = false;
    r.restrictParams = [&input](int, int, const TopoDS_Shape& edge, std::vector<double>& out) {
        const int i = input.PointEdges.FindIndex(edge);
        if (i < 1 || static_cast<size_t>(i) > input.EdgePointIndices.size()) return;
        for (const int k : input.EdgePointIndices[static_cast<size_t>(i) - 1]) {
            if (k < 0 || static_cast<size_t>(k) >= input.RestrictPoints.size()) continue;
            const ConnectorRestrictPoint& p = input.RestrictPoints[static_cast<size_t>(k)];
            if (p.State == 1) out.push_back(p.EdgeParam);
        }
    };
    r.endPointEdge = [&input](int, int, const TopoDS_Shape& edge) {
        return input.EndPointEdges.Contains(edge) || SizedWhole(input, edge);
    };
    r.size = input.PhysicalSize;
    r.sizedEdges = &input.SizedEdges;
    r.edgeSizes = &input.EdgeSizes;
    r.physicalMode = input.PhysicalSizeMode;
    r.geometricMode = input.GeometricSizeMode;
    r.gradation = input.Gradation;
    r.quadDominant = input.QuadDominant;
    r.input = &input;
    r.noInputMessage = L"no input any connector face or edge data to mesh~ 4 !!";
    return r;
}

}  // namespace

std::vector<double> CadMesherEdgeParameters(std::vector<double> params, double first, double last) {
    if (params.empty()) return params;
    std::sort(params.begin(), params.end());
    if (params.back() != last) params.push_back(last);
    if (params.front() != first) params.push_back(first);
    std::sort(params.begin(), params.end());
    return params;
}

CSurfaceData* MeshShapesByCadMesher(const TopoDS_Shape& shape, const CadMesherInput& input) {
    if (!MeshableShape(shape)) return nullptr;
    RunRequest r = InputRequest(shape, input);
    r.parameters = ParameterSet::kShapes;
    return RunCadMesher(r);
}

CSurfaceData* RemeshShapesByCadMesher(const TopoDS_Shape& shape, const CadMesherInput& input) {
    if (!MeshableShape(shape)) return nullptr;
    RunRequest r = InputRequest(shape, input);
    r.edgeTagIsId = false;
    r.sewing = input.UseSewing;
    r.sewingTolerance = input.SewingTolerance;
    r.parameters = ParameterSet::kRemesh;
    return RunCadMesher(r);
}

CSurfaceData* MeshConnectorFacesByCadMesher(const TopoDS_Shape& shape,
                                            const std::vector<ConnectorRestrictPoint>& points,
                                            const std::vector<int32_t>& faceNumbers,
                                            const std::vector<int32_t>& edgeNumbers, double size,
                                            bool sewing, int32_t physicalSizeMode,
                                            int32_t geometricSizeMode, double gradation,
                                            bool quadDominant) {
    if (!MeshableShape(shape)) return nullptr;
    RunRequest r;
    r.shape = shape;
    r.restrictParams = [&points](int f, int e, const TopoDS_Shape&, std::vector<double>& out) {
        NumberedParams(points, f, e, out);
    };
    r.endPointEdge = [&faceNumbers, &edgeNumbers](int f, int e, const TopoDS_Shape&) {
        const size_t n = std::min(faceNumbers.size(), edgeNumbers.size());
        for (size_t k = 0; k < n; ++k)
            if (faceNumbers[k] == f && edgeNumbers[k] == e) return true;
        return false;
    };
    r.size = size;
    r.physicalMode = physicalSizeMode;
    r.geometricMode = geometricSizeMode;
    r.gradation = gradation;
    r.quadDominant = quadDominant;
    r.sewing = sewing;
    r.sizeMinFactor = 0.001;
    r.parameters = ParameterSet::kConnector;
    r.noInputMessage = L"no input any connector face or edge data to mesh~ 3 !!";
    return RunCadMesher(r);
}

CSurfaceData* MeshSolidPipeConnectorByCadMesher(const PipeMeshBuilder& builder, int nodeIndex,
                                                bool sewing) {
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    // The node's list stays as it is: a retry of the same node needs the same points.
    static const std::vector<ConnectorRestrictPoint> kNone;
    const std::vector<ConnectorRestrictPoint>& points =
        node.ConnectorPoints != nullptr ? *node.ConnectorPoints : kNone;
    RunRequest r;
    r.shape = node.ConnectorShape;
    r.giveDegenerated = true;
    r.restrictParams = [&points](int f, int e, const TopoDS_Shape&, std::vector<double>& out) {
        NumberedParams(points, f, e, out);
    };
    r.endPointEdge = [](int, int, const TopoDS_Shape&) { return false; };
    r.size = node.MaxSectionSize * 6.2831852 / builder.RingCutNumber * 0.5;
    r.physicalMode = builder.PhysicalSizeMode;
    r.geometricMode = builder.GeometricSizeMode;
    r.gradation = builder.Gradation;
    r.quadDominant = builder.QuadDominant;
    r.sewing = sewing;
    r.parameters = ParameterSet::kConnector;
    r.noInputMessage = L"no input any connector face or edge data to mesh~ 2 !!";
    return RunCadMesher(r);
}
