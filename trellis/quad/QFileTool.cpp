#include "trellis/QFileTool.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/UsedForHalyard.h"
#include "mfc/AfxHost.h"
#include "mfc/FileDialog.h"
#include "mfc/MapStringToPtr.h"
#include "quad/internal/QuadSets.h"
#include "trellis/QUSurface.h"
#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace {

// Host text of the reading progress bar.
constexpr UINT kReadTitle = 169;
// The longest line the reader takes; the rest of a longer line is read as the next line.
constexpr size_t kLineLimit = 255;
// What the save dialog offers, and the number of each type.
constexpr const wchar_t* kSaveFilter =
    L"Wavefront(*.obj)|*.OBJ;*.obj|MOLVEX FILES(*.PG2)|*.PG2;*.pg2|STL FILES(*.STL)|*.STL;*.stl|";
constexpr intptr_t kObjType = 3;

void SendToMainView(UINT message, LPARAM lParam) {
    if (CView* view = CUsedForHalyard::GetMainwondows_View())
        SendMessageW(view->GetSafeHwnd(), message, 0, lParam);
}

// One line of at most kLineLimit characters; CR and LF end a line and are skipped before one
// starts. False at the end of the file with nothing read.
bool ReadLine(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\r' || c == '\n') {
            if (line.empty()) continue;
            return true;
        }
        line.push_back(static_cast<char>(c));
        if (line.size() == kLineLimit) return true;
    }
    return !line.empty();
}

