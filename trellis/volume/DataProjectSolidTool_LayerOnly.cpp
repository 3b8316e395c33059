// Layer-only tetrahedral runs: each cavity and insert filled by the older tetrahedral program,
// result points snapped back onto the input nodes so that neighbouring domains meet exactly,
// and all of them written as one PG3 file.
#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"
#include "volume/internal/LayerOnlySnap.h"
#include "volume/internal/WorkFolder.h"
#include "win/ChildProcess.h"
#include "win/ShellStart.h"
#include "win/WinApi.h"

namespace {

// The propagation value of the layer-only run.
constexpr double kPropagation = 1.5;

// The smallest squared box diagonal of the faces' first three nodes; 0.0001 without faces.
double SmallestSquaredDiagonal(CArray<CTriangleData*>& faces) {
    const int n = faces.GetSize();
    if (n == 0) return 0.0001;
    std::vector<double> d2(static_cast<size_t>(n));
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        const CTriangleData* f = faces[i];
        Vec3f lo = f->m_Vertex[0]->m_Position, hi = lo;
        for (int k = 1; k < 3; ++k) {
            const Vec3f& p = f->m_Vertex[k]->m_Position;
            lo = Vec3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vec3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        d2[size_t(i)] = (hi - lo).lengthSquared();
    }
    return *std::min_element(d2.begin(), d2.end());
}

// The older program on the base's input files, started from the base's own folder, without
// progress; true when it could be started and left a result.
bool RunProgram(const CString& base) {
    const std::string native = win::NativePath(base.str());
    char cpropa[64];
    std::snprintf(cpropa, sizeof cpropa, "-Dcpropa=%lf", kPropagation);
    win::ShellStartRequest request;
    request.program = win::KilnboxProgram("volumexV4.2.exe");
    request.arguments = {"-M", "0",  "-f", native, "-v",   "2",   "-c",
                         "1",  "-E", "-t", "-b",   "-IPb", cpropa};
    request.workingFolder = native.substr(0, native.find_last_of('/'));
    request.blankedVariables = {"Volumex_MESSAGES", "Volumex_SRAC"};
    request.timeLimit = trellis_internal::ProgramTimeLimit();
    const win::ChildOutcome outcome = win::ShellStartAndWait(request);
    return outcome.end != win::ChildEnd::NotStarted &&
           CDataProjectSolidTool::CheckFileOK(base) == 1;
}

bool Fail(const CString& base, CArray<PG3Cell_new>& cells, CArray<Vec3f>& points) {
    if (!base.IsEmpty()) CDataProjectSolidTool::DeleteusedFile(base);
    cells.RemoveAll();
    points.RemoveAll();
    return false;
}

bool LogFailure(const char* what) {
    WriteLogToFCPFromView(CString::FromUtf8(std::string("layer-only tetrahedral run: ") + what));
    return false;
}

}  // namespace

CSolidDataNew* trellis_internal::LayerOnlySolid(const CArray<PG3Cell_new>& cells,
                                                const CArray<Vec3f>& points, int* refused) {
    *refused = -1;
    for (int c = 0; c < cells.GetSize(); ++c) {
        if (cells[c].m_Type != 5) {
            *refused = c;
            return nullptr;
        }
    }
    CSolidDataNew* solid = InitialSolidDataNew(-1);
    solid->m_VertexDataVector->assign(points.GetData(), points.GetData() + points.GetSize());
    for (int c = 0; c < cells.GetSize(); ++c) {
        CTetrahedralDataNew& t = solid->m_TetrahedralDataVector->emplace_back();
        for (int k = 0; k < 4; ++k) t.GetNodeIndices()[k] = cells[c].m_pNodeIndex[k];
    }
    return solid;
}

void trellis_internal::SnapResultPoints(CArray<CVertexData*>& nodes, CArray<Vec3f>& points,
                                        double d2) {
    for (int i = 0; i < nodes.GetSize(); ++i) {
        const int64_t n = nodes[i]->m_AttachData;
        if (n < 1 || n > points.GetSize()) continue;
        Vec3f& p = points[int(n - 1)];
        if ((p - nodes[i]->m_Position).lengthSquared() < d2 / 25) p = nodes[i]->m_Position;
    }
}

bool CDataProjectSolidTool::Execute_Volumex_OnlyLayer(CArray<CTriangleData*>& faces,
                                                      CArray<CVertexData*>& nodes,
                                                      CArray<PG3Cell_new>& cells,
                                                      CArray<Vec3f>& points) {
    // 1. A claimed work name: fresh, so there is nothing of it to clear.
    const CString base = GetExecuteName();
    if (base.IsEmpty()) return Fail(base, cells, points);
    // 2.-4. The snap distance, the input files, empty outputs.
    const double d2 = SmallestSquaredDiagonal(faces);
    if (SavePointbAndFaceBFile(faces, nodes, base) < 0) return Fail(base, cells, points);
    cells.RemoveAll();
    points.RemoveAll();
    // 5.-7. The program and its result.
    if (!RunProgram(base)) return Fail(base, cells, points);
    if (!ReadNoBoB8File(base + L".noboiteb8", cells, points) &&
        !ReadNoBoBFile(base + L".noboiteb", cells, points))
        return Fail(base, cells, points);
    // 8. Result points within a fifth of the smallest face diagonal of their input node take
    // its coordinates exactly.
    trellis_internal::SnapResultPoints(nodes, points, d2);
    // 9.
    DeleteusedFile(base);
    return true;
}

bool CDataProjectSolidTool::SavePg23File(CArray<CSurfaceData*>& surfaces, CString file) {
    const auto meshed = [](const CSurfaceData* s) {
        return s != nullptr &&
               (s->m_State == CSurfaceData::kPlainMesh || s->m_State == CSurfaceData::kCadMeshed);
    };
    // 1. Sorted numbering (SortData reorders the surface in place).
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (meshed(surfaces[i])) surfaces.SetAt(i, m_DataSurfaceTool.SortData(surfaces[i]));
    // 2. Every cavity and insert filled and gathered.
    PG3Data data;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!meshed(s) || s->m_DomainCode >= 0) continue;
        CArray<CTriangleData*> faces;
        CArray<CVertexData*> nodes;
        for (CTriangleData* f : s->m_FaceArray) faces.Add(f);
        for (CVertexData* v : s->m_VertexArray) nodes.Add(v);
        CArray<PG3Cell_new> cells;
        CArray<Vec3f> points;
        if (!Execute_Volumex_OnlyLayer(faces, nodes, cells, points))
            return LogFailure("a cavity or insert could not be filled; nothing was written");
        for (int c = 0; c < cells.GetSize(); ++c) cells[c].m_DomainValue = -1;
        CombineSolidDataForMix(data.m_CellArray, data.m_PointArray, cells, points, 0);
    }
    // 3. Display units.
    for (int p = 0; p < data.m_PointArray.GetSize(); ++p)
        data.m_PointArray[p] = data.m_PointArray[p] * (1.0 / m_AddInDisplayScale);
    // 4. Nothing to write is no failure; cells that cannot be written are.
    if (data.m_CellArray.IsEmpty()) return true;
    int refused = -1;
    CSolidDataNew* solid =
        trellis_internal::LayerOnlySolid(data.m_CellArray, data.m_PointArray, &refused);
    if (solid == nullptr) {
        const std::string what =
            "cell " + std::to_string(refused + 1) + " is not a tetrahedron; nothing was written";
        return LogFailure(what.c_str());
    }
    const bool written = SavePg3File_Vexel(solid, file);
    DeleteSolidDataNew(solid, true);
    if (!written) return LogFailure("the PG3 file could not be written");
    return true;
}
