// The LG3 line mesh of the swept wires: outside segments and per-cell stretches with the
// wire's measures around them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "io/internal/ReplacingFile.h"
#include "lumivex/ANNTtool.h"
#include "solid/internal/FileText.h"
#include "trellis/WireSweepImplement.h"

namespace {

// Writes the wires as a mesh of two-node line elements in which points lying close together share
// one node. The writer derives a merge tolerance from the section spacing, drops short outside
// segments, numbers the nodes, builds the elements and then writes elements followed by nodes.
// Cell sections precede outside points in one point list, and both the node numbering and the
// element step rely on that order. Box gathers extents, while ByWire splits a cell's record so
// that sections are paired within a single wire.
struct Box {
    // The bounds start inverted, so the first Add sets both corners to its point.
    Vec3f lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    bool empty = true;
    void Add(const Vec3f& p) {
        lo = Vec3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vec3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        empty = false;
    }
    // Without the test for empty, the inverted start bounds would yield a meaningless huge length
    // when there are no sections.
    double DiagonalSquared() const { return empty ? 0.0 : (hi - lo).lengthSquared(); }
};

// A cell of -1 marks an outside segment; its measures stay 0 and are not written.
struct Lg3Element {
    int a, b, cell;
    double radial = 0, height = 0, width = 0, boxHeight = 0, size = 0;
};

// A record's sections grouped by wire, wires in the order of their first section.
std::vector<std::pair<int, std::vector<const BeamSection*>>> ByWire(const CellPassage& p) {
    std::vector<std::pair<int, std::vector<const BeamSection*>>> groups;
    for (const BeamSection& s : p.sections) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&s](const auto& g) { return g.first == s.beam; });
        if (it == groups.end()) {
            groups.push_back({s.beam, {}});
            // push_back may move the groups in memory, so the iterator has to be taken again.
            it = groups.end() - 1;
        }
        // The pointers lead into p.sections, so that vector must not change while the groups are
        // in use.
        it->second.push_back(&s);
    }
    return groups;
}

}  // namespace

