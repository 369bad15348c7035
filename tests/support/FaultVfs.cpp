#include "FaultVfs.h"
#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace {

struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name; // valid until the file is closed (SQLite keeps it)
};

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;
sqlite3_io_methods methods;
long killAt = 0;
long changeCount = 0;
bool armed = false;
std::string failingName;
int failuresToMake = 0;

void change() {
    if (!armed)
        return;
    if (++changeCount == killAt)
        std::raise(SIGKILL);
}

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
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}
int fileRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    change();
    if (failuresToMake > 0 && endsWithFailingName(reinterpret_cast<CountingFile*>(file)->name)) {
        --failuresToMake;
        return SQLITE_FULL;
    }
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    change();
    return real(file)->pMethods->xTruncate(real(file), size);
}
int fileSync(sqlite3_file* file, int flags) {
    change();
    return real(file)->pMethods->xSync(real(file), flags);
}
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
    std::memset(counting->real, 0, size_t(realVfs->szOsFile));
    counting->name = name;
    const int rc = realVfs->xOpen(realVfs, name, counting->real, flags, outFlags);
    file->pMethods = counting->real->pMethods ? &methods : nullptr;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    change();
    return realVfs->xDelete(realVfs, name, syncDir);
}

} // namespace

namespace FaultVfs {

void install() {
    if (realVfs)
        return;
    realVfs = sqlite3_vfs_find(nullptr);
    countingVfs = *realVfs;
    countingVfs.zName = "counting";
    countingVfs.szOsFile = int(sizeof(CountingFile)) + realVfs->szOsFile;
    countingVfs.xOpen = vfsOpen;
    countingVfs.xDelete = vfsDelete;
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

void killBefore(long change) {
    killAt = change;
}

void arm() {
    armed = true;
}

long changes() {
    return changeCount;
}

void failWrites(const char* fileName, int count) {
    failingName = fileName;
    failuresToMake = count;
}

int failuresLeft() {
    return failuresToMake;
}

} // namespace FaultVfs
