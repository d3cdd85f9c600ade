#pragma once
// "Analyse tous labels": the window that adds up the amount of every sales record per label over the
// chosen statement files, lists the totals and saves them as "Analyse par label.csv".

#include "app/analysis_window.h"

namespace quarvel::app {

class TFQuarvelRightsAnalyzer : public AnalysisWindow {
  Q_OBJECT

 public:
  explicit TFQuarvelRightsAnalyzer(const importer::FormatSettings& settings, QWidget* parent = nullptr);

 protected:
  importer::impProcessResultStatus runAnalysis(const std::vector<std::string>& files,
                                               const analysis::RunObserver& observer) override;
  void runEnded(importer::impProcessResultStatus result) override;
};

}  // namespace quarvel::app
