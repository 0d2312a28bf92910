// The shader compiler stand-in without a device: where constants land in the constant table,
// array elements, the names the program text hands to the device, and the failures that give
// null: sources that crash the compiler libraries, a compiler program that hangs, cannot start,
// ends, closes its end of the socket or answers nonsense, and damaged answers; which of them make
// a file fail at once for the rest of the run. The compiler program's life: it outlives the thread
// that started it, ends with the process that started it (even in the middle of a compilation)
// and with everything it started, is left alone by a forked child, is reaped as soon as it is
// killed between two compilations and started again for the next.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "platform/shadercc/CompilerWire.h"
#include "platform/shadercc/ShaderCompiler.h"

using namespace plat::shadercc;

extern char** environ;

namespace {

struct Expected {
    const char* name;
    RegisterSet set;
    uint32_t reg;
    uint32_t count;
    ParameterClass parameterClass;
    ParameterType type;
    uint32_t rows;
    uint32_t columns;
    uint32_t elements;
};

ConstantDesc DescOf(const ConstantTable& table, ConstantHandle handle) {
    ConstantDesc desc{};
    uint32_t count = 1;
    EXPECT_TRUE(table.GetConstantDesc(handle, &desc, &count));
    EXPECT_EQ(count, 1u);
    return desc;
}

void ExpectTable(const ConstantTable& table, const std::vector<Expected>& expected) {
    ASSERT_EQ(table.GetConstantCount(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        ConstantDesc d = DescOf(table, table.GetConstant(nullptr, i));
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(d.name, e.name);
        EXPECT_EQ(d.registerSet, e.set);
        EXPECT_EQ(d.registerIndex, e.reg);
        EXPECT_EQ(d.registerCount, e.count);
        EXPECT_EQ(d.parameterClass, e.parameterClass);
        EXPECT_EQ(d.type, e.type);
        EXPECT_EQ(d.rows, e.rows);
        EXPECT_EQ(d.columns, e.columns);
        EXPECT_EQ(d.elements, e.elements);
    }
}

}  // namespace

TEST(ShaderCompilerTest, VertexConstantsTakeWholeRegistersAroundExplicitOnes) {
    const char* source = R"(
float Scale;
float2 Offset;
float4x4 WorldViewProj : register(c8);
float4 LightDir[3];
row_major float3x4 Bones;
int Count;
bool Flag;
float Unused;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float3 n : NORMAL) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    o.col = Scale + float4(Offset, 0, 0) + LightDir[2] * dot(n, LightDir[0].xyz) + float4(mul(Bones, pos), 0);
    if (Flag) o.col *= Count;
    return o;
}
)";
    std::string errors;
    auto compiled = CompileShader(source, "main", "vs_1_1", &errors);
    ASSERT_NE(compiled, nullptr) << errors;
    // Declaration order fills the registers the explicit matrix leaves free; the unread constant
    // is left out; integers and booleans sit in float registers.
    ExpectTable(compiled->constants,
                {
                    {"Scale", kRegisterSetFloat4, 0, 1, kClassScalar, kTypeFloat, 1, 1, 1},
                    {"Offset", kRegisterSetFloat4, 1, 1, kClassVector, kTypeFloat, 1, 2, 1},
                    {"LightDir", kRegisterSetFloat4, 2, 3, kClassVector, kTypeFloat, 1, 4, 3},
                    {"Bones", kRegisterSetFloat4, 5, 3, kClassMatrixRows, kTypeFloat, 3, 4, 1},
                    {"WorldViewProj", kRegisterSetFloat4, 8, 4, kClassMatrixColumns, kTypeFloat, 4, 4, 1},
                    {"Count", kRegisterSetFloat4, 12, 1, kClassScalar, kTypeInt, 1, 1, 1},
                    {"Flag", kRegisterSetFloat4, 13, 1, kClassScalar, kTypeBool, 1, 1, 1},
                });
    const ConstantTable& table = compiled->constants;
    EXPECT_EQ(table.GetConstantByName("Unused"), nullptr);

    ConstantHandle lightDir = table.GetConstantByName("LightDir");
    for (uint32_t k = 0; k < 3; ++k) {
        ConstantDesc element = DescOf(table, table.GetConstantElement(lightDir, k));
        EXPECT_STREQ(element.name, "LightDir");
        EXPECT_EQ(element.registerIndex, 2 + k);
        EXPECT_EQ(element.registerCount, 1u);
        EXPECT_EQ(element.elements, 1u);
    }
    EXPECT_EQ(table.GetConstantElement(lightDir, 3), nullptr);
    EXPECT_EQ(table.GetConstantElement(table.GetConstantByName("Scale"), 0), nullptr);

    // The device finds the register file, sized to the registers used, and the entry by name.
    const std::string& glsl = compiled->code.glsl;
    EXPECT_NE(glsl.find("uniform vec4 zvVertexConstants[14];"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("void zvVertexMain()"), std::string::npos) << glsl;
    EXPECT_EQ(glsl.find("void main()"), std::string::npos) << glsl;
}

