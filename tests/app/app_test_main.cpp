// The main of the window tests: a QApplication on the offscreen platform, then every test.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Listing the tests at build time runs this program without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
