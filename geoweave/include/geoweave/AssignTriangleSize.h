// AssignTriangleSize: a local element size the model asks of the surface mesher, either over
// one CAD face or one CAD edge of an object, or near one point of it.
// AssignTriangleSizeEx is the host's extended size request of the exported interface.
//
// A face or edge is named by its position, counted from 1, in the object's map of faces or of
// edges. A record is a point record when FaceIndex and EdgeIndex are both -1. Sizes and
// points are in millimetres.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct AssignTriangleSize {
    bool Selected = false;     ///< set on point records by SetPtSelected
    int32_t ObjectIndex = -1;  ///< position of the object in the caller's object array
    int32_t FaceIndex = -1;    ///< face number, -1 for an edge or point record
    int32_t EdgeIndex = -1;    ///< edge number, -1 for a face or point record
    double Size = 0.0;         ///< requested element size
    double SizeParam = 0.0;    ///< second value given with the size
    /// \name Point part (zero on face and edge records)
    double Point[3] = {0, 0, 0};
    double PointParams[3] = {0, 0, 0};  ///< 0, then the point's two face parameters
    /// Face and edge records: 0, 0, 0, -1; point records: 0, host reference, object, 2.
    int32_t HostRefs[4] = {0, 0, 0, -1};
    bool Flag = false;
    double Value = 0.0;
    int32_t Spare = 0;       ///< not stored in the meshing-parameter file
    bool SpareFlag = false;  ///< not stored in the meshing-parameter file
    double SizeCopy = 0.0;   ///< point records: the requested size; not stored in the file

    bool IsPointRecord() const { return FaceIndex == -1 && EdgeIndex == -1; }
};

/// Sizes attached to shapes in space, in host units: four lists of constraints, each entry
/// the size followed by the shape (point: x, y, z; sphere: radius, centre; hexahedron: eight
/// corners; cylinder: radius and two points).
struct SizeConstraintSet {
    int32_t Mode = 1;
    double Value = -1.0;
    std::vector<std::array<double, 4>> PointSizeConstraint;
    std::vector<std::array<double, 5>> SphereSizeConstraint;
    std::vector<std::array<double, 25>> HexahedronSizeConstraint;
    std::vector<std::array<double, 8>> CylinderSizeConstraint;
};

/// The host's extended size request: the fields of AssignTriangleSize with a vertex number and
/// a face size factor after the indices, followed by a constraint set.
struct AssignTriangleSizeEx {
    bool Selected = false;
    int32_t ObjectIndex = -1;
    int32_t FaceIndex = -1;
    int32_t EdgeIndex = -1;
    int32_t VertexIndex = -1;
    double FaceSizeFactor = 0.3;
    /// \name As in AssignTriangleSize
    double Size = 0.0;
    double SizeParam = 0.0;
    double Point[3] = {0, 0, 0};
    double PointParams[3] = {0, 0, 0};
    int32_t HostRefs[4] = {0, 0, 0, -1};
    bool Flag = false;
    double Value = 0.0;
    int32_t Spare = 0;
    bool SpareFlag = false;
    double SizeCopy = 0.0;
    /// \name Constraints
    SizeConstraintSet Constraints;
};
