// COCCGeometry: the legacy object slots written as PG2 text meshes, one file per slot.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "cad/internal/ReplacingFile.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"

namespace {

// `name` without the extension of its file-name part.
CString WithoutExtension(const CString& name) {
    const int dot = name.ReverseFind(L'.');
    const int separator = std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/'));
    return dot > separator ? name.Left(dot) : name;
}

bool IsAbsent(const double* p) {
    return p[0] == -DBL_MAX && p[1] == -DBL_MAX && p[2] == -DBL_MAX;
}

// Appends one formatted line, its line end as CR LF.
template <class... Args>
void AppendLine(std::string& text, const char* format, Args... args) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
    text += "\r\n";
}

// The PG2 text of one slot.
std::string SlotText(const LegacyObjectSlot& slot) {
    const int pointCount =
        std::min<int>(slot.PointCount, static_cast<int>(slot.Points.size() / 3));
    const int triangleCount =
        std::min<int>(slot.TriangleCount, static_cast<int>(slot.Triangles.size() / 3));
    // Node numbers of the file: present points from 1, absent ones 0.
    std::vector<int> number(pointCount + 1, 0);
    std::string points;
    int written = 0;
    for (int i = 0; i < pointCount; ++i) {
        const double* p = &slot.Points[3 * i];
        if (IsAbsent(p)) continue;
        number[i + 1] = ++written;
        AppendLine(points, "%8d %e %e %e   -1", written, p[0] / 10.0, p[1] / 10.0, p[2] / 10.0);
    }
    std::string triangles;
    int kept = 0;
    for (int t = 0; t < triangleCount; ++t) {
        int n[3];
        bool usable = true;
        for (int k = 0; k < 3; ++k) {
            const int stored = slot.Triangles[3 * t + k];
            usable = usable && stored > 0 && stored <= pointCount && number[stored] > 0;
            n[k] = usable ? number[stored] : 0;
        }
        if (!usable) continue;
        AppendLine(triangles,
                   "%8d %8d %8d %8d        0.000000       1       0       0       1.0", ++kept,
                   n[0], n[1], n[2]);
    }
    std::string text = "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\r\n";
    AppendLine(text, "%8d%8d   1.000000   1.000000", kept, written);
    return text + triangles + points;
}

}  // namespace

void COCCGeometry::SavePG2(CString name) {
    const CString base = WithoutExtension(name);
    for (int s = 0; s <= LegacyLastSlot && facade_internal::IsLegacySlot(s); ++s) {
        CString path;
        path.Format(L"%s%d.pg2", static_cast<const wchar_t*>(base), s);
        const std::string text = SlotText(LegacyObjectSlots[s]);
        cad_internal::CReplacingFile file;
        if (!file.Create(path)) return;
        file.Write(text.data(), static_cast<UINT>(text.size()));
        if (!file.Commit()) return;
    }
}
