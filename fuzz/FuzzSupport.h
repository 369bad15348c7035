#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the fuzzing harnesses share. Each harness is one file defining
// LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize where it needs set-up):
// linked with libFuzzer in the clang build (ORNA_FUZZ), and with
// ReplayMain.cpp in every build, where it runs the inputs it is given once
// each (the regression run of the seed corpora and of the inputs that once
// found a fault).

// The harness process's own folder for the files it writes, in /dev/shm when
// there; made on first use, removed at exit.
QString scratchFolder();
QString scratchPath(const QString& name);
void writeFile(const QString& path, const QByteArray& bytes);

// A table file with its memo file in one input: the table's length (4 bytes,
// little-endian), the table, then the memo file. An input too short for the
// length is the table alone; no bytes after the table: no memo file.
struct TableAndMemo {
    QByteArray table;
    QByteArray memo;
    bool hasMemo = false;
};
TableAndMemo splitTableAndMemo(const uint8_t* data, size_t size);
QByteArray joinTableAndMemo(const QByteArray& table, const QByteArray& memo);

// Writes the pair as name.<tableSuffix> and name.<memoSuffix>; the table's path.
QString writeTableAndMemo(const TableAndMemo& files, const QString& name,
                          const QString& tableSuffix, const QString& memoSuffix);

// File descriptors the process holds now.
int openDescriptors();

// Every file and folder below a folder with a digest of each file's bytes.
std::vector<std::string> folderState(const QString& folder);

// A property that must hold: prints what failed and aborts, which the
// fuzzer records as a crash.
void check(bool holds, const char* what);
