#pragma once
// "Analyse tous labels": the window that adds up the amount of every sales record per label over the
// chosen statement files, lists the totals and saves them as "Analyse par label.csv".

#include <memory>

#include "app/analysis_window.h"

namespace quarvel::app {

class FileTableView;
class LabelChart;
class SeenLabels;

class TFQuarvelRightsAnalyzer : public AnalysisWindow {
  Q_OBJECT

 public:
  explicit TFQuarvelRightsAnalyzer(const importer::FormatSettings& settings, QWidget* parent = nullptr);
  ~TFQuarvelRightsAnalyzer() override;

  LabelChart* chart() const { return chart_; }
  // Where the labels of each run are told (by default, a store of the window's own).
  void setSeenLabels(SeenLabels* labels) { seenLabels_ = labels; }

 protected:
  importer::impProcessResultStatus runAnalysis(const std::vector<std::string>& files,
                                               const analysis::RunObserver& observer) override;
  analysis::LineExplanation explainLine(const std::string& file, std::int32_t line,
                                        const analysis::ExplainFollowing& following) override;
  void runEnded(importer::impProcessResultStatus result) override;

 private:
  LabelChart* chart_;    // the totals as bars, beside m
  QLabel* LResultFile;   // where the result file was written
  FileTableView* fileTable_;  // the "Fichiers" tab: the statements of the last run
  std::unique_ptr<SeenLabels> ownLabels_;
  SeenLabels* seenLabels_;
};

}  // namespace quarvel::app