TEST(ShaderCompilerTest, SamplersTakeTheirRegisterOrTheNextFreeOne) {
    const char* source = R"(
sampler2D Tex0 : register(s1);
sampler2D Tex1;
samplerCUBE Env;
float4 Tint;
float4 main(float2 uv : TEXCOORD0, float3 r : TEXCOORD1) : COLOR {
    return tex2D(Tex0, uv) * Tint + tex2D(Tex1, uv) + texCUBE(Env, r);
}
)";
    std::string errors;
    auto compiled = CompileShader(source, "main", "ps_2_0", &errors);
    ASSERT_NE(compiled, nullptr) << errors;
    ExpectTable(compiled->constants,
                {
                    {"Tint", kRegisterSetFloat4, 0, 1, kClassVector, kTypeFloat, 1, 4, 1},
                    {"Tex1", kRegisterSetSampler, 0, 1, kClassObject, kTypeSampler2D, 1, 1, 1},
                    {"Tex0", kRegisterSetSampler, 1, 1, kClassObject, kTypeSampler2D, 1, 1, 1},
                    {"Env", kRegisterSetSampler, 2, 1, kClassObject, kTypeSamplerCube, 1, 1, 1},
                });
    const std::string& glsl = compiled->code.glsl;
    for (const char* name : {"zvSampler0", "zvSampler1", "zvSampler2", "vec4 zvPixelMain()"})
        EXPECT_NE(glsl.find(name), std::string::npos) << name << "\n" << glsl;
}

TEST(ShaderCompilerTest, VertexInputsOutsideTheBuiltInsBecomeAttributesByUsage) {
    const char* source = R"(
float4 main(float4 pos : POSITION, float4 weights : BLENDWEIGHT, float3 tangent : TANGENT1) : POSITION {
    return pos * weights.x + float4(tangent, 0);
}
)";
    std::string errors;
    auto compiled = CompileShader(source, "main", "vs_1_1", &errors);
    ASSERT_NE(compiled, nullptr) << errors;
    const auto& attributes = compiled->code.attributes;
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].usage, plat::gpu::kDeclUsageBlendWeight);
    EXPECT_EQ(attributes[0].usageIndex, 0);
    EXPECT_EQ(attributes[1].usage, plat::gpu::kDeclUsageTangent);
    EXPECT_EQ(attributes[1].usageIndex, 1);
    // They stay vertex attributes for the device to bind by name.
    for (const auto& a : attributes)
        EXPECT_TRUE(std::regex_search(compiled->code.glsl, std::regex("attribute vec[34] " + a.name + ";")))
            << a.name << "\n" << compiled->code.glsl;
}

