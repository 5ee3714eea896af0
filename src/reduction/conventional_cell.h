// The lattice character of a reduced cell (the 44 reduced forms of
// International Tables Vol. I, Sect. 5.1; Mighell, Santoro & Donnay) and
// the conventional cell of its metric symmetry.
#pragma once

#include <cstdint>
#include <string_view>

#include "reduction/metric.h"

namespace dolva {

inline constexpr std::int32_t kReducedForms = 44;
inline constexpr std::int32_t kLatticeClasses = 14;

// Lattice classes (crystal system and centring of the metric symmetry).
inline constexpr std::int32_t kCubicF = 1;
inline constexpr std::int32_t kRhombohedral = 2;
inline constexpr std::int32_t kCubicP = 3;
inline constexpr std::int32_t kCubicI = 4;
inline constexpr std::int32_t kTetragonalI = 5;
inline constexpr std::int32_t kOrthorhombicI = 6;
inline constexpr std::int32_t kMonoclinicC = 7;
inline constexpr std::int32_t kTetragonalP = 8;
inline constexpr std::int32_t kHexagonalP = 9;
inline constexpr std::int32_t kOrthorhombicC = 10;
inline constexpr std::int32_t kTriclinicP = 11;
inline constexpr std::int32_t kOrthorhombicF = 12;
inline constexpr std::int32_t kOrthorhombicP = 13;
inline constexpr std::int32_t kMonoclinicP = 14;

struct LatticeCharacter {
  std::int32_t form = 0;          // reduced form number, 1..44
  std::int32_t latticeClass = 0;  // 1..14
};

// The reduced form of a sorted, normalised, boundary-conditioned reduced
// metric of the given type, and its lattice class.
LatticeCharacter ClassifyLattice(const MetricTensor& reduced, std::int32_t type, Real tolerance);

// Lattice class of a reduced form (1..44).
std::int32_t LatticeClassOfForm(std::int32_t form);

// Transformation from the reduced to the conventional cell of a form (1..44).
const IntMatrix3& ConventionalMatrix(std::int32_t form);

// System text and centring letter of the class line.
std::string_view LatticeSystemText(std::int32_t latticeClass);
char LatticeCentring(std::int32_t latticeClass);

// Forms 17, 27 and 43 give a body-centred monoclinic cell: bring the unique
// angle to beta, the longer edge to a, and take a' = +-a - c, which gives the
// C-centred cell.  Every other form leaves the metric unchanged.
void ResetCentredMonoclinic(std::int32_t form, MetricTensor& conventional);

// Final-setting matrices of the printed conventional cell.
inline constexpr IntMatrix3 kSettingS1 = {{{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}};
inline constexpr IntMatrix3 kSettingS2 = {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
inline constexpr IntMatrix3 kSettingS3 = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}};
inline constexpr IntMatrix3 kSettingS4 = kSettingS2;

// Everything the conventional-cell report prints.
struct ConventionalCell {
  LatticeCharacter character;
  MetricTensor metric;                  // conventional metric, normalised, before the final setting
  std::int32_t type = 0;                // its metric type
  MetricTensor finalMetric;             // in the printed setting
  Real a = 0, b = 0, c = 0;             // Angstrom
  Real alpha = 0, beta = 0, gamma = 0;  // degrees, relabelled by class
  Real volume = 0;                      // Angstrom cubed
};

// Classification, transformation, final setting and relabelling.
ConventionalCell FindConventionalCell(const MetricTensor& reduced, std::int32_t type);

// Writes the form number and the conventional cell to the condensed and the
// long output file and leaves the conventional cell in the six values.
void WriteConventionalCell(Sink& longOut, Sink& condensed, const MetricTensor& reduced,
                           std::int32_t type, Real& a, Real& b, Real& c, Real& alpha, Real& beta,
                           Real& gamma);

}  // namespace dolva
