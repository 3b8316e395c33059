// Two host boxes described as one CAD with a discrete CAD: edges divided by length through
// given parameters, required points on their faces, markers; the compute step's parameters
// and maps; exact coordinates put back on tagged nodes.
#include <cmath>
#include <map>
#include <set>

#include "../../common/HostViewScope.h"
#include "../surfacemesh/SurfaceMeshFixture.h"
#include "SessionRecorder.h"
#include "corvane/VertexData.h"
#include "facetor/CadData.h"
#include "geoweave/HostCadCalls.h"
#include "lattix/context.h"
#include "lattix/mesh.h"
#include "legacy/internal/LegacyHostCad.h"
#include "surfacemesh/internal/FcxBodyCad.h"
#include "trellis/HashTableUtils.h"

using namespace surfacemesh_test;

namespace {

// Two apart boxes: 10 x 20 x 30 at the origin, 8 x 8 x 8 at x = 30.
TopoDS_Shape TwoBoxes() {
    // The gap between the boxes runs from x = 10 to x = 30, so they share no face or edge, and
    // each edge has its two uses within its own box.
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(10, 20, 30, 0));
    builder.Add(compound, Box(8, 8, 8, 30));
    return compound;
}

// The two bodies of one document in a hash table, and one build over them on a fresh context.
struct TwoBodies {
    CComPtr<CForgeDocument> doc = OpenDocument(TwoBoxes());
    std::vector<CComPtr<IForgeBody>> bodies = Bodies(doc);
    // The table holds plain pointers and has no destroy functions; the references that keep the
    // bodies alive are in `bodies`.
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    // Totals over both bodies, 12 faces and 48 edge uses. The build takes them as upper limits, so
    // they must be counted before it runs.
    int faces = 0, edgeUses = 0;
    CArray<int> base;
    CArray<FacetorRestrictPt> points, edgeParams;
    // Indexed by entity id minus one. 64 entries leave room for the ids the tests hand out by
    // themselves, which go up to 46.
    std::vector<double> faceSizes = std::vector<double>(64, 4.0);
    std::vector<double> edgeSizes = std::vector<double>(64, 4.0);
    std::vector<double> pointSizes;
    lattix_context_t* context = nullptr;
    lattix_cad_t* cad = nullptr;
    lattix_dcad_t* dcad = nullptr;

    TwoBodies() {
        for (size_t i = 0; i < bodies.size(); ++i) {
            // The keys are 1 and 2 in body order; the compute tests remove key 2 to keep the first
            // box alone.
            g_hash_table_insert(table, GINT_TO_POINTER(static_cast<int>(i) + 1), bodies[i].p());
            int f = 0, e = 0;
            CountFcxBodyFacesAndEdges(bodies[i], f, e);
            faces += f, edgeUses += e;
        }
        for (int v : {0, 0, 100, 0, 0, 0, 0}) base.Add(v);  // point base 100
    }
    // Can be called again after the inputs were changed: it frees the previous result first.
    // Pointers into the old CAD are dead from then on, but the ids stay, since they are stored on
    // the host bodies.
    int Build(bool markers = false) {
        Release();
        context = lattix_context_new();
        return BuildFcxBodiesDiscreteCad(table, base, points, edgeParams, faceSizes, edgeSizes,
                                         pointSizes, faces, edgeUses, context, &cad, &dcad,
                                         markers);
    }
    void Release() {
        lattix_cad_delete(cad);
        lattix_context_delete(context);
        lattix_dcad_delete(dcad);
        // Clears the pointers so that a later Build or the destructor does not free the same
        // objects twice.
        cad = nullptr, dcad = nullptr, context = nullptr;
    }
    ~TwoBodies() {
        Release();
        g_hash_table_destroy(table);
    }
    // The parameters of the discretisation of one CAD edge.
    std::vector<double> Parameters(const lattix_cad_edge_t* edge) const {
        std::vector<double> out;
        const auto* d = lattix::facetor::findDiscretization(dcad, edge);
        // An edge without a discretization gives an empty list.
        if (d != nullptr)
            for (const auto& v : d->vertices) out.push_back(v.t);
        return out;
    }
};

