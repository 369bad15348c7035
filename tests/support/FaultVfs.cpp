/*
 * Puts a layer between SQLite and the platform's file access that can make files fail at a chosen
 * moment. Each opened file is a wrapper with the real file behind it, and most calls are simply
 * passed on. Calls that change files are counted before they are carried out, which is where the
 * process may be killed. For a power cut, the bytes about to be replaced are also logged per path
 * until a sync succeeds, so that they can be put back. The settings and the log are shared by the
 * whole process, and only databases opened after install go through the layer.
 */
#include "FaultVfs.h"
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// SQLite sees only base, which must stay the first member for the casts between the two types to
// hold. The real file's own structure lies directly behind this one in the same allocation.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name; // valid until the file is closed (SQLite keeps it)
};

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;
sqlite3_io_methods methods;
long killAt = 0;
bool powerCut = false;
long changeCount = 0;
bool armed = false;
std::string failingName;
int failuresToMake = 0;

// What a change since the file's last sync overwrote, to be undone by a
// power cut: the bytes it replaced and the file's size before it.
struct Undo {
    sqlite3_int64 offset;
    std::string before;
    // Cutting the file back to this size also removes bytes that a write appended.
    sqlite3_int64 sizeBefore;
};
std::map<std::string, std::vector<Undo>> unsynced; // by path, oldest first

// A power cut: every change no sync has made durable is lost, newest first,
// then the process dies.
void cutPower() {
    for (auto& [path, undos] : unsynced) {
        const int fd = ::open(path.c_str(), O_RDWR);
        // A file that can no longer be opened, for instance because it was deleted since, is
        // passed over.
        if (fd < 0)
            continue;
        // The order matters when changes overlap: if A was overwritten by B and then by C, the log
        // holds A, B; putting back B and then A ends with A.
        for (auto undo = undos.rbegin(); undo != undos.rend(); ++undo) {
            if (!undo->before.empty() &&
                ::pwrite(fd, undo->before.data(), undo->before.size(), off_t(undo->offset)) < 0)
                break;
            if (::ftruncate(fd, off_t(undo->sizeBefore)) != 0)
                break;
        }
        ::close(fd);
    }
    std::raise(SIGKILL);
}

// Runs before the change itself, so with killAt 3 two changes reach the file and the third does
// not. The count is at least 1 when compared, so a killAt of 0 never matches.
void change() {
    if (!armed)
        return;
    if (++changeCount != killAt)
        return;
    if (powerCut)
        cutPower();
    std::raise(SIGKILL);
}

// Records what a change of amount bytes at offset (a truncation: from offset
// to the end) is about to replace.
void rememberBefore(sqlite3_file* file, const char* name, sqlite3_int64 offset,
                    sqlite3_int64 amount) {
    // Files opened without a name are left out, as cutPower has no path by which to reopen them.
    if (!powerCut || !armed || !name)
        return;
    sqlite3_int64 size = 0;
    file->pMethods->xFileSize(file, &size);
    Undo undo{offset, {}, size};
    // Only bytes that exist can be saved. In a file of 100 bytes, a write of 50 at offset 80 saves
    // the 20 up to the end, a truncation to 40 saves the last 60, and a write at 200 saves none
    // but still logs the size.
    const sqlite3_int64 end = amount < 0 ? size : std::min(offset + amount, size);
    if (end > offset) {
        undo.before.resize(size_t(end - offset));
        file->pMethods->xRead(file, undo.before.data(), int(end - offset), offset);
    }
    unsynced[name].push_back(std::move(undo));
}

// Compares only the end of the path, so "a.db" matches "/tmp/a.db" and "/tmp/data.db" alike. A
// file without a name, or an empty failingName, matches nothing.
bool endsWithFailingName(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    return !failingName.empty() && length >= failingName.size() &&
           failingName == name + (length - failingName.size());
}

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<CountingFile*>(file)->real;
}

