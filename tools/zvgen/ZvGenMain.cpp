// zvgen: generates the demo data set. Called by the build as
//   zvgen --data <repo>/data --out <build>/data
// Runs a fixed list of steps in order; each step writes its files under the out folder and
// prints what it wrote. The first failing step stops the run with a message and exit code 1.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "zvgen/DemoArrowModel.h"
#include "zvgen/DemoCameraPresets.h"
#include "zvgen/DemoChopperTextures.h"
#include "zvgen/DemoFonts.h"
#include "zvgen/DemoGuiTextures.h"
#include "zvgen/DemoHudTextures.h"
#include "zvgen/DemoIntroMovie.h"
#include "zvgen/DemoMenuTextures.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/DemoParticleTextures.h"
#include "zvgen/DemoRocketModels.h"
#include "zvgen/DemoScreenTextures.h"
#include "zvgen/DemoSettings.h"
#include "zvgen/DemoSinglePlayerTextures.h"
#include "zvgen/DemoSky.h"
#include "zvgen/DemoSounds.h"
#include "zvgen/DemoTextures.h"
#include "zvgen/DemoWeaponModels.h"
#include "zvgen/DemoWorld.h"
#include "zvgen/MaskWriter.h"
#include "zvgen/ProgramSources.h"
#include "zvgen/ShaderSources.h"
#include "zvgen/ZvlWriter.h"