double CurveLength(const lattix_cad_edge_t* edge, double a, double b) {
    const auto* record = static_cast<const FcxEdgeEvalRecord*>(edge->curve3dData);
    // A reversed record runs on negated parameters, so the range is turned back before the curve
    // is measured: -10 to 0 becomes 0 to 10.
    return record->Reversed ? GetFcxCurveLength(record->Curve, -b, -a)
                            : GetFcxCurveLength(record->Curve, a, b);
}

}  // namespace

// Goes over the edge uses of both boxes with a size of 4.0 and checks number, ends and spacing of
// the parameters.
TEST(BuildFcxBodiesDiscreteCad, EveryEdgeIsDividedIntoEqualStepsOfItsSize) {
    HostScope host;
    TwoBodies d;
    ASSERT_EQ(d.Build(), 0);
    ASSERT_NE(d.cad, nullptr);
    ASSERT_NE(d.dcad, nullptr);
    ASSERT_EQ(d.cad->faces.size(), 12u);
    // Faces of both bodies numbered without a shared id.
    std::set<int> faceIds;
    for (const auto& face : d.cad->faces) faceIds.insert(face->tag);
    EXPECT_EQ(faceIds.size(), 12u);
    std::set<double> lengths;
    for (const auto& face : d.cad->faces) {
        for (const auto& edge : face->edges) {
            SCOPED_TRACE(edge->tag);
            // The record's own p-curve, not the face query of the host-body road.
            EXPECT_EQ(edge->pcurve, &FcxPCurveEvalCallback);
            const std::vector<double> p = d.Parameters(edge.get());
            const double L = CurveLength(edge.get(), edge->tmin, edge->tmax);
            lengths.insert(std::round(L));
            // The number of steps is the length over the size, rounded up, and there is one more
            // parameter than steps. A length of 10 gives 2.5, so 3 steps and 4 parameters; 30
            // gives 7.5, so 8 steps and 9 parameters.
            ASSERT_EQ(p.size(), static_cast<size_t>(std::ceil(L / 4.0)) + 1);
            // The ends are compared exactly: they must be the edge's own limits and not values
            // that came out of adding up steps.
            EXPECT_EQ(p.front(), edge->tmin);
            EXPECT_EQ(p.back(), edge->tmax);
            const double step = (edge->tmax - edge->tmin) / (p.size() - 1);
            for (size_t i = 1; i < p.size(); ++i) EXPECT_NEAR(p[i] - p[i - 1], step, 1e-9);
        }
    }
    // The 8 belongs to the second box and the other lengths to the first, so this also shows that
    // both bodies were visited.
    EXPECT_EQ(lengths, (std::set<double>{8, 10, 20, 30}));
}

TEST(BuildFcxBodiesDiscreteCad, NumbersStartAboveTheIdsAnyBodyCarries) {
    HostScope host;
    TwoBodies d;
    // The second box's faces carry 1 to 6 already, its first face 40.
    LONG next = 1;
    for (const auto& face : Faces(d.bodies[1])) face->SetEntityId(ForgeEntityKey, next++);
    // Replaces the 1 given in the loop, so this body now carries 40 and 2 to 6, and 1 is free
    // again.
    Faces(d.bodies[1])[0]->SetEntityId(ForgeEntityKey, 40);
    ASSERT_EQ(d.Build(), 0);
    std::multiset<int> tags;
    for (const auto& face : d.cad->faces) tags.insert(face->tag);
    // The highest id on either body is 40, so the six unnumbered faces of the first box take 41 to
    // 46. Numbering that box by itself would have repeated 2 to 6; a multiset makes such repeats
    // visible.
    EXPECT_EQ(tags, (std::multiset<int>{2, 3, 4, 5, 6, 40, 41, 42, 43, 44, 45, 46}));
    for (const auto& face : Faces(d.bodies[0])) EXPECT_GT(IdOf(face.p()), 40);
}

