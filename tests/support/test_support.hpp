// SPDX-License-Identifier: MIT
// Helpers shared by the in-process tests: inputs from byte strings, captured
// output, and fatal reports turned into exceptions.
#ifndef PBMTOYZ_TESTS_TEST_SUPPORT_HPP
#define PBMTOYZ_TESTS_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "pm.hpp"

// What the program layer reports when it ends the run.
struct fatal_report : std::runtime_error {
    fatal_report(int status_, const std::string& message) : std::runtime_error(message), status(status_) {}
    int status;
};

// Makes every fatal report throw fatal_report for the life of the object;
// the reports name PROGRAM.
struct catch_fatal_reports {
    explicit catch_fatal_reports(const char* program = "pbmtoyz");
    ~catch_fatal_reports();
    catch_fatal_reports(const catch_fatal_reports&) = delete;
    catch_fatal_reports& operator=(const catch_fatal_reports&) = delete;

private:
    pm_program_info program_;
};

// A readable stream, backed by a real file, that holds BYTES.
FILE* stream_holding(const std::string& bytes);

// Collects what the programs write (pm_output) for the life of the object.
class captured_output {
public:
    captured_output();
    ~captured_output();
    captured_output(const captured_output&) = delete;
    captured_output& operator=(const captured_output&) = delete;
    std::string bytes();  // everything written so far

private:
    FILE* stream_;
};

// The YZ bitmap of a WIDTH x HEIGHT image whose pixels are '0'/'1' characters,
// row after row, built independently of the writer.
std::string expected_yz(int width, int height, const std::string& pixels);

// The same image as PBM.
std::string as_plain_pbm(int width, int height, const std::string& pixels);
std::string as_raw_pbm(int width, int height, const std::string& pixels, unsigned char pad_fill = 0);

// WIDTH x HEIGHT random '0'/'1' characters from SEED.
std::string random_pixels(int width, int height, unsigned seed);

// Names each case of a table test after its `name` field.
struct case_name {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& parameter) const {
        return parameter.param.name;
    }
};

#endif
