// make_channel_network: writes a channel network with the engine's own line builder and BEA
// writer, either drawn at random from a seed or given line by line, and, when asked, a box part
// for the runner job.
//
//   make_channel_network SEED OUT.bea [PART.step]
//   make_channel_network --lines OUT.bea [PART.step] < LINES
//
// The first draws one network from SEED (an unsigned integer) as a user might: a node of 2 to
// 6 lines in a plane or out of it (angles between lines 2 to 178 degrees, radii 1 to 2 times
// each other), a chain of up to 7 lines turning by 5 to 175 degrees, or a grid of up to 40
// lines; cooling or runner sections of radius 2 to 8 mm; about a quarter of the lines of nodes
// and chains are circle arcs bulging by 0.1 to 0.35 of their chord. Standard output gets one
// line saying what was drawn, then its lines as the second form reads them. The second reads
// lines "ax ay az bx by bz ra rb [runner] [arc mx my mz]" (millimetres, the radius at each end;
// "runner" for a runner section; an arc through the point m). With PART.step every line gets a
// runner section and a box part is written under the first free line end it can meet head on
// without touching another line (the box's face at the end, square to the line); a network
// without such an end gets a straight drop line from its lowest node first. Exit status 0 on
// success, 1 with a one-line message when a file cannot be written, a line cannot be read or
// no place for the part is found, 2 on a wrong argument.
#include <BRepPrimAPI_MakeBox.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gp_Ax2.hxx>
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

Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point Cross(const Point& a, const Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Point& a) { return std::sqrt(Dot(a, a)); }
Point Unit(const Point& a) { return a * (1.0 / Length(a)); }

struct Line {
    Point a, b;
    double ra = 5, rb = 5;
    bool runner = false;
    bool arc = false;
    Point mid;  ///< a point of the arc between a and b
};

// The circle through a, m and b: its centre and its axis (the arc a -> m -> b runs counter-
// clockwise about it); false when the three points lie on one line.
bool ArcCircle(const Line& l, Point& centre, Point& axis) {
    const Point u = l.mid - l.a, v = l.b - l.a;
    const Point n = Cross(u, v);
    const double nn = Dot(n, n);
    if (!(nn > 1e-12 * Dot(v, v) * Dot(v, v))) return false;
    // The circumcentre of a, m, b.
    centre = l.a + (Cross(n, u) * Dot(v, v) + Cross(v, n) * Dot(u, u)) * (1.0 / (2 * nn));
    axis = Unit(Cross(u, v));
    return true;
}

// Points along the line, its ends included.
std::vector<Point> Samples(const Line& l, int count) {
    std::vector<Point> points;
    Point centre, axis;
    if (!l.arc || !ArcCircle(l, centre, axis)) {
        for (int i = 0; i <= count; ++i) points.push_back(l.a + (l.b - l.a) * (double(i) / count));
        return points;
    }
    // Turned about the axis from a towards m and on to b.
    const Point x = l.a - centre, y = Cross(axis, x);
    const double radius = Length(x);
    const auto angleOf = [&](const Point& p) {
        const Point q = p - centre;
        double t = std::atan2(Dot(q, y) / radius, Dot(q, x) / radius);
        return t < 0 ? t + 2 * M_PI : t;
    };
    const double end = angleOf(l.b);
    for (int i = 0; i <= count; ++i) {
        const double t = end * i / count;
        points.push_back(centre + x * std::cos(t) + y * std::sin(t));
    }
    return points;
}

// The line's direction leaving it at its end `atB` (the tangent, pointing out of the line).
Point EndDirection(const Line& l, bool atB) {
    const std::vector<Point> p = Samples(l, 256);
    return atB ? Unit(p[256] - p[255]) : Unit(p[0] - p[1]);
}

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

// About a quarter of the lines become arcs through a point pushed off the chord's middle.
void BendSome(Draw& draw, std::vector<Line>& lines) {
    for (Line& l : lines) {
        if (draw.Integer(0, 3) != 0) continue;
        const Point chord = l.b - l.a;
        Point side = Cross(chord, Point{0, 0, 1});
        if (Length(side) < 1e-9 * Length(chord)) side = Cross(chord, Point{1, 0, 0});
        side = Unit(side);
        const Point other = Unit(Cross(chord, side));
        const double turn = draw.Uniform(0, 2 * M_PI);
        const Point off = side * std::cos(turn) + other * std::sin(turn);
        l.mid = (l.a + l.b) * 0.5 + off * (draw.Uniform(0.1, 0.35) * Length(chord));
        l.arc = true;
    }
}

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
        n.lines.push_back({{0, 0, 0}, d * (length / norm), r, r, runner, false, {}});
    }
    BendSome(draw, n.lines);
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
        n.lines.push_back({at, next, r, r2, runner, false, {}});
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
    BendSome(draw, n.lines);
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
        n.lines.push_back({{x, 0, 0}, {x, width, 0}, radius, radius, runner, false, {}});
        if (k + 1 == rungs) break;
        for (double y : {0.0, width})
            n.lines.push_back({{x, y, 0}, {x + pitch, y, 0}, radius, radius, runner, false, {}});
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

