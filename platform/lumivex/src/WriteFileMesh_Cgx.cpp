#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumivex/WriteFileMesh.h"
#include "win/WinApi.h"

namespace {

// Writes the records of the network; false when a write fails.
bool WriteRecords(std::FILE* out, const CBEALineData& lines, const CPipeData& pipes) {
    bool ok = std::fprintf(out, "CGX %d %d %d\n", lines.m_ElementArray.GetSize(),
                           lines.m_PointArray.GetSize(), pipes.m_PipeArray.GetSize()) > 0;
    for (int i = 0; ok && i < lines.m_PointArray.GetSize(); ++i) {
        const Vec3f& p = lines.m_PointArray[i];
        ok = std::fprintf(out, "%.8le %.8le %.8le\n", p.x, p.y, p.z) > 0;
    }
    for (int i = 0; ok && i < lines.m_ElementArray.GetSize(); ++i) {
        const BEASUBDATA& e = lines.m_ElementArray[i];
        ok = std::fprintf(out, "%d %d %d %d %.6f %d", e.m_StartIndex, e.m_EndIndex, e.m_ElementKind,
                          e.m_ChannelFlag, e.m_SectionParameter, e.m_SizeCount) > 0;
        for (int k = 0; ok && k < e.m_SizeCount; ++k)
            ok = std::fprintf(out, " %.8le", e.m_StartSize[k]) > 0;
        for (int k = 0; ok && k < e.m_SizeCount; ++k)
            ok = std::fprintf(out, " %.8le", e.m_EndSize[k]) > 0;
        ok = ok && std::fputc('\n', out) != EOF;
    }
    for (int i = 0; ok && i < pipes.m_PipeArray.GetSize(); ++i) {
        const CPiecePipeData& s = pipes.m_PipeArray[i];
        ok = std::fprintf(out, "%d %d %.8le\n", s.m_StartIndex, s.m_EndIndex,
                          pipes.CalCulateCorrespondingDim(i)) > 0;
    }
    return ok;
}

}  // namespace

bool WriteFileMesh::WriteCGXFile(CString path, CBEALineData& lines, CPipeData& pipes) {
    if (path.IsEmpty()) return false;
    const std::string target = win::NativePath(path.str());
    std::string temporary = target + ".partXXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    std::FILE* out = ::fdopen(fd, "w");
    if (!out) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = WriteRecords(out, lines, pipes);
    ok = std::fflush(out) == 0 && !std::ferror(out) && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}
