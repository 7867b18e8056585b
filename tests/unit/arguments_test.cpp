// SPDX-License-Identifier: MIT
// The library's argument handling, in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pm.hpp"
#include "test_support.hpp"

namespace {

TEST(Arguments, AnEmptyVectorIsNeitherReadNorWrittenPastItsEnd) {
    // execve allows a program to start with argc 0: the vector holds only
    // its terminating null. The sentinel stands for whatever lies beyond.
    char sentinel[] = "beyond the vector";
    char* argv[] = {nullptr, sentinel};
    int argc = 0;
    pbm_init(&argc, argv);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(argv[0], nullptr);
    // This compares the pointer, so it catches a slot that was overwritten or shifted.
    EXPECT_EQ(argv[1], sentinel);
}

// pm_usage is given only the synopsis, so the operand it names must come from the earlier pbm_init
// call. One operand is allowed, which makes the second the first extra one. In the last case the
// newline is shown escaped, within double quotes, so the operand cannot split the report's line.
TEST(Arguments, UsageNamesTheFirstExtraOperand) {
    const struct {
        std::vector<std::string> operands;
        const char* message;
    } cases[] = {
        {{"a.pbm", "b.pbm"}, "pbmtoyz: extra operand 'b.pbm'\nusage: pbmtoyz [pbmfile]\nTry 'pbmtoyz --help' for more information."},
        {{"a", "b", "c"}, "pbmtoyz: extra operand 'b'\nusage: pbmtoyz [pbmfile]\nTry 'pbmtoyz --help' for more information."},
        {{"a", "new\nline"}, "pbmtoyz: extra operand \"new\\nline\"\nusage: pbmtoyz [pbmfile]\nTry 'pbmtoyz --help' for more information."},
    };
    for (const auto& c : cases) {
        // Must be in place before pm_usage, whose report would otherwise end the test process.
        catch_fatal_reports reports;
        std::vector<std::string> arguments = {"pbmtoyz"};
        arguments.insert(arguments.end(), c.operands.begin(), c.operands.end());
        std::vector<char*> argv;
        // These pointers refer to the strings' own storage, so the arguments vector must stay
        // unchanged while argv is in use.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Counted from the strings, so the terminating null is left out, as in a real argc.
        int argc = static_cast<int>(arguments.size());
        pbm_init(&argc, argv.data());
        try {
            pm_usage("[pbmfile]");
        } catch (const fatal_report& report) {
            EXPECT_STREQ(report.what(), c.message);
            EXPECT_EQ(report.status, pm_exit_usage);
        }
    }
}

}  // namespace
