// IGES_GUI: the volume-line methods, forwarded to a per-call worker.
#include <Standard_Failure.hxx>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/Exceptions.h"
#include "trellis/Progress.h"

namespace {

// Runs one builder on a stack worker. An Open CASCADE error (the host's entity could not be
// made into a curve) stores nothing; it becomes one line of the host's log instead of an
// exception in the host.
template <class Work>
void RunBuilder(const wchar_t* name, Work work) {
    // The try covers both the making of the worker and the build. Only Standard_Failure and types
    // derived from it stop here; an exception of another type passes through to the caller.
    try {
        // The worker lives for this one call and is destroyed before RunBuilder returns, also when
        // the build throws. Whatever has to outlast the call must therefore be kept outside it, as
        // the shared line tables are.
        COCCGeometry worker;
        work(worker);
    } catch (const Standard_Failure& failure) {
        // The message may be null or empty; the name of the exception's dynamic type then takes
        // its place, so the brackets in the log line still hold a reason.
        const char* text = failure.GetMessageString();
        WriteLogToFCPFromView(
            CString(name) + L": the line was not built (" +
            CString::FromUtf8(text && *text ? text : failure.DynamicType()->Name()) + L")");
    }
}

}  // namespace

// Runs on a temporary worker that is gone at the end of the statement. Unlike the builders it does
// not go through RunBuilder, so an Open CASCADE exception would reach the caller.
void IGES_GUI::ClearVolumeLinesData(bool save) { COCCGeometry().ClearVolumeLinesData(save); }

void IGES_GUI::ClearVolumeLinesData_SaveBack() { COCCGeometry().ClearVolumeLinesData_SaveBack(); }

// Counts the main table only; the lines of VirtualVolumeLineTable are not included. Valid indices
// run from 0 to this count less one.
int IGES_GUI::GetVolumeLinesCount() { return VolumeLineTable.GetSize(); }

// A negative index throws, while one at or past the end returns with the three outputs untouched,
// so the caller must give them usable values first. With three lines, index 2 fills them and index
// 3 leaves them as they were.
void IGES_GUI::GetHeatCoilVolumeLineParameter(int i, bool& fits, int& kind,
                                              std::vector<double>& dims) {
    if (i < 0) throw CInvalidArgException();
    if (i >= VolumeLineTable.GetSize()) return;
    const VolumeLines& line = VolumeLineTable[i];
    fits = line.HeatFit;
    kind = line.HeatingKind;
    // Replaces the caller's list with a copy, so later changes to the table do not show in it.
    dims = line.HeatDims;
}

// Switching on empties the virtual pair, even when the mode was already on, so each such call
// starts a new collection. Switching off keeps the collected lines, which stay readable until the
// next call that switches on.
void IGES_GUI::SetUpdateForVirtualVolumeLines(int on) {
    if (on) {
        // The edge map and the table are emptied together, because entries left in one would have
        // no partner in the other.
        VirtualVolumeLineEdgeMap.Clear();
        VirtualVolumeLineTable.RemoveAll();
    }
    // Set last, once the old virtual lines are gone. StorePropertyLine reads this flag and leaves
    // the property table alone while it is set.
    VirtualVolumeLinesActive = on;
}

int IGES_GUI::GetUpdateForVirtualVolumeLines() { return VirtualVolumeLinesActive; }

// The two overloads agree up to `degree`. This one goes on with the fixed-divide flag, kind,
// baffle values, inlet, design number, host reference and draft; the other goes on with a mirror
// number and a flag. A changed argument list can therefore select the other overload.
void IGES_GUI::BuildStraightLine(double x1, double y1, double z1, double x2, double y2, double z2,
                                 double s1, double s2, double s3, double e1, double e2, double e3,
                                 double divide, bool cooler, int profile, double degree,
                                 bool fixedDivide, short kind, double baffle1, double baffle2,
                                 Vec3f inlet, int designNumber, CString hostReference,
                                 ChannelDraftPara draft) {
    // The lambda captures the parameters by reference, which works because RunBuilder calls it
    // before returning. Storing it to run later would leave it with references to dead parameters.
    RunBuilder(L"BuildStraightLine", [&](COCCGeometry& w) {
        w.BuildStraightLine(x1, y1, z1, x2, y2, z2, s1, s2, s3, e1, e2, e3, divide, cooler, profile,
                            degree, fixedDivide, kind, baffle1, baffle2, inlet, designNumber,
                            hostReference, draft);
    });
}

void IGES_GUI::BuildStraightLine(double x1, double y1, double z1, double x2, double y2, double z2,
                                 double s1, double s2, double s3, double e1, double e2, double e3,
                                 double divide, bool cooler, int profile, double degree,
                                 int mirrorNumber, bool secondMirror) {
    // Logs under the same name as the other overload, so the log line alone does not tell which of
    // the two failed.
    RunBuilder(L"BuildStraightLine", [&](COCCGeometry& w) {
        w.BuildStraightLine(x1, y1, z1, x2, y2, z2, s1, s2, s3, e1, e2, e3, divide, cooler, profile,
                            degree, mirrorNumber, secondMirror);
    });
}

