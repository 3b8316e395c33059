// The in-process hexahedral mesher runs: a closed triangle surface, with or without subdomains
// and a size map, becomes one volume mesh of hexahedra or one per subdomain tag.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/AttachWordNumbering.h"
#include "lattix/message.h"
#include "lattix/sizemap.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/HashTableUtils.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/RightHandedCells.h"

namespace {

// The family objects of one run, released in the family's order (result given back, session,
// meshes, size map, context) on every exit path.
struct HexaRun {
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    lattix_mesh_t* sizePoints = nullptr;
    lattix_sizemap_t* sizemap = nullptr;
    lattix_hexa_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;  // lent by the session

    HexaRun() = default;
    HexaRun(const HexaRun&) = delete;
    HexaRun& operator=(const HexaRun&) = delete;
    ~HexaRun() {
        if (result != nullptr) lattix_hexa_regain_mesh(session, result);
        if (session != nullptr) lattix_hexa_session_delete(session);
        if (input != nullptr) lattix_mesh_delete(input);
        if (sizemap != nullptr) lattix_sizemap_delete(sizemap);
        if (sizePoints != nullptr) lattix_mesh_delete(sizePoints);
        if (context != nullptr) lattix_context_delete(context);
    }
};

// The surface's nodes and triangles as get-callbacks; false at the first refusal.
bool RegisterSurface(lattix_mesh_t* mesh, CSurfaceData* surface) {
    return lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, surface) == 0 &&
           lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback,
                                                  surface) == 0 &&
           lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, surface) == 0 &&
           lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback, surface) ==
               0;
}

// One log line for the host, naming what failed.
void LogFailure(const std::string& what) {
    WriteLogToFCPFromView(CString::FromUtf8("hexahedral mesher: " + what));
}

// The size map over the points of the vector (type 4), when it holds a record; true when
// there is none to make. A size map the family refuses fails the run.
bool MakeSizemap(HexaRun& run, std::vector<LXSizemapData>& sizemap) {
    if (sizemap.empty()) return true;
    run.sizePoints = lattix_mesh_new(run.context);
    if (run.sizePoints == nullptr ||
        lattix_mesh_set_get_vertex_count(run.sizePoints, SizemapPointCountCallback, &sizemap) !=
            0 ||
        lattix_mesh_set_get_vertex_coordinates(run.sizePoints, SizemapPointCoordinatesCallback,
                                               &sizemap) != 0) {
        LogFailure("the size map's points were refused");
        return false;
    }
    run.sizemap = lattix_sizemap_new(run.sizePoints, LATTIX_SIZEMAP_ISO_MESH_VERTEX,
                                     SizemapPointSizeCallback, &sizemap);
    if (run.sizemap == nullptr) {
        LogFailure("the size map was refused");
        return false;
    }
    return true;
}

// Surface, size map and parameters handed to the session; false (after a log line) at the
// first refusal.
bool SetUpSession(HexaRun& run, CLXHexaOptParameter& parameter) {
    run.session = lattix_hexa_session_new(run.context);
    if (run.session == nullptr || lattix_hexa_set_surface_mesh(run.session, run.input) != 0) {
        LogFailure("the surface was refused");
        return false;
    }
    if (run.sizemap != nullptr && lattix_hexa_set_sizemap(run.session, run.sizemap) != 0) {
        LogFailure("the size map was refused");
        return false;
    }
    std::string refused;
    if (CLattixTools::SetHexaParameter(run.session, parameter, &refused) != 0) {
        LogFailure("the parameter " + refused + " was refused");
        return false;
    }
    return true;
}

// "%lf" of a float widened to double.
std::string RealText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", static_cast<double>(value));
    return text;
}

// The counts and cells of one cell kind of a family mesh.
struct KindReader {
    int (*count)(lattix_mesh_t*, int*);
    int (*vertices)(lattix_mesh_t*, int, int*);
    int (*tag)(lattix_mesh_t*, int, int*);
    int corners;
};

