// PipeMeshBuilder: construction, setters and the radial spacing of the ring layers.
#include "channelmesh/internal/PipeMeshBuilder.h"

#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <algorithm>

#include "mfc/AfxHost.h"

// Keeps the builder's ring settings in range and turns the layer count and the two section counts
// into radius fractions, one per ring layer from the rim at 1 inwards. The setters clamp or ignore
// values out of range, and those that affect the spacing can rerun ComputeSectionRadiusSteps. Its
// result goes to the member list and, with a closing 0 for the centre, to this global list.
std::vector<double> GlobalSectionRadiusSteps;

PipeMeshBuilder::PipeMeshBuilder() { ComputeSectionRadiusSteps(); }

void PipeMeshBuilder::SetRatio(double& value) { Ratio = value < 1.1 ? 1.1 : std::min(value, 2.0); }

void PipeMeshBuilder::SetSizeRatio(double& value) {
    SizeRatio = value < 0.2 ? 0.2 : value > 4.0 ? 4.0 : value;
}

void PipeMeshBuilder::SetLayerCount(int& value) {
    if (value <= 0) return;
    LayerCount = value;
    // The layouts read LayerCount fractions: keep the fractions in step with the count.
    ComputeSectionRadiusSteps();
}

void PipeMeshBuilder::SetRingCutNumber(int& value) {
    if (value < 6) {
        AfxMessageBox(L"ring cut num must be greater than 6");
        return;
    }
    RingCutNumber = value;
}

void PipeMeshBuilder::SetSectionCountA(int& value, bool recompute) {
    if (value <= 0) return;
    SectionCountA = value;
    // Passing false lets a caller change both counts and recompute once, with the second setter.
    if (recompute) ComputeSectionRadiusSteps();
}

void PipeMeshBuilder::SetSectionCountB(int& value, bool recompute) {
    if (value <= 0) return;
    SectionCountB = value;
    if (recompute) ComputeSectionRadiusSteps();
}

bool PipeMeshBuilder::ComputeSectionRadiusSteps() {
    // The cast avoids an integer division, which would give 0. Equal counts give r = 0.5, a
    // straight curve and even steps: four layers get 1, 0.75, 0.5 and 0.25.
    const double r = static_cast<double>(SectionCountA) / (SectionCountA + SectionCountB);
    std::vector<double> steps(static_cast<size_t>(LayerCount));
    try {
        // 1. The spacing curve through (1, 0), (r, r), (0, 1).
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, 3);
        points->SetValue(1, gp_Pnt(1, 0, 0));
        points->SetValue(2, gp_Pnt(r, r, 0));
        points->SetValue(3, gp_Pnt(0, 1, 0));
        GeomAPI_Interpolate interpolate(points, false, 1e-5);
        interpolate.Perform();
        if (!interpolate.IsDone()) throw Standard_Failure();
        // 2. LayerCount equal arc-length steps from its first end.
        Handle(Geom_BSplineCurve) curve = interpolate.Curve();
        GeomAdaptor_Curve adaptor(curve, curve->FirstParameter(), curve->LastParameter());
        const double step = GCPnts_AbscissaPoint::Length(adaptor) / LayerCount;
        // The last i stops one step short of the end at (0, 1), so the centre's 0 is not among the
        // steps.
        for (int i = 0; i < LayerCount; ++i) {
            GCPnts_AbscissaPoint at(adaptor, i * step, curve->FirstParameter());
            if (!at.IsDone()) throw Standard_Failure();
            steps[static_cast<size_t>(i)] = curve->Value(at.Parameter()).X();
        }
    } catch (const Standard_Failure&) {
        AfxMessageBox(L"when make prism solid data, the step to calculate section radius error !!");
        return false;
    }
    // Reached only once every step was found, so a failure leaves both lists as they were.
    SectionRadiusSteps = steps;
    GlobalSectionRadiusSteps = steps;
    GlobalSectionRadiusSteps.push_back(0.0);
    return true;
}
