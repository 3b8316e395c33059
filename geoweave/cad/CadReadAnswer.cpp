// The reader helper's answer: one record in a memory file. After a header (magic, version,
// whether the file read, the check status, the messages, the number of valid pieces) comes
// one compound in Open CASCADE's binary shape format: the shape first, then the pieces, so
// that the pieces share their sub-shapes with the shape as they did in the helper. An end
// mark closes the record: a helper that dies while writing leaves no well-formed answer.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <cstring>
#include <sstream>
#include <streambuf>

#include "cad/internal/CadRead.h"

namespace cad_internal {

namespace {

constexpr char kMagic[4] = {'M', 'V', 'C', 'R'};
constexpr char kEndMark[4] = {'M', 'V', 'C', 'E'};
constexpr int32_t kVersion = 1;
// Far beyond any reader's messages; a larger count is a malformed record.
constexpr uint32_t kMaxMessages = 1000;

// Bytes gathered for one write.
class RecordWriter {
public:
    void Raw(const void* data, size_t size) {
        m_bytes.append(static_cast<const char*>(data), size);
    }
    void Int(int32_t value) { Raw(&value, sizeof value); }
    void Size(uint64_t value) { Raw(&value, sizeof value); }
    void Text(const std::string& text) {
        Size(text.size());
        Raw(text.data(), text.size());
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads from a mapped record, never past its end.
class RecordReader {
public:
    RecordReader(const char* data, size_t size) : m_data(data), m_size(size) {}
    bool Raw(void* to, size_t size) {
        if (size > m_size - m_at) return false;
        std::memcpy(to, m_data + m_at, size);
        m_at += size;
        return true;
    }
    bool Int(int32_t* value) { return Raw(value, sizeof *value); }
    bool Size(uint64_t* value) { return Raw(value, sizeof *value); }
    bool Text(std::string* text) {
        uint64_t size = 0;
        if (!Size(&size) || size > m_size - m_at) return false;
        text->assign(m_data + m_at, size);
        m_at += size;
        return true;
    }
    // The next `size` bytes in place; null when fewer are left.
    const char* Take(size_t size) {
        if (size > m_size - m_at) return nullptr;
        const char* at = m_data + m_at;
        m_at += size;
        return at;
    }

private:
    const char* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// An input stream buffer over bytes in memory, seekable (the shape reader seeks back to
// shared sub-shapes).
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const char* data, size_t size) {
        char* begin = const_cast<char*>(data);  // never written through: input only
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                     std::ios_base::openmode) override {
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                          : egptr() - eback();
        return seekpos(base + offset, std::ios_base::in);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override {
        const off_type at = position;
        if (at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + at, egptr());
        return position;
    }
};

// A mapping of a whole descriptor, unmapped when it goes.
class Mapping {
public:
    explicit Mapping(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size <= 0) return;
        void* data =
            ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) return;
        m_data = static_cast<const char*>(data);
        m_size = static_cast<size_t>(st.st_size);
    }
    ~Mapping() {
        if (m_data != nullptr) ::munmap(const_cast<char*>(m_data), m_size);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    const char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
};

// The shape and the pieces as one compound in the binary shape format; empty without shape.
std::string ShapeBytes(const CadShapeRead& result) {
    if (result.shape.IsNull()) return {};
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    builder.Add(all, result.shape);
    for (const TopoDS_Shape& piece : result.validPieces) builder.Add(all, piece);
    std::ostringstream out(std::ios::binary);
    BinTools::Write(all, out);
    return out.str();
}

// The shape and `pieces` pieces back from the compound; false when it does not read.
bool ReadShapes(const char* data, size_t size, int32_t pieces, CadShapeRead* result) {
    MemoryBuffer buffer(data, size);
    std::istream in(&buffer);
    TopoDS_Shape all;
    try {
        BinTools::Read(all, in);
    } catch (const Standard_Failure&) {
        return false;
    }
    if (all.IsNull() || all.ShapeType() != TopAbs_COMPOUND) return false;
    std::vector<TopoDS_Shape> shapes;
    for (TopoDS_Iterator it(all); it.More(); it.Next()) shapes.push_back(it.Value());
    if (shapes.size() != static_cast<size_t>(pieces) + 1) return false;
    result->shape = shapes.front();
    result->validPieces.assign(shapes.begin() + 1, shapes.end());
    return true;
}

}  // namespace

bool WriteCadReadAnswer(int fd, const CadShapeRead& result) {
    const std::string shape = ShapeBytes(result);
    RecordWriter record;
    record.Raw(kMagic, sizeof kMagic);
    record.Int(kVersion);
    record.Int(result.read ? 1 : 0);
    record.Int(result.checkStatus);
    record.Int(static_cast<int32_t>(result.messages.size()));
    for (const std::string& message : result.messages) record.Text(message);
    record.Int(static_cast<int32_t>(result.validPieces.size()));
    record.Size(shape.size());
    const std::string& head = record.Bytes();
    for (const std::string* part : {&head, &shape}) {
        size_t done = 0;
        while (done < part->size()) {
            const ssize_t n = ::write(fd, part->data() + done, part->size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
    }
    return ::write(fd, kEndMark, sizeof kEndMark) == sizeof kEndMark;
}

bool ReadCadReadAnswer(int fd, CadShapeRead* result) {
    const Mapping mapping(fd);
    if (mapping.Data() == nullptr) return false;
    RecordReader record(mapping.Data(), mapping.Size());
    char magic[4] = {};
    int32_t version = 0, read = 0, messages = 0, pieces = 0;
    if (!record.Raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !record.Int(&version) || version != kVersion || !record.Int(&read) ||
        !record.Int(&result->checkStatus) || !record.Int(&messages) || messages < 0 ||
        static_cast<uint32_t>(messages) > kMaxMessages) {
        return false;
    }
    result->read = read != 0;
    result->messages.resize(static_cast<size_t>(messages));
    for (std::string& message : result->messages) {
        if (!record.Text(&message)) return false;
    }
    uint64_t shapeSize = 0;
    if (!record.Int(&pieces) || pieces < 0 || !record.Size(&shapeSize)) return false;
    const char* shape = record.Take(shapeSize);
    char end[4] = {};
    if (shape == nullptr || !record.Raw(end, sizeof end) ||
        std::memcmp(end, kEndMark, sizeof end) != 0) {
        return false;
    }
    result->shape.Nullify();
    result->validPieces.clear();
    if (shapeSize == 0) return pieces == 0;
    return ReadShapes(shape, shapeSize, pieces, result);
}

}  // namespace cad_internal
