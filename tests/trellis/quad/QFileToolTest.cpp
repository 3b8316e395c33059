/*
 * Checks reading and writing of OBJ files through CQFileTool, both directly and by way of the save
 * dialog. The tests write small files into a temporary folder, load them through one helper and
 * compare the resulting faces with expected corner indices, or with corner positions where saving
 * may have renumbered the vertices. A recording host view stands in for the main view, so message
 * boxes, progress messages and dialog calls can be counted; it has to exist before the tool is
 * called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../repair/RepairFixtures.h"
#include "QuadFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/QFileTool.h"

using namespace quadtest;
using repairfix::ReadText;
using repairfix::TempFolder;

namespace {

// Each face as the indices of its corners in the vertex vector.
std::vector<std::vector<int>> FaceIndices(const CQUSurface& s) {
    // Corners are found by pointer, not by position, so two vertices at the same place stay
    // distinct. A corner missing from the vertex array would give the array's size as its index,
    // which matches no expected value.
    std::vector<std::vector<int>> faces;
    for (const CQFACE* f : s.m_FaceArray) {
        std::vector<int> corners;
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            corners.push_back(static_cast<int>(
                std::find(s.m_VertexArray.begin(), s.m_VertexArray.end(), f->m_Vertex[i]) -
                s.m_VertexArray.begin()));
        faces.push_back(corners);
    }
    return faces;
}

// Each face as its corner positions, for comparing surfaces whose vertex order differs.
std::vector<std::vector<Vec3f>> FacePoints(const CQUSurface& s) {
    std::vector<std::vector<Vec3f>> faces;
    for (const CQFACE* f : s.m_FaceArray) {
        std::vector<Vec3f> corners;
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) corners.push_back(f->m_Vertex[i]->m_Position);
        faces.push_back(corners);
    }
    return faces;
}

// The view keeps recording until it is cleared, so the result covers the whole life of the scope,
// in the order the boxes were shown.
std::vector<CString> MessageBoxes(const CRecordingView& view) {
    std::vector<CString> texts;
    for (const auto& m : view.Messages())
        if (m.message == CRecordingView::kMessageBox) texts.push_back(m.text);
    return texts;
}

// The caller owns the surface. The tool is a temporary that is gone when this returns, so the
// surface has to outlive it.
std::unique_ptr<CQUSurface> Read(const std::string& path) {
    return std::unique_ptr<CQUSurface>(CQFileTool().ReadObjFile(CString::FromUtf8(path)));
}

// OBJ text counts these vertices 1 to 3; the expected faces below count them 0 to 2.
const char* const kThreeVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

}  // namespace

TEST(QuadObjFile, RoundTripKeepsTrianglesQuadranglesAndOnlyUsedVertices) {
    HostViewScope host;
    TempFolder temp;
    // A cube of quadrangles with one face split into two triangles, and a vertex no face uses.
    Domain d = Cube(Vec3f(0.5, -1.25, 2), 2.0);
    // The two triangles take the place of the erased quadrangle, so the surface stays closed, as
    // is checked again after reading.
    d.quadrangles.erase(d.quadrangles.begin() + 1);
    d.triangles = {{4, 5, 6}, {4, 6, 7}};
    auto s = Build({d});
    s->m_VertexArray.push_back(new CQVertex(Vec3f(9, 9, 9)));
    const std::string path = temp.Path("cube.obj");

    ASSERT_TRUE(CQFileTool().SaveObjFile(CString::FromUtf8(path), s.get()));
    const std::string text = ReadText(path);
    // Counts every letter v in the file, so a comment containing one, or a vt or vn line, would
    // also change the result.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'v'), 8);  // the unused vertex is left out
    EXPECT_EQ(text.find('F'), std::string::npos);             // "f", as every reader takes it
    EXPECT_NE(text.find("\nf "), std::string::npos);
    for (const CQVertex* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, 0);

    auto back = Read(path);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Valid(*back));
    EXPECT_EQ(back->m_VertexArray.size(), 8u);
    // Corners are compared pairwise, so the order of the faces and the first corner of each must
    // survive the round trip too.
    const auto expected = FacePoints(*s), got = FacePoints(*back);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t f = 0; f < got.size(); ++f)
        for (size_t k = 0; k < got[f].size(); ++k)
            EXPECT_LT((got[f][k] - expected[f][k]).length(), 1e-6) << "face " << f;
    EXPECT_TRUE(back->Check_Surface_IsClose());
    EXPECT_TRUE(MessageBoxes(host.view).empty());
}

TEST(QuadObjFile, ReaderCases) {
    HostViewScope host;
    TempFolder temp;
    // A line of exactly 256 characters: the first 255 make a triangle, the last "4" a line
    // of its own.
    const std::string longFace = "f 1 2 3" + std::string(248, ' ') + "4\n";
    // 7 + 248 + 1 characters and the line end. Vertex 4 exists in this case, so reading the line
    // whole would give a quadrangle instead of the triangle.
    ASSERT_EQ(longFace.size(), 257u);
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::vector<int>> faces;
        size_t vertices;
    };
    const std::string v3 = kThreeVertices;
    // Negative indices count back from the vertices read so far: with four read, -1 -3 -2 becomes
    // 3, 1, 2, and a vertex that follows the face shifts nothing. A skipped face leaves the
    // vertices in place, while a skipped vertex line takes up no index.
    const std::vector<Case> cases = {
        {"plain", v3 + "f 1 2 3\n", {{0, 1, 2}}, 3},
        {"texture", v3 + "f 1/4 2/5 3/6\n", {{0, 1, 2}}, 3},
        {"texture and normal", v3 + "f 1/4/7 2/5/7 3/6/7\r\n", {{0, 1, 2}}, 3},
        {"normal only", v3 + "f 1//7 2//7 3//7\n", {{0, 1, 2}}, 3},
        {"relative", v3 + "f -3 -2 -1\nv 5 5 5\n", {{0, 1, 2}}, 4},
        {"relative after more", v3 + "v 0 0 1\nf -1 -3 -2\n", {{3, 1, 2}}, 4},
        {"upper-case keyword", v3 + "F\t3 2 1\n", {{2, 1, 0}}, 3},
        {"quadrangle", v3 + "v 1 1 0\nf 1 2 4 3\n", {{0, 1, 3, 2}}, 4},
        {"index 0 skipped", v3 + "f 0 1 2\n", {}, 3},
        {"out of range skipped", v3 + "f 1 2 4\n", {}, 3},
        {"five corners skipped", v3 + "v 1 1 0\nv 2 2 0\nf 1 2 3 4 5\n", {}, 5},
        {"two corners skipped", v3 + "f 1 2\n", {}, 3},
        {"repeated corner skipped", v3 + "f 1 2 2\n", {}, 3},
        {"mixed signs skipped", v3 + "f -1 2 3\n", {}, 3},
        {"mixed signs after three relative skipped", v3 + "v 1 1 0\nf -4 -3 -2 1\n", {}, 4},
        {"short vertex skipped", "v 1 2\n" + v3 + "f 1 2 3\n", {{0, 1, 2}}, 3},
        {"four numbers", "v 7 8 9 1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {{0, 1, 2}}, 3},
        {"other lines ignored",
         "# c\ng part\nvt 0 0\nvn 0 0 1\n" + v3 + "f 1 2 3\n",
         {{0, 1, 2}},
         3},
        {"256-character line", v3 + "v 1 1 0\n" + longFace, {{0, 1, 2}}, 4},
    };
    for (const Case& c : cases) {
        const std::string path = temp.Path("case.obj");
        // Binary mode keeps "\r\n" as written on every platform. The unnamed stream closes at the
        // end of the statement, so the text is on disk before it is read.
        std::ofstream(path, std::ios::binary) << c.text;
        auto s = Read(path);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(FaceIndices(*s), c.faces) << c.name;
        EXPECT_EQ(s->m_VertexArray.size(), c.vertices) << c.name;
        for (const CQFACE* f : s->m_FaceArray) EXPECT_EQ(f->m_AttachData, 0) << c.name;
        EXPECT_TRUE(Valid(*s)) << c.name;
    }
    // The fourth number of a vertex line is dropped.
    std::ofstream(temp.Path("four.obj")) << "v 7 8 9 1\n";
    auto four = Read(temp.Path("four.obj"));
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(four->m_VertexArray.size(), 1u);
    EXPECT_EQ(four->m_VertexArray[0]->m_Position, Vec3f(7, 8, 9));
    // One view covers all the cases, so bad lines are shown to be skipped without a message.
    EXPECT_TRUE(MessageBoxes(host.view).empty());
}

TEST(QuadObjFile, UnreadableFileGivesNullAndSaysSo) {
    HostViewScope host;
    TempFolder temp;
    EXPECT_EQ(Read(temp.Path("missing.obj")), nullptr);
    EXPECT_EQ(MessageBoxes(host.view), std::vector<CString>{L"Fail to read file"});
    // Progress is only opened for a file that opened, and then always ended.
    std::ofstream(temp.Path("one.obj")) << kThreeVertices << "f 1 2 3\n";
    // Drops what the failed read recorded, so the counts below belong to the second read alone.
    host.view.Clear();
    ASSERT_NE(Read(temp.Path("one.obj")), nullptr);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
}

TEST(QuadObjFile, SaveDialogWritesObjOnlyAndSaysWhyOtherwise) {
    TempFolder temp;
    auto s = Build({Cube()});
    struct Case {
        const char* file;
        int type;
        bool written;
    };
    // b.OBJ shows that the case of the extension does not matter, e.txt that choosing type 1 is
    // not enough without it.
    for (const Case& c : {Case{"a.obj", 1, true}, Case{"b.OBJ", 1, true}, Case{"c.pg2", 2, false},
                          Case{"d.STL", 3, false}, Case{"e.txt", 1, false}}) {
        // A new view for each file starts its counts at zero.
        HostViewScope host;
        host.view.saveDialogPath = CString::FromUtf8(temp.Path(c.file));
        host.view.saveDialogType = c.type;
        CQFileTool().OpenSaveDialog(s.get());
        EXPECT_EQ(std::filesystem::exists(temp.Path(c.file)), c.written) << c.file;
        EXPECT_EQ(host.view.Count(CRecordingView::kSaveDialog), 1) << c.file;
        const auto boxes = MessageBoxes(host.view);
        if (c.written) {
            EXPECT_TRUE(boxes.empty()) << c.file;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.file;
            EXPECT_NE(boxes[0].Find(L"Only OBJ"), -1) << c.file;
        }
    }
    // A cancel writes nothing and says nothing.
    HostViewScope host;
    // No path was set on this view, which stands for the cancel.
    CQFileTool().OpenSaveDialog(s.get());
    // The folder is shared with the loop above, so the two files are a.obj and b.OBJ.
    EXPECT_EQ(repairfix::FilesIn(temp.Path()).size(), 2u);
    EXPECT_TRUE(MessageBoxes(host.view).empty());
}
