#include "app/french_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

// The toolkit's own buttons and dialogs speak French once the translations are in.
TEST(FrenchTranslationsTest, TheToolkitsOwnTextsAreFrench) {
  ASSERT_TRUE(InstallFrenchTranslations(*QCoreApplication::instance()));
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Annuler");
  EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), "Ouvrir");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Voir dans :");
  EXPECT_EQ(QLocale().language(), QLocale::French);
}

}  // namespace
}  // namespace quarvel::app::testing
