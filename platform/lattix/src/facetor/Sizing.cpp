// Sizes: the global length, lowered locally by the size maps and by the CAD's own short edges
// and narrow faces (each local size spreads into its surroundings growing by the gradation)
// and by the curvature of the surfaces.
#include "facetor/Sizing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/SizemapData.h"
#include "lattix/facetor.h"

namespace lattix::facetor {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;
// Points per edge where the features are measured.
constexpr int kFeatureSamples = 16;
// Length of the triangles along a strip against its width: one triangle across it, about as
// long as wide, has angles of 45 degrees and more, and the strip takes two thirds of the
// triangles that its width would.
constexpr double kAcross = 1.5;
// Most points where the widths are measured again between two samples of an edge.
constexpr int kMostWidthPoints = 256;
// Least feature size, as a share of the global length: a triangle on a smaller feature is
// poorly shaped whatever its size, and the count of triangles must stay bounded.
constexpr double kFeatureFloor = 1.0 / 16.0;
// Least size along a strip (a face whose width changes little along an edge, see
// isStrip), as a share of the global length: triangles across it have about its width over
// their length whatever it is, and at the plain floor the lettering and hairline strips of
// small parts took up to seven times the triangles of their faces at the plain size. A wedge
// keeps the plain floor: the triangles near its tip need the sizes to shrink with its width.
constexpr double kStripFloor = 1.0 / 4.0;
// Widths below this share of the global length are edges lying on one another (faces of no
// area), not narrow faces.
constexpr double kNoWidth = 1e-3;
// Tiny edges and faces, against the smallest size: a side that short could only be kept with
// triangles far below the smallest size around it.
constexpr double kTinyFraction = 0.2;
// Least length a bend asks for, against the least feature size: a curvature blown up by
// rounding must not ask for edges in their millions, and a tube of this share of it still
// keeps its half circles apart (at a fifth, the thin tubes of a frame part were joined through
// one chord and came out non-manifold).
constexpr double kBendFloor = 0.02;
// Least growth of the feature sizes: they stay local, back at the global length within about
// two of it whatever the gradation; spread at the gradation's pace they took three times the
// triangles of a plain part on small parts with many fillets.
constexpr double kLeastFeatureGrowth = 0.45;
// Features far below the global length (under this share of it) spread faster: the triangles
// they make are many per unit of area, and grown at the plain pace they filled small parts
// whose thin faces and short edges are everywhere.
constexpr double kSmallFeature = 1.0 / 8.0;
constexpr double kSmallFeatureGrowth = 1.5;
// A narrow curved face that turns by no more than about a quarter turn all across (a fillet or
// a blend, with no curved face continuing its bend) takes triangles as long as a quarter of a
// circle of its radius, one across it: held to the radius (two across), the long narrow
// fillets of a small part's body made it a third larger than a mesh with one. A face that turns
// further, itself or with the faces it continues into (halves and quarters of a tube, of a
// pipe's bend), keeps sides of at most its radius: sides a quarter turn long would span a
// half tube, both halves would take its diameter and the tube would come out non-manifold.
constexpr double kQuarterTurn = 0.5 * kPi;
// The most turn of a fillet or blend's normals (radians): a quarter turn and a little, for
// corners a few degrees off square.
constexpr double kBlendTurn = 95.0 * kPi / 180.0;
// Two faces whose normals along their common edge are within this angle (radians) meet
// smoothly.
constexpr double kSmoothMeet = 10.0 * kPi / 180.0;
// A face bends across one of its edges where its normal turns along the edge at less than
// this share of its greatest curvature: an edge along a cylinder's axis or around a pipe's
// bend, not the arc closing the end of a fillet.
constexpr double kAlongShare = 0.5;
// Most normals measured over one group of smoothly joined curved faces: a larger group is
// taken as turning further (a group that large is no fillet).
constexpr size_t kMostTurnNormals = 8192;
// Two sides of a face leaving one point at less than this angle (degrees) make a sharp wedge.
// The triangles across it have about its angle times the distance to the tip over their
// length along it: sizes must grow from the tip no faster than the plain pace, or the
// triangles near the tip flatten to a fraction of the wedge's angle.
constexpr double kSharpWedge = 15.0;
// A bend is kept where the surface half the size it asks for away (never less than the
// smallest size), on either side across it, still bends at least this share as much: a
// narrower bend (the tip of a flattened ellipse, a fold of a few micrometres between two
// flanks) is no shape that triangles of that size could follow, and its radius, taken by the
// bend limit, asked for sizes far below the face's own and below the smallest size. Narrower,
// the curvature beside it is taken, again at most kShownRounds times. A tube or a fillet
// keeps its bend: its surface bends alike beyond the face.
constexpr double kShownShare = 0.5;
constexpr int kShownRounds = 8;

// A feature of this size, spreading faster when it is far below the global length or held at
// the least size (the CAD asks for less there still).
FeatureSize feature(const Vec3& xyz, double size, double wanted, double least) {
    const bool small = size < kSmallFeature * wanted || size <= least;
    return {xyz, size, small ? kSmallFeatureGrowth : 0.0};
}

// A usable size out of a callback's answer, else infinity.
double usable(int status, double size) {
    return status == 0 && std::isfinite(size) && size > 0.0 ? size : kInfinite;
}

// Lowers the entry of key to size.
void lower(std::map<int, double>& sizes, int key, double size) {
    if (!std::isfinite(size)) return;
    auto [it, added] = sizes.emplace(key, size);
    if (!added) it->second = std::min(it->second, size);
}

// Sizes of CAD vertices and required points from a type-1 map, with their places.
void readVertexMap(const lattix_sizemap_t& map, const lattix_cad_t& cad,
                   std::vector<std::pair<Vec3, double>>* out) {
    auto cb =
        lattix::facetor::callbackAs<lattix_sizemap_cad_vertex_callback_t>(map.valueCb.function);
    std::map<int, Vec3> places;
    for (const auto& [id, xyz] : *cad.vertices) places.emplace(id, xyz);
    for (const auto& face : cad.faces) {
        for (const auto& e : face->edges) {
            if (!e->hasExtremities) continue;
            for (int end = 0; end < 2; ++end) {
                Vec3 p{};
                if (places.count(e->extremities[end]) == 0 &&
                    evalEdgePoint(e.get(), end == 0 ? e->tmin : e->tmax, &p)) {
                    places.emplace(e->extremities[end], p);
                }
            }
        }
        for (const auto& point : face->points) {
            Vec3 p{};
            if (evalPoint(face.get(), point->uv, &p)) places.emplace(point->id, p);
        }
    }
    for (const auto& [id, xyz] : places) {
        double size = 0.0;
        int status = cb(id, &size, map.valueCb.userData);
        double h = usable(status, size);
        if (std::isfinite(h)) out->emplace_back(xyz, h);
    }
}

// An edge use as a polyline in space.
struct UseLine {
    const lattix_cad_edge_t* use = nullptr;
    std::vector<Vec3> points;
};

double lineDistance(const Vec3& p, const UseLine& line) {
    double d = kInfinite;
    for (size_t i = 1; i < line.points.size(); ++i) {
        d = std::min(d, segmentDistance(p, line.points[i - 1], line.points[i]));
    }
    return d;
}

// The unit normals (the surface's du x dv) of an edge use's face along it, with their places.
struct UseNormals {
    const lattix_cad_edge_t* use = nullptr;
    std::vector<Vec3> points;
    std::vector<Vec3> normals;
    bool curved = false;      // the face is curved at the edge's middle
    double curvature = 0.0;   // its greatest curvature there (when curved)
    bool acrossBend = false;  // the face bends across this edge (see kAlongShare)
};

// What the sizes read of one face's edge uses, sampled once at kFeatureSamples + 1 places
// each: the uses as polylines in space (those that cannot be evaluated all along left out)
// for the widths and the wedges, and the face's normals along every use for the blends
// (places where the surface cannot be evaluated or has no normal left out).
struct FaceSamples {
    std::vector<UseLine> lines;
    std::vector<UseNormals> normals;
};

FaceSamples sampleFace(const lattix_cad_face_t& face) {
    FaceSamples out;
    for (const auto& e : face.edges) {
        UseLine line{e.get(), {}};
        bool lineWhole = true;
        UseNormals normals{e.get(), {}, {}, false, false};
        Vec2 middle{0.0, 0.0};
        bool haveMiddle = false;
        for (int i = 0; i <= kFeatureSamples; ++i) {
            const double t = e->tmin + (e->tmax - e->tmin) * i / kFeatureSamples;
            Vec3 q{};
            lineWhole = lineWhole && evalEdgePoint(e.get(), t, &q);
            if (lineWhole) line.points.push_back(q);
            Vec2 uv{};
            Vec3 p{}, du{}, dv{};
            if (!evalPCurve(e.get(), t, &uv) || !evalFirst(&face, uv, &p, &du, &dv)) continue;
            Vec3 n = cross(du, dv);
            const double length = norm(n);
            if (!(length > 0.0)) continue;
            for (double& c : n) c /= length;
            normals.points.push_back(p);
            normals.normals.push_back(n);
            if (2 * i >= kFeatureSamples && !haveMiddle) {
                middle = uv;
                haveMiddle = true;
            }
        }
        if (lineWhole) out.lines.push_back(std::move(line));
        double k = 0.0, turn = 0.0, length = 0.0;
        for (size_t i = 1; i < normals.points.size(); ++i) {
            turn +=
                std::acos(std::clamp(dot(normals.normals[i - 1], normals.normals[i]), -1.0, 1.0));
            length += distance(normals.points[i - 1], normals.points[i]);
        }
        normals.curved = haveMiddle && evalCurvature(&face, middle, &k) && k > 0.0;
        if (normals.curved) normals.curvature = k;
        normals.acrossBend = normals.curved && length > 0.0 && turn <= kAlongShare * k * length;
        out.normals.push_back(std::move(normals));
    }
    return out;
}

// The samples of each of cad's faces, in its order.
std::vector<FaceSamples> sampleFaces(const lattix_cad_t& cad) {
    std::vector<FaceSamples> out;
    out.reserve(cad.faces.size());
    for (const auto& face : cad.faces) out.push_back(sampleFace(*face));
    return out;
}

// True when the two uses are one edge or share an end (by vertex id, or place).
bool touches(const UseLine& a, const UseLine& b, double tolerance) {
    if (a.use->id == b.use->id) return true;
    if (a.use->hasExtremities && b.use->hasExtremities) {
        for (int i : a.use->extremities) {
            for (int j : b.use->extremities) {
                if (i == j) return true;
            }
        }
    }
    for (const Vec3* p : {&a.points.front(), &a.points.back()}) {
        for (const Vec3* q : {&b.points.front(), &b.points.back()}) {
            if (distance(*p, *q) <= tolerance) return true;
        }
    }
    return false;
}

// The width of the face at p on line: the distance to the nearest of its other edge uses
// that p faces, infinity when there is none. A width counts where the two edges face one
// another: at the line's own ends, or facing an end of the other edge, it is the angle of a
// corner, which finer edges cannot open (and between a line and an arc leaving it
// tangentially they only make the triangles at the corner flatter); short edges ask there.
double faceWidth(const Vec3& p, const UseLine& line, const std::vector<UseLine>& lines,
                 double ignoreBelow) {
    double width = kInfinite;
    for (const UseLine& other : lines) {
        if (touches(line, other, ignoreBelow)) continue;
        const double d = lineDistance(p, other);
        const double toEnd =
            std::min(distance(p, other.points.front()), distance(p, other.points.back()));
        if (toEnd > d * (1.0 + 1e-9)) width = std::min(width, d);
    }
    return width;
}

// Adds the size that a width asks at p (across times it): none at or above wanted or for a
// width below ignoreBelow, and never below least.
void addWidth(const Vec3& p, double width, double across, double wanted, double least,
              double ignoreBelow, std::vector<FeatureSize>* out) {
    const double size = across * width;
    if (size < wanted && width >= ignoreBelow) {
        out->push_back(feature(p, std::max(size, least), wanted, least));
    }
}

// True when the widths along a line (infinite where none) are all finite and within a factor
// two of one another: a strip of about even width, not a wedge narrowing to a point.
bool isStrip(const std::vector<double>& widths) {
    double least = kInfinite, most = 0.0;
    for (size_t i = 1; i + 1 < widths.size(); ++i) {
        least = std::min(least, widths[i]);
        most = std::max(most, widths[i]);
    }
    return least > 0.0 && std::isfinite(most) && most <= 2.0 * least;
}

double lengthOf(const UseLine& line) {
    double length = 0.0;
    for (size_t i = 1; i < line.points.size(); ++i) {
        length += distance(line.points[i - 1], line.points[i]);
    }
    return length;
}

// The longest chord a bend of this curvature takes whatever the minimum size: one of the
// radius, turning by 60 degrees. A half circle left as one chord is shared by both halves of
// a tube and by the face at its end, and the body comes out non-manifold.
double bendLimit(double curvature) { return 1.0 / curvature; }

// Where two edge uses of one face leave a common end (one vertex, or ends within tolerance)
// at an angle below kSharpWedge: the tips of the face's sharp wedges.
std::vector<Vec3> wedgeTips(const std::vector<FaceSamples>& samples, double tolerance) {
    const double cosSharp = std::cos(kSharpWedge * kPi / 180.0);
    std::vector<Vec3> tips;
    for (const FaceSamples& face : samples) {
        const std::vector<UseLine>& lines = face.lines;
        for (size_t i = 0; i < lines.size(); ++i) {
            for (size_t j = i + 1; j < lines.size(); ++j) {
                const UseLine& a = lines[i];
                const UseLine& b = lines[j];
                if (a.use->id == b.use->id) continue;
                for (int ea = 0; ea < 2; ++ea) {
                    for (int eb = 0; eb < 2; ++eb) {
                        const Vec3& pa = ea == 0 ? a.points.front() : a.points.back();
                        const Vec3& pb = eb == 0 ? b.points.front() : b.points.back();
                        const bool shared = (a.use->hasExtremities && b.use->hasExtremities &&
                                             a.use->extremities[ea] == b.use->extremities[eb]) ||
                                            distance(pa, pb) <= tolerance;
                        if (!shared) continue;
                        const Vec3 da = sub(a.points[ea == 0 ? 1 : kFeatureSamples - 1], pa);
                        const Vec3 db = sub(b.points[eb == 0 ? 1 : kFeatureSamples - 1], pb);
                        const double na = norm(da), nb = norm(db);
                        if (na > 0.0 && nb > 0.0 && dot(da, db) > cosSharp * na * nb) {
                            tips.push_back(pa);
                        }
                    }
                }
            }
        }
    }
    return tips;
}

// The sign (+1, -1) that turns b's normals the way a's go where the two uses of one edge meet
// smoothly, 0 where they meet at an angle (or cannot be compared).
int smoothSign(const UseNormals& a, const UseNormals& b) {
    if (a.points.empty() || b.points.empty()) return 0;
    const double cosSmooth = std::cos(kSmoothMeet);
    int sign = 0;
    for (size_t i = 0; i < a.points.size(); ++i) {
        size_t nearest = 0;
        for (size_t j = 1; j < b.points.size(); ++j) {
            if (distance(a.points[i], b.points[j]) < distance(a.points[i], b.points[nearest])) {
                nearest = j;
            }
        }
        const double c = dot(a.normals[i], b.normals[nearest]);
        if (std::abs(c) < cosSmooth) return 0;
        const int here = c > 0.0 ? 1 : -1;
        if (sign != 0 && here != sign) return 0;
        sign = here;
    }
    return sign;
}

// True when no two of the normals are further apart than kBlendTurn.
bool withinBlendTurn(const std::vector<Vec3>& normals) {
    if (normals.empty() || normals.size() > kMostTurnNormals) return false;
    const double cosTurn = std::cos(kBlendTurn);
    for (size_t i = 0; i < normals.size(); ++i) {
        for (size_t j = i + 1; j < normals.size(); ++j) {
            if (dot(normals[i], normals[j]) < cosTurn) return false;
        }
    }
    return true;
}

// The turn (radians) of the polyline's direction along it: a fillet's end arc turns by a
// quarter turn, a half cylinder's by a half.
double curveTurn(const std::vector<Vec3>& points) {
    double turn = 0.0;
    Vec3 previous{0.0, 0.0, 0.0};
    double previousLength = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        const Vec3 d = sub(points[i], points[i - 1]);
        const double length = norm(d);
        if (!(length > 0.0)) continue;
        if (previousLength > 0.0) {
            turn += std::acos(std::clamp(dot(d, previous) / (length * previousLength), -1.0, 1.0));
        }
        previous = d;
        previousLength = length;
    }
    return turn;
}

