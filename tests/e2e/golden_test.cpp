// Golden end-to-end cases: each folder of tests/e2e/cases holds an input
// data file (input.dat), optionally the command-line arguments (args) and
// the expected long output, condensed output, screen and exit status.  The
// built program is run on it and every file is compared line by line.
// tests/e2e/update_golden.sh rewrites the expected files after a reviewed
// change of the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_dolva.h"

namespace dolva::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  fs::path dir = fs::path(DOLVA_SOURCE_DIR) / "tests" / "e2e" / "cases";
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, OutputMatches) {
  fs::path dir = fs::path(DOLVA_SOURCE_DIR) / "tests" / "e2e" / "cases" / GetParam();
  std::string args = fs::exists(dir / "args") ? Trimmed(ReadFile((dir / "args").string())) : "";
  std::string stdinText = fs::exists(dir / "stdin") ? ReadFile((dir / "stdin").string()) : "";
  std::string input = fs::exists(dir / "input.dat") ? (dir / "input.dat").string() : "";
  RunResult r = RunDolva(input, "golden_" + GetParam(), args, stdinText);
  if (fs::exists(dir / "expected.status")) {
    EXPECT_EQ(r.exitStatus, std::stoi(ReadFile((dir / "expected.status").string())));
  }
  struct Out {
    const char* file;
    const std::string& actual;
  } outs[] = {{"expected.lis", r.longOut}, {"expected.con", r.condensed},
              {"expected.screen", r.screen}};
  for (const Out& o : outs) {
    if (!fs::exists(dir / o.file)) {
      continue;
    }
    std::string diff = FirstDifference(ReadFile((dir / o.file).string()), o.actual);
    EXPECT_TRUE(diff.empty()) << GetParam() << "/" << o.file << " differs at " << diff;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
}  // namespace dolva::e2e
