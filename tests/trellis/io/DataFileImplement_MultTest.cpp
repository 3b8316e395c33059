#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "lumivex/BEALineData.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using iotest::TempDir;
using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

// An array whose surfaces the test owns. A read replaces what the array held without freeing
// it, so the test keeps those surfaces (Keep) before reading again; all are freed at the end.
struct OwnedArray {
    SurfaceArray array;
    std::set<CSurfaceData*> kept;
    void Keep() { kept.insert(array.begin(), array.end()); }
    ~OwnedArray() {
        Keep();
        for (CSurfaceData* s : kept) DeleteCsurfaceData(s, true, true);
    }
};

int32_t WordAt(const std::string& bytes, size_t offset) {
    int32_t w;
    std::memcpy(&w, bytes.data() + offset, 4);
    return w;
}

void PutWord(std::string& bytes, size_t offset, int32_t w) { std::memcpy(&bytes[offset], &w, 4); }

void PutDouble(std::string& bytes, size_t offset, double d) { std::memcpy(&bytes[offset], &d, 8); }

// An element with `sizes` sizes per end: start sizes 1, 2, 3 and end sizes 10, 20, 30.
BEASUBDATA Element(int kind, int from, int to, int sizes, float parameter = 0.5f) {
    BEASUBDATA e;
    e.m_ElementKind = static_cast<int8_t>(kind);
    e.m_StartIndex = from;
    e.m_EndIndex = to;
    const double start[3] = {1, 2, 3}, end[3] = {10, 20, 30};
    e.SetSizes(sizes, start, end);
    e.m_SectionParameter = parameter;
    return e;
}

// A line set of the given elements over `points` points on the x axis.
CBEALineData LineSet(std::vector<BEASUBDATA> elements, int points) {
    CBEALineData set;
    for (BEASUBDATA& e : elements) set.m_ElementArray.Add(e);
    for (int i = 0; i < points; ++i) set.m_PointArray.Add(Vec3f(i, 0.5, -1));
    return set;
}

fixtures::SurfacePtr OneTriangle() {
    return fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
}

TEST(Mult, RecordSizesOfEachFormAndTheVersionNumber) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr one = OneTriangle();
    SurfaceArray array;
    array.Add(one.get());
    CBEALineData a, b, c, d;
    ASSERT_TRUE(tool.SaveMultFile(array, dir.Wide("plain.mult"), 0));
    ASSERT_TRUE(tool.SaveMultFile_2010(array, dir.Wide("y2010.mult"), a, b, 0));
    ASSERT_TRUE(tool.SaveMultFile_2012(array, dir.Wide("y2012.mult"), a, b, c, d, 0));

    const std::string plain = iotest::ReadBytes(dir.Path("plain.mult"));
    ASSERT_EQ(plain.size(), 132u);
    EXPECT_EQ(plain.substr(0, 28), "//MOLVEX MESH MULT FILE 0//\n");
    EXPECT_EQ(WordAt(plain, 28), 1);
    EXPECT_EQ(WordAt(plain, 32), 1);   // faces
    EXPECT_EQ(WordAt(plain, 36), 3);   // nodes
    EXPECT_EQ(WordAt(plain, 40), -1);  // domain code
    EXPECT_EQ(WordAt(plain, 44), 1);
    EXPECT_EQ(WordAt(plain, 48), 0);
    EXPECT_EQ(WordAt(plain, 52), 1);
    EXPECT_EQ(WordAt(plain, 56), 2);
    double x;
    std::memcpy(&x, plain.data() + 60 + 24, 8);
    EXPECT_EQ(x, 1.0);  // second node

    const std::string y2010 = iotest::ReadBytes(dir.Path("y2010.mult"));
    EXPECT_EQ(y2010.size(), 148u);
    EXPECT_EQ(y2010.substr(0, 132), plain);
    const std::string y2012 = iotest::ReadBytes(dir.Path("y2012.mult"));
    ASSERT_EQ(y2012.size(), 173u);
    EXPECT_EQ(y2012.substr(0, 36), "//MOLVEX MESH MULT FILE 0//, 100001\n");
    EXPECT_EQ(y2012[36 + 4 + 16], '\0');  // runner flag byte

    EXPECT_EQ(CDataFileImplement::GetMultFileVersion(dir.Wide("plain.mult")), 0u);
    EXPECT_EQ(CDataFileImplement::GetMultFileVersion(dir.Wide("y2010.mult")), 0u);
    EXPECT_EQ(CDataFileImplement::GetMultFileVersion(dir.Wide("y2012.mult")), 100001u);
    EXPECT_EQ(CDataFileImplement::GetMultFileVersion(dir.Wide("missing.mult")), 0u);
    for (CVertexData* node : one->m_VertexArray) EXPECT_EQ(node->m_AttachData, 0);
}

