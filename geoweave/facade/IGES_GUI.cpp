// IGES_GUI: construction, copying and destruction of the facade object.
#include "geoweave/IGES_GUI.h"

#include <algorithm>
#include <iterator>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"

using facade_internal::ResetBox;

namespace {

// The members of one per-domain group: three switches, the physical size pair, the gradation.
struct DomainGroupMembers {
    int32_t IGES_GUI::*flags[3];
    double (IGES_GUI::*define)[2];
    double IGES_GUI::*gradation;
};

// The four groups in MeshingDomain order.
const DomainGroupMembers kDomainGroups[4] = {
    {{&IGES_GUI::LocalRefinementFlagCavity, &IGES_GUI::GeometryFlagCavity,
      &IGES_GUI::PhysicalFlagCavity},
     &IGES_GUI::PhysicalDefineCavity,
     &IGES_GUI::GradationCavity},
    {{&IGES_GUI::LocalRefinementFlagCooler, &IGES_GUI::GeometryFlagCooler,
      &IGES_GUI::PhysicalFlagCooler},
     &IGES_GUI::PhysicalDefineCooler,
     &IGES_GUI::GradationCooler},
    {{&IGES_GUI::LocalRefinementFlagMold, &IGES_GUI::GeometryFlagMold, &IGES_GUI::PhysicalFlagMold},
     &IGES_GUI::PhysicalDefineMold,
     &IGES_GUI::GradationMold},
    {{&IGES_GUI::LocalRefinementFlagHeater, &IGES_GUI::GeometryFlagHeater,
      &IGES_GUI::PhysicalFlagHeater},
     &IGES_GUI::PhysicalDefineHeater,
     &IGES_GUI::GradationHeater},
};

// Copies a fixed-size array member.
template <class T, size_t N>
void CopyValues(const T (&from)[N], T (&to)[N]) {
    std::copy(from, from + N, to);
}

}  // namespace

IGES_GUI::IGES_GUI()
    : m_PickMode(0),
      m_ViewFlags{false, true, false, false, false},
      m_ParameterFileLoaded(false),
      LocalRefinementFlagCavity(0),
      GeometryFlagCavity(0),
      PhysicalFlagCavity(0),
      PhysicalDefineCavity{0, 0},
      GradationCavity(0),
      LocalRefinementFlagCooler(0),
      GeometryFlagCooler(0),
      PhysicalFlagCooler(0),
      PhysicalDefineCooler{0, 0},
      GradationCooler(0),
      LocalRefinementFlagMold(0),
      GeometryFlagMold(0),
      PhysicalFlagMold(0),
      PhysicalDefineMold{0, 0},
      GradationMold(0),
      LocalRefinementFlagHeater(0),
      GeometryFlagHeater(0),
      PhysicalFlagHeater(0),
      PhysicalDefineHeater{0, 0},
      GradationHeater(0),
      m_Param(0.3, 0.3, 0.3, 0.3),
      m_VolumeLinesEdited(0),
      m_ProjectPoint{1e7, 1e7, 1e7},
      m_ProjectNormal{0, 0, 1},
      m_ProjectRadius(0),
      m_ProjectObject(-1),
      m_ProjectFace(-1),
      m_CadFileRead(false),
      m_MendpassByKind{false, false, false},
      m_SpareFlag(false),
      m_ForgeCookie(0) {
    ResetBox(m_BoxPart);
    ResetBox(m_BoxChannel);
    ResetBox(m_BoxMold);
    ResetBox(m_BoxChannelCopy);
    BindDomainSettings();
    MoldDisplayFlag = false;
}

IGES_GUI::~IGES_GUI() {
    DeleteLines();
    ClearVolumeLinesData(false);
    DeleteAssignTriangleArray();
    for (CArray<CComPtr<IForgeBody>>& bodies : ForgecadBodyTable) {
        if (!bodies.IsEmpty()) bodies.RemoveAll();
    }
}

IGES_GUI::IGES_GUI(const IGES_GUI& other) : m_Param(other.m_Param) { *this = other; }

IGES_GUI& IGES_GUI::operator=(const IGES_GUI& other) {
    if (this == &other) return *this;
    m_PickMode = other.m_PickMode;
    CopyValues(other.m_ViewFlags, m_ViewFlags);
    CopyValues(other.m_BoxPart, m_BoxPart);
    CopyValues(other.m_BoxChannel, m_BoxChannel);
    CopyValues(other.m_BoxMold, m_BoxMold);
    CopyValues(other.m_BoxChannelCopy, m_BoxChannelCopy);
    m_ParameterFileLoaded = other.m_ParameterFileLoaded;
    for (const DomainGroupMembers& group : kDomainGroups) {
        for (int32_t IGES_GUI::*flag : group.flags) this->*flag = other.*flag;
        CopyValues(other.*group.define, this->*group.define);
        this->*group.gradation = other.*group.gradation;
    }
    m_Param = other.m_Param;
    m_VolumeLinesEdited = other.m_VolumeLinesEdited;
    CopyValues(other.m_ProjectPoint, m_ProjectPoint);
    CopyValues(other.m_ProjectNormal, m_ProjectNormal);
    m_ProjectRadius = other.m_ProjectRadius;
    m_ProjectObject = other.m_ProjectObject;
    m_ProjectFace = other.m_ProjectFace;
    m_CadFileRead = other.m_CadFileRead;
    CopyValues(other.m_MendpassByKind, m_MendpassByKind);
    m_SpareFlag = other.m_SpareFlag;
    m_ForgeApp = other.m_ForgeApp;
    m_ForgeCookie = other.m_ForgeCookie;
    m_WarnMsgInfo = other.m_WarnMsgInfo;
    // The copied pointers would refer to the source's groups, which may die first.
    BindDomainSettings();
    return *this;
}

void IGES_GUI::BindDomainSettings() {
    for (int domain = 0; domain < 4; ++domain) {
        const DomainGroupMembers& group = kDomainGroups[domain];
        m_Param.DomainSettings[domain] = {&(this->*group.flags[0]), &(this->*group.flags[1]),
                                          &(this->*group.flags[2]), this->*group.define,
                                          &(this->*group.gradation)};
    }
}
