// Forms whose coefficients overflow the arithmetic of the triclinic cell: an
// edge that comes out as NaN is rejected, never handed on as a valid cell.
#include <gtest/gtest.h>

#include <cmath>

#include "evaluation/form_and_cell.h"

namespace dolva {
namespace {

struct OverflowCase {
  const char* name;
  Real p[6];
  Real wavelength, maxEdge, maxVolume;
};

class TriclinicOverflow : public testing::TestWithParam<OverflowCase> {};

TEST_P(TriclinicOverflow, IsRejected) {
  const OverflowCase& c = GetParam();
  Array1<Real, 6> p;
  for (int j = 1; j <= 6; ++j) p[j] = c.p[j - 1];
  CellParameters cell;
  EXPECT_EQ(FormToCell(p, c.wavelength, kTriclinic, c.maxEdge, c.maxVolume, cell), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TriclinicOverflow,
    testing::Values(
        // 4 P3 / lambda^2 overflows: c* is infinite and a = b* c* sin(alpha*) / V* is NaN.
        OverflowCase{"huge_l2_coefficient",
                     {0.02f, 0.02f, 3e38f, 0.0f, 0.0f, 0.0f},
                     1.5405981f,
                     25.0f,
                     2000.0f},
        // Found by fuzzing: a short wavelength and a tiny k^2 coefficient.
        OverflowCase{
            "short_wavelength",
            {0.00613002f, 4.81497e-35f, 1.07182e37f, -5.60114e-19f, -9.82811e-19f, 3.26234e-22f},
            0.012765f,
            0.142133f,
            0.00572845f}),
    [](const testing::TestParamInfo<OverflowCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dolva
