// The CAD-surface mesher's parameters by name.
#pragma once

#include <string>

namespace lattix::facetor {

enum class SizeMode { None, Global, Local };

struct FacetorParameters {
    double globalSize = 0.02;  // absolute, or relative to the box diagonal
    bool globalSizeRelative = true;
    double sizeMin = 0.0;  // <= 0: none
    double gradation = 1.3;
    SizeMode physicalMode = SizeMode::Global;
    SizeMode geometricMode = SizeMode::None;
    double chordalError = 0.01;    // relative to the radius of curvature
    double angleSurface = 8.0;     // degrees
    double angleCurve = 8.0;       // degrees
    double geometricMin = 0.0;     // smallest size the geometric criteria may ask for
    bool removeTinyEdges = false;  // edges far below the smallest size become one vertex
    int maxThreads = 1;
    bool quadDominant = false;  // "element" "q1.0": pairs of triangles merged into quadrangles
    int verbose = 0;
};

/// Sets the parameter called name from its text. On failure returns false and explains why
/// in *error; *unknown tells an unknown name from a bad value.
bool setFacetorParameter(FacetorParameters& parameters, const std::string& name,
                         const std::string& value, std::string* error, bool* unknown);

}  // namespace lattix::facetor