// `heatList` is the host's own vector, taken by reference and not copied at this level. It has to
// stay alive only until the call returns.
void IGES_GUI::BuildStraightLine_HeatCoil(double x1, double y1, double z1, double x2, double y2,
                                          double z2, double s1, double s2, double s3, double e1,
                                          double e2, double e3, double divide, bool cooler,
                                          int profile, double degree, bool flag, int heatKind,
                                          std::vector<double>& heatList, bool fixedDivide) {
    RunBuilder(L"BuildStraightLine_HeatCoil", [&](COCCGeometry& w) {
        w.BuildStraightLine_HeatCoil(x1, y1, z1, x2, y2, z2, s1, s2, s3, e1, e2, e3, divide, cooler,
                                     profile, degree, flag, heatKind, heatList, fixedDivide);
    });
}

// `divide` is an int here, where the straight line takes a double, so a fractional value is cut
// before the worker sees it: 2.7 arrives as 2.
void IGES_GUI::BuildArc(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                        double y3, double z3, double s1, double s2, double s3, double e1, double e2,
                        double e3, int divide, bool cooler, int profile, double degree) {
    RunBuilder(L"BuildArc", [&](COCCGeometry& w) {
        w.BuildArc(x1, y1, z1, x2, y2, z2, x3, y3, z3, s1, s2, s3, e1, e2, e3, divide, cooler,
                   profile, degree);
    });
}

// `thirdPoint` stays the property of the caller. It is passed on as a bare pointer, and nothing at
// this level reads, checks or frees it.
void IGES_GUI::BuildArcToTrimmedCurve(double cx, double cy, double cz, double ax, double ay,
                                      double az, double radius, double x1, double y1, double z1,
                                      double x2, double y2, double z2, double s1, double s2,
                                      double s3, double e1, double e2, double e3, double divide,
                                      bool cooler, int profile, double degree, double* thirdPoint,
                                      bool fixedDivide, short kind, double baffle1, double baffle2,
                                      Vec3f inlet, int designNumber, CString hostReference) {
    RunBuilder(L"BuildArcToTrimmedCurve", [&](COCCGeometry& w) {
        w.BuildArcToTrimmedCurve(cx, cy, cz, ax, ay, az, radius, x1, y1, z1, x2, y2, z2, s1, s2, s3,
                                 e1, e2, e3, divide, cooler, profile, degree, thirdPoint,
                                 fixedDivide, kind, baffle1, baffle2, inlet, designNumber,
                                 hostReference);
    });
}

// `arcChoice` is handed on unread; this level takes no decision about which part of the ellipse is
// built.
void IGES_GUI::BuildEllipse(double cx, double cy, double cz, double mx, double my, double mz,
                            double nx, double ny, double nz, double x1, double y1, double z1,
                            double x2, double y2, double z2, long arcChoice, double s1, double s2,
                            double s3, double e1, double e2, double e3, double divide, bool cooler,
                            int profile, double degree, bool fixedDivide, short kind,
                            double baffle1, double baffle2, Vec3f inlet, int designNumber,
                            CString hostReference) {
    RunBuilder(L"BuildEllipse", [&](COCCGeometry& w) {
        w.BuildEllipse(cx, cy, cz, mx, my, mz, nx, ny, nz, x1, y1, z1, x2, y2, z2, arcChoice, s1,
                       s2, s3, e1, e2, e3, divide, cooler, profile, degree, fixedDivide, kind,
                       baffle1, baffle2, inlet, designNumber, hostReference);
    });
}

void IGES_GUI::BuildParabola(double vx, double vy, double vz, double fx, double fy, double fz,
                             double x1, double y1, double z1, double x2, double y2, double z2,
                             double s1, double s2, double s3, double e1, double e2, double e3,
                             double divide, bool cooler, int profile, double degree,
                             bool fixedDivide, short kind, double baffle1, double baffle2,
                             Vec3f inlet, int designNumber, CString hostReference) {
    RunBuilder(L"BuildParabola", [&](COCCGeometry& w) {
        w.BuildParabola(vx, vy, vz, fx, fy, fz, x1, y1, z1, x2, y2, z2, s1, s2, s3, e1, e2, e3,
                        divide, cooler, profile, degree, fixedDivide, kind, baffle1, baffle2, inlet,
                        designNumber, hostReference);
    });
}

// `index` is not compared with any count here, unlike the index of GetHeatCoilVolumeLineParameter.
void IGES_GUI::BuildFreeEdge(int index, double s1, double s2, double s3, double e1, double e2,
                             double e3, double divide, bool cooler, int profile, double degree) {
    RunBuilder(L"BuildFreeEdge", [&](COCCGeometry& w) {
        w.BuildFreeEdge(index, s1, s2, s3, e1, e2, e3, divide, cooler, profile, degree);
    });
}

