// Heating-line end trimming of the runner request: each heating line is classified at its two
// ends (free, on the part, inner joint of a chain of like elements, straight continuation,
// bend), pulled back from the ends that need a clearance, its coil leads shortened to fit,
// and split into plain end pieces and one heated middle piece.
#include <Standard_Failure.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <gp_Vec.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/GeometryHelpers.h"
#include "corvane/DataModel.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/Exceptions.h"
#include "trellis/GtsDataTool.h"
#include "trellis/Progress.h"

namespace {

// Two line ends touch below this distance (millimetres).
constexpr double kTouchDistance = 1e-5;
// Angles of these lines are compared with this value of pi; three degrees either way from
// parallel count as straight.
constexpr double kAnglePi = 3.1415926;
constexpr double kStraightLimit = kAnglePi / 60.0;
// Radii and fixed element dimensions agree below this difference.
constexpr double kSameValue = 1e-5;
// A heat tube needs this much line left over after its clearances.
constexpr double kShortestTube = 0.1;
// Clearance factors of the end classes: on the part (class 1) and straight continuations
// (2, 3) take 2.5 times the radius, bends (4, 5) 3.0 times.
constexpr double kStraightClearance = 2.5;
constexpr double kBendClearance = 3.0;

// Entries of HeatDims before the lead lists: compared for compatibility, kept when rebuilt.
int FixedEntries(int kind) { return kind == 1 ? 3 : kind == 2 ? 5 : 6; }

// The first lead entry of a coil (equal to its fixed entries) and its extra-length entry.
int LeadBase(int kind) { return kind == 2 ? 5 : 6; }
int ExtraLengthEntry(int kind) { return kind == 2 ? 3 : 4; }

void Log(const std::string& what) {
    WriteLogToFCPFromView(CString("TrimHeatingLineEnds: ") + CString(what.c_str()));
}

Vec3f EndPoint(const VolumeLines& line, int end) {
    return end == 0 ? line.StartPoint : line.EndPoint;
}

// Straight when the directions lie within three degrees of parallel or antiparallel.
bool Straight(const Vec3f& a, const Vec3f& b) {
    const double angle = gp_Vec(a.x, a.y, a.z).Angle(gp_Vec(b.x, b.y, b.z));
    return angle <= kStraightLimit || angle >= kAnglePi - kStraightLimit;
}

// True when both lines' fixed element entries agree.
bool SameFixedEntries(const VolumeLines& a, const VolumeLines& b) {
    const int count = FixedEntries(a.HeatingKind);
    for (int k = 0; k < count; ++k)
        if (!(std::fabs(a.HeatDims[k] - b.HeatDims[k]) < kSameValue)) return false;
    return true;
}

// What is wrong with the table for the trimming, or empty: a line of zero length has no
// direction, and a heating line's list must hold its kind's fixed entries (and a coil's
// direction) before any of them is read.
std::string TableFault(const CArray<VolumeLines>& table) {
    for (int i = 0; i < table.GetSize(); ++i) {
        const VolumeLines& line = table[i];
        if (line.StartPoint.distance(line.EndPoint) == 0.0)
            return "line " + std::to_string(i) + " has zero length";
        const int kind = line.HeatingKind;
        if (kind == 0) continue;
        if (kind < 0 || kind > 3)
            return "line " + std::to_string(i) + " has heating kind " + std::to_string(kind);
        const size_t needed = static_cast<size_t>(FixedEntries(kind) + (kind > 1 ? 3 : 0));
        if (line.HeatDims.size() < needed)
            return "line " + std::to_string(i) + " has " + std::to_string(line.HeatDims.size()) +
                   " heating entries, kind " + std::to_string(kind) + " needs " +
                   std::to_string(needed);
    }
    return std::string();
}

// Appends `code` to `list` unless the list holds an end of the same line already.
void AddContact(std::vector<int>& list, int code) {
    for (int c : list)
        if (c / 2 == code / 2) return;
    list.push_back(code);
}

using Contacts = std::vector<std::array<std::vector<int>, 2>>;
using Chain = std::vector<int>;

// The per-run state of the trimming, over the N lines that existed at the start.
struct Trim {
    CArray<VolumeLines>& table;
    int count;
    Contacts contacts;
    std::vector<Vec3f> directions;
    std::vector<Chain> chains;
    std::vector<int> chainOf;  // chain index per line, -1 outside every chain
    std::vector<std::array<int, 2>> classes;
    std::vector<std::array<double, 2>> clearances;
};

// One extension of a chain from line x at side s; returns the line joined, or -1. Lines in
// the chain or visited already stop it, so lines lying on top of each other cannot loop.
int ExtendChain(const Trim& t, int x, int side, const Chain& chain,
                const std::vector<char>& visited, int& farSide) {
    const std::vector<int>& list = t.contacts[static_cast<size_t>(x)][static_cast<size_t>(side)];
    if (list.size() != 1) return -1;
    const int k = list[0] / 2;
    if (visited[static_cast<size_t>(k)] || std::find(chain.begin(), chain.end(), k) != chain.end())
        return -1;
    const VolumeLines& a = t.table[x];
    const VolumeLines& b = t.table[k];
    if (b.HeatingKind != a.HeatingKind) return -1;
    if (!Straight(t.directions[static_cast<size_t>(k)], t.directions[static_cast<size_t>(x)]))
        return -1;
    if (!SameFixedEntries(a, b)) return -1;
    farSide = list[0] % 2 == 0 ? 1 : 0;
    return k;
}

// Phase 1: rows of like heating lines joined end to end; single lines are not kept here.
void FindChains(Trim& t) {
    std::vector<char> visited(static_cast<size_t>(t.count), 0);
    for (int i = 0; i < t.count; ++i) {
        if (visited[static_cast<size_t>(i)] || t.table[i].HeatingKind == 0) continue;
        Chain chain{i};
        for (int side = 0; side < 2; ++side) {
            int x = i, s = side, far = 0;
            for (int k; (k = ExtendChain(t, x, s, chain, visited, far)) >= 0; x = k, s = far) {
                if (side == 0)
                    chain.insert(chain.begin(), k);
                else
                    chain.push_back(k);
            }
        }
        if (chain.size() < 2) continue;
        for (int line : chain) visited[static_cast<size_t>(line)] = 1;
        t.chains.push_back(chain);
    }
}

// Phase 2 at a free end: class 1 when some object's surface lies within half the end's radius.
int FreeEndClass(const CArray<VolumeLines>& table, const std::vector<GNode*>& trees, int m,
                 int side) {
    const VolumeLines& line = table[m];
    const Vec3f p = EndPoint(line, side);
    CGtsDataTool tool;
    for (GNode* tree : trees) {
        if (!tree) continue;
        CTriangleData* face = tool.BboxTree_FineClosetTriangle(tree, p);
        if (!face) continue;
        const double d = channelmesh_internal::PointTriangleDistance(
            p, face->m_Vertex[0]->m_Position, face->m_Vertex[1]->m_Position,
            face->m_Vertex[2]->m_Position);
        if (d <= 0.5 * line.SectionSize[side]) return 1;
    }
    return 0;
}

// Phase 2 at an end with contacts: each contact in turn sets the class, the last one counts.
void ContactClasses(Trim& t, int m, int side) {
    const VolumeLines& line = t.table[m];
    for (int code : t.contacts[static_cast<size_t>(m)][static_cast<size_t>(side)]) {
        const int k = code / 2, kend = code % 2;
        int& mine = t.classes[static_cast<size_t>(m)][static_cast<size_t>(side)];
        int& theirs = t.classes[static_cast<size_t>(k)][static_cast<size_t>(kend)];
        if (t.chainOf[static_cast<size_t>(k)] >= 0 &&
            t.chainOf[static_cast<size_t>(k)] == t.chainOf[static_cast<size_t>(m)]) {
            mine = theirs = 0;
            continue;
        }
        const VolumeLines& other = t.table[k];
        const bool straight =
            Straight(t.directions[static_cast<size_t>(k)], t.directions[static_cast<size_t>(m)]);
        const bool sameRadius =
            std::fabs(line.SectionSize[side] - other.SectionSize[kend]) < kSameValue;
        if (straight && sameRadius) {
            if (other.HeatingKind != line.HeatingKind) {
                mine = other.HeatingKind > 0 ? 2 : 0;
                if (other.HeatingKind > 0) theirs = 2;
            } else if (SameFixedEntries(line, other)) {
                mine = 0;
            } else {
                mine = theirs = 2;
            }
        } else if (straight) {
            mine = 3;
        } else {
            mine = sameRadius ? 4 : 5;
        }
    }
}

// The larger of the line's start radius and the radii of the ends touching its end `side`.
double ContactRadius(const Trim& t, int m, int side) {
    double r = t.table[m].SectionSize[0];
    for (int code : t.contacts[static_cast<size_t>(m)][static_cast<size_t>(side)])
        r = std::max(r, t.table[code / 2].SectionSize[code % 2]);
    return r;
}

// Frees the object trees on every exit path.
struct TreeSet {
    std::vector<GNode*> trees;
    ~TreeSet() {
        for (GNode* tree : trees) CGtsDataTool::DestroyBBtree(tree);
    }
};

// Phase 2 over every chain, the single heating lines as chains of their own.
void ClassifyEnds(Trim& t, CArray<CSurfaceData*>& objects) {
    TreeSet trees;
    CGtsDataTool tool;
    for (int o = 0; o < objects.GetSize(); ++o)
        trees.trees.push_back(objects[o] ? tool.GetDataSurfaceBBTree(objects[o]) : nullptr);
    for (size_t c = 0; c < t.chains.size(); ++c)
        for (int line : t.chains[c]) t.chainOf[static_cast<size_t>(line)] = static_cast<int>(c);
    for (int i = 0; i < t.count; ++i)
        if (t.chainOf[static_cast<size_t>(i)] < 0 && t.table[i].HeatingKind >= 1) {
            t.chainOf[static_cast<size_t>(i)] = static_cast<int>(t.chains.size());
            t.chains.push_back(Chain{i});
        }
    for (const Chain& chain : t.chains)
        for (int m : chain)
            for (int side = 0; side < 2; ++side) {
                if (t.contacts[static_cast<size_t>(m)][static_cast<size_t>(side)].empty())
                    t.classes[static_cast<size_t>(m)][static_cast<size_t>(side)] =
                        FreeEndClass(t.table, trees.trees, m, side);
                else
                    ContactClasses(t, m, side);
            }
}

void SetClearances(Trim& t) {
    for (int i = 0; i < t.count; ++i) {
        if (t.table[i].HeatingKind < 1) continue;
        for (int side = 0; side < 2; ++side) {
            const int c = t.classes[static_cast<size_t>(i)][static_cast<size_t>(side)];
            double& clearance = t.clearances[static_cast<size_t>(i)][static_cast<size_t>(side)];
            if (c == 1) clearance = kStraightClearance * t.table[i].SectionSize[0];
            if (c == 2 || c == 3) clearance = kStraightClearance * ContactRadius(t, i, side);
            if (c == 4 || c == 5) clearance = kBendClearance * ContactRadius(t, i, side);
        }
    }
}

// The line keeps no heating: a plain line from now on.
void DropHeating(Trim& t, int i) {
    VolumeLines& line = t.table[i];
    line.HeatingKind = 0;
    line.HeatFit = true;
    line.HeatDims.clear();
    t.classes[static_cast<size_t>(i)] = {0, 0};
    t.clearances[static_cast<size_t>(i)] = {0.0, 0.0};
}

// Shortens a coil's leads to the usable length and rebuilds its list in line order; false
// when no lead is left (the heating is dropped).
bool FitCoilLeads(Trim& t, int i, double usable, const Vec3f& lineDirection) {
    VolumeLines& line = t.table[i];
    const std::vector<double>& dims = line.HeatDims;
    const int kind = line.HeatingKind;
    const size_t base = static_cast<size_t>(LeadBase(kind));
    const size_t n = (dims.size() - base - 3) / 2;
    const Vec3f stored(dims[dims.size() - 3], dims[dims.size() - 2], dims[dims.size() - 1]);
    std::vector<double> lengths;
    std::vector<int> counts;
    for (size_t k = 0; k < n; ++k) {
        const size_t j = lineDirection.dot(stored) > 0.0 ? k : n - 1 - k;
        lengths.push_back(dims[base + j]);
        counts.push_back(static_cast<int>((dims[base + n + j] * 10.0 + 1.0) / 10.0));
    }
    const double extra = dims[static_cast<size_t>(ExtraLengthEntry(kind))];
    const auto total = [&] {
        double sum = extra;
        for (size_t k = 0; k < lengths.size(); ++k) sum += counts[k] * lengths[k];
        return sum;
    };
    bool lowerFirst = !lengths.empty() && lengths.back() >= lengths.front();
    while (total() > usable) {
        if (lengths.empty()) return false;
        const size_t k = lowerFirst ? 0 : lengths.size() - 1;
        lowerFirst = !lowerFirst;
        if (--counts[k] > 0) continue;
        lengths.erase(lengths.begin() + static_cast<long>(k));
        counts.erase(counts.begin() + static_cast<long>(k));
        if (lengths.empty()) return false;
    }
    std::vector<double> rebuilt(dims.begin(), dims.begin() + static_cast<long>(base));
    rebuilt.insert(rebuilt.end(), lengths.begin(), lengths.end());
    for (int c : counts) rebuilt.push_back(c);
    rebuilt.insert(rebuilt.end(), {lineDirection.x, lineDirection.y, lineDirection.z});
    line.HeatDims = rebuilt;
    line.HeatFit = true;
    return true;
}

// Appends one straight piece of line i with its section and attributes, no heating.
void BuildPiece(COCCGeometry& worker, const VolumeLines& line, const Vec3f& a, const Vec3f& b) {
    worker.BuildStraightLine(
        a.x, a.y, a.z, b.x, b.y, b.z, line.SectionSize[0], line.SectionSize2[0],
        line.SectionSize3[0], line.SectionSize[1], line.SectionSize2[1], line.SectionSize3[1],
        static_cast<double>(line.DivideNum), line.Cooler, line.ProfileType, line.Degree, true, 0,
        0.0, 0.0, Vec3f(), 0, CString(), ChannelDraftPara(false, false, 0.0));
}

// Replaces line i by its plain end pieces and its heated middle piece, appended in line
// order; line i goes on the delete list.
void ReplaceLine(COCCGeometry& worker, Trim& t, int i, CArray<int, int&>& deleted) {
    // The record is copied: appending may move the table's storage.
    const VolumeLines line = t.table[i];
    const std::array<double, 2> clear = t.clearances[static_cast<size_t>(i)];
    const std::array<int, 2> cls = t.classes[static_cast<size_t>(i)];
    Vec3f d = line.EndPoint - line.StartPoint;
    d.normalize();
    const Vec3f s = line.StartPoint, e = line.EndPoint;
    const Vec3f s1 = s + d * clear[0], e1 = e - d * clear[1];
    deleted.Add(i);
    std::vector<double> dims = line.HeatDims;
    if (cls[0] >= 1) BuildPiece(worker, line, s, s1);
    BuildPiece(worker, line, cls[0] >= 1 ? s1 : s, cls[1] >= 1 ? e1 : e);
    worker.SetHeatCoilParameterToVolumeLines(-1, line.HeatingKind, dims);
    if (cls[1] >= 1) BuildPiece(worker, line, e1, e);
}

// Phase 3: fit each heating line to its usable length and replace the ones with a clearance.
void TrimLines(COCCGeometry& worker, Trim& t, CArray<int, int&>& deleted) {
    for (int i = 0; i < t.count; ++i) {
        if (t.table[i].HeatingKind < 1) continue;
        const VolumeLines& line = t.table[i];
        const double length = line.StartPoint.distance(line.EndPoint);
        const double usable = length - t.clearances[static_cast<size_t>(i)][0] -
                              t.clearances[static_cast<size_t>(i)][1];
        if (line.HeatingKind == 1 && usable < kShortestTube) {
            DropHeating(t, i);
            continue;
        }
        if (line.HeatingKind > 1) {
            Vec3f direction = line.EndPoint - line.StartPoint;
            direction.normalize();
            if (!FitCoilLeads(t, i, usable, direction)) {
                DropHeating(t, i);
                continue;
            }
        }
        const std::array<int, 2>& cls = t.classes[static_cast<size_t>(i)];
        if (cls[0] >= 1 || cls[1] >= 1) ReplaceLine(worker, t, i, deleted);
    }
}

}  // namespace