TEST(Mult, QuadranglesSurviveARoundTripAsTwoTrianglesAndWaitingObjectsAreLeftOut) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr strip = fixtures::QuadStrip(2);
    strip->m_DomainCode = 3;
    fixtures::SurfacePtr waiting = fixtures::Cube();
    waiting->m_State = CSurfaceData::kCadNotMeshed;
    fixtures::SurfacePtr tetra = fixtures::Tetrahedron();
    tetra->m_bRunner = 1;
    SurfaceArray array;
    array.Add(strip.get());
    array.Add(waiting.get());
    array.Add(tetra.get());
    // The strip's triangles: each quadrangle (a, b, c, d) as (a, b, c) and (c, d, a).
    fixtures::SurfacePtr split =
        fixtures::MakeSurface({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                              {{0, 2, 3}, {3, 1, 0}, {2, 4, 5}, {5, 3, 2}});

    CBEALineData a, b, c, d;
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        const CString path = dir.Wide("model" + std::to_string(form) + ".mult");
        const bool saved = form == 0   ? tool.SaveMultFile(array, path, 5)
                           : form == 1 ? tool.SaveMultFile_2010(array, path, a, b, 5)
                                       : tool.SaveMultFile_2012(array, path, a, b, c, d, 5);
        ASSERT_TRUE(saved);
        // The host keeps its own surface in the array it reads into: the read replaces the
        // slot and leaves the surface whole.
        fixtures::SurfacePtr host = fixtures::Cube();
        OwnedArray read;
        read.array.Add(host.get());
        int tag = 0;
        const bool ok = form == 0   ? tool.ReadMultFile(read.array, path, tag)
                        : form == 1 ? tool.ReadMultFile_2010(read.array, path, a, b, tag)
                                    : tool.ReadMultFile_2012(read.array, path, a, b, c, d, tag);
        ASSERT_TRUE(ok);
        EXPECT_EQ(tag, 5);
        ASSERT_EQ(read.array.GetSize(), 2);
        CSurfaceData* s0 = read.array[0];
        CSurfaceData* s1 = read.array[1];
        EXPECT_EQ(iotest::FacesOf(s0), iotest::FacesOf(split.get()));
        EXPECT_EQ(iotest::FacesOf(s1), iotest::FacesOf(tetra.get()));
        EXPECT_EQ(s0->m_DomainCode, 3);
        EXPECT_EQ(s1->m_bRunner, form == 2 ? 1 : 0);
        for (CSurfaceData* s : {s0, s1}) {
            EXPECT_EQ(s->m_State, CSurfaceData::kPlainMesh);
            EXPECT_EQ(fixtures::CheckRelations(s), "");
            for (const CTriangleData* f : s->m_FaceArray) {
                EXPECT_TRUE(f->m_bTriangle);
                EXPECT_NEAR(f->m_Normal.length(), 1.0, 1e-12);
            }
        }
        EXPECT_NEAR(s0->m_FaceArray[0]->m_Normal.z, 1.0, 1e-12);
        EXPECT_EQ(iotest::FacesOf(host.get()), iotest::FacesOf(fixtures::Cube().get()));
        EXPECT_EQ(host->m_VertexArray.size(), 8u);
    }
    for (CSurfaceData* s : {strip.get(), tetra.get()})
        for (CVertexData* node : s->m_VertexArray) EXPECT_EQ(node->m_AttachData, 0);
}

