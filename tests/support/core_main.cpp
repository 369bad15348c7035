/*
 * Runs the tests on a QCoreApplication, setting the locale variables before Qt reads them.
 */
#include "locale_setup.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::system());
    return RUN_ALL_TESTS();
}