// The ids of cad's faces that are fillets or blends. Faces are grouped across the edges they
// meet smoothly at and both bend across (the quarters of a tube, two fillets side by side);
// a group is a blend when its normals, turned one way, lie within kBlendTurn of one another,
// none of its edges turns further than that, and it does not close on itself (as many links
// as faces, a seam counting as one: a tube or a cone, whose normals may lie close together
// however far it wraps around).
std::set<int> blendFaces(const lattix_cad_t& cad, const std::vector<FaceSamples>& samples) {
    const size_t count = cad.faces.size();
    std::map<int, std::vector<std::pair<size_t, size_t>>> uses;  // by edge id: (face, use)
    for (size_t f = 0; f < count; ++f) {
        for (size_t u = 0; u < samples[f].normals.size(); ++u) {
            uses[samples[f].normals[u].use->id].emplace_back(f, u);
        }
    }
    // Smooth links between faces (a seam links a face to itself), with the sign relating their
    // normals.
    struct Link {
        size_t a, b;
        int sign;
    };
    std::vector<Link> linkList;
    std::vector<std::vector<std::pair<size_t, int>>> links(count);
    for (const auto& [id, list] : uses) {
        if (list.size() != 2) continue;
        const UseNormals& a = samples[list[0].first].normals[list[0].second];
        const UseNormals& b = samples[list[1].first].normals[list[1].second];
        if (!a.acrossBend || !b.acrossBend) continue;
        const int sign = smoothSign(a, b);
        if (sign == 0) continue;
        linkList.push_back({list[0].first, list[1].first, sign});
        links[list[0].first].emplace_back(list[1].first, sign);
        links[list[1].first].emplace_back(list[0].first, sign);
    }
    // Each group of linked faces, its normals turned one way, measured as a whole.
    std::vector<int> signs(count, 0);
    std::vector<size_t> groupOf(count, 0);
    std::vector<std::vector<size_t>> groups;
    for (size_t start = 0; start < count; ++start) {
        if (signs[start] != 0) continue;
        std::vector<size_t> group{start};
        signs[start] = 1;
        for (size_t next = 0; next < group.size(); ++next) {
            groupOf[group[next]] = groups.size();
            for (const auto& [other, sign] : links[group[next]]) {
                if (signs[other] != 0) continue;
                signs[other] = signs[group[next]] * sign;
                group.push_back(other);
            }
        }
        groups.push_back(std::move(group));
    }
    std::vector<size_t> linksOf(groups.size(), 0);
    for (const Link& link : linkList) ++linksOf[groupOf[link.a]];
    std::set<int> blends;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (linksOf[g] >= groups[g].size()) continue;
        // A flat group asks nothing of its bend: only curved ones are measured.
        bool curved = false;
        for (size_t f : groups[g]) {
            for (const UseNormals& line : samples[f].normals) curved = curved || line.curved;
        }
        if (!curved) continue;
        std::vector<Vec3> all;
        bool edgesTurnFurther = false;
        for (size_t f : groups[g]) {
            const double s = signs[f];
            for (const UseNormals& line : samples[f].normals) {
                edgesTurnFurther = edgesTurnFurther || curveTurn(line.points) > kBlendTurn;
                for (const Vec3& n : line.normals) all.push_back({s * n[0], s * n[1], s * n[2]});
            }
        }
        if (edgesTurnFurther || !withinBlendTurn(all)) continue;
        for (size_t f : groups[g]) blends.insert(cad.faces[f]->id);
    }
    return blends;
}
}  // namespace

