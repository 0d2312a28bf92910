// libFuzzer target for the decoders of the compiler program's messages: the input is taken as the
// body of a request and as the body of an answer. A decoder refuses the input or accepts a whole,
// well-formed message, and then encoding what it decoded gives the input back byte for byte (the
// encoding has one form per message, so nothing the decoder accepts is lost or altered on the
// way); an accepted answer's constants fit the largest register file (256 registers) and every
// array has a handle per element, within the array's registers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "CompiledShaderCheck.h"
#include "platform/shadercc/CompilerWire.h"

namespace {

// The message holds its length and then exactly the body.
void RequireEncodes(const std::vector<uint8_t>& message, std::string_view body) {
    Require(message.size() == body.size() + 4 && plat::shadercc::MessageLength(message.data()) == body.size());
    Require(std::memcmp(message.data() + 4, body.data(), body.size()) == 0);
}

void RequireFits(const plat::shadercc::ConstantTable& table) {
    for (uint32_t i = 0; i < table.GetConstantCount(); ++i) {
        plat::shadercc::ConstantHandle constant = table.GetConstant(nullptr, i);
        plat::shadercc::ConstantDesc desc{};
        uint32_t count = 1;
        Require(table.GetConstantDesc(constant, &desc, &count) && count == 1);
        Require(desc.registerCount >= 1 && uint64_t{desc.registerIndex} + desc.registerCount <= 256);
        for (uint32_t k = 0; k < desc.elements && desc.elements > 1; ++k) {
            plat::shadercc::ConstantDesc element{};
            Require(table.GetConstantDesc(table.GetConstantElement(constant, k), &element, &count));
            Require(element.registerIndex >= desc.registerIndex &&
                    element.registerIndex + element.registerCount <= desc.registerIndex + desc.registerCount);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    plat::shadercc::CompileRequest request;
    if (plat::shadercc::DecodeRequest(body, &request)) RequireEncodes(plat::shadercc::EncodeRequest(request), body);
    plat::shadercc::CompileAnswer answer;
    if (plat::shadercc::DecodeAnswer(body, &answer)) {
        RequireEncodes(plat::shadercc::EncodeAnswer(answer), body);
        if (answer.shader) RequireFits(answer.shader->constants);
    }
    return 0;
}
