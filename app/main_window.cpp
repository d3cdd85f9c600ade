/*
 * Builds the main window and connects its buttons. Each analysis button creates its window on the
 * stack and points it at the shared seenLabels_ store, so labels found by the totals window are
 * offered by the single-label one. It then runs the window through showModally, which calls the
 * optional preparer, runs exec and refreshes the folder line afterwards. The folder buttons set or
 * clear the chosen folder through SetChosenFilterFolder and refresh the same line.
 * filterFolderText builds that line from where the two filter files are found among
 * FilterFolders().
 */
#include "app/main_window.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/label_sales.h"
#include "analysis/label_totals.h"
#include "app/filter_folders.h"
#include "app/label_sales_window.h"
#include "app/label_totals_window.h"
#include "app/seen_labels.h"
#include "app/window_size.h"

namespace quarvel::app {

namespace {

// The default chooser; setFolderChooser can replace it.
QString ChooseFolder(QWidget* parent, const QString& current) {
  return QFileDialog::getExistingDirectory(parent, QString::fromUtf8("Dossier des filtres"), current);
}

QString Native(const std::string& path) { return QDir::toNativeSeparators(QString::fromStdString(path)); }

// A folder as the line under the buttons shows it: a folder of the user's home begins with "~".
QString Shown(const std::string& path) {
  const QString home = QDir::homePath();
  const QString folder = QString::fromStdString(path);
  // This is skipped when home is the root, where every path would match it. The '/' test stops a
  // sibling such as /home/u2 from matching /home/u. For example, with home /home/u, the folder
  // /home/u/filtres shows as ~/filtres.
  if (home != QDir::rootPath() && (folder == home || folder.startsWith(home + QLatin1Char('/')))) {
    return QDir::toNativeSeparators(QLatin1Char('~') + folder.mid(home.size()));
  }
  return Native(path);
}

// A label that shows its text cut in the middle when it is too long for its width: the start and
// the end of a path are what tell it.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    // Only the painted copy is cut: text() keeps the whole string, so more of it reappears when
    // the window grows.
    painter.drawText(area, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
  }
};

}  // namespace

