#include "core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"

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