int fileClose(sqlite3_file* file) {
    sqlite3_file* r = real(file);
    // The real file has no methods if it was never opened, and then there is nothing to close.
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}
int fileRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    change();
    // Comes after change(), so a write made to fail is counted too. It returns before
    // rememberBefore because the file stays as it was.
    if (failuresToMake > 0 && endsWithFailingName(reinterpret_cast<CountingFile*>(file)->name)) {
        --failuresToMake;
        return SQLITE_FULL;
    }
    rememberBefore(real(file), reinterpret_cast<CountingFile*>(file)->name, offset, amount);
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    change();
    rememberBefore(real(file), reinterpret_cast<CountingFile*>(file)->name, size, -1);
    return real(file)->pMethods->xTruncate(real(file), size);
}
int fileSync(sqlite3_file* file, int flags) {
    change();
    const int rc = real(file)->pMethods->xSync(real(file), flags);
    // Only a successful sync makes the changes durable; after a failed one they stay in the log
    // and a power cut still undoes them. The log is kept by path, so one sync settles the writes
    // made through other handles on the same file.
    if (rc == SQLITE_OK && reinterpret_cast<CountingFile*>(file)->name)
        unsynced.erase(reinterpret_cast<CountingFile*>(file)->name);
    return rc;
}
// This and the calls below, up to fileUnfetch, go straight to the real file and are not counted as
// changes.
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return real(file)->pMethods->xFileSize(real(file), size);
}
int fileLock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xLock(real(file), lock);
}
int fileUnlock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xUnlock(real(file), lock);
}
int fileCheckReservedLock(sqlite3_file* file, int* out) {
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int fileControl(sqlite3_file* file, int op, void* arg) {
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int fileSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}
int fileDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int fileShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
}
int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* file) {
    real(file)->pMethods->xShmBarrier(real(file));
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return real(file)->pMethods->xFetch(real(file), offset, amount, out);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counting = reinterpret_cast<CountingFile*>(file);
    counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
    // Zeroed so that the methods pointer is null should the real open fail before setting it.
    std::memset(counting->real, 0, size_t(realVfs->szOsFile));
    counting->name = name;
    const int rc = realVfs->xOpen(realVfs, name, counting->real, flags, outFlags);
    // SQLite closes a file whose methods are set even when opening it failed, so the wrapper shows
    // methods exactly when the real file has them.
    file->pMethods = counting->real->pMethods ? &methods : nullptr;
    return rc;
}

// A deletion is counted but not logged, so a power cut does not bring the file back.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    change();
    return realVfs->xDelete(realVfs, name, syncDir);
}

} // namespace

namespace FaultVfs {

void install() {
    // A second call would find this layer as the default and make it forward to itself without
    // end.
    if (realVfs)
        return;
    realVfs = sqlite3_vfs_find(nullptr);
    // The copy keeps the platform's other entries, such as those for access checks and full paths.
    countingVfs = *realVfs;
    countingVfs.zName = "counting";
    // SQLite allocates this many bytes for each file, so it must cover the wrapper and the real
    // structure that vfsOpen places behind it.
    countingVfs.szOsFile = int(sizeof(CountingFile)) + realVfs->szOsFile;
    countingVfs.xOpen = vfsOpen;
    countingVfs.xDelete = vfsDelete;
    // Version 3 lets SQLite call the shared-memory and fetch entries, so the real files must
    // provide them.
    methods = sqlite3_io_methods{3,
                                 fileClose,
                                 fileRead,
                                 fileWrite,
                                 fileTruncate,
                                 fileSync,
                                 fileSize,
                                 fileLock,
                                 fileUnlock,
                                 fileCheckReservedLock,
                                 fileControl,
                                 fileSectorSize,
                                 fileDeviceCharacteristics,
                                 fileShmMap,
                                 fileShmLock,
                                 fileShmBarrier,
                                 fileShmUnmap,
                                 fileFetch,
                                 fileUnfetch};
    sqlite3_vfs_register(&countingVfs, 1);
}

// The number is compared with the running total since arm(), which is not reset here, so one
// already reached has no effect.
void killBefore(long change) {
    killAt = change;
    powerCut = false;
}

// Call it before the changes that are to be undone, since they are logged only while this mode is
// set.
void cutPowerBefore(long change) {
    killAt = change;
    powerCut = true;
}

void arm() {
    armed = true;
}

long changes() {
    return changeCount;
}

// Works without arm(), and replaces the name and count of an earlier call.
void failWrites(const char* fileName, int count) {
    failingName = fileName;
    failuresToMake = count;
}

int failuresLeft() {
    return failuresToMake;
}

} // namespace FaultVfs
