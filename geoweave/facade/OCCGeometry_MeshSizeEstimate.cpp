// COCCGeometry: the suggested element size of a CAD object, its typical wall thickness. The
// body is rotated until the axis along which it is thinnest (a plate's normal) is Z, and
// vertical rays on a small grid measure where they enter and leave it.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <gp_Ax3.hxx>
#include <gp_Lin.hxx>
#include <gp_Trsf.hxx>
#include <utility>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeApp.h"
#include "mfc/Wnd.h"
#include "trellis/DataProjectRayCasting.h"
#include "trellis/ThreadBudget.h"

namespace {

// Host text of the estimate's progress title.
constexpr UINT kEstimateTitleText = 173;
// Progress steps of one object.
constexpr int kStepsPerObject = 100;
// Share of the display-node box diagonal that caps the size (diagonal / 1000 * 5 * 10).
constexpr double kCapPerDiagonal = 0.05;

// Advances the host's progress indicator (when there is one) and peeks at waiting messages;
// with a record, only notes the steps, to be told later from the host's thread.
class EstimateProgress {
public:
    explicit EstimateProgress(int start, std::vector<int>* record = nullptr)
        : m_local(0), m_start(start), m_record(record) {}
    void Advance(int steps) {
        m_local += steps;
        if (m_record) {
            m_record->push_back(steps);
            return;
        }
        GeometryProgressPercent = m_start + m_local;
        if (GeometryProgressIndicator) GeometryProgressIndicator->SetValue(GeometryProgressPercent);
        if (CWinApp* app = AfxGetApp()) app->HasWaitingMessage();
    }
    // Tops a node pass up to a whole tenth when it stopped one short.
    void TopUp(int target) {
        if (m_local == target - 1) Advance(1);
    }

private:
    int m_local;
    int m_start;
    std::vector<int>* m_record;
};

// The display-triangulation nodes of the faces where the faces are placed: a body placed turned
// in an assembly must be measured across its thinnest direction there, not in its stored frame.
std::vector<gp_Pnt> DisplayNodes(const TopTools_IndexedMapOfShape& faces,
                                 EstimateProgress& progress) {
    std::vector<gp_Pnt> nodes;
    const int count = faces.Extent();
    int tenth = 0;
    for (int f = 1; f <= count; ++f) {
        TopLoc_Location placement;
        const Handle(Poly_Triangulation)& mesh =
            BRep_Tool::Triangulation(TopoDS::Face(faces.FindKey(f)), placement);
        if (!mesh.IsNull()) {
            const gp_Trsf& place = placement.Transformation();
            for (int n = 1; n <= mesh->NbNodes(); ++n)
                nodes.push_back(mesh->Node(n).Transformed(place));
        }
        for (; tenth < 10 && f * 10 >= (tenth + 1) * count; ++tenth) progress.Advance(1);
    }
    return nodes;
}

// The unit direction of least spread of the nodes about `centroid`.
gp_Dir ThinnestDirection(const std::vector<gp_Pnt>& nodes, const gp_XYZ& centroid) {
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const gp_Pnt& p : nodes) {
        const gp_XYZ d = p.XYZ() - centroid;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += d.Coord(i + 1) * d.Coord(j + 1);
        }
    }
    double values[3], vectors[3][3];
    CDataProjectRayCasting().FindEigenSymmetryMatrix(m, values, vectors);
    int least = std::fabs(values[1]) < std::fabs(values[0]) ? 1 : 0;
    if (std::fabs(values[2]) < std::fabs(values[least])) least = 2;
    return gp_Dir(vectors[least][0], vectors[least][1], vectors[least][2]);
}

