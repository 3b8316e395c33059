/*
 * Tests the OBJ and OFF readers of CDataFileImplement, together with two helpers, GetLine and
 * AfterReadFile_Process. The reader tests write text into a temporary folder, read it back as a
 * surface and compare the node numbers of the faces, the node count and the relations. Refused
 * files must give a null surface and leave their reason in LastReadFailure, while a file that
 * cannot be opened raises a message box instead. A HostViewScope stands in for the main view
 * wherever message boxes or progress starts are counted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "common/HostViewScope.h"
#include "common/RelationChecker.h"
#include "trellis/DataFileImplement.h"
#include "trellis/ReadFailure.h"

namespace {

using iotest::TempDir;
using SurfacePtr = std::unique_ptr<CSurfaceData>;

// The 0-based node numbers of each face, in face order.
std::vector<std::vector<int>> FaceNumbers(const CSurfaceData* s) {
    std::vector<std::vector<int>> faces;
    for (const CTriangleData* f : s->m_FaceArray) {
        std::vector<int> numbers;
        // Works for surfaces read from ObjFile, where a node's x equals its 0-based number. A
        // corner's x therefore tells which node the reader resolved the index to, without
        // comparing pointers.
        for (int i = 0; i < f->GetNodeCount(); ++i)
            numbers.push_back(static_cast<int>(f->m_Vertex[i]->m_Position.x));
        faces.push_back(numbers);
    }
    return faces;
}

// Ten nodes whose x is their 0-based number, then faces in all the index forms.
std::string ObjFile() {
    std::string s = "# exported\nmtllib a.mtl\no part\n";
    for (int i = 0; i < 10; ++i) {
        // Node 4 is written with a capital V, and node 2 ends in a bare LF after its fourth value
        // while the others end in CR LF. If one of these lines were missed, the nodes after it
        // would move down by one and the face numbers below would no longer match.
        s += (i == 4 ? "V " : "v ") + std::to_string(i) + " 0.5 0.25";
        s += i == 2 ? " 1.0\n" : "\r\n";  // a fourth value (weight) is dropped
    }
    s += "vn 0 0 1\nvt 0.5 0.5\ng group\nusemtl steel\n";
    // If this line took a number, the relative indices below would shift: with eleven nodes, -3 -2
    // -1 would mean (8, 9, 10) instead of (7, 8, 9).
    s += "v 100 100\n";         // two numbers: no node, and no number taken
    s += "f 8 9 10\n";          // (7, 8, 9)
    s += "f 1/3 2/3/2 3//2\n";  // (0, 1, 2)
    // A negative index counts back from the nodes read so far. Ten are known here, so -3 is 10 - 3
    // = 7.
    s += "f -3 -2 -1\n";        // (7, 8, 9)
    // The four corners are 6, 7, 8 and 9. The quadrangle is split along 6-8, and the second
    // triangle starts at the third corner, which gives the order (8, 9, 6). A tab after the f must
    // separate as well as a space does.
    s += "f\t-4 -3 -2 -1\n";    // (6, 7, 8) and (8, 9, 6)
    s += "f 1 2 3 4 5\n";       // five corners: passed over
    s += "s off\n";
    // A line longer than 256 characters is one line.
    s += "v 10." + std::string(300, '0') + "1 0 0\n";
    // The long line above is the eleventh node, so corner 11 is number 10. Its x has a 1 behind
    // 300 zeros, which rounds away to exactly 10. Had the line been cut into pieces, the node or
    // its y and z would be wrong.
    s += "f 11 1 2";  // (10, 0, 1), the last line without a line end
    return s;
}

// One file covers the accepted spellings together, because a mistake in one line shows up as
// shifted numbers in the faces after it.
TEST(ObjOff, ObjIndexFormsRelativeIndicesAndQuadrangles) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.obj"), ObjFile());
    HostViewScope host;
    CDataFileImplement tool;
    SurfacePtr s(tool.ReadObjFile(dir.Wide("a.obj")));
    ASSERT_NE(s, nullptr);
    // Relations built; nodes no face uses stay in the node vector.
    for (const CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < 3; ++i) EXPECT_NE(f->m_Edge[i], nullptr);
    // Face order must follow the file, with the two halves of the quadrangle next to each other
    // and the five-cornered line leaving no gap.
    EXPECT_EQ(FaceNumbers(s.get()),
              (std::vector<std::vector<int>>{
                  {7, 8, 9}, {0, 1, 2}, {7, 8, 9}, {6, 7, 8}, {8, 9, 6}, {10, 0, 1}}));
    // Ten short node lines plus the long one. Nodes 3, 4 and 5 belong to no face and are counted
    // all the same.
    EXPECT_EQ(s->m_VertexArray.size(), 11u);
    EXPECT_EQ(s->m_FaceArray[5]->m_Vertex[0]->m_Position, Vec3f(10, 0, 0));
    // While faces are being built, this word can carry a pointer to an array of node numbers, as
    // the list transfer test at the end shows. A finished surface must hold 0 here.
    for (const CTriangleData* f : s->m_FaceArray) EXPECT_EQ(f->m_AttachData, 0);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 2);  // the reader's and relations'
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// The edge count in the OFF header is optional and its value has no effect: 5 is given in one case
// and nothing in the others, with the same surface expected.
TEST(ObjOff, OffFilesWithAndWithoutTheEdgeCount) {
    // The last line has 400 spaces and some words after its corners. It must still be taken as one
    // line, with the text behind the corners ignored.
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0.5\n3 0 1 2\n4 1 3 2 0" +
                             std::string(400, ' ') + "trailing words\n";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {{"with edges", "OFF\n4 2 5\n" + body},
                          {"without edges", "OFF\n4 2\n" + body},
                          {"CR LF", "OFF\r\n4 2\r\n" + body}};
    TempDir dir;
    CDataFileImplement tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iotest::WriteBytes(dir.Path("a.off"), c.text);
        SurfacePtr s(tool.ReadOFFFile(dir.Wide("a.off")));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
        // The four-cornered face gives one triangle here, from its first three corners, so two
        // face lines make two faces. The OBJ reader splits such a face in two.
        ASSERT_EQ(s->m_FaceArray.size(), 2u);
        ASSERT_EQ(s->m_VertexArray.size(), 4u);
        EXPECT_EQ(s->m_VertexArray[0]->m_Position, Vec3f(0, 0, 0));
        EXPECT_EQ(s->m_FaceArray[1]->m_Vertex[1]->m_Position, Vec3f(1, 1, 0.5));  // (1, 3, 2)
    }
}

// Each case pairs a file with a piece of the reason it must give. Lines are counted from 1 and
// include comment and header lines.
TEST(ObjOff, MalformedFilesAreRefusedWithTheReason) {
    // An OBJ corner naming no node read so far, or a coordinate that is no finite number,
    // would lose a face or shift every later corner: refused with the line, as OFF files are.
    const std::string v = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        const char* file;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"a.obj", v + "f 1 2 4\n", "a corner number out of range at line 4"},
        {"a.obj", "# first\nf 1 2 3\n" + v, "a corner number out of range at line 2"},
        {"a.obj", v + "f 0 1 2\n", "a corner number out of range at line 4"},
        {"a.obj", v + "f -1 2 3\n", "a corner number out of range at line 4"},
        {"a.obj", v + "f 1 x 3\n", "a corner number that is not a number at line 4"},
        {"a.obj", "v 0 0 0\nv 1 inf 0\n", "not a finite number at line 2"},
        {"a.obj", "v 0 0 0\r\nv 1 0 1e999\r\n", "not a finite number at line 2"},
        {"a.off", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "a corner number out of range at line 6"},
        {"a.off", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n",
         "a corner number out of range at line 6"},
        {"a.off", "OFF\n4 1\n0 0 0\n1 0 0\n0 1 0\n", "truncated after line 5: 3 of 4 vertices"},
        {"a.off", "OFF\n3 2\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "truncated after line 6: 1 of 2 faces"},
        {"a.off", "OFF\n2000000000 2000000000\n0 0 0\n",
         "a count of 2000000000 vertices and 2000000000 faces is more than the file's"},
        {"a.off", "OFF\n-3 1\n", "no vertex and face counts at line 2"},
        {"a.off", "OFF\nfour two\n", "no vertex and face counts at line 2"},
        {"a.off", "OFF\n3 1\n0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n",
         "a coordinate that is not a number at line 4"},
        {"a.off", "OFF\n3 1\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n",
         "a coordinate that is not a finite number at line 4"},
        {"a.off", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n",
         "a face with fewer than three corners at line 6"},
        {"a.off", "", "no vertex and face counts"},
    };
    TempDir dir;
    CDataFileImplement tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        iotest::WriteBytes(dir.Path(c.file), c.text);
        HostViewScope host;
        // Without this, a reason left by the case before could satisfy the search below.
        trellis::ClearReadFailure();
        SurfacePtr s(std::string(c.file) == "a.obj" ? tool.ReadObjFile(dir.Wide(c.file))
                                                    : tool.ReadOFFFile(dir.Wide(c.file)));
        EXPECT_EQ(s, nullptr);
        EXPECT_NE(trellis::LastReadFailure().find(c.reason), std::string::npos)
            << trellis::LastReadFailure();
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);  // the reason says it
    }
}

// Here the user is told by a message box, in contrast to malformed files, which must not raise
// one.
TEST(ObjOff, FilesThatCannotBeOpenedAreReportedAndGiveNull) {
    TempDir dir;
    CDataFileImplement tool;
    for (const char* file : {"none.off", "none.obj"}) {
        SCOPED_TRACE(file);
        // A new scope for each file, so that the count of one belongs to this read alone.
        HostViewScope host;
        SurfacePtr s(std::string(file) == "none.obj" ? tool.ReadObjFile(dir.Wide(file))
                                                     : tool.ReadOFFFile(dir.Wide(file)));
        EXPECT_EQ(s, nullptr);
        // Must stop the test when it fails, since back() on an empty message list is undefined.
        ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
        EXPECT_EQ(host.view.Messages().back().text, CString(L"Fail to read file"));
    }
}

// A file without usable lines is no error: the result is an empty surface, not null.
TEST(ObjOff, ObjFilesOfNothingButOtherLinesGiveAnEmptySurface) {
    TempDir dir;
    // The corners 1 to 5 name no node, yet the line is not refused, so a five-cornered face is
    // passed over before its numbers are checked against the nodes.
    iotest::WriteBytes(dir.Path("a.obj"), "# nothing\n\n\nf 1 2 3 4 5\nv 1 2\n");
    SurfacePtr s(CDataFileImplement().ReadObjFile(dir.Wide("a.obj")));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_FaceArray.empty());
    EXPECT_TRUE(s->m_VertexArray.empty());
}

TEST(ObjOff, GetLineConsumesAtMostNCharacters) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.txt"), "\r\n\nabcdefgh\r\nxy");
    // Binary mode keeps the CR characters on every platform, so the character counts below hold.
    std::FILE* f = std::fopen(dir.Path("a.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CDataFileImplement tool;
    // Five characters and the terminating zero.
    char buffer[6];
    // Skipped line ends count: 3 of the 5 characters go on them.
    ASSERT_NE(tool.GetLine(buffer, 5, f), nullptr);
    EXPECT_STREQ(buffer, "ab");
    // The limit cuts a long line, and the next call goes on where the last one stopped: cdefg now,
    // then h, which ends at the CR LF although the limit is not used up.
    ASSERT_NE(tool.GetLine(buffer, 5, f), nullptr);
    EXPECT_STREQ(buffer, "cdefg");
    ASSERT_NE(tool.GetLine(buffer, 5, f), nullptr);
    EXPECT_STREQ(buffer, "h");
    ASSERT_NE(tool.GetLine(buffer, 5, f), nullptr);
    EXPECT_STREQ(buffer, "xy");
    // At the end of the file the result is null rather than an empty string.
    EXPECT_EQ(tool.GetLine(buffer, 5, f), nullptr);
    EXPECT_EQ(tool.GetLine(buffer, 0, f), nullptr);
    std::fclose(f);
}

// Checks the step that turns the readers' lists into a surface. The test frees none of the nodes,
// faces or arrays itself, and both lists must come back empty.
TEST(ObjOff, ListTransferDropsFacesThatNameNoNode) {
    std::list<CVertexData*> nodes = {new CVertexData(0, 0, 0), new CVertexData(1, 0, 0),
                                     new CVertexData(0, 1, 0)};
    std::list<CTriangleData*> faces;
    for (const auto& numbers : {std::vector<int32_t>{0, 1, 2}, std::vector<int32_t>{0, 1, 3}}) {
        auto* face = new CTriangleData;
        // The transfer expects the three 0-based node numbers as a heap array whose address is
        // kept in the attach word. With three nodes, {0, 1, 3} is out of range by one.
        face->m_AttachData =
            reinterpret_cast<int64_t>(new int32_t[3]{numbers[0], numbers[1], numbers[2]});
        faces.push_back(face);
    }
    faces.push_back(new CTriangleData);  // no array at all
    SurfacePtr s(new CSurfaceData);
    CDataFileImplement tool;
    ASSERT_EQ(tool.AfterReadFile_Process(nodes, faces, s.get()), s.get());
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(faces.empty());
    ASSERT_EQ(s->m_FaceArray.size(), 1u);
    // The address of the number array must be gone from the face that was kept.
    EXPECT_EQ(s->m_FaceArray[0]->m_AttachData, 0);
    EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
}

}  // namespace
