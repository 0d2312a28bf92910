// The rotorwatch program: sets how the process meets the file-size limit, then hands the command line
// to the application's entry.
#include "app/AppMain.h"
#include "platform/os/CommandLine.h"
#include "platform/os/Files.h"

int main(int argc, char** argv) {
    // A write past the file-size limit the game may run under fails and is reported as any failed
    // write is (a copy removed, a screenshot not written), instead of ending the game.
    plat::LetWritesPastTheFileSizeLimitFail();
    plat::SetCommandLine(argc, argv);
    return AppMain();
}
