#include "app/label_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/money_text.h"

namespace quarvel::app {

namespace {

// Long labels are cut on the axis, where they would squeeze the bars.
constexpr int kAxisLabelLength = 24;
// Room left between two marks of the amounts' axis, in pixels.
constexpr int kMarkGap = 24;

// An empty chart, as the view shows it before any run.
std::unique_ptr<QChart> EmptyChart() {
  auto chart = std::make_unique<QChart>();
  chart->legend()->hide();
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  return chart;
}

// Round values from at or below `low` to at or above `high`, at most `intervals` steps apart: a step
// of 1, 2, 2.5 or 5 times a power of ten.
std::vector<double> Marks(double low, double high, int intervals) {
  const double wanted = (high - low) / std::max(1, intervals);
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  double step = 10 * power;
  for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
    if (factor * power >= wanted * (1 - 1e-9)) {
      step = factor * power;
      break;
    }
  }
  const double first = std::floor(low / step + 1e-9);
  const double last = std::ceil(high / step - 1e-9);
  std::vector<double> marks;
  for (double k = first; k <= last; ++k) marks.push_back(k * step);
  return marks;
}

}  // namespace

LabelChart::LabelChart(const importer::FormatSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), view_(new QChartView(EmptyChart().release(), this)) {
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
  low_ = 0;
  high_ = 0;
  const std::vector<analysis::LabelSum> top = analysis::TopLabels(sums, kTopCount);
  if (top.empty()) {
    view_->setChart(chart.release());
    return;
  }

  // A horizontal bar chart draws its first category at the bottom: the largest goes last.
  auto* set = new QBarSet(QString::fromUtf8("Montant"));
  QStringList categories;
  for (auto entry = top.rbegin(); entry != top.rend(); ++entry) {
    QString name = QString::fromStdString(entry->label);
    if (name.size() > kAxisLabelLength) name = name.left(kAxisLabelLength - 1) + QString::fromUtf8("…");
    // Two labels cut alike stay two categories.
    while (categories.contains(name)) name += QLatin1Char(' ');
    categories.push_back(name);
    *set << entry->sum;
    low_ = std::min(low_, entry->sum);
    high_ = std::max(high_, entry->sum);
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
  auto* valueAxis = new QCategoryAxis;
  valueAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  chart->addAxis(valueAxis, Qt::AlignBottom);
  series->attachAxis(valueAxis);
  view_->setChart(chart.release());
  markValueAxis();
}

void LabelChart::markValueAxis() {
  if (labels_.isEmpty()) return;
  auto* axis = qobject_cast<QCategoryAxis*>(view_->chart()->axes(Qt::Horizontal).value(0));
  if (axis == nullptr) return;
  // As many marks as the width holds, the widest amount setting the room of each.
  const QFontMetrics metrics(axis->labelsFont());
  // (a round mark may have one digit more than the largest amount)
  const int markWidth = metrics.horizontalAdvance(MoneyText(std::max(std::fabs(low_), std::fabs(high_)), settings_)) +
                        metrics.horizontalAdvance(QLatin1Char('0')) + kMarkGap;
  int labelWidth = 0;
  auto* labelAxis = qobject_cast<QBarCategoryAxis*>(view_->chart()->axes(Qt::Vertical).value(0));
  if (labelAxis != nullptr) {
    for (const QString& category : labelAxis->categories()) {
      labelWidth = std::max(labelWidth, metrics.horizontalAdvance(category));
    }
  }
  // The last mark is written centred on the right end of the axis: room for its half.
  view_->chart()->setMargins(QMargins(2, 2, markWidth / 2, 2));
  const int plotWidth = std::max(1, view_->width() - labelWidth - markWidth / 2 - 40);
  const std::vector<double> marks =
      Marks(low_, high_ > low_ ? high_ : low_ + 1, std::clamp(plotWidth / markWidth, 1, 8));

  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  // Each mark ends a category and is written at its end; the first one ends a category of no width.
  axis->setStartValue(marks.front() - (marks.back() - marks.front()) * 1e-6);
  for (const double mark : marks) axis->append(MoneyText(mark, settings_), mark);
  axis->setRange(marks.front(), marks.back());
}

QStringList LabelChart::valueMarks() const {
  auto* axis = qobject_cast<QCategoryAxis*>(view_->chart()->axes(Qt::Horizontal).value(0));
  return axis == nullptr ? QStringList() : axis->categoriesLabels();
}

void LabelChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  markValueAxis();
}

}  // namespace quarvel::app
