#include "corvane/DsplayDataProject.h"

#include "corvane/DataModelGlobals.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"

namespace {

constexpr int kKindCount = 5;

// Display switch per domain kind, 0 to 4.
bool g_domainShown[kKindCount] = {true, true, true, true, true};

}  // namespace

bool CDsplayDataProject::IsDomainDisplay(int kind) {
    return kind < 0 || kind >= kKindCount || g_domainShown[kind];
}

void CDsplayDataProject::SetDomainDisplay(int kind, bool shown) {
    if (kind >= 0 && kind < kKindCount) g_domainShown[kind] = shown;
}

bool CDsplayDataProject::IsMeshDataDisplay(const CSurfaceData* surface) {
    return surface && IsDomainDisplay(GetDomainCorrespondIndex(surface->m_DomainCode));
}

bool CDsplayDataProject::IsMeshDataDisplay(const CSolidDataNew* solid) {
    return solid && IsDomainDisplay(GetDomainCorrespondIndex(solid->m_DomainCode));
}
