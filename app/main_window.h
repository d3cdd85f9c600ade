#pragma once
// The main window: two large buttons, each opening one of the analysis windows as a modal dialog,
// and below them the folder the filter files are read from, which the user may change.

#include <QWidget>

#include <functional>
#include <memory>

#include "importer/format_settings.h"

class QLabel;
class QPushButton;

namespace quarvel::app {

class AnalysisWindow;
class SeenLabels;

// Asks the user for a folder, starting from `current`; an empty text when the choice is cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;

class TFMain : public QWidget {
  Q_OBJECT

 public:
  explicit TFMain(const importer::FormatSettings& settings, QWidget* parent = nullptr);
  ~TFMain() override;

  // Called with each analysis window just before it is shown (lets tests equip it).
  void setWindowPreparer(std::function<void(AnalysisWindow&)> prepare) { prepare_ = std::move(prepare); }
  void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
  // The line that says where the filters are read from.
  QString filterFolderText() const;

 public slots:
  void BAnalyseTousLabelsClick();
  void BAnalyseUnLabelClick();
  // "Dossier des filtres…": the folder chosen is searched first from now on, and at the next starts.
  void BFilterFolderClick();
  // "Par défaut": forgets the chosen folder.
  void BFilterFolderDefaultClick();
  // Shows again where the filters are read from (a filter may have been added or removed).
  void showFilterFolder();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Shows `window` modally; it is destroyed when it closes, as it goes out of scope.
  void showModally(AnalysisWindow& window);

  const importer::FormatSettings settings_;
  QPushButton* BAnalyseTousLabels;
  QPushButton* BAnalyseUnLabel;
  QLabel* LFilterFolder;               // "Filtres : <folder>"
  QPushButton* BFilterFolder;          // "Dossier des filtres…"
  QPushButton* BFilterFolderDefault;   // "Par défaut", enabled while a folder is chosen
  std::function<void(AnalysisWindow&)> prepare_;
  FolderChooser chooseFolder_;
  std::unique_ptr<SeenLabels> seenLabels_;  // the labels met since the start, offered by "Analyse un label"
};

}  // namespace quarvel::app
