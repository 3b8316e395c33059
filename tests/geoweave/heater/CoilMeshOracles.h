// Oracles for a built heating coil: each part solid valid, the heater's and sleeve's nodes all
// used, and the parts combined into one mesh whose skin is exactly the element's outside.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../../common/VolumeMeshCheck.h"
#include "HeaterFixture.h"

namespace heaterfix {

/// Volume of a regular N-gon prism of circumradius r per unit length: (N/2) r^2 sin(2pi/N).
inline double PolygonArea(int n, double r) { return n / 2.0 * r * r * std::sin(2.0 * M_PI / n); }
/// Side area of that prism per unit length.
inline double PolygonSide(int n, double r) { return n * 2.0 * r * std::sin(M_PI / n); }

/// The outside of an element: the polygonal cylinder of radius r3 over `winding`, and the
/// core's of radius r1 over the rest of the line (zero for a winding over the whole line).
struct Envelope {
    int n;
    double r1, r3, lineLength, winding;
    double Volume() const {
        return PolygonArea(n, r3) * winding + PolygonArea(n, r1) * (lineLength - winding);
    }
    double Skin() const {
        return PolygonSide(n, r3) * winding + PolygonSide(n, r1) * (lineLength - winding) +
               2.0 * PolygonArea(n, r3);
    }
};

/// The area of face f, fanned from its first node (the element's outside is flat-faced).
inline double FaceArea(const std::vector<Vec3f>& p, const std::vector<int>& f) {
    double area = 0.0;
    const Vec3f a = p[static_cast<size_t>(f[0])];
    for (size_t j = 1; j + 1 < f.size(); ++j)
        area +=
            (p[static_cast<size_t>(f[j])] - a).cross(p[static_cast<size_t>(f[j + 1])] - a).length();
    return area / 2.0;
}

/// The free faces of a checked mesh, less its hanging quadrangles: a free quadrangle whose
/// four nodes two free triangles cover (split along a diagonal) is matched by them.
struct Skin {
    double area = 0.0;
    int hanging = 0;
    Skin(const CSolidDataNew* s, const volumecheck::Result& r) {
        std::map<std::vector<int>, int> triangles;
        for (const std::vector<int>& f : r.freeFaces)
            if (f.size() == 3) {
                std::vector<int> key = f;
                std::sort(key.begin(), key.end());
                ++triangles[key];
            }
        const auto take = [&](int a, int b, int c) {
            std::vector<int> key{a, b, c};
            std::sort(key.begin(), key.end());
            const auto it = triangles.find(key);
            return it != triangles.end() && it->second > 0 ? &it->second : nullptr;
        };
        const std::vector<Vec3f>& p = *s->m_VertexDataVector;
        double covered = 0.0;
        for (const std::vector<int>& f : r.freeFaces) {
            area += FaceArea(p, f);
            if (f.size() != 4) continue;
            for (int d = 0; d < 2; ++d) {
                int* t0 = take(f[d], f[d + 1], f[d + 2]);
                int* t1 = take(f[d + 2], f[(d + 3) % 4], f[d]);
                if (!t0 || !t1) continue;
                --*t0;
                --*t1;
                ++hanging;
                covered += 2.0 * FaceArea(p, f);
                break;
            }
        }
        area -= covered;
    }
};

/// Whether every node below the used count is a corner of some cell.
inline bool EveryNodeUsed(const CSolidDataNew* s) {
    std::vector<bool> used(static_cast<size_t>(s->m_VertexDataVectorCount), false);
    const auto mark = [&](const auto* cells, int count) {
        for (int i = 0; i < count; ++i) {
            const auto& c = (*cells)[static_cast<size_t>(i)];
            for (int j = 0; j < c.GetNodeCount(); ++j)
                used[static_cast<size_t>(c.GetNodeIndices()[j])] = true;
        }
    };
    mark(s->m_HexahedralDataVector, s->m_HexahedralCount);
    mark(s->m_PrismDataVector, s->m_PrismCount);
    mark(s->m_PyramidDataVector, s->m_PyramidCount);
    mark(s->m_TetrahedralDataVector, s->m_TetrahedralCount);
    for (bool u : used)
        if (!u) return false;
    return true;
}

/// Checks the four solids of a built coil (see the file comment); `what` names the case.
/// `hanging` is the number of hanging quadrangles the combined mesh should have.
inline void ExpectSoundCoil(CArray<CSolidDataNew*>& solids, const Envelope& e,
                            const std::string& what, int hanging = 0) {
    HeatCoilMeshGUI tool;
    double volume = 0.0;
    for (int i = 0; i < 4; ++i) {
        const volumecheck::Result r = volumecheck::Check(solids[i]);
        // Solid 3's start wedge touches itself along its thin edge, where the wire starts
        // between the two: closed only together with the heater (below).
        const bool touching = i == 3 && r.fault.rfind("the free faces are not closed", 0) == 0;
        EXPECT_TRUE(r.ok() || touching) << what << ", solid " << i << ": " << r.fault;
        if (i < 2) volume += r.volume;
    }
    EXPECT_TRUE(EveryNodeUsed(solids[2])) << what << ": heater";
    EXPECT_TRUE(EveryNodeUsed(solids[3])) << what << ": solid 3";
    CSolidDataNew* coilPart = nullptr;
    for (int i : {2, 3}) tool.CombineTwoSolid(coilPart, solids[i]);
    Solid coil(coilPart);
    const volumecheck::Result rc = volumecheck::Check(coilPart);
    EXPECT_TRUE(rc.ok()) << what << ", coil part: " << rc.fault;
    volume += rc.volume;
    EXPECT_NEAR(volume, e.Volume(), 1e-9 * e.Volume()) << what;

    CSolidDataNew* all = nullptr;
    for (int i = 0; i < 4; ++i) tool.CombineTwoSolid(all, solids[i]);
    Solid combined(all);
    const volumecheck::Result r = volumecheck::Check(all);
    // A hanging quadrangle's edges lie in more than two free faces.
    EXPECT_TRUE(r.ok() || hanging > 0) << what << ", combined: " << r.fault;
    const Skin skin(all, r);
    EXPECT_EQ(skin.hanging, hanging) << what;
    // Any other inner free face (a face matched by nothing, or a pair of them) adds to the skin.
    EXPECT_NEAR(skin.area, e.Skin(), 1e-9 * e.Skin()) << what << ", combined skin";
}

}  // namespace heaterfix
