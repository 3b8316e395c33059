// make_channel_network: writes a channel network with the engine's own line builder and BEA
// writer, either drawn at random from a seed or given line by line.
//
//   make_channel_network SEED OUT.bea
//   make_channel_network --lines OUT.bea < LINES
//
// The first draws one network from SEED (an unsigned integer) as a user might: a node of 2 to
// 6 lines in a plane or out of it (angles between lines 2 to 178 degrees, radii 1 to 2 times
// each other), a chain of up to 7 lines turning by 5 to 175 degrees, or a grid of up to 40
// lines; cooling or runner sections of radius 2 to 8 mm. Standard output gets one line saying
// what was drawn, then its lines as the second form reads them. The second reads lines "ax ay az bx
// by bz ra rb [runner]" (millimetres, the radius at each end; "runner" for a runner section). Exit
// status 0 on success, 1 with a one-line message when the file cannot be written or a line cannot
// be read, 2 on a wrong argument.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/ChannelDraftPara.h"

namespace {

struct Point {
    double x = 0, y = 0, z = 0;
};
Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator*(const Point& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

struct Line {
    Point a, b;
    double ra = 5, rb = 5;
    bool runner = false;
};

struct Network {
    std::vector<Line> lines;
    std::string what;
};

// Drawing from one seed.
class Draw {
public:
    explicit Draw(unsigned seed) : m_engine(seed) {}
    double Uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_engine);
    }
    int Integer(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_engine);
    }

private:
    std::mt19937 m_engine;
};

// A unit direction at `degrees` in the plane whose normal is tilted by `tilt` degrees about x.
Point InPlane(double degrees, double tilt) {
    const double a = degrees * M_PI / 180, t = tilt * M_PI / 180;
    return {std::cos(a), std::sin(a) * std::cos(t), std::sin(a) * std::sin(t)};
}

// 2 to 6 lines from one node, in a plane (turned by up to 90 degrees) or out of it.
Network StarNetwork(Draw& draw, double radius, bool runner) {
    const int count = draw.Integer(2, 6);
    const bool planar = draw.Integer(0, 1) == 0;
    const double tilt = draw.Integer(0, 2) == 0 ? 0.0 : draw.Uniform(0, 90);
    Network n;
    // Angles of at least 2 degrees apart, each line's length 40 to 80 mm.
    std::vector<double> angles;
    while (static_cast<int>(angles.size()) < count) {
        const double a = draw.Uniform(0, 360);
        bool apart = true;
        for (double b : angles) {
            const double gap = std::fabs(std::remainder(a - b, 360.0));
            apart = apart && gap >= 2 && gap <= 178;
        }
        if (apart) angles.push_back(a);
    }
    for (double a : angles) {
        Point d = InPlane(a, tilt);
        if (!planar) d = (d + Point{0, 0, draw.Uniform(-1, 1)}) * 1.0;
        const double length = draw.Uniform(40, 80);
        const double norm = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const double r = radius * draw.Uniform(1, 2);
        n.lines.push_back({{0, 0, 0}, d * (length / norm), r, r, runner});
    }
    n.what =
        "node of " + std::to_string(count) + (planar ? " lines in a plane" : " lines in space");
    return n;
}

// A chain of 2 to 7 lines, each turning from the last by 5 to 175 degrees in a plane that
// turns about the line.
Network ChainNetwork(Draw& draw, double radius, bool runner) {
    const int count = draw.Integer(2, 7);
    Network n;
    Point at, along{1, 0, 0}, side{0, 1, 0};
    double r = radius;
    for (int k = 0; k < count; ++k) {
        const double length = draw.Uniform(40, 80);
        const Point next = at + along * length;
        const double r2 = draw.Integer(0, 3) == 0 ? radius * draw.Uniform(1, 2) : r;
        n.lines.push_back({at, next, r, r2, runner});
        at = next, r = r2;
        const double turn = draw.Uniform(5, 175) * M_PI / 180;
        const Point turned = along * std::cos(turn) + side * std::sin(turn);
        const Point normal{along.y * side.z - along.z * side.y, along.z * side.x - along.x * side.z,
                           along.x * side.y - along.y * side.x};
        const double twist = draw.Integer(0, 1) == 0 ? 0.0 : draw.Uniform(-1, 1);
        side = along * -std::sin(turn) + side * std::cos(turn);
        side = side * std::cos(twist) + normal * std::sin(twist);
        along = turned;
    }
    n.what = "chain of " + std::to_string(count) + " lines";
    return n;
}

