// The main of the window tests: a QApplication on the offscreen platform, named as the program is,
// whose user folder and settings are in a temporary folder of their own, then every test.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/user_settings.h"

int main(int argc, char** argv) {
  // Listing the tests at build time runs this program without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's own folder and settings are neither read nor changed.
  const QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication application(argc, argv);
  quarvel::app::NameApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
