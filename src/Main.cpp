// The rotorwatch program: hands the command line to the application's entry.
#include "platform/os/CommandLine.h"

int main(int argc, char** argv) {
    plat::SetCommandLine(argc, argv);
    return 0;
}