// Reads one kind's cells (vertex numbers less 1, renumbered into table order) and tags;
// false for a read failure or a vertex outside the mesh.
bool ReadKind(lattix_mesh_t* mesh, const KindReader& kind, int vertexCount, std::vector<int>& nodes,
              std::vector<int>& tags) {
    int count = 0;
    if (kind.count(mesh, &count) != 0 || count < 0) return false;
    tags.assign(static_cast<size_t>(count), 0);
    for (int i = 1; i <= count; ++i)
        if (kind.tag(mesh, i, &tags[size_t(i - 1)]) != 0) tags[size_t(i - 1)] = 0;
    nodes.resize(static_cast<size_t>(count) * size_t(kind.corners));
    int family[8];
    for (int i = 1; i <= count; ++i) {
        if (kind.vertices(mesh, i, family) != 0) return false;
        for (int k = 0; k < kind.corners; ++k)
            if (family[k] < 1 || family[k] > vertexCount) return false;
        int* to = &nodes[size_t(i - 1) * size_t(kind.corners)];
        trellis::RenumberRightHanded(family, to, kind.corners);
        for (int k = 0; k < kind.corners; ++k) --to[k];
    }
    return true;
}

// Every cell of the solid gets the attribute.
void SetCellAttributes(CSolidDataNew& solid, uint32_t attribute) {
    for (auto& c : *solid.m_TetrahedralDataVector) c.m_Attribute = attribute;
    for (auto& c : *solid.m_PyramidDataVector) c.m_Attribute = attribute;
    for (auto& c : *solid.m_PrismDataVector) c.m_Attribute = attribute;
    for (auto& c : *solid.m_HexahedralDataVector) c.m_Attribute = attribute;
}

}  // namespace

int TriangleTagCallback(int id, int* tag, void* userData) {
    auto* surface = static_cast<CSurfaceData*>(userData);
    if (surface == nullptr || tag == nullptr || id < 1 ||
        static_cast<size_t>(id) > surface->m_FaceArray.size() ||
        surface->m_FaceArray[size_t(id - 1)] == nullptr)
        return -1;
    *tag = static_cast<int32_t>(surface->m_FaceArray[size_t(id - 1)]->m_AttachData);
    return 0;
}

int SubdomainCountCallback(int* count, void* userData) {
    auto* records = static_cast<std::vector<CSolidSubDomainData>*>(userData);
    if (records == nullptr || count == nullptr) return -1;
    *count = 0;
    for (const CSolidSubDomainData& r : *records) *count += r.seedFace != -1 ? 1 : 0;
    return 0;
}

int SubdomainDescriptionCallback(int id, int* tag, int* seedType, int* seedId, int* orientation,
                                 void* userData) {
    auto* records = static_cast<std::vector<CSolidSubDomainData>*>(userData);
    if (records == nullptr || tag == nullptr || seedType == nullptr || seedId == nullptr ||
        orientation == nullptr)
        return -1;
    int seen = 0;
    for (const CSolidSubDomainData& r : *records) {
        if (r.seedFace == -1 || ++seen != id) continue;
        *tag = r.tag;
        *seedType = LATTIX_SUBDOMAIN_SEED_TRIANGLE;
        *seedId = r.seedFace;
        *orientation = r.orientation;
        return 0;
    }
    return -1;
}

int SizemapPointCountCallback(int* count, void* userData) {
    auto* points = static_cast<std::vector<LXSizemapData>*>(userData);
    if (points == nullptr || count == nullptr) return -1;
    *count = static_cast<int>(points->size());
    return 0;
}

int SizemapPointCoordinatesCallback(int id, double* xyz, void* userData) {
    auto* points = static_cast<std::vector<LXSizemapData>*>(userData);
    if (points == nullptr || xyz == nullptr || id < 1 || static_cast<size_t>(id) > points->size())
        return -1;
    const LXSizemapData& p = (*points)[size_t(id - 1)];
    xyz[0] = p.x;
    xyz[1] = p.y;
    xyz[2] = p.z;
    return 0;
}

int SizemapPointSizeCallback(int id, const double*, double* size, void* userData) {
    auto* points = static_cast<std::vector<LXSizemapData>*>(userData);
    if (points == nullptr || size == nullptr || id < 1 || static_cast<size_t>(id) > points->size())
        return -1;
    *size = static_cast<double>((*points)[size_t(id - 1)].size);
    return 0;
}

int CubixMessageCallback(lattix_message_t* message, void* userData) {
    auto* record = static_cast<CubixMessageRecord*>(userData);
    int number = 0;
    if (lattix_message_get_number(message, &number) != 0) return 0;
    if (record != nullptr && record->lastErrorNumber != nullptr && number != 0)
        *record->lastErrorNumber = static_cast<int32_t>(std::llabs(int64_t(number)) % 1000000);
    return 0;
}

