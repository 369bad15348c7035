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
// everything of the snapshot it reads before it writes anything (ordinary
// tables only, no views or triggers, the library's columns, whole-number keys
// each once, the key sequences, the file paths); a snapshot failing a check
// is refused as "Файл … не является копией библиотеки: <reason>". It makes
// each table from the program's own definition and copies the rows into it,
// builds the new data directory and the new clas and rep (their present
// files with the snapshot's over them) beside the old ones, and only then
// swaps them in, each in one step, under FolderSwap's marker (the old data
// directory is kept as `dat.before-restore`); should anything fail before,
// the start folder stays as it was and the staging folders are removed. Both
// first undo a restore killed while it swapped. Both throw DatabaseError
// with a message for the user.
void backupLibrary(const QString& startFolder, const QString& snapshotFile);
void restoreLibrary(const QString& snapshotFile, const QString& startFolder, bool force);