TEST(BuildFcxBodiesDiscreteCad, GivenParametersSnapToTheEndsAndNearRepeatsGo) {
    HostScope host;
    TwoBodies d;
    ASSERT_EQ(d.Build(), 0);  // numbers the bodies
    // The first edge use of the first face.
    const lattix_cad_face_t* face = d.cad->faces[0].get();
    const lattix_cad_edge_t* edge = face->edges[0].get();
    // Tags and limits are copied out because the next Build frees the CAD that these pointers lead
    // into.
    const int faceTag = face->tag, edgeTag = edge->tag;
    const double t0 = edge->tmin, t1 = edge->tmax, mid = 0.5 * (t0 + t1);
    // The first value lies 5e-7 from the start and must merge with it. The third lies 5e-7 from
    // the middle and must be dropped as a repeat. Of the three, just the middle remains as a new
    // parameter between the ends.
    for (double t : {t0 + 5e-7, mid, mid + 5e-7}) {
        FacetorRestrictPt r;
        r.t = t;
        r.EdgeNumber = edgeTag;
        r.FaceNumber = faceTag;
        d.edgeParams.Add(r);
    }
    d.edgeSizes.assign(64, 1e9);  // no subdivision: only the given values and the ends
    ASSERT_EQ(d.Build(), 0);
    const lattix_cad_edge_t* again = d.cad->faces[0]->edges[0].get();
    ASSERT_EQ(again->tag, edgeTag);
    EXPECT_EQ(d.Parameters(again), (std::vector<double>{t0, mid, t1}));
    // The other use of the edge (another face) gets no given value.
    for (const auto& f : d.cad->faces) {
        // A given value belongs to one pair of face and edge. The use on the neighbouring face
        // therefore has just its two ends.
        if (f->tag == faceTag) continue;
        for (const auto& e : f->edges) {
            if (e->tag != edgeTag) continue;
            EXPECT_EQ(d.Parameters(e.get()).size(), 2u);
        }
    }
}

