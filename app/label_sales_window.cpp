#include "app/label_sales_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/label_sales.h"
#include "app/sales_grid.h"
#include "app/sales_table_model.h"

namespace quarvel::app {

TFQuarvelRightsAnalyzer2::TFQuarvelRightsAnalyzer2(const importer::FormatSettings& settings, QWidget* parent)
    : AnalysisWindow(settings, parent),
      ELabel(new QLineEdit(this)),
      vventes_(new SalesTableModel(settings, this)),
      cxGrid1_(new SalesGrid(vventes_, this)) {
  setObjectName(QStringLiteral("FQuarvelRightsAnalyzer2"));
  resize(650, 546);
  Label1->setText(QString::fromUtf8(
      "Entrez le nom exact d'un label , cliquez sur \"Analyser des fichiers\", sélectionnez-en un ou plusieurs, le "
      "logiciel va aficher les ventes de ce label."));
  ELabel->setObjectName(QStringLiteral("ELabel"));
  vventes_->setObjectName(QStringLiteral("vventes"));
  cxGrid1_->setObjectName(QStringLiteral("cxGrid1"));
  m->setFixedHeight(36);

  auto* labelRow = new QFormLayout;
  labelRow->addRow(QStringLiteral("Label"), ELabel);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(LTime);
  progressRow->addWidget(pb, 1);
  progressRow->addWidget(BAbort);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(labelRow);
  layout->addWidget(Button1);
  layout->addWidget(LStatus);
  layout->addLayout(progressRow);
  layout->addWidget(cxGrid1_, 1);
  layout->addWidget(m);
}

bool TFQuarvelRightsAnalyzer2::readyToRun() {
  // Only an empty text is refused: a name made of spaces is searched as typed.
  if (!ELabel->text().isEmpty()) return true;
  showMessage(MessageKind::Information, QStringLiteral("Veuillez choisir un label"));
  return false;
}

void TFQuarvelRightsAnalyzer2::runAnalysis(const std::vector<std::string>& files,
                                           const analysis::RunObserver& observer) {
  vventes_->setRows({});
  // The name is read again at every record, so an edit made during the run applies from the next
  // record on; each row found goes to the top of the grid at once, and stays there if a later file
  // fails.
  const analysis::SalesQuery query{[this] { return ELabel->text().toStdString(); },
                                   [this](analysis::SaleRow row) { vventes_->prependRow(std::move(row)); }};
  const importer::impProcessResultStatus result =
      analysis::RunSalesQuery(query, files, analysis::kLabelSalesFilter, settings_, observer);
  setLines({analysis::FailureLine(result)});
}

}  // namespace quarvel::app
