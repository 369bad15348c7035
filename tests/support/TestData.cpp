/*
 * Finds the shared test files by trying candidate folders in order and returning the first that is
 * a directory, so an ORNA_TESTDATA that names no folder falls through to the places near the
 * source tree.
 */
#include "TestData.h"
#include <QDir>
#include <QFileInfo>

QString testDataFolder() {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("ORNA_TESTDATA");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    candidates << QStringLiteral(ORNA_SOURCE_DIR "/../shared/testdata")
               << QStringLiteral(ORNA_SOURCE_DIR "/../../shared/testdata");
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    return {};
}
