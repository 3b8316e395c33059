// The core part's cells at the axis: each layer's axis entries are one centre node, so the
// interval next to the axis is meshed with prisms and pyramids, and where the helix's angle-0
// seam meets the axis, with tetrahedra round a seam mid node shared by the slabs that meet
// there. The hexahedron outside such a seam sector faces two triangles and is split about its
// centroid so that the faces match.
//
// Cells are written in the right-handed order of the slab patterns (see
// HeatCoilMeshGUI_CoilCells.cpp); CellWriter mirrors them as the winding asks.
#include <cmath>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/CoilCells.h"
#include "heater/internal/HeaterParts.h"

namespace heater_internal {

namespace {

using H = HeatCoilMeshGUI;

// A seam mid node within this of an earlier one is that node.
constexpr double kMidNodeTolerance = 0.001;

}  // namespace

CoreAxisCells::CoreAxisCells(CellWriter& out, CSolidDataNew& core, const CoilLayout& layout)
    : out_(out),
      core_(core),
      c_(layout),
      n_(layout.sectors),
      axisRing_(static_cast<int>(layout.radii[0].size()) - 2) {}

bool CoreAxisCells::SplitsInner(SlabShape shape, int j) const {
    const bool first = j == 0, last = j == n_ - 1;
    switch (shape) {
        case SlabShape::kEntry:
        case SlabShape::kEntryGapSeam:
        case SlabShape::kEntryTransition:
            return last;
        case SlabShape::kWire:
        case SlabShape::kGap:
        case SlabShape::kClosedWire:
            return first || last;
        case SlabShape::kClosingTransition:
        case SlabShape::kEndGapSeam:
        case SlabShape::kClosingEnd:
            return first;
        case SlabShape::kFiller:
            break;
    }
    return false;
}

void CoreAxisCells::CentroidSplit(const int h[8]) {
    const std::vector<Vec3f>& p = *core_.m_VertexDataVector;
    Vec3f sum;
    for (int i = 0; i < 8; ++i) sum = sum + p[static_cast<size_t>(h[i])];
    const int g = AppendNode(core_, sum * 0.125);
    // The two tetrahedra cover the inner face, divided along h2-h7.
    int t[2][4] = {{h[3], h[2], h[7], g}, {h[6], h[7], h[2], g}};
    int q[5][5] = {{h[0], h[1], h[2], h[3], g},
                   {h[4], h[7], h[6], h[5], g},
                   {h[4], h[5], h[1], h[0], g},
                   {h[5], h[6], h[2], h[1], g},
                   {h[0], h[3], h[7], h[4], g}};
    for (int* cell : t) out_.Save(cell, H::kTetrahedron, &core_);
    for (int* cell : q) out_.Save(cell, H::kPyramid, &core_);
}

int CoreAxisCells::MidNode(int a, int b) {
    const std::vector<Vec3f>& p = *core_.m_VertexDataVector;
    const Vec3f& P = p[static_cast<size_t>(a)];
    const Vec3f& Q = p[static_cast<size_t>(b)];
    // On the seam plane (angle 0 is +x in the local frame) at half the ring's radius, halfway
    // between the two nodes in height.
    const Vec3f candidate(((P.x + Q.x) / 2.0 + c_.origin.x) / 2.0, (P.y + Q.y) / 2.0,
                          (P.z + Q.z) / 2.0);
    for (int node : mids_)
        if (p[static_cast<size_t>(node)].distance(candidate) < kMidNodeTolerance) return node;
    mids_.push_back(AppendNode(core_, candidate));
    return mids_.back();
}

void CoreAxisCells::AxisInterval(SlabShape shape, const SlabLayers& l) {
    const int n1 = n_ + 1;
    const int Xc = l.x[(axisRing_ + 1) * n1], Yc = l.y[(axisRing_ + 1) * n1];
    for (int j = 0; j < n_; ++j) {
        const int* X = l.x + axisRing_ * n1;
        const int* Y = l.y + axisRing_ * n1;
        if (shape == SlabShape::kFiller || (j > 0 && j < n_ - 1)) {
            if (shape == SlabShape::kGap || shape == SlabShape::kClosingTransition ||
                shape == SlabShape::kEntryTransition) {
                // The layers share their axis node.
                int pyramid[5] = {X[j + 1], X[j], Y[j], Y[j + 1], Xc};
                out_.Save(pyramid, H::kPyramid, &core_);
            } else {
                int prism[6] = {X[j], X[j + 1], Xc, Y[j], Y[j + 1], Yc};
                out_.Save(prism, H::kPrism, &core_);
            }
        } else {
            Seam(shape, l, j > 0);
        }
    }
}

// The cells of one seam sector (0, or N - 1 when `last`) of the axis interval.
void CoreAxisCells::Seam(SlabShape shape, const SlabLayers& l, bool last) {
    const int n1 = n_ + 1, N = n_;
    const int* X = l.x + axisRing_ * n1;
    const int* Y = l.y + axisRing_ * n1;
    const int Xc = l.x[(axisRing_ + 1) * n1], Yc = l.y[(axisRing_ + 1) * n1];
    const auto tet = [this](int a, int b, int c, int d) {
        int cell[4] = {a, b, c, d};
        out_.Save(cell, H::kTetrahedron, &core_);
    };
    const auto pyramid = [this](int a, int b, int c, int d, int apex) {
        int cell[5] = {a, b, c, d, apex};
        out_.Save(cell, H::kPyramid, &core_);
    };
    // The mirror of the gap slab's sector-0 cells closes its sector N - 1.
    const auto gapEnd = [&] {
        const int c = MidNode(X[N], Y[N]);
        tet(X[N], X[N - 1], Y[N - 1], Xc);
        tet(Y[N - 1], c, X[N], Xc);
        tet(Y[N - 1], X[N], c, Y[N]);
    };
    if (!last) {
        switch (shape) {
            case SlabShape::kEntry:
            case SlabShape::kEntryGapSeam:
                pyramid(Xc, X[1], Y[1], Yc, X[0]);
                break;
            case SlabShape::kWire: {
                const int c = MidNode(Y[0], X[N]);
                pyramid(Xc, X[1], Y[1], Yc, c);
                tet(X[0], X[1], Xc, Y[0]);
                tet(X[1], Y[1], c, Y[0]);
                tet(Y[0], Xc, c, X[1]);
                break;
            }
            case SlabShape::kGap:
            case SlabShape::kClosingTransition: {
                const int c = MidNode(X[0], Y[0]);
                tet(Y[0], c, X[1], X[0]);
                tet(Y[0], Xc, X[1], c);
                tet(Y[0], X[1], Xc, Y[1]);
                break;
            }
            case SlabShape::kClosedWire:
            case SlabShape::kClosingEnd:
                tet(X[0], X[1], Xc, Y[0]);
                pyramid(Xc, X[1], Y[1], Yc, Y[0]);
                break;
            case SlabShape::kEntryTransition:
                tet(X[1], X[0], Y[1], Xc);
                break;
            case SlabShape::kEndGapSeam: {
                const int* W = l.w + axisRing_ * n1;
                const int c = MidNode(X[0], W[N]);
                tet(W[N], c, X[1], X[0]);
                tet(W[N], X[1], c, Xc);
                tet(Xc, X[1], Y[0], W[N]);
                pyramid(Y[1], Yc, Xc, X[1], Y[0]);
                break;
            }
            case SlabShape::kFiller:
                break;
        }
        return;
    }
    switch (shape) {
        case SlabShape::kEntry:
        case SlabShape::kClosedWire:
            pyramid(X[N - 1], Xc, Yc, Y[N - 1], X[N]);
            tet(Y[N - 1], Yc, Y[N], X[N]);
            break;
        case SlabShape::kEntryGapSeam: {
            const int* Z = l.z + axisRing_ * n1;
            const int c = MidNode(Z[0], Y[N]);
            pyramid(X[N - 1], Xc, Yc, Y[N - 1], X[N]);
            tet(Yc, Y[N - 1], X[N], Z[0]);
            tet(Z[0], c, Y[N - 1], Y[N]);
            tet(Z[0], Y[N - 1], c, Yc);
            break;
        }
        case SlabShape::kWire: {
            const int c = MidNode(Y[0], X[N]);
            pyramid(X[N - 1], Xc, Yc, Y[N - 1], c);
            tet(X[N], X[N - 1], Y[N - 1], c);
            tet(X[N], Y[N - 1], Yc, c);
            tet(X[N], Yc, Y[N - 1], Y[N]);
            break;
        }
        case SlabShape::kGap:
        case SlabShape::kEntryTransition:
            gapEnd();
            break;
        case SlabShape::kClosingTransition:
            tet(X[N], X[N - 1], Y[N - 1], Xc);
            break;
        case SlabShape::kEndGapSeam:
            pyramid(X[N - 1], Xc, Yc, Y[N - 1], Y[N]);
            break;
        case SlabShape::kClosingEnd:
            pyramid(Yc, Y[N - 1], X[N - 1], Xc, Y[N]);
            break;
        case SlabShape::kFiller:
            break;
    }
}

}  // namespace heater_internal
