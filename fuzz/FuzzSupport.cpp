/*
 * Gives the harnesses scratch files, the packing of a table and its memo file into one input, and
 * two measures of the process's surroundings. An input is split, then written as a pair under one
 * name in the scratch folder, and the returned path is what a reader can open. The descriptor
 * count and the folder state can be taken before and after a run and compared. Failures to make
 * the folder or write a file go through check, which aborts.
 */
#include "fuzz/FuzzSupport.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

QString scratchFolder() {
    // The static is made on the first call and deletes the folder at a normal exit. The abort in
    // check skips destructors, so after a failed check the folder stays on disk.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString base = QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath();
        auto made = std::make_unique<QTemporaryDir>(base + "/orna-fuzz-XXXXXX");
        check(made->isValid(), "cannot make the scratch folder");
        return made;
    }();
    return folder->path();
}

QString scratchPath(const QString& name) {
    return QDir(scratchFolder()).filePath(name);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // check is a function and not a macro, so the opening and writing happen in every build,
    // unlike inside an assert.
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(bytes) == bytes.size(),
          "cannot write a scratch file");
}

TableAndMemo splitTableAndMemo(const uint8_t* data, size_t size) {
    TableAndMemo files;
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (size < 4) {
        files.table = QByteArray(bytes, qsizetype(size));
        return files;
    }
    // A length beyond the input is cut to what is there: 100 declared in an input of 14 bytes
    // gives a table of 10 bytes and no memo file.
    const size_t length = std::min<size_t>(qFromLittleEndian<quint32>(data), size - 4);
    files.table = QByteArray(bytes + 4, qsizetype(length));
    files.hasMemo = 4 + length < size;
    if (files.hasMemo)
        files.memo = QByteArray(bytes + 4 + length, qsizetype(size - 4 - length));
    return files;
}

QByteArray joinTableAndMemo(const QByteArray& table, const QByteArray& memo) {
    QByteArray joined(4, '\0');
    qToLittleEndian<quint32>(quint32(table.size()), joined.data());
    return joined + table + memo;
}

QString writeTableAndMemo(const TableAndMemo& files, const QString& name,
                          const QString& tableSuffix, const QString& memoSuffix) {
    const QString table = scratchPath(name + '.' + tableSuffix);
    const QString memo = scratchPath(name + '.' + memoSuffix);
    writeFile(table, files.table);
    // A name may serve many inputs, so a memo file left by an earlier one has to go, or it would
    // stand beside a table that has none.
    if (files.hasMemo)
        writeFile(memo, files.memo);
    else
        QFile::remove(memo);
    return table;
}

int openDescriptors() {
    // System is needed to count sockets and pipes, whose links name no existing file. The
    // listing's own descriptor is counted too, so the result is for comparing two counts.
    return int(QDir("/proc/self/fd")
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

std::vector<std::string> folderState(const QString& folder) {
    std::vector<std::string> state;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QByteArray bytes = "folder";
        if (!entries.fileInfo().isDir()) {
            QFile file(path);
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        }
        state.push_back((QDir(folder).relativeFilePath(path) + ' ' +
                         QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
                            .toStdString());
    }
    // The iterator promises no order; sorting lets two states of an unchanged folder compare
    // equal.
    std::sort(state.begin(), state.end());
    return state;
}

void check(bool holds, const char* what) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