// Where the vertical ray from (x, y, zmax) down to (x, y, zmin) crosses the faces' interiors
// or edges, in order from the ray's top; one crossing where faces meet at an edge. A ray that
// only grazes a face (tangent to it) does not cross it: counting the touch, or the nearest
// point of a face the ray misses, pairs entries with the wrong exits and gives walls of
// nothing.
std::vector<gp_Pnt> RayHits(IntCurvesFace_ShapeIntersector& faces, double x, double y, double zmin,
                            double zmax) {
    const gp_Lin ray(gp_Pnt(x, y, zmax), -gp::DZ());
    // The box's own faces lie at the ray's ends: the range reaches past them.
    const double margin = zmax - zmin;
    faces.Perform(ray, -margin, 2.0 * margin);
    std::vector<std::pair<double, gp_Pnt>> crossings;
    if (faces.IsDone()) {
        for (int i = 1; i <= faces.NbPnt(); ++i) {
            if (faces.Transition(i) == IntCurveSurface_Tangent) continue;
            crossings.emplace_back(faces.WParameter(i), faces.Pnt(i));
        }
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<gp_Pnt> hits;
    double last = -DBL_MAX;
    for (const auto& [w, point] : crossings) {
        if (w - last > Precision::Confusion()) hits.push_back(point);
        last = w;
    }
    return hits;
}

// Thicknesses from an n x n grid of rays over the box of `body`; false when the box is not
// finite.
bool CastGrid(const TopoDS_Shape& body, int n, std::vector<double>& thicknesses,
              EstimateProgress& progress) {
    Bnd_Box box;
    BRepBndLib::Add(body, box, true);
    box.SetGap(0.0);
    if (box.IsVoid()) return false;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    for (double v : {x0, y0, z0, x1, y1, z1}) {
        if (std::isnan(v)) return false;
    }
    const double stepX = (x1 - x0) == 0.0 ? 0.0 : (x1 - x0) / n;
    const double stepY = (y1 - y0) == 0.0 ? 0.0 : (y1 - y0) / n;
    const int stepsPerRay = (80 + n * n - 1) / (n * n);
    thicknesses.clear();
    IntCurvesFace_ShapeIntersector faces;
    faces.Load(body, Precision::Confusion());
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (z1 != z0) {
                const std::vector<gp_Pnt> hits =
                    RayHits(faces, x0 + i * stepX, y0 + j * stepY, z0, z1);
                // Entry and exit alternate; a last unpaired hit is ignored.
                for (size_t h = 0; h + 1 < hits.size(); h += 2) {
                    thicknesses.push_back(hits[h].Distance(hits[h + 1]));
                }
            }
            progress.Advance(stepsPerRay);
        }
    }
    return true;
}

// The mean thickness, over the fullest histogram bin when that holds at least three values.
double TypicalThickness(const std::vector<double>& t) {
    if (t.empty()) return 0.0;
    double sum = 0.0;
    for (double v : t) sum += v;
    double count = static_cast<double>(t.size());
    if (t.size() >= 3) {
        const int bins = static_cast<int>(std::ceil(t.size() / 2.0));
        const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
        double width = (*hi - *lo) / bins;
        if (width == 0.0) width = 1.0;
        std::vector<int> counts(bins + 1, 0);
        for (double v : t) {
            const int b = static_cast<int>((v - *lo) / width);
            counts[std::clamp(b, 0, bins)]++;
        }
        const int mode =
            static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
        const double from = *lo + mode * width, to = *lo + (mode + 1) * width;
        double binSum = 0.0;
        int binCount = 0;
        for (double v : t) {
            if (v >= from && v <= to) binSum += v, ++binCount;
        }
        if (binCount >= 3) sum = binSum, count = binCount;
    }
    return sum / count;
}

