// Rules of the BEA reader that a malformed file must not slip past.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ChannelFixture.h"

namespace geoweave_test {
namespace {

// Bytes of one volume-line record in the binary block of a file with heater lines.
constexpr size_t kRecordBytes = 24085;

class BeaRulesTest : public VolumeLineTest {
protected:
    std::string Bytes() {
        std::ifstream in((folder / "lines.bea").string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// One edge and two records, the block's length matching the two records exactly: only the
// rule that the record count equals the edge count refuses it (the reader would otherwise
// read a record whose edge does not exist).
TEST_F(BeaRulesTest, MoreRecordsThanEdgesAreRefusedEvenWhenTheLengthMatches) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    gui.SaveBEA_ForVolumeLines(PathOf("lines.bea"));
    std::string bytes = Bytes();
    const size_t tail = bytes.find("\n[HEATCOIL_LINE_PARAMETER]");
    ASSERT_NE(tail, std::string::npos);
    const size_t record = tail - kRecordBytes;
    int32_t count = 0;
    std::memcpy(&count, &bytes[record - 4], 4);
    ASSERT_EQ(count, 1);
    count = 2;
    std::memcpy(&bytes[record - 4], &count, 4);
    bytes.insert(tail, bytes.substr(record, kRecordBytes));
    std::ofstream((folder / "lines.bea").string(), std::ios::binary) << bytes;

    gui.ClearVolumeLinesData(false);
    gui.ReadBEA_ForVolumeLines(PathOf("lines.bea"));
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
}

}  // namespace
}  // namespace geoweave_test