CSolidDataNew* CLattixTools::TransformTriangleToCubix(CSurfaceData* surface,
                                                      std::vector<LXSizemapData>& sizemap,
                                                      CLXHexaOptParameter parameter) {
    if (surface == nullptr) return nullptr;
    try {
        AttachWordNumbering numbering(surface);
        HexaRun run;
        run.context = lattix_context_new();
        if (run.context == nullptr || !SetLattixMessageCallback(run.context, true)) return nullptr;
        run.input = lattix_mesh_new(run.context);
        if (run.input == nullptr || !RegisterSurface(run.input, surface)) return nullptr;
        if (!MakeSizemap(run, sizemap)) return nullptr;
        if (run.sizemap != nullptr) parameter.physicalSizeLocal = true;
        if (!SetUpSession(run, parameter)) return nullptr;
        lattix_mesh_t* result = nullptr;
        if (lattix_hexa_compute_volume_mesh(run.session) != 0 ||
            lattix_hexa_get_mesh(run.session, &result) != 0)
            return nullptr;
        run.result = result;
        CSolidDataNew* solid = TransformLattixMeshToSolidData(result);
        if (solid != nullptr) solid->m_DomainCode = surface->m_DomainCode;
        return solid;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::vector<CSolidDataNew*> CLattixTools::TransformTriangleToCubix_Multi(
    CSurfaceData* surface, std::vector<LXSizemapData>& sizemap, CLXHexaOptParameter& parameter,
    std::vector<CSolidSubDomainData>& subdomains) {
    if (surface == nullptr) return {};
    try {
        AttachWordNumbering numbering(surface);
        HexaRun run;
        run.context = lattix_context_new();
        if (run.context == nullptr) return {};
        const CString logPath = GetLattixLogPath();
        CubixMessageRecord record{&logPath, &parameter.lastErrorNumber};
        lattix_context_set_message_callback(run.context, CubixMessageCallback, &record);
        run.input = lattix_mesh_new(run.context);
        if (run.input == nullptr || !RegisterSurface(run.input, surface) ||
            lattix_mesh_set_get_triangle_tag(run.input, TriangleTagCallback, surface) != 0)
            return {};
        if (!subdomains.empty() && (lattix_mesh_set_get_subdomain_count(
                                        run.input, SubdomainCountCallback, &subdomains) != 0 ||
                                    lattix_mesh_set_get_subdomain_description(
                                        run.input, SubdomainDescriptionCallback, &subdomains) != 0))
            return {};
        if (!MakeSizemap(run, sizemap) || !SetUpSession(run, parameter)) return {};
        lattix_mesh_t* result = nullptr;
        if (lattix_hexa_compute_volume_mesh(run.session) != 0 ||
            lattix_hexa_get_mesh(run.session, &result) != 0)
            return {};
        run.result = result;
        std::vector<CSolidDataNew*> solids = TransformLattixMeshToSolidDataByTag(result);
        lattix_mesh_compute_statistics(result);
        return solids;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

int CLattixTools::SetHexaParameter(lattix_hexa_session_t* session, CLXHexaOptParameter& parameter,
                                   std::string* refused) {
    static const char* const kComponents[] = {"all", "outside_skin_only", "outside_components"};
    static const char* const kTags[] = {nullptr, "clear", "respect"};
    static const char* const kOrders[] = {"linear", "quadratic"};
    parameter.maxThreads = GetLattixMaxThreadNum();
    parameter.maxMemory = GetLattixMaxMemory(1024.0);
    const CLXHexaOptParameter& p = parameter;
    std::vector<std::pair<const char*, std::string>> texts;
    const auto add = [&texts](bool when, const char* name, std::string value) {
        if (when) texts.emplace_back(name, std::move(value));
    };
    add(true, "verbose", number_to_string(p.verbose));
    add(p.componentsMode >= 0 && p.componentsMode <= 2, "components",
        p.componentsMode >= 0 && p.componentsMode <= 2 ? kComponents[p.componentsMode] : "");
    add(p.minSize > 0, "min_size", RealText(p.minSize));
    add(p.maxSize > 0, "max_size", RealText(p.maxSize));
    add(p.physicalSizeLocal, "physical_size_mode", "local");
    add(true, "manifold_geometry", p.manifoldGeometry ? "yes" : "no");
    add(p.flattenHexaSides, "flatten_hexa_sides", "yes");
    add(p.tagsMode == 1 || p.tagsMode == 2, "tags",
        p.tagsMode == 1 || p.tagsMode == 2 ? kTags[p.tagsMode] : "");
    add(p.maxThreads > 0, "max_number_of_threads", number_to_string(p.maxThreads));
    add(p.maxMemory > 0, "max_memory", number_to_string(p.maxMemory));
    add(p.minLevel > 0, "min_level", number_to_string(p.minLevel));
    add(p.maxLevel > 0, "max_level", number_to_string(p.maxLevel));
    add(p.allowInvalidElements, "allow_invalid_elements", "yes");
    add(true, "boundary_layer_size_mode", p.boundaryLayerSizeMode);
    add(p.elementOrder == 0 || p.elementOrder == 1, "element_order",
        p.elementOrder == 0 || p.elementOrder == 1 ? kOrders[p.elementOrder] : "");
    add(p.enforceConstantLayerSize, "enforce_constant_layer_size", "yes");
    add(!p.computeRidges, "compute_ridges", "no");
    add(p.fillHoles, "fill_holes", "yes");
    add(p.geometricApproximationAngle > 0, "geometric_approximation_angle",
        RealText(p.geometricApproximationAngle));
    add(p.geometricSizeGlobal, "geometric_size_mode", "global");
    add(!p.recoverSharpAngles, "recover_sharp_angles", "no");
    add(true, "ridge_angle", RealText(p.ridgeAngle));
    add(p.sizemapLevel > 0, "sizemap_level", number_to_string(p.sizemapLevel));
    for (const auto& [name, value] : texts) {
        const int status = lattix_hexa_set_param(session, name, value.c_str());
        if (status != 0) {
            if (refused != nullptr) *refused = std::string("\"") + name + "\" = \"" + value + "\"";
            return status;
        }
    }
    return 0;
}

CString CLattixTools::GetCubixErrorMsg(int errorNumber) {
    static const std::pair<int, UINT> kTexts[] = {
        {2210, 1230}, {2212, 1231}, {2220, 1232}, {2270, 1233}, {2361, 683},  {3000, 1235},
        {3010, 1237}, {3090, 1237}, {3100, 1238}, {3200, 1239}, {4310, 1241}, {4401, 1240},
        {5105, 1242}, {5221, 1243}, {5222, 1244}, {5301, 1245}, {5302, 1246}, {5319, 1247},
        {5390, 683},  {7210, 1248}, {7220, 1249}, {7490, 1250}, {8301, 1251},
    };
    for (const auto& [number, textId] : kTexts) {
        CString text;
        if (number == errorNumber && text.LoadString(textId)) return text;
    }
    CString text;
    text.Format(L"Error %d : Empty hex-mesh", errorNumber);
    return text;
}

std::vector<CSolidDataNew*> CLattixTools::TransformLattixMeshToSolidDataByTag(lattix_mesh_t* mesh) {
    int vertexCount = 0;
    if (mesh == nullptr || lattix_mesh_get_vertex_count(mesh, &vertexCount) != 0 || vertexCount < 0)
        return {};
    try {
        static const KindReader kKinds[4] = {
            {lattix_mesh_get_tetrahedron_count, lattix_mesh_get_tetrahedron_vertices,
             lattix_mesh_get_tetrahedron_tag, 4},
            {lattix_mesh_get_pyramid_count, lattix_mesh_get_pyramid_vertices,
             lattix_mesh_get_pyramid_tag, 5},
            {lattix_mesh_get_prism_count, lattix_mesh_get_prism_vertices, lattix_mesh_get_prism_tag,
             6},
            {lattix_mesh_get_hexahedron_count, lattix_mesh_get_hexahedron_vertices,
             lattix_mesh_get_hexahedron_tag, 8},
        };
        std::vector<int> nodes[4], tags[4];
        for (int k = 0; k < 4; ++k)
            if (!ReadKind(mesh, kKinds[k], vertexCount, nodes[k], tags[k])) return {};
        std::vector<Vec3f> points(static_cast<size_t>(vertexCount));
        for (int i = 1; i <= vertexCount; ++i) {
            double xyz[3];
            if (lattix_mesh_get_vertex_coordinates(mesh, i, xyz) != 0) return {};
            points[size_t(i - 1)] = Vec3f(float(xyz[0]), float(xyz[1]), float(xyz[2]));
        }
        std::vector<CSolidDataNew*> solids =
            CDataProjectSolidTool::SubdvisionSolidWithInputSolidData(
                points, nodes[0], nodes[1], nodes[2], nodes[3], tags[0], tags[1], tags[2], tags[3]);
        // The solids come one per tag, ascending: each cell keeps its tag as its attribute,
        // as in the single form.
        std::set<int> distinct;
        for (const std::vector<int>& t : tags) distinct.insert(t.begin(), t.end());
        auto tag = distinct.begin();
        for (CSolidDataNew* solid : solids) {
            SetCellAttributes(*solid, uint32_t(*tag));
            ++tag;
        }
        return solids;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
