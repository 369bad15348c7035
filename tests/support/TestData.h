#pragma once
#include <QString>

// The folder of the shared test files (real foreign tables and the like):
// $ORNA_TESTDATA, else shared/testdata beside the source tree or one level
// above it. "" when none is there; tests that need it skip then.
QString testDataFolder();
