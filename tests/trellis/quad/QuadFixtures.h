// Small quad surfaces built in code through BuildMesh, as the host builds them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "trellis/QUSurface.h"

namespace quadtest {

struct Domain {
    std::vector<Vec3f> points;
    std::vector<std::vector<int>> triangles;  // node numbers from 0 (shifted to 1 for BuildMesh)
    std::vector<std::vector<int>> quadrangles;
    int code = -1;
};

/// The host's arrays for a set of domains, kept alive while BuildMesh reads them.
struct HostArrays {
    std::vector<int> nodeCounts, triCounts, quadCounts;
    std::vector<std::vector<double*>> coordRows;
    std::vector<std::vector<std::vector<double>>> coords;
    std::vector<std::vector<std::vector<int>>> tris, quads;
    std::vector<std::vector<int*>> triRows, quadRows;
    std::vector<double**> coordPtrs;
    std::vector<int**> triPtrs, quadPtrs;
    CArray<int> codes;

    explicit HostArrays(const std::vector<Domain>& domains) {
        const size_t n = domains.size();
        coords.resize(n), tris.resize(n), quads.resize(n);
        coordRows.resize(n), triRows.resize(n), quadRows.resize(n);
        for (size_t d = 0; d < n; ++d) {
            const Domain& dom = domains[d];
            for (const Vec3f& p : dom.points) coords[d].push_back({p.x, p.y, p.z});
            for (auto t : dom.triangles) {
                for (int& k : t) ++k;
                tris[d].push_back(t);
            }
            for (auto q : dom.quadrangles) {
                for (int& k : q) ++k;
                quads[d].push_back(q);
            }
            for (auto& c : coords[d]) coordRows[d].push_back(c.data());
            for (auto& t : tris[d]) triRows[d].push_back(t.data());
            for (auto& q : quads[d]) quadRows[d].push_back(q.data());
            nodeCounts.push_back(static_cast<int>(dom.points.size()));
            triCounts.push_back(static_cast<int>(dom.triangles.size()));
            quadCounts.push_back(static_cast<int>(dom.quadrangles.size()));
            codes.Add(dom.code);
        }
        for (size_t d = 0; d < n; ++d) {
            coordPtrs.push_back(coordRows[d].data());
            triPtrs.push_back(triRows[d].data());
            quadPtrs.push_back(quadRows[d].data());
        }
    }
    CQUSurface* Build() {
        return CQUSurface::BuildMesh(static_cast<int>(nodeCounts.size()) - 1, nodeCounts.data(),
                                     coordPtrs.data(), triCounts.data(), triPtrs.data(),
                                     quadCounts.data(), quadPtrs.data(), codes);
    }
};

inline std::unique_ptr<CQUSurface> Build(const std::vector<Domain>& domains) {
    HostArrays arrays(domains);
    return std::unique_ptr<CQUSurface>(arrays.Build());
}

/// A unit cube at `origin` (scaled by `size`), quadrangles counter-clockwise seen from outside.
inline Domain Cube(Vec3f origin = Vec3f(), double size = 1.0, int code = -1) {
    Domain d;
    for (int z = 0; z < 2; ++z)
        for (Vec3f p : {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0)})
            d.points.push_back(origin + (p + Vec3f(0, 0, z)) * size);
    d.quadrangles = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                     {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    d.code = code;
    return d;
}

/// The cube with every face turned inward.
inline Domain InwardCube() {
    Domain d = Cube();
    for (auto& q : d.quadrangles) std::reverse(q.begin(), q.end());
    return d;
}

/// A tetrahedron, triangles counter-clockwise seen from outside.
inline Domain Tetrahedron() {
    Domain d;
    d.points = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1)};
    d.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    return d;
}

/// Two triangles forming the unit square in the xy plane, both counter-clockwise from +z,
/// sharing the diagonal 0-2.
inline Domain SquareOfTwoTriangles() {
    Domain d;
    d.points = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0)};
    d.triangles = {{0, 1, 2}, {0, 2, 3}};
    return d;
}

/// One face per row of `points` (3 or 4 corners) and nothing else.
inline Domain OneFace(const std::vector<Vec3f>& points) {
    Domain d;
    d.points = points;
    std::vector<int> face;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) face.push_back(i);
    (points.size() == 3 ? d.triangles : d.quadrangles).push_back(face);
    return d;
}

/// The validity checker, with the broken invariant in the failure message.
inline ::testing::AssertionResult Valid(const CQUSurface& s) {
    std::string why;
    if (s.IsValid(&why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

}  // namespace quadtest