namespace {

std::vector<FeatureSize> featureSizes(const std::vector<FaceSamples>& samples, double wanted,
                                      double least, double ignoreBelow) {
    std::vector<FeatureSize> out;
    std::map<int, bool> edgeSeen;
    for (const FaceSamples& face : samples) {
        const std::vector<UseLine>& lines = face.lines;
        for (const UseLine& line : lines) {
            if (!edgeSeen.emplace(line.use->id, true).second) continue;
            double length = lengthOf(line);
            // An edge below the least size is left alone: sizes graded down towards it only
            // squeeze the triangles that it and its neighbours make.
            if (length < wanted && length >= least) {
                out.push_back(feature(line.points.front(), length, wanted, least));
                out.push_back(feature(line.points.back(), length, wanted, least));
            }
        }
        for (const UseLine& line : lines) {
            // The widths at the samples, then, along a strip, again between them wherever it
            // is narrow: measured only 16 times along a long strip, its sizes dipped at those
            // points and came back to the global length between them, and the strip got
            // triangles as long as the global length across its width (and blobs of small
            // ones around each dip). A wedge keeps the plain rule, which its tip needs.
            const size_t n = line.points.size();
            std::vector<double> widths(n, kInfinite);
            for (size_t i = 1; i + 1 < n; ++i) {
                widths[i] = faceWidth(line.points[i], line, lines, ignoreBelow);
            }
            const bool strip = isStrip(widths);
            const double floor = strip ? std::max(least, kStripFloor * wanted) : least;
            const double across = strip ? kAcross : 1.0;
            for (size_t i = 1; i + 1 < n; ++i) {
                addWidth(line.points[i], widths[i], across, wanted, floor, ignoreBelow, &out);
            }
            const lattix_cad_edge_t* e = line.use;
            for (size_t i = 0; i + 1 < n; ++i) {
                const double w = std::min(widths[i], widths[i + 1]);
                if (!strip || !(w < wanted && w >= ignoreBelow)) continue;
                const double span = distance(line.points[i], line.points[i + 1]);
                const int parts = static_cast<int>(
                    std::min<double>(kMostWidthPoints, std::ceil(span / std::max(w, floor))));
                for (int k = 1; k < parts; ++k) {
                    const double at =
                        (static_cast<double>(i) + static_cast<double>(k) / parts) / kFeatureSamples;
                    Vec3 p{};
                    if (!evalEdgePoint(e, e->tmin + (e->tmax - e->tmin) * at, &p)) continue;
                    addWidth(p, faceWidth(p, line, lines, ignoreBelow), across, wanted, floor,
                             ignoreBelow, &out);
                }
            }
        }
    }
    return out;
}

// The edges of faces bent tighter than the least feature size (a small fillet, whose sides the
// bend limit holds to its radius below every minimum) as features of that radius: the faces
// beside them then grow from their sides' length, not from the minimum size at once, which
// left a row of needles along each such edge. Radii below a tiny share of the least size are
// no fillet but a kink or a pole of the surface where the edge's middle was measured: spread
// around, they refined whole parts down to them.
std::vector<FeatureSize> bendFeatures(const std::vector<FaceSamples>& samples, double least) {
    std::vector<FeatureSize> features;
    for (const FaceSamples& face : samples) {
        for (const UseNormals& use : face.normals) {
            const double size = use.curved ? bendLimit(use.curvature) : kInfinite;
            if (!(size < least) || size < kTinyFraction * least || use.points.empty()) continue;
            features.push_back({use.points.front(), size, 0.0});
            // Places no farther apart than the size, between the samples: the field between
            // two of them must not rise above it.
            for (size_t i = 1; i < use.points.size(); ++i) {
                const Vec3& a = use.points[i - 1];
                const Vec3& b = use.points[i];
                const int pieces = static_cast<int>(
                    std::clamp(std::ceil(distance(a, b) / size), 1.0, double(kMostWidthPoints)));
                for (int j = 1; j <= pieces; ++j) {
                    const double w = double(j) / pieces;
                    const Vec3 p{a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1]),
                                 a[2] + w * (b[2] - a[2])};
                    features.push_back({p, size, 0.0});
                }
            }
        }
    }
    return features;
}

}  // namespace

