// IGES_GUI: contact tests over lists of CAD shapes and the grouping of touching objects.
#include <algorithm>
#include <utility>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/ThreadBudget.h"

namespace {

// Objects that carry a CAD shape: imported, meshed or not. A CAD object whose shape was
// deleted has none left to touch.
bool IsCadObject(const CSurfaceData* object) {
    const bool cad = object->m_State == CSurfaceData::kCadNotMeshed ||
                     object->m_State == CSurfaceData::kCadMeshed;
    return cad && object->m_ShapeIndex >= 0;
}

}  // namespace

bool IGES_GUI::CheckIsTouchedInShapes(std::vector<int>& shapes, double tolerance) {
    COCCGeometry worker;
    const size_t m = shapes.size();
    for (size_t a = 0; a + 1 < m; ++a) {
        for (size_t b = a + 1; b < m; ++b) {
            if (worker.CheckTwoShapesTouched(shapes[a], shapes[b], tolerance)) return true;
        }
    }
    return false;
}

int IGES_GUI::CheckShapeGroup(CArray<CSurfaceData*>& objects, std::vector<int>& groups,
                              double tolerance) {
    COCCGeometry worker;
    // 1. Which CAD objects touch a later one: the pairs side by side within the job's threads,
    // each task writing only its own pair's slot (the contact tests only read the shapes). A
    // pair that touches costs far more than one apart, and a large body's row holds most of
    // them, so pairs and not rows are shared out.
    const int n = objects.GetSize();
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (IsCadObject(objects[i]) && IsCadObject(objects[j])) pairs.emplace_back(i, j);
    std::vector<char> touching(pairs.size(), 0);
    RunSideBySide(static_cast<unsigned int>(pairs.size()), [&](unsigned int k) {
        const auto [i, j] = pairs[k];
        touching[k] = worker.CheckTwoShapesTouched(objects[i]->m_ShapeIndex,
                                                   objects[j]->m_ShapeIndex, tolerance);
    });
    std::vector<std::vector<bool>> touches(n, std::vector<bool>(n, false));
    for (size_t k = 0; k < pairs.size(); ++k)
        touches[pairs[k].first][pairs[k].second] = touching[k] != 0;
    // 2. Groups are the transitive closure of contact (a union-find over the touching
    // pairs): objects connected only through a later object still end in one group.
    std::vector<int> parent(n);
    for (int i = 0; i < n; ++i) parent[i] = i;
    auto root = [&parent](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (!touches[i][j]) continue;
            const int a = root(i), b = root(j);
            // The earlier object stays the root: it names the group below.
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    }
    // 3. Numbering in object order: a group takes the label its first object holds, or the
    // counter's next value when that is -1; every later member takes the same label.
    groups.resize(n, -1);
    int counter = 0;
    for (int i = 0; i < n; ++i) {
        const int first = root(i);
        if (first == i) {
            if (groups[i] == -1) groups[i] = counter++;
        } else {
            groups[i] = groups[first];
        }
    }
    return counter;
}
