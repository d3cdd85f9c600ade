#include "app/label_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quarvel::app {

namespace {

// Long labels are cut on the axis, where they would squeeze the bars.
constexpr int kAxisLabelLength = 24;

// An empty chart, as the view shows it before any run.
std::unique_ptr<QChart> EmptyChart() {
  auto chart = std::make_unique<QChart>();
  chart->legend()->hide();
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  return chart;
}

}  // namespace

LabelChart::LabelChart(QWidget* parent) : QWidget(parent), view_(new QChartView(EmptyChart().release(), this)) {
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setObjectName(QStringLiteral("chartView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

void LabelChart::showTotals(const std::vector<analysis::LabelSum>& sums) {
  // A fresh chart each time: the view gives up the previous one, which goes here.
  std::unique_ptr<QChart> previous(view_->chart());
  std::unique_ptr<QChart> chart = EmptyChart();
  labels_.clear();
  values_.clear();
  const std::vector<analysis::LabelSum> top = analysis::TopLabels(sums, kTopCount);
  if (top.empty()) {
    view_->setChart(chart.release());
    return;
  }

  // A horizontal bar chart draws its first category at the bottom: the largest goes last.
  auto* set = new QBarSet(QString::fromUtf8("Montant"));
  QStringList categories;
  double low = 0;
  double high = 0;
  for (auto entry = top.rbegin(); entry != top.rend(); ++entry) {
    QString name = QString::fromStdString(entry->label);
    if (name.size() > kAxisLabelLength) name = name.left(kAxisLabelLength - 1) + QString::fromUtf8("…");
    // Two labels cut alike stay two categories.
    while (categories.contains(name)) name += QLatin1Char(' ');
    categories.push_back(name);
    *set << entry->sum;
    low = std::min(low, entry->sum);
    high = std::max(high, entry->sum);
  }
  for (const analysis::LabelSum& entry : top) {
    labels_.push_back(QString::fromStdString(entry.label));
    values_.push_back(entry.sum);
  }

  // The chart owns what is added to it.
  auto* series = new QHorizontalBarSeries;
  series->append(set);
  chart->addSeries(series);
  auto* labelAxis = new QBarCategoryAxis;
  labelAxis->append(categories);
  labelAxis->setTruncateLabels(false);
  chart->addAxis(labelAxis, Qt::AlignLeft);
  series->attachAxis(labelAxis);
  auto* valueAxis = new QValueAxis;
  valueAxis->setRange(low, high > low ? high : low + 1);
  valueAxis->setLabelFormat(QStringLiteral("%.0f"));
  valueAxis->applyNiceNumbers();
  chart->addAxis(valueAxis, Qt::AlignBottom);
  series->attachAxis(valueAxis);
  view_->setChart(chart.release());
}

}  // namespace quarvel::app
