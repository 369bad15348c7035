#include "Bench.h"
#include "LibraryBuilder.h"
#include "support/locale_setup.h"
#include <QApplication>
#include <cstdio>
#include <exception>

// Builds the large library once, then runs every registered measurement, or
// with an argument only those whose name contains it ("orna_bench server").
// Exits non-zero when the library cannot be built or a measurement cannot run.
int main(int argc, char** argv) {
    prepareTestEnvironment();     // offscreen windows, Russian locale, as in the tests
    QApplication app(argc, argv); // measurements of windows need one
    QLocale::setDefault(QLocale::system());
    int failures = 0;
    try {
        TestLibrary library;
        buildLibrary();
        const QString only = argc > 1 ? QString::fromLocal8Bit(argv[argc - 1]) : QString();
        for (const Measurement& measurement : measurements()) {
            if (!measurement.name.contains(only))
                continue;
            try {
                const double ratio = measurement.run();
                std::printf("%s: %s %.2f (target %g)\n", qPrintable(measurement.name),
                            qPrintable(measurement.unit), ratio, measurement.target);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: could not run: %s\n", qPrintable(measurement.name),
                             error.what());
                ++failures;
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orna_bench: could not build the library: %s\n", error.what());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
