// The reader helper's answer record: a whole record reads back as written, its pieces sharing
// their sub-shapes with the shape; a record cut anywhere, or nonsense, never reads.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <string>

#include "cad/internal/CadRead.h"

namespace {

using cad_internal::CadShapeRead;

// A memory file holding `bytes`, closed when it goes.
struct MemoryFile {
    int fd = ::memfd_create("cad-read-answer-test", MFD_CLOEXEC);
    ~MemoryFile() { ::close(fd); }
    std::string Bytes() const {
        std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        return bytes;
    }
    void Replace(const std::string& bytes) const {
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
};

// Two boxes; the pieces are the faces of the second box, as the import takes them apart.
CadShapeRead TwoBoxes() {
    CadShapeRead read;
    read.read = true;
    read.checkStatus = 7;
    read.messages = {"first", "second message"};
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    const TopoDS_Shape second = BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 5, 5, 5).Shape();
    builder.Add(both, second);
    read.shape = both;
    for (TopExp_Explorer f(second, TopAbs_FACE); f.More(); f.Next()) {
        read.validPieces.push_back(f.Current());
    }
    return read;
}

TEST(CadReadAnswer, AWholeRecordReadsBackWithSharedPieces) {
    const CadShapeRead written = TwoBoxes();
    const MemoryFile file;
    ASSERT_TRUE(cad_internal::WriteCadReadAnswer(file.fd, written));
    CadShapeRead read;
    ASSERT_TRUE(cad_internal::ReadCadReadAnswer(file.fd, &read));
    EXPECT_TRUE(read.read);
    EXPECT_EQ(read.checkStatus, 7);
    EXPECT_EQ(read.messages, written.messages);
    TopTools_IndexedMapOfShape faces;
    for (TopExp_Explorer f(read.shape, TopAbs_FACE); f.More(); f.Next()) faces.Add(f.Current());
    EXPECT_EQ(faces.Extent(), 12);
    ASSERT_EQ(read.validPieces.size(), 6u);
    for (const TopoDS_Shape& piece : read.validPieces) {
        EXPECT_TRUE(faces.Contains(piece));  // the same face, not a copy
    }
    // A file that did not read: no shape, its messages only.
    CadShapeRead failed;
    failed.messages = {"The STEP file is error"};
    const MemoryFile second;
    ASSERT_TRUE(cad_internal::WriteCadReadAnswer(second.fd, failed));
    ASSERT_TRUE(cad_internal::ReadCadReadAnswer(second.fd, &read));
    EXPECT_FALSE(read.read);
    EXPECT_TRUE(read.shape.IsNull());
    EXPECT_TRUE(read.validPieces.empty());
    EXPECT_EQ(read.messages, failed.messages);
}

TEST(CadReadAnswer, ACutOrSpoiledRecordDoesNotRead) {
    const MemoryFile file;
    ASSERT_TRUE(cad_internal::WriteCadReadAnswer(file.fd, TwoBoxes()));
    const std::string whole = file.Bytes();
    // Cut after every byte of the head and the end mark, and at steps through the shape.
    for (size_t size = 0; size < whole.size();
         size += size < 64 || size + 8 > whole.size() ? 1 : 97) {
        SCOPED_TRACE(size);
        file.Replace(whole.substr(0, size));
        CadShapeRead read;
        EXPECT_FALSE(cad_internal::ReadCadReadAnswer(file.fd, &read));
    }
    // A wrong magic, a message count past the record, a wrong end mark.
    for (size_t at : {size_t{0}, size_t{16}, whole.size() - 1}) {
        SCOPED_TRACE(at);
        std::string spoiled = whole;
        spoiled[at] = static_cast<char>(spoiled[at] ^ 0x5a);
        file.Replace(spoiled);
        CadShapeRead read;
        EXPECT_FALSE(cad_internal::ReadCadReadAnswer(file.fd, &read));
    }
}

}  // namespace
