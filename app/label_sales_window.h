#pragma once
// "Analyse un label": the window that lists, in a grid, every sales record of the chosen statement
// files whose label is exactly the name typed in ELabel.

#include <memory>
#include <mutex>
#include <string>

#include "app/analysis_window.h"

class QLineEdit;

namespace quarvel::app {

class SalesGrid;
class SeenLabels;
class SalesTableModel;

class TFQuarvelRightsAnalyzer2 : public AnalysisWindow {
  Q_OBJECT

 public:
  explicit TFQuarvelRightsAnalyzer2(const importer::FormatSettings& settings, QWidget* parent = nullptr);
  ~TFQuarvelRightsAnalyzer2() override;

  SalesTableModel* vventes() const { return vventes_; }
  SalesGrid* cxGrid1() const { return cxGrid1_; }
  // Where the labels met are told and the completions of ELabel taken from (by default, a store of the
  // window's own).
  void setSeenLabels(SeenLabels* labels);
  // Asks for the file the rows are exported to; an empty text when the choice is cancelled.
  void setExportChooser(std::function<QString(QWidget* parent)> chooser) { chooseExport_ = std::move(chooser); }

 protected:
  bool readyToRun() override;
  importer::impProcessResultStatus runAnalysis(const std::vector<std::string>& files,
                                               const analysis::RunObserver& observer) override;
  analysis::LineExplanation explainLine(const std::string& file, std::int32_t line,
                                        const analysis::ExplainFollowing& following) override;

 private:
  // Asks where to export the grid's rows, writes them there and says so.
  void exportRows();
  // "Exporter…" is offered when the grid has rows and no run is going on.
  void updateExport();

  QLineEdit* ELabel;
  QPushButton* BExport;  // "Exporter…": the grid's rows as a CSV file
  bool analysing_ = false;  // runAnalysis is under way
  // The text of ELabel, kept up to date as it is edited; read by the threads that read the files.
  std::mutex typedLabelMutex_;
  std::string typedLabel_;
  SalesTableModel* vventes_;
  SalesGrid* cxGrid1_;
  std::unique_ptr<SeenLabels> ownLabels_;
  SeenLabels* seenLabels_;
  std::function<QString(QWidget* parent)> chooseExport_;
};

}  // namespace quarvel::app
