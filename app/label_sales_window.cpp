#include "app/label_sales_window.h"

#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <functional>

#include "analysis/label_sales.h"
#include "app/filter_folders.h"
#include "app/sales_grid.h"
#include "app/seen_labels.h"
#include "app/sales_table_model.h"
#include "app/window_size.h"

namespace quarvel::app {

namespace {

QString ChooseExportFile(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, QString::fromUtf8("Exporter les ventes"), QStringLiteral("ventes.csv"),
                                      QString::fromUtf8("Fichiers CSV (*.csv);;Tous les fichiers (*)"));
}

// Ends the table's run when the analysis leaves, also by an error: the grid then shows the rows found.
class TableRun {
 public:
  explicit TableRun(SalesTableModel& table) : table_(table) {}
  ~TableRun() {
    if (started_) table_.endRun();
  }
  TableRun(const TableRun&) = delete;
  TableRun& operator=(const TableRun&) = delete;

  void start() {
    table_.beginRun();
    started_ = true;
  }

 private:
  SalesTableModel& table_;
  bool started_ = false;
};

// Calls its function when it goes out of scope, also by an exception.
class OnExit {
 public:
  explicit OnExit(std::function<void()> function) : function_(std::move(function)) {}
  ~OnExit() { function_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  std::function<void()> function_;
};

}  // namespace

TFQuarvelRightsAnalyzer2::TFQuarvelRightsAnalyzer2(const importer::FormatSettings& settings, QWidget* parent)
    : AnalysisWindow(settings, parent),
      ELabel(new QLineEdit(this)),
      BExport(new QPushButton(QString::fromUtf8("Exporter…"), this)),
      vventes_(new SalesTableModel(settings, this)),
      cxGrid1_(new SalesGrid(vventes_, this)),
      ownLabels_(std::make_unique<SeenLabels>()),
      seenLabels_(ownLabels_.get()),
      chooseExport_(ChooseExportFile) {
  setObjectName(QStringLiteral("FQuarvelRightsAnalyzer2"));
  KeepWindowSize(*this, QSize(1024, 700));
  Label1->setText(QString::fromUtf8(
      "Entrez le nom exact d'un label , cliquez sur \"Analyser des fichiers\", sélectionnez-en un ou plusieurs, le "
      "logiciel va aficher les ventes de ce label."));
  ELabel->setObjectName(QStringLiteral("ELabel"));
  // A name typed as the window opens goes to the Label field; Return there starts the run.
  ELabel->setFocus();
  setTabOrder(ELabel, Button1);
  auto* completer = new QCompleter(ELabel);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  ELabel->setCompleter(completer);
  setSeenLabels(seenLabels_);
  BExport->setObjectName(QStringLiteral("BExport"));
  BExport->setAutoDefault(false);
  vventes_->setObjectName(QStringLiteral("vventes"));
  cxGrid1_->setObjectName(QStringLiteral("cxGrid1"));
  m->setFixedHeight(36);

  auto* labelRow = new QFormLayout;
  labelRow->addRow(QStringLiteral("Label"), ELabel);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(Button1, 1);
  buttonRow->addWidget(BExport);
  buttonRow->addWidget(BJournal);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(LTime);
  progressRow->addWidget(pb, 1);
  progressRow->addWidget(BAbort);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(labelRow);
  layout->addLayout(buttonRow);
  layout->addWidget(LStatus);
  layout->addWidget(LFile);
  layout->addLayout(progressRow);
  layout->addWidget(cxGrid1_, 1);
  layout->addWidget(m);

  // The name is compared with every posted record: it is kept as the engine's text as it is edited,
  // rather than converted at each record.
  connect(ELabel, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::lock_guard lock(typedLabelMutex_);
    typedLabel_ = text.toStdString();
  });
  connect(ELabel, &QLineEdit::returnPressed, this, &AnalysisWindow::Button1Click);
  connect(BExport, &QPushButton::clicked, this, &TFQuarvelRightsAnalyzer2::exportRows);
  connect(vventes_, &QAbstractItemModel::modelReset, this, &TFQuarvelRightsAnalyzer2::updateExport);
  connect(vventes_, &QAbstractItemModel::rowsInserted, this, &TFQuarvelRightsAnalyzer2::updateExport);
  updateExport();
}

void TFQuarvelRightsAnalyzer2::setSeenLabels(SeenLabels* labels) {
  seenLabels_ = labels;
  ELabel->completer()->setModel(labels->model());
}

TFQuarvelRightsAnalyzer2::~TFQuarvelRightsAnalyzer2() = default;

bool TFQuarvelRightsAnalyzer2::readyToRun() {
  // Only an empty text is refused: a name made of spaces is searched as typed.
  if (!ELabel->text().isEmpty()) return true;
  showMessage(MessageKind::Information, QStringLiteral("Veuillez choisir un label"));
  return false;
}

importer::impProcessResultStatus TFQuarvelRightsAnalyzer2::runAnalysis(const std::vector<std::string>& files,
                                                                       const analysis::RunObserver& observer) {
  // The table is emptied once the filter has loaded, so a filter that fails leaves the previous rows.
  // The name is read again at every record, so an edit made during the run applies from the next
  // record on; the rows found reach the top of the grid in batches, and stay if a later file fails.
  // Nothing is exported from a grid that is being filled; its columns fit the rows found once the run
  // is over, also when it ends by an error.
  analysing_ = true;
  updateExport();
  const OnExit runOver([this] {
    analysing_ = false;
    updateExport();
    cxGrid1_->fitToContents();
  });
  TableRun tableRun(*vventes_);
  const analysis::SalesQuery query{[this] {
                                     const std::lock_guard lock(typedLabelMutex_);
                                     return typedLabel_;
                                   },
                                   [this](analysis::SaleRow row) { vventes_->addFound(std::move(row)); },
                                   [&tableRun] { tableRun.start(); },
                                   [this](const std::vector<std::string>& labels) { seenLabels_->add(labels); }};
  const importer::impProcessResultStatus result =
      analysis::RunSalesQuery(query, files, FilterPath(analysis::kLabelSalesFilter), settings_, observer, jobs());
  setLines({analysis::FailureLine(result)});
  return result;
}

void TFQuarvelRightsAnalyzer2::exportRows() {
  const QString path = chooseExport_(this);
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(cxGrid1_->csv()) < 0 || !file.flush()) {
    showMessage(MessageKind::Critical,
                QString::fromUtf8("Impossible d'écrire le fichier \"%1\" : %2").arg(path, file.errorString()));
    return;
  }
  const int count = vventes_->saleCount();
  const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  showMessage(MessageKind::Information, count == 1
                                            ? QString::fromUtf8("1 vente exportée dans le fichier %1").arg(where)
                                            : QString::fromUtf8("%1 ventes exportées dans le fichier %2").arg(count).arg(where));
}

void TFQuarvelRightsAnalyzer2::updateExport() { BExport->setEnabled(!analysing_ && vventes_->saleCount() > 0); }

analysis::LineExplanation TFQuarvelRightsAnalyzer2::explainLine(const std::string& file, std::int32_t line,
                                                                const analysis::ExplainFollowing& following) {
  return analysis::ExplainLine(file, line, FilterPath(analysis::kLabelSalesFilter), analysis::DeclareLabelSalesFields,
                               settings_, following);
}

}  // namespace quarvel::app
