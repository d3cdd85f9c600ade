#pragma once
// "Analyse un label": the window that lists, in a grid, every sales record of the chosen statement
// files whose label is exactly the name typed in ELabel.

#include "app/analysis_window.h"

class QLineEdit;

namespace quarvel::app {

class SalesGrid;
class SalesTableModel;

class TFQuarvelRightsAnalyzer2 : public AnalysisWindow {
  Q_OBJECT

 public:
  explicit TFQuarvelRightsAnalyzer2(const importer::FormatSettings& settings, QWidget* parent = nullptr);

  SalesTableModel* vventes() const { return vventes_; }
  SalesGrid* cxGrid1() const { return cxGrid1_; }

 protected:
  bool readyToRun() override;
  void runAnalysis(const std::vector<std::string>& files, const analysis::RunObserver& observer) override;

 private:
  QLineEdit* ELabel;
  SalesTableModel* vventes_;
  SalesGrid* cxGrid1_;
};

}  // namespace quarvel::app
