#pragma once
// The totals of the all-labels window as a horizontal bar chart: the labels of largest sum, the
// largest at the top, the amounts' axis in money with as many marks as its width holds.

#include <QWidget>

#include <vector>

#include "analysis/label_totals.h"
#include "importer/format_settings.h"

class QChart;
class QChartView;

namespace quarvel::app {

class LabelChart : public QWidget {
  Q_OBJECT

 public:
  // The number of labels the chart shows at most.
  static constexpr std::size_t kTopCount = 20;

  explicit LabelChart(const importer::FormatSettings& settings, QWidget* parent = nullptr);

  // Shows the kTopCount largest of `sums`; an empty list empties the chart.
  void showTotals(const std::vector<analysis::LabelSum>& sums);
  // The labels shown, the top bar first, and their sums.
  QStringList labels() const { return labels_; }
  QList<double> values() const { return values_; }
  // The marks of the amounts' axis, from left to right.
  QStringList valueMarks() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Marks the amounts' axis for the chart's present width.
  void markValueAxis();

  const importer::FormatSettings settings_;
  QChartView* view_;
  QStringList labels_;
  QList<double> values_;
  double low_ = 0;   // the smallest amount shown, or 0
  double high_ = 0;  // the largest amount shown, or 0
};

}  // namespace quarvel::app
