#include "mfc/String.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "mfc/AfxHost.h"
#include "mfc/Exceptions.h"
#include "win/WinApi.h"

namespace {

// Rewrites a format of the home platform's wide printf into this C library's: there %s and %c
// are wide and %S and %C narrow, here the reverse; %I64 and %I32 are length prefixes.
std::wstring TranslateFormat(const wchar_t* format) {
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') {
            out += L'%';
            continue;
        }
        // flags, width, precision
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
        bool narrow = false, wide = false;  // an 'h' or 'l' before s, c, S or C
        if (std::wcsncmp(p, L"I64", 3) == 0) {
            out += L"ll";
            p += 3;
        } else if (std::wcsncmp(p, L"I32", 3) == 0) {
            p += 3;
        } else {
            while (*p && std::wcschr(L"hlLqjzt", *p)) {
                if (*p == L'h' && (p[1] == L's' || p[1] == L'c' || p[1] == L'S' || p[1] == L'C')) {
                    narrow = true;
                    ++p;
                    continue;
                }
                if (*p == L'l' && (p[1] == L's' || p[1] == L'c' || p[1] == L'S' || p[1] == L'C'))
                    wide = true;
                out += *p++;
            }
        }
        if (!*p) break;
        const wchar_t conv = *p;
        if (conv == L's' || conv == L'c') {
            if (!narrow && !wide) out += L'l';
            out += conv;
        } else if (conv == L'S' || conv == L'C') {
            out += conv == L'S' ? L's' : L'c';  // narrow, or wide when an 'l' was copied
        } else {
            out += conv;
        }
    }
    return out;
}

bool InSet(wchar_t ch, const wchar_t* set) { return set && std::wcschr(set, ch) && ch != 0; }

}  // namespace

CString::CString(const char* text) : m_str(text ? win::Utf8ToWide(text) : std::wstring()) {}

std::string CString::ToUtf8() const { return win::WideToUtf8(m_str); }
CString CString::FromUtf8(std::string_view text) { return CString(win::Utf8ToWide(text)); }
std::u16string CString::ToUtf16() const { return win::WideToUtf16(m_str); }
CString CString::FromUtf16(std::u16string_view text) { return CString(win::Utf16ToWide(text)); }
std::string ToNarrow(const CString& text) { return text.ToUtf8(); }

wchar_t CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) throw CInvalidArgException();
    return m_str[static_cast<size_t>(index)];
}

void CString::SetAt(int index, wchar_t ch) {
    if (index < 0 || index >= GetLength()) throw CInvalidArgException();
    m_str[static_cast<size_t>(index)] = ch;
}

CString& CString::operator=(const wchar_t* text) {
    m_str = text ? text : L"";
    return *this;
}
CString& CString::operator=(wchar_t ch) {
    m_str.assign(1, ch);
    return *this;
}
CString& CString::operator+=(const CString& text) {
    m_str += text.m_str;
    return *this;
}
CString& CString::operator+=(const wchar_t* text) {
    if (text) m_str += text;
    return *this;
}
CString& CString::operator+=(wchar_t ch) {
    m_str += ch;
    return *this;
}

int CString::Compare(const wchar_t* text) const {
    return std::wcscmp(m_str.c_str(), text ? text : L"");
}

int CString::CompareNoCase(const wchar_t* text) const {
    CString a(*this), b(text);
    a.MakeLower();
    b.MakeLower();
    return a.Compare(b.GetString());
}

void CString::FormatV(const wchar_t* format, va_list args) {
    if (!format) {
        m_str.clear();
        return;
    }
    const std::wstring translated = TranslateFormat(format);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), translated.c_str(), copy);
        va_end(copy);
        if (n >= 0) {
            m_str.assign(buffer.data(), static_cast<size_t>(n));
            return;
        }
        // vswprintf gives -1 both for "too small" and for an encoding error: grow up to a bound.
        if (buffer.size() >= (1u << 24)) {
            m_str.clear();
            return;
        }
        buffer.resize(buffer.size() * 4);
    }
}

void CString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...) {
    CString tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    m_str += tail.m_str;
}

CString CString::Left(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(m_str.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const wchar_t* set) const {
    size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], set)) ++n;
    return CString(m_str.substr(0, n));
}