// Offers three points on one face, the second of which is outside, and follows them into the CAD,
// the size array and the marker message.
TEST(BuildFcxBodiesDiscreteCad, PointsOutsideTheirFaceAreLeftOutAndMarkersGoOutOnce) {
    HostScope host;
    HostViewScope view;
    CView* previous = FacetorProgressView;
    FacetorProgressView = &view.view;
    TwoBodies d;
    ASSERT_EQ(d.Build(), 0);
    // A face of the first box on the plane x = 0: its (u, v) bounds and tag.
    const CComPtr<IForgeFace> onX0 = FaceOnPlane(d.bodies[0], 0.0);
    ASSERT_TRUE(onX0);
    const int tag = IdOf(onX0.p());
    double bounds[4];
    ASSERT_EQ(GetFcxFaceUVBounds(onX0, bounds), 0);
    // The middle of the face's parameter range, well inside its bounds.
    const double u = 0.5 * (bounds[0] + bounds[1]), v = 0.5 * (bounds[2] + bounds[3]);
    // Inside by (u, v); outside by (u, v) and far off the face in its plane; inside by (u, v).
    const double uvs[3][2] = {{u, v}, {bounds[1] + 100, v}, {bounds[0], bounds[3]}};
    // Compared with the markers further down as they stand. The 500s lie far outside the 20 x 30
    // face, so the second point is off it by its coordinates too.
    const double xyz[3][3] = {{0, 1, 1}, {0, 500, 500}, {0, 2, 2}};
    for (int i = 0; i < 3; ++i) {
        FacetorRestrictPt r;
        r.u = uvs[i][0], r.v = uvs[i][1];
        r.x = xyz[i][0], r.y = xyz[i][1], r.z = xyz[i][2];
        r.FaceNumber = tag;
        r.Kind = 2;
        d.points.Add(r);
    }
    // Differs from the 4.0 of the other faces, so the sizes found below can have come from this
    // face's entry alone.
    d.faceSizes[static_cast<size_t>(tag) - 1] = 2.5;
    // Drops what earlier builds sent, so the messages counted below belong to the build with
    // markers.
    view.view.Clear();
    ASSERT_EQ(d.Build(true), 0);

    std::vector<std::pair<int, int>> ids;
    size_t discretisationVertices = 0;
    for (const auto& face : d.cad->faces) {
        for (const auto& p : face->points) {
            EXPECT_EQ(face->tag, tag);
            ids.push_back({p->id, p->tag});
        }
        for (const auto& e : face->edges) discretisationVertices += d.Parameters(e.get()).size();
    }
    // Numbers run over the points kept: base 100 gives 101 and 102. The refused record in between
    // uses up neither an id nor a tag.
    EXPECT_EQ(ids, (std::vector<std::pair<int, int>>{{101, 1}, {102, 2}}));
    // The size array was made (base + records long) and holds the face's size per point.
    ASSERT_EQ(d.pointSizes.size(), 103u);
    // A point's size is at its id minus one, so 101 is at index 100. The array has room for three
    // records, and since one was left out its last entry stays 0.
    EXPECT_EQ(d.pointSizes[100], 2.5);
    EXPECT_EQ(d.pointSizes[101], 2.5);
    EXPECT_EQ(d.pointSizes[102], 0.0);

    // One marker message: every discretisation vertex and both points, as they are.
    std::vector<CRecordingView::Message> shown;
    for (const auto& m : view.view.Messages())
        if (m.message == hostview::MSG_SHOW_POINT) shown.push_back(m);
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<double>& marks = shown[0].points;
    // Three coordinates for each mark. An edge used by two faces is discretized twice, so its
    // vertices are shown twice as well.
    EXPECT_EQ(marks.size(), 3 * (discretisationVertices + 2));
    std::multiset<std::vector<double>> triples;
    for (size_t i = 0; i + 2 < marks.size(); i += 3)
        triples.insert({marks[i], marks[i + 1], marks[i + 2]});
    EXPECT_EQ(triples.count({0, 1, 1}), 1u);
    EXPECT_EQ(triples.count({0, 2, 2}), 1u);
    EXPECT_EQ(triples.count({0, 500, 500}), 0u);
    // A corner of the second box ends three edges, each used by two faces.
    EXPECT_EQ(triples.count({38, 8, 8}), 6u);

    view.view.Clear();
    ASSERT_EQ(d.Build(false), 0);
    for (const auto& m : view.view.Messages()) EXPECT_NE(m.message, hostview::MSG_SHOW_POINT);
    FacetorProgressView = previous;
}

TEST(BuildFcxBodiesDiscreteCad, APointBaseArrayTooShortMakesNothing) {
    HostScope host;
    struct Case {
        std::vector<int> entries;
        bool valid;
        int base;
    };
    // A non-zero sixth entry gives the base as that value minus one: 4 gives 3. Otherwise a
    // non-zero seventh entry does the same: 9 gives 8. With both zero the third entry is the base,
    // 7. Six entries with a zero in the last place are refused, because the seventh would have to
    // be read.
    const std::vector<Case> cases = {
        {{0, 0, 7, 0, 0, 4}, true, 3},    {{0, 0, 7, 0, 0, 0, 9}, true, 8},
        {{0, 0, 7, 0, 0, 0, 0}, true, 7}, {{0, 0, 7, 0, 0, 0}, false, 0},
        {{0, 0, 7, 0, 0}, false, 0},      {{}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.size());
        CArray<int> entries;
        for (int v : c.entries) entries.Add(v);
        int base = -99;
        EXPECT_EQ(LegacyPointBase(entries, base), c.valid);
        // A refused array must leave the output as it was, which the -99 shows.
        EXPECT_EQ(base, c.valid ? c.base : -99);
        // The build is tried for the refused arrays, where it must stop before a CAD or a discrete
        // CAD is handed out.
        if (c.valid) continue;
        TwoBodies d;
        d.base.Copy(entries);
        EXPECT_EQ(d.Build(), -1);
        EXPECT_EQ(d.cad, nullptr);
        EXPECT_EQ(d.dcad, nullptr);
    }
}

