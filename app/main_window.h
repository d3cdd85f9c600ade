#pragma once
// The main window: two large buttons, each opening one of the analysis windows as a modal dialog.

#include <QWidget>

#include <functional>

#include "importer/format_settings.h"

class QPushButton;

namespace quarvel::app {

class AnalysisWindow;

class TFMain : public QWidget {
  Q_OBJECT

 public:
  explicit TFMain(const importer::FormatSettings& settings, QWidget* parent = nullptr);

  // Called with each analysis window just before it is shown (lets tests equip it).
  void setWindowPreparer(std::function<void(AnalysisWindow&)> prepare) { prepare_ = std::move(prepare); }

 public slots:
  void BAnalyseTousLabelsClick();
  void BAnalyseUnLabelClick();

 private:
  // Shows `window` modally; it is destroyed when it closes, as it goes out of scope.
  void showModally(AnalysisWindow& window);

  const importer::FormatSettings settings_;
  QPushButton* BAnalyseTousLabels;
  QPushButton* BAnalyseUnLabel;
  std::function<void(AnalysisWindow&)> prepare_;
};

}  // namespace quarvel::app
