// The helical node layers of a heating coil: one stack of layers per part that follows the
// wire's helix, walked slab by slab along the coil's schedule.
#include <algorithm>
#include <cmath>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/CoilLayers.h"
#include "heater/internal/HeaterParts.h"

namespace heater_internal {

namespace {

// An entry whose node is made later.
constexpr int kNoNode = -1;

// The layers of one part under construction.
class PartLayers {
public:
    PartLayers(const CoilLayout& layout, CSolidDataNew& solid, const std::vector<double>& radii,
               bool toAxis)
        : c_(layout),
          solid_(solid),
          radii_(radii),
          rings_(static_cast<int>(radii.size())),
          n1_(layout.sectors + 1),
          toAxis_(toAxis) {}

    // Pushes the layers of every slab of the part onto the two lists.
    void Walk(const CoilSchedule& schedule, int part, std::vector<std::vector<int>>& tops,
              std::vector<std::vector<int>>& bottoms) {
        std::vector<int> previous, lastTop;
        for (const Slab& slab : schedule.slabs) {
            if (!CoilSchedule::Has(slab, part)) continue;
            std::vector<int> top = previous, bottom;
            if (slab.top.rule == LayerRule::kPrevious) {
                bottom = Make(slab, slab.bottom, top, lastTop, tops);
            } else if (slab.bottom.rule == LayerRule::kStartHelix) {
                top = Make(slab, slab.top, previous, lastTop, tops);
                bottom = Make(slab, slab.bottom, top, lastTop, tops);
            } else {
                MakeFlatPair(Height(slab.top), Height(slab.bottom), top, bottom);
            }
            if (slab.kind == SlabKind::kEnd) Corrections(tops.front(), bottom);
            tops.push_back(top);
            bottoms.push_back(bottom);
            lastTop = top;
            previous = bottom;
        }
    }

private:
    int Entry(int ring, int j) const { return ring * n1_ + j; }
    bool IsAxis(int ring) const { return toAxis_ && ring + 1 == rings_; }
    // The innermost ring that is not the axis, whose heights stand for the layer's.
    int HeightRing() const { return toAxis_ ? rings_ - 2 : rings_ - 1; }
    Vec3f At(int node) const { return (*solid_.m_VertexDataVector)[static_cast<size_t>(node)]; }
    Vec3f Ring(int ring, int j, double z) const {
        const double r = radii_[static_cast<size_t>(ring)];
        return {c_.origin.x + r * std::cos(j * c_.angleStep),
                c_.origin.y + r * std::sin(j * c_.angleStep), z};
    }
    Vec3f Axis(double z) const { return {c_.origin.x, c_.origin.y, z}; }
    int Add(const Vec3f& p) { return AppendNode(solid_, p); }

    double Height(const SlabLayer& layer) const {
        switch (layer.rule) {
            case LayerRule::kFlatAfter:
                return c_.zAfter[static_cast<size_t>(layer.index)];
            case LayerRule::kFlatBefore:
                return c_.zBefore[static_cast<size_t>(layer.index)];
            default:
                return c_.z0;
        }
    }

    // A flat layer at z: ring nodes at angles 0..N-1 with N closing the ring, one axis node.
    std::vector<int> Flat(double z) {
        std::vector<int> layer(static_cast<size_t>(rings_ * n1_));
        for (int ring = 0; ring < rings_; ++ring)
            for (int j = 0; j <= c_.sectors; ++j)
                layer[Entry(ring, j)] = IsAxis(ring)
                                            ? (j == 0 ? Add(Axis(z)) : layer[Entry(ring, 0)])
                                        : j == c_.sectors ? layer[Entry(ring, 0)]
                                                          : Add(Ring(ring, j, z));
        return layer;
    }

    // Two flat layers made together, entry by entry, the top layer's node first.
    void MakeFlatPair(double zTop, double zBottom, std::vector<int>& top,
                      std::vector<int>& bottom) {
        top.assign(static_cast<size_t>(rings_ * n1_), 0);
        bottom = top;
        for (int ring = 0; ring < rings_; ++ring)
            for (int j = 0; j <= c_.sectors; ++j) {
                const int g = Entry(ring, j);
                if (j == c_.sectors || (IsAxis(ring) && j > 0)) {
                    top[g] = top[Entry(ring, IsAxis(ring) ? j - 1 : 0)];
                    bottom[g] = bottom[Entry(ring, IsAxis(ring) ? j - 1 : 0)];
                } else {
                    top[g] = Add(IsAxis(ring) ? Axis(zTop) : Ring(ring, j, zTop));
                    bottom[g] = Add(IsAxis(ring) ? Axis(zBottom) : Ring(ring, j, zBottom));
                }
            }
    }

    // A helix starting at `first` (ring entries at angle 0 taken from there) and falling by
    // `lead` over one turn from height z; the axis entry is `axis`.
    std::vector<int> Helix(const std::vector<int>& first, int firstColumn, double z, double lead,
                           int axis) {
        std::vector<int> layer(static_cast<size_t>(rings_ * n1_));
        for (int ring = 0; ring < rings_; ++ring)
            for (int j = 0; j <= c_.sectors; ++j)
                layer[Entry(ring, j)] = IsAxis(ring) ? axis
                                        : j == 0     ? first[Entry(ring, firstColumn)]
                                                 : Add(Ring(ring, j, z - lead / c_.sectors * j));
        return layer;
    }

