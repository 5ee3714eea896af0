#include "plot/listing_reader.h"

#include <gtest/gtest.h>

#include "report/destinations.h"
#include "report/format.h"

namespace dolva::plot {
namespace {

// A long output file with two listings, the second one reported; the rows
// are laid out with the program's own formatter.
std::string SampleLongOutput() {
  StringSink file;
  auto header = [&] {
    file.Write(Rec().T(" ").T(
        "   H   K   L SST-OBS  SST-CALC   DELTA   2TH-OBS 2TH-CALC D-OBS   FREE PARAM."));
  };
  auto indexed = [&](int h, int k, int l, double qo, double qc, double to, double tc, double d,
                     int i) {
    file.Write(Rec().T(" ").I(h, 4).I(k, 4).I(l, 4).F(qo, 9, 6).F(qc, 9, 6).F(qo - qc, 10, 6)
                   .F(to, 8, 3).F(tc, 8, 3).F(d, 8, 4).X(2).X(6).I(i, 4));
  };
  auto calcOnly = [&](int h, int k, int l, double qc, double tc) {
    file.Write(Rec().T(" ").I(h, 4).I(k, 4).I(l, 4).X(9).F(qc, 9, 6).X(18).F(tc, 8, 3));
  };
  auto unindexed = [&](double qo, double to, double d, int i) {
    file.Write(Rec().T(" ").X(12).F(qo, 9, 6).X(19).F(to, 8, 3).X(8).F(d, 8, 4).X(2).X(6).I(i, 4));
  };
  header();
  indexed(1, 0, 0, 0.0593, 0.0594, 28.18, 28.19, 3.16, 50);
  file.Write(Rec().T(" ").T("Number of OBS. lines =").I(1, 5));
  file.Write(Rec().X(1).T("  A =").F(5.63, 10, 6).F(0.0001, 10, 6).T(" A  alpha =").F(90, 10, 6)
                 .F(0, 10, 6).T(" deg"));
  header();
  indexed(1, 1, 1, 0.0562, 0.0562, 27.418, 27.417, 3.2502, 100);
  calcOnly(2, 0, 0, 0.0749, 31.760);
  unindexed(0.0800, 32.860, 2.7234, 7);
  indexed(2, 2, 0, 0.1499, 0.1499, 45.523, 45.523, 1.9908, 12);
  file.Write(Rec().T(" ").T("Number of OBS. lines =").I(3, 5));
  file.Write(Rec().T(" ").T("M(").I(3, 3).T(")=").I(25, 4).T("  AV.EPS.=").F(0.00001, 10, 7)
                 .Slash().T(" ").T("F").I(3, 3).T(" =").F(31.2, 5, 0).T("(").F(0.01, 8, 6).T(",")
                 .I(4, 5).T(")"));
  file.Write(Rec().T("0").T(" Any common factor in the quadratic forms ? ?"));
  file.Finish();
  return file.Text();
}

TEST(ListingReader, ReadsRowsOfEveryKind) {
  auto listings = ReadListings(SampleLongOutput());
  ASSERT_EQ(listings.size(), 2u);
  const Listing* chosen = ChooseListing(listings);
  ASSERT_EQ(chosen, &listings[1]);
  EXPECT_TRUE(chosen->reported);
  ASSERT_EQ(chosen->observed.size(), 3u);
  EXPECT_TRUE(chosen->observed[0].indexed);
  EXPECT_EQ(chosen->observed[0].intensity, 100);
  EXPECT_EQ(chosen->observed[0].l, 1);
  EXPECT_FALSE(chosen->observed[1].indexed);
  EXPECT_NEAR(chosen->observed[1].twoTheta, 32.86, 1e-9);
  EXPECT_EQ(chosen->observed[1].intensity, 7);
  ASSERT_EQ(chosen->calculated.size(), 3u);  // two indexed rows and one calculated-only row
  EXPECT_NEAR(chosen->calculated[1].twoTheta, 31.76, 1e-9);
  EXPECT_EQ(chosen->calculated[1].h, 2);
  EXPECT_NE(chosen->cell.find("5.630000"), std::string::npos);
  EXPECT_NE(chosen->merit.find("M( 3)= 25"), std::string::npos) << chosen->merit;
}

TEST(ListingReader, LastListingWhenNothingWasReported) {
  std::string text = SampleLongOutput();
  text = text.substr(0, text.find("Any common factor"));
  auto listings = ReadListings(text);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(ChooseListing(listings), &listings[1]);
  EXPECT_FALSE(listings[1].reported);
  EXPECT_EQ(ChooseListing({}), nullptr);
}

TEST(RenderSvg, DrawsSticksTicksAndCaption) {
  auto listings = ReadListings(SampleLongOutput());
  std::string svg = RenderSvg(*ChooseListing(listings), "NaCl <test>");
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("NaCl &lt;test&gt;"), std::string::npos);  // escaped title
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = svg.find(what); p != std::string::npos; p = svg.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("class=\"obs\""), 2u);
  EXPECT_EQ(count("class=\"obs unindexed\""), 1u);
  EXPECT_EQ(count("class=\"calc\""), 3u);
  EXPECT_NE(svg.find(">2 0 0</text>"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace dolva::plot
