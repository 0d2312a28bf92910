// The language-file writer against the engine's reader, the text-source reader's errors, and the
// shipped English texts: every key the game looks up is present with the placeholders it is
// formatted with.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/Language.h"
#include "zvgen/ZvlWriter.h"

namespace {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zvl_test_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code code;
        std::filesystem::remove_all(path_, code);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string WriteText(const TempFolder& folder, const std::string& name, const std::string& contents) {
    std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::string AsString(const SharedName& name) {
    return std::string(name.CStr(), name.Length());
}

// Writes the entries, loads them with the engine's reader and expects every text back unchanged.
void ExpectRoundTrip(const TempFolder& folder, const LanguageEntries& entries) {
    std::string path = folder.File("RoundTrip.ZVL");
    ASSERT_TRUE(WriteZvl(SharedName(path.c_str()), entries));
    TextTable table;
    Language::Load(SharedName(path.c_str()), &table);
    ASSERT_EQ(table.size(), entries.size());
    for (const auto& [key, text] : entries) {
        auto it = table.find(key);
        ASSERT_NE(it, table.end()) << "key " << key;
        EXPECT_EQ(AsString(it->second), text) << "key " << key;
    }
}

// The printf conversions of a text in order ("%d%s" for "a %d b %s"); "%%" is a literal.
std::string Conversions(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        size_t j = i + 1;
        while (j < text.size() && std::string("-+ #0123456789.lh").find(text[j]) != std::string::npos) ++j;
        if (j < text.size() && text[j] == '%' && j == i + 1) {
            i = j;
            continue;
        }
        result += text.substr(i, j + 1 - i);
        i = j;
    }
    return result;
}

}  // namespace

TEST(ZvlWriter, TextsSurviveTheEnginesReader) {
    TempFolder folder;
    std::string highBytes;
    for (int c = 0x80; c <= 0xFF; ++c) highBytes += static_cast<char>(c);
    LanguageEntries entries = {
        {1, "A"},  // a one-byte stored text always reads back empty
        {2, ""},
        {3, "Ok"},
        {4, "^1Red^7 and ^^ caret"},
        {5, highBytes},
        {6, " leading space"},
        {-7, "negative key"},
        {2147483647, "largest key"},
    };
    // Every length from 3 to 64 with bytes across the whole range but zero, so both parities of
    // the length and every byte value meet the transform.
    for (int n = 3; n <= 64; ++n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += static_cast<char>(1 + (n * 37 + i * 101) % 255);
        if (text.back() == ' ') text.back() = 'x';
        entries.emplace_back(1000 + n, text);
    }
    ExpectRoundTrip(folder, entries);
}

TEST(ZvlWriter, RefusesTextWithZeroByte) {
    TempFolder folder;
    std::string path = folder.File("Zero.ZVL");
    EXPECT_FALSE(WriteZvl(SharedName(path.c_str()), {{1, std::string("ab\0cd", 5)}}));
}

TEST(ZvlWriter, WritesTheHeaderAndCount) {
    TempFolder folder;
    std::string path = folder.File("Header.ZVL");
    ASSERT_TRUE(WriteZvl(SharedName(path.c_str()), {{5, "xy"}, {6, "z"}}));
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // magic, three zero words, count 2, then {5, 2, two bytes} and {6, 2, two bytes}
    ASSERT_EQ(bytes.size(), 3u + 12 + 4 + (4 + 4 + 2) * 2);
    EXPECT_EQ(bytes.substr(0, 3), "ZV2");
    EXPECT_EQ(bytes.substr(3, 12), std::string(12, '\0'));
    EXPECT_EQ(bytes.substr(15, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(bytes.substr(19, 8), std::string("\x05\0\0\0\x02\0\0\0", 8));
    EXPECT_EQ(bytes.substr(29, 8), std::string("\x06\0\0\0\x02\0\0\0", 8));
}

TEST(LanguageText, ReadsEntriesInFileOrder) {
    TempFolder folder;
    std::string path = WriteText(folder, "ok.txt",
                                 "# comment\n"
                                 "\n"
                                 "   \n"
                                 "700\tSingle Player\n"
                                 "5\t\n"
                                 "-3\tnegative\r\n"
                                 "9\tTrailing spaces   \n"
                                 "11\t100% sure, ^1red^7 \xE9");
    LanguageEntries entries;
    std::string error;
    ASSERT_TRUE(ReadLanguageText(path, entries, &error)) << error;
    LanguageEntries expected = {{700, "Single Player"},
                                {5, ""},
                                {-3, "negative"},
                                {9, "Trailing spaces"},
                                {11, "100% sure, ^1red^7 \xE9"}};
    EXPECT_EQ(entries, expected);
}

TEST(LanguageText, RejectsMalformedLinesNamingTheLine) {
    TempFolder folder;
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"700 Single Player", "expected <key><TAB><text>"},
        {"\tno key", "expected <key><TAB><text>"},
        {"abc\ttext", "not a whole number"},
        {"12a\ttext", "not a whole number"},
        {" 700\ttext", "not a whole number"},
        {"+700\ttext", "not a whole number"},
        {"2147483648\ttext", "out of range"},
        {"701\tbell\x07", "control character"},
        {"701\ttab\tinside", "control character"},
    };
    for (const Case& c : cases) {
        std::string path = WriteText(folder, "bad.txt", std::string("# header\n700\tfine\n") + c.line + "\n");
        LanguageEntries entries;
        std::string error;
        EXPECT_FALSE(ReadLanguageText(path, entries, &error)) << c.line;
        EXPECT_TRUE(entries.empty()) << c.line;
        EXPECT_NE(error.find(path + ":3:"), std::string::npos) << c.line << " -> " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.line << " -> " << error;
    }
}

