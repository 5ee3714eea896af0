// Reads the indexed-line listings that dolva writes to its long output file,
// for the plot of an indexing.
#pragma once

#include <string>
#include <vector>

namespace dolva::plot {

struct ObservedLine {
  double twoTheta = 0;
  int intensity = -1;  // -1: no intensity column
  bool indexed = false;
  int h = 0, k = 0, l = 0;
};

struct CalculatedLine {
  double twoTheta = 0;
  int h = 0, k = 0, l = 0;
};

struct Listing {
  std::vector<ObservedLine> observed;
  std::vector<CalculatedLine> calculated;
  std::string cell;   // "a=... b=... c=... alpha=... beta=... gamma=..." as printed
  std::string merit;  // "M(20)=.. F20=.." as printed
  bool reported = false;
};

// All listings of the file, in order; the reported flag marks a listing
// that was followed by the report of a solution.
std::vector<Listing> ReadListings(const std::string& longOutput);

// The listing of the reported solution, or the last listing when nothing
// was reported; nullptr when the file holds no listing.
const Listing* ChooseListing(const std::vector<Listing>& listings);

// The SVG picture of a listing: observed lines as sticks, calculated lines
// as ticks below them with their hkl, unindexed lines marked, a 2theta axis
// and a caption with the cell and the figures of merit.
std::string RenderSvg(const Listing& listing, const std::string& title);

}  // namespace dolva::plot
