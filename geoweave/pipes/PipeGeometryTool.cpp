// CPipeGeometryTool: circle points of the section rings.
#include "pipes/internal/PipeGeometryTool.h"

#include <Geom_Curve.hxx>
#include <cmath>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Xform.h"

namespace {

// The quarter turn and the degree π of the ring construction.
constexpr double kQuarterTurn = 1.570796327;
constexpr double kRingPi = 3.1415926;

}  // namespace

void CPipeGeometryTool::MakeCirclePoints360(const Vec3f& centre, const Vec3f& normal, double radius,
                                            CArray<VolumnLinesPt3d>& points) const {
    // The tilt and turn below assume a unit normal; a longer or shorter one would leave the
    // plane (or give no numbers at all once |nz| > 1).
    Vec3f n = normal;
    n.normalize();
    // 1. Tilt a about X and turn b about Z that carry +Z onto the normal.
    double a = 0.0, b = 0.0;
    const double s = n.x * n.x + n.y * n.y;
    if (std::fabs(s) < 1e-10) {
        if (n.z < 0.0) a = M_PI;
    } else {
        const double q = std::sqrt(s);
        if (n.y <= 0.0) {
            const double t = std::asin(std::fabs(n.y) / q);
            b = n.x > 0.0 ? t + kQuarterTurn : -t - kQuarterTurn;
        } else {
            b = std::asin(std::fabs(n.x) / q);
            if (n.x < 0.0) b = -b;
        }
        a = std::acos(std::max(-1.0, std::min(1.0, n.z)));
    }
    // 2. Turn about X, then about Z, then move to the centre.
    XformCR<double> m;
    m.rotX(-a).rotZ(-b).translate(centre.x, centre.y, centre.z);
    // 3.-4. One point per degree.
    points.SetSize(360);
    for (int k = 0; k < 360; ++k) {
        const double theta = k / 180.0 * kRingPi;
        const Vec3f p = m.apply(Vec3f(radius * std::cos(theta), radius * std::sin(theta), 0.0));
        points[k].x = p.x, points[k].y = p.y, points[k].z = p.z;
    }
}

double pipes_internal::EndParameter(int line, int side, bool trimmed) {
    const VolumeLines& rec = VolumeLineTable[line];
    if (rec.LineType == 0) return 0.0;
    if (trimmed && rec.EndTrimmed[side]) return rec.TrimParameters[side];
    double first = 0.0, last = 0.0;
    network_internal::LineCurve(line, first, last);
    return side == 0 ? first : last;
}

gp_Vec pipes_internal::InwardDirection(int line, int side, double u) {
    const VolumeLines& rec = VolumeLineTable[line];
    if (rec.LineType == 0)
        return network_internal::ToVec(side == 0 ? rec.EndPoint - rec.StartPoint
                                                 : rec.StartPoint - rec.EndPoint);
    double first = 0.0, last = 0.0;
    gp_Pnt p;
    gp_Vec d;
    network_internal::LineCurve(line, first, last)->D1(u, p, d);
    return side == 0 ? d : d.Reversed();
}
