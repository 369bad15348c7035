/*
 * Puts prepared folders in the place of existing ones so that either all the swaps take effect or
 * none do, even when the process dies midway. swapIn first records the planned swaps in a locked
 * marker file, then makes them one by one and removes the marker; an error on the way undoes those
 * already made. undoInterrupted finds a marker left behind, works out from folder identities which
 * swaps were made, reverses them and deletes the built folders. The lock makes it wait while a
 * live process is still swapping.
 */
#include "data/FolderSwap.h"
#include "data/DatabaseError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char MarkerName[] = "restore.swapping";
const QByteArray EndLine = "end";

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Reads errno, so it has to run before another system call can overwrite the failure being
// reported.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString& what) {
    throw DatabaseError(what + ": " + systemError());
}

// Device and inode number together identify a folder independently of its path. They stay with it
// through a rename, which is how a folder is recognised after it has moved.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

bool identityOf(const QString& path, Identity& identity) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

// One swap as the marker records it: the built folder's identity, which the
// target has once the swap is made, and whether the target was there.
struct Recorded {
    FolderSwap::Swap swap;
    Identity built;
    bool exchange = false;
};

// Writes one line for each swap with five values parted by tabs, such as built path, target path,
// 2049, 131, exchange, and then the end line. Tabs and newlines are separators here, so paths must
// contain neither.
QByteArray markerText(const QList<Recorded>& swaps) {
    QByteArray text;
    for (const Recorded& r : swaps)
        text += QStringList({r.swap.built, r.swap.target, QString::number(r.built.device),
                             QString::number(r.built.inode), r.exchange ? "exchange" : "rename"})
                    .join('\t')
                    .toUtf8() +
                '\n';
    return text + EndLine + '\n';
}

// The swaps of a marker; none when it lacks its end line (it is renamed
// into place whole, so only a damaged disk cuts it).
QList<Recorded> parseMarker(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    // Text that ends properly splits into the swap lines, "end" and an empty last piece. With one
    // swap that makes three pieces, and the loop below, stopping two short, reads just the first.
    if (lines.size() < 2 || lines[lines.size() - 2] != EndLine || !lines.last().isEmpty())
        return {};
    QList<Recorded> swaps;
    for (qsizetype k = 0; k + 2 < lines.size(); ++k) {
        const QStringList values = QString::fromUtf8(lines[k]).split('\t');
        if (values.size() != 5)
            throw DatabaseError("Файл " + QString(MarkerName) + " повреждён");
        swaps.append({{values[0], values[1]},
                      {dev_t(values[2].toULongLong()), ino_t(values[3].toULongLong())},
                      values[4] == "exchange"});
    }
    return swaps;
}

// Flushes the folder's own entries, so that renames and removals in it survive a power loss. errno
// is saved around close(), which could replace the error to be reported.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        errno = saved;
        fail("Не удалось записать папку " + native(folder));
    }
    ::close(fd);
}

// The kernel exchanges both names in one step, so the target path is at no moment missing. Both
// folders must exist.
void exchange(const QString& first, const QString& second) {
    if (renameat2(AT_FDCWD, QFile::encodeName(first), AT_FDCWD, QFile::encodeName(second),
                  RENAME_EXCHANGE) != 0)
        fail(QString("Не удалось заменить папку %1 папкой %2").arg(native(second), native(first)));
}

void rename(const QString& from, const QString& to) {
    // The leading :: selects the system call; the bare name would mean this function.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QString("Не удалось переименовать папку %1 в %2").arg(native(from), native(to)));
}

// Makes one swap, or undoes it: an exchange is its own undoing.
void swap(const QDir& start, const Recorded& r, bool undo) {
    const QString built = start.filePath(r.swap.built);
    const QString target = start.filePath(r.swap.target);
    if (r.exchange)
        exchange(built, target);
    else if (undo)
        rename(target, built);
    else
        rename(built, target);
}

// The marker, open and locked: the lock is the swapping process's while it
// lives, so another waits for it here.
int lockMarker(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0)
        return fd;
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            ::close(fd);
            fail("Не удалось заблокировать файл " + native(path));
        }
    return fd;
}

void writeAll(int fd, const QByteArray& bytes, const QString& path) {
    qsizetype written = 0;
    // write() may take only part of the bytes or be interrupted by a signal, so the loop goes on
    // from where it stopped. A result of 0 counts as failure, or the loop might not end.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("Не удалось записать файл " + native(path));
        written += n;
    }
    // The content must be on disk before the caller renames the file, or a power loss could leave
    // the marker's name on incomplete text.
    if (::fsync(fd) != 0)
        fail("Не удалось записать файл " + native(path));
}

