// The quality summary every volume road prints (volume, channels, runner): one line per cell
// kind, each naming its own measure and the value a regular cell of the kind has, and the
// warning for a mesh no analysis can use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "corvane/DataModel.h"

namespace molvex_volume {

/// The cells of one kind rated by the kind's measure (CSolidDataNewImplement::
/// CheckAspectRatio): larger is worse.
struct KindQuality {
    const char* kind = "";     ///< "tetrahedra", "pyramids", "prisms" or "hexahedra"
    const char* measure = "";  ///< what the numbers are
    double regular = 0;        ///< the measure of a regular cell of the kind
    size_t count = 0;
    size_t above100 = 0;
    float best = 0, median = 0, worstDecile = 0, worst = 0;
};

/// The kinds that have cells, in the order tetrahedra, pyramids, prisms, hexahedra.
struct QualitySummary {
    std::vector<KindQuality> kinds;
    /// The cells of every kind.
    size_t Count() const;
};

QualitySummary SummariseQuality(CSolidDataNew* solid);
/// The same over the cells of every solid of `solids`.
QualitySummary SummariseQuality(const std::vector<CSolidDataNew*>& solids);
/// One line per kind on standard output: "quality of the KIND (MEASURE, R regular, larger is
/// worse): best B  median M  worst decile from D  worst W" (nothing for no cells).
void PrintQuality(const QualitySummary& q);

/// One warning line on standard error, after the summary, when some kind makes the mesh
/// unusable for an analysis: more than 1 % of its cells above 100, or a worst above 10,000.
/// `what` names the input, `advice` ends the line. True when it warned.
bool WarnWhenUnusable(const QualitySummary& q, const char* job, const std::string& what,
                      const std::string& advice);

}  // namespace molvex_volume
