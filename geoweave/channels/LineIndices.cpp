// Checking and ordering the host's lists of volume-line indices.
#include "channels/internal/LineIndices.h"

#include "mfc/String.h"
#include "trellis/Progress.h"

namespace channels_internal {

// Tests the whole list before the caller changes anything and logs only the first bad index. An
// empty list passes.
bool IndicesInside(const wchar_t* caller, const std::vector<int>& indices, int size) {
    for (int index : indices) {
        if (index >= 0 && index < size) continue;
        CString line;
        line.Format(L"%s: line index %d is outside the %d volume lines; nothing was changed",
                    caller, index, size);
        WriteLogToFCPFromView(line);
        return false;
    }
    return true;
}

// Every index must already lie inside `size`, as IndicesInside checks, because the marks are set
// unchecked. Repeats merge: {4, 1, 4} gives {1, 4}.
std::vector<int> ListedInOrder(const std::vector<int>& indices, int size) {
    std::vector<bool> listed(size_t(size > 0 ? size : 0), false);
    for (int i : indices) listed[size_t(i)] = true;
    std::vector<int> ordered;
    for (int i = 0; i < size; ++i)
        if (listed[size_t(i)]) ordered.push_back(i);
    return ordered;
}

}  // namespace channels_internal
