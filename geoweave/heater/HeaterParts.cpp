// The heating-element builders' shared storage, argument checks and placement.
#include "heater/internal/HeaterParts.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "geoweave/HeatCoilMeshGUI.h"
#include "trellis/Progress.h"

namespace heater_internal {

namespace {

// Replaces the vector by a new one of kStorageStep default entries.
template <class T>
void Renew(std::vector<T>*& v) {
    // Deleting null does nothing, so a solid that lacks a vector gets one here too. The pointer
    // comes by reference, which is how the solid's own member ends up on the new vector.
    delete v;
    v = new std::vector<T>(kStorageStep);
}

// Cuts the vector to the used count when it is longer.
template <class T>
void Cut(std::vector<T>* v, int32_t count) {
    if (v && v->size() > static_cast<size_t>(count)) v->resize(static_cast<size_t>(count));
}

// The distance of p from the line through `origin` along the unit `axis`.
double DistanceFromLine(const Vec3f& p, const Vec3f& origin, const Vec3f& axis) {
    // Taking away the part of d along the axis leaves the part across it, which is right only for
    // a unit axis. With d = (3, 4, 5) and the z axis, (3, 4, 0) is left and the distance is 5.
    const Vec3f d = p - origin;
    return (d - axis * d.dot(axis)).length();
}

}  // namespace

// Afterwards the vectors have entries but the counts are zero: a vector's size is room, and only
// the count says how many entries are in use. The domain code is left as it was.
void MakeFresh(CSolidDataNew& solid) {
    Renew(solid.m_VertexDataVector);
    Renew(solid.m_HexahedralDataVector);
    Renew(solid.m_PrismDataVector);
    Renew(solid.m_TetrahedralDataVector);
    Renew(solid.m_PyramidDataVector);
    solid.m_VertexDataVectorCount = 0;
    solid.m_HexahedralCount = 0;
    solid.m_PrismCount = 0;
    solid.m_TetrahedralCount = 0;
    solid.m_PyramidCount = 0;
}

// The kind matters only from index 3 on, where kind 2 gives 2 and kind 3 gives 4.
int PartDomainCode(int kind, int index) {
    switch (index) {
        case 0:
            return -1;
        case 1:
            return 0;
        case 2:
            return 201;
        default:
            return kind == 2 ? 2 : kind == 3 ? 4 : 0;
    }
}

// Returns the first fault as text, or an empty string when the array can be built into. Kind 1
// needs three solids, any other kind four.
std::string FreshArrayFault(const CArray<CSolidDataNew*>& solids, int kind) {
    const int parts = kind == 1 ? 3 : 4;
    std::ostringstream why;
    if (solids.GetSize() != parts) {
        why << "the array holds " << solids.GetSize() << " solids, not the " << parts << " of kind "
            << kind;
        return why.str();
    }
    // A solid listed twice would receive two parts, and the tube builder fills its parts in
    // parallel without a lock on the solid.
    std::set<const CSolidDataNew*> seen;
    for (int i = 0; i < parts; ++i) {
        const CSolidDataNew* s = solids[i];
        if (!s)
            why << "solid " << i << " is null";
        else if (!seen.insert(s).second)
            why << "solid " << i << " repeats an earlier one";
        else if (s->m_DomainCode != PartDomainCode(kind, i))
            why << "solid " << i << " has domain code " << s->m_DomainCode << ", not "
                << PartDomainCode(kind, i);
        else if (s->m_VertexDataVectorCount || s->m_HexahedralCount || s->m_PrismCount ||
                 s->m_TetrahedralCount || s->m_PyramidCount)
            why << "solid " << i << " is not empty";
        else if (!s->m_VertexDataVector || !s->m_HexahedralDataVector || !s->m_PrismDataVector ||
                 !s->m_TetrahedralDataVector || !s->m_PyramidDataVector)
            why << "solid " << i << " lacks a node or cell vector";
        if (!why.str().empty()) return why.str();
    }
    return "";
}

// The node vector must exist. Callers keep the returned index, which stays valid when the vector
// grows, while a reference into it would not.
int AppendNode(CSolidDataNew& solid, const Vec3f& point) {
    std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    const int index = solid.m_VertexDataVectorCount;
    // After a cut to the used count the index equals the size, so room has to be made before the
    // write.
    if (static_cast<size_t>(index) >= nodes.size()) nodes.resize(nodes.size() + kStorageStep);
    nodes[static_cast<size_t>(index)] = point;
    // Growing again once the last entry is filled leaves a spare entry behind the used ones.
    if (static_cast<size_t>(++solid.m_VertexDataVectorCount) >= nodes.size())
        nodes.resize(nodes.size() + kStorageStep);
    return index;
}

// Drops the unused room once a solid is filled. CleanRepetitionVertexForSolidData refuses a solid
// whose vector lengths differ from its counts.
void CutToCounts(CSolidDataNew& solid) {
    Cut(solid.m_VertexDataVector, solid.m_VertexDataVectorCount);
    Cut(solid.m_HexahedralDataVector, solid.m_HexahedralCount);
    Cut(solid.m_PrismDataVector, solid.m_PrismCount);
    Cut(solid.m_TetrahedralDataVector, solid.m_TetrahedralCount);
    Cut(solid.m_PyramidDataVector, solid.m_PyramidCount);
}

// The first and last radii are the bounds themselves, whatever the fractions there say, so
// adjoining parts get exactly the same radius at their common surface. Fractions 1, 2/3, 1/3, 0
// between 5 and 2 give 5, 4, 3, 2.
std::vector<double> RadiiList(const std::vector<double>& fractions, double outer, double inner) {
    std::vector<double> radii(fractions.size());
    for (size_t i = 0; i < fractions.size(); ++i)
        radii[i] = i + 1 == fractions.size() ? inner
                   : i == 0                  ? outer
                                             : inner + (outer - inner) * fractions[i];
    return radii;
}

std::string ElementFault(int ringDivision, const std::vector<double>* fractions[3],
                         const char* const fractionNames[3], const double radii[3],
                         double lineLength, const Vec3f& axis, const Vec3f& origin,
                         const Vec3f& angleReference) {
    std::ostringstream why;
    // Fewer than three sectors make flat cells.
    if (ringDivision < 3) why << "ring division " << ringDivision << " is below 3";
    for (int p = 0; p < 3 && why.str().empty(); ++p)
        if (fractions[p]->size() < 2)
            why << fractionNames[p] << " has " << fractions[p]->size() << " entries, fewer than 2";
    if (!why.str().empty()) return why.str();
    const double r1 = radii[0], r2 = radii[1], r3 = radii[2];
    // Comparisons written as !(a > b) also refuse NaN, which a plain a <= b would let through.
    if (!(r1 > 0.0))
        why << "inner radius " << r1 << " is not positive";
    else if (!(r2 > r1))
        why << "outer radius " << r2 << " is not above the inner radius " << r1;
    else if (!(r3 > r2))
        why << "heater radius " << r3 << " is not above the outer radius " << r2;
    if (!why.str().empty()) return why.str();
    const double bounds[3][2] = {{r1, 0.0}, {r2, r1}, {r3, r2}};
    // The test runs on the finished radii, since equal or rising neighbours would give flat or
    // inverted cells. Between radii 6 and 3, fractions 1, 1.2, 0 give 6, 6.6, 3 and are refused at
    // entry 1.
    for (int p = 0; p < 3; ++p) {
        const std::vector<double> list = RadiiList(*fractions[p], bounds[p][0], bounds[p][1]);
        for (size_t i = 1; i < list.size(); ++i)
            if (!(list[i] < list[i - 1])) {
                why << fractionNames[p] << " entry " << i << " (" << (*fractions[p])[i]
                    << ") does not give a radius strictly between its neighbours";
                return why.str();
            }
    }
    if (!(lineLength > 0.0) || !std::isfinite(lineLength))
        why << "line length " << lineLength << " is not positive";
    else if (!(axis.length() > 0.0) || !std::isfinite(axis.length()))
        why << "axis (" << axis.x << ", " << axis.y << ", " << axis.z << ") has no direction";
    else {
        // DistanceFromLine needs a unit axis, and the length test above has ruled out a zero one.
        // A reference on the line would leave PlaceSolids no direction across the axis to turn
        // towards.
        Vec3f unit = axis;
        unit.normalize();
        if (!(DistanceFromLine(angleReference, origin, unit) >= 1e-6))
            why << "angle reference (" << angleReference.x << ", " << angleReference.y << ", "
                << angleReference.z << ") lies on the axis line";
    }
    return why.str();
}

void LogRefusal(const char* name, const std::string& what) {
    WriteLogToFCPFromView(CString(name) + L": " + CString(what.c_str()));
}

// Expects solids built from the origin along -z, a unit axis and a reference off the axis line.
// Both rotations go through the origin, so the start point stays put.
void PlaceSolids(HeatCoilMeshGUI& tool, CArray<CSolidDataNew*>& solids, const Vec3f& axis,
                 const Vec3f& origin, const Vec3f& angleReference) {
    // 1. Local -z onto the axis. The angle comes from atan2 of the cross and dot products,
    //    which stays exact for axes close to +-z where an arc cosine loses its digits.
    const Vec3f down(0.0, 0.0, -1.0);
    // For a unit axis the cross product's length is the sine of the turn. Axis (1, 0, 0) gives
    // turn axis (0, -1, 0), sine 1, cosine 0 and a quarter turn.
    Vec3f turnAxis = down.cross(axis);
    const double sine = turnAxis.normalize();
    const double cosine = down.dot(axis);
    double turn = std::atan2(sine, cosine);
    // Along the z axis the cross product vanishes and gives no direction to turn about: an axis
    // along -z needs no turn, one along +z a half turn about x.
    if (sine < 1e-12) turnAxis = cosine > 0.0 ? axis : Vec3f(1.0, 0.0, 0.0);
    if (sine < 1e-12) turn = cosine > 0.0 ? 0.0 : M_PI;

    // 2. About the axis: the turned +x towards the angle reference, both taken across the
    //    axis, so that a reference off the plane of the start ring still sets the angle.
    double first[4][4];
    tool.GetRotateMatricesByArbitraryAxis(origin, turnAxis, turn, first);
    const auto across = [&](Vec3f v) {
        v -= axis * v.dot(axis);
        v.normalize();
        return v;
    };
    // The rotation acts on points, so +x is turned as a point next to the origin and the origin
    // taken off again.
    const Vec3f u =
        across(tool.RotateVertexByArbitraryAxis(origin + Vec3f(1, 0, 0), first) - origin);
    const Vec3f v = across(angleReference - origin);
    // The signed angle from u to v about the axis. In the (1, 0, 0) case above, u is (0, 0, 1); a
    // reference towards +y gives sine -1, cosine 0 and a spin of minus a quarter turn.
    const double spin = std::atan2(u.cross(v).dot(axis), u.dot(v));

    double matrix[4][4];
    // The spin was measured on the already turned +x, so it comes second in the lists. One matrix
    // for all solids keeps their common surfaces together.
    tool.GetMultiRotateMatricesByArbitraryAxis(origin, {turnAxis, axis}, {turn, spin}, matrix);
    for (int i = 0; i < solids.GetSize(); ++i)
        tool.SolidVertexRotateByArbitraryAxis(matrix, solids[i]);
}

}  // namespace heater_internal