// The runner set of every kind (7 is written as 0), the channel set (kind 5 written as 20),
// the further sets (all written as 20).
struct LineModel {
    CBEALineData runner = LineSet(
        {Element(0, 0, 1, 1), Element(1, 1, 2, 1, 2.5f), Element(2, 0, 2, 1), Element(3, 2, 0, 2),
         Element(4, 1, 0, 3), Element(5, 0, 1, 2), Element(7, 2, 1, 1)},
        3);
    CBEALineData channel =
        LineSet({Element(21, 0, 1, 1), Element(22, 1, 0, 1), Element(5, 0, 1, 1)}, 2);
    CBEALineData third = LineSet({Element(22, 0, 1, 1)}, 2);
    CBEALineData fourth = LineSet({}, 1);
};

void ExpectElement(const BEASUBDATA& e, int kind, int channel, int sizes, int from, int to) {
    EXPECT_EQ(e.m_ElementKind, kind);
    EXPECT_EQ(e.m_ChannelFlag, channel);
    EXPECT_EQ(e.m_StartIndex, from);
    EXPECT_EQ(e.m_EndIndex, to);
    ASSERT_EQ(e.m_SizeCount, sizes);
    for (int i = 0; i < sizes; ++i) {
        EXPECT_EQ(e.m_StartSize[i], i + 1.0);
        EXPECT_EQ(e.m_EndSize[i], 10.0 * (i + 1));
    }
}

TEST(Mult, LineSetsReadBackInTheWritersArgumentOrder) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr one = OneTriangle();
    SurfaceArray array;
    array.Add(one.get());
    LineModel model;
    ASSERT_TRUE(tool.SaveMultFile_2012(array, dir.Wide("lines.mult"), model.channel, model.runner,
                                       model.third, model.fourth, -3));
    OwnedArray read;
    CBEALineData channel, runner, third, fourth = LineSet({Element(20, 0, 0, 1)}, 1);
    int tag = 0;
    ASSERT_TRUE(tool.ReadMultFile_2012(read.array, dir.Wide("lines.mult"), channel, runner, third,
                                       fourth, tag));
    EXPECT_EQ(tag, -3);
    ASSERT_EQ(runner.m_ElementArray.GetSize(), 7);
    const int kinds[7] = {0, 1, 2, 3, 4, 5, 0}, sizes[7] = {1, 1, 1, 2, 3, 2, 1};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const BEASUBDATA& e = runner.m_ElementArray[i];
        ExpectElement(e, kinds[i], 0, sizes[i], model.runner.m_ElementArray[i].m_StartIndex,
                      model.runner.m_ElementArray[i].m_EndIndex);
    }
    EXPECT_EQ(runner.m_ElementArray[1].m_SectionParameter, 2.5f);
    EXPECT_EQ(runner.m_ElementArray[0].m_SectionParameter, 0.f);  // kind 0 stores none
    EXPECT_EQ(runner.m_bLoaded, 1);
    ASSERT_EQ(runner.m_PointArray.GetSize(), 3);
    EXPECT_EQ(runner.m_PointArray[2].x, 2.0);
    EXPECT_EQ(runner.m_PointArray[2].z, -1.0);
    ASSERT_EQ(channel.m_ElementArray.GetSize(), 3);
    ExpectElement(channel.m_ElementArray[0], 21, 1, 1, 0, 1);
    ExpectElement(channel.m_ElementArray[1], 22, 1, 1, 1, 0);
    ExpectElement(channel.m_ElementArray[2], 20, 1, 1, 0, 1);
    ASSERT_EQ(third.m_ElementArray.GetSize(), 1);
    ExpectElement(third.m_ElementArray[0], 20, 1, 1, 0, 1);
    EXPECT_EQ(fourth.m_ElementArray.GetSize(), 0);
    EXPECT_EQ(fourth.m_PointArray.GetSize(), 1);
    EXPECT_EQ(fourth.m_bLoaded, 0);

    // The 2010 form carries the runner and channel sets; kind 22 survives there too.
    ASSERT_TRUE(
        tool.SaveMultFile_2010(array, dir.Wide("lines2010.mult"), model.channel, model.runner, 1));
    read.Keep();
    CBEALineData channel2010, runner2010;
    ASSERT_TRUE(tool.ReadMultFile_2010(read.array, dir.Wide("lines2010.mult"), channel2010,
                                       runner2010, tag));
    EXPECT_EQ(runner2010.m_ElementArray.GetSize(), 7);
    ASSERT_EQ(channel2010.m_ElementArray.GetSize(), 3);
    EXPECT_EQ(channel2010.m_ElementArray[1].m_ElementKind, 22);
}

