// The command line as main received it.
#include "platform/os/CommandLine.h"

namespace plat {
namespace {

std::vector<std::string>& Args() {
    static std::vector<std::string> args;
    return args;
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
    std::vector<std::string>& args = Args();
    args.clear();
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
}

const std::vector<std::string>& CommandLineArgs() {
    return Args();
}

}  // namespace plat
