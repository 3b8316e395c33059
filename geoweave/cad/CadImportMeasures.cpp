// The scopes of the CAD import's measures.
#include "geoweave/CadImportMeasures.h"

namespace {

const CadVolumeScope* innermost = nullptr;
const CadSizeEstimateScope* innermostEstimate = nullptr;

}  // namespace

CadVolumeScope::CadVolumeScope(bool measured) : m_measured(measured), m_previous(innermost) {
    innermost = this;
}

CadVolumeScope::~CadVolumeScope() { innermost = m_previous; }

bool CadVolumeScope::Measured() { return innermost == nullptr || innermost->m_measured; }

CadSizeEstimateScope::CadSizeEstimateScope(bool estimated)
    : m_estimated(estimated), m_previous(innermostEstimate) {
    innermostEstimate = this;
}

CadSizeEstimateScope::~CadSizeEstimateScope() { innermostEstimate = m_previous; }

bool CadSizeEstimateScope::Estimated() {
    return innermostEstimate == nullptr || innermostEstimate->m_estimated;
}
