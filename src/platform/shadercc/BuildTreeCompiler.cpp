// Linked into the build tree's own programs that do not sit beside its compiler program (the test
// programs, benchmarks, fuzz targets and the data generator): before their first compilation they
// use the tree's rotorwatch-shadercc. The game never links this and uses only the program beside
// itself, so a copied game never runs a stale compiler of the tree it was built in.
#include "platform/shadercc/ShaderCompiler.h"

namespace {

const bool kUsesBuildTreeCompiler = (plat::shadercc::SetDefaultCompilerPath(ZV_SHADERCC_BUILD_PATH), true);

}  // namespace
