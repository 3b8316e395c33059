// The facade's projection point: its marker while one is set, and the disk of point size
// assignments laid around it, after which it is cleared.
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

namespace {

constexpr double kNoPoint = 1e7;

}  // namespace

void IGES_GUI::DrawProjectPoint(GLConfig& view) {
    if (m_ProjectPoint[0] == kNoPoint && m_ProjectPoint[1] == kNoPoint &&
        m_ProjectPoint[2] == kNoPoint)
        return;
    double centre[3] = {m_ProjectPoint[0], m_ProjectPoint[1], m_ProjectPoint[2]};
    double normal[3] = {m_ProjectNormal[0], m_ProjectNormal[1], m_ProjectNormal[2]};
    COCCGeometry worker;
    worker.DrawProjectPoint(view, centre, normal, m_ProjectRadius);
}

void IGES_GUI::CalculateProjectCirclePoints(CArray<CSurfaceData*>& objects, double size,
                                            double ratio) {
    double centre[3] = {m_ProjectPoint[0], m_ProjectPoint[1], m_ProjectPoint[2]};
    double normal[3] = {m_ProjectNormal[0], m_ProjectNormal[1], m_ProjectNormal[2]};
    {
        COCCGeometry worker;
        worker.CalculateProjectCirclePoints(objects, centre, normal, m_ProjectRadius,
                                            m_ProjectObject, m_ProjectFace, size, ratio);
    }
    for (int c = 0; c < 3; ++c) m_ProjectPoint[c] = kNoPoint;
    m_ProjectNormal[0] = m_ProjectNormal[1] = 0, m_ProjectNormal[2] = 1;
    m_ProjectObject = m_ProjectFace = -1;
}
