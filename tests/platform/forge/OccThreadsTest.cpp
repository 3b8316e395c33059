// Calls from several threads at once give the answers of serial calls.
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <algorithm>
#include <future>
#include <thread>

#include "OccFixtures.h"
#include "forge/ForgeCurve.h"
#include "forge/ForgeSurface.h"

using namespace forge_test;

namespace {

// A fixed list of answers over every face and edge of the document: surface evaluation,
// point queries, closest points, curve lengths and evaluation, entity ids.
std::vector<double> Answers(IForgeDoc* doc, LONG key) {
    std::vector<double> out;
    for (const auto& body : Bodies(doc)) {
        for (const auto& face : Faces(body)) {
            double uv[4], values[30], five[5], two[2];
            face->GetUVBounds(uv);
            CComPtr<IForgeSurface> surface;
            face->GetSurface(&surface);
            const double u = 0.5 * (uv[0] + uv[1]), v = 0.3 * uv[2] + 0.7 * uv[3];
            surface->Evaluate(u, v, 2, 2, values);
            out.insert(out.end(), values, values + 30);
            const double probe[3] = {values[0] + 0.002, values[1] - 0.001, values[2] + 0.003};
            face->GetClosestPoint(probe, five);
            out.insert(out.end(), five, five + 5);
            face->ProjectPointOnSurface(probe, five);
            out.insert(out.end(), five, five + 5);
            face->GetParametersAtPoint(values, two);
            out.insert(out.end(), two, two + 2);
            LONG id = 0;
            face->GetEntityId(key, FORGE_ID_STORED, &id, nullptr);
            out.push_back(id);
        }
        for (const auto& edge : Edges(body)) {
            double record[FORGE_CURVE_RECORD_SIZE], point[6], length = 0, nearest[4];
            edge->GetCurveParams(record);
            CComPtr<IForgeCurve> curve;
            edge->GetCurve(&curve);
            curve->GetLength(record[6], 0.5 * (record[6] + record[7]), &length);
            edge->Evaluate(0.4 * record[6] + 0.6 * record[7], 1, point);
            const double probe[3] = {point[0] + 0.001, point[1], point[2] - 0.002};
            edge->GetClosestPoint(probe, nearest);
            out.push_back(length);
            out.insert(out.end(), point, point + 6);
            out.insert(out.end(), nearest, nearest + 4);
        }
    }
    return out;
}

}  // namespace

TEST(OccDocument, EightThreadsAnswerAsOne) {
    auto doc = OpenDocument(MakeAll());
    for (const auto& body : Bodies(doc)) {
        LONG n = 0;
        for (const auto& face : Faces(body)) face->SetEntityId(1001, ++n);
    }
    const std::vector<double> serial = Answers(doc, 1001);
    ASSERT_FALSE(serial.empty());
    std::vector<std::vector<double>> parallel(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < parallel.size(); ++t) {
        threads.emplace_back([&, t] {
            // Writers of other keys run beside the readers.
            for (const auto& body : Bodies(doc))
                for (const auto& face : Faces(body)) face->SetEntityId(2000 + LONG(t), 1);
            parallel[t] = Answers(doc, 1001);
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& answers : parallel) EXPECT_EQ(answers, serial);
    EXPECT_EQ(doc->ReferenceCount(), 1u);
}

// Threads that outlive a document (as OpenMP's pool threads outlive every document) keep
// nothing of it once it is gone: the surfaces their projections, closest points and
// evaluations were set up over are released with the document.
TEST(OccDocument, ThreadsThatOutliveADocumentKeepNothingOfIt) {
    TopoDS_Compound shape;
    BRep_Builder builder;
    builder.MakeCompound(shape);
    builder.Add(shape, MakeBox());
    builder.Add(shape, MakeBSplineFace());
    std::vector<Handle(Geom_Surface)> surfaces;
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next())
        surfaces.push_back(BRep_Tool::Surface(TopoDS::Face(x.Current())));
    auto holders = [&] {
        std::vector<int> counts;
        for (const auto& surface : surfaces) counts.push_back(surface->GetRefCount());
        return counts;
    };
    const std::vector<int> before = holders();

    std::promise<void> released;
    std::shared_future<void> gone = released.get_future().share();
    std::vector<std::promise<void>> asked(4);
    std::vector<std::thread> threads;
    {
        auto doc = OpenDocument(shape);
        const std::vector<int> open = holders();
        for (size_t i = 0; i < surfaces.size(); ++i) ASSERT_GT(open[i], before[i]) << "face " << i;
        for (auto& done : asked) {
            threads.emplace_back([&doc, &done, gone] {
                Answers(doc, 1);
                for (const auto& body : Bodies(doc))
                    for (const auto& face : Faces(body)) {
                        CComPtr<IForgeSurface> surface;
                        face->GetSurface(&surface);
                        double values[27];
                        surface->Evaluate(0.01, 0.01, 1, 1, values);  // second order kept
                    }
                done.set_value();
                gone.wait();
            });
        }
        for (auto& done : asked) done.get_future().wait();
    }
    EXPECT_EQ(holders(), before);
    released.set_value();
    for (auto& thread : threads) thread.join();
}

namespace {

// Every face's tessellation triangles, body by body, as the document gives them.
std::vector<float> Tessellation(IForgeDoc* doc) {
    std::vector<float> out;
    for (const auto& body : Bodies(doc)) {
        for (const auto& face : Faces(body)) {
            LONG count = 0;
            EXPECT_EQ(face->GetTessellationTriangleCount(&count), S_OK);
            std::vector<float> xyz(size_t(count) * 9);
            EXPECT_EQ(face->GetTessellationTriangles(count, xyz.data()), S_OK);
            out.push_back(float(count));
            out.insert(out.end(), xyz.begin(), xyz.end());
        }
    }
    return out;
}

// The three test bodies and, when `placedTwice`, one box put in at two places (one shape
// under two locations, as an assembly's repeated instance comes).
TopoDS_Shape MakeScene(bool placedTwice) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, MakeAll());
    builder.Add(compound,
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(40, 0, 0), gp_Dir(1, 1, 0)), 3, 9));
    if (placedTwice) {
        const TopoDS_Shape box = MakeBox();
        gp_Trsf shift;
        shift.SetTranslation(gp_Vec(0, 50, 0));
        builder.Add(compound, box);
        builder.Add(compound, box.Moved(TopLoc_Location(shift)));
    }
    return compound;
}

}  // namespace