TEST(Mult, OlderFormsThroughNewerReaders) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr one = OneTriangle();
    one->m_bRunner = 1;
    SurfaceArray array;
    array.Add(one.get());
    LineModel model;
    ASSERT_TRUE(tool.SaveMultFile(array, dir.Wide("plain.mult"), 8));
    ASSERT_TRUE(
        tool.SaveMultFile_2010(array, dir.Wide("y2010.mult"), model.channel, model.runner, 9));

    // A 2010 file through the 2012 reader: no flag bytes, the two sets read, the third
    // emptied where the file ends, the fourth left alone.
    OwnedArray read;
    CBEALineData channel, runner, third = LineSet({Element(20, 0, 1, 1)}, 2),
                                  fourth = LineSet({Element(20, 0, 1, 1)}, 2);
    int tag = 0;
    ASSERT_TRUE(tool.ReadMultFile_2012(read.array, dir.Wide("y2010.mult"), channel, runner, third,
                                       fourth, tag));
    EXPECT_EQ(tag, 9);
    ASSERT_EQ(read.array.GetSize(), 1);
    EXPECT_EQ(iotest::FacesOf(read.array[0]), iotest::FacesOf(one.get()));
    EXPECT_EQ(read.array[0]->m_bRunner, 0);
    EXPECT_EQ(runner.m_ElementArray.GetSize(), 7);
    EXPECT_EQ(channel.m_ElementArray.GetSize(), 3);
    EXPECT_EQ(third.m_ElementArray.GetSize(), 0);
    EXPECT_EQ(third.m_PointArray.GetSize(), 0);
    EXPECT_EQ(fourth.m_ElementArray.GetSize(), 1);
    EXPECT_EQ(fourth.m_PointArray.GetSize(), 2);

    // A plain file through the 2010 reader: both sets come back empty.
    read.Keep();
    ASSERT_TRUE(tool.ReadMultFile_2010(read.array, dir.Wide("plain.mult"), channel, runner, tag));
    EXPECT_EQ(tag, 8);
    EXPECT_EQ(read.array.GetSize(), 1);
    EXPECT_EQ(runner.m_ElementArray.GetSize(), 0);
    EXPECT_EQ(channel.m_PointArray.GetSize(), 0);
}

TEST(Mult, TagsEmptyModelsAndHeaders) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr waiting = fixtures::Cube();
    waiting->m_State = CSurfaceData::kCadNotMeshed;
    SurfaceArray array;
    array.Add(waiting.get());
    ASSERT_TRUE(tool.SaveMultFile(array, dir.Wide("tag.mult"), -10));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("tag.mult")),
              std::string("//MOLVEX MESH MULT FILE -10//\n") + std::string(4, '\0'));
    fixtures::SurfacePtr held = fixtures::Tetrahedron();
    OwnedArray read;
    read.array.Add(held.get());
    int tag = 0;
    ASSERT_TRUE(tool.ReadMultFile(read.array, dir.Wide("tag.mult"), tag));
    EXPECT_EQ(tag, -10);
    EXPECT_EQ(read.array.GetSize(), 0);
    EXPECT_EQ(held->m_FaceArray.size(), 4u);

    const std::string none(4, '\0');
    iotest::WriteBytes(dir.Path("bare.mult"), "//MOLVEX MESH MULT FILE//\n" + none);
    tag = 1;
    ASSERT_TRUE(tool.ReadMultFile(read.array, dir.Wide("bare.mult"), tag));
    EXPECT_EQ(tag, -10);
    iotest::WriteBytes(dir.Path("big.mult"), "//MOLVEX MESH MULT FILE -2147483648//\n" + none);
    ASSERT_TRUE(tool.ReadMultFile(read.array, dir.Wide("big.mult"), tag));
    EXPECT_EQ(tag, std::numeric_limits<int>::min());
}

