// Checks of the base lines, the first observed lines from which the trials
// build their cells: a line among the first seven that is only the 2nd, 3rd
// or 4th order of an earlier line adds nothing to a base-line set.
#pragma once

#include <cstdint>

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

// Sharpens the first lines from their higher orders (IDIV != 0), saves the
// full list, then removes from the working list every line among the first
// seven that is a higher order of an earlier one, with a message to the
// screen, the long and the condensed output file.  use and iq are working
// copies of USE and IQ, set again after each removal.
void CheckBaseLines(Destinations& out, ObservedPattern& obs, const ControlParameters& par,
                    std::int32_t& use, std::int32_t& iq);

}  // namespace dolva
