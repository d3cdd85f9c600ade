#pragma once
// The totals of the all-labels window as a horizontal bar chart: the labels of largest sum, the
// largest at the top.

#include <QWidget>

#include <vector>

#include "analysis/label_totals.h"

class QChart;
class QChartView;

namespace quarvel::app {

class LabelChart : public QWidget {
  Q_OBJECT

 public:
  // The number of labels the chart shows at most.
  static constexpr std::size_t kTopCount = 20;

  explicit LabelChart(QWidget* parent = nullptr);

  // Shows the kTopCount largest of `sums`; an empty list empties the chart.
  void showTotals(const std::vector<analysis::LabelSum>& sums);
  // The labels shown, the top bar first, and their sums.
  QStringList labels() const { return labels_; }
  QList<double> values() const { return values_; }

 private:
  QChartView* view_;
  QStringList labels_;
  QList<double> values_;
};

}  // namespace quarvel::app
