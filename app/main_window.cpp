#include "app/main_window.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/label_sales_window.h"
#include "app/label_totals_window.h"

namespace quarvel::app {

TFMain::TFMain(const importer::FormatSettings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      BAnalyseTousLabels(new QPushButton(QStringLiteral("Analyse tous labels"), this)),
      BAnalyseUnLabel(new QPushButton(QStringLiteral("Analyse un label"), this)) {
  setObjectName(QStringLiteral("FMain"));
  setWindowTitle(QStringLiteral("Quarvel Rights Analyzer 1.01"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  resize(405, 193);
  move(326, 62);

  BAnalyseTousLabels->setObjectName(QStringLiteral("BAnalyseTousLabels"));
  BAnalyseUnLabel->setObjectName(QStringLiteral("BAnalyseUnLabel"));
  for (QPushButton* button : {BAnalyseTousLabels, BAnalyseUnLabel}) {
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  layout->addWidget(BAnalyseTousLabels);
  layout->addWidget(BAnalyseUnLabel);

  connect(BAnalyseTousLabels, &QPushButton::clicked, this, &TFMain::BAnalyseTousLabelsClick);
  connect(BAnalyseUnLabel, &QPushButton::clicked, this, &TFMain::BAnalyseUnLabelClick);
}

void TFMain::BAnalyseTousLabelsClick() {
  TFQuarvelRightsAnalyzer window(settings_, this);
  showModally(window);
}

void TFMain::BAnalyseUnLabelClick() {
  TFQuarvelRightsAnalyzer2 window(settings_, this);
  showModally(window);
}

void TFMain::showModally(AnalysisWindow& window) {
  if (prepare_) prepare_(window);
  window.exec();
}

}  // namespace quarvel::app
