#include "plot/listing_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace dolva::plot {

namespace {

std::string Field(const std::string& line, std::size_t from, std::size_t width) {
  if (line.size() <= from) return "";
  return line.substr(from, width);
}

bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

bool ParseNumber(const std::string& s, double& v) {
  if (Blank(s)) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end != s.c_str();
}

bool ParseInt(const std::string& s, int& v) {
  double d;
  if (!ParseNumber(s, d)) return false;
  v = static_cast<int>(d);
  return true;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Collapses runs of blanks to one.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char ch : Trim(s)) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}

}  // namespace

// Columns of a listing row as written (the line-control character dropped):
//  0-11 h k l (3I4), 12-20 sin2theta obs, 21-29 sin2theta calc, 30-39 delta,
//  40-47 2theta obs, 48-55 2theta calc, 56-63 d obs, 72-75 intensity.
std::vector<Listing> ReadListings(const std::string& longOutput) {
  std::vector<Listing> listings;
  std::istringstream in(longOutput);
  std::string line;
  std::string cellA, cellB, cellC;
  bool inListing = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("   H   K   L SST-OBS  SST-CALC") != std::string::npos) {
      Listing l;
      if (!cellA.empty()) l.cell = Squeeze(cellA + " " + cellB + " " + cellC);
      listings.push_back(l);
      inListing = true;
      continue;
    }
    if (line.find("  A =") == 0 || line.find("  A=") == 0) cellA = line;
    if (line.find("  B =") == 0) cellB = line;
    if (line.find("  C =") == 0) cellC = line;
    if (line.find("Number of OBS. lines") != std::string::npos) {
      inListing = false;
      continue;
    }
    if (!listings.empty() && (line.rfind("M(", 0) == 0 || line.rfind("F", 0) == 0) &&
        line.find("AV.EPS.") != std::string::npos) {
      listings.back().merit += (listings.back().merit.empty() ? "" : "  ") + Squeeze(line);
      continue;
    }
    if (!listings.empty() && line.rfind("F", 0) == 0 && line.find(" =") != std::string::npos &&
        line.find("(") != std::string::npos && line.size() < 40) {
      listings.back().merit += "  " + Squeeze(line);
      continue;
    }
    if (!listings.empty() && line.find("Any common factor in the quadratic forms") != std::string::npos)
      listings.back().reported = true;
    if (!inListing || Blank(line)) continue;
    Listing& cur = listings.back();
    int h = 0, k = 0, l = 0;
    bool hasIndices = ParseInt(Field(line, 0, 4), h) && ParseInt(Field(line, 4, 4), k) &&
                      ParseInt(Field(line, 8, 4), l);
    double qObs = 0, tObs = 0, tCalc = 0;
    bool hasObs = ParseNumber(Field(line, 12, 9), qObs) && ParseNumber(Field(line, 40, 8), tObs);
    bool hasCalc = ParseNumber(Field(line, 48, 8), tCalc);
    int intensity = -1;
    ParseInt(Field(line, 72, 4), intensity);
    if (hasIndices && hasCalc) cur.calculated.push_back({tCalc, h, k, l});
    if (hasObs) {
      ObservedLine o;
      o.twoTheta = tObs;
      o.intensity = intensity;
      o.indexed = hasIndices;
      if (hasIndices) {
        o.h = h;
        o.k = k;
        o.l = l;
      }
      cur.observed.push_back(o);
    }
  }
  return listings;
}

const Listing* ChooseListing(const std::vector<Listing>& listings) {
  for (const Listing& l : listings)
    if (l.reported) return &l;
  return listings.empty() ? nullptr : &listings.back();
}

namespace {

std::string Escape(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '&') out += "&amp;";
    else if (ch == '<') out += "&lt;";
    else if (ch == '>') out += "&gt;";
    else if (ch == '"') out += "&quot;";
    else if (static_cast<unsigned char>(ch) < 0x20) out += ' ';
    else out += ch;
  }
  return out;
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

