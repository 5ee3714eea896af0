// Bad input files: the screen message names the line of the file that could
// not be read, or tells what the file lacks when it ends early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/data_reader.h"
#include "input_test_support.h"

namespace dolva {
namespace {

using testing_support::LinesOf;
using testing_support::PhaseFixture;

struct UnreadableCase {
  const char* name;
  std::string data;                 // the data lines after the title
  std::vector<std::string> screen;  // what the reader writes to the screen
  std::vector<float> values;
};

class UnreadableDataField : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableDataField, NamesTheLineOfTheFile) {
  const UnreadableCase& c = GetParam();
  InputFile in;
  in.OpenText(" title\n" + c.data);
  std::string title;
  ASSERT_TRUE(in.ReadLine(title));
  StringSink screen(true);
  ObservedPattern obs;
  ReadDataLines(in, screen, obs);
  EXPECT_EQ(LinesOf(screen), c.screen);
  std::vector<float> values;
  for (int i = 1; i <= obs.lineCount; ++i) values.push_back(obs.sin2Theta[i]);
  EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, UnreadableDataField,
    testing::Values(
        UnreadableCase{"two_points",
                       "0.05\n0.07.1\n0.09\n\n",
                       {"Error during internal read.",
                        " Line 3 of the input data file: the value 0.07.1 is not a number; "
                        "the line is skipped."},
                       {0.05f, 0.09f}},
        UnreadableCase{"lone_sign",
                       "-\n0.05\n\n",
                       {"Error during internal read.",
                        " Line 2 of the input data file: the value - is not a number; "
                        "the line is skipped."},
                       {0.05f}},
        UnreadableCase{"bad_intensity",
                       "0.05\n0.07 1x\n\n",
                       {"Error during internal read.",
                        " Line 3 of the input data file: the intensity 1x is not a number; "
                        "the value is kept."},
                       {0.05f, 0.07f}},
        UnreadableCase{"control_bytes",
                       std::string("0.05\n\x01\x7f"
                                   "a\n\n"),
                       {"Error during internal read.",
                        " Line 3 of the input data file: the value ??a is not a number; "
                        "the line is skipped."},
                       {0.05f}}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

struct EarlyEndCase {
  const char* name;
  std::string text;
  std::string message;  // the screen line after the version line
};

class EarlyEnd : public PhaseFixture, public testing::TestWithParam<EarlyEndCase> {};

TEST_P(EarlyEnd, TellsWhatTheFileLacks) {
  const EarlyEndCase& c = GetParam();
  ASSERT_EQ(RunJob(c.text), InputOutcome::kEndOfFile);
  const std::vector<std::string> expected = {"Version: September 1997 ", c.message};
  EXPECT_EQ(LinesOf(sinks.screen), expected);
}

const std::string kNoEnd =
    " **ERROR** The input data file ends before the control card's terminator END* (only the "
    "first 80 columns of a line are read).";

INSTANTIATE_TEST_SUITE_P(
    Files, EarlyEnd,
    testing::Values(
        EarlyEndCase{"empty", "", " **ERROR** The input data file is empty: it has no title line."},
        EarlyEndCase{"title_only", " Quartz", kNoEnd},
        EarlyEndCase{"no_terminator", " Quartz\n0.05\n0.07\n", kNoEnd},
        EarlyEndCase{"card_without_end", " Quartz\n0.05\n\nMERIT=5,\n", kNoEnd},
        EarlyEndCase{"end_beyond_column_80",
                     " Quartz\n0.05\n\nMERIT=5," + std::string(71, ' ') + "END*\n", kNoEnd}),
    [](const testing::TestParamInfo<EarlyEndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dolva
