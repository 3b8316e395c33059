// Shared pieces of the heating-element tests: part solids freed at the end of a test, the host
// view's log lines, and the arguments of a small heat tube and coil.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "corvane/DataModel.h"
#include "geoweave/HeatCoilMeshGUI.h"
#include "hostview/HostMessages.h"
#include "trellis/SolidMesh.h"

namespace heaterfix {

/// The part solids of one element, freed at the end of the test.
struct Parts {
    CArray<CSolidDataNew*> solids;
    Parts() = default;
    explicit Parts(int kind) { HeatCoilMeshGUI().GetInitialHeatCoilSolid(solids, kind); }
    ~Parts() {
        for (int i = 0; i < solids.GetSize(); ++i) DeleteSolidDataNew(solids[i], true);
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
    CSolidDataNew* operator[](int i) { return solids[i]; }
};

/// Frees one solid at the end of a test.
struct Solid {
    CSolidDataNew* s;
    explicit Solid(CSolidDataNew* solid) : s(solid) {}
    ~Solid() { DeleteSolidDataNew(s, true); }
    Solid(const Solid&) = delete;
    Solid& operator=(const Solid&) = delete;
};

/// The log lines the view received, as narrow text.
inline std::vector<std::string> LogLines(const CRecordingView& view) {
    std::vector<std::string> lines;
    for (const auto& m : view.Messages())
        if (m.message == hostview::MSG_LOG_LINE) lines.push_back(m.text.ToUtf8());
    return lines;
}

/// True when the solid is as GetInitialHeatCoilSolid made it.
inline bool IsFresh(const CSolidDataNew* s) {
    return s->m_VertexDataVectorCount == 0 && s->m_HexahedralCount == 0 && s->m_PrismCount == 0 &&
           s->m_PyramidCount == 0 && s->m_TetrahedralCount == 0 &&
           s->m_VertexDataVector->size() == 1000 && s->m_HexahedralDataVector->size() == 1000 &&
           s->m_PrismDataVector->size() == 1000 && s->m_PyramidDataVector->size() == 1000 &&
           s->m_TetrahedralDataVector->size() == 1000;
}

/// The heat tube of the examples: r1 = 1, r2 = 2, r3 = 3, the tube part in three rings.
struct TubeArgs {
    int axialDivision = 2;
    int ringDivision = 4;
    Vec3f axis{0, 0, -1};
    Vec3f origin{0, 0, 0};
    Vec3f angleReference{5, 0, 0};
    double innerDiameter = 2.0, outerDiameter = 4.0, heaterDiameter = 6.0;
    double lineLength = 10.0;
    std::vector<double> coreFractions{1, 0};
    std::vector<double> tubeFractions{1, 2.0 / 3.0, 1.0 / 3.0, 0};
    std::vector<double> heaterFractions{1, 0};

    bool Build(CArray<CSolidDataNew*>& solids) const {
        return HeatCoilMeshGUI().CreateSolidForHeatTube(
            solids, axialDivision, ringDivision, axis, origin, angleReference, innerDiameter,
            outerDiameter, heaterDiameter, lineLength, coreFractions, tubeFractions,
            heaterFractions);
    }
};

/// The domain codes of a heating-part table's placeholders, sorted; each must match its part's
/// code and carry the placeholder state without faces or the channel-body mark.
inline std::vector<int> TableCodes(GHashTable* table) {
    std::vector<int> codes;
    if (!table) return codes;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        const auto* placeholder = static_cast<CSurfaceData*>(key);
        const auto* part = static_cast<CSolidDataNew*>(value);
        EXPECT_EQ(placeholder->m_DomainCode, part->m_DomainCode);
        EXPECT_EQ(placeholder->m_State, CSurfaceData::kHeatingPart);
        EXPECT_EQ(placeholder->m_PipeBodyMark, 0);
        EXPECT_TRUE(placeholder->m_FaceArray.empty());
        EXPECT_EQ(part->m_bSolidCooling, 0);
        codes.push_back(placeholder->m_DomainCode);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

}  // namespace heaterfix

#include "heater/internal/CoilLayout.h"

namespace heaterfix {

/// A coil of one open zone (lead 3, two turns) and wire width 1 on a line of 7: r1 = 1,
/// r2 = 2, r3 = 3, four sectors, starting at the origin and running down z.
inline heater_internal::CoilArguments CoilArgs() {
    heater_internal::CoilArguments a;
    a.ringDivision = 4;
    a.axis = Vec3f(0, 0, -1);
    a.angleReference = Vec3f(5, 0, 0);
    a.remainderMode = 2;
    a.innerDiameter = 2.0;
    a.outerDiameter = 4.0;
    a.coilThickness = 1.0;
    a.wireWidth = 1.0;
    a.lineLength = 7.0;
    a.coreFractions = {1, 0};
    a.tubeFractions = {1, 2.0 / 3.0, 1.0 / 3.0, 0};
    a.coilFractions = {1, 0};
    a.leads = {3.0};
    a.turnCounts = {2};
    return a;
}

/// The same coil with other zones, line length and remainder mode.
inline heater_internal::CoilArguments CoilArgs(std::vector<double> leads, std::vector<int> turns,
                                               double lineLength, int remainderMode = 2) {
    heater_internal::CoilArguments a = CoilArgs();
    a.leads = std::move(leads);
    a.turnCounts = std::move(turns);
    a.lineLength = lineLength;
    a.remainderMode = remainderMode;
    return a;
}

/// The public builder with these arguments.
inline bool BuildCoil(CArray<CSolidDataNew*>& solids, const heater_internal::CoilArguments& a) {
    return HeatCoilMeshGUI().CreateSolidForHeatCoilWithoutBrass(
        solids, a.reverseWinding, a.ringDivision, a.axis, a.origin, a.angleReference,
        a.remainderMode, a.innerDiameter, a.outerDiameter, a.coilThickness, a.wireWidth,
        a.lineLength, a.coreFractions, a.tubeFractions, a.coilFractions, a.leads, a.turnCounts);
}

}  // namespace heaterfix
