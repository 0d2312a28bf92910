// A rewrite of compiled SPIR-V that stores the integer and boolean members of the HLSL global
// constant block as floats, converting them where they are read: in the 1.x and 2.x profiles
// such constants live in four-float registers holding the value as a float, and the GLSL 1.20
// output can only hold one register file of vec4.
#pragma once

#include <cstdint>
#include <vector>

namespace plat::shadercc {

enum class ScalarKind : uint8_t { Float, Int, Bool };

// Rewrites words in place. memberKinds receives the original scalar kind of every member of the
// global block (empty when there is no such block). False when the module reads such a member in
// a way the rewrite does not handle (a whole-array or whole-block load, a boolean vector).
bool MoveIntegersToFloatRegisters(std::vector<uint32_t>& words, std::vector<ScalarKind>* memberKinds);

}  // namespace plat::shadercc