void COCCGeometry::CollectLineEndContacts(int n, std::array<std::vector<int>, 2>* contacts) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            const VolumeLines& a = VolumeLineTable[i];
            const VolumeLines& b = VolumeLineTable[j];
            if (a.StartPoint.distance(b.StartPoint) < kTouchDistance) {
                AddContact(contacts[i][0], 2 * j);
                AddContact(contacts[j][0], 2 * i);
            }
            if (a.StartPoint.distance(b.EndPoint) < kTouchDistance) {
                AddContact(contacts[i][0], 2 * j + 1);
                AddContact(contacts[j][1], 2 * i);
            }
            if (a.EndPoint.distance(b.StartPoint) < kTouchDistance) {
                AddContact(contacts[i][1], 2 * j);
                AddContact(contacts[j][0], 2 * i + 1);
            }
            if (a.EndPoint.distance(b.EndPoint) < kTouchDistance) {
                AddContact(contacts[i][1], 2 * j + 1);
                AddContact(contacts[j][1], 2 * i + 1);
            }
        }
}

bool COCCGeometry::TrimHeatingLineEnds(CArray<CSurfaceData*>& objects, bool merge) {
    if (merge) {
        Log("merging chains into one line is not supported");
        return false;
    }
    const std::string fault = TableFault(VolumeLineTable);
    if (!fault.empty()) {
        Log(fault);
        return false;
    }

    // 1. Contacts and directions of the lines that exist now.
    Trim t{VolumeLineTable, VolumeLineTable.GetSize(), {}, {}, {}, {}, {}, {}};
    const size_t n = static_cast<size_t>(t.count);
    t.contacts.resize(n);
    CollectLineEndContacts(t.count, t.contacts.data());
    for (int i = 0; i < t.count; ++i) {
        Vec3f d = t.table[i].EndPoint - t.table[i].StartPoint;
        d.normalize();
        t.directions.push_back(d);
    }
    t.chainOf.assign(n, -1);
    t.classes.assign(n, {-1, -1});
    t.clearances.assign(n, {0.0, 0.0});

    // 2. Chains of like heating lines; the edge map is rebuilt in table order.
    FindChains(t);
    CArray<int, int&> deleted;
    DeleteVolumeLinesByIndex(deleted);

    // 3. End classes and clearances.
    ClassifyEnds(t, objects);
    SetClearances(t);

    // 4. Leads fitted, lines replaced, replaced lines removed.
    TrimLines(*this, t, deleted);
    DeleteVolumeLinesByIndex(deleted);
    return true;
}

bool COCCGeometry::PrepareHeatingLines(CArray<CSurfaceData*>& objects,
                                       TopTools_IndexedMapOfShape& edgeMapCopy) {
    bool any = false;
    for (const VolumeLines& line : VolumeLineTable)
        any = any || (line.HeatingKind > 0 && line.HeatFit);
    if (!any) return true;

    CArray<VolumeLines> backup;
    backup.Copy(VolumeLineTable);
    bool trimmed = false;
    try {
        trimmed = TrimHeatingLineEnds(objects, false);
    } catch (const Standard_Failure& failure) {
        Log(std::string("stopped by a geometry error: ") + failure.GetMessageString());
    } catch (const CException&) {
        Log("stopped by an invalid argument");
    }
    if (trimmed) return true;

    VolumeLineEdgeMap.Clear();
    for (int k = 1; k <= edgeMapCopy.Extent(); ++k) VolumeLineEdgeMap.Add(edgeMapCopy.FindKey(k));
    edgeMapCopy.Clear();
    VolumeLineTable.RemoveAll();
    VolumeLineTable.Copy(backup);
    return false;
}
