// Wavefront OBJ and OFF text files of other programs read into triangle surfaces.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "hostview/HostMessages.h"
#include "io/internal/TextScanner.h"
#include "lumivex/MainView.h"
#include "mfc/AfxHost.h"
#include "trellis/DataFileImplement.h"
#include "trellis/Progress.h"
#include "trellis/ReadFailure.h"
#include "trellis/ToolObjects.h"

using trellis_internal::TextScanner;

namespace {

// Host text of the reading progress bar.
constexpr UINT kReadingTitle = 169;
constexpr wchar_t kReadFailed[] = L"Fail to read file";

// The words of a line between blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// What a word gives as a real.
enum class Real { kFinite, kNotFinite, kNotANumber };

// A whole word as a real: a finite one, one beyond double precision or spelt "inf" or "nan"
// (not finite), or no number at all.
Real ReadReal(std::string_view word, double& value) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    if (r.ptr != word.data() + word.size() || word.empty()) return Real::kNotANumber;
    if (r.ec == std::errc::result_out_of_range) return Real::kNotFinite;
    if (r.ec != std::errc()) return Real::kNotANumber;
    return std::isfinite(value) ? Real::kFinite : Real::kNotFinite;
}

// Records why a file is refused, with the line it happened on; false.
bool Refuse(const std::string& what, int64_t line) {
    trellis::SetReadFailure(what + " at line " + std::to_string(line));
    return false;
}

// A whole word as a 32-bit integer.
bool ParseInt(std::string_view word, int32_t& value) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

// The progress messages of the OBJ reader, sent straight to the host's main view: one step
// each time another hundredth of the file has been consumed.
class ObjProgress {
public:
    explicit ObjProgress(int64_t fileSize) : m_stepBytes(fileSize / 100) {
        CString title;
        title.LoadString(kReadingTitle);
        int32_t range = 100;
        hostview::ProgressStartInfo info{&range, &title};
        Send(hostview::MSG_PROGRESS_START, reinterpret_cast<LPARAM>(&info));
    }
    ~ObjProgress() { Send(hostview::MSG_PROGRESS_END, 0); }
    void Consumed(int64_t bytes) {
        if (bytes - m_lastStep < m_stepBytes) return;
        m_lastStep = bytes;
        Send(hostview::MSG_PROGRESS_STEP, 0);
    }

private:
    static void Send(UINT message, LPARAM lParam) {
        if (m_mainframwindows_view)
            SendMessageW(m_mainframwindows_view->GetSafeHwnd(), message, 0, lParam);
    }
    int64_t m_stepBytes;
    int64_t m_lastStep = 0;
};

// The OBJ reader's working state: new nodes and faces in file order; a waiting face carries
// in its attach word a new[] array of the 0-based numbers of its three nodes.
struct ObjLists {
    std::list<CVertexData*> nodes;
    std::list<CTriangleData*> faces;
    ~ObjLists() {
        for (CTriangleData* f : faces) {
            if (f->m_AttachData != -1) delete[] reinterpret_cast<int32_t*>(f->m_AttachData);
            delete f;
        }
        for (CVertexData* v : nodes) delete v;
    }
};

// A "v" line: a node from the first three reals; a line with fewer than three is passed
// over. False for a coordinate that is not a finite number (a node dropped there would shift
// every later corner number).
bool ObjVertex(const std::vector<std::string_view>& words, ObjLists& lists, int64_t line) {
    double xyz[3];
    if (words.size() < 4) return true;
    for (int i = 0; i < 3; ++i) {
        const Real r = ReadReal(words[1 + i], xyz[i]);
        if (r == Real::kNotFinite) return Refuse("a coordinate that is not a finite number", line);
        if (r == Real::kNotANumber) return true;
    }
    lists.nodes.push_back(new CVertexData(xyz[0], xyz[1], xyz[2]));
    return true;
}

// The vertex index of a face word ("7", "7/3", "7/3/2", "7//2"): the integer before the
// first '/'.
bool ObjIndex(std::string_view word, int32_t& index) {
    return ParseInt(word.substr(0, word.find('/')), index);
}

// Appends a triangle on the 0-based node numbers a, b, c.
void ObjTriangle(ObjLists& lists, int32_t a, int32_t b, int32_t c) {
    std::unique_ptr<int32_t[]> numbers(new int32_t[3]{a, b, c});
    std::unique_ptr<CTriangleData> face(new CTriangleData);
    lists.faces.push_back(face.get());
    face.release()->m_AttachData = reinterpret_cast<int64_t>(numbers.release());
}