TEST(Mult, WritersReportFailureAndKeepTheOldFile) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr one = OneTriangle();
    SurfaceArray array;
    array.Add(one.get());
    EXPECT_FALSE(tool.SaveMultFile(array, dir.Wide("no/such/folder/x.mult"), 0));
    ASSERT_TRUE(tool.SaveMultFile(array, dir.Wide("kept.mult"), 0));
    const std::string before = iotest::ReadBytes(dir.Path("kept.mult"));

    fixtures::SurfacePtr stray = OneTriangle();
    fixtures::SurfacePtr foreign = OneTriangle();
    CVertexData* own = stray->m_FaceArray[0]->m_Vertex[1];
    stray->m_FaceArray[0]->m_Vertex[1] = foreign->m_VertexArray[1];  // not a node of `stray`
    SurfaceArray bad;
    bad.Add(stray.get());
    EXPECT_FALSE(tool.SaveMultFile(bad, dir.Wide("kept.mult"), 0));
    for (CVertexData* node : stray->m_VertexArray) EXPECT_EQ(node->m_AttachData, 0);
    stray->m_FaceArray[0]->m_Vertex[1] = own;

    CBEALineData channel, runner = LineSet({Element(4, 0, 1, 1)}, 2);  // kind 4 needs 3 sizes
    EXPECT_FALSE(tool.SaveMultFile_2010(array, dir.Wide("kept.mult"), channel, runner, 0));
    runner = LineSet({Element(0, 0, 2, 1)}, 2);  // point 2 of 2
    EXPECT_FALSE(tool.SaveMultFile_2010(array, dir.Wide("kept.mult"), channel, runner, 0));
    runner = LineSet({Element(0, 0, 1, 1)}, 2);
    runner.m_PointArray[1].y = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(tool.SaveMultFile_2010(array, dir.Wide("kept.mult"), channel, runner, 0));
    one->m_VertexArray[2]->m_Position.z = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(tool.SaveMultFile(array, dir.Wide("kept.mult"), 0));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("kept.mult")), before);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"kept.mult"});
}

// Offsets in the 2010 file of one triangle with a runner set of one kind-0 element on two
// points and an empty channel set.
constexpr size_t kCount = 28, kFaces = 32, kNodes = 36, kCorners = 48, kCoordinates = 60,
                 kRunner = 132, kElement = 140, kChannel = 216, kTotal = 224;

struct Malformed {
    const char* what;
    bool inLineSets;  ///< the surfaces are sound: the plain reader takes them
    std::function<void(std::string&)> spoil;
};

