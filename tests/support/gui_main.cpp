/*
 * Runs the tests on a QApplication, choosing the platform plugin before the constructor loads it.
 */
#include "locale_setup.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    prepareTestEnvironment();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::system());
    return RUN_ALL_TESTS();
}
