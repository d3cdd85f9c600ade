#include "app/label_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace quarvel::app {

namespace {

// Long labels are cut on the axis, where they would squeeze the bars.
constexpr int kAxisLabelLength = 24;

}  // namespace

LabelChart::LabelChart(QWidget* parent) : QWidget(parent), chart_(new QChart), view_(new QChartView(chart_, this)) {
  chart_->legend()->hide();
  chart_->setMargins(QMargins(2, 2, 2, 2));
  chart_->setBackgroundRoundness(0);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setObjectName(QStringLiteral("chartView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

void LabelChart::showTotals(const std::vector<analysis::LabelSum>& sums) {
  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    axis->deleteLater();
  }
  labels_.clear();
  values_.clear();
  const std::vector<analysis::LabelSum> top = analysis::TopLabels(sums, kTopCount);
  if (top.empty()) return;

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

  auto* series = new QHorizontalBarSeries;
  series->append(set);
  chart_->addSeries(series);
  auto* labelAxis = new QBarCategoryAxis;
  labelAxis->append(categories);
  chart_->addAxis(labelAxis, Qt::AlignLeft);
  series->attachAxis(labelAxis);
  auto* valueAxis = new QValueAxis;
  valueAxis->setRange(low, high > low ? high : low + 1);
  valueAxis->setLabelFormat(QStringLiteral("%.0f"));
  valueAxis->applyNiceNumbers();
  chart_->addAxis(valueAxis, Qt::AlignBottom);
  series->attachAxis(valueAxis);
}

}  // namespace quarvel::app
