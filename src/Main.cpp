// The rotorwatch program: hands the command line to the application's entry.
#include "app/AppMain.h"
#include "platform/os/CommandLine.h"

int main(int argc, char** argv) {
    plat::SetCommandLine(argc, argv);
    return AppMain();
}