// A grid of rails and rungs, up to 40 lines.
Network GridNetwork(Draw& draw, double radius, bool runner) {
    const int rungs = draw.Integer(2, 14);
    const double pitch = std::max(draw.Uniform(30, 60), 6 * radius);
    const double width = std::max(draw.Uniform(40, 80), 6 * radius);
    Network n;
    for (int k = 0; k < rungs; ++k) {
        const double x = k * pitch;
        n.lines.push_back({{x, 0, 0}, {x, width, 0}, radius, radius, runner});
        if (k + 1 == rungs) break;
        for (double y : {0.0, width})
            n.lines.push_back({{x, y, 0}, {x + pitch, y, 0}, radius, radius, runner});
    }
    n.what = "grid of " + std::to_string(n.lines.size()) + " lines";
    return n;
}

Network RandomNetwork(unsigned seed) {
    Draw draw(seed);
    const double radius = draw.Uniform(2, 8);
    const bool runner = draw.Integer(0, 3) == 0;
    const int kind = draw.Integer(0, 5);
    Network n = kind < 3   ? StarNetwork(draw, radius, runner)
                : kind < 5 ? ChainNetwork(draw, radius, runner)
                           : GridNetwork(draw, radius, runner);
    n.what += runner ? ", runner sections" : ", cooling sections";
    return n;
}

// Lines "ax ay az bx by bz ra rb [runner]" from `in`; false with `error` set on a bad line.
bool ReadLines(std::istream& in, Network& n, std::string& error) {
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(text);
        Line l;
        std::string kind;
        if (!(fields >> l.a.x >> l.a.y >> l.a.z >> l.b.x >> l.b.y >> l.b.z >> l.ra >> l.rb)) {
            error = "line " + std::to_string(number) + ": eight numbers expected";
            return false;
        }
        l.runner = (fields >> kind) && kind == "runner";
        n.lines.push_back(l);
    }
    n.what = std::to_string(n.lines.size()) + " lines given";
    return true;
}

bool Write(const Network& n, const std::string& path) {
    COCCGeometry occ;
    occ.ClearVolumeLinesData(false);
    for (const Line& l : n.lines)
        occ.BuildStraightLine(l.a.x, l.a.y, l.a.z, l.b.x, l.b.y, l.b.z, l.ra, l.ra, l.ra, l.rb,
                              l.rb, l.rb, 1.0, !l.runner, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0,
                              CString(), ChannelDraftPara());
    const bool written = occ.SaveBEA_ForVolumeLines(CString::FromUtf8(path));
    occ.ClearVolumeLinesData(false);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_channel_network SEED|--lines OUT.bea\n");
        return 2;
    }
    const std::string first = argv[1], path = argv[2];
    Network n;
    if (first == "--lines") {
        std::string error;
        if (!ReadLines(std::cin, n, error)) {
            std::fprintf(stderr, "make_channel_network: standard input: %s\n", error.c_str());
            return 1;
        }
    } else {
        char* end = nullptr;
        const unsigned long seed = std::strtoul(first.c_str(), &end, 10);
        if (first.empty() || *end != '\0') {
            std::fprintf(stderr, "usage: make_channel_network SEED|--lines OUT.bea\n");
            return 2;
        }
        n = RandomNetwork(static_cast<unsigned>(seed));
    }
    if (!Write(n, path)) {
        std::fprintf(stderr, "make_channel_network: %s: cannot be written\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", n.what.c_str());
    for (const Line& l : n.lines)
        std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g%s\n", l.a.x, l.a.y, l.a.z,
                    l.b.x, l.b.y, l.b.z, l.ra, l.rb, l.runner ? " runner" : "");
    return 0;
}
