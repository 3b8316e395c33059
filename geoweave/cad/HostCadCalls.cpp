// Host geometry calls in model units (see HostCadCalls.h).
#include "geoweave/HostCadCalls.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Millimetres per host metre.
constexpr double kToModel = 1000.0;
// Multiplying by this turns model millimetres into host metres: 250 becomes 0.25.
constexpr double kToHost = 1.0 / kToModel;

// One switch for the whole process, not one per thread: changing it affects host calls made on
// every thread.
std::atomic<bool> unitConversion{true};

// The unit-mode stack; guarded because a guard may be made on any thread.
std::mutex unitStackMutex;
// Built on first use; callers hold unitStackMutex while they use the returned reference.
std::vector<bool>& UnitStack() {
    static std::vector<bool> stack;
    return stack;
}

// The factor for lengths handed to the host.
double InputScale() { return unitConversion.load() ? kToHost : 1.0; }

// Multiplies values[0..count-1] by 1000 after a successful call with conversion on.
void ToModel(HRESULT result, double* values, int count) {
    // Any nonzero result counts as failure here, even a success code such as S_FALSE, and leaves
    // the values as they are.
    if (result != 0 || !unitConversion.load()) return;
    for (int i = 0; i < count; ++i) values[i] *= kToModel;
}

// A point converted for the host.
struct HostPoint {
    double xyz[3];
    explicit HostPoint(const double* point) {
        const double s = InputScale();
        for (int i = 0; i < 3; ++i) xyz[i] = point[i] * s;
    }
};

// 1000^(1 - k) for a derivative of order k.
double DerivativeScale(int order) {
    // Both the point and the parameters are lengths, so each differentiation divides one factor of
    // 1000 out again: order 0 gives 1000, order 1 gives 1, order 2 gives 0.001.
    double scale = kToModel;
    for (int k = 0; k < order; ++k) scale *= kToHost;
    return scale;
}

}  // namespace

double GetFcxCurveLength(IForgeCurve* curve, double t0, double t1) {
    double length = 0.0;
    if (!curve) return length;
    // The curve parameters are scaled like lengths. With conversion on, 0 to 500 goes to the host
    // as 0 to 0.5, and a returned 0.5 becomes 500.
    const double s = InputScale();
    curve->GetLength(t0 * s, t1 * s, &length);
    if (unitConversion.load()) length *= kToModel;
    return length;
}

int32_t EvaluateFcxCurve(IForgeCurve* curve, double t, int32_t derivatives, double* values) {
    if (!curve || !values) return 1;
    const HRESULT result = curve->Evaluate(t * InputScale(), derivatives, values);
    // Only the first three values are scaled, whatever number of derivatives was asked for.
    ToModel(result, values, 3);
    return result;
}

int32_t GetFcxEdgeCurveParams(IForgeEdge* edge, double* values) {
    if (!edge || !values) return 1;
    // The host writes its whole record; the caller's array holds only the eight values used.
    double record[FORGE_CURVE_RECORD_SIZE] = {};
    const HRESULT result = edge->GetCurveParams(record);
    // The copy runs even when the call fails; since the record starts zeroed, entries the host did
    // not write arrive as 0.
    for (int i = 0; i < kFcxEdgeCurveParamCount; ++i) values[i] = record[i];
    ToModel(result, values, kFcxEdgeCurveParamCount);
    return result;
}

int32_t GetFcxSurfaceUVAtPoint(IForgeFace* face, const double* point, double* values,
                               const uint8_t* kind) {
    if (!face || !point || !values) return 1;
    // A caller that already knows the kind passes it and saves the host queries; with null the
    // face is asked here. Kind 1 is refused before any projection.
    if (kind ? *kind == 1 : CheckFcxSurfaceKind(face) == 1) return 1;
    const HostPoint hostPoint(point);
    const HRESULT result = face->ProjectPointOnSurface(hostPoint.xyz, values);
    ToModel(result, values, 5);
    return result;
}