TEST(BuildFcxBodiesDiscreteCad, MoreFacesOrEdgeUsesThanCountedIsRefused) {
    HostScope host;
    // The first pass counts one face too few, 11 for 12, and the second one edge use too few, 47
    // for 48. The build must refuse rather than go past a limit.
    for (int which = 0; which < 2; ++which) {
        TwoBodies d;
        (which == 0 ? d.faces : d.edgeUses) -= 1;
        EXPECT_EQ(d.Build(), -1);
        EXPECT_EQ(d.cad, nullptr);
    }
}

namespace {

// The compute over the first box's description, with the session calls recorded.
struct Computed {
    TwoBodies d;
    legacy_test::SessionRecorder recorder;
    CSurfaceData* result = nullptr;
    int status = -99;
    // The result belongs to the caller of the compute step; deleting null is harmless when there
    // was none.
    ~Computed() { delete result; }
    void Run(int physical, int geometric, double s0, double cap, double r, bool real = false) {
        g_hash_table_remove(d.table, GINT_TO_POINTER(2));
        // The counts for one box: 6 faces with 4 edge uses each give 24.
        d.faces = 6, d.edgeUses = 24;
        ASSERT_EQ(d.Build(), 0);
        legacy_test::g_ComputeScript.realCompute = real;
        // A status the test can recognise: it has to come back from the compute step unchanged,
        // with no result made.
        legacy_test::g_ComputeScript.status = 5;  // no result unless real
        status = ComputeFcxCadMesh(&result, d.context, d.cad, d.dcad, &d.faceSizes, &d.edgeSizes,
                                   nullptr, physical, geometric, 4.0, 1.2, s0, cap, r, false);
    }
};

std::string Param(const std::string& name) {
    // The equals sign is part of the match, so a name that is merely the beginning of a longer one
    // is not taken for it.
    for (const std::string& p : legacy_test::SessionRecorder::Params())
        if (p.rfind(name + "=", 0) == 0) return p.substr(name.size() + 1);
    return "(unset)";
}

int Attached() {
    int n = 0;
    for (const std::string& call : legacy_test::g_SessionLog) n += call == "data_set_sizemap";
    return n;
}

}  // namespace

TEST(ComputeFcxCadMesh, SizeMinIsCappedAndTheMapsAttachOnlyWithoutGeometricSizing) {
    HostScope host;
    struct Case {
        int physical, geometric;
        double s0, cap, r;
        std::string sizeMin, physicalMode, geometricMode;
        int attached;
    };
    // The minimum size is s0 times r, limited by the cap: 2.0 x 0.5 = 1.0, which a cap of 0.5
    // lowers to 0.5 and a cap of 5.0 leaves alone. Maps are attached for physical mode 2 with
    // geometric mode 0. An unknown physical mode such as 7 leaves that parameter unset, but the
    // geometric one is still given.
    const std::vector<Case> cases = {
        {2, 0, 2.0, 0.5, 0.5, number_to_string(0.5), "local", "none", 3},
        {2, 0, 2.0, 5.0, 0.5, number_to_string(1.0), "local", "none", 3},
        {2, 1, 2.0, 5.0, 0.5, number_to_string(1.0), "local", "global", 0},
        {1, 0, 2.0, 5.0, 0.5, number_to_string(1.0), "global", "local", 0},
        {0, 2, 2.0, 5.0, 0.5, number_to_string(1.0), "none", "local", 0},
        {7, 1, 2.0, 5.0, 0.5, number_to_string(1.0), "(unset)", "global", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.physical) + "/" + std::to_string(c.geometric));
        Computed run;
        run.Run(c.physical, c.geometric, c.s0, c.cap, c.r);
        // The scripted status comes through as it is, and no surface may be handed out with it.
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.result, nullptr);
        EXPECT_EQ(Param("size_min"), c.sizeMin);
        EXPECT_EQ(Param("physical_size_mode"), c.physicalMode);
        EXPECT_EQ(Param("geometric_size_mode"), c.geometricMode);
        EXPECT_EQ(Param("global_physical_size"), number_to_string(4.0));
        EXPECT_EQ(Param("verbose"), "1");
        // Face factor, edge and face maps (no vertex table given).
        EXPECT_EQ(Attached(), c.attached);
    }
}

