#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "core/Log.h"
#include "platform/os/Files.h"

namespace {
using zvtest::CaptureSink;

const std::string kRtfHeader =
    "{\\rtf1\r\n{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;"
    "\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green0\\blue255;\\red0\\green0\\blue0;}\r\n";
}  // namespace

TEST(ConsoleHub, LevelsFilterBySeverity) {
    ConsoleHub hub;
    auto* a = new CaptureSink;
    auto* b = new CaptureSink;
    hub.AddSink(a);
    hub.AddSink(b);
    hub.SetLevel(1);
    ConsoleHub::Warning(&hub, "warning %d", 1);
    ConsoleHub::Error(&hub, "error %d", 2);
    ConsoleHub::Printf(&hub, "plain");
    ConsoleHub::Info(&hub, "info");
    EXPECT_EQ(a->lines, (std::vector<std::string>{"error 2", "plain"}));
    EXPECT_EQ(b->lines, a->lines);

    hub.SetLevel(3);
    ConsoleHub::Info(&hub, "zvEngine: Using %s for %.2f seconds", "Menu", 0.5);
    EXPECT_EQ(a->lines.back(), "zvEngine: Using Menu for 0.50 seconds");
    EXPECT_EQ(b->lines.back(), a->lines.back());

    // A sink added later takes the hub's level; lowering one sink lowers the hub to the maximum.
    hub.SetLevel(2);
    auto* c = new CaptureSink;
    hub.AddSink(c);
    EXPECT_EQ(c->GetLevel(), 2);
    a->SetLevel(0);
    b->SetLevel(0);
    c->SetLevel(0);
    EXPECT_EQ(hub.Level(), 0);
    EXPECT_TRUE(hub.RemoveSink(c));
    EXPECT_FALSE(hub.RemoveSink(c));
    EXPECT_EQ(c->Owner(), nullptr);
    delete c;
}

TEST(RtfConsole, WritesACompleteDocumentAfterEveryLine) {
    zvtest::TempDir dir;
    auto* rtf = new RtfConsole("Console.RTF");
    EXPECT_STREQ(rtf->Name().CStr(), "zvEngine RTF console");
    EXPECT_EQ(zvtest::ReadFile(dir / "Console.RTF"), kRtfHeader + "}\r\n");
    rtf->Print("^1Error^7 a\\b");
    rtf->Print("");
    rtf->Print("third");
    std::string expected = kRtfHeader + "\\cf0 \\cf1 Error\\cf7  a\\\\b\\par\r\n" + "\\cf0 \\par\r\n" +
                           "\\cf0 third\\par\r\n" + "}\r\n";
    EXPECT_EQ(zvtest::ReadFile(dir / "Console.RTF"), expected);
    delete rtf;
    EXPECT_EQ(zvtest::ReadFile(dir / "Console.RTF"), expected);
}

TEST(RtfConsole, ConvertsColourCodesAndEscapesRtfSyntax) {
    struct Case {
        std::string text, rtf;
    };
    std::vector<Case> cases = {
        {"^^", "^"},
        {"a^", "a^"},
        {"^3yellow", "\\cf3 yellow"},
        {"^A", "\\cf17 "},
        {"path\\file", "path\\\\file"},
        // Braces from logged text would end or open RTF groups: they are escaped.
        {"{x}", "\\{x\\}"},
        {std::string("cut\0here", 8), "cut"},
    };
    for (const Case& c : cases) {
        SharedName in(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(std::string(RtfConsole::ConvertText(in).CStr()), c.rtf) << c.text;
    }
}

TEST(RtfConsole, AFileThatFailedToOpenIsNeverWritten) {
    zvtest::TempDir dir;
    {
        RtfConsole rtf("missing-folder\\sub\\Console.RTF");
        rtf.Print("lost");
    }
    // Nothing was made on the way: no folder, no file anywhere in the working folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Logs ten lines into a hub that holds a console and an RTF log, with every file limited to the
// given size and a write past it failing as it does in the game; 0 when the console shows the ten lines and,
// where the fifth line's piece passes the limit, one report of the RTF log's failed write.
int LogUnderFileSizeLimit(rlim_t limit) {
    plat::LetWritesPastTheFileSizeLimitFail();
    zvtest::LimitFileSizes(limit);
    ConsoleHub hub;
    auto* console = new CaptureSink;
    hub.AddSink(console);
    hub.AddSink(new RtfConsole("Console.RTF"));
    hub.SetLevel(1);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        ConsoleHub::Printf(&hub, "line %d of twenty bytes", i);
        expected.push_back("line " + std::to_string(i) + " of twenty bytes");
    }
    expected.insert(expected.begin() + 5,
                    "ENGINE: Console.RTF cannot be written any more; the log goes to the "
                    "console only");
    for (const std::string& line : console->lines) std::fprintf(stderr, "logged: %s\n", line.c_str());
    return console->lines == expected ? 0 : 1;
}

// A write of the log that fails (here past the file-size limit) is reported once to the other
// sinks, and the file is written no more.
TEST(RtfConsole, AWriteThatFailsIsReportedOnceToTheOtherSinks) {
    zvtest::TempDir dir;
    // The opening and four lines of 35 bytes fit; the fifth does not.
    const rlim_t limit = kRtfHeader.size() + 3 + 4 * 35 + 10;
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(_exit(LogUnderFileSizeLimit(limit)), ::testing::ExitedWithCode(0), "");
    EXPECT_LE(std::filesystem::file_size(dir / "Console.RTF"), limit);
}
