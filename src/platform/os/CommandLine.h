// The program's command line as a list of arguments, the program path first.
#pragma once

#include <string>
#include <vector>

namespace plat {

void SetCommandLine(int argc, char** argv);  // called once by main
const std::vector<std::string>& CommandLineArgs();

}  // namespace plat
