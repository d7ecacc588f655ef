#include <QApplication>

#include <gtest/gtest.h>

// Widgets need a QApplication; defining main here keeps the QCoreApplication main of the shared test library out.
int main(int argc, char** argv)
{
    // Test discovery at build time runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