QByteArray readAll(int fd) {
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Не удалось прочитать файл " + QString(MarkerName));
        text.append(buffer, n);
    }
    return text;
}

void removeMarker(const QString& start, const QString& marker) {
    syncFolder(start); // the swaps are durable before the marker goes
    if (::unlink(QFile::encodeName(marker).constData()) != 0)
        fail("Не удалось удалить файл " + native(marker));
    // Makes the removal itself durable. If the marker came back after a crash, undoInterrupted
    // would reverse swaps that had been completed.
    syncFolder(start);
}

} // namespace

namespace FolderSwap {

// Calls afterSwaps, if given, with the number of swaps made so far: for two swaps it gets 0, 1 and
// 2. An exception from it undoes the swaps just as a failed rename does. After success, the former
// target of an exchange remains under the built path.
void swapIn(const QString& startFolder, const QList<Swap>& swaps,
            const std::function<void(int)>& afterSwaps) {
    const QDir start(startFolder);
    QList<Recorded> recorded;
    for (const Swap& s : swaps) {
        // Whether the target exists is settled before anything moves, because afterwards the
        // marker has to tell how to undo the swap. A missing built folder ends the call here, with
        // nothing changed.
        Recorded r{s, {}, QFileInfo::exists(start.filePath(s.target))};
        if (!identityOf(start.filePath(s.built), r.built))
            fail("Не найдена папка " + native(start.filePath(s.built)));
        recorded << r;
    }
    // The marker is written whole under another name and then renamed, so
    // that under its own name it is always whole and locked from the start.
    const QString marker = start.filePath(MarkerName);
    const QString written = marker + ".new";
    const int fd = lockMarker(written, O_CREAT | O_TRUNC);
    if (fd < 0)
        fail("Не удалось создать файл " + native(written));
    // Closing releases the lock, and this happens on leaving the function, after the marker has
    // been dealt with.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    writeAll(fd, markerText(recorded), written);
    // RENAME_NOREPLACE keeps a marker left by an earlier interrupted swap: it is still needed for
    // the undo, so this call fails instead of overwriting it.
    if (renameat2(AT_FDCWD, QFile::encodeName(written), AT_FDCWD, QFile::encodeName(marker),
                  RENAME_NOREPLACE) != 0) {
        ::unlink(QFile::encodeName(written).constData());
        fail("Не удалось создать файл " + native(marker));
    }
    qsizetype done = 0;
    try {
        // The marker's name must be on disk before the first folder moves, or a crash could leave
        // a swap with no record of it.
        syncFolder(startFolder);
        for (; done < recorded.size(); ++done) {
            if (afterSwaps)
                afterSwaps(int(done));
            swap(start, recorded[done], false);
        }
        if (afterSwaps)
            afterSwaps(int(done));
        removeMarker(startFolder, marker);
    } catch (...) {
        // done counts completed swaps only. If the third of three fails, done is 2 and the swaps
        // at 1 and 0 are undone, last first. Should an undo fail as well, its exception leaves
        // before the unlink, and the marker stays for undoInterrupted.
        for (qsizetype k = done - 1; k >= 0; --k)
            swap(start, recorded[k], true);
        ::unlink(QFile::encodeName(marker).constData());
        throw;
    }
}

void undoInterrupted(const QString& startFolder) {
    const QDir start(startFolder);
    const QString marker = start.filePath(MarkerName);
    const int fd = lockMarker(marker, 0);
    if (fd < 0 && errno == ENOENT)
        return; // no swap was left half done
    if (fd < 0)
        fail("Не удалось открыть файл " + native(marker));
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    // The wait for the lock may end because the other process has finished and unlinked the file.
    // The descriptor then refers to a file with no name left, and there is nothing to undo.
    if (::fstat(fd, &info) != 0 || info.st_nlink == 0)
        return; // the process that held it finished and removed it
    const QList<Recorded> recorded = parseMarker(readAll(fd));
    for (qsizetype k = recorded.size() - 1; k >= 0; --k) {
        Identity now;
        // A target with the built folder's identity proves that this swap was made; others are
        // skipped. As the decision rests on what is on disk, the undo can be repeated if it is
        // itself interrupted.
        if (identityOf(start.filePath(recorded[k].swap.target), now) && now == recorded[k].built)
            swap(start, recorded[k], true);
    }
    // The built folders, back in their places, hold what was never swapped in.
    for (const Recorded& r : recorded) {
        Identity now;
        const QString built = start.filePath(r.swap.built);
        // The identity is compared again before deleting, so that a different folder now standing
        // under the built path is not removed.
        if (identityOf(built, now) && now == r.built && !QDir(built).removeRecursively())
            fail("Не удалось удалить папку " + native(built));
    }
    removeMarker(startFolder, marker);
}

} // namespace FolderSwap