CString CString::SpanExcluding(const wchar_t* set) const {
    size_t n = 0;
    while (n < m_str.size() && !InSet(m_str[n], set)) ++n;
    return CString(m_str.substr(0, n));
}

CString CString::Tokenize(const wchar_t* delimiters, int& start) const {
    if (start < 0) return CString();
    size_t i = static_cast<size_t>(start);
    while (i < m_str.size() && InSet(m_str[i], delimiters)) ++i;
    if (i >= m_str.size()) {
        start = -1;
        return CString();
    }
    size_t j = i;
    while (j < m_str.size() && !InSet(m_str[j], delimiters)) ++j;
    start = static_cast<int>(j < m_str.size() ? j + 1 : j);
    return CString(m_str.substr(i, j - i));
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    const size_t at = m_str.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    const size_t at = m_str.find(sub, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const {
    const size_t at = m_str.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const wchar_t* set) const {
    if (!set) return -1;
    const size_t at = m_str.find_first_of(set);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(wchar_t oldCh, wchar_t newCh) {
    int count = 0;
    for (wchar_t& c : m_str)
        if (c == oldCh) c = newCh, ++count;
    return count;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    if (!oldText || !*oldText) return 0;
    const std::wstring from(oldText), to(newText ? newText : L"");
    int count = 0;
    std::wstring out;
    size_t pos = 0;
    for (size_t at; (at = m_str.find(from, pos)) != std::wstring::npos; pos = at + from.size()) {
        out.append(m_str, pos, at - pos);
        out += to;
        ++count;
    }
    if (count) {
        out.append(m_str, pos, std::wstring::npos);
        m_str.swap(out);
    }
    return count;
}

int CString::Remove(wchar_t ch) {
    const size_t before = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, wchar_t ch) { return Insert(index, std::wstring(1, ch).c_str()); }

int CString::Insert(int index, const wchar_t* text) {
    index = std::clamp(index, 0, GetLength());
    if (text) m_str.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    if (index < GetLength() && count > 0)
        m_str.erase(static_cast<size_t>(index),
                    static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_str.size() && std::iswspace(m_str[n])) ++n;
    m_str.erase(0, n);
    return *this;
}
CString& CString::TrimLeft(wchar_t ch) {
    size_t n = 0;
    while (n < m_str.size() && m_str[n] == ch) ++n;
    m_str.erase(0, n);
    return *this;
}
CString& CString::TrimLeft(const wchar_t* set) {
    size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], set)) ++n;
    m_str.erase(0, n);
    return *this;
}
CString& CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && std::iswspace(m_str[n - 1])) --n;
    m_str.resize(n);
    return *this;
}
CString& CString::TrimRight(wchar_t ch) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch) --n;
    m_str.resize(n);
    return *this;
}
CString& CString::TrimRight(const wchar_t* set) {
    size_t n = m_str.size();
    while (n > 0 && InSet(m_str[n - 1], set)) --n;
    m_str.resize(n);
    return *this;
}
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const wchar_t* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::MakeUpper() {
    for (wchar_t& c : m_str) c = static_cast<wchar_t>(std::towupper(c));
    return *this;
}
CString& CString::MakeLower() {
    for (wchar_t& c : m_str) c = static_cast<wchar_t>(std::towlower(c));
    return *this;
}
CString& CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

wchar_t* CString::GetBuffer(int minLength) {
    const size_t length = std::max(m_str.size(), static_cast<size_t>(std::max(minLength, 0)));
    // One spare slot so that a terminator written at [length] stays inside the string.
    m_str.resize(length + 1);
    return m_str.data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    m_str.resize(static_cast<size_t>(std::max(length, 0)) + 1);
    m_str[m_str.size() - 1] = 0;
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
    size_t length = newLength < 0 ? ::wcsnlen(m_str.data(), m_str.size())
                                  : std::min(static_cast<size_t>(newLength), m_str.size());
    m_str.resize(length);
}

bool CString::LoadString(UINT id) {
    CAfxHost* host = AfxGetHost();
    CString text;
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    if (!host || !host->LoadHostString(id, text)) return false;
    *this = text;
    return true;
}
