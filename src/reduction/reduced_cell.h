// Reduced cell and conventional cell of a reported monoclinic or triclinic
// cell.
#pragma once

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

// Edges in Angstrom, angles in degrees.  Prints the input, reduced and
// conventional cells; on return the six values hold the conventional cell.
void ReduceCell(Sink& longOut, Sink& condensed, Real& a, Real& b, Real& c, Real& alpha,
                Real& beta, Real& gamma);

}  // namespace dolva
