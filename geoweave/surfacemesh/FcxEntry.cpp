// The surface-meshing request: its progress steps, the multi-body driver, the final clean-up
// of the meshed objects, and the release of the legacy per-object results.
#include <algorithm>
#include <cmath>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "mfc/AfxHost.h"
#include "runner/internal/RunnerCavity.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxMultiBody.h"
#include "trellis/Progress.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

namespace {

constexpr int kRunnerCode = -200;
constexpr int kPartCode = -1;

bool HasRunnerObject(CArray<CSurfaceData*>& objects) {
    for (const CSurfaceData* o : objects)
        if (o != nullptr && o->m_DomainCode == kRunnerCode) return true;
    return false;
}

bool IsPartOrInsert(int code) { return code >= -199 && code <= -1; }
bool IsHeater(int code) { return code >= 201 && code <= 299; }
bool IsOddFromOne(int code) { return code >= 1 && code % 2 == 1; }
bool IsEvenFromZero(int code) { return code >= 0 && code % 2 == 0; }

// The object kinds a mode finishes (GetDomainCorrespondIndex): 0 and 1 in mode 0, 2 and 4 in
// mode 1, 3 in mode 2.
bool KindMatchesMode(int kind, int mode) {
    switch (mode) {
        case 0:
            return kind == 0 || kind == 1;
        case 1:
            return kind == 2 || kind == 4;
        case 2:
            return kind == 3;
        default:
            return false;
    }
}

// The legacy slots a mode clears, by their type code.
bool SlotMatchesMode(int code, int mode) {
    switch (mode) {
        case 0:
            return IsPartOrInsert(code);
        case 1:
            return IsOddFromOne(code);
        case 2:
            return IsEvenFromZero(code);
        default:
            return false;
    }
}

// Selected when any is, else all: the count of a mode's objects.
int SelectedOrAll(int all, int selected) { return selected > 0 ? selected : all; }

// The last clean-up of a meshed object: flags and attach words reset, coincident nodes merged,
// relations rebuilt, unused nodes and repeated faces gone.
void FinishMeshedObject(CSurfaceData* o) {
    if (o->m_FaceTable != nullptr)
        g_hash_table_foreach(o->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach, nullptr);
    m_DataSurfaceTool.MergeTooCloseNode(o);
    m_DataSurfaceTool.BuildRelationship(true, o, false);
    m_DataSurfaceTool.RemoveUn_UsedNodeData(o);
    m_DataSurfaceTool.Remove_Repeat(o, false);
}

// The clean-ups of `objects` (largest first) within the calling thread's budget. The largest
// runs on a share in proportion to its part of the faces (its merge searches on threads of its
// own), at least 1 and leaving at least 1 to the others, which run side by side on the rest:
// with one thread each, a large object's clean-up ran alone long after the small ones were
// done. One thread, or one object: one after another, the largest first.
void FinishInShares(const std::vector<CSurfaceData*>& objects,
                    const std::vector<unsigned int>& order) {
    const unsigned int budget = GetThreadBudget();
    if (order.size() < 2 || budget < 2) {
        RunSideBySide(static_cast<unsigned int>(order.size()),
                      [&](unsigned int t) { FinishMeshedObject(objects[order[t]]); });
        return;
    }
    double total = 0.0;
    for (const CSurfaceData* o : objects) total += static_cast<double>(o->m_FaceArray.size());
    const double part =
        total > 0.0 ? objects[order[0]]->m_FaceArray.size() / total : 1.0 / objects.size();
    const long wanted = std::lround(budget * part);
    const auto largest =
        static_cast<unsigned int>(std::clamp(wanted, 1L, static_cast<long>(budget) - 1));
    RunBeside(
        [&] {
            RunSideBySide(static_cast<unsigned int>(order.size() - 1),
                          [&](unsigned int t) { FinishMeshedObject(objects[order[t + 1]]); });
        },
        [&] { FinishMeshedObject(objects[order[0]]); }, budget - largest);
}

// True when `ids` holds `id`.
bool HoldsGroupId(const CArray<int>& ids, int id) {
    for (int k = 0; k < ids.GetSize(); ++k)
        if (ids[k] == id) return true;
    return false;
}

// Step 6. of the request: the last clean-up of the visible meshed objects of the mode's kinds
// (of the request's `groups` only, when given), side by side within the calling thread's
// budget, the largest first; each touches only its own object.
void FinishMeshedObjects(CArray<CSurfaceData*>& objects, int mode, const CArray<int>* groups) {
    std::vector<CSurfaceData*> finished;
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* o = objects[i];
        if (o == nullptr || o->m_bVisible == 0 || o->m_State != CSurfaceData::kCadMeshed) continue;
        // A mesh an earlier request finished is finished once: cleaned again, it would change.
        if (groups != nullptr && !HoldsGroupId(*groups, o->m_GroupNumber)) continue;
        if (KindMatchesMode(m_DataSurfaceTool.GetDomainCorrespondIndex(o->m_DomainCode), mode))
            finished.push_back(o);
    }
    const std::vector<unsigned int> order =
        LargestFirst(static_cast<unsigned int>(finished.size()),
                     [&](unsigned int i) { return finished[i]->m_FaceArray.size(); });
    FinishInShares(finished, order);
}

}  // namespace

