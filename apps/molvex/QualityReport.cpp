#include "QualityReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "trellis/SolidDataNewImplement.h"

namespace molvex_volume {

namespace {

// Past either bound a flow or warp analysis on the mesh is not to be trusted: cells that flat
// make its matrices nearly singular.
constexpr double kUnusableShare = 0.01;  // of the cells above a ratio of 100
constexpr double kUnusableWorst = 1e4;

constexpr int kKinds = 4;
constexpr const char* kKindNames[kKinds] = {"tetrahedra", "pyramids", "prisms", "hexahedra"};
constexpr const char* kMeasures[kKinds] = {
    "circumscribed diameter / inscribed radius",
    "the worst circumscribed diameter / inscribed radius of its four corner tetrahedra",
    "the worse aspect ratio of its two triangles", "the worst aspect ratio of its six faces"};

// The cells of each kind of one solid, in the order of the quality map.
size_t CellsOfKind(const CSolidDataNew& solid, int kind) {
    const auto size = [](const auto* cells) { return cells ? cells->size() : size_t{0}; };
    if (kind == 0) return size(solid.m_TetrahedralDataVector);
    if (kind == 1) return size(solid.m_PyramidDataVector);
    if (kind == 2) return size(solid.m_PrismDataVector);
    return size(solid.m_HexahedralDataVector);
}

// The measure of a regular cell of each kind, by the same functions that rate the cells, so
// that the line can never name another value than they give. Either corner order is tried:
// the tetrahedral measure rates a cell turned inside out as the worst there is.
double RegularValue(int kind) {
    CSolidDataNewImplement tool;
    const double r = 1 / std::sqrt(2.0);
    switch (kind) {
        case 0: {
            const Vec3f a(1, 0, -r), b(-1, 0, -r), c(0, 1, r), d(0, -1, r);
            return std::min(tool.CheckTETquality(a, b, c, d), tool.CheckTETquality(b, a, c, d));
        }
        case 1: {
            Vec3f p[5] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {0, 0, std::sqrt(2.0)}};
            const double one = tool.CheckPyramid(p);
            std::swap(p[1], p[3]);
            return std::min(one, tool.CheckPyramid(p));
        }
        case 2: {
            const double h = std::sqrt(3.0) / 2;
            Vec3f p[6] = {{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, {0, 0, 1}, {1, 0, 1}, {0.5, h, 1}};
            return tool.CheckPrisrn(p);
        }
        default: {
            Vec3f p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
            return tool.ChechHEXquality(p);
        }
    }
}

// The summary of one kind's ratios (sorted here).
KindQuality Summarise(int kind, std::vector<float>& ratios) {
    KindQuality q;
    q.kind = kKindNames[kind];
    q.measure = kMeasures[kind];
    q.regular = RegularValue(kind);
    q.count = ratios.size();
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&](double f) { return ratios[static_cast<size_t>(f * double(q.count - 1))]; };
    q.best = ratios.front();
    q.median = at(0.5);
    q.worstDecile = at(0.9);
    q.worst = ratios.back();
    q.above100 =
        static_cast<size_t>(ratios.end() - std::upper_bound(ratios.begin(), ratios.end(), 100.0f));
    return q;
}

}  // namespace

size_t QualitySummary::Count() const {
    size_t n = 0;
    for (const KindQuality& k : kinds) n += k.count;
    return n;
}

QualitySummary SummariseQuality(CSolidDataNew* solid) {
    return SummariseQuality(std::vector<CSolidDataNew*>{solid});
}

QualitySummary SummariseQuality(const std::vector<CSolidDataNew*>& solids) {
    std::vector<float> ratios[kKinds];
    CSolidDataNewImplement tool;
    for (CSolidDataNew* solid : solids) {
        std::unique_ptr<float[]> map(tool.CheckAspectRatio(solid));
        if (!map) continue;
        // The map lists the kinds one after the other.
        const float* at = map.get();
        for (int kind = 0; kind < kKinds; ++kind) {
            const size_t n = CellsOfKind(*solid, kind);
            ratios[kind].insert(ratios[kind].end(), at, at + n);
            at += n;
        }
    }
    QualitySummary q;
    for (int kind = 0; kind < kKinds; ++kind)
        if (!ratios[kind].empty()) q.kinds.push_back(Summarise(kind, ratios[kind]));
    return q;
}

void PrintQuality(const QualitySummary& q) {
    for (const KindQuality& k : q.kinds)
        std::printf(
            "quality of the %s (%s, %.3f regular, larger is worse): best %.3f  median %.3f  "
            "worst decile from %.3f  worst %.3f\n",
            k.kind, k.measure, k.regular, k.best, k.median, k.worstDecile, k.worst);
}

bool WarnWhenUnusable(const QualitySummary& q, const char* job, const std::string& what,
                      const std::string& advice) {
    for (const KindQuality& k : q.kinds) {
        const double share = double(k.above100) / double(k.count);
        if (!(share > kUnusableShare) && !(k.worst > kUnusableWorst)) continue;
        std::fflush(stdout);
        std::fprintf(stderr,
                     "molvex %s: warning: %s: the mesh is unusable for an analysis (%.1f%% of the "
                     "%s above 100, worst %.3g); %s\n",
                     job, what.c_str(), 100.0 * share, k.kind, k.worst, advice.c_str());
        return true;
    }
    return false;
}

}  // namespace molvex_volume