std::vector<FeatureSize> featureSizes(const lattix_cad_t& cad, double wanted, double least,
                                      double ignoreBelow) {
    return featureSizes(sampleFaces(cad), wanted, least, ignoreBelow);
}

SizeField::SizeField(const FacetorParameters& parameters, const lattix_cad_t& cad, double diagonal,
                     const std::vector<lattix_sizemap_t*>& sizemaps)
    : parameters_(parameters) {
    growth_ = std::max(0.0, parameters.gradation - 1.0);
    global_ =
        parameters.globalSizeRelative ? parameters.globalSize * diagonal : parameters.globalSize;
    if (parameters.physicalMode == SizeMode::None) global_ = std::max(diagonal, 1e-300);
    const bool local = parameters.physicalMode == SizeMode::Local;
    for (const lattix_sizemap_t* map : sizemaps) {
        void* ud = map->valueCb.userData;
        if (map->type == LATTIX_SIZEMAP_ISO_SPACE && map->spaceSize &&
            parameters.physicalMode != SizeMode::None) {
            spaceMaps_.push_back(*map->spaceSize);
        } else if (map->type == LATTIX_SIZEMAP_ISO_CAD_VERTEX && local) {
            readVertexMap(*map, cad, &pointSizes_);
        } else if (map->type == LATTIX_SIZEMAP_ISO_CAD_EDGE && local) {
            auto cb = lattix::facetor::callbackAs<lattix_sizemap_cad_edge_callback_t>(
                map->valueCb.function);
            for (const auto& face : cad.faces) {
                for (const auto& e : face->edges) {
                    double size = 0.0;
                    double t = 0.5 * (e->tmin + e->tmax);
                    int status = cb(e->id, t, &size, ud);
                    lower(edgeSizes_, e->id, usable(status, size));
                }
            }
        } else if (map->type == LATTIX_SIZEMAP_ISO_CAD_FACE && local) {
            auto cb = lattix::facetor::callbackAs<lattix_sizemap_cad_face_callback_t>(
                map->valueCb.function);
            for (const auto& face : cad.faces) {
                double size = 0.0;
                double uv[2] = {0.0, 0.0};
                int status = cb(face->id, uv, &size, ud);
                lower(faceSizes_, face->id, usable(status, size));
            }
        } else if (map->type == LATTIX_SIZEMAP_CAD_FACE_GEOMETRY &&
                   parameters.geometricMode == SizeMode::Local) {
            auto cb = lattix::facetor::callbackAs<lattix_sizemap_cad_face_geometry_callback_t>(
                map->valueCb.function);
            for (const auto& face : cad.faces) {
                FaceGeometry g;
                if (cb(face->id, &g.angleDegrees, &g.chordal, &g.minSize, &g.maxSize, ud) == 0) {
                    faceGeometry_[face->id] = g;
                }
            }
        }
    }
    // An edge is never coarser than the faces it bounds.
    for (const auto& face : cad.faces) {
        auto fs = faceSizes_.find(face->id);
        if (fs == faceSizes_.end()) continue;
        for (const auto& e : face->edges) lower(edgeSizes_, e->id, fs->second);
    }
    minimum_ = parameters.sizeMin > 0.0 ? parameters.sizeMin : 0.0;
    if (parameters.removeTinyEdges) tiny_ = kTinyFraction * minimum_;
    bendFloor_ = kBendFloor * minimum_;
    // A triangle larger than the short edge or the narrow face it touches cannot be well
    // shaped: the sizes around them follow them, spreading with the gradation (or faster).
    if (parameters.physicalMode != SizeMode::None) {
        // The edge uses are sampled once for the widths, the wedges and the blends.
        const std::vector<FaceSamples> samples = sampleFaces(cad);
        const double least = std::max(global_ * kFeatureFloor, minimum_);
        bendFloor_ = kBendFloor * least;
        std::vector<FeatureSize> features =
            featureSizes(samples, global_, least, global_ * kNoWidth);
        const double growth = std::max(growth_, kLeastFeatureGrowth);
        // A sharp wedge's tip takes the size that the features give it when all spread at
        // the plain pace, and passes it on at that pace.
        const std::vector<Vec3> tips = wedgeTips(samples, global_ * kNoWidth);
        if (!tips.empty()) {
            std::vector<FeatureSize> plain = features;
            for (FeatureSize& f : plain) f.growth = 0.0;
            const FeatureIndex slow(std::move(plain), growth, global_);
            for (const Vec3& tip : tips) {
                const double size = slow.at(tip);
                if (std::isfinite(size)) features.push_back({tip, size, 0.0});
            }
        }
        features_ = FeatureIndex(std::move(features), growth, global_);
        if (parameters.geometricMode != SizeMode::None) {
            std::vector<FeatureSize> bends = bendFeatures(samples, least);
            if (!bends.empty()) bends_ = FeatureIndex(std::move(bends), growth, global_);
        }
        blendFaces_ = blendFaces(cad, samples);
    }
}

