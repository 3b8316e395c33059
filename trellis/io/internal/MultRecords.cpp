#include "io/internal/MultRecords.h"

#include <cmath>
#include <cstring>

#include "lumivex/BEALineData.h"

namespace trellis_internal {

namespace {

// Bytes of the shortest element record (code, two point numbers, one size per end) and of a
// point.
constexpr int64_t kElementBytes = 3 * 4 + 2 * 8;
constexpr int64_t kPointBytes = 3 * 8;

// The code an element is written with in a set of this role.
int32_t CodeOf(const BEASUBDATA& element, LineSetRole role) {
    const int kind = element.m_ElementKind;
    switch (role) {
        case LineSetRole::kRunner:
            return kind >= 1 && kind <= 5 ? kind : 0;
        case LineSetRole::kChannel:
            return kind == 21 || kind == 22 ? kind : 20;
        case LineSetRole::kExtraChannel:
            break;
    }
    return 20;
}

// True when a set of this role knows the code read.
bool KnownCode(int32_t code, LineSetRole role) {
    switch (role) {
        case LineSetRole::kRunner:
            return code >= 0 && code <= 5;
        case LineSetRole::kChannel:
            return code >= 20 && code <= 22;
        case LineSetRole::kExtraChannel:
            break;
    }
    return code == 20;
}

// Reads the record fields after the point numbers: sizes and section parameter by code.
bool ReadElementSizes(BinaryIn& in, BEASUBDATA& element, int32_t code) {
    const int sizes = BEASUBDATA::RunnerSizeCount(code);
    element.AllocateSizes(sizes);
    element.m_ElementKind = static_cast<int8_t>(code);
    bool ok = in.Double(element.m_StartSize[0]) && in.Double(element.m_EndSize[0]);
    if (code >= 1 && code <= 5) ok = ok && in.Float(element.m_SectionParameter);
    for (int i = 1; i < sizes; ++i) ok = ok && in.Double(element.m_StartSize[i]);
    for (int i = 1; i < sizes; ++i) ok = ok && in.Double(element.m_EndSize[i]);
    return ok;
}

}  // namespace

void BinaryOut::Int32(int32_t value) { Word(static_cast<uint32_t>(value), 4); }

void BinaryOut::Byte(uint8_t value) { Bytes(&value, 1); }

void BinaryOut::Float(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    Word(word, 4);
}

void BinaryOut::Double(double value) {
    uint64_t word;
    std::memcpy(&word, &value, 8);
    Word(word, 8);
}

void BinaryOut::Word(uint64_t word, int size) {
    unsigned char bytes[8];
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    Bytes(bytes, size_t(size));
}

void BinaryOut::Bytes(const void* data, size_t size) {
    if (m_ok && std::fwrite(data, 1, size, m_file) != size) m_ok = false;
}

bool BinaryIn::Bytes(void* data, size_t size) {
    if (m_remaining < static_cast<int64_t>(size)) return false;
    if (std::fread(data, 1, size, m_file) != size) {
        m_remaining = 0;
        return false;
    }
    m_remaining -= static_cast<int64_t>(size);
    return true;
}

bool BinaryIn::Word(uint64_t& word, int size) {
    unsigned char bytes[8];
    if (!Bytes(bytes, size_t(size))) return false;
    word = 0;
    for (int i = 0; i < size; ++i) word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return true;
}

bool BinaryIn::Int32(int32_t& value) {
    uint64_t word;
    if (!Word(word, 4)) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(word));
    return true;
}

bool BinaryIn::Byte(uint8_t& value) { return Bytes(&value, 1); }

bool BinaryIn::Float(float& value) {
    uint64_t word;
    if (!Word(word, 4)) return false;
    const uint32_t bits = static_cast<uint32_t>(word);
    std::memcpy(&value, &bits, 4);
    return true;
}

bool BinaryIn::Double(double& value) {
    uint64_t word;
    if (!Word(word, 8)) return false;
    std::memcpy(&value, &word, 8);
    return true;
}

bool BinaryIn::Point(double xyz[3]) {
    for (int k = 0; k < 3; ++k)
        if (!Double(xyz[k]) || !std::isfinite(xyz[k])) return false;
    return true;
}

bool LineSetWritable(const CBEALineData& set, LineSetRole role) {
    const int points = set.m_PointArray.GetSize();
    for (const Vec3f& p : set.m_PointArray)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    for (const BEASUBDATA& element : set.m_ElementArray) {
        if (element.m_StartIndex < 0 || element.m_StartIndex >= points) return false;
        if (element.m_EndIndex < 0 || element.m_EndIndex >= points) return false;
        const int sizes = BEASUBDATA::RunnerSizeCount(CodeOf(element, role));
        if (element.m_SizeCount < sizes || !element.m_StartSize || !element.m_EndSize) return false;
    }
    return true;
}

void WriteLineSet(BinaryOut& out, const CBEALineData& set, LineSetRole role) {
    out.Int32(set.m_ElementArray.GetSize());
    out.Int32(set.m_PointArray.GetSize());
    for (const BEASUBDATA& element : set.m_ElementArray) {
        const int32_t code = CodeOf(element, role);
        out.Int32(code);
        out.Int32(element.m_StartIndex);
        out.Int32(element.m_EndIndex);
        out.Double(element.m_StartSize[0]);
        out.Double(element.m_EndSize[0]);
        if (role != LineSetRole::kRunner) continue;
        if (code >= 1) out.Float(element.m_SectionParameter);
        const int sizes = BEASUBDATA::RunnerSizeCount(code);
        for (int i = 1; i < sizes; ++i) out.Double(element.m_StartSize[i]);
        for (int i = 1; i < sizes; ++i) out.Double(element.m_EndSize[i]);
    }
    for (const Vec3f& p : set.m_PointArray) {
        out.Double(p.x);
        out.Double(p.y);
        out.Double(p.z);
    }
}

bool ReadLineSet(BinaryIn& in, CBEALineData& set, LineSetRole role) {
    int32_t elements = 0, points = 0;
    if (!in.Int32(elements) || !in.Int32(points) || elements < 0 || points < 0) return false;
    if (elements * kElementBytes + points * kPointBytes > in.Remaining()) return false;
    set.m_ElementArray.SetSize(elements);
    for (BEASUBDATA& element : set.m_ElementArray) {
        element.m_ChannelFlag = role == LineSetRole::kRunner ? 0 : 1;
        set.m_bLoaded = 1;
        int32_t code = 0;
        if (!in.Int32(code) || !KnownCode(code, role)) return false;
        if (!in.Int32(element.m_StartIndex) || !in.Int32(element.m_EndIndex)) return false;
        if (element.m_StartIndex < 0 || element.m_StartIndex >= points || element.m_EndIndex < 0 ||
            element.m_EndIndex >= points)
            return false;
        if (!ReadElementSizes(in, element, code)) return false;
    }
    set.m_PointArray.SetSize(points);
    for (Vec3f& p : set.m_PointArray) {
        double xyz[3];
        if (!in.Point(xyz)) return false;
        p.setValue(xyz);
    }
    return true;
}

}  // namespace trellis_internal
