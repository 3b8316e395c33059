// make_sample_part: builds a moulded-part-like closed solid (a plate with ribs, bosses with
// cored holes and a through-hole) with Open CASCADE and writes it as a STEP file and as a
// binary STL surface: Open CASCADE's triangulation (chordal deviation 0.05 mm), whose long
// triangles are then split until no side is longer than the given size, so that a volume
// mesher gets well-shaped boundary triangles.
//
//   make_sample_part OUT_BASE [MAX_SIDE_MM]
//
// writes OUT_BASE.step and OUT_BASE.stl (millimetres). Exit status 0 on success, 1 on failure
// with a one-line message, 2 on a wrong argument.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kLength = 120.0, kWidth = 80.0, kThickness = 4.0;

gp_Ax2 Upwards(double x, double y, double z) { return gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)); }

// The part: a plate with two long ribs and one cross rib on top, four bosses at the corners
// cored through, and a round window in the middle.
TopoDS_Shape MakePart() {
    TopoDS_Shape part = BRepPrimAPI_MakeBox(kLength, kWidth, kThickness).Shape();
    const double ribHeight = 10.0, ribWidth = 2.0;
    for (double y : {20.0, 60.0 - ribWidth}) {
        TopoDS_Shape rib =
            BRepPrimAPI_MakeBox(gp_Pnt(10, y, kThickness), kLength - 20, ribWidth, ribHeight)
                .Shape();
        part = BRepAlgoAPI_Fuse(part, rib).Shape();
    }
    TopoDS_Shape crossRib =
        BRepPrimAPI_MakeBox(gp_Pnt(kLength / 2 - 1, 20, kThickness), ribWidth, 40, ribHeight)
            .Shape();
    part = BRepAlgoAPI_Fuse(part, crossRib).Shape();
    const double bossRadius = 6.0, bossHeight = 14.0, coreRadius = 2.5;
    for (double x : {12.0, kLength - 12.0}) {
        for (double y : {10.0, kWidth - 10.0}) {
            TopoDS_Shape boss =
                BRepPrimAPI_MakeCylinder(Upwards(x, y, kThickness), bossRadius, bossHeight).Shape();
            part = BRepAlgoAPI_Fuse(part, boss).Shape();
            TopoDS_Shape core =
                BRepPrimAPI_MakeCylinder(Upwards(x, y, -1), coreRadius, bossHeight + kThickness + 2)
                    .Shape();
            part = BRepAlgoAPI_Cut(part, core).Shape();
        }
    }
    // The window sits between the long ribs, off the cross rib.
    TopoDS_Shape window =
        BRepPrimAPI_MakeCylinder(Upwards(kLength / 4, kWidth / 2, -1), 9.0, kThickness + 2).Shape();
    return BRepAlgoAPI_Cut(part, window).Shape();
}