double SizeField::clampSize(double h) const {
    h = std::min(h, global_);
    return std::max(h, minimum_ > 0.0 ? minimum_ : global_ * 1e-6);
}

// feature: the features' size at xyz.
double SizeField::spaceSize(const Vec3& xyz, double feature) const {
    double h = kInfinite;
    for (const auto& [p, s] : pointSizes_) h = std::min(h, s + growth_ * distance(xyz, p));
    for (const auto& map : spaceMaps_) {
        double s = map(xyz.data());
        if (std::isfinite(s) && s > 0.0) h = std::min(h, s);
    }
    return std::min(h, feature);
}

double SizeField::curvatureSize(double curvature, const FaceGeometry* geometry) const {
    if (parameters_.geometricMode == SizeMode::None || !(curvature > 0.0)) return kInfinite;
    double angle = parameters_.angleSurface;
    double chordal = parameters_.chordalError;
    double smallest = parameters_.geometricMin;
    if (geometry != nullptr) {
        angle = geometry->angleDegrees > 0.0 ? geometry->angleDegrees : angle;
        chordal = geometry->chordal > 0.0 ? geometry->chordal : chordal;
        smallest = geometry->minSize > 0.0 ? geometry->minSize : smallest;
    }
    double radius = 1.0 / curvature;
    // A chord of length h on a circle of radius r deviates from it by h^2 / (8 r).
    double h = std::min(radius * std::sqrt(8.0 * chordal), radius * angle * kPi / 180.0);
    return std::max(h, smallest);
}

