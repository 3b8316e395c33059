// The cells of a heating coil's helical sweep: every slab of every part meshed by the pattern
// its shape asks for, the coil part's cells divided between the heater and the rest, and each
// part completed with its relations.
//
// The patterns are written right-handed for a winding whose angle step is negative (the
// sectors then turn clockwise seen from the line's start). The table convention is the mirror
// of that, so a reversed winding's cells are mirrored when stored; a winding of positive
// angle step is itself the mirror image and is stored as written.
#include <cassert>
#include <memory>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/CoilCells.h"
#include "heater/internal/HeaterParts.h"
#include "trellis/SolidDataNewImplement.h"

namespace heater_internal {

namespace {

using H = HeatCoilMeshGUI;

// How the cells of an interval away from the axis run round the ring.
enum class Pattern { kPlain, kEntryWedge, kEntryGapSeam, kClosingSeam, kEndGapSeam };

// The ring pattern of a slab shape.
Pattern PatternOf(SlabShape shape) {
    switch (shape) {
        case SlabShape::kEntry:
        case SlabShape::kEntryTransition:
            return Pattern::kEntryWedge;
        case SlabShape::kEntryGapSeam:
            return Pattern::kEntryGapSeam;
        case SlabShape::kClosingTransition:
        case SlabShape::kClosingEnd:
            return Pattern::kClosingSeam;
        case SlabShape::kEndGapSeam:
            return Pattern::kEndGapSeam;
        default:
            return Pattern::kPlain;
    }
}

// The cells of one part, slab by slab.
class PartCells {
public:
    PartCells(CellWriter& out, const CoilLayout& layout, int rings, CoreAxisCells* axis)
        : out_(out), n_(layout.sectors), rings_(rings), axis_(axis) {}

    // Every interval of one slab; `target(rho)` names the solid of interval rho's cells.
    template <class Target>
    void Slab(SlabShape shape, const SlabLayers& l, Target target) {
        const int intervals = rings_ - 1;
        for (int rho = 0; rho < intervals; ++rho) {
            if (axis_ && rho + 1 == intervals) {
                axis_->AxisInterval(shape, l);
                continue;
            }
            const bool inner = axis_ && rho + 2 == intervals;
            for (int j = 0; j < n_; ++j)
                Sector(shape, l, rho, j, target(rho), inner && axis_->SplitsInner(shape, j));
        }
    }

private:
    int E(const int* layer, int rho, int j) const { return layer[rho * (n_ + 1) + j]; }

    void Hex(int* h, CSolidDataNew* solid, bool split) {
        if (split)
            axis_->CentroidSplit(h);
        else
            out_.Save(h, H::kHexahedron, solid);
    }
    void Prism(int* p, CSolidDataNew* solid) { out_.Save(p, H::kPrism, solid); }

    // The cells of interval rho at sector j.
    void Sector(SlabShape shape, const SlabLayers& l, int rho, int j, CSolidDataNew* solid,
                bool split) {
        const int* X = l.x;
        const int* Y = l.y;
        const int r = rho, s = rho + 1, N = n_;
        const Pattern pattern = PatternOf(shape);
        int full[8] = {E(X, r, j), E(X, r, j + 1), E(X, s, j + 1), E(X, s, j),
                       E(Y, r, j), E(Y, r, j + 1), E(Y, s, j + 1), E(Y, s, j)};
        const bool first = j == 0, last = j == N - 1;
        if (first && (pattern == Pattern::kEntryWedge || pattern == Pattern::kEntryGapSeam)) {
            // The bottom layer starts on the top layer's angle-0 nodes.
            int p[6] = {E(X, r, 0), E(Y, r, 1), E(X, r, 1), E(X, s, 0), E(Y, s, 1), E(X, s, 1)};
            Prism(p, solid);
        } else if (first && pattern == Pattern::kEndGapSeam) {
            const int* W = l.w;
            int p[6] = {E(X, r, 0), E(W, r, N), E(X, r, 1), E(X, s, 0), E(W, s, N), E(X, s, 1)};
            Prism(p, solid);
            int h[8] = {E(W, r, N), E(X, r, 1), E(X, s, 1), E(W, s, N),
                        E(Y, r, 0), E(Y, r, 1), E(Y, s, 1), E(Y, s, 0)};
            Hex(h, solid, split);
        } else if (last && pattern == Pattern::kEntryGapSeam) {
            // The last sector reaches down to the wire's start and closes against the gap.
            const int* Z = l.z;
            int h[8] = {E(X, r, N - 1), E(X, r, N), E(X, s, N), E(X, s, N - 1),
                        E(Y, r, N - 1), E(Z, r, 0), E(Z, s, 0), E(Y, s, N - 1)};
            Hex(h, solid, split);
            int p[6] = {E(Y, r, N - 1), E(Y, r, N), E(Z, r, 0),
                        E(Y, s, N - 1), E(Y, s, N), E(Z, s, 0)};
            Prism(p, solid);
        } else if (last && (pattern == Pattern::kClosingSeam || pattern == Pattern::kEndGapSeam)) {
            // The two layers meet at angle N.
            int p[6] = {E(X, r, N - 1), E(Y, r, N - 1), E(Y, r, N),
                        E(X, s, N - 1), E(Y, s, N - 1), E(Y, s, N)};
            Prism(p, solid);
        } else {
            Hex(full, solid, split);
        }
    }

