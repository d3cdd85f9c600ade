// Ordering and grouping the grid of "Analyse un label" at 500,000 rows: the time from the user's
// choice (a click on a column header, "Grouper par…") to the rows arranged, through the real grid on
// the offscreen platform. Each measure starts from rows just found, as after a run. The goal is
// below 0.5 s for either.

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/sales_grid.h"
#include "app/sales_table_model.h"

namespace {

using quarvel::analysis::SaleRow;
using quarvel::app::SalesGrid;
using quarvel::app::SalesTableModel;

constexpr int kRows = 500'000;

// Names in the manner of the statements: accents, letter case, repeated as a label's catalogue
// repeats its artists and albums.
std::string Name(std::mt19937& random, const char* stem, int distinct) {
  static const char* const kFirst[] = {"Éclat", "aube", "Zéphyr", "Marée", "ondes", "Nuit", "Été", "lumière"};
  const int n = static_cast<int>(random() % static_cast<unsigned>(distinct));
  return std::string(kFirst[n % 8]) + " " + stem + " " + std::to_string(n);
}

std::vector<SaleRow> Rows() {
  std::mt19937 random(20240501);
  std::vector<SaleRow> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    SaleRow& row = rows[static_cast<std::size_t>(i)];
    row.artiste = Name(random, "Artiste", 2'000);
    row.album = Name(random, "Album", 8'000);
    row.piste = Name(random, "Titre", 100'000);
    row.isrc = "FRX12" + std::to_string(2400000 + i);  // each its own
    if (random() % 20 != 0) row.qte = static_cast<std::int64_t>(random() % 5'000);
    if (random() % 20 != 0) row.amount = static_cast<double>(random() % 10'000'000) / 10'000.0;
  }
  return rows;
}

// The grid of the window, at its usual size, filled with rows just found.
struct Grid {
  Grid() : model(quarvel::importer::FormatSettings{}), grid(&model) {
    grid.resize(1000, 500);
    grid.show();
  }
  void fill() {
    // The header forgets its column too, or clicking it again would change nothing.
    grid.view()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    model.groupBy(-1);
    model.setRows(rows);
    QCoreApplication::processEvents();
  }
  const std::vector<SaleRow> rows = Rows();
  SalesTableModel model;
  SalesGrid grid;
};

Grid& TheGrid() {
  static Grid grid;
  return grid;
}

// A click on the header of column state.range(0); state.range(1) clicks twice (descending).
void BM_SortByHeader(benchmark::State& state) {
  Grid& grid = TheGrid();
  const int column = static_cast<int>(state.range(0));
  const Qt::SortOrder order = state.range(1) != 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
  for (auto _ : state) {
    state.PauseTiming();
    grid.fill();
    state.ResumeTiming();
    grid.grid.view()->horizontalHeader()->setSortIndicator(column, order);
    QCoreApplication::processEvents();
  }
  state.SetLabel(SalesTableModel::ColumnName(column).toStdString());
}

// "Grouper par" column state.range(0).
void BM_GroupBy(benchmark::State& state) {
  Grid& grid = TheGrid();
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    grid.fill();
    state.ResumeTiming();
    grid.model.groupBy(column);
    QCoreApplication::processEvents();
  }
  state.SetLabel(SalesTableModel::ColumnName(column).toStdString());
}

void Columns(benchmark::internal::Benchmark* benchmark, bool withOrder) {
  for (int column = 0; column < quarvel::app::salesColumnCount; ++column) {
    if (withOrder) {
      benchmark->Args({column, 0});
    } else {
      benchmark->Args({column});
    }
  }
  if (withOrder) benchmark->Args({quarvel::app::colArtiste, 1});
}

BENCHMARK(BM_SortByHeader)->Apply([](auto* b) { Columns(b, true); })->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupBy)->Apply([](auto* b) { Columns(b, false); })->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
