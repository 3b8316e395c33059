// Shared pieces of the PG2 file tests: the hand-written golden files, the small surfaces they
// were written from, and a runner line through one corner of the part.
#pragma once

#include <string>

#include "IoTestSupport.h"
#include "common/SurfaceFixtures.h"
#include "common/TestData.h"
#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"

namespace pg2test {

/// A golden file of tests/data/pg2, as bytes.
inline std::string Golden(const std::string& name) {
    return iotest::ReadBytes(testdata::Folder() + "/pg2/" + name);
}

/// A triangle and a quadrangle on four nodes of the z = 0 plane, in millimetres.
inline fixtures::SurfacePtr TriangleAndQuad() {
    return fixtures::MakeSurface({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}},
                                 {{1, 3, 2, 0}, {0, 1, 2}});
}

/// Two triangles on five nodes, nodes 1 and 3 at one position.
inline fixtures::SurfacePtr SplitSquare() {
    return fixtures::MakeSurface({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}},
                                 {{0, 1, 2}, {3, 4, 2}});
}

/// Two triangles on a 10 mm square: (0,1,2) and (2,1,3).
inline fixtures::SurfacePtr Square() {
    return fixtures::MakeSurface({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}},
                                 {{0, 1, 2}, {2, 1, 3}});
}

inline void AddGate(CSurfaceData* s, const Vec3f& at, int kind,
                    std::initializer_list<float> values) {
    CSurfaceGateData gate;
    gate.m_GateKind = static_cast<int8_t>(kind);
    gate.m_GatePoint = at;
    int i = 0;
    for (float v : values) gate.m_GateValue[i++] = v;
    s->m_GateArray.Add(gate);
}

/// The runner of runner.pg1: from the corner (10, 10, 0) of Square up to z = 40 in two
/// segments of dimensions 4 and 3 mm; elements of kind 0 (size 4) and kind 4 (parameter 1.5,
/// sizes 6 5 4 / 3 2 1).
struct Runner {
    CBEALineData lines;
    CPipeData pipes;
    Runner() {
        const Vec3f points[] = {{10, 10, 0}, {10, 10, 20}, {10, 10, 40}};
        const double dimensions[] = {4.0, 3.0};
        for (const Vec3f& p : points) {
            pipes.m_PointArray.Add(p);
            lines.m_PointArray.Add(p);
        }
        for (int i = 0; i < 2; ++i) {
            CPiecePipeData piece;
            piece.m_StartIndex = i;
            piece.m_EndIndex = i + 1;
            piece.SetSizes(1, &dimensions[i]);
            pipes.m_PipeArray.Add(piece);
        }
        BEASUBDATA round;
        round.m_EndIndex = 1;
        round.SetSizes(1, &dimensions[0], &dimensions[0]);
        lines.m_ElementArray.Add(round);
        BEASUBDATA shaped;
        shaped.m_StartIndex = 1;
        shaped.m_EndIndex = 2;
        shaped.m_ElementKind = 4;
        shaped.m_SectionParameter = 1.5f;
        const double start[] = {6, 5, 4}, end[] = {3, 2, 1};
        shaped.SetSizes(3, start, end);
        lines.m_ElementArray.Add(shaped);
        lines.m_bLoaded = 1;
    }
};

}  // namespace pg2test