// An "f" line of three or four indices, each naming a node read before it (1-based, or
// relative when negative); lines of other lengths are passed over. A quadrangle gives
// (a, b, c) and (c, d, a). False for a corner number that is no number or names no node
// read so far (0, mixed signs, a node of a later line): dropping the face would open the
// surface without a word.
bool ObjFace(const std::vector<std::string_view>& words, ObjLists& lists, int64_t line) {
    const size_t count = words.size() - 1;
    const auto n = static_cast<int64_t>(lists.nodes.size());
    if (count != 3 && count != 4) return true;
    int32_t raw[4];
    for (size_t i = 0; i < count; ++i)
        if (!ObjIndex(words[1 + i], raw[i]))
            return Refuse("a corner number that is not a number", line);
    const bool relative = raw[0] < 0 && raw[1] < 0 && raw[2] < 0;
    int32_t index[4];
    for (size_t i = 0; i < count; ++i) {
        const int64_t k = relative ? raw[i] + n : int64_t(raw[i]) - 1;
        if (k < 0 || k >= n) return Refuse("a corner number out of range", line);
        index[i] = static_cast<int32_t>(k);
    }
    ObjTriangle(lists, index[0], index[1], index[2]);
    if (count == 4) ObjTriangle(lists, index[2], index[3], index[0]);
    return true;
}

// Reads every line of the OBJ file into the lists; false, with the reason recorded, for a
// line that cannot be taken.
bool ReadObjLines(TextScanner& in, ObjLists& lists) {
    ObjProgress progress(in.FileSize());
    std::string line;
    int64_t number = 0;
    while (in.ReadLine(line)) {
        ++number;
        progress.Consumed(in.Consumed());
        const std::vector<std::string_view> words = Words(line);
        if (words.empty()) continue;
        std::string keyword(words[0]);
        for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (keyword == "v" && !ObjVertex(words, lists, number)) return false;
        if (keyword == "f" && !ObjFace(words, lists, number)) return false;
    }
    return true;
}

// The next line that holds a word, counting lines; false at the end of the file.
bool NextWords(TextScanner& in, std::vector<std::string_view>& words, std::string& line,
               int64_t& number) {
    while (in.ReadLine(line)) {
        ++number;
        words = Words(line);
        if (!words.empty()) return true;
    }
    return false;
}

// The OFF body after its keyword line into the surface; false, with the reason recorded,
// when malformed.
bool ReadOffBody(TextScanner& in, CSurfaceData* surface) {
    std::string line;
    std::vector<std::string_view> w;
    int32_t nodeCount, faceCount;
    int64_t number = 1;  // the keyword line
    if (!NextWords(in, w, line, number) || w.size() < 2 || !ParseInt(w[0], nodeCount) ||
        !ParseInt(w[1], faceCount) || nodeCount < 0 || faceCount < 0)
        return Refuse("no vertex and face counts", number);
    // Every vertex and face line takes more than two bytes: counts beyond that are no file's.
    if (in.FileSize() > 0 && 2 * (int64_t(nodeCount) + faceCount) > in.FileSize()) {
        trellis::SetReadFailure("a count of " + std::to_string(nodeCount) + " vertices and " +
                                std::to_string(faceCount) + " faces is more than the file's " +
                                std::to_string(in.FileSize()) + " bytes can hold");
        return false;
    }
    CString title;
    title.LoadString(kReadingTitle);
    const int64_t steps = int64_t(nodeCount) + faceCount;
    SetProgessBar(title, static_cast<int>(std::min<int64_t>(steps, INT32_MAX)), nullptr);
    auto& nodes = surface->m_VertexArray;
    auto truncated = [&](const char* what, int32_t read, int32_t count) {
        trellis::SetReadFailure("truncated after line " + std::to_string(number) + ": " +
                                std::to_string(read) + " of " + std::to_string(count) + " " + what);
        return false;
    };
    for (int32_t i = 0; i < nodeCount; ++i) {
        Stepit(nullptr);
        double xyz[3];
        if (!NextWords(in, w, line, number)) return truncated("vertices", i, nodeCount);
        if (w.size() < 3) return Refuse("a vertex with fewer than three coordinates", number);
        for (int k = 0; k < 3; ++k) {
            const Real r = ReadReal(w[k], xyz[k]);
            if (r == Real::kNotFinite)
                return Refuse("a coordinate that is not a finite number", number);
            if (r == Real::kNotANumber) return Refuse("a coordinate that is not a number", number);
        }
        nodes.push_back(new CVertexData(xyz[0], xyz[1], xyz[2]));
    }
    for (int32_t j = 0; j < faceCount; ++j) {
        Stepit(nullptr);
        int32_t v[4];
        if (!NextWords(in, w, line, number)) return truncated("faces", j, faceCount);
        if (w.size() < 4) return Refuse("a face with fewer than three corners", number);
        for (int k = 0; k < 4; ++k)
            if (!ParseInt(w[k], v[k])) return Refuse("a face number that is not a number", number);
        if (v[0] < 3) return Refuse("a face with fewer than three corners", number);
        // A polygon keeps its first three corners.
        for (int k = 0; k < 3; ++k)
            if (v[1 + k] < 0 || v[1 + k] >= nodeCount)
                return Refuse("a corner number out of range", number);
        auto* face = new CTriangleData;
        surface->m_FaceArray.push_back(face);
        for (int k = 0; k < 3; ++k) face->m_Vertex[k] = nodes[static_cast<size_t>(v[1 + k])];
    }
    return true;
}

}  // namespace