    CellWriter& out_;
    const int n_;
    const int rings_;
    CoreAxisCells* axis_;
};

// Whether the slab is a turn of the wire.
bool IsWireSlab(const Slab& slab) {
    return slab.kind == SlabKind::kWire || slab.kind == SlabKind::kClosed;
}

// Builds the face relations; the build steps the process-wide progress bar, which takes one
// caller at a time.
void Relate(CSolidDataNew* solid) {
#pragma omp critical(heater_relations)
    CSolidDataNewImplement().BuildRelation(solid);
}

// Meshes part p's slabs in schedule order and completes the part.
void MeshPart(HeatCoilMeshGUI& tool, const CoilCellTargets& t, bool reverseWinding,
              const CoilLayout& layout, const CoilSchedule& schedule, CoilLayers& layers, int p) {
    CellWriter out(tool, reverseWinding);
    const int rings = static_cast<int>(layout.radii[p].size());
    CSolidDataNew* const owner = p < 2 ? t.solids[p] : t.solids[t.brass ? 3 : 2];
    std::vector<std::vector<int>>& tops = layers.tops[p];
    std::vector<std::vector<int>>& bottoms = layers.bottoms[p];

    // 1. The slabs, in the order the node phase pushed them.
    assert(static_cast<int>(tops.size()) == schedule.SlabCount(p) && bottoms.size() == tops.size());
    if (rings >= 2) {
        std::unique_ptr<CoreAxisCells> axis;
        if (p == 0) axis = std::make_unique<CoreAxisCells>(out, *owner, layout);
        PartCells cells(out, layout, rings, axis.get());
        size_t k = 0;
        for (const Slab& slab : schedule.slabs) {
            if (!CoilSchedule::Has(slab, p)) continue;
            SlabLayers l;
            l.x = tops[k].data();
            l.y = bottoms[k].data();
            if (k + 1 < bottoms.size()) l.z = bottoms[k + 1].data();
            if (k > 0) l.w = tops[k - 1].data();
            const bool wire = IsWireSlab(slab);
            cells.Slab(ShapeOf(layout, slab), l, [&](int rho) -> CSolidDataNew* {
                if (p < 2) return owner;
                return wire && (!t.brass || rho < t.shellIndex) ? t.solids[2] : t.solids[3];
            });
            ++k;
        }
    }
    tops.clear();
    bottoms.clear();

    // 2. Vectors cut to their counts; the coil part's two solids each get their own nodes.
    CutToCounts(*owner);
    if (p < 2) {
        Relate(owner);
        return;
    }
    CSolidDataNew* other = t.solids[t.brass ? 2 : 3];
    CSolidDataNew* whole = owner;
    CutToCounts(*other);
    tool.SplitCoilSolid(whole, other);
    Relate(owner);
    Relate(other);
}

}  // namespace

void CellWriter::Save(int* nodes, int kind, CSolidDataNew* solid) {
    if (mirror_) tool_.ReverseCell(nodes, kind);
    tool_.SaveCellToSolid(nodes, kind, solid, kStorageStep);
}

SlabShape ShapeOf(const CoilLayout& layout, const Slab& slab) {
    const auto closed = [&layout](int zone) { return layout.closed[static_cast<size_t>(zone)]; };
    switch (slab.kind) {
        case SlabKind::kStart:
            return closed(0) ? SlabShape::kEntry : SlabShape::kEntryGapSeam;
        case SlabKind::kWire:
            return SlabShape::kWire;
        case SlabKind::kClosed:
            return SlabShape::kClosedWire;
        case SlabKind::kGap:
            return SlabShape::kGap;
        case SlabKind::kTransition:
            if (closed(slab.zone)) return SlabShape::kEntryTransition;
            return closed(slab.zone + 1) ? SlabShape::kClosingTransition : SlabShape::kGap;
        case SlabKind::kEnd:
            return closed(static_cast<int>(layout.closed.size()) - 1) ? SlabShape::kClosingEnd
                                                                      : SlabShape::kEndGapSeam;
        default:
            return SlabShape::kFiller;
    }
}

void BuildCoilCells(HeatCoilMeshGUI& tool, const CoilCellTargets& targets, bool reverseWinding,
                    const CoilLayout& layout, const CoilSchedule& schedule, CoilLayers& layers) {
#pragma omp parallel for schedule(static)
    for (int p = 0; p < 3; ++p)
        MeshPart(tool, targets, reverseWinding, layout, schedule, layers, p);
}

}  // namespace heater_internal
