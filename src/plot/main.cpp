// dolva-plot: draws the indexing of a dolva long output file as an SVG.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "plot/listing_reader.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) == "--help") {
    std::cout << "usage: dolva-plot LONG-OUTPUT-FILE PLOT.svg\n"
                 "Draws the observed and calculated lines of the reported solution\n"
                 "(or of the last listing when nothing was reported).\n";
    return argc == 2 ? 0 : 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "dolva-plot: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto listings = dolva::plot::ReadListings(text.str());
  const dolva::plot::Listing* chosen = dolva::plot::ChooseListing(listings);
  if (chosen == nullptr) {
    std::cerr << "dolva-plot: no indexed-line listing in " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  if (!out) {
    std::cerr << "dolva-plot: cannot write " << argv[2] << "\n";
    return 1;
  }
  // The job's own title when the file has one, and the file the plot came from.
  const std::string title = dolva::plot::ReadTitle(text.str());
  const std::string source = std::string("dolva indexing of ") + argv[1];
  out << dolva::plot::RenderSvg(*chosen, title.empty() ? source : title + "   (" + source + ")");
  return out ? 0 : 1;
}
