// Preparing a STEP work copy: the line-end test, the rewrite with CR LF and the header blanking.
#include <gtest/gtest.h>

#include <string>

#include "common/HostViewScope.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/cad/CadTestSupport.h"

namespace {

using cadtest::ReadBytes;
using cadtest::TempDir;
using cadtest::Utf16Le;
using cadtest::WriteBytes;

CString Wide(const std::string& path) { return CString::FromUtf8(path); }

TEST(StepText, LineEndsOfTheFirstLine) {
    HostViewScope host;
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        bool crlf;
    } cases[] = {
        {"crlf", "ISO-10303-21;\r\nHEADER;\r\n", true},
        {"lf", "ISO-10303-21;\nHEADER;\r\n", false},
        {"cr alone", "ISO-10303-21;\rHEADER;\r", false},
        {"utf-16", "\xFF\xFE" + Utf16Le(L"ISO-10303-21;\r\n"), false},
    };
    for (const auto& c : cases) {
        WriteBytes(dir.Path(c.name), c.bytes);
        EXPECT_EQ(CCADFileExchange::HasCRLFLineEnds(Wide(dir.Path(c.name))), c.crlf) << c.name;
    }
    EXPECT_TRUE(host.view.Messages().empty());
    EXPECT_FALSE(CCADFileExchange::HasCRLFLineEnds(Wide(dir.Path("missing"))));
    ASSERT_EQ(host.view.Messages().size(), 1u);
    EXPECT_EQ(host.view.Messages()[0].text, L" File can't open");
}

TEST(StepText, RewriteGivesEightBitTextWithCrLf) {
    HostViewScope host;
    TempDir dir;
    WriteBytes(dir.Path("lf.step"), "ISO-10303-21;\nDATA;\nEND;\n");
    WriteBytes(dir.Path("utf16.step"), "\xFF\xFE" + Utf16Le(L"ISO-10303-21;\nDATA;"));
    CCADFileExchange exchange;
    exchange.RewriteWithCRLF(Wide(dir.Path("lf.step")), Wide(dir.Path("a.step")));
    exchange.RewriteWithCRLF(Wide(dir.Path("utf16.step")), Wide(dir.Path("b.step")));
    // A source that ends with a line end gains one empty line.
    EXPECT_EQ(ReadBytes(dir.Path("a.step")), "ISO-10303-21;\r\nDATA;\r\nEND;\r\n\r\n");
    EXPECT_EQ(ReadBytes(dir.Path("b.step")), "ISO-10303-21;\r\nDATA;\r\n");
    EXPECT_TRUE(host.view.Messages().empty());
    exchange.RewriteWithCRLF(Wide(dir.Path("missing.step")), Wide(dir.Path("c.step")));
    exchange.RewriteWithCRLF(Wide(dir.Path("lf.step")), Wide(dir.Path("no/such/folder.step")));
    ASSERT_EQ(host.view.Messages().size(), 2u);
    EXPECT_EQ(host.view.Messages()[0].text, L"File can not read");
    EXPECT_EQ(host.view.Messages()[1].text, L"File can not write");
}

// The header lines become spaces up to the two characters before the last line end; every
// other byte keeps its offset.
TEST(StepText, HeaderBlanking) {
    TempDir dir;
    const std::string head = "ISO-10303-21;\r\nHEADER;";
    const std::string lines =
        "\r\nFILE_DESCRIPTION(('a part'),'2;1');\r\nFILE_NAME('p','t',(''),(''),'','','');"
        "\r\nFILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));";
    const std::string tail = "\r\nENDSEC;\r\nDATA;\r\n#1=CARTESIAN_POINT('',(0.,0.,0.));\r\n";
    WriteBytes(dir.Path("h.step"), head + lines + tail);
    CCADFileExchange().BlankSTEPHeader(Wide(dir.Path("h.step")));
    EXPECT_EQ(ReadBytes(dir.Path("h.step")),
              head + std::string(lines.size() - 2, ' ') + ");" + tail);

    // "HEADER;" only on the first line, or "ENDSEC;" on its own line: nothing changes.
    const std::string first = "HEADER;\r\nFILE_NAME('x');\r\nENDSEC;\r\n";
    const std::string same = "ISO-10303-21;\r\nHEADER; ENDSEC;\r\nDATA;\r\n";
    WriteBytes(dir.Path("first.step"), first);
    WriteBytes(dir.Path("same.step"), same);
    CCADFileExchange().BlankSTEPHeader(Wide(dir.Path("first.step")));
    CCADFileExchange().BlankSTEPHeader(Wide(dir.Path("same.step")));
    EXPECT_EQ(ReadBytes(dir.Path("first.step")), first);
    EXPECT_EQ(ReadBytes(dir.Path("same.step")), same);
}

}  // namespace