int COCCGeometry::FacetorStepCount(CArray<CSurfaceData*>& objects, int mode) {
    int all = 0, selected = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CSurfaceData* o = objects[i];
        if (o == nullptr) continue;
        const int code = o->m_DomainCode;
        if (mode == 0 && IsPartOrInsert(code)) {
            ++all;
        } else if (mode == 1 && !IsPartOrInsert(code) && (IsOddFromOne(code) || IsHeater(code))) {
            ++all;
            if (o->m_bSelected != 0) ++selected;
        } else if (mode == 2 && IsEvenFromZero(code) && !IsHeater(code)) {
            ++all;
            if (facade_internal::IsLegacySlot(i) && LegacyObjectSlots[i].Selected) ++selected;
        }
    }
    if (mode == 0) {
        // Steps of the bodies meshed alone, in their group and in the clean-up that follows.
        const int m = all - 1;
        const int s = m == 0 ? 1 : m * (m + 1) / 2 + 6 * m * (m + 1) + 2 * m + 2;
        return 100 * s;
    }
    if (mode == 1 || mode == 2) return 100 * SelectedOrAll(all, selected);
    return 0;
}

bool COCCGeometry::DoFacetor(CArray<CSurfaceData*>& objects, double&, double&, double&, double&,
                             double&, double&, int geometricMode, int physicalMode,
                             double globalSize, double, int, int, double, double, int, int, double,
                             double, int, int, double, double, int mode, char, uint8_t, double,
                             bool, double, int32_t, int32_t, bool, double) {
    // 1.-2. Progress.
    const int steps = FacetorStepCount(objects, mode);
    if (!m_VANTOR_AUTO_MESH) SetProgessBar(L"Surface Mesh", steps, nullptr);
    GeometryProgressPercent = 0;

    // 3. Runners of mode 0 are joined to their cavities in the B-Rep instead of meshing; a
    // rebuild that fails has put the model back.
    if (mode == 0 && HasRunnerObject(objects)) {
        if (!runner_internal::RebuildRunnerCavitySolids(*this, objects, globalSize / 5.0)) {
            StepEnd(nullptr);
            return false;
        }
        for (CSurfaceData* o : objects)
            if (o != nullptr && o->m_DomainCode == kRunnerCode) o->m_DomainCode = kPartCode;
        FinishMeshedObjects(objects, mode, nullptr);
    } else {
        // 4.-6. The driver (DoFacetor_MultiBody), then the meshed objects' clean-up beside the
        // freeing of the driver's last work.
        MeshFcxGroups(*this, objects, &SelectedGroupIds, geometricMode, physicalMode, globalSize,
                      [&] { FinishMeshedObjects(objects, mode, &SelectedGroupIds); });
    }
    // The faces the mesher could not mesh are not handed on.
    FailedFaceIdList.RemoveAll();
    FailedFaceIdList.FreeExtra();

    // 7.
    StepEnd(nullptr);
    return true;
}

void COCCGeometry::ClearObjectMeshResult(int slot) {
    if (!facade_internal::IsLegacySlot(slot)) return;
    LegacyObjectSlot& s = LegacyObjectSlots[slot];
    s.Points = std::vector<double>();
    s.Triangles = std::vector<int32_t>();
    s.Quadrangles = std::vector<int32_t>();
    s.FaceFlags = std::vector<uint8_t>();
    s.PointFlags = std::vector<uint8_t>();
    s.TriangleTags = std::vector<int32_t>();
    s.QuadrangleTags = std::vector<int32_t>();
    s.QuadrangleFlags = std::vector<uint8_t>();
    s.PointCount = s.TriangleCount = s.QuadrangleCount = 0;
    s.DoSurf = false;
}

void COCCGeometry::DeleteFacetorStop(int mode) {
    // A legacy mesher run left unfinished keeps its context, CAD, session and maps.
    ReleaseLegacyFacetorState();
    for (int slot = 0; slot <= LegacyLastSlot && slot < kLegacySlotCount; ++slot)
        if (SlotMatchesMode(LegacyObjectSlots[slot].TypeCode, mode)) ClearObjectMeshResult(slot);
}
