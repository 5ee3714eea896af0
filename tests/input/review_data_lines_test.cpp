// The screen line of an unreadable data field, and the echo of the data lines
// in a later pass of the same job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/data_reader.h"
#include "input_test_support.h"

namespace dolva {
namespace {

using testing_support::LinesOf;
using testing_support::PhaseFixture;

TEST(UnreadableField, ErrorLineIsALayoutWithItsBlankAsLineControl) {
  for (const char* data : {"abc\n0.05\n\n", "0.05 x\n\n"}) {
    InputFile in;
    in.OpenText(data);
    StringSink screen(true);
    ObservedPattern obs;
    ReadDataLines(in, screen, obs);
    EXPECT_EQ(screen.Text().substr(0, 28), "Error during internal read.\n") << data;
  }
}

class LaterPass : public PhaseFixture, public testing::Test {
 protected:
  // The echo of the data lines of the last pass: the lines after its title.
  std::vector<std::string> Echo() {
    const std::vector<std::string> all = LinesOf(sinks.longOut);
    std::size_t title = all.size();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].rfind("Test pattern", 0) == 0) title = i;
    std::vector<std::string> echo;
    for (std::size_t i = title + 1; i < all.size() && all[i].rfind("       0.", 0) == 0; ++i)
      echo.push_back(all[i]);
    return echo;
  }
};

TEST_F(LaterPass, LineWithoutIntensityEchoesZeroAfterARemovalInTheFirstPass) {
  // Line 3 lies at four times line 1 and leaves the working list, so the
  // intensities of lines 4 to 10 move down one slot; line 4 has none.
  const std::string lines =
      "0.0500 10\n0.0700 20\n0.2001 30\n0.0910\n0.1130 50\n0.1370 60\n"
      "0.1550 70\n0.1690 80\n0.1830 90\n0.1970 99\n";
  ASSERT_EQ(RunJob(testing_support::Job("IDIV=0,END*", lines)), InputOutcome::kOk);
  ASSERT_EQ(job.obs.deletedLineCount, 1);
  const std::vector<std::string> firstPass = Echo();
  ASSERT_EQ(RunAgain(), InputOutcome::kOk);
  const std::vector<std::string> secondPass = Echo();
  ASSERT_EQ(secondPass.size(), 10u);
  EXPECT_EQ(secondPass[3], "       0.091000      0");
  EXPECT_EQ(secondPass, firstPass);
}

}  // namespace
}  // namespace dolva
