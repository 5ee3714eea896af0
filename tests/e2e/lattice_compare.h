// Comparison of lattices for the end-to-end tests, independent of the
// program's own cell reduction: two cells describe the same lattice when
// their shortest lattice vectors have the same lengths and their volumes
// agree.
#pragma once

#include <string>
#include <vector>

namespace dolva::e2e {

struct Cell {
  double a, b, c, alpha, beta, gamma;  // Angstrom, degrees
};

double Volume(const Cell& c);
bool SameLattice(const Cell& x, const Cell& y, double relTol);
std::string Describe(const Cell& c);

// The cells reported in a condensed output file: the refined cell printed
// before each report (" Any common factor in the quadratic forms ? ?").
std::vector<Cell> ReportedCells(const std::string& condensed);

}  // namespace dolva::e2e