// Returns false if the file cannot be opened, otherwise the result of Commit. The caller's outside
// array is shortened in place. Null passages leave only outside segments, and null cellNumbers
// give every stretch cell number 0.
bool CWireSweepImplement::WritePG3File_LG3(CSolidDataNew*, CString fileName, CArray<Vec3f>& outside,
                                           GHashTable* passages, GHashTable* cellNumbers,
                                           CArray<Vec3f>& referencePoints,
                                           std::vector<Xform<double>>&, std::vector<Wire_M_H>&) {
    trellis_internal::ReplacingFile file;
    if (!file.Open(fileName)) return false;

    std::vector<std::pair<CSolidBasicCell*, const CellPassage*>> records;
    if (passages) {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, passages);
        while (g_hash_table_iter_next(&it, &key, &value))
            records.push_back(
                {static_cast<CSolidBasicCell*>(key), static_cast<const CellPassage*>(value)});
    }
    // Wire boxes over the sections and the reference point; the box of all sections.
    std::vector<Box> wireBox(static_cast<size_t>(referencePoints.GetSize()));
    Box all;
    for (const auto& r : records)
        for (const BeamSection& s : r.second->sections) {
            referencePoints.ElementAt(s.beam);  // a wire without a reference point throws
            wireBox[static_cast<size_t>(s.beam)].Add(s.point);
            all.Add(s.point);
        }
    for (int w = 0; w < referencePoints.GetSize(); ++w)
        wireBox[static_cast<size_t>(w)].Add(referencePoints[w]);

    // The merge tolerance, used as a length.
    double least = DBL_MAX;
    // Each section is compared only with the first one of its wire in the same record; a lone
    // section adds nothing.
    for (const auto& r : records)
        for (const auto& group : ByWire(*r.second))
            for (size_t i = 1; i < group.second.size(); ++i)
                least =
                    std::min(least, group.second[i]->point.distanceSquared(group.second[0]->point));
    // Sections 10 apart give least = 100 and tol = 4. If two sections coincide or no pair exists,
    // the box of all sections decides: a squared diagonal of 40000 also gives 4. With no sections
    // at all tol is 0, so no outside segment is dropped.
    const double tol =
        least == 0.0 || least == DBL_MAX ? all.DiagonalSquared() / 10000.0 : least / 25.0;

    // Outside segments shorter than the tolerance are dropped.
    CArray<Vec3f> kept;
    for (int i = 0; i < outside.GetSize(); i += 2) {
        // Points are read in pairs, so outside must hold an even number of them.
        const Vec3f a = outside[i], b = outside[i + 1];
        if (a.distanceSquared(b) < tol * tol) continue;
        kept.Add(a);
        kept.Add(b);
    }
    outside.Copy(kept);

    // Nodes: points within the tolerance of an unnumbered point take its number.
    std::vector<const Vec3f*> pointList;
    for (const auto& r : records)
        for (const BeamSection& s : r.second->sections) pointList.push_back(&s.point);
    // These pointers stay valid because outside is no longer resized after the copy above.
    for (int i = 0; i < outside.GetSize(); ++i) pointList.push_back(&outside[i]);
    std::vector<Vec3f> coordinates;
    for (const Vec3f* p : pointList) coordinates.push_back(*p);
    std::vector<int> nodeOf(pointList.size(), 0);
    int nodeCount = 0;
    if (!coordinates.empty()) {
        ANNTree* tree = ANNTtool::MakeAnnTool(coordinates);
        std::vector<int> found(2);
        for (size_t i = 0; i < coordinates.size(); ++i) {
            if (nodeOf[i] != 0) continue;
            // Numbers start at 1 because 0 means not yet numbered.
            nodeOf[i] = ++nodeCount;
            int k = 2;
            found.assign(static_cast<size_t>(k), -1);
            int hits = ANNTtool::AnnSearchClosePt(tree, coordinates[i], tol * tol, k, found.data(),
                                                  nullptr);
            // The search can report more hits than the buffer holds; it is then repeated with a
            // buffer of that size so that no close point is missed.
            if (hits > k) {
                k = hits;
                found.assign(static_cast<size_t>(k), -1);
                hits = ANNTtool::AnnSearchClosePt(tree, coordinates[i], tol * tol, k, found.data(),
                                                  nullptr);
            }
            // A hit that already has a number is renumbered too. With tol 4 and points at 0, 3 and
            // 6 on a line, the first pass puts 0 and 3 in node 1, then 6 starts node 2 and takes 3
            // with it.
            for (int h = 0; h < std::min(hits, k); ++h)
                if (found[static_cast<size_t>(h)] >= 0)
                    nodeOf[static_cast<size_t>(found[static_cast<size_t>(h)])] = nodeCount;
        }
        ANNTtool::DestroyANNkdtree(tree);
    }
    std::vector<Vec3f> nodePoint(static_cast<size_t>(nodeCount) + 1);
    std::vector<bool> placed(static_cast<size_t>(nodeCount) + 1, false);
    // A node sits at the first point in list order that ended up with its number, not at an
    // average.
    for (size_t i = 0; i < coordinates.size(); ++i)
        if (!placed[static_cast<size_t>(nodeOf[i])]) {
            placed[static_cast<size_t>(nodeOf[i])] = true;
            nodePoint[static_cast<size_t>(nodeOf[i])] = coordinates[i];
        }

    // Elements: outside segments first, then the stretches in cells.
    std::vector<Lg3Element> elements;
    // Outside points fill the tail of pointList, so their segments start here and advance two
    // points at a time.
    const size_t firstOutside = pointList.size() - static_cast<size_t>(outside.GetSize());
    for (size_t i = firstOutside; i + 1 < pointList.size(); i += 2)
        elements.push_back({nodeOf[i], nodeOf[i + 1], -1});
    size_t index = 0;
    for (const auto& r : records) {
        const size_t recordStart = index;
        index += r.second->sections.size();
        const int cellNumber =
            cellNumbers ? GPOINTER_TO_INT(g_hash_table_lookup(cellNumbers, r.first)) : 0;
        for (const auto& group : ByWire(*r.second)) {
            const std::vector<const BeamSection*>& s = group.second;
            // Sections pair up as the two ends of a stretch, so a wire with an odd count in this
            // cell is left out.
            if (s.size() % 2 != 0) continue;
            const Box& box = wireBox[static_cast<size_t>(group.first)];
            const Vec3f ref = referencePoints[group.first];
            for (size_t i = 0; i + 1 < s.size(); i += 2) {
                // The pointer difference is the section's position in its record. With recordStart
                // 6 and the third section, the point index is 8, which matches the order in which
                // pointList was filled.
                const size_t pa = recordStart + static_cast<size_t>(s[i] - &r.second->sections[0]);
                const size_t pb =
                    recordStart + static_cast<size_t>(s[i + 1] - &r.second->sections[0]);
                const Vec3f m = (s[i]->point + s[i + 1]->point) * 0.5;
                Lg3Element e{nodeOf[pa], nodeOf[pb], cellNumber};
                // Horizontal distance of the stretch's midpoint from the wire's reference point:
                // offsets of 30 and 40 give 50, stored as 5.
                e.radial = std::hypot(m.x - ref.x, m.y - ref.y) * 0.1;
                e.height = std::fabs(m.z - box.lo.z) * 0.1;
                // This is the horizontal diagonal of the wire's box, which spans all cells and the
                // reference point.
                e.width = std::hypot(box.hi.x - box.lo.x, box.hi.y - box.lo.y) * 0.1;
                e.boxHeight = (box.hi.z - box.lo.z) * 0.1;
                e.size = r.second->size * 0.1;
                elements.push_back(e);
            }
        }
    }
    // Stretches that collapsed into one node go; nodes are numbered by first use.
    elements.erase(std::remove_if(elements.begin(), elements.end(),
                                  [](const Lg3Element& e) { return e.a == e.b; }),
                   elements.end());
    // Elements (5,2) and (2,7) become (1,2) and (2,3), and written holds 5, 2, 7. Nodes used only
    // by removed elements never reach the file.
    std::vector<int> renumber(static_cast<size_t>(nodeCount) + 1, 0);
    std::vector<int> written;
    for (Lg3Element& e : elements)
        for (int* n : {&e.a, &e.b}) {
            int& slot = renumber[static_cast<size_t>(*n)];
            if (slot == 0) {
                written.push_back(*n);
                slot = static_cast<int>(written.size());
            }
            *n = slot;
        }

    using solid_internal::WriteFormatted;
    std::FILE* out = file.Stream();
    WriteFormatted(out, "%d %d\n",
                   {static_cast<int>(elements.size()), static_cast<int>(written.size())});
    int number = 0;
    for (const Lg3Element& e : elements) {
        ++number;
        if (e.cell == -1)
            WriteFormatted(out, "%d %d %d -1\n", {number, e.a, e.b});
        else
            WriteFormatted(
                out, "%d %d %d %d %lf %lf %lf %lf %lf\n",
                {number, e.a, e.b, e.cell, e.size, e.radial, e.height, e.width, e.boxHeight});
    }
    // Row i + 1 describes written[i], so the node rows match the numbers in the element rows.
    for (size_t i = 0; i < written.size(); ++i) {
        const Vec3f& p = nodePoint[static_cast<size_t>(written[i])];
        WriteFormatted(out, "%d %lf %lf %lf\n",
                       {static_cast<int>(i) + 1, p.x * 0.1, p.y * 0.1, p.z * 0.1});
    }
    return file.Commit();
}
