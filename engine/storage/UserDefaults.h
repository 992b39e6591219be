#pragma once

#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace se {

// The app's persistent key-value store: one SQLite file, "UserDefault.sqlite" in the writable
// directory. Sets are kept in an open transaction until flush() commits them durably, so a
// crash loses at most what was set since the last flush and never corrupts the file.
// All calls may come from any thread.
class UserDefaults {
public:
    static constexpr const char* kFileName = "UserDefault.sqlite";

    static UserDefaults* getInstance();
    // Commits and closes the shared store; the next getInstance() opens it again.
    static void destroyInstance();

    // A store at an explicit path. A file that cannot be opened or is not a store is reported
    // once and replaced by an in-memory store for this run.
    explicit UserDefaults(const std::string& path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    void setStringForKey(const std::string& key, const std::string& value);
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    void setIntegerForKey(const std::string& key, int value);
    bool hasKey(const std::string& key);
    void deleteValueForKey(const std::string& key);

    // Commits everything set so far; false when the commit failed (the sets are then lost).
    bool flush();

    const std::string& getPath() const { return m_path; }
    // False when the file could not be used and the store lives in memory only.
    bool isPersistent() const { return m_persistent; }

private:
    bool open(const std::string& file);
    void close();
    bool beginIfNeeded();
    sqlite3_stmt* prepare(const char* sql);
    // Runs the lookup and hands the row to read; false when the key is absent.
    template <typename Read> bool lookup(const std::string& key, Read read);

    std::mutex m_mutex;
    std::string m_path;
    bool m_persistent = false;
    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    sqlite3_stmt* m_get = nullptr;
    sqlite3_stmt* m_set = nullptr;
    sqlite3_stmt* m_delete = nullptr;
};

} // namespace se