// Lines "ax ay az bx by bz ra rb [runner] [arc mx my mz]" from `in`; false with `error` set on
// a bad line.
bool ReadLines(std::istream& in, Network& n, std::string& error) {
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(text);
        Line l;
        std::string kind;
        bool good = static_cast<bool>(fields >> l.a.x >> l.a.y >> l.a.z >> l.b.x >> l.b.y >>
                                      l.b.z >> l.ra >> l.rb);
        while (good && fields >> kind) {
            if (kind == "runner") {
                l.runner = true;
            } else if (kind == "arc") {
                l.arc = true;
                good = static_cast<bool>(fields >> l.mid.x >> l.mid.y >> l.mid.z);
            } else {
                good = false;
            }
        }
        if (!good) {
            error = "line " + std::to_string(number) +
                    ": eight numbers, then \"runner\" or \"arc\" and three numbers expected";
            return false;
        }
        n.lines.push_back(l);
    }
    n.what = std::to_string(n.lines.size()) + " lines given";
    return true;
}

bool Write(const Network& n, const std::string& path) {
    COCCGeometry occ;
    occ.ClearVolumeLinesData(false);
    for (const Line& l : n.lines) {
        Point centre, axis;
        if (l.arc && ArcCircle(l, centre, axis)) {
            // The circle about the axis the arc a -> m -> b turns about: the builder then takes
            // the arc through m.
            occ.BuildArcToTrimmedCurve(centre.x, centre.y, centre.z, axis.x, axis.y, axis.z,
                                       Length(l.a - centre), l.a.x, l.a.y, l.a.z, l.b.x, l.b.y,
                                       l.b.z, l.ra, l.ra, l.ra, l.rb, l.rb, l.rb, 1.0, !l.runner, 0,
                                       0.0, nullptr, false, 0, 0.0, 0.0, Vec3f(), 0, CString());
        } else {
            occ.BuildStraightLine(l.a.x, l.a.y, l.a.z, l.b.x, l.b.y, l.b.z, l.ra, l.ra, l.ra, l.rb,
                                  l.rb, l.rb, 1.0, !l.runner, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(),
                                  0, CString(), ChannelDraftPara());
        }
    }
    const bool written = occ.SaveBEA_ForVolumeLines(CString::FromUtf8(path));
    occ.ClearVolumeLinesData(false);
    return written;
}

// A box part with one face square to `d` through `e`, lying beyond it along `d`: lateral half
// side `half`, depth `depth`.
struct Box {
    Point e, d, u, v;
    double half = 0, depth = 0;
    // The distance from p to the box (0 inside).
    double Distance(const Point& p) const {
        const Point q = p - e;
        const double du = std::max(std::fabs(Dot(q, u)) - half, 0.0);
        const double dv = std::max(std::fabs(Dot(q, v)) - half, 0.0);
        const double w = Dot(q, d);
        const double dw = w < 0 ? -w : std::max(w - depth, 0.0);
        return std::sqrt(du * du + dv * dv + dw * dw);
    }
};

Box BoxAt(const Point& e, const Point& d, double radius) {
    Box box;
    box.e = e;
    box.d = d;
    Point u = Cross(d, Point{0, 0, 1});
    if (Length(u) < 0.1) u = Cross(d, Point{1, 0, 0});
    box.u = Unit(u);
    box.v = Cross(d, box.u);
    box.half = std::max(8 * radius, 20.0);
    box.depth = std::max(4 * radius, 10.0);
    return box;
}

// True when every line keeps clear of the box by its radius and 1 mm; `gate` (its end `atB` on
// the box's face) only has to stay outside it.
bool Clear(const Network& n, const Box& box, size_t gate, bool atB) {
    for (size_t i = 0; i < n.lines.size(); ++i) {
        const Line& l = n.lines[i];
        const std::vector<Point> points = Samples(l, 64);
        for (size_t k = 0; k < points.size(); ++k) {
            if (i == gate) {
                if (k == (atB ? points.size() - 1 : 0)) continue;
                if (!(box.Distance(points[k]) > 0)) return false;
            } else if (box.Distance(points[k]) < std::max(l.ra, l.rb) + 1.0) {
                return false;
            }
        }
    }
    return true;
}