// Two degrees travel in this list: `degree` stands with the pole and knot counts, and
// `sectionDegree` stands after `profile`, where the other builders have `degree`. Numbers convert
// silently between int and double, so swapping them would still compile. `unused` is forwarded to
// the worker all the same and must keep its place. The arrays are bare pointers, so their lengths
// are known only through the counts beside them.
void IGES_GUI::BuildBSpline(double* poles, double* knots, int poleCount, int knotLength, int degree,
                            int unused, int periodic, double s1, double s2, double s3, double e1,
                            double e2, double e3, double divide, bool cooler, int profile,
                            double sectionDegree, bool fixedDivide, short kind, double baffle1,
                            double baffle2, Vec3f inlet, int designNumber, CString hostReference) {
    RunBuilder(L"BuildBSpline", [&](COCCGeometry& w) {
        w.BuildBSpline(poles, knots, poleCount, knotLength, degree, unused, periodic, s1, s2, s3,
                       e1, e2, e3, divide, cooler, profile, sectionDegree, fixedDivide, kind,
                       baffle1, baffle2, inlet, designNumber, hostReference);
    });
}

// Differs from BuildBSpline by the `weights` array between the knots and the counts, and ends at
// `sectionDegree`, without the fixed-divide flag and what follows it there.
void IGES_GUI::BuildBSpline_ProE(double* poles, double* knots, double* weights, int poleCount,
                                 int knotLength, int degree, int unused, int periodic, double s1,
                                 double s2, double s3, double e1, double e2, double e3,
                                 double divide, bool cooler, int profile, double sectionDegree) {
    RunBuilder(L"BuildBSpline_ProE", [&](COCCGeometry& w) {
        w.BuildBSpline_ProE(poles, knots, weights, poleCount, knotLength, degree, unused, periodic,
                            s1, s2, s3, e1, e2, e3, divide, cooler, profile, sectionDegree);
    });
}

// `count` is the only length passed for the three arrays, so the caller must size points, tangents
// and parameters to match it.
void IGES_GUI::BuildSpline_ProE(double* points, int count, double* tangents, double* parameters,
                                double s1, double s2, double s3, double e1, double e2, double e3,
                                double divide, bool cooler, int profile, double degree) {
    RunBuilder(L"BuildSpline_ProE", [&](COCCGeometry& w) {
        w.BuildSpline_ProE(points, count, tangents, parameters, s1, s2, s3, e1, e2, e3, divide,
                           cooler, profile, degree);
    });
}

// The coordinates come as three separate arrays, passed by reference and not compared in length
// here. `divide` is an int, as in BuildArc.
void IGES_GUI::BuildApproximateHelix_and_BSpline(CArray<double, double&>& x,
                                                 CArray<double, double&>& y,
                                                 CArray<double, double&>& z, double s1, double s2,
                                                 double s3, double e1, double e2, double e3,
                                                 int divide, bool cooler, int profile,
                                                 double degree) {
    RunBuilder(L"BuildApproximateHelix_and_BSpline", [&](COCCGeometry& w) {
        w.BuildApproximateHelix_and_BSpline(x, y, z, s1, s2, s3, e1, e2, e3, divide, cooler,
                                            profile, degree);
    });
}

void IGES_GUI::ApproximateBSpline(CArray<double, double&>& x, CArray<double, double&>& y,
                                  CArray<double, double&>& z, int n, CArray<double, double&>& outX,
                                  CArray<double, double&>& outY, CArray<double, double&>& outZ) {
    // Called on the class, so no worker is made. It also runs outside RunBuilder: a failure is not
    // turned into a log line here but passes to the caller.
    COCCGeometry::ApproximateBSpline(x, y, z, n, outX, outY, outZ);
}

void IGES_GUI::SetHeatCoilParameterToVolumeLines(int start, int kind, std::vector<double>& list) {
    // These heat-coil methods also bypass RunBuilder, so the log line it writes for a failed build
    // does not cover them.
    COCCGeometry().SetHeatCoilParameterToVolumeLines(start, kind, list);
}

void IGES_GUI::ModifyHeatCoilParameterToVolumeLines(std::vector<int>& indices, int kind,
                                                    std::vector<double>& list) {
    COCCGeometry().ModifyHeatCoilParameterToVolumeLines(indices, kind, list);
}

void IGES_GUI::DelAllHeatCoilParameterFormVolumeLinesToSurface() {
    COCCGeometry().DelAllHeatCoilParameterFormVolumeLinesToSurface();
}

// The worker reports success as a bool, which this void method drops; the host gets no result to
// test.
void IGES_GUI::SaveBEA_ForVolumeLines(CString path) { COCCGeometry().SaveBEA_ForVolumeLines(path); }

// The worker's bool is dropped here too. When the file is refused for its layout, the reason is
// left with trellis::SetReadFailure.
void IGES_GUI::ReadBEA_ForVolumeLines(CString path) { COCCGeometry().ReadBEA_ForVolumeLines(path); }

void IGES_GUI::SavePropertyVolumeLines(CString path) {
    COCCGeometry().SavePropertyVolumeLines(path);
}

// Here the worker's bool does reach the host, unlike with the two BEA methods.
bool IGES_GUI::ReadPropertyVolumeLinesandCompare(CString path) {
    return COCCGeometry().ReadPropertyVolumeLinesandCompare(path);
}
