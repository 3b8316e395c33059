// Faces whose meshing stopped at a work bound in the surface-meshing requests, kept for the
// host to name them to its user: each face's refinement and improvement spend at most a work
// bound from the face's size, so that no damaged face holds a request for hours.
#pragma once

#include <string>
#include <vector>

/// One face that reached a work bound.
struct FaceWorkBound {
    int object = 0;        ///< the object's index in the request (0-based, object order)
    int face = 0;          ///< the face's number on its body as loaded (1-based)
    bool leftOut = false;  ///< no triangles: its refinement could not finish
    std::string what;      ///< which bound, as the mesher said it ("its improvement reached ...")
};

/// The faces reported since the last ClearFaceWorkBounds, in the order the requests told
/// their bodies. Safe to call while no request runs.
std::vector<FaceWorkBound> FaceWorkBounds();
/// Forgets them (the host calls it before a request).
void ClearFaceWorkBounds();