// The number of line ends at p.
int EndsAt(const Network& n, const Point& p) {
    int ends = 0;
    for (const Line& l : n.lines)
        ends += (Length(l.a - p) < 1e-6 ? 1 : 0) + (Length(l.b - p) < 1e-6 ? 1 : 0);
    return ends;
}

// The box under the first free end that meets it head on clear of the other lines; else a
// drop line from the lowest node (down, or along another axis) with the box at its end. False
// when no place is clear.
bool PlacePart(Network& n, Box& part) {
    for (Line& l : n.lines) l.runner = true;
    const size_t cooling = n.what.find(", cooling sections");
    if (cooling != std::string::npos) n.what.replace(cooling, 18, ", runner sections");
    for (size_t i = 0; i < n.lines.size(); ++i)
        for (const bool atB : {false, true}) {
            const Line& l = n.lines[i];
            const Point e = atB ? l.b : l.a;
            if (EndsAt(n, e) != 1) continue;
            part = BoxAt(e, EndDirection(l, atB), atB ? l.rb : l.ra);
            if (Clear(n, part, i, true)) return true;
        }
    Point low = n.lines[0].a;
    double radius = n.lines[0].ra;
    for (const Line& l : n.lines)
        for (const auto& [p, r] : {std::make_pair(l.a, l.ra), std::make_pair(l.b, l.rb)})
            if (p.z < low.z) low = p, radius = r;
    for (const Point d : {Point{0, 0, -1}, Point{0, 0, 1}, Point{1, 0, 0}, Point{-1, 0, 0},
                          Point{0, 1, 0}, Point{0, -1, 0}}) {
        // At least 30 degrees from every line leaving the node.
        bool apart = true;
        for (const Line& l : n.lines)
            for (const bool atB : {false, true})
                if (Length((atB ? l.b : l.a) - low) < 1e-6)
                    apart = apart && Dot(EndDirection(l, atB) * -1.0, d) < std::cos(M_PI / 6);
        if (!apart) continue;
        Network with = n;
        const double length = std::max(6 * radius, 20.0);
        with.lines.push_back({low, low + d * length, radius, radius, true, false, {}});
        part = BoxAt(low + d * length, d, radius);
        if (Clear(with, part, with.lines.size() - 1, true)) {
            n = with;
            n.what += ", a drop line to the part";
            return true;
        }
    }
    return false;
}

bool WritePart(const Box& box, const std::string& path) {
    const Point corner = box.e - box.u * box.half - box.v * box.half;
    const gp_Ax2 frame(gp_Pnt(corner.x, corner.y, corner.z), gp_Dir(box.d.x, box.d.y, box.d.z),
                       gp_Dir(box.u.x, box.u.y, box.u.z));
    const TopoDS_Shape shape =
        BRepPrimAPI_MakeBox(frame, 2 * box.half, 2 * box.half, box.depth).Shape();
    STEPControl_Writer writer;
    return writer.Transfer(shape, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(path.c_str()) == IFSelect_RetDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_channel_network SEED|--lines OUT.bea [PART.step]\n");
        return 2;
    }
    const std::string first = argv[1], path = argv[2], partPath = argc == 4 ? argv[3] : "";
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
            std::fprintf(stderr, "usage: make_channel_network SEED|--lines OUT.bea [PART.step]\n");
            return 2;
        }
        n = RandomNetwork(static_cast<unsigned>(seed));
    }
    if (!partPath.empty()) {
        Box part;
        if (n.lines.empty() || !PlacePart(n, part)) {
            std::fprintf(stderr,
                         "make_channel_network: %s: no place for the part clear of the lines\n",
                         partPath.c_str());
            return 1;
        }
        // The STEP writer reports its statistics on standard output; the lines are the output.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        if (!WritePart(part, partPath)) {
            std::fprintf(stderr, "make_channel_network: %s: cannot be written\n", partPath.c_str());
            return 1;
        }
    }
    if (!Write(n, path)) {
        std::fprintf(stderr, "make_channel_network: %s: cannot be written\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", n.what.c_str());
    for (const Line& l : n.lines) {
        std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g%s", l.a.x, l.a.y, l.a.z, l.b.x,
                    l.b.y, l.b.z, l.ra, l.rb, l.runner ? " runner" : "");
        if (l.arc) std::printf(" arc %.17g %.17g %.17g", l.mid.x, l.mid.y, l.mid.z);
        std::printf("\n");
    }
    return 0;
}