TFMain::TFMain(const importer::FormatSettings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      BAnalyseTousLabels(new QPushButton(QStringLiteral("Analyse tous labels"), this)),
      BAnalyseUnLabel(new QPushButton(QStringLiteral("Analyse un label"), this)),
      LFilterFolder(new MiddleElidedLabel(this)),
      BFilterFolder(new QPushButton(QString::fromUtf8("Dossier des filtres…"), this)),
      BFilterFolderDefault(new QPushButton(QString::fromUtf8("Par défaut"), this)),
      chooseFolder_(ChooseFolder),
      seenLabels_(std::make_unique<SeenLabels>()) {
  setObjectName(QStringLiteral("FMain"));
  setWindowTitle(QStringLiteral("Quarvel Rights Analyzer " QUARVEL_VERSION));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  // The two buttons keep their designed height above the row of the filters' folder.
  KeepWindowSize(*this, QSize(405, 225));
  move(326, 62);

  BAnalyseTousLabels->setObjectName(QStringLiteral("BAnalyseTousLabels"));
  BAnalyseUnLabel->setObjectName(QStringLiteral("BAnalyseUnLabel"));
  // Both buttons expand, so they share the row equally and take the height of the stretched row.
  for (QPushButton* button : {BAnalyseTousLabels, BAnalyseUnLabel}) {
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  LFilterFolder->setObjectName(QStringLiteral("LFilterFolder"));
  // A long path must not widen the window: it is cut, and shown whole in the tooltip.
  LFilterFolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  BFilterFolder->setObjectName(QStringLiteral("BFilterFolder"));
  BFilterFolder->setToolTip(QString::fromUtf8("Choisir le dossier où lire les fichiers filtres"));
  BFilterFolderDefault->setObjectName(QStringLiteral("BFilterFolderDefault"));
  BFilterFolderDefault->setToolTip(QString::fromUtf8(
      "Lire les filtres du dossier de travail, sinon du dossier de l'utilisateur, sinon des filtres installés"));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addWidget(BAnalyseTousLabels);
  buttons->addWidget(BAnalyseUnLabel);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(LFilterFolder, 1);
  folderRow->addWidget(BFilterFolder);
  folderRow->addWidget(BFilterFolderDefault);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  // Stretch 1 gives the spare height to the buttons, while the folder row keeps its natural
  // height.
  layout->addLayout(buttons, 1);
  layout->addLayout(folderRow);

  connect(BAnalyseTousLabels, &QPushButton::clicked, this, &TFMain::BAnalyseTousLabelsClick);
  connect(BAnalyseUnLabel, &QPushButton::clicked, this, &TFMain::BAnalyseUnLabelClick);
  connect(BFilterFolder, &QPushButton::clicked, this, &TFMain::BFilterFolderClick);
  connect(BFilterFolderDefault, &QPushButton::clicked, this, &TFMain::BFilterFolderDefaultClick);
  showFilterFolder();
}

TFMain::~TFMain() = default;

void TFMain::BAnalyseTousLabelsClick() {
  // The window lives only during exec and is destroyed when this returns, so each click opens a
  // fresh window. The labels survive in seenLabels_.
  TFQuarvelRightsAnalyzer window(settings_, this);
  window.setSeenLabels(seenLabels_.get());
  showModally(window);
}

void TFMain::BAnalyseUnLabelClick() {
  TFQuarvelRightsAnalyzer2 window(settings_, this);
  window.setSeenLabels(seenLabels_.get());
  showModally(window);
}

void TFMain::BFilterFolderClick() {
  const QString current = ChosenFilterFolder();
  // With no folder chosen, the dialog starts in the current directory.
  const QString folder = chooseFolder_(this, current.isEmpty() ? QDir::currentPath() : current);
  // A cancelled dialog leaves the chosen folder as it was.
  if (folder.isEmpty()) return;
  SetChosenFilterFolder(folder);
  showFilterFolder();
}

void TFMain::BFilterFolderDefaultClick() {
  SetChosenFilterFolder(QString());
  showFilterFolder();
}

QString TFMain::filterFolderText() const {
  const std::vector<analysis::FilterFolder> folders = FilterFolders();
  const analysis::FilterFolder* totals = analysis::FolderHolding(analysis::kLabelTotalsFilter, folders);
  const analysis::FilterFolder* sales = analysis::FolderHolding(analysis::kLabelSalesFilter, folders);
  if (totals == nullptr && sales == nullptr) return QString::fromUtf8("Filtres : aucun filtre trouvé");
  // The case where both are null has already returned, so totals is non-null here, and equal
  // pointers mean both filters are found in the same folder.
  if (totals == sales) return QString::fromUtf8("Filtres : %1").arg(Shown(totals->path));
  const auto place = [](const analysis::FilterFolder* folder) {
    return folder == nullptr ? QString::fromUtf8("introuvable") : Shown(folder->path);
  };
  // For example: "Filtres : ~/a (tous labels), introuvable (un label)".
  return QString::fromUtf8("Filtres : %1 (tous labels), %2 (un label)").arg(place(totals), place(sales));
}

void TFMain::showFilterFolder() {
  LFilterFolder->setText(filterFolderText());
  QStringList searched;
  // The tooltip lists every searched folder in search order, each with its role, using the
  // platform's separators.
  for (const analysis::FilterFolder& folder : FilterFolders()) {
    searched.push_back(QString::fromUtf8("%1 (%2)").arg(Native(folder.path), QString::fromStdString(folder.role)));
  }
  LFilterFolder->setToolTip(QString::fromUtf8("Dossiers cherchés, dans l'ordre :\n") + searched.join('\n'));
  // "Par défaut" has nothing to forget unless a folder is chosen, so it is enabled only then.
  BFilterFolderDefault->setEnabled(!ChosenFilterFolder().isEmpty());
}

void TFMain::showEvent(QShowEvent* event) {
  // Refreshes on each show, because filter files may have appeared or gone while the window was
  // hidden.
  showFilterFolder();
  QWidget::showEvent(event);
}

void TFMain::showModally(AnalysisWindow& window) {
  // prepare_ is optional and may be empty.
  if (prepare_) prepare_(window);
  window.exec();
  // Refreshes after exec returns, so a change made while the dialog was open shows at once.
  showFilterFolder();
}

}  // namespace quarvel::app
