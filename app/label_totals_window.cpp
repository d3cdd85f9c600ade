/*
 * Builds the window that adds up sales per label and runs that analysis on the files it is given.
 * The constructor places the widgets it inherits from AnalysisWindow together with its own chart,
 * file table and result-file label. runAnalysis hands the files to RunLabelTotals with the
 * label-totals filter and output file, then passes the result to the lines, the chart, the
 * "Fichiers" tab and the seen-labels store. runEnded and explainLine use that same output file and
 * filter.
 */
#include "app/label_totals_window.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/file_table.h"
#include "analysis/label_totals.h"
#include "app/filter_folders.h"
#include "app/file_table_view.h"
#include "app/label_chart.h"
#include "app/seen_labels.h"
#include "app/window_size.h"

namespace quarvel::app {

// seenLabels_ starts at the window's own store, so runAnalysis can call add even if setSeenLabels
// is never called. This relies on ownLabels_ being declared before seenLabels_, so it is built
// first.
TFQuarvelRightsAnalyzer::TFQuarvelRightsAnalyzer(const importer::FormatSettings& settings, QWidget* parent)
    : AnalysisWindow(settings, parent),
      chart_(new LabelChart(settings, this)),
      LResultFile(new QLabel(this)),
      fileTable_(new FileTableView(this)),
      ownLabels_(std::make_unique<SeenLabels>()),
      seenLabels_(ownLabels_.get()) {
  setObjectName(QStringLiteral("FQuarvelRightsAnalyzer"));
  KeepWindowSize(*this, QSize(960, 640));
  Label1->setText(QString::fromUtf8(
      "Cliquez sur \"Analyser des fichiers\", sélectionnez-en un ou plusieurs, le logiciel va calculer le montant "
      "rattaché à chaque label."));

  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(LTime);
  progressRow->addWidget(pb, 1);
  progressRow->addWidget(BAbort);

  chart_->setObjectName(QStringLiteral("chart"));
  LResultFile->setObjectName(QStringLiteral("LResultFile"));
  LResultFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // An Ignored horizontal policy stops a long saved path from widening the window, and the
  // selectable text lets the path be copied.
  LResultFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* resultRow = new QHBoxLayout;
  resultRow->addWidget(m, 1);
  resultRow->addWidget(chart_, 1);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(Button1, 1);
  buttonRow->addWidget(BJournal);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(buttonRow);
  layout->addWidget(LStatus);
  layout->addWidget(LFile);
  layout->addLayout(progressRow);
  // The result row and the file table go in through TabsWithFileTable; stretch 1 gives them the
  // spare height, so the status lines above keep their natural size.
  layout->addWidget(TabsWithFileTable(resultRow, QStringLiteral("Labels"), fileTable_, this), 1);
  layout->addWidget(LResultFile);
}

TFQuarvelRightsAnalyzer::~TFQuarvelRightsAnalyzer() = default;

importer::impProcessResultStatus TFQuarvelRightsAnalyzer::runAnalysis(const std::vector<std::string>& files,
                                                                      const analysis::RunObserver& observer) {
  // One call reads every file and returns everything shown below: the per-label sums, the lines
  // and the status of the last result.
  const analysis::LabelTotals totals =
      analysis::RunLabelTotals(files, FilterPath(analysis::kLabelTotalsFilter), analysis::kLabelTotalsFile, settings_,
                               observer, jobs());
  setLines(totals.lines);
  chart_->showTotals(totals.sums);
  fileTable_->showTable(analysis::MakeFileTable(totals, files), settings_);
  std::vector<std::string> labels;
  for (const analysis::LabelSum& sum : totals.sums) labels.push_back(sum.label);
  // Labels go to the store set by setSeenLabels. The main window shares that store with the
  // single-label window, which offers them as completions.
  seenLabels_->add(labels);
  // The path shows only when the last result is prsOk. Otherwise the label is cleared, so a path
  // from an earlier successful run does not stay on screen after a failed one.
  LResultFile->setText(totals.lastResult == importer::prsOk
                           ? QString::fromUtf8("Enregistré dans : %1")
                                 .arg(QDir::toNativeSeparators(QFileInfo(QString::fromUtf8(analysis::kLabelTotalsFile))
                                                                   .absoluteFilePath()))
                           : QString());
  return totals.lastResult;
}

void TFQuarvelRightsAnalyzer::runEnded(importer::impProcessResultStatus result) {
  // Only a prsOk run announces the saved file; any other status shows no message here.
  if (result != importer::prsOk) return;
  showMessage(MessageKind::Information,
              QString::fromUtf8("Fichier %1 enregistré").arg(QString::fromUtf8(analysis::kLabelTotalsFile)));
}

analysis::LineExplanation TFQuarvelRightsAnalyzer::explainLine(const std::string& file, std::int32_t line,
                                                               const analysis::ExplainFollowing& following) {
  // Uses the same filter as runAnalysis and the label-totals field declarations, so the trace
  // explains a line the way the run read it.
  return analysis::ExplainLine(file, line, FilterPath(analysis::kLabelTotalsFilter), analysis::DeclareLabelTotalsFields,
                               settings_, following);
}

}  // namespace quarvel::app