bool WriteStep(const TopoDS_Shape& shape, const std::string& path) {
    STEPControl_Writer writer;
    return writer.Transfer(shape, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(path.c_str()) == IFSelect_RetDone;
}

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;

struct Surface {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
};

// The triangulation of every face, outward, with the corners that faces share (equal
// coordinates: the mesher puts one node on each edge point) merged into one point.
bool Triangulate(const TopoDS_Shape& shape, Surface& out) {
    BRepMesh_IncrementalMesh mesher(shape, 0.05, false, 0.3, false);
    if (!mesher.IsDone()) return false;
    std::map<Point, int> index;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face& face = TopoDS::Face(e.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        if (mesh.IsNull()) return false;
        std::vector<int> ids(mesh->NbNodes() + 1);
        for (int i = 1; i <= mesh->NbNodes(); ++i) {
            const gp_Pnt p = mesh->Node(i).Transformed(location.Transformation());
            const Point key{p.X(), p.Y(), p.Z()};
            const auto found = index.emplace(key, static_cast<int>(out.points.size()));
            if (found.second) out.points.push_back(key);
            ids[i] = found.first->second;
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int t = 1; t <= mesh->NbTriangles(); ++t) {
            int a, b, c;
            mesh->Triangle(t).Get(a, b, c);
            if (reversed) std::swap(b, c);
            out.triangles.push_back({ids[a], ids[b], ids[c]});
        }
    }
    return true;
}

double Distance(const Point& a, const Point& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// One pass: every side longer than `maxSide` gets its midpoint (shared by both triangles
// that use the side, so the surface stays closed), and each triangle is split by the
// midpoints of its sides. False when no side was split.
bool SplitLongSides(Surface& s, double maxSide) {
    std::map<std::pair<int, int>, int> middle;
    for (const Triangle& t : s.triangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            const std::pair<int, int> side{std::min(a, b), std::max(a, b)};
            if (middle.count(side) || Distance(s.points[a], s.points[b]) <= maxSide) continue;
            const Point& p = s.points[a];
            const Point& q = s.points[b];
            middle[side] = static_cast<int>(s.points.size());
            s.points.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
        }
    }
    if (middle.empty()) return false;
    std::vector<Triangle> next;
    for (const Triangle& t : s.triangles) {
        int m[3];
        int splits = 0;
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            const auto found = middle.find({std::min(a, b), std::max(a, b)});
            m[k] = found == middle.end() ? -1 : found->second;
            splits += m[k] >= 0;
        }
        if (splits == 0) {
            next.push_back(t);
        } else if (splits == 3) {
            next.push_back({t[0], m[0], m[2]});
            next.push_back({m[0], t[1], m[1]});
            next.push_back({m[2], m[1], t[2]});
            next.push_back({m[0], m[1], m[2]});
        } else {
            // Fan from the corner opposite the first split side, then split what remains.
            int k = 0;
            while (m[k] < 0) ++k;
            const int a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3];
            const int mb = m[(k + 1) % 3], mc = m[(k + 2) % 3];
            if (mb >= 0) {
                next.push_back({a, m[k], c});
                next.push_back({m[k], b, mb});
                next.push_back({m[k], mb, c});
            } else if (mc >= 0) {
                next.push_back({a, m[k], mc});
                next.push_back({m[k], b, c});
                next.push_back({m[k], c, mc});
            } else {
                next.push_back({a, m[k], c});
                next.push_back({m[k], b, c});
            }
        }
    }
    s.triangles.swap(next);
    return true;
}

void PutFloat(std::ofstream& out, double value) {
    const float f = static_cast<float>(value);
    out.write(reinterpret_cast<const char*>(&f), 4);
}

// Binary STL (little-endian, as on this machine); written whole or reported as failed.
bool WriteStl(const Surface& s, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    char header[80] = "ribbed plate sample part";
    out.write(header, sizeof header);
    const uint32_t count = static_cast<uint32_t>(s.triangles.size());
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const Triangle& t : s.triangles) {
        const Point& a = s.points[t[0]];
        const Point& b = s.points[t[1]];
        const Point& c = s.points[t[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& x : n) x = length > 0 ? x / length : 0;
        for (double x : n) PutFloat(out, x);
        for (const Point* p : {&a, &b, &c})
            for (double x : *p) PutFloat(out, x);
        out.write("\0\0", 2);
    }
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_sample_part OUT_BASE [MAX_SIDE_MM]\n");
        return 2;
    }
    const std::string base = argv[1];
    double maxSide = 8.0;
    if (argc == 3) {
        char* end = nullptr;
        maxSide = std::strtod(argv[2], &end);
        if (end == argv[2] || *end != '\0' || !(maxSide >= 0.05)) {
            std::fprintf(stderr, "make_sample_part: the side length must be at least 0.05 mm\n");
            return 2;
        }
    }
    // The STEP writer reports its statistics on standard output; the files are the output here.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Shape part = MakePart();
    if (part.IsNull()) {
        std::fprintf(stderr, "make_sample_part: the part could not be built\n");
        return 1;
    }
    if (!WriteStep(part, base + ".step")) {
        std::fprintf(stderr, "make_sample_part: cannot write %s.step\n", base.c_str());
        return 1;
    }
    Surface surface;
    if (!Triangulate(part, surface)) {
        std::fprintf(stderr, "make_sample_part: the part could not be triangulated\n");
        return 1;
    }
    while (SplitLongSides(surface, maxSide)) {
    }
    if (!WriteStl(surface, base + ".stl")) {
        std::fprintf(stderr, "make_sample_part: cannot write %s.stl\n", base.c_str());
        return 1;
    }
    return 0;
}
