#pragma once
#include <QString>

// Snapshots of a whole library: one SQLite file holding the eight tables of the
// data directory (with their indexes and key sequences) and every file of the
// classification and layout folders `clas` and `rep` in the table ORNA_FILES
// (PATH relative to the start folder, DATA the file's bytes). Any SQLite tool
// can open it.
//
// backupLibrary takes the snapshot while other programs may be using the
// folder: it holds the write locks of all eight files while it reads them,
// so no commit of another program lands half inside it. restoreLibrary checks
// the snapshot whole before it writes anything, builds the new data directory
// beside the old one and only then swaps the two in one step (the old one is
// kept as `dat.before-restore`). Both throw DatabaseError with a message for the user.
void backupLibrary(const QString& startFolder, const QString& snapshotFile);
void restoreLibrary(const QString& snapshotFile, const QString& startFolder, bool force);
