#pragma once
// Shared by the window tests: a temporary directory made the working directory (the windows find
// their filter files and write their result there), and recorders for the injected file choice and
// message boxes.

#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../analysis/analysis_test_support.h"
#include "analysis/filter_search.h"
#include "app/analysis_window.h"
#include "app/user_settings.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quarvel::app::testing {

using analysis::testing::kHeader;
using analysis::testing::kSalesFilter;
using analysis::testing::kTotalsFilter;
using analysis::testing::TempDir;

// French number formats, as the windows get them from a French locale.
inline const importer::FormatSettings kFrench{};

// A message box the window asked for.
struct Shown {
  MessageKind kind;  // its look
  QString text;      // its text
  bool operator==(const Shown&) const = default;
};

inline void PrintTo(const Shown& shown, std::ostream* out) {
  *out << (shown.kind == MessageKind::Critical ? "critical: " : "information: ") << shown.text.toStdString();
}

// Makes a fresh temporary directory the working directory for the lifetime of the object.
class InTempDir {
 public:
  InTempDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.Path("")); }
  ~InTempDir() { std::filesystem::current_path(previous_); }
  InTempDir(const InTempDir&) = delete;
  InTempDir& operator=(const InTempDir&) = delete;

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

// Equips `window` with a file choice that answers `files` (counting the questions) and a message box
// recorder.
inline void Equip(AnalysisWindow& window, const QStringList& files, int& choices, std::vector<Shown>& shown) {
  window.setFileChooser([&choices, files](QWidget*) {
    ++choices;
    return files;
  });
  window.setMessageShower([&shown](QWidget*, MessageKind kind, const QString& text) { shown.push_back({kind, text}); });
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// The message of a filter `name` found in none of the folders searched, no folder being chosen.
inline QString FilterNotFound(const std::string& name) {
  return Q("Impossible de lire le fichier filtre \"" + name + "\" : fichier introuvable dans " +
           std::filesystem::current_path().string() +
           " (dossier de travail), ") +
         UserFolder() + Q(" (dossier de l'utilisateur), " + analysis::InstalledFiltersFolder() + " (filtres installés)");
}

// Sends a drag of `urls` onto `target` (a window or any control of it), then drops them; returns
// whether the drag was accepted.
inline bool DragAndDrop(QWidget& target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  QCoreApplication::processEvents();  // the run starts once the drop has returned
  return true;
}

}  // namespace quarvel::app::testing
