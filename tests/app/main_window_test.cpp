#include "app/main_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/label_sales_window.h"
#include "app/label_totals_window.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

// What was seen of one analysis window while it was shown.
struct Opened {
  QPointer<AnalysisWindow> window;  // null once it is destroyed
  QString className;                // its class
  bool modal = false;               // shown as the application's modal window
  QString typedLabel;               // ELabel's text when it opened (one-label window)
};

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    main_.setWindowPreparer([this](AnalysisWindow& window) {
      Opened& opened = opened_.emplace_back();
      opened.window = &window;
      opened.className = window.metaObject()->className();
      QTimer::singleShot(0, &window, [this, &window, &opened] {
        opened.modal = QApplication::activeModalWidget() == &window && window.isModal();
        if (auto* edit = window.findChild<QLineEdit*>("ELabel")) {
          opened.typedLabel = edit->text();
          edit->setText(typedOnClose_);
        }
        window.close();
      });
    });
    main_.show();
  }

  void click(const char* name) { QTest::mouseClick(main_.findChild<QPushButton*>(name), Qt::LeftButton); }

  TFMain main_{kFrench};
  std::vector<Opened> opened_;
  QString typedOnClose_ = "Acme";
};

TEST_F(MainWindowTest, OffersTheTwoAnalyses) {
  EXPECT_EQ(main_.objectName(), "FMain");
  EXPECT_EQ(main_.windowTitle(), "Quarvel Rights Analyzer 1.01");
  EXPECT_EQ(main_.findChild<QPushButton*>("BAnalyseTousLabels")->text(), "Analyse tous labels");
  EXPECT_EQ(main_.findChild<QPushButton*>("BAnalyseUnLabel")->text(), "Analyse un label");
}

TEST_F(MainWindowTest, EachButtonShowsItsAnalysisModallyAndDestroysItOnClose) {
  click("BAnalyseTousLabels");
  click("BAnalyseUnLabel");
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0].className, "quarvel::app::TFQuarvelRightsAnalyzer");
  EXPECT_EQ(opened_[1].className, "quarvel::app::TFQuarvelRightsAnalyzer2");
  for (const Opened& opened : opened_) {
    SCOPED_TRACE(opened.className.toStdString());
    EXPECT_TRUE(opened.modal);
    EXPECT_TRUE(opened.window.isNull());
  }
}

TEST_F(MainWindowTest, OpeningAnAnalysisAgainGivesAFreshWindow) {
  click("BAnalyseUnLabel");
  click("BAnalyseUnLabel");
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0].typedLabel, "");
  EXPECT_EQ(opened_[1].typedLabel, "");
}

}  // namespace
}  // namespace quarvel::app::testing
