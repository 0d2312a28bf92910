/*
 * Tests how a resource factory turns a bare name into a file path and picks a loader by extension.
 * Each Find test runs in a zvtest::TempDir and checks three things: the search order over the
 * working folder and the added folders, the upper-cased backslash path it returns, and the folder
 * names it refuses. LogCapture checks which failures are logged.
 */
#include "core/ResourceFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"

namespace {
// A loader whose only state is the extension list it is given, so FindLoader can be tested without
// loading anything.
class NamedLoader : public ResourceLoader {
public:
    explicit NamedLoader(std::vector<const char*> exts) {
        // Resize comes first so that the index loop covers exactly exts.size() entries.
        extensions.Resize(static_cast<int>(exts.size()));
        for (int i = 0; i < extensions.Count(); ++i) extensions[i] = exts[static_cast<size_t>(i)];
    }
};
}  // namespace

// Both.zvt lies in both search folders, one of them spelled in lower case. The expected MENU
// result shows that the folder added last is searched first.
TEST(ResourceFactory, FindSearchesTheWorkingFolderThenFoldersLastFirst) {
    zvtest::TempDir dir;
    ResourceFactory textures("TextureFactory", "Texture");
    textures.AddFolder("Textures");
    textures.AddFolder("Menu");
    zvtest::WriteFile(dir / "Textures/Console.ZVT", "x");
    zvtest::WriteFile(dir / "textures/Both.zvt", "x");
    zvtest::WriteFile(dir / "Menu/Both.zvt", "x");

    SharedName found = textures.Find("Console.ZVT", true);
    // The returned path is upper-cased and joined with a backslash, although the file on disk
    // keeps its own case.
    EXPECT_STREQ(found.CStr(), "TEXTURES\\CONSOLE.ZVT");
    EXPECT_TRUE(FileExists(found));  // the upper-cased path still opens
    EXPECT_STREQ(textures.Find("Both.zvt", true).CStr(), "MENU\\BOTH.ZVT");

    // Once the file exists in the working folder, Find hands back the caller's own name, sharing
    // its block, instead of building a new path.
    zvtest::WriteFile(dir / "Console.ZVT", "x");
    SharedName name("Console.ZVT");
    SharedName same = textures.Find(name, true);
    EXPECT_TRUE(same.SharesBlockWith(name));

    zvtest::LogCapture log(0);
    // Only a Find called with true logs a miss, so the log holds exactly one line.
    EXPECT_TRUE(textures.Find("Missing.ZVT", true).IsEmpty());
    EXPECT_TRUE(textures.Find("Quiet.ZVT", false).IsEmpty());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"TextureFactory: Texture ^1Missing.ZVT^7 not found!"}));
}

// Linux opens folders like files; a name that is a folder, in the working folder or in a search
// folder, must not resolve.
TEST(ResourceFactory, FolderIsNotAFile) {
    zvtest::TempDir dir;
    ResourceFactory textures("TextureFactory", "Texture");
    textures.AddFolder("Textures");
    zvtest::WriteFile(dir / "Textures/Menu/Back.zvt", "x");
    zvtest::WriteFile(dir / "Textures/Sky.zvt", "x");

    // A folder is not reported as an existing file.
    EXPECT_FALSE(FileExists("Textures"));
    zvtest::LogCapture log(0);
    // "Textures" is a folder in the working folder, and "Menu" is a folder inside a search folder;
    // neither may resolve.
    EXPECT_TRUE(textures.Find("Textures", false).IsEmpty());
    EXPECT_TRUE(textures.Find("Menu", false).IsEmpty());
    EXPECT_STREQ(textures.Find("Sky.zvt", false).CStr(), "TEXTURES\\SKY.ZVT");
}

TEST(ResourceFactory, FindLoaderByUpperCasedExtension) {
    ResourceFactory sounds("SoundFactory", "Sound");
    NamedLoader wav({".WAV"});
    NamedLoader ogg({".OGG"});
    sounds.AddLoader(&wav);
    sounds.AddLoader(&ogg);
    SharedName name("Audio\\music.ogg");
    // The extension is matched upper-cased, so ".ogg" finds the ".OGG" loader, and ".Wav" finds
    // the ".WAV" loader.
    EXPECT_EQ(sounds.FindLoader(name), &ogg);
    EXPECT_STREQ(name.CStr(), "Audio\\music.ogg");  // the caller's name is not touched
    EXPECT_EQ(sounds.FindLoader("Boom.Wav"), &wav);

    {
        zvtest::LogCapture log(0);
        EXPECT_EQ(sounds.FindLoader("song.mp3"), nullptr);
        // A factory with no loaders returns null without logging, which is why only the unknown
        // extension "song.mp3" produces a line.
        EXPECT_EQ(ShaderFactory().FindLoader("Water.ZVS"), nullptr);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SoundFactory: Sound song.mp3 cannot be decoded!"}));
    }

    // A default-constructed MeshFactory reports the generic factory name and kind.
    EXPECT_STREQ(MeshFactory().Name().CStr(), "ResourceFactory");
    EXPECT_STREQ(MeshFactory().Kind().CStr(), "Resource");
}