TEST(Mult, MalformedFilesAreRefusedWithTheCallersObjectsUnchanged) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr one = OneTriangle();
    SurfaceArray array;
    array.Add(one.get());
    CBEALineData channel, runner = LineSet({Element(0, 0, 1, 1)}, 2);
    ASSERT_TRUE(tool.SaveMultFile_2010(array, dir.Wide("good.mult"), channel, runner, 4));
    const std::string good = iotest::ReadBytes(dir.Path("good.mult"));
    ASSERT_EQ(good.size(), kTotal);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Malformed> cases = {
        {"no marker", false, [](std::string& b) { b.replace(2, 6, "OTHERS"); }},
        {"header cut", false, [](std::string& b) { b.resize(20); }},
        {"count cut", false, [](std::string& b) { b.resize(kCount + 2); }},
        {"surface header cut", false, [](std::string& b) { b.resize(kNodes + 2); }},
        {"faces cut", false, [](std::string& b) { b.resize(kCorners + 6); }},
        {"nodes cut", false, [](std::string& b) { b.resize(kCoordinates + 40); }},
        {"negative surface count", false, [](std::string& b) { PutWord(b, kCount, -1); }},
        {"surface count beyond the file", false,
         [](std::string& b) { PutWord(b, kCount, 1 << 28); }},
        {"negative face count", false, [](std::string& b) { PutWord(b, kFaces, -1); }},
        {"face count beyond the file", false, [](std::string& b) { PutWord(b, kFaces, 1 << 30); }},
        {"negative node count", false, [](std::string& b) { PutWord(b, kNodes, -3); }},
        {"node number = node count", false, [](std::string& b) { PutWord(b, kCorners + 8, 3); }},
        {"negative node number", false, [](std::string& b) { PutWord(b, kCorners, -1); }},
        {"node named twice by a face", false, [](std::string& b) { PutWord(b, kCorners + 4, 0); }},
        {"coordinate not finite", false,
         [&](std::string& b) { PutDouble(b, kCoordinates + 8, nan); }},
        {"runner set cut", true, [](std::string& b) { b.resize(kElement + 10); }},
        {"channel set cut", true, [](std::string& b) { b.resize(kChannel + 4); }},
        {"negative element count", true, [](std::string& b) { PutWord(b, kRunner, -1); }},
        {"point count beyond the file", true,
         [](std::string& b) { PutWord(b, kRunner + 4, 1 << 29); }},
        {"unknown runner code", true, [](std::string& b) { PutWord(b, kElement, 9); }},
        {"channel code in the runner set", true, [](std::string& b) { PutWord(b, kElement, 20); }},
        {"point number out of range", true, [](std::string& b) { PutWord(b, kElement + 8, 2); }},
        {"point not finite", true, [&](std::string& b) { PutDouble(b, kElement + 28, nan); }},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.spoil(bytes);
        iotest::WriteBytes(dir.Path("bad.mult"), bytes);
        const CString path = dir.Wide("bad.mult");
        fixtures::SurfacePtr held = fixtures::Tetrahedron();
        SurfaceArray caller;
        caller.Add(held.get());
        CBEALineData a = LineSet({Element(21, 0, 1, 1)}, 2), b = LineSet({Element(2, 1, 0, 1)}, 2),
                     third = LineSet({}, 3), fourth = LineSet({}, 4);
        int tag = 77;
        if (c.inLineSets) {
            OwnedArray plain;
            EXPECT_TRUE(tool.ReadMultFile(plain.array, path, tag));
            tag = 77;
        } else {
            EXPECT_FALSE(tool.ReadMultFile(caller, path, tag));
        }
        EXPECT_FALSE(tool.ReadMultFile_2010(caller, path, a, b, tag));
        EXPECT_FALSE(tool.ReadMultFile_2012(caller, path, a, b, third, fourth, tag));
        ASSERT_EQ(caller.GetSize(), 1);
        EXPECT_EQ(caller[0], held.get());
        EXPECT_EQ(held->m_FaceArray.size(), 4u);
        EXPECT_EQ(tag, 77);
        ASSERT_EQ(a.m_ElementArray.GetSize(), 1);
        EXPECT_EQ(a.m_ElementArray[0].m_ElementKind, 21);
        EXPECT_EQ(b.m_ElementArray.GetSize(), 1);
        EXPECT_EQ(third.m_PointArray.GetSize(), 3);
        EXPECT_EQ(fourth.m_PointArray.GetSize(), 4);
    }
}

TEST(Mult, TheToolIsItselfASurfaceArray) {
    TempDir dir;
    CDataFileImplement writer;
    fixtures::SurfacePtr cube = fixtures::Cube();
    SurfaceArray array;
    array.Add(cube.get());
    ASSERT_TRUE(writer.SaveMultFile(array, dir.Wide("cube.mult"), 2));
    CDataFileImplement tool;
    EXPECT_EQ(tool.GetSize(), 0);
    int tag = 0;
    ASSERT_TRUE(tool.ReadMultFile(tool, dir.Wide("cube.mult"), tag));
    ASSERT_EQ(tool.GetSize(), 1);
    EXPECT_EQ(iotest::FacesOf(tool[0]), iotest::FacesOf(cube.get()));
    DeleteCsurfaceData(tool[0], true, true);
}

TEST(Mult, MissingFileChangesNothing) {
    TempDir dir;
    CDataFileImplement tool;
    SurfaceArray array;
    int tag = 12;
    EXPECT_FALSE(tool.ReadMultFile(array, dir.Wide("missing.mult"), tag));
    EXPECT_EQ(tag, 12);
    EXPECT_EQ(array.GetSize(), 0);
}

}  // namespace