TEST(LanguageText, RejectsDuplicateKeyNamingBothLines) {
    TempFolder folder;
    std::string path = WriteText(folder, "dup.txt", "700\tOne\n701\tTwo\n\n700\tAgain\n");
    LanguageEntries entries;
    std::string error;
    EXPECT_FALSE(ReadLanguageText(path, entries, &error));
    EXPECT_NE(error.find(path + ":4:"), std::string::npos) << error;
    EXPECT_NE(error.find("key 700 already defined on line 1"), std::string::npos) << error;
}

TEST(LanguageText, MissingFileIsAnError) {
    LanguageEntries entries;
    std::string error;
    EXPECT_FALSE(ReadLanguageText("/nonexistent/English.txt", entries, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The game looks these keys up; a missing one shows "Undefined key" on screen. The second column
// is the printf conversions the game formats the text with; other texts must hold no '%'.
TEST(EnglishTexts, HoldEveryKeyTheGameLooksUpWithItsPlaceholders) {
    struct Required {
        int32_t first;
        int32_t last;
        const char* conversions;  // nullptr: drawn as it is
    };
    const Required required[] = {
        {700, 705, nullptr},      // main menu labels
        {60000, 60005, nullptr},  // main menu descriptions
        {710, 713, nullptr},      // options menu labels
        {60100, 60103, nullptr},  // options menu descriptions
        {66405, 66406, nullptr},  // video: adapter, display mode
        {66410, 66410, nullptr},  // video: view distance
        {66412, 66412, nullptr},  // video: brightness
        {66500, 66501, nullptr},  // audio: sample rate, voices
        {100, 100, nullptr},      // audio: effects volume
        {103, 103, nullptr},      // audio: music volume
        {140, 150, nullptr},      // controls: nine actions, mouse sensitivity, invert mouse
        {152, 152, nullptr},      // controls: back
        {520, 521, nullptr},      // invert mouse choices
        {1000, 1005, nullptr},    // high-score column headers
        {1010, 1011, nullptr},    // shot down, with and without lives left
        {20010, 20010, "%d"},     // mission 1: level
        {20011, 20011, nullptr},  // mission 1: task
        {20012, 20012, "%d"},     // mission 1: quota
        {20020, 20020, "%d"},     // mission 2: level
        {20021, 20021, nullptr},  // mission 2: task
        {20022, 20022, "%d"},     // mission 2: quota
        {32768, 32777, nullptr},  // key names: none, unnamed-key prefix, mouse buttons 0 to 7
    };

    LanguageEntries entries;
    std::string error;
    ASSERT_TRUE(ReadLanguageText(std::string(ZV_SOURCE_DIR) + "/data/lang/English.txt", entries, &error))
        << error;

    // The whole file through the writer and the engine's reader, as the data generator does it.
    TempFolder folder;
    std::string path = folder.File("English.ZVL");
    ASSERT_TRUE(WriteZvl(SharedName(path.c_str()), entries));
    TextTable table;
    Language::Load(SharedName(path.c_str()), &table);
    ASSERT_EQ(table.size(), entries.size());
    for (const auto& [key, text] : entries) EXPECT_EQ(AsString(table[key]), text) << "key " << key;

    for (const Required& r : required) {
        for (int32_t key = r.first; key <= r.last; ++key) {
            auto it = table.find(key);
            if (it == table.end()) {
                ADD_FAILURE() << "missing key " << key;
                continue;
            }
            std::string text = AsString(it->second);
            EXPECT_FALSE(text.empty()) << "key " << key;
            if (r.conversions) {
                EXPECT_EQ(Conversions(text), r.conversions) << "key " << key << ": " << text;
            } else {
                EXPECT_EQ(text.find('%'), std::string::npos) << "key " << key << ": " << text;
            }
        }
    }
}
