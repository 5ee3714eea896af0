// Quadratic form <-> cell parameters.
#pragma once

#include <cstdint>

#include "input/job_state.h"

namespace dolva {

// Number of refined parameters of a crystal system: 1, 2, 3, 2, 4, 6.
std::int32_t ParameterCount(std::int32_t system);

// Cell edges (Angstrom), free angles (radians; an obtuse triclinic angle
// comes out negative) and, for triclinic forms, the volume.  Sets only the
// outputs that the system defines.  Returns 1 when valid, 0 when rejected.
std::int32_t FormToCell(const Array1<Real, 6>& p, Real wavelength, std::int32_t system,
                        Real maxEdge, Real maxVolume, CellParameters& cell);

// Fills what the system fixes, turns the angles into degrees, computes the
// volume.
CellParameters CompleteCell(std::int32_t system, const CellParameters& radians);

}  // namespace dolva
