// The command line keeps every argument, the program path included.
#include <gtest/gtest.h>

#include "platform/os/CommandLine.h"

namespace {

TEST(CommandLineTest, KeepsEveryArgumentInOrder) {
    char program[] = "./rotorwatch";
    char first[] = "-window";
    // An argument holding a space stays one entry and is not split into words.
    char second[] = "two words";
    char* argv[] = {program, first, second, nullptr};
    plat::SetCommandLine(3, argv);
    EXPECT_EQ(plat::CommandLineArgs(), (std::vector<std::string>{"./rotorwatch", "-window", "two words"}));

    // A count of 1 gives only the program path, so this call replaces the earlier three arguments
    // instead of adding to them.
    plat::SetCommandLine(1, argv);
    EXPECT_EQ(plat::CommandLineArgs(), std::vector<std::string>{"./rotorwatch"});
}

}  // namespace
