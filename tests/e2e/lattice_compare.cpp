#include "e2e/lattice_compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace dolva::e2e {

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

std::array<std::array<double, 3>, 3> Basis(const Cell& c) {
  double ca = std::cos(c.alpha * kDeg), cb = std::cos(c.beta * kDeg), cg = std::cos(c.gamma * kDeg);
  double sg = std::sin(c.gamma * kDeg);
  double cx = c.c * cb;
  double cy = c.c * (ca - cb * cg) / sg;
  double cz = std::sqrt(std::max(0.0, c.c * c.c - cx * cx - cy * cy));
  return {{{c.a, 0, 0}, {c.b * cg, c.b * sg, 0}, {cx, cy, cz}}};
}

// Lengths of the shortest lattice vectors (both of each +/- pair).
std::vector<double> ShortVectors(const Cell& c, std::size_t count) {
  auto m = Basis(c);
  std::vector<double> len;
  const int n = 4;
  for (int i = -n; i <= n; ++i)
    for (int j = -n; j <= n; ++j)
      for (int k = -n; k <= n; ++k) {
        if (i == 0 && j == 0 && k == 0) continue;
        double x = i * m[0][0] + j * m[1][0] + k * m[2][0];
        double y = i * m[0][1] + j * m[1][1] + k * m[2][1];
        double z = i * m[0][2] + j * m[1][2] + k * m[2][2];
        len.push_back(std::sqrt(x * x + y * y + z * z));
      }
  std::sort(len.begin(), len.end());
  len.resize(std::min(count, len.size()));
  return len;
}

}  // namespace

double Volume(const Cell& c) {
  double ca = std::cos(c.alpha * kDeg), cb = std::cos(c.beta * kDeg), cg = std::cos(c.gamma * kDeg);
  return c.a * c.b * c.c * std::sqrt(std::max(0.0, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg));
}

bool SameLattice(const Cell& x, const Cell& y, double relTol) {
  if (std::fabs(Volume(x) - Volume(y)) > 3 * relTol * Volume(y)) return false;
  auto vx = ShortVectors(x, 26), vy = ShortVectors(y, 26);
  if (vx.size() != vy.size()) return false;
  for (std::size_t i = 0; i < vx.size(); ++i)
    if (std::fabs(vx[i] - vy[i]) > relTol * vy[i]) return false;
  return true;
}

std::string Describe(const Cell& c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f / %.2f %.2f %.2f (V=%.1f)", c.a, c.b, c.c, c.alpha,
                c.beta, c.gamma, Volume(c));
  return buf;
}

std::vector<Cell> ReportedCells(const std::string& condensed) {
  std::vector<Cell> cells;
  std::istringstream in(condensed);
  std::string line;
  Cell cur{0, 0, 0, 90, 90, 90};
  bool have = false;
  auto twoNumbers = [](const std::string& s, std::size_t at, double& first) {
    return std::sscanf(s.c_str() + at, "%lf", &first) == 1;
  };
  while (std::getline(in, line)) {
    std::size_t p;
    auto field = [&](const char* key, double& edge, const char* angleKey, double& angle) {
      if ((p = line.find(key)) != std::string::npos && line.find(angleKey) != std::string::npos) {
        twoNumbers(line, p + std::string(key).size(), edge);
        std::size_t q = line.find(angleKey);
        twoNumbers(line, q + std::string(angleKey).size(), angle);
        return true;
      }
      return false;
    };
    if (field("  A =", cur.a, "alpha =", cur.alpha)) have = true;
    field("  B =", cur.b, "beta =", cur.beta);
    field("  C =", cur.c, "gamma =", cur.gamma);
    if (line.find("Any common factor in the quadratic forms") != std::string::npos && have)
      cells.push_back(cur);
  }
  return cells;
}

}  // namespace dolva::e2e
