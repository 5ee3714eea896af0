// The keyword reference docs/keywords.md against the program: the table
// lists exactly the control-card keywords in their slot order, with the
// right type and the defaults that ControlParameters starts from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/control_card.h"
#include "input/job_state.h"

namespace dolva {
namespace {

namespace fs = std::filesystem;

// The source folder: from the environment (ctest sets it), else found from
// this file's own path (tests/input/keyword_docs_test.cpp).
fs::path SourceDir() {
  if (const char* dir = std::getenv("DOLVA_SOURCE_DIR"); dir != nullptr && *dir != '\0') return dir;
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

struct DocRow {
  int number = 0;
  std::string name, type, defaultText, meaning, readBy;
};

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The rows of the keyword table: the lines "| n | NAME | type | default |
// meaning | read by |" whose first cell is a number.
std::vector<DocRow> ReadKeywordTable(const std::string& text) {
  std::vector<DocRow> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("|", 0) != 0) continue;
    std::vector<std::string> cells;
    std::size_t from = 1;
    for (std::size_t bar = line.find('|', from); bar != std::string::npos;
         bar = line.find('|', from)) {
      cells.push_back(Trim(line.substr(from, bar - from)));
      from = bar + 1;
    }
    if (cells.size() != 6 || cells[0].empty() ||
        cells[0].find_first_not_of("0123456789") != std::string::npos)
      continue;
    rows.push_back({std::stoi(cells[0]), cells[1], cells[2], cells[3], cells[4], cells[5]});
  }
  return rows;
}

class KeywordDocs : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path path = SourceDir() / "docs" / "keywords.md";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    rows_ = ReadKeywordTable(text.str());
  }
  std::vector<DocRow> rows_;
};

TEST_F(KeywordDocs, ListsEveryKeywordInSlotOrder) {
  ASSERT_EQ(rows_.size(), kKeywordNames.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const DocRow& r = rows_[i];
    EXPECT_EQ(r.number, static_cast<int>(i) + 1) << r.name;
    EXPECT_EQ(r.name, kKeywordNames[i]) << "row " << i + 1;
    EXPECT_EQ(r.type, static_cast<int>(i) < kIntegerKeywords ? "integer" : "real") << r.name;
    EXPECT_FALSE(r.meaning.empty()) << r.name;
    EXPECT_FALSE(r.readBy.empty()) << r.name;
  }
}

// USE and IQ take their defaults from the number of data lines; every other
// keyword has a fixed default, which the table must give.
TEST_F(KeywordDocs, DefaultsAreThoseOfTheProgram) {
  ASSERT_EQ(rows_.size(), kKeywordNames.size());
  const ControlParameters defaults;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const DocRow& r = rows_[i];
    if (r.name == "USE") {
      EXPECT_EQ(r.defaultText, "lines, at most 19");
      continue;
    }
    if (r.name == "IQ") {
      EXPECT_EQ(r.defaultText, "USE - 3");
      continue;
    }
    char* end = nullptr;
    if (static_cast<int>(i) < kIntegerKeywords) {
      const long documented = std::strtol(r.defaultText.c_str(), &end, 10);
      ASSERT_EQ(*end, '\0') << r.name << " default [" << r.defaultText << "] is not an integer";
      EXPECT_EQ(documented, defaults.*kIntegerFields[i]) << r.name;
    } else {
      const float documented = std::strtof(r.defaultText.c_str(), &end);
      ASSERT_EQ(*end, '\0') << r.name << " default [" << r.defaultText << "] is not a number";
      EXPECT_EQ(documented, defaults.*kRealFields[i - kIntegerKeywords]) << r.name;
    }
  }
}

TEST(KeywordDocsReader, ReadsOnlyNumberedRows) {
  const std::string text =
      "| no. | keyword | type | default | meaning | read by |\n"
      "|---|---|---|---|---|---|\n"
      "| 21 | MERIT | integer | 10 | figure of merit M(20) required | evaluation |\n"
      "text | 22 | NIX | integer | 1 | not a row | x |\n"
      "| 55 | D1 | real | 0.0002 | tolerance | indexing tests, evaluation |\n";
  auto rows = ReadKeywordTable(text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].number, 21);
  EXPECT_EQ(rows[0].name, "MERIT");
  EXPECT_EQ(rows[0].defaultText, "10");
  EXPECT_EQ(rows[0].readBy, "evaluation");
  EXPECT_EQ(rows[1].name, "D1");
  EXPECT_EQ(rows[1].defaultText, "0.0002");
}

}  // namespace
}  // namespace dolva
