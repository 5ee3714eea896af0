#include "input/control_card.h"

#include <gtest/gtest.h>

#include <string>

namespace dolva {
namespace {

// A parse of one card against the default slots.
struct CardParse {
  IntegerSlots ints;
  RealSlots reals;
  ControlParameters par;
  std::string table{kKeywordTable};
  std::int32_t status = 0;
  std::string nextLine;  // what the file holds after the card, "<eof>" at its end

  explicit CardParse(const std::string& text) {
    ParametersToSlots(ControlParameters{}, ints, reals);
    InputFile in;
    in.OpenText(text);
    status = ParseControlCard(in, kFirstRealKeyword, reals, ints, table);
    SlotsToParameters(ints, reals, par);
    if (!in.ReadLine(nextLine)) nextLine = "<eof>";
  }
};

TEST(KeywordTable, IsTheNamesInSlotOrderEachAfterAStarClosedByStarPoint) {
  std::string built;
  for (std::string_view name : kKeywordNames) built += "*" + std::string(name);
  built += "*.";
  EXPECT_EQ(kKeywordTable, built);
  EXPECT_EQ(kKeywordTable.substr(0, 20), "*OH1*OK1*OL1*OS1*OH2");
  EXPECT_EQ(kKeywordTable.substr(kKeywordTable.size() - 13), "*EDENS*MOLW*.");
  EXPECT_EQ(kKeywordNames[static_cast<std::size_t>(kFirstRealKeyword - 1)], "D1");
}

TEST(KeywordTable, DefaultsOfEverySlot) {
  IntegerSlots ints;
  RealSlots reals;
  ParametersToSlots(ControlParameters{}, ints, reals);
  const std::int32_t expectedInts[kIntegerKeywords] = {
      2,  2, 2, 3, 2,  2, 2, 4, 2, 2, 2, 4, 4, 4, 4, 6, 4, 4, 4, 4,  // 1-20
      10, 1, 0, 0, -1, 0, 0, 0,                                      // 21-28 (USE, IQ set later)
      2,  2, 2, 2, 2,  2, 2, 2, 2, 2, 3, 3, 2, 2, 2, 4,              // 29-44
      0,  0, 1, 0, 0,  0, 0, 1, 1, 0};                               // 45-54
  for (int k = 1; k <= kIntegerKeywords; ++k)
    EXPECT_EQ(ints[k], expectedInts[k - 1]) << kKeywordNames[static_cast<std::size_t>(k - 1)];
  const float expectedReals[kRealKeywords] = {0.0002f,    0.05f, 0.0004f, 25.0f, 2000.0f,
                                              1.5405981f, 0.0f,  0.2f,    0.0f};
  for (int k = 1; k <= kRealKeywords; ++k)
    EXPECT_EQ(reals[k], expectedReals[k - 1]) << kKeywordNames[static_cast<std::size_t>(k + 53)];
}

TEST(KeywordTable, SlotsReachTheFieldsOfTheirNames) {
  IntegerSlots ints;
  RealSlots reals;
  for (int k = 1; k <= kIntegerKeywords; ++k) ints[k] = k;
  for (int k = 1; k <= kRealKeywords; ++k) reals[k] = static_cast<Real>(k + kIntegerKeywords);
  ControlParameters par;
  SlotsToParameters(ints, reals, par);
  EXPECT_EQ(par.OH1, 1);
  EXPECT_EQ(par.OS3, 12);
  EXPECT_EQ(par.KS, 16);
  EXPECT_EQ(par.THS, 20);
  EXPECT_EQ(par.MERIT, 21);
  EXPECT_EQ(par.SELECT, 25);
  EXPECT_EQ(par.USE, 26);
  EXPECT_EQ(par.IQ, 27);
  EXPECT_EQ(par.MONO, 28);
  EXPECT_EQ(par.ML3, 37);
  EXPECT_EQ(par.MS1, 38);
  EXPECT_EQ(par.MH4, 41);
  EXPECT_EQ(par.CHOICE, 45);
  EXPECT_EQ(par.MONOSET, 48);
  EXPECT_EQ(par.IDIV, 52);
  EXPECT_EQ(par.TRIC, 54);
  EXPECT_EQ(par.D1, 55.0f);
  EXPECT_EQ(par.CEM, 58.0f);
  EXPECT_EQ(par.VOL, 59.0f);
  EXPECT_EQ(par.WAVE, 60.0f);
  EXPECT_EQ(par.MOLW, 63.0f);
}

struct CardCase {
  const char* name;
  std::string card;
  std::int32_t status;
  std::int32_t merit;  // MERIT after the parse (default 10)
  float vol;           // VOL after the parse (default 2000)
};

class CardStatus : public testing::TestWithParam<CardCase> {};

TEST_P(CardStatus, StatusAndValues) {
  const CardCase& c = GetParam();
  CardParse p(c.card);
  EXPECT_EQ(p.status, c.status) << c.card;
  EXPECT_EQ(p.par.MERIT, c.merit) << c.card;
  EXPECT_EQ(p.par.VOL, c.vol) << c.card;
  // Whole again after every card, so the next pass parses the same card alike.
  EXPECT_EQ(p.table, kKeywordTable);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CardStatus,
    testing::Values(
        CardCase{"terminator_only", "END*\n", kCardOk, 10, 2000.0f},
        CardCase{"three_pairs", "MERIT=5,NIX=0,VOL=-2000.,END*\n", kCardOk, 5, -2000.0f},
        CardCase{"integer_to_real", "VOL=1000,END*\n", kCardIntegerConverted, 10, 1000.0f},
        CardCase{"real_to_integer", "MERIT=7.9,END*\n", kCardRealTruncated, 7, 2000.0f},
        CardCase{"negative_real_to_integer", "MERIT=-7.9,END*\n", kCardRealTruncated, -7, 2000.0f},
        CardCase{"last_event_wins_4", "VOL=1000,MERIT=7.9,END*\n", kCardRealTruncated, 7, 1000.0f},
        CardCase{"last_event_wins_5", "MERIT=7.9,VOL=1000,END*\n", kCardIntegerConverted, 7,
                 1000.0f},
        CardCase{"lower_case_and_blanks", "mer it = 1 2 , end *\n", kCardOk, 12, 2000.0f},
        CardCase{"lower_case_value", "merit=12,end*\n", kCardOk, 12, 2000.0f},
        CardCase{"tabs_are_blanks", "MERIT=\t5,\tVOL=1.,\tEND*\n", kCardOk, 5, 1.0f},
        CardCase{"star_is_a_delimiter", "MERIT=5*VOL=9.*END*\n", kCardOk, 5, 9.0f},
        CardCase{"end_with_anything_after", "ENDE*MERIT=5,\n", kCardOk, 10, 2000.0f},
        CardCase{"end_value_ignored", "END=3*\n", kCardOk, 10, 2000.0f},
        CardCase{"two_lines", "MERIT=5,\nEND*\n", kCardOk, 5, 2000.0f},
        CardCase{"empty_value_reads_0", "MERIT=,END*\n", kCardOk, 0, 2000.0f},
        CardCase{"int32_max", "MERIT=2147483647,END*\n", kCardOk, 2147483647, 2000.0f},
        CardCase{"int32_min", "MERIT=-2147483648,END*\n", kCardOk, -2147483647 - 1, 2000.0f},
        CardCase{"minus_anywhere", "MERIT=5-,END*\n", kCardOk, -5, 2000.0f},
        CardCase{"second_equals_in_value", "MERIT=5=,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"used_twice", "MERIT=5,MERIT=6,END*\n", kCardUnknownKeyword, 5, 2000.0f},
        CardCase{"unknown", "XYZ=1,END*\n", kCardUnknownKeyword, 10, 2000.0f},
        CardCase{"end_with_comma", "END,MERIT=5,END*\n", kCardUnknownKeyword, 10, 2000.0f},
        CardCase{"pair_without_equals", "MERIT,END*\n", kCardUnknownKeyword, 10, 2000.0f},
        CardCase{"empty_pair", "MERIT=5,,END*\n", kCardUnknownKeyword, 5, 2000.0f},
        CardCase{"prefix_is_no_match", "MER=5,END*\n", kCardUnknownKeyword, 10, 2000.0f},
        CardCase{"plus_sign", "MERIT=+5,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"exponent", "WAVE=1.5E0,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"two_points", "VOL=1.2.3,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"letter", "MERIT=1O,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"int32_overflow", "MERIT=2147483648,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"many_digits", "MERIT=99999999999,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"real_beyond_int32", "MERIT=99999999999.,END*\n", kCardBadNumber, 10, 2000.0f},
        CardCase{"value_of_15", "VOL=000000000001000,END*\n", kCardIntegerConverted, 10, 1000.0f},
        CardCase{"value_of_16", "VOL=0000000000001000,END*\n", kCardTooLong, 10, 2000.0f},
        CardCase{"keyword_of_11", "ABCDEFGHIJK=1,END*\n", kCardTooLong, 10, 2000.0f},
        CardCase{"pair_of_27", "MERIT=" + std::string(20, '0') + "5,END*\n", kCardTooLong, 10,
                 2000.0f},
        CardCase{"binary_bytes", std::string("\x01\x02=\xff,END*\n"), kCardUnknownKeyword, 10,
                 2000.0f},
        CardCase{"end_of_file", "MERIT=5,\n", kCardEndOfFile, 5, 2000.0f},
        CardCase{"empty_file", "", kCardEndOfFile, 10, 2000.0f}),
    [](const testing::TestParamInfo<CardCase>& info) { return info.param.name; });

TEST(CardParser, RealValuesOfTheCard) {
  CardParse p("WAVE=1.5405981,D1=.0003,CEM=25-,SSQTL=0.1,END*\n");
  EXPECT_EQ(p.status, kCardIntegerConverted);  // CEM=25- is the integer -25
  EXPECT_FLOAT_EQ(p.par.WAVE, 1.5405981f);
  EXPECT_FLOAT_EQ(p.par.D1, 0.0003f);
  EXPECT_EQ(p.par.CEM, -25.0f);
  EXPECT_FLOAT_EQ(p.par.SSQTL, 0.1f);
}

TEST(CardParser, APairRunsOnFromColumnEightyToTheNextLine) {
  const std::string first = std::string(74, ' ') + "MERIT=";  // ends at column 80
  CardParse p(first + "\n12,END*\n");
  EXPECT_EQ(p.status, kCardOk);
  EXPECT_EQ(p.par.MERIT, 12);
}

TEST(CardParser, OnlyEightyColumnsOfALineAreRead) {
  CardParse p(std::string(80, ' ') + "MERIT=5,\nNIX=3,END*\n");
  EXPECT_EQ(p.status, kCardOk);
  EXPECT_EQ(p.par.MERIT, 10);
  EXPECT_EQ(p.par.NIX, 3);
}

TEST(CardParser, NothingAfterTheTerminatorIsRead) {
  CardParse p("MERIT=5,END* NIX=3,\nCEM=9.,\n");
  EXPECT_EQ(p.status, kCardOk);
  EXPECT_EQ(p.par.NIX, 1);
  EXPECT_EQ(p.nextLine, "CEM=9.,");
}

TEST(CardParser, EveryKeywordOnceInOneCard) {
  std::string card;
  std::string line;
  for (int k = 1; k <= kKeywords; ++k) {
    const std::string pair =
        std::string(kKeywordNames[static_cast<std::size_t>(k - 1)]) + "=" + std::to_string(k) + ",";
    if (line.size() + pair.size() > 80) {
      card += line + "\n";
      line.clear();
    }
    line += pair;
  }
  card += line + "\nEND*\n";
  CardParse p(card);
  EXPECT_EQ(p.status, kCardIntegerConverted);
  for (int k = 1; k <= kIntegerKeywords; ++k) EXPECT_EQ(p.ints[k], k);
  for (int k = 1; k <= kRealKeywords; ++k)
    EXPECT_EQ(p.reals[k], static_cast<Real>(k + kIntegerKeywords));
  EXPECT_EQ(p.table, kKeywordTable);
}

struct ValueCase {
  const char* field;
  bool ok;
  bool isReal;
  std::int32_t integer;
  float real;
};

class CardValueField : public testing::TestWithParam<ValueCase> {};

TEST_P(CardValueField, ReadsAsTheCardReadsIt) {
  const ValueCase& c = GetParam();
  CardValue v;
  ASSERT_EQ(ReadCardValue(c.field, v), c.ok) << '"' << c.field << '"';
  if (!c.ok) return;
  EXPECT_EQ(v.isReal, c.isReal) << c.field;
  if (c.isReal) {
    EXPECT_FLOAT_EQ(v.real, c.real) << c.field;
  } else {
    EXPECT_EQ(v.integer, c.integer) << c.field;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CardValueField,
    testing::Values(ValueCase{"", true, false, 0, 0}, ValueCase{"0", true, false, 0, 0},
                    ValueCase{"135", true, false, 135, 0}, ValueCase{"-1", true, false, -1, 0},
                    ValueCase{"25-", true, false, -25, 0}, ValueCase{"1 0", true, false, 10, 0},
                    ValueCase{"-2000.", true, true, 0, -2000.0f},
                    ValueCase{".5", true, true, 0, 0.5f}, ValueCase{"1.-5", true, true, 0, -1.5f},
                    ValueCase{"0.0004", true, true, 0, 0.0004f},
                    ValueCase{"1-1", true, false, -11, 0}, ValueCase{"1--1", false, false, 0, 0},
                    ValueCase{"+5", false, false, 0, 0}, ValueCase{"1.5E0", false, false, 0, 0},
                    ValueCase{"1..5", false, false, 0, 0}, ValueCase{"A", false, false, 0, 0}));

}  // namespace
}  // namespace dolva