TEST(ShaderCompilerTest, WhatCannotBeCompiledGivesNullWithTheReason) {
    struct Case {
        const char* what;
        const char* profile;
        const char* source;
    };
    const Case cases[] = {
        {"syntax error", "ps_2_0", "float4 main() : COLOR { return oops; }"},
        {"include without a handler", "ps_2_0",
         "#include \"Other.hlsl\"\nfloat4 main() : COLOR { return 1; }"},
        {"no entry point", "ps_2_0", "float4 other() : COLOR { return 1; }"},
        {"unknown profile", "gs_4_0", "float4 main() : COLOR { return 1; }"},
        {"pixel registers exhausted", "ps_2_0",
         "float4 Big[40];\nfloat4 main() : COLOR { return Big[39] + Big[0]; }"},
        {"overlapping registers", "vs_1_1",
         "float4x4 M : register(c2);\nfloat4 A : register(c3);\n"
         "float4 main(float4 p : POSITION) : POSITION { return mul(p, M) + A; }"},
        {"sampler in a vertex program", "vs_1_1",
         "sampler2D S;\nfloat4 main(float4 p : POSITION) : POSITION { return tex2Dlod(S, p); }"},
        {"unsupported output", "vs_1_1",
         "void main(float4 p : POSITION, out float4 o : POSITION, out float3 n : NORMAL) { o = p; n = p.xyz; }"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(CompileShader(c.source, "main", c.profile, &errors), nullptr) << c.what;
        EXPECT_FALSE(errors.empty()) << c.what;
    }
}

TEST(ShaderCompilerTest, FilesAreReadByEnginePath) {
    zvtest::TempDir dir;
    zvtest::WriteFile(dir / "Shaders/Flat.psh", "float4 Color;\nfloat4 main() : COLOR { return Color; }\n");
    auto compiled = CompileShaderFromFile("SHADERS\\FLAT.PSH", "main", "ps_2_0");
    ASSERT_NE(compiled, nullptr);
    EXPECT_NE(compiled->constants.GetConstantByName("Color"), nullptr);
    std::string errors;
    EXPECT_EQ(CompileShaderFromFile("Shaders\\Missing.psh", "main", "ps_2_0", &errors), nullptr);
    EXPECT_FALSE(errors.empty());
    // A valid program padded past a megabyte with spaces is refused before compiling.
    zvtest::WriteFile(dir / "Shaders/Huge.psh", std::string(1 << 20, ' ') + "float4 main() : COLOR { return 1; }\n");
    errors.clear();
    EXPECT_EQ(CompileShaderFromFile("Shaders\\Huge.psh", "main", "ps_2_0", &errors), nullptr);
    EXPECT_EQ(errors, "the file is too large");
}

namespace {

const char* const kFlatPixel = "float4 Color;\nfloat4 main() : COLOR { return Color; }\n";

// The next compilation in this process works (after a crash: in a new compiler program).
void ExpectCompilerStillWorks() {
    std::string errors;
    EXPECT_NE(CompileShader(kFlatPixel, "main", "ps_2_0", &errors), nullptr) << errors;
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A script standing in for the compiler program.
std::string WriteScript(const zvtest::TempDir& dir, const char* name, const std::string& body) {
    std::string path = dir / name;
    zvtest::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Whether the process runs: it exists and has not ended (an ended process whose parent has not
// reaped it yet counts as ended).
bool Running(pid_t pid) {
    std::string stat = zvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size()) return false;
    char state = stat[name + 2];
    return state != 'Z' && state != 'X';
}

// Waits until done() holds; false when it still does not after a time that load cannot reach.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

bool EndsSoon(pid_t pid) {
    return Eventually([pid] { return !Running(pid); });
}

// Whether this process has reaped the process: it is gone, or the id now names another's child.
bool Reaped(pid_t pid) {
    std::string stat = zvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t name = stat.rfind(')');
    if (name == std::string::npos) return true;
    int parent = 0;
    char state = 0;
    return std::sscanf(stat.c_str() + name + 1, " %c %d", &state, &parent) != 2 || parent != getpid();
}

// The stand-in's commands that take the whole request for kFlatPixel ("ps_2_0", "main") from the
// socket, as the compiler program does before it works on it.
std::string TakeTheRequest() {
    size_t size = EncodeRequest({"ps_2_0", "main", kFlatPixel}).size();
    return "head -c " + std::to_string(size) + " <&3 >/dev/null\n";
}

int LineCount(const std::string& path) {
    std::string text = zvtest::ReadFile(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// While alive, the process's standard error goes to a file, and so does the compiler program's:
// the tree's program is started again on both ends, so one started before does not write past
// the file and one started within does not write into it once it is gone.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path) : saved_(dup(2)) {
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
        SetCompilerProgram(DefaultCompilerProgram());
    }
    ~StderrToFile() {
        dup2(saved_, 2);
        close(saved_);
        SetCompilerProgram(DefaultCompilerProgram());
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    int saved_;
};

}  // namespace

// Each of these crashed the game inside glslang (a null dereference, a stack overflow). The short
// ones are the fuzz target's seeds too.
TEST(ShaderCompilerTest, SourcesThatCrashTheCompilerLibrariesFailLikeAnyOtherProgram) {
    const std::string seeds = std::string(ZV_SOURCE_DIR) + "/tests/fuzz/shader-seeds/";
    std::string sprite = zvtest::ReadFile(std::string(ZV_SOURCE_DIR) + "/data/shaders/zvSprite.vsh");
    size_t at = sprite.find("float4 position : POSITION");
    ASSERT_NE(at, std::string::npos);
    std::string damagedSprite = sprite;
    damagedSprite[at + std::string("float4 position").size()] = '[';
    const std::pair<const char*, std::string> cases[] = {
        {"a sampler redeclared as a float", zvtest::ReadFile(seeds + "redeclared-sampler.hlsl")},
        {"an unfinished call in a function", zvtest::ReadFile(seeds + "unclosed-call.hlsl")},
        {"one character changed in the sprite program", damagedSprite},
        {"5,000 nested parentheses",
         "float4 main() : COLOR { return " + Repeat("(", 5000) + "1" + Repeat(")", 5000) + "; }"},
        {"50,000 unary minus signs", "float4 main() : COLOR { return " + Repeat("- ", 50000) + "1; }"},
    };
    // What the compiler program prints as it crashes is kept out of the test's output, also when
    // a program started before runs.
    ExpectCompilerStillWorks();
    zvtest::TempDir dir;
    StderrToFile capture(dir / "stderr");
    ExpectCompilerStillWorks();
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(CompilerProgramId()) + "/fd/2"),
              dir / "stderr");
    for (const auto& [what, source] : cases) {
        ASSERT_FALSE(source.empty()) << what;
        for (const char* profile : {"vs_1_1", "ps_2_0"}) {
            std::string errors;
            EXPECT_EQ(CompileShader(source, "main", profile, &errors), nullptr) << what << ", " << profile;
            EXPECT_FALSE(errors.empty()) << what << ", " << profile;
            ExpectCompilerStillWorks();
        }
    }
}

TEST(ShaderCompilerTest, TheCompilerProgramOutlivesTheThreadThatStartedIt) {
    SetCompilerProgram(DefaultCompilerProgram());
    std::thread(ExpectCompilerStillWorks).join();
    pid_t program = CompilerProgramId();
    ASSERT_GT(program, 0);
    std::thread(ExpectCompilerStillWorks).join();
    EXPECT_EQ(CompilerProgramId(), program);
    EXPECT_TRUE(Running(program));
}

TEST(ShaderCompilerTest, AChildMadeByForkLeavesTheParentsCompilerProgramAlone) {
    ExpectCompilerStillWorks();
    pid_t program = CompilerProgramId();
    ASSERT_GT(program, 0);
    // One child ends with exit(), which runs the static destructors; the other starts a program of
    // its own, hands its id over and ends at once, as a game killed from outside would.
    int ids[2];
    ASSERT_EQ(pipe(ids), 0);
    pid_t exits = fork();
    if (exits == 0) std::exit(0);
    pid_t compiles = fork();
    if (compiles == 0) {
        pid_t own = CompileShader(kFlatPixel, "main", "ps_2_0") ? CompilerProgramId() : -1;
        _exit(write(ids[1], &own, sizeof own) == sizeof own ? 0 : 1);
    }
    close(ids[1]);
    pid_t grandchild = -1;
    EXPECT_EQ(read(ids[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    close(ids[0]);
    // The first child's status is not checked: a leak check at its exit may set it.
    int status = 0;
    EXPECT_EQ(waitpid(exits, &status, 0), exits);
    EXPECT_EQ(waitpid(compiles, &status, 0), compiles);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_NE(grandchild, program);
    EXPECT_TRUE(EndsSoon(grandchild)) << "the child's compiler program outlived it";
    ExpectCompilerStillWorks();
    EXPECT_EQ(CompilerProgramId(), program);
    EXPECT_TRUE(Running(program));
}

// A program killed from outside between two compilations is reaped by its watcher at once; the
// next compilation logs how it ended and starts a new program. The first round waits until the
// killed program is reaped; the later ones compile at once, so the request may reach the program
// before or after it has died.
TEST(ShaderCompilerTest, AProgramKilledBetweenTwoCompilationsIsReapedAtOnceAndStartedAgainForTheNext) {
    SetCompilerProgram(DefaultCompilerProgram());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ExpectCompilerStillWorks();
        pid_t program = CompilerProgramId();
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, SIGKILL), 0);
        if (round == 0) {
            EXPECT_TRUE(Eventually([program] { return Reaped(program); }))
                << "the killed program stayed a zombie";
            EXPECT_EQ(CompilerProgramId(), -1);
        }
        std::string errors;
        std::vector<std::string> failures;
        EXPECT_NE(CompileShader(kFlatPixel, "main", "ps_2_0", &errors, &failures), nullptr) << errors;
        EXPECT_NE(CompilerProgramId(), program);
        // Only the first round's line is certain: a program killed as the request reached it may
        // show as one that closed its end and was stopped, and a line once logged is not again.
        const std::string line =
            "ShaderCompiler: rotorwatch-shadercc (" + DefaultCompilerProgram().path + ") ended by signal 9";
        if (round == 0) EXPECT_THAT(failures, ::testing::ElementsAre(line));
    }
}

// The test stands for the game here and starts the compiler program as the game does: the
// program ends once the game's end of the socket closes (as it does when the game ends), even in
// the middle of a compilation that would not end by itself.
TEST(ShaderCompilerTest, TheCompilerProgramEndsWithTheGameInTheMiddleOfACompilation) {
    // Each macro expands to two of the one before: the last one to 2^60 expansions.
    std::string source = "#define M0\n";
    for (int i = 1; i <= 60; ++i)
        source += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" +
                  std::to_string(i - 1) + "\n";
    source += "M60\nfloat4 main() : COLOR { return 1; }\n";
    const std::string path = DefaultCompilerProgram().path;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t program = -1;
    ASSERT_EQ(posix_spawn(&program, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::vector<uint8_t> request = EncodeRequest({"ps_2_0", "main", source});
    EXPECT_EQ(send(ends[0], request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // Nothing of the request waits in the socket any more: the program took it and compiles.
    EXPECT_TRUE(Eventually([&ends] {
        int unread = -1;
        return ioctl(ends[0], SIOCOUTQ, &unread) == 0 && unread == 0;
    }));
    close(ends[0]);
    EXPECT_TRUE(EndsSoon(program)) << "the program went on compiling after the game had ended";
    kill(program, SIGKILL);
    EXPECT_EQ(waitpid(program, nullptr, 0), program);
}

TEST(ShaderCompilerTest, TheGameUsesOnlyTheCompilerProgramBesideItself) {
    const std::string tree = DefaultCompilerProgram().path;
    SetDefaultCompilerPath("");
    const std::string beside = DefaultCompilerProgram().path;
    SetDefaultCompilerPath(tree);
    EXPECT_EQ(beside, std::filesystem::read_symlink("/proc/self/exe").parent_path() / "rotorwatch-shadercc");
}

TEST(ShaderCompilerTest, ACompilerProgramThatHangsIsStoppedAtItsTimeLimitAndTheFileIsNotSentAgain) {
    zvtest::TempDir dir;
    const std::string starts = dir / "starts";
    SetCompilerProgram({WriteScript(dir, "hang.sh", "echo started >>" + starts + "\nexec sleep 60"), 300});
    zvtest::WriteFile(dir / "Shaders/Flat.psh", kFlatPixel);
    auto start = std::chrono::steady_clock::now();
    std::string errors;
    std::vector<std::string> failures;
    EXPECT_EQ(CompileShaderFromFile("Shaders\\Flat.psh", "main", "ps_2_0", &errors, &failures), nullptr);
    EXPECT_NE(errors.find("took too long"), std::string::npos) << errors;
    // Generous: the limit is 0.3 s, the sleep a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_THAT(failures, ::testing::ElementsAre("ShaderCompiler: rotorwatch-shadercc (" + dir / "hang.sh" +
                                                 ") gave no answer within 300 ms and was stopped"));
    // The same file, entry point and profile fail at once, with no program started.
    const int started = LineCount(starts);
    std::string again;
    EXPECT_EQ(CompileShaderFromFile("Shaders\\Flat.psh", "main", "ps_2_0", &again, &failures), nullptr);
    EXPECT_EQ(again, errors);
    EXPECT_EQ(CompilerProgramId(), -1);
    EXPECT_EQ(LineCount(starts), started);
    EXPECT_EQ(failures.size(), 1u);

    SetCompilerProgram(DefaultCompilerProgram());
    EXPECT_NE(CompileShaderFromFile("Shaders\\Flat.psh", "main", "ps_2_0"), nullptr);
}

TEST(ShaderCompilerTest, AHangingCompilerProgramEndsWithEverythingItStarted) {
    zvtest::TempDir dir;
    const std::string child = dir / "child";
    // The child holds the socket too, so the program's end alone would not close it.
    SetCompilerProgram({WriteScript(dir, "forks.sh", "sleep 60 & echo $! >" + child + "\nexec sleep 60"), 1000});
    // On a loaded machine the stand-in may be stopped before it starts its child: try until it did.
    for (int attempt = 0; attempt < 10 && zvtest::ReadFile(child).empty(); ++attempt)
        EXPECT_EQ(CompileShader(kFlatPixel, "main", "ps_2_0"), nullptr);
    const pid_t forked = std::atoi(zvtest::ReadFile(child).c_str());
    ASSERT_GT(forked, 0);
    EXPECT_TRUE(EndsSoon(forked)) << "the stand-in's child outlived the time limit";
    SetCompilerProgram(DefaultCompilerProgram());
    ExpectCompilerStillWorks();
}

// Each stand-in notes its starts. A program that failed is stopped at once: none of these waits
// for the time limit, which would end the call with the time-out's reason and log line and blame
// the file. A program that had not taken the request is started again once for it; one that had
// taken it is not, and only a crash on the request makes the file fail at once the next times:
// the others say nothing about the file, which compiles once a working program is there.
TEST(ShaderCompilerTest,
     ACompilerProgramThatFailsIsStoppedAtOnceLoggedOnceAndBlamesTheFileOnlyForACrashOnIt) {
    zvtest::TempDir dir;
    zvtest::WriteFile(dir / "Shaders/Flat.psh", kFlatPixel);
    const std::string take = TakeTheRequest();
    struct Case {
        const char* what;
        std::string commands;  // the stand-in's; none: there is no program at its path at first
        const char* reason;    // a regular expression
        const char* failure;   // how the one log line says the program failed
        int starts;            // programs started for one request
        bool blamesFile;
    };
    const Case cases[] = {
        {"missing", "", "cannot start", "cannot be started: No such file or directory", 0, false},
        {"ends at once", "exit 0", "had stopped", "ended without an answer", 2, false},
        {"ends with a status", "echo 'compiler says why' >&2\nexit 3", "had stopped",
         "ended with exit status 3", 2, false},
        {"ends by a signal", "kill -TERM $$", "had stopped", "ended by signal 15", 2, false},
        // Its child keeps the socket open: only the end of the program's whole group closes it.
        {"starts a child and crashes", "sleep 60 &\nulimit -c 0\nkill -SEGV $$", "had stopped",
         "ended by signal 11", 2, false},
        {"closes its end and stays", "exec 3>&-\nexec sleep 60", "had stopped",
         "closed its end of the socket without an answer and was stopped", 2, false},
        {"takes the request, closes its end and stays", take + "exec 3>&-\nexec sleep 60",
         "ended without an answer", "closed its end of the socket without an answer and was stopped", 1,
         false},
        {"takes the request and exits with 0", take + "exit 0", "ended without an answer",
         "ended without an answer", 1, false},
        {"is killed from outside while it works", take + "kill -TERM $$", "ended without an answer",
         "ended by signal 15", 1, false},
        {"crashes on the request", take + "ulimit -c 0\nkill -SEGV $$", "ended without an answer",
         "ended by signal 11", 1, true},
        {"fails with a status on the request", take + "exit 3", "ended without an answer",
         "ended with exit status 3", 1, true},
        {"a malformed answer", "printf '\\005\\000\\000\\000hello' >&3\nexec sleep 60", "malformed",
         "gave a malformed answer and was stopped", 1, false},
        {"an answer longer than any", "printf '\\377\\377\\377\\377' >&3\nexec sleep 60", "too large",
         "announced an answer too large and was stopped", 1, false},
    };
    constexpr uint32_t kLimitMs = 20000;
    {
        // The program's standard error is the game's.
        StderrToFile capture(dir / "stderr");
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            const std::string name = "stand-in" + std::to_string(i);
            const std::string starts = dir / (name + ".starts");
            const std::string program = dir / name;
            if (!c.commands.empty())
                WriteScript(dir, name.c_str(), "echo started >>" + starts + "\n" + c.commands);
            SetCompilerProgram({program, kLimitMs});
            std::vector<std::string> failures;
            std::string first;
            for (int time = 0; time < 2; ++time) {
                std::string errors;
                EXPECT_EQ(CompileShaderFromFile("Shaders\\Flat.psh", "main", "ps_2_0", &errors, &failures),
                          nullptr);
                EXPECT_THAT(errors, ::testing::ContainsRegex(c.reason));
                if (time == 0) {
                    first = errors;
                    EXPECT_EQ(LineCount(starts), c.starts);
                } else {
                    EXPECT_EQ(LineCount(starts), c.blamesFile ? c.starts : 2 * c.starts);
                    if (c.blamesFile) EXPECT_EQ(errors, first);
                }
            }
            // A working program in its place.
            WriteScript(dir, name.c_str(), "exec " + DefaultCompilerProgram().path);
            std::string errors;
            auto compiled = CompileShaderFromFile("Shaders\\Flat.psh", "main", "ps_2_0", &errors, &failures);
            EXPECT_EQ(compiled == nullptr, c.blamesFile) << errors;
            EXPECT_THAT(failures, ::testing::ElementsAre("ShaderCompiler: rotorwatch-shadercc (" + program +
                                                         ") " + c.failure));
        }
    }
    EXPECT_NE(zvtest::ReadFile(dir / "stderr").find("compiler says why"), std::string::npos);
    ExpectCompilerStillWorks();
}

TEST(ShaderCompilerTest, AnswersSurviveTheTripAndDamagedOnesAreRefused) {
    CompileAnswer answer;
    answer.errors = "warning";
    answer.shader = std::make_unique<CompiledShader>();
    answer.shader->code.glsl = "void zvVertexMain() {}";
    answer.shader->code.attributes.push_back({"zvAttribute0", plat::gpu::kDeclUsageTangent, 1});
    answer.shader->constants.Add("Lights", {nullptr, kRegisterSetFloat4, 4, 3, kClassVector, kTypeFloat, 1, 4, 3, 0, 48});
    std::vector<uint8_t> message = EncodeAnswer(answer);
    ASSERT_EQ(MessageLength(message.data()), message.size() - 4);
    const std::string body(message.begin() + 4, message.end());
    CompileAnswer decoded;
    ASSERT_TRUE(DecodeAnswer(body, &decoded));
    ASSERT_NE(decoded.shader, nullptr);
    EXPECT_EQ(decoded.errors, "warning");
    EXPECT_EQ(decoded.shader->code.glsl, "void zvVertexMain() {}");
    ASSERT_EQ(decoded.shader->code.attributes.size(), 1u);
    EXPECT_EQ(decoded.shader->code.attributes[0].name, "zvAttribute0");
    EXPECT_EQ(decoded.shader->code.attributes[0].usageIndex, 1);
    const ConstantTable& table = decoded.shader->constants;
    ASSERT_EQ(table.GetConstantCount(), 1u);
    ConstantDesc element = DescOf(table, table.GetConstantElement(table.GetConstantByName("Lights"), 2));
    EXPECT_EQ(element.registerIndex, 6u);
    EXPECT_EQ(element.registerCount, 1u);

    // Every cut-off answer, a byte too many, and constants that do not fit their registers.
    for (size_t size = 0; size < body.size(); ++size)
        EXPECT_FALSE(DecodeAnswer(std::string_view(body).substr(0, size), &decoded)) << size;
    EXPECT_FALSE(DecodeAnswer(body + '\0', &decoded));
    // The last constant's description ends the answer: ten 32-bit fields, the register index
    // second, the register count third, the element count eighth.
    auto WithField = [&body](int field, uint32_t value) {
        std::string damaged = body;
        for (int i = 0; i < 4; ++i) damaged[damaged.size() - 40 + 4 * field + i] = static_cast<char>(value >> (8 * i));
        return damaged;
    };
    EXPECT_TRUE(DecodeAnswer(WithField(1, 253), &decoded));
    EXPECT_FALSE(DecodeAnswer(WithField(1, 254), &decoded));
    EXPECT_FALSE(DecodeAnswer(WithField(1, 0xFFFFFFFF), &decoded));
    EXPECT_FALSE(DecodeAnswer(WithField(2, 0), &decoded));
    EXPECT_FALSE(DecodeAnswer(WithField(7, 4), &decoded));
    EXPECT_FALSE(DecodeAnswer(WithField(7, 0xFFFFFFFF), &decoded));
    // The table hands names out as C strings: a name with a NUL in it would lose its end.
    std::string cutName = body;
    cutName[cutName.find("Lights") + 2] = '\0';
    EXPECT_FALSE(DecodeAnswer(cutName, &decoded));
    EXPECT_EQ(decoded.shader, nullptr);
}
