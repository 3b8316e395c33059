// ConnectorOpeningRecord: one boundary point of a connector opening, where a pipe end meets
// the connector surface. The connector builders list an opening's records in order along it.
#pragma once

#include <cstdint>

struct ConnectorOpeningRecord {
    int32_t PointIndex = 0;  ///< the connector boundary point; its layer-0 node is index + base
    double Parameter = 0.0;  ///< curve parameter of the point along the opening (not read here)
};