double SizeField::bendSize(double curvature, double turn, const FaceGeometry* geometry) const {
    double h = turn > 0.0 ? std::max(turn / curvature, minimum_) : kInfinite;
    if (parameters_.geometricMode != SizeMode::None)
        h = std::min(h, curvatureSize(curvature, geometry));
    return clampSize(h);
}

double SizeField::shownCurvature(const lattix_cad_face_t* face, const Vec2& uv, double curvature,
                                 const Vec2& across, double turn, const FaceGeometry* geometry,
                                 double flat) const {
    double k = curvature;
    for (int round = 0; round < kShownRounds && k > 0.0; ++round) {
        const double asked = bendSize(k, turn, geometry);
        if (!(asked < flat)) return k;
        // The curvature half the asked size away on either side, across the bend; a side the
        // surface cannot be evaluated at counts as bent alike.
        double beside = 0.0;
        for (const double side : {-0.5, 0.5}) {
            const Vec2 at{uv[0] + side * asked * across[0], uv[1] + side * asked * across[1]};
            double there = 0.0;
            beside = std::max(beside, evalCurvature(face, at, &there) ? there : k);
        }
        if (beside >= kShownShare * k) return k;
        k = beside;
    }
    return k;
}

double SizeField::onFace(const lattix_cad_face_t* face, const Vec2& uv, const Vec3& xyz,
                         double feature) const {
    double h = global_;
    auto fs = faceSizes_.find(face->id);
    if (fs != faceSizes_.end()) h = std::min(h, fs->second);
    h = std::min(h, spaceSize(xyz, feature));
    const FaceGeometry* geometry = nullptr;
    auto fg = faceGeometry_.find(face->id);
    if (fg != faceGeometry_.end()) geometry = &fg->second;
    const bool geometric = parameters_.geometricMode != SizeMode::None;
    // Where a feature makes the edges fine, a curved face must not be spanned by triangles
    // across its bend (a narrow half tube would come out flat): no larger than the radius, or
    // than a quarter of its circle on a fillet or blend.
    const double turn =
        feature < global_ ? (blendFaces_.count(face->id) != 0 ? kQuarterTurn : 1.0) : 0.0;
    // The curvature takes second derivatives of the surface, and only a bend as wide as the
    // size it asks for is kept.
    double k = 0.0;
    Vec2 across{};
    if ((geometric || turn > 0.0) && evalBend(face, uv, &k, &across) && k > 0.0)
        k = shownCurvature(face, uv, k, across, turn, geometry, clampSize(h));
    if (turn > 0.0 && k > 0.0) h = std::min(h, std::max(turn / k, minimum_));
    if (geometric && k > 0.0) h = std::min(h, curvatureSize(k, geometry));
    if (geometry != nullptr && geometry->maxSize > 0.0) h = std::min(h, geometry->maxSize);
    h = clampSize(h);
    if (geometric && k > 0.0) h = std::min(h, std::max(bendLimit(k), bendFloor_));
    if (!bends_.empty()) h = std::min(h, bends_.at(xyz));
    return h;
}

double SizeField::onEdge(int edgeId, const Vec3& xyz, double curvature, double feature) const {
    double h = global_;
    auto es = edgeSizes_.find(edgeId);
    if (es != edgeSizes_.end()) h = std::min(h, es->second);
    h = std::min(h, spaceSize(xyz, feature));
    if (parameters_.geometricMode != SizeMode::None && curvature > 0.0) {
        double radius = 1.0 / curvature;
        double angle = parameters_.angleCurve * kPi / 180.0;
        h = std::min(h, std::max(std::min(radius * std::sqrt(8.0 * parameters_.chordalError),
                                          radius * angle),
                                 parameters_.geometricMin));
    }
    h = clampSize(h);
    if (parameters_.geometricMode != SizeMode::None && curvature > 0.0)
        h = std::min(h, std::max(bendLimit(curvature), bendFloor_));
    if (!bends_.empty()) h = std::min(h, bends_.at(xyz));
    return h;
}

}  // namespace lattix::facetor
