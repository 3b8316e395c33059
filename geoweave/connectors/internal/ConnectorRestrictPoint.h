// ConnectorRestrictPoint: a point that a connector mesh must carry as a node on a boundary
// edge, with where it lies on that edge and face.
#pragma once

#include <cstdint>

struct ConnectorRestrictPoint {
    double Point[3] = {0.0, 0.0, 0.0};  ///< x, y, z on the connector's free boundary (mm)
    double EdgeParam = 0.0;             ///< parameter of the point on its boundary edge
    double FaceUV[2] = {0.0, 0.0};      ///< the edge's p-curve on its face at EdgeParam
    int32_t EdgeNumber = 0;             ///< 1-based position of the edge among the face's edges
    int32_t FaceNumber = 0;             ///< 1-based position of the face in the connector shape
    int32_t State = -1;                 ///< 1 placed on an edge, -1 not
};
