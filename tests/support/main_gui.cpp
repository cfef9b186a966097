#include "core/TestEnvironment.h"

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    tavril::testing::TestEnvironment environment;
    // Offscreen unless the test run chose a display of its own (an Xvfb for the X11 tests).
    if (!std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