TEST(ComputeFcxCadMesh, MeshesTheDiscreteCadInMillimetres) {
    HostScope host;
    Computed run;
    // The real mesher runs here. With these values the minimum size is 1.0 x 0.1 = 0.1, below the
    // cap of 1.0.
    run.Run(1, 0, 1.0, 1.0, 0.1, true);
    ASSERT_EQ(run.status, 0);
    ASSERT_NE(run.result, nullptr);
    ASSERT_GT(run.result->m_FaceArray.size(), 0u);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (const CVertexData* n : run.result->m_VertexArray) {
        const double p[3] = {n->m_Position.x, n->m_Position.y, n->m_Position.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    // Just the first box is left in the table, so the extents are its 10, 20 and 30; the second
    // box would have stretched x to 38.
    EXPECT_NEAR(hi[0] - lo[0], 10.0, 1e-6);
    EXPECT_NEAR(hi[1] - lo[1], 20.0, 1e-6);
    EXPECT_NEAR(hi[2] - lo[2], 30.0, 1e-6);
}

namespace {

// A mesh whose vertex v carries tags[v - 1].
struct TaggedMesh {
    std::vector<int> tags;
    lattix_context_t* context = lattix_context_new();
    // Built on the context declared above it; members are initialised in order of declaration, so
    // the two must not change places.
    lattix_mesh_t* mesh = lattix_mesh_new_in_memory(context);
    // The callbacks are given the address of this object, so it must stay where it is while the
    // mesh is in use.
    explicit TaggedMesh(std::vector<int> t) : tags(std::move(t)) {
        lattix_mesh_set_get_vertex_count(
            mesh,
            [](int* count, void* data) {
                *count = static_cast<int>(static_cast<TaggedMesh*>(data)->tags.size());
                return 0;
            },
            this);
        // Vertex ids start at 1 and the vector at 0, hence the id minus one inside.
        lattix_mesh_set_get_vertex_tag(
            mesh,
            [](int id, int* tag, void* data) {
                *tag = static_cast<TaggedMesh*>(data)->tags[static_cast<size_t>(id) - 1];
                return 0;
            },
            this);
    }
    // The mesh goes before the context it was made on.
    ~TaggedMesh() {
        lattix_mesh_delete(mesh);
        lattix_context_delete(context);
    }
};

}  // namespace

TEST(RestoreTaggedNodeCoordinates, NodesTakeTheirTaggedPointAndOthersStay) {
    // Offset 10: tag 11 is the first point, 12 the second; 10 and below keep their place; 13
    // lies past the two points.
    TaggedMesh tagged({11, 10, 12, 13, 0});
    CSurfaceData surface;
    // Node i starts at (i, i, i), so a node that was wrongly moved or took another node's point
    // can be told from its coordinates.
    for (int i = 0; i < 5; ++i) surface.m_VertexArray.push_back(new CVertexData(i, i, i));
    CArray<Vec3f> points;
    points.Add(Vec3f(100, 0, 0));
    points.Add(Vec3f(0, 200, 0));
    // With offset 10 a tag stands for the point at index tag - 11: tag 11 takes index 0 and 12
    // takes index 1. Tag 13 would be index 2, past the two points, and tags 10 and 0 fall below
    // the range, so those three nodes keep their place.
    COCCGeometry().RestoreTaggedNodeCoordinates(tagged.mesh, &surface, points, 10);
    const std::vector<Vec3f> expected = {Vec3f(100, 0, 0), Vec3f(1, 1, 1), Vec3f(0, 200, 0),
                                         Vec3f(3, 3, 3), Vec3f(4, 4, 4)};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Vec3f& p = surface.m_VertexArray[i]->m_Position;
        // Compared exactly, because the coordinates are to be put back as given and not merely
        // approached.
        EXPECT_EQ(p.x, expected[i].x);
        EXPECT_EQ(p.y, expected[i].y);
        EXPECT_EQ(p.z, expected[i].z);
    }
}