// The estimate of object k (EstimateObjectMeshSize), its steps told to `progress`. It reads
// the object's shape and writes nothing else, so that objects can be estimated side by side.
double EstimateSize(CArray<CSurfaceData*>& objects, int k, EstimateProgress& progress) {
    const int c = objects[k]->m_ShapeIndex;
    const TopoDS_Shape& shape = ObjectShapeTable[c];
    const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[c];

    // 1. Display nodes: their centroid, box and spread. Without any the body has no measure.
    const std::vector<gp_Pnt> nodes = DisplayNodes(faces, progress);
    progress.TopUp(10);
    if (nodes.empty()) return 0.0;
    gp_XYZ centroid(0, 0, 0);
    Bnd_Box nodeBox;
    for (const gp_Pnt& p : nodes) centroid += p.XYZ(), nodeBox.Add(p);
    centroid /= static_cast<double>(nodes.size());
    const gp_Dir thinnest = ThinnestDirection(nodes, centroid);
    for (int tenth = 0; tenth < 10; ++tenth) progress.Advance(1);  // the second node pass
    progress.TopUp(20);

    // 2. Turn the body so that its thinnest direction points along Z (a moved copy).
    gp_Trsf turn;
    turn.SetDisplacement(gp_Ax3(gp_Pnt(centroid), thinnest), gp_Ax3(gp_Pnt(0, 0, 0), gp::DZ()));
    const TopoDS_Shape turned = BRepBuilderAPI_Transform(shape, turn, false).Shape();

    // 3. Rays on a 4 x 4 grid, once more on 5 x 5 when fewer than two thicknesses came out.
    std::vector<double> thicknesses;
    if (!CastGrid(turned, 4, thicknesses, progress)) return 0.0;
    if (thicknesses.size() < 2 && !CastGrid(turned, 5, thicknesses, progress)) return 0.0;

    // 4. The typical thickness, kept within the cap and a hundredth of it.
    const double cap = std::sqrt(nodeBox.SquareExtent()) * kCapPerDiagonal;
    if (thicknesses.size() < 2) return cap;
    const double average = TypicalThickness(thicknesses);
    return (average >= cap / 100.0 && average <= cap) ? average : cap;
}

}  // namespace

void COCCGeometry::EstimateObjectMeshSizes(CArray<CSurfaceData*>& objects, int n) {
    CWaitCursor wait;
    GeometryProgressIndicator.Release();
    if (ForgeHostApplication) {
        IForgeProgress* indicator = nullptr;
        if (SUCCEEDED(ForgeHostApplication->GetProgressIndicator(&indicator)) && indicator) {
            GeometryProgressIndicator.Attach(indicator);
        }
    }
    if (GeometryProgressIndicator) {
        CString title;
        title.LoadString(kEstimateTitleText);
        GeometryProgressIndicator->Start(0, n * kStepsPerObject, title.GetString());
    }
    GeometryProgressPercent = 0;
    // The objects side by side within the job's threads; their sizes and progress are then
    // told in object order, as one after another would, up to the first that failed.
    const int first = std::max(objects.GetSize() - n, 0);
    const auto count = static_cast<unsigned int>(objects.GetSize() - first);
    std::vector<double> sizes(count, 0.0);
    std::vector<std::vector<int>> steps(count);
    std::vector<std::exception_ptr> failures(count);
    RunSideBySide(count, [&](unsigned int i) {
        try {
            EstimateProgress record(0, &steps[i]);
            sizes[i] = EstimateSize(objects, first + static_cast<int>(i), record);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (unsigned int i = 0; i < count; ++i) {
        EstimateProgress progress(GeometryProgressPercent);
        for (int step : steps[i]) progress.Advance(step);
        if (failures[i]) std::rethrow_exception(failures[i]);
        objects[first + static_cast<int>(i)]->m_MeshSize = sizes[i];
    }
    if (GeometryProgressIndicator) {
        GeometryProgressIndicator->SetValue(0);
        GeometryProgressIndicator->End();
    }
    wait.Restore();
}

double COCCGeometry::EstimateObjectMeshSize(CArray<CSurfaceData*>& objects, int k) {
    EstimateProgress progress(GeometryProgressPercent);
    return EstimateSize(objects, k, progress);
}
