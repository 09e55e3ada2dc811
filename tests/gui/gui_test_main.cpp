#include <gtest/gtest.h>

#include <QApplication>

// Widget tests need one QApplication for the whole run (the offscreen platform in ctest).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No display needed, also when ctest lists the tests (which sets no environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