// The document's triangulation is made on the threads it is given; the faces' triangles are
// the ones one thread makes, also where one shape is placed twice.
TEST(OccDocument, TriangulationOnSeveralThreadsIsTheOneThreadsOne) {
    for (const bool placedTwice : {false, true}) {
        SCOPED_TRACE(placedTwice ? "a shape placed twice" : "distinct shapes");
        // A fresh shape per document: the triangulation is stored on the shape's faces.
        OccForgeOptions one;
        const std::vector<float> serial = Tessellation(OpenDocument(MakeScene(placedTwice), one));
        ASSERT_GT(serial.size(), 1000u);
        for (const unsigned int threads : {2u, 4u, 8u}) {
            OccForgeOptions many;
            many.threads = threads;
            auto doc = OpenDocument(MakeScene(placedTwice), many);
            ASSERT_TRUE(doc);
            EXPECT_EQ(Tessellation(doc), serial) << threads << " threads";
        }
    }
}

namespace {

// Every face compared with every other: 1 where they coincide, 0 where they differ.
std::vector<int> Comparisons(IForgeDoc* doc) {
    std::vector<CComPtr<IForgeFace>> faces;
    for (const auto& body : Bodies(doc))
        for (const auto& face : Faces(body)) faces.push_back(face);
    std::vector<int> out;
    for (const auto& a : faces) {
        for (const auto& b : faces) {
            if (a == b) continue;
            LONG same = -1;
            EXPECT_EQ(a->CompareWith(b, 1e-6, &same), S_OK);
            out.push_back(same == FORGE_FACES_COINCIDE ? 1 : 0);
        }
    }
    return out;
}

// A box with a twin on one side, sharing a whole face, and a smaller box on the other,
// whose face lies inside the box's face.
TopoDS_Shape MakeNeighbours() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, MakeBox());
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(-5, -3, 2), 10, 20, 30).Shape());
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(15, 0, 5), 10, 10, 10).Shape());
    builder.Add(compound, MakeCylinder());
    return compound;
}

}  // namespace

// Faces compared from several threads at once, on a document none has compared faces of yet,
// answer as on one thread: only the whole shared face coincides (both ways); the small face
// inside a larger one does not, from either side.
TEST(OccDocument, FaceComparisonsFromSeveralThreadsAnswerAsOne) {
    const std::vector<int> serial = Comparisons(OpenDocument(MakeNeighbours()));
    EXPECT_EQ(std::count(serial.begin(), serial.end(), 1), 2);
    auto doc = OpenDocument(MakeNeighbours());
    std::vector<std::vector<int>> parallel(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < parallel.size(); ++t)
        threads.emplace_back([&, t] { parallel[t] = Comparisons(doc); });
    for (auto& thread : threads) thread.join();
    for (const auto& answers : parallel) EXPECT_EQ(answers, serial);
}
