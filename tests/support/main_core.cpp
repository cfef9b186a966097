/*
 * Runs the registered GoogleTest tests while a QCoreApplication exists, inside a TestEnvironment
 * that outlives it.
 */
#include "core/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    tavril::testing::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
