// Cost of the reduced-cell search: one full sweep over the 3,176,523 integer
// matrices, on a cell that no matrix of the sweep reduces (its shortest
// third edge is c - 7a - 5b), and the first-matrix case of a reduced cell.
#include <benchmark/benchmark.h>

#include "reduction/metric.h"

namespace {

dolva::MetricTensor ObliqueCell() {
  // a = (4, 0, 0), b = (0.5, 5, 0), c = 7a + 5b + (0.3, 0.2, 6).
  const double a[3] = {4, 0, 0}, b[3] = {0.5, 5, 0};
  const double c[3] = {7 * 4 + 5 * 0.5 + 0.3, 5 * 5 + 0.2, 6};
  auto dot = [](const double* x, const double* y) {
    return static_cast<float>(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]);
  };
  dolva::MetricTensor g;
  g.A() = dot(a, a);
  g.B() = dot(b, b);
  g.C() = dot(c, c);
  g.D() = dot(b, c);
  g.E() = dot(a, c);
  g.F() = dot(a, b);
  dolva::NormaliseMetric(g);
  return g;
}

void BM_FullSweepWithoutSuccess(benchmark::State& state) {
  const dolva::MetricTensor in = ObliqueCell();
  dolva::MetricTensor out;
  std::int32_t type = 0;
  for (auto _ : state) {
    const bool found = dolva::SweepForReducedMetric(in, out, dolva::kReductionTolerance, type);
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FullSweepWithoutSuccess)->Unit(benchmark::kMillisecond);

void BM_ReducedCellFirstMatrix(benchmark::State& state) {
  const dolva::MetricTensor in = dolva::CellToMetric(5.1f, 6.3f, 7.4f, 80.3f, 85.7f, 75.2f);
  dolva::MetricTensor out;
  std::int32_t type = 0;
  for (auto _ : state) {
    const bool found = dolva::SweepForReducedMetric(in, out, dolva::kReductionTolerance, type);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ReducedCellFirstMatrix);

}  // namespace

BENCHMARK_MAIN();
