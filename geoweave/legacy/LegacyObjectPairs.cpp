// Helpers of the pair operations of the legacy road (legacy/internal/LegacyObjectPairs.h).
#include "legacy/internal/LegacyObjectPairs.h"

#include <limits>
#include <string>

#include "facade/internal/ModelState.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "lumivex/ANNTtool.h"
#include "trellis/Progress.h"

namespace legacy_internal {

// A and B are written only when both indices pass; on false they keep what the caller had in them.
bool PickObjectPair(CArray<CSurfaceData*>& objects, int a, int b, const char* what,
                    CSurfaceData*& A, CSurfaceData*& B) {
    const auto valid = [&objects](int i) {
        return i >= 0 && i < objects.GetSize() && objects[i] != nullptr;
    };
    if (!valid(a) || !valid(b)) {
        WriteLogToFCPFromView(
            CString((std::string(what) + ": objects " + std::to_string(a) + " and " +
                     std::to_string(b) + " are not both in the model; nothing changed")
                        .c_str()));
        return false;
    }
    A = objects[a];
    B = objects[b];
    return true;
}

// Works from the remainder of the running counter, so earlier full hundreds do not matter: at 230,
// a call with 45 makes 15 steps. A target at or below the remainder makes none; progress never
// goes back.
void StepProgressTo(int percent) {
    const int steps = percent - GeometryProgressPercent % 100;
    for (int s = 0; s < steps; ++s) {
        Stepit(nullptr);
        ++GeometryProgressPercent;
    }
}

double NearestSquared(ANNTree* tree, const Vec3f& p, int& index) {
    // These values stand for "nothing found" if the search writes no result.
    double squared = std::numeric_limits<double>::max();
    index = -1;
    ANNTtool::AnnSearchKNearest(tree, p, 1, &index, &squared);
    return squared;
}

// The global tree doubles as the in-use mark: while it is set, a second holder is refused and the
// first one's tree is kept. The caller must go on only when this returns true.
bool HoldLegacyKdSearch(const CSurfaceData* B, const char* what) {
    if (LegacyKdSearch.Tree != nullptr) {
        WriteLogToFCPFromView(CString(
            (std::string(what) + ": the nearest-point search is in use; nothing changed").c_str()));
        return false;
    }
    LegacyKdSearch.Tree = ANNTtool::MakeAnnTool(B->m_VertexArray);
    LegacyKdSearch.Count = static_cast<int>(B->m_VertexArray.size());
    return LegacyKdSearch.Tree != nullptr;
}

// The attached word is only a hint. It is range-checked before it is used as an index, and the
// node found there must be this very node, so a word left from another list gives -1.
int AttachedNodePosition(const CVertexData* node, const std::vector<CVertexData*>& nodes) {
    const int64_t word = node->m_AttachData;
    if (word < 0 || word >= static_cast<int64_t>(nodes.size())) return -1;
    return nodes[static_cast<size_t>(word)] == node ? static_cast<int>(word) : -1;
}

// The extended lookup tells a key stored with value 0 from a missing key; a plain lookup returns
// null for both.
int TablePosition(GHashTable* table, const void* key) {
    gpointer value = nullptr;
    if (table == nullptr || !g_hash_table_lookup_extended(table, key, nullptr, &value)) return -1;
    return GPOINTER_TO_INT(value);
}

}  // namespace legacy_internal