int32_t GetFcxEdgeUVOnFace(IForgeEdge* edge, IForgeFace* face, double t, double* uv) {
    if (!edge || !face || !uv) return 1;
    const HRESULT result = edge->GetParametersOnFace(face, t * InputScale(), uv);
    ToModel(result, uv, 2);
    return result;
}

int32_t GetFcxFaceUVBounds(IForgeFace* face, double* bounds) {
    if (!face || !bounds) return 1;
    const HRESULT result = face->GetUVBounds(bounds);
    ToModel(result, bounds, 4);
    return result;
}

int32_t GetFcxFaceUVAtPoint(IForgeFace* face, const double* point, double* uv) {
    if (!face || !point || !uv) return 1;
    const HostPoint hostPoint(point);
    const HRESULT result = face->GetParametersAtPoint(hostPoint.xyz, uv);
    ToModel(result, uv, 2);
    return result;
}

int32_t EvaluateFcxSurface(IForgeSurface* surface, double u, double v, int32_t nu, int32_t nv,
                           double* values) {
    if (!surface || !values) return 1;
    const double s = InputScale();
    const HRESULT result = surface->Evaluate(u * s, v * s, nu, nv, values);
    // A negative order leaves no valid triple layout to walk, so the values stay as the host wrote
    // them.
    if (result != 0 || !unitConversion.load() || nu < 0 || nv < 0) return result;
    // Triple (i, j) is d^(i+j)/du^i dv^j; the normal after them is a direction.
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i <= nu; ++i) {
            const double scale = DerivativeScale(i + j);
            // Triples run through i first, then j. With nu = 2 and nv = 1, triple (1, 1) starts at
            // 3 * (1 * 3 + 1) = 12 and is scaled by 0.001; the six triples end at index 17, so
            // what follows stays unscaled.
            double* triple = values + 3 * (j * (nu + 1) + i);
            for (int c = 0; c < 3; ++c) triple[c] *= scale;
        }
    }
    return result;
}

int32_t GetFcxSurfaceParameterization(IForgeSurface* surface,
                                      ForgeSurfaceParameterization* record) {
    if (!surface || !record) return 1;
    const HRESULT result = surface->GetParameterization(record);
    ToModel(result, record->bounds, 4);
    return result;
}

// Returns 1 only when the refused code is actually found. A null face, a missing surface or a
// failed query gives 0, which callers treat as not refused.
int32_t CheckFcxSurfaceKind(IForgeFace* face) {
    if (!face) return 0;
    CComPtr<IForgeSurface> surface;
    if (face->GetSurface(&surface) != 0 || !surface) return 0;
    LONG count = 0;
    if (surface->GetKindCodeCount(&count) != 0) return 0;
    for (LONG i = 0; i < count; ++i) {
        LONG code = 0;
        if (surface->GetKindCode(i, &code) != 0) break;
        if (code == kFcxRefusedSurfaceKind) return 1;
    }
    return 0;
}

int32_t GetFcxFiveValuesAtPoint(IForgeFace* face, const double* point, double* values) {
    if (!face || !point || !values) return 1;
    const HostPoint hostPoint(point);
    const HRESULT result = face->GetClosestPoint(hostPoint.xyz, values);
    ToModel(result, values, 5);
    return result;
}

bool GetFcxUnitConversion() { return unitConversion.load(); }

void PushFcxUnitMode() {
    std::lock_guard<std::mutex> lock(unitStackMutex);
    // Saves the current mode without changing it.
    UnitStack().push_back(unitConversion.load());
}

void PopFcxUnitMode() {
    std::lock_guard<std::mutex> lock(unitStackMutex);
    // A pop without a matching push leaves the mode as it is.
    if (UnitStack().empty()) return;
    unitConversion.store(UnitStack().back());
    UnitStack().pop_back();
}

// The push must come before the store, or the destructor would restore the new mode instead of the
// old one. Guards nest, each going back to the mode it found, provided they end in reverse order
// of creation; the stack is shared by all threads.
FcxUnitModeGuard::FcxUnitModeGuard(bool convert) {
    PushFcxUnitMode();
    unitConversion.store(convert);
}

FcxUnitModeGuard::~FcxUnitModeGuard() { PopFcxUnitMode(); }