char* CDataFileImplement::GetLine(char* buffer, int n, FILE* stream) {
    if (n < 1 || !buffer || !stream) return nullptr;
    int consumed = 0, stored = 0;
    while (consumed < n) {
        const int c = std::getc(stream);
        if (c == EOF) break;
        ++consumed;
        if (c == '\r' || c == '\n') {
            if (stored == 0) continue;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    return consumed == 0 ? nullptr : buffer;
}

CSurfaceData* CDataFileImplement::AfterReadFile_Process(std::list<CVertexData*>& nodes,
                                                        std::list<CTriangleData*>& faces,
                                                        CSurfaceData* surface) {
    if (!surface) return nullptr;
    surface->m_VertexArray.assign(nodes.begin(), nodes.end());
    nodes.clear();
    const auto count = static_cast<int64_t>(surface->m_VertexArray.size());
    surface->m_FaceArray.clear();
    surface->m_FaceArray.reserve(faces.size());
    for (CTriangleData* face : faces) {
        const int64_t word = face->m_AttachData;
        auto* numbers = word == 0 || word == -1 ? nullptr : reinterpret_cast<int32_t*>(word);
        face->m_AttachData = 0;
        bool linked = numbers && CTriangleDataImplement::GetFaceNodeNum(face) == 3;
        for (int k = 0; linked && k < 3; ++k) linked = numbers[k] >= 0 && numbers[k] < count;
        for (int k = 0; linked && k < 3; ++k)
            face->m_Vertex[k] = surface->m_VertexArray[numbers[k]];
        delete[] numbers;
        if (linked)
            surface->m_FaceArray.push_back(face);
        else
            delete face;  // its numbers name no node of the list
    }
    faces.clear();
    surface->UpdateHashTable(nullptr);
    return m_DataSurfaceTool.BuildRelationship(false, surface, true);
}

CSurfaceData* CDataFileImplement::ReadObjFile(CString path) {
    TextScanner in;
    if (!in.Open(path)) {
        AfxMessageBox(kReadFailed);
        return nullptr;
    }
    try {
        ObjLists lists;
        if (!ReadObjLines(in, lists)) return nullptr;
        auto* surface = new CSurfaceData;
        try {
            return AfterReadFile_Process(lists.nodes, lists.faces, surface);
        } catch (...) {
            delete surface;
            throw;
        }
    } catch (const std::exception&) {
        AfxMessageBox(kReadFailed);
        return nullptr;
    }
}

CSurfaceData* CDataFileImplement::ReadOFFFile(CString path) {
    TextScanner in;
    if (!in.Open(path)) {
        AfxMessageBox(kReadFailed);
        return nullptr;
    }
    auto* surface = new CSurfaceData;
    bool ok = false;
    try {
        in.SkipLine();  // the keyword line
        ok = ReadOffBody(in, surface);
    } catch (const std::exception&) {
        StepEnd(nullptr);
        delete surface;
        AfxMessageBox(kReadFailed);
        return nullptr;
    }
    StepEnd(nullptr);
    if (!ok) {
        // A malformed file says why through the read failure, without a message box.
        delete surface;
        return nullptr;
    }
    surface->UpdateHashTable(nullptr);
    return m_DataSurfaceTool.BuildRelationship(false, surface, true);
}
