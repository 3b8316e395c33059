// CCADFileExchange: preparing the work copy of a STEP file for the reader: CR LF line ends
// and a blanked header section.
#include <cstdio>
#include <cstring>
#include <string>

#include "geoweave/CADFileExchange.h"
#include "geoweave/TextFileRead.h"
#include "mfc/AfxHost.h"
#include "mfc/Exceptions.h"
#include "mfc/StdioFile.h"
#include "win/WinApi.h"

namespace {

// Longest first line the line-end test looks at, in bytes.
constexpr int kFirstLineBytes = 1023;

// True when `line` contains `key`.
bool Holds(const CString& line, const wchar_t* key) { return line.Find(key) >= 0; }

}  // namespace

bool CCADFileExchange::HasCRLFLineEnds(const CString& path) {
    FILE* file = std::fopen(win::NativePath(path.str()).c_str(), "rb");
    if (!file) {
        AfxMessageBox(L" File can't open", MB_OK);
        return false;
    }
    char line[kFirstLineBytes + 1] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // fgets stops after the first LF; the text ends at its first NUL byte.
    return read && std::strchr(line, '\r') && std::strchr(line, '\n');
}

void CCADFileExchange::RewriteWithCRLF(const CString& source, const CString& target) {
    CTextFileRead reader(source.GetString());
    if (!reader.IsOpen()) {
        AfxMessageBox(L"File can not read", MB_OK);
        return;
    }
    CStdioFile out;
    if (!out.Open(target.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) {
        AfxMessageBox(L"File can not write", MB_OK);
        return;
    }
    try {
        CString line;
        while (!reader.IsEof() && reader.ReadLine(line)) {
            out.WriteString((line + L"\n").GetString());
        }
        out.Close();
    } catch (const CFileException&) {
        // A copy that could not be written completely fails the reader later.
        out.Abort();
    }
}

void CCADFileExchange::BlankSTEPHeader(const CString& path) {
    int32_t start = -1, end = -1;
    {
        CTextFileRead reader(path.GetString());
        if (!reader.IsOpen()) return;
        CString line;
        reader.ReadLine(line);  // the first line is not examined
        bool found = false;
        while (!reader.IsEof() && reader.ReadLine(line)) {
            if (Holds(line, L"HEADER;")) {
                found = true;
                break;
            }
        }
        if (!found) return;
        // From the line end after "HEADER;" to the line end before the "ENDSEC;" line.
        start = end = reader.GetBytePosition();
        while (!Holds(line, L"ENDSEC;")) {
            end = reader.GetBytePosition();
            if (!reader.ReadLine(line) || reader.IsEof()) break;
        }
    }
    const int32_t blanks = end - start - 2;
    if (blanks <= 0) return;
    CFile file;
    if (!file.Open(path.GetString(), CFile::modeReadWrite | CFile::typeBinary)) return;
    try {
        file.Seek(start, CFile::begin);
        const std::string spaces(static_cast<size_t>(blanks), ' ');
        file.Write(spaces.data(), static_cast<UINT>(spaces.size()));
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
    }
}