    // The previous layer lowered by `shift`, every ring entry a node of its own; the axis
    // entry a new node `axisDrop` below the previous one, or the previous one itself.
    std::vector<int> Shifted(const std::vector<int>& p, double shift, bool newAxis,
                             double axisDrop) {
        std::vector<int> layer(static_cast<size_t>(rings_ * n1_));
        for (int ring = 0; ring < rings_; ++ring)
            for (int j = 0; j <= c_.sectors; ++j) {
                const int g = Entry(ring, j);
                if (!IsAxis(ring))
                    layer[g] = Add(At(p[g]) - Vec3f(0.0, 0.0, shift));
                else if (j > 0)
                    layer[g] = layer[Entry(ring, 0)];
                else
                    layer[g] = newAxis ? Add(Axis(At(p[g]).z - axisDrop)) : p[g];
            }
        return layer;
    }

    // Gives the layer's axis entries one new node at height z; made after the ring nodes, so
    // that the layer's nodes are numbered in entry order. Nothing for a part without an axis.
    void SetNewAxis(std::vector<int>& layer, double z) {
        if (!toAxis_) return;
        const int node = Add(Axis(z));
        for (int j = 0; j <= c_.sectors; ++j) layer[Entry(rings_ - 1, j)] = node;
    }

    // The axis node of a layer, or -1 for a part without one.
    int AxisOf(const std::vector<int>& layer) const {
        return toAxis_ ? layer[Entry(rings_ - 1, 0)] : -1;
    }

    std::vector<int> Make(const Slab& slab, const SlabLayer& layer, const std::vector<int>& p,
                          const std::vector<int>& lastTop,
                          const std::vector<std::vector<int>>& tops) {
        const size_t zone = static_cast<size_t>(std::max(slab.zone, 0));
        const double lead = c_.leads[zone], w = c_.wireWidth;
        switch (layer.rule) {
            case LayerRule::kFlatStart:
            case LayerRule::kFlatAfter:
            case LayerRule::kFlatBefore:
                return Flat(Height(layer));
            case LayerRule::kStartHelix: {
                std::vector<int> h = Helix(p, 0, c_.z0, c_.leads[0], kNoNode);
                SetNewAxis(h, c_.z0 - w / 2.0);
                return h;
            }
            case LayerRule::kWire:
                return Shifted(p, w, true, lead);
            case LayerRule::kGap:
                return Shifted(p, lead - w, false, 0.0);
            case LayerRule::kClosed:
                return Shifted(p, lead, true, lead);
            case LayerRule::kTransition: {
                const double zq = At(lastTop[Entry(HeightRing(), c_.sectors)]).z;
                return Helix(lastTop, c_.sectors, zq, c_.leads[zone + 1], AxisOf(p));
            }
            case LayerRule::kEnd: {
                const double ze = At(p[Entry(HeightRing(), c_.sectors)]).z;
                std::vector<int> e(static_cast<size_t>(rings_ * n1_));
                for (int ring = 0; ring < rings_; ++ring)
                    for (int j = 0; j <= c_.sectors; ++j)
                        e[Entry(ring, j)] = IsAxis(ring)      ? kNoNode
                                            : j == 0          ? p[Entry(ring, c_.sectors)]
                                            : j == c_.sectors ? e[Entry(ring, 0)]
                                                              : Add(Ring(ring, j, ze));
                SetNewAxis(e, ze);
                return e;
            }
            case LayerRule::kCoilStart:
                return tops.front();
            case LayerRule::kPrevious:
                break;
        }
        return p;
    }

    // The winding's ends pulled to the line's ends: the start layer when the coil is centred,
    // the end layer whenever it fits.
    void Corrections(const std::vector<int>& start, const std::vector<int>& end) {
        std::vector<Vec3f>& nodes = *solid_.m_VertexDataVector;
        if (c_.centred)
            for (int node : start) nodes[static_cast<size_t>(node)].z = c_.origin.z;
        if (c_.fits)
            for (int node : end) nodes[static_cast<size_t>(node)].z = c_.origin.z - c_.lineLength;
    }

    const CoilLayout& c_;
    CSolidDataNew& solid_;
    const std::vector<double>& radii_;
    const int rings_;
    const int n1_;
    const bool toAxis_;
};

// Pointers to the layers, for the fusion to renumber them in place.
std::vector<int*> Pointers(std::vector<std::vector<int>>& layers) {
    std::vector<int*> pointers;
    for (std::vector<int>& layer : layers) pointers.push_back(layer.data());
    return pointers;
}

}  // namespace

void BuildCoilNodeLayers(HeatCoilMeshGUI& tool, CSolidDataNew* const parts[3],
                         const CoilLayout& layout, const CoilSchedule& schedule,
                         CoilLayers& layers) {
#pragma omp parallel for schedule(static)
    for (int p = 0; p < 3; ++p) {
        PartLayers(layout, *parts[p], layout.radii[p], p == 0)
            .Walk(schedule, p, layers.tops[p], layers.bottoms[p]);
        // The helix leaves entry N of one turn and entry 0 of the next on one spot, and a
        // single before-slab ends on the start layer: fuse them.
        const int size = (layout.sectors + 1) * static_cast<int>(layout.radii[p].size());
        tool.CleanRepetitionVertex(parts[p], size, Pointers(layers.tops[p]),
                                   Pointers(layers.bottoms[p]));
    }
}

}  // namespace heater_internal
