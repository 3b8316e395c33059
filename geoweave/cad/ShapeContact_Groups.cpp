// IGES_GUI: contact tests over lists of CAD shapes and the grouping of touching objects.
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Precision.hxx>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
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

// The pairs (i < j, in that order) of CAD objects whose boxes may come within `tolerance` of
// each other: a sweep along x over the boxes in order of their low x, so that the bodies of an
// assembly that lie apart cost no pair at all. The margin takes in what the contact test's own
// box test allows (the tolerance, the shapes' gaps, rounding), so that no pair it would measure
// is left out; an object without a box pairs with every other, as that test decides nothing
// from an empty box.
std::vector<std::pair<int, int>> CandidatePairs(const CArray<CSurfaceData*>& objects,
                                                double tolerance) {
    const int n = objects.GetSize();
    const double margin = 2.0 * tolerance + Precision::Confusion();
    std::vector<std::array<double, 6>> boxes(static_cast<size_t>(n));
    std::vector<int> boxed, unboxed;
    for (int i = 0; i < n; ++i) {
        if (!IsCadObject(objects[i])) continue;
        Bnd_Box box;
        if (objects[i]->m_ShapeIndex < ObjectShapeTable.GetSize())
            BRepBndLib::Add(ObjectShapeTable[objects[i]->m_ShapeIndex], box, false);
        if (box.IsVoid()) {
            unboxed.push_back(i);
            continue;
        }
        std::array<double, 6>& b = boxes[static_cast<size_t>(i)];
        box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
        boxed.push_back(i);
    }
    std::sort(boxed.begin(), boxed.end(), [&boxes](int a, int b) {
        return boxes[static_cast<size_t>(a)][0] < boxes[static_cast<size_t>(b)][0];
    });
    std::vector<std::pair<int, int>> pairs;
    const auto add = [&pairs](int i, int j) { pairs.emplace_back(std::min(i, j), std::max(i, j)); };
    for (size_t a = 0; a < boxed.size(); ++a) {
        const std::array<double, 6>& p = boxes[static_cast<size_t>(boxed[a])];
        for (size_t b = a + 1; b < boxed.size(); ++b) {
            const std::array<double, 6>& q = boxes[static_cast<size_t>(boxed[b])];
            if (q[0] > p[3] + margin) break;
            if (q[1] > p[4] + margin || p[1] > q[4] + margin || q[2] > p[5] + margin ||
                p[2] > q[5] + margin)
                continue;
            add(boxed[a], boxed[b]);
        }
    }
    for (size_t u = 0; u < unboxed.size(); ++u) {
        for (int other : boxed) add(unboxed[u], other);
        for (size_t v = u + 1; v < unboxed.size(); ++v) add(unboxed[u], unboxed[v]);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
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
    // 1. Which CAD objects touch a later one: the pairs whose boxes meet, side by side within
    // the job's threads, each task writing only its own pair's slot (the contact tests only
    // read the shapes). A pair that touches costs far more than one apart, and a large body's
    // row holds most of them, so pairs and not rows are shared out.
    const int n = objects.GetSize();
    const std::vector<std::pair<int, int>> pairs = CandidatePairs(objects, tolerance);
    std::vector<char> touching(pairs.size(), 0);
    RunSideBySide(static_cast<unsigned int>(pairs.size()), [&](unsigned int k) {
        const auto [i, j] = pairs[k];
        touching[k] = worker.CheckTwoShapesTouched(objects[i]->m_ShapeIndex,
                                                   objects[j]->m_ShapeIndex, tolerance);
    });
    // 2. Groups are the transitive closure of contact (a union-find over the touching
    // pairs, in pair order): objects connected only through a later object still end in one
    // group.
    std::vector<int> parent(n);
    for (int i = 0; i < n; ++i) parent[i] = i;
    auto root = [&parent](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (!touching[k]) continue;
        const int a = root(pairs[k].first), b = root(pairs[k].second);
        // The earlier object stays the root: it names the group below.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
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
