// The messages between the game and the shader compiler program (rotorwatch-shadercc): one
// request per program (profile, entry point, source) and one answer (the compiler's error text,
// and for a program that compiled, its program text, vertex attributes and constant table). Each
// message travels as a 4-byte little-endian length and that many bytes. Only bytes here, no
// process or socket, so tests and the fuzz target can drive the decoding directly; a decoder
// accepts only a whole, well-formed message and refuses anything else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shadercc/ShaderCompiler.h"

namespace plat::shadercc {

// Largest message body either side accepts: a source file is at most 1 MB, an answer a few KB.
constexpr uint32_t kMaxWireMessage = 4u << 20;

struct CompileRequest {
    std::string profile;
    std::string entryPoint;
    std::string source;
};

struct CompileAnswer {
    std::string errors;
    std::unique_ptr<CompiledShader> shader;  // null when the program did not compile
};

// The whole message, length prefix included.
std::vector<uint8_t> EncodeRequest(const CompileRequest& request);
std::vector<uint8_t> EncodeAnswer(const CompileAnswer& answer);

// The body length a message's first 4 bytes announce.
uint32_t MessageLength(const uint8_t prefix[4]);

// Decode one message body (without its length prefix); false for anything malformed: a field
// running past the end, bytes left over, an unknown kind, a constant whose name holds a NUL,
// whose registers lie outside its register file or whose element count does not fit its registers.
bool DecodeRequest(std::string_view body, CompileRequest* out);
bool DecodeAnswer(std::string_view body, CompileAnswer* out);

}  // namespace plat::shadercc
