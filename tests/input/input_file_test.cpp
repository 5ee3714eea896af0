#include "input/input_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dolva {
namespace {

std::vector<std::string> ReadAll(InputFile& in) {
  std::vector<std::string> lines;
  std::string line;
  while (in.ReadLine(line)) lines.push_back(line);
  return lines;
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

class InputFileLines : public testing::TestWithParam<LineCase> {};

TEST_P(InputFileLines, InMemoryAndOnDiskReadTheSame) {
  const LineCase& c = GetParam();
  InputFile memory;
  memory.OpenText(c.text);
  EXPECT_EQ(ReadAll(memory), c.lines);

  const auto path =
      std::filesystem::temp_directory_path() / (std::string("dolva_input_file_") + c.name + ".dat");
  {
    std::ofstream f(path, std::ios::binary);
    f << c.text;
  }
  InputFile disk;
  ASSERT_TRUE(disk.Open(path.string()));
  EXPECT_EQ(ReadAll(disk), c.lines);
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, InputFileLines,
                         testing::Values(LineCase{"lf", "a\nb\n", {"a", "b"}},
                                         LineCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                                         LineCase{"no_final_end", "a\nb", {"a", "b"}},
                                         LineCase{"blank_lines", "\n\r\n\n", {"", "", ""}},
                                         LineCase{"empty", "", {}},
                                         LineCase{"inner_cr_kept", "a\rb\n", {"a\rb"}},
                                         LineCase{"binary",
                                                  std::string("\x01\x00\xff\n\xfe", 5),
                                                  {std::string("\x01\x00\xff", 3), "\xfe"}}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });

TEST(InputFile, RewindReadsTheFileAgain) {
  InputFile in;
  in.OpenText("title\n1.0\n");
  std::string line;
  ASSERT_TRUE(in.ReadLine(line));
  ASSERT_TRUE(in.ReadLine(line));
  EXPECT_FALSE(in.ReadLine(line));
  in.Rewind();
  ASSERT_TRUE(in.ReadLine(line));
  EXPECT_EQ(line, "title");
}

TEST(InputFile, MissingFileDoesNotOpenAndReadsNothing) {
  InputFile in;
  EXPECT_FALSE(in.Open("/nonexistent/dolva/input.dat"));
  std::string line = "x";
  EXPECT_FALSE(in.ReadLine(line));
  EXPECT_TRUE(line.empty());
}

}  // namespace
}  // namespace dolva