std::string RenderSvg(const Listing& listing, const std::string& title) {
  const double width = 1000, height = 480, left = 60, right = 20, axisY = 300, top = 50;
  double lo = 1e9, hi = -1e9;
  int maxI = 0;
  for (const auto& o : listing.observed) {
    lo = std::min(lo, o.twoTheta);
    hi = std::max(hi, o.twoTheta);
    maxI = std::max(maxI, o.intensity);
  }
  for (const auto& c : listing.calculated) {
    lo = std::min(lo, c.twoTheta);
    hi = std::max(hi, c.twoTheta);
  }
  if (lo > hi) {
    lo = 0;
    hi = 90;
  }
  double span = std::max(hi - lo, 1.0);
  lo = std::max(0.0, std::floor(lo - 0.05 * span));
  hi = std::ceil(hi + 0.05 * span);
  auto X = [&](double t) { return left + (t - lo) / (hi - lo) * (width - left - right); };

  std::ostringstream s;
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
    << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"sans-serif\">\n";
  s << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s << "<text x=\"" << left << "\" y=\"24\" font-size=\"16\">" << Escape(title) << "</text>\n";
  // Axis with ticks every 5 or 10 degrees.
  s << "<line x1=\"" << left << "\" y1=\"" << axisY << "\" x2=\"" << width - right << "\" y2=\""
    << axisY << "\" stroke=\"black\"/>\n";
  double step = (hi - lo) > 60 ? 10 : 5;
  for (double t = std::ceil(lo / step) * step; t <= hi; t += step) {
    s << "<line x1=\"" << Num(X(t)) << "\" y1=\"" << axisY << "\" x2=\"" << Num(X(t)) << "\" y2=\""
      << axisY + 6 << "\" stroke=\"black\"/>"
      << "<text x=\"" << Num(X(t)) << "\" y=\"" << axisY + 20
      << "\" font-size=\"11\" text-anchor=\"middle\">" << t << "</text>\n";
  }
  s << "<text x=\"" << (width + left) / 2 << "\" y=\"" << axisY + 38
    << "\" font-size=\"12\" text-anchor=\"middle\">2\u03b8 (degrees)</text>\n";
  // Observed lines: sticks above the axis, unindexed ones in red with a mark.
  for (const auto& o : listing.observed) {
    double frac = (maxI > 0 && o.intensity >= 0) ? std::max(0.03, double(o.intensity) / maxI) : 1.0;
    double y = axisY - frac * (axisY - top - 20);
    const char* colour = o.indexed ? "#1f4e9c" : "#c0392b";
    s << "<line class=\"obs" << (o.indexed ? "" : " unindexed") << "\" x1=\"" << Num(X(o.twoTheta))
      << "\" y1=\"" << axisY << "\" x2=\"" << Num(X(o.twoTheta)) << "\" y2=\"" << Num(y)
      << "\" stroke=\"" << colour << "\" stroke-width=\"2\"/>\n";
    if (!o.indexed)
      s << "<text x=\"" << Num(X(o.twoTheta)) << "\" y=\"" << Num(y - 4)
        << "\" font-size=\"12\" fill=\"#c0392b\" text-anchor=\"middle\">?</text>\n";
  }
  // Calculated lines: ticks below the axis with their indices.
  for (const auto& c : listing.calculated) {
    double x = X(c.twoTheta);
    s << "<line class=\"calc\" x1=\"" << Num(x) << "\" y1=\"" << axisY + 44 << "\" x2=\"" << Num(x)
      << "\" y2=\"" << axisY + 58 << "\" stroke=\"#2e7d32\"/>"
      << "<text x=\"" << Num(x) << "\" y=\"" << axisY + 62 << "\" font-size=\"9\" transform=\"rotate(90 "
      << Num(x) << " " << axisY + 62 << ")\">" << c.h << " " << c.k << " " << c.l << "</text>\n";
  }
  s << "<text x=\"" << left << "\" y=\"" << height - 30 << "\" font-size=\"12\">"
    << Escape(listing.cell) << "</text>\n";
  s << "<text x=\"" << left << "\" y=\"" << height - 12 << "\" font-size=\"12\">"
    << Escape(listing.merit) << (listing.reported ? "" : "  (no reported solution: last listing)")
    << "</text>\n";
  s << "</svg>\n";
  return s.str();
}

}  // namespace dolva::plot