// The tokens of a line split at any of `separators`.
std::vector<std::string> Split(const std::string& line, const char* separators) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while ((at = line.find_first_not_of(separators, at)) != std::string::npos) {
        const size_t end = line.find_first_of(separators, at);
        tokens.push_back(line.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// The vertex index of a corner token: the number before the first '/' (0 when there is none,
// which no vertex has).
long CornerIndex(const std::string& token) {
    const std::string head = token.substr(0, token.find('/'));
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(head.c_str(), &end, 10);
    if (end == head.c_str() || errno == ERANGE) return 0;
    return value;
}

// A "v" line: a vertex of the first three numbers; false for fewer.
bool ParseVertex(const std::string& line, std::list<CQVertex*>& vertices) {
    const std::vector<std::string> tokens = Split(line, " \t\r\n");
    double xyz[3];
    size_t read = 0;
    for (size_t k = 1; k < tokens.size() && k <= 4 && read < 3; ++k) {
        if (std::sscanf(tokens[k].c_str(), "%lf", &xyz[read]) != 1) break;
        ++read;
    }
    if (read < 3) return false;
    vertices.push_back(new CQVertex(Vec3f(xyz[0], xyz[1], xyz[2])));
    return true;
}

// An "f" line of three or four corners; relative indices when the first three are negative.
// False, with nothing made, for another count, an index naming no vertex read so far, or a
// vertex named twice.
bool ParseFace(const std::string& line, long vertexCount, std::list<CQFACE*>& faces) {
    const std::vector<std::string> tokens = Split(line, " \t");
    const size_t corners = tokens.size() - 1;
    if (corners != 3 && corners != 4) return false;
    long index[4];
    for (size_t k = 0; k < corners; ++k) index[k] = CornerIndex(tokens[k + 1]);
    const bool relative = index[0] < 0 && index[1] < 0 && index[2] < 0;
    auto* corner = new int[4]{-1, -1, -1, -1};
    for (size_t k = 0; k < corners; ++k) {
        const long i = relative ? vertexCount + index[k] : index[k] - 1;
        if (i < 0 || i >= vertexCount) {
            delete[] corner;
            return false;
        }
        corner[k] = static_cast<int>(i);
    }
    // A corner named twice would give the face a zero-length edge the relations cannot hold.
    for (size_t a = 0; a < corners; ++a)
        for (size_t b = a + 1; b < corners; ++b)
            if (corner[a] == corner[b]) {
                delete[] corner;
                return false;
            }
    auto* face = new CQFACE;
    face->m_bTriangle = corners == 3;
    face->m_AttachData = reinterpret_cast<intptr_t>(corner);
    faces.push_back(face);
    return true;
}

// Frees what a failed read made: the index arrays, the faces and the vertices.
void FreeRead(std::list<CQVertex*>& vertices, std::list<CQFACE*>& faces) {
    for (CQFACE* f : faces) {
        delete[] reinterpret_cast<int*>(f->m_AttachData);
        delete f;
    }
    for (CQVertex* v : vertices) delete v;
    faces.clear();
    vertices.clear();
}

// The bar of a read: 100 steps over the file's length from the current position.
class ReadProgress {
public:
    explicit ReadProgress(std::FILE* f) {
        const long at = std::ftell(f);
        std::fseek(f, 0, SEEK_END);
        m_step = (std::ftell(f) - at) / 100;
        std::fseek(f, at, SEEK_SET);
        m_last = at;
        int32_t range = 100;
        CString title;
        title.LoadString(kReadTitle);
        hostview::ProgressStartInfo info{&range, &title};
        SendToMainView(hostview::MSG_PROGRESS_START, reinterpret_cast<LPARAM>(&info));
    }
    ~ReadProgress() { SendToMainView(hostview::MSG_PROGRESS_END, 0); }
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;
    void AfterLine(std::FILE* f) {
        const long at = std::ftell(f);
        if (at - m_last < m_step) return;
        SendToMainView(hostview::MSG_PROGRESS_STEP, 0);
        m_last = at;
    }

private:
    long m_step = 0, m_last = 0;
};

}  // namespace

void CQFileTool::OpenSaveDialog(CQUSurface* surface) {
    CMapStringToPtr types;
    types.SetAt(L"PG2", reinterpret_cast<void*>(intptr_t{1}));
    types.SetAt(L"STL", reinterpret_cast<void*>(intptr_t{2}));
    types.SetAt(L"OBJ", reinterpret_cast<void*>(kObjType));
    CFileDialog dialog(FALSE, L"", L"", OFN_OVERWRITEPROMPT, kSaveFilter, nullptr, 0, TRUE);
    if (dialog.DoModal() != IDOK) return;
    CString extension = dialog.GetFileExt();
    extension.MakeUpper();
    void* type = nullptr;
    if (types.Lookup(extension, type) && reinterpret_cast<intptr_t>(type) == kObjType) {
        if (!SaveObjFile(dialog.GetPathName(), surface))
            AfxMessageBox(L"The OBJ file cannot be written: " + dialog.GetPathName());
        return;
    }
    // PG2, STL and anything else: nothing is written, and the user is told why.
    AfxMessageBox(L"Only OBJ files are written here; nothing was saved.");
}

bool CQFileTool::SaveObjFile(const CString& path, CQUSurface* surface) {
    if (!surface) return false;
    const std::string target = win::NativePath(path.GetString());
    std::string temporary;
    std::FILE* f = win::CreateReplacementFile(target, temporary);
    if (!f) return false;
    // Vertices in order of first use, numbered from 1 through their attach words.
    trellis_internal::PointerSet written;
    std::vector<CQVertex*> numbered;
    for (CQFACE* face : surface->m_FaceArray)
        for (int i = 0; i < face->GetFaceNodeNum(); ++i) {
            CQVertex* v = face->m_Vertex[i];
            if (!written.Insert(v)) continue;
            numbered.push_back(v);
            v->m_AttachData = static_cast<intptr_t>(numbered.size());
            std::fprintf(f, "v %lf %lf %lf\n", v->m_Position.x, v->m_Position.y, v->m_Position.z);
        }
    // Lower-case "f", the keyword every OBJ reader takes.
    for (CQFACE* face : surface->m_FaceArray) {
        std::fputs("f", f);
        for (int i = 0; i < face->GetFaceNodeNum(); ++i)
            std::fprintf(f, " %8d", static_cast<int>(face->m_Vertex[i]->m_AttachData));
        std::fputs("\n", f);
    }
    for (CQVertex* v : numbered) v->m_AttachData = 0;
    return win::CommitReplacementFile(f, temporary, target, false);
}

CQUSurface* CQFileTool::ReadObjFile(const CString& path) {
    std::FILE* f = std::fopen(win::NativePath(path.GetString()).c_str(), "rb");
    if (!f) {
        AfxMessageBox(L"Fail to read file");
        return nullptr;
    }
    std::list<CQVertex*> vertices;
    std::list<CQFACE*> faces;
    long vertexCount = 0;
    try {
        ReadProgress progress(f);
        std::string line;
        while (ReadLine(f, line)) {
            const std::vector<std::string> tokens = Split(line, " \t");
            if (!tokens.empty()) {
                std::string keyword = tokens[0];
                for (char& c : keyword)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (keyword == "v")
                    vertexCount += ParseVertex(line, vertices);
                else if (keyword == "f")
                    ParseFace(line, vertexCount, faces);
            }
            progress.AfterLine(f);
        }
    } catch (...) {
        std::fclose(f);
        FreeRead(vertices, faces);
        AfxMessageBox(L"Fail to read file");
        return nullptr;
    }
    std::fclose(f);
    return AfterReadFile_Process(vertices, faces, new CQUSurface);
}

CQUSurface* CQFileTool::AfterReadFile_Process(std::list<CQVertex*>& vertices,
                                              std::list<CQFACE*>& faces, CQUSurface* surface) {
    if (!surface) {
        FreeRead(vertices, faces);
        return nullptr;
    }
    surface->m_VertexArray.assign(vertices.begin(), vertices.end());
    for (CQFACE* face : faces) {
        auto* corner = reinterpret_cast<int*>(face->m_AttachData);
        for (int i = 0; i < face->GetFaceNodeNum(); ++i)
            face->m_Vertex[i] = surface->m_VertexArray[corner[i]];
        delete[] corner;
        face->m_AttachData = 0;
        surface->m_FaceArray.push_back(face);
    }
    for (CQVertex* v : surface->m_VertexArray) v->m_AttachData = 0;
    vertices.clear();
    faces.clear();
    return surface->BuildRelationship(true);
}