namespace {

// Paths every step reads from and writes to; main makes both absolute before the first step runs.
struct GenContext {
    std::filesystem::path dataDir;  // the text sources (data/ of the repository)
    std::filesystem::path outDir;   // the game's working folder being generated
};

// One entry of the run list: a label printed when the step fails, and a function that returns
// false after filling the error text.
struct GenStep {
    const char* name;
    // The capture-free lambdas in kSteps convert to this plain function pointer, which is why they
    // take the context as an argument instead of capturing it.
    bool (*run)(const GenContext& context, std::string* error);
};

// The folders of the game's data tree.
const char* const kDataFolders[] = {"Textures", "Models",   "Shaders", "Audio", "Menu", "Misc",
                                    "Maps",     "Choppers", "Enemies", "Skies", "Fonts"};

// Creates each folder of kDataFolders under outDir and keeps folders that already exist. The
// is_directory check also fails the step when the path exists but is not a folder.
bool MakeFolders(const GenContext& context, std::string* error) {
    for (const char* folder : kDataFolders) {
        std::filesystem::path path = context.outDir / folder;
        std::error_code code;
        std::filesystem::create_directories(path, code);
        if (code || !std::filesystem::is_directory(path)) {
            *error = "cannot create " + path.string() + (code ? ": " + code.message() : "");
            return false;
        }
    }
    std::printf("zvgen: data folders ready under %s\n", context.outDir.string().c_str());
    return true;
}

// Reads data/lang/English.txt and writes it as Misc/English.ZVL. A read failure already carries
// the file and line from ReadLanguageText, so only a write failure is worded here.
bool MakeLanguage(const GenContext& context, std::string* error) {
    LanguageEntries entries;
    if (!ReadLanguageText((context.dataDir / "lang" / "English.txt").string(), entries, error)) return false;
    std::string target = (context.outDir / "Misc" / "English.ZVL").string();
    if (!WriteZvl(SharedName(target.c_str()), entries)) {
        *error = "cannot write " + target;
        return false;
    }
    std::printf("zvgen: wrote %s (%zu texts)\n", target.c_str(), entries.size());
    return true;
}

// Writes Intro.AVI at the top of outDir rather than in one of the data folders; WriteIntroMovie
// fills the error itself on failure.
bool MakeIntroMovie(const GenContext& context, std::string* error) {
    std::string target = (context.outDir / "Intro.AVI").string();
    if (!zvgen::WriteIntroMovie(target, error)) return false;
    std::printf("zvgen: wrote %s\n", target.c_str());
    return true;
}

// In order; later steps may rely on the folders of the first.
const GenStep kSteps[] = {
    {"folders", MakeFolders},
    {"language", MakeLanguage},
    {"models", [](const GenContext& c, std::string* e) { return WriteDemoMeshes(c.outDir, e); }},
    {"intro movie", MakeIntroMovie},
    {"shaders", [](const GenContext& c, std::string* e) { return CopyShaderSources(c.dataDir, c.outDir, e); }},
    {"world", [](const GenContext& c, std::string* e) { return MakeDemoWorld(c.outDir, e); }},
    {"settings", [](const GenContext& c, std::string* e) { return MakeDemoSettings(c.outDir, e); }},
    {"camera presets", [](const GenContext& c, std::string* e) { return MakeDemoCameraPresets(c.outDir, e); }},
    {"sky", [](const GenContext& c, std::string* e) { return MakeDemoSky(c.outDir, e); }},
    {"sounds", [](const GenContext& c, std::string* e) { return WriteDemoSounds(c.outDir.string(), e); }},
    {"programs", [](const GenContext& c, std::string* e) { return CopyProgramSources(c.dataDir, c.outDir, e); }},
    {"textures", [](const GenContext& c, std::string* e) { return MakeDemoTextures(c.outDir, e); }},
    {"gui textures", [](const GenContext& c, std::string* e) { return MakeDemoGuiTextures(c.outDir, e); }},
    {"fonts", [](const GenContext& c, std::string* e) { return MakeDemoFonts(c.outDir, e); }},
    {"particle textures", [](const GenContext& c, std::string* e) { return MakeDemoParticleTextures(c.outDir, e); }},
    {"rocket models", [](const GenContext& c, std::string* e) { return WriteDemoRocketModels(c.outDir, e); }},
    {"weapon models", [](const GenContext& c, std::string* e) { return WriteDemoWeaponModels(c.outDir, e); }},
    {"chopper textures", [](const GenContext& c, std::string* e) { return MakeDemoChopperTextures(c.outDir, e); }},
    {"hud textures", [](const GenContext& c, std::string* e) { return MakeDemoHudTextures(c.outDir, e); }},
    {"menu textures", [](const GenContext& c, std::string* e) { return MakeDemoMenuTextures(c.outDir, e); }},
    {"menu masks", [](const GenContext& c, std::string* e) { return MakeDemoMasks(c.outDir, e); }},
    {"screen textures", [](const GenContext& c, std::string* e) { return MakeDemoScreenTextures(c.outDir, e); }},
    {"single-player textures", [](const GenContext& c, std::string* e) { return MakeDemoSinglePlayerTextures(c.outDir, e); }},
    {"arrow model", [](const GenContext& c, std::string* e) { return WriteDemoArrowModel(c.outDir, e); }},
};

// Printed to stderr for any argument problem; main then returns 2.
void PrintUsage() {
    std::fprintf(stderr, "usage: zvgen --data <source data folder> --out <output folder>\n");
}

}  // namespace

// Parses the arguments, then runs each step of kSteps in order and stops at the first failure.
// Exit codes are 2 for a usage error, 1 for a failed step and 0 when every step succeeded.
int main(int argc, char** argv) {
    GenContext context;
    for (int i = 1; i < argc; ++i) {
        // A flag must be followed by its value, so --out as the last argument prints usage, as
        // does any unknown argument. A flag given twice keeps its last value.
        bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--data") == 0 && hasValue) {
            context.dataDir = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            context.outDir = argv[++i];
        } else {
            PrintUsage();
            return 2;
        }
    }
    // Both folders are required; giving only --data fails here rather than inside a step.
    if (context.dataDir.empty() || context.outDir.empty()) {
        PrintUsage();
        return 2;
    }
    // Made absolute against the current folder, so the step messages name full paths.
    context.dataDir = std::filesystem::absolute(context.dataDir);
    context.outDir = std::filesystem::absolute(context.outDir);

    for (const GenStep& step : kSteps) {
        // A fresh error text per step, so a failing step's message never carries text left by an
        // earlier step.
        std::string error;
        if (!step.run(context, &error)) {
            std::fprintf(stderr, "zvgen: step '%s' failed: %s\n", step.name, error.c_str());
            return 1;
        }
    }
    return 0;
}
