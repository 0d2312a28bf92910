// The shader-compiler stand-in: compiles a DirectX 9-style HLSL program (one file, an entry
// point, a profile such as "vs_1_1" or "ps_2_0") into program text for the GPU device and a
// constant table with the shape the renderer reads: top-level constants by index, their
// descriptions (name, register set, first register, register count, class, parameter type,
// element count) and element handles for arrays.
//
// Registers follow the Windows compiler's rules for these profiles: every constant, and every
// element of an array, starts on a four-float register of its own; a constant given
// `register(cN)` or `register(sN)` sits there, the others take the lowest free registers in the
// order they are declared; constants the program never reads are left out. Integer and boolean
// constants live in float registers (the value as a float) as the 1.x and 2.x profiles have it.
//
// The compiler libraries run in a program of their own, "rotorwatch-shadercc", which the game
// starts on its first compilation and keeps for the next ones: damaged source that crashes them,
// overflows their stack or hangs them ends only that program, and the compilation fails as any
// other. Only platform code includes the compiler libraries; engine code sees this header alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/GpuDevice.h"

namespace plat::shadercc {

// Register sets (Windows numbering).
enum RegisterSet : uint32_t {
    kRegisterSetBool = 0,
    kRegisterSetInt4 = 1,
    kRegisterSetFloat4 = 2,
    kRegisterSetSampler = 3,
};

// Parameter classes (Windows numbering).
enum ParameterClass : uint32_t {
    kClassScalar = 0,
    kClassVector = 1,
    kClassMatrixRows = 2,
    kClassMatrixColumns = 3,
    kClassObject = 4,
    kClassStruct = 5,
};

// Parameter types (Windows numbering).
enum ParameterType : uint32_t {
    kTypeVoid = 0,
    kTypeBool = 1,
    kTypeInt = 2,
    kTypeFloat = 3,
    kTypeSampler = 10,
    kTypeSampler1D = 11,
    kTypeSampler2D = 12,
    kTypeSampler3D = 13,
    kTypeSamplerCube = 14,
};

struct ConstantDesc {
    const char* name;  // valid as long as the table
    RegisterSet registerSet;
    uint32_t registerIndex;
    uint32_t registerCount;
    ParameterClass parameterClass;
    ParameterType type;
    uint32_t rows;
    uint32_t columns;
    uint32_t elements;
    uint32_t structMembers;
    uint32_t bytes;
};

// Opaque handle of a constant or of an array element; null for none.
struct ConstantNode;
using ConstantHandle = const ConstantNode*;

class ConstantTable {
public:
    ConstantTable();
    ~ConstantTable();
    ConstantTable(ConstantTable&&) noexcept;
    ConstantTable& operator=(ConstantTable&&) noexcept;

    // Number of top-level constants.
    uint32_t GetConstantCount() const;
    // The top-level constant at index (parent null); members of structures do not occur.
    ConstantHandle GetConstant(ConstantHandle parent, uint32_t index) const;
    // Element index of an array constant; null when out of range or not an array.
    ConstantHandle GetConstantElement(ConstantHandle constant, uint32_t index) const;
    // Writes up to *count descriptions of the constant (one per handle here) and stores in
    // *count how many were written; false for a null handle or count.
    bool GetConstantDesc(ConstantHandle constant, ConstantDesc* descs, uint32_t* count) const;
    // Top-level constant by name, or null.
    ConstantHandle GetConstantByName(std::string_view name) const;

    // Used by the compiler: appends a top-level constant (arrays get their element nodes).
    void Add(const std::string& name, const ConstantDesc& desc);

private:
    std::vector<std::unique_ptr<ConstantNode>> constants_;
};

struct CompiledShader {
    gpu::ShaderCode code;
    ConstantTable constants;
};

// Compiles HLSL source for the profile ("vs_M_m" or "ps_M_m") with the given entry point;
// null when it does not compile or the compiler program fails (crashes, takes longer than its
// time limit, cannot be started, ends or closes its end of the socket without an answer, or
// answers nonsense), with the reason in *errors when errors is given. No macros and no include
// handler: an #include fails. Nothing is logged: for a compiler program that failed, a line for
// the game's log naming the program, its path and how it failed is added to *programFailures,
// each such line once per run.
std::unique_ptr<CompiledShader> CompileShader(std::string_view source, const char* entryPoint,
                                              const char* profile, std::string* errors = nullptr,
                                              std::vector<std::string>* programFailures = nullptr);

// The same for a file named by an engine path; a missing file fails like bad source. A file that
// did not compile, or on which the compiler program crashed or hung, fails at once, with the same
// reason, when it is asked for again with the same entry point and profile while its text is
// unchanged; a file that failed only because the program did (it could not be started, was
// killed from outside, answered nonsense) is sent again next time.
std::unique_ptr<CompiledShader> CompileShaderFromFile(const char* enginePath, const char* entryPoint,
                                                      const char* profile, std::string* errors = nullptr,
                                                      std::vector<std::string>* programFailures = nullptr);

// The compiler program and how long it may take for one program before it is killed.
struct CompilerProgram {
    std::string path;
    uint32_t timeLimitMs;
};

// "rotorwatch-shadercc" beside the running program (or the one named by SetDefaultCompilerPath)
// with a limit of 10 s.
CompilerProgram DefaultCompilerProgram();
// Programs of the build tree that do not sit beside its compiler program (tests, benchmarks,
// fuzz targets, the data generator) name it here before they compile; the game never does.
void SetDefaultCompilerPath(const std::string& path);
// Ends the running compiler program and forgets the failures and log lines of the last one; the
// next compilation starts this one (for tests).
void SetCompilerProgram(const CompilerProgram& program);
// The process id of the running compiler program, or -1 when none runs (for tests).
int CompilerProgramId();

}  // namespace plat::shadercc
