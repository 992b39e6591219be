/*
 * Wraps the files SQLite opens through the default VFS. install() registers a copy of that VFS
 * with its own open(), which has the real file opened in the memory behind a small wrapper and
 * gives the wrapper a method table that forwards to the real file. Only sync() may act
 * differently: it uses up a shared counter of armed failures when the file is a write-ahead log.
 * Call install() once and before opening the databases to be tested, as a connection keeps the VFS
 * it was opened with.
 */
#pragma once

// The operating system's part of SQLite, made to fail: a VFS over the default one whose sync of a
// write-ahead log fails when armed, after the frames were written (as when the disk reports an
// error for data that may have reached it). Installed as the process's default VFS.

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace sorvane::test {

class FailingSyncVfs {
public:
    // The next `count` syncs of a "-wal" file fail with SQLITE_IOERR_FSYNC.
    static void failNextWalSyncs(int count) { s_failures = count; }
    // Reaches 0 once the armed failures have all been used, so a test can tell whether they
    // happened.
    static int failuresLeft() { return s_failures; }

    static bool install() {
        // Looked up before registering; afterwards the default would be this VFS, and open() would
        // call itself.
        s_real = sqlite3_vfs_find(nullptr);
        if (!s_real)
            return false;
        // Copying keeps the default's other entries, such as deleting files and reading the clock,
        // working unchanged.
        s_vfs = *s_real;
        s_vfs.zName = "failing-sync";
        // SQLite allocates this many bytes per file, so it must cover the wrapper and the real
        // file behind it.
        s_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_real->szOsFile;
        s_vfs.xOpen = &open;
        return sqlite3_vfs_register(&s_vfs, 1) == SQLITE_OK;
    }

private:
    struct File {
        // Must stay the first member, because SQLite's sqlite3_file pointer is cast to File and
        // back.
        sqlite3_file base;
        sqlite3_file* real;
        bool wal;
    };

    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // SQLite closes a file only if its methods are set, so this stays null until there is a
        // real file to close.
        file->base.pMethods = nullptr;
        const int rc = s_real->xOpen(s_real, name, file->real, flags, outFlags);
        // Tests the methods rather than rc: a failed open that still set them needs its close, so
        // it gets the wrapper too.
        if (!file->real->pMethods)
            return rc;
        // SQLite passes a null name for temporary files.
        const size_t length = name ? std::strlen(name) : 0;
        file->wal = length > 4 && std::strcmp(name + length - 4, "-wal") == 0;
        // The table needs a real file to copy from, so the first one opened supplies it, once even
        // if threads race.
        std::call_once(s_methodsMade, [&] { makeMethods(*file->real->pMethods); });
        file->base.pMethods = &s_methods;
        return rc;
    }

    // One table for every file: the default VFS gives all its files the same methods.
    static void makeMethods(const sqlite3_io_methods& from) {
        // Takes the version number along, which tells SQLite which of the later methods it may
        // call.
        s_methods = from;
        s_methods.xClose = &close;
        // Each forwarder swaps the wrapper for the real file, because the real methods expect
        // their own structure.
        s_methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), b, n, o);
        };
        s_methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        s_methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return real(f)->pMethods->xTruncate(real(f), size);
        };
        s_methods.xSync = &sync;
        s_methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        };
        s_methods.xLock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); };
        s_methods.xUnlock = [](sqlite3_file* f, int lock) {
            return real(f)->pMethods->xUnlock(real(f), lock);
        };
        s_methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        };
        s_methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        };
        s_methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        s_methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return real(f)->pMethods->xDeviceCharacteristics(real(f));
        };
        s_methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
        };
        s_methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        s_methods.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        s_methods.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
            return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
        };
        s_methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
            return real(f)->pMethods->xFetch(real(f), o, n, out);
        };
        s_methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
            return real(f)->pMethods->xUnfetch(real(f), o, p);
        };
    }

    // The wrapper owns nothing, and SQLite frees the memory of both.
    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }

    static int sync(sqlite3_file* f, int flags) {
        if (reinterpret_cast<File*>(f)->wal) {
            int left = s_failures.load();
            // Takes one failure without going below 0. A lost race reloads left and tries again,
            // so two threads cannot use the same failure.
            while (left > 0 && !s_failures.compare_exchange_weak(left, left - 1)) {
            }
            // Holds the count before the decrement: with 1 armed, this sync fails and leaves 0,
            // and the next one goes through. The real sync is not called on failure.
            if (left > 0)
                return SQLITE_IOERR_FSYNC;
        }
        return real(f)->pMethods->xSync(real(f), flags);
    }

    static inline sqlite3_vfs* s_real = nullptr;
    // Static because SQLite keeps the pointer it was registered with.
    static inline sqlite3_vfs s_vfs;
    static inline sqlite3_io_methods s_methods;
    static inline std::once_flag s_methodsMade;
    static inline std::atomic<int> s_failures{0};
};

} // namespace sorvane::test
