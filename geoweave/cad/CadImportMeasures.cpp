// The scopes of the CAD import's measures.
#include "geoweave/CadImportMeasures.h"

namespace {

const CadVolumeScope* innermost = nullptr;

}  // namespace

CadVolumeScope::CadVolumeScope(bool measured) : m_measured(measured), m_previous(innermost) {
    innermost = this;
}

CadVolumeScope::~CadVolumeScope() { innermost = m_previous; }

bool CadVolumeScope::Measured() { return innermost == nullptr || innermost->m_measured; }
