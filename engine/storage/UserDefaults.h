#pragma once

#include "base/ThreadSafety.h"

#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace se {

// The app's persistent key-value store: one SQLite file, "UserDefault.sqlite" in the writable
// directory. Sets are kept in memory until flush() writes them all in one short transaction and
// commits it durably, so a crash loses at most what was set since the last flush and never
// corrupts the file, and another connection to the file is never kept waiting by a set.
// Every value that could not be written is reported (false and one log line) and kept for the
// next flush. All calls may come from any thread.
class UserDefaults {
public:
    static constexpr const char* kFileName = "UserDefault.sqlite";
    // How long a flush waits for another connection that holds the file.
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    // The current engine's store (Engine::userDefaults()), in its writable folder. Main thread.
    static UserDefaults* getInstance();
    // Commits and closes that store; the next getInstance() opens it again.
    static void destroyInstance();

    // A store at an explicit path. A damaged file (one SQLite refuses as no database or as
    // malformed, or something else than a file in its place) is moved aside, with its companions,
    // as "PATH.damaged-YYYYMMDD-HHMMSS" (UTC), and a new store is made in its place, with one log
    // line. A file that cannot be used otherwise (no such folder, no permission) is reported once
    // and replaced by an in-memory store for this run.
    explicit UserDefaults(const std::string& path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Values set and not yet flushed are read as set.
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    bool hasKey(const std::string& key);
    // Kept for the next flush; false (with a log line) only when the store has no database
    // at all to write to.
    bool setStringForKey(const std::string& key, const std::string& value);
    bool setIntegerForKey(const std::string& key, int value);
    bool deleteValueForKey(const std::string& key);

    // Writes everything set since the last successful flush in one transaction; true once it
    // is on disk. False, with one log line, when it could not be written (the file is held by
    // another connection past the busy timeout, the disk is full...): the values stay pending
    // and the next flush tries them again.
    bool flush();
    // Values set and not yet written.
    size_t pendingCount();

    void setBusyTimeoutMs(int ms);

    const std::string& getPath() const { return m_path; }
    // False when the file could not be used and the store lives in memory only.
    bool isPersistent() const { return m_persistent; }

private:
    // A value waiting for the next flush; a deletion has no value.
    struct Pending {
        enum class Kind { Text, Integer, Deleted } kind;
        std::string text;
        int integer = 0;
    };

    enum class Opened { Yes, Damaged, No };
    // `why` says what went wrong when it is not Yes.
    Opened open(const std::string& file, std::string& why) SE_REQUIRES(m_mutex);
    bool openNew(const std::string& file) SE_REQUIRES(m_mutex);
    void close() SE_REQUIRES(m_mutex);
    bool keep(const std::string& key, Pending value) SE_EXCLUDES(m_mutex);
    std::string writePending() SE_REQUIRES(m_mutex);
    sqlite3_stmt* prepare(const char* sql) SE_REQUIRES(m_mutex);
    // Hands the key's row (pending or stored) to read; false when the key is absent.
    template <typename Read> bool lookup(const std::string& key, Read read) SE_REQUIRES(m_mutex);

    Mutex m_mutex;
    std::string m_path;
    bool m_persistent = false; // set once, by the constructor
    sqlite3* m_db SE_GUARDED_BY(m_mutex) = nullptr;
    std::map<std::string, Pending> m_pending SE_GUARDED_BY(m_mutex);
    sqlite3_stmt* m_get SE_GUARDED_BY(m_mutex) = nullptr;
    sqlite3_stmt* m_set SE_GUARDED_BY(m_mutex) = nullptr;
    sqlite3_stmt* m_delete SE_GUARDED_BY(m_mutex) = nullptr;
    // Reads a pending value back through SQLite, so it converts exactly as a stored one does.
    sqlite3_stmt* m_echo SE_GUARDED_BY(m_mutex) = nullptr;
};

} // namespace se
