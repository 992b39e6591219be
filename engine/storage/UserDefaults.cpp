#include "storage/UserDefaults.h"

#include "base/Log.h"
#include "files/FileUtils.h"

#include <sqlite3.h>

namespace se {

namespace {

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Resets the statement whatever path leaves the scope, so none holds a read lock.
struct Reset {
    sqlite3_stmt* stmt;
    ~Reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::mutex g_defaultsMutex;
UserDefaults* g_defaults = nullptr;

} // namespace

UserDefaults* UserDefaults::getInstance() {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    if (!g_defaults)
        g_defaults = new UserDefaults(FileUtils::instance().getWritablePath() + kFileName);
    return g_defaults;
}

void UserDefaults::destroyInstance() {
    UserDefaults* store = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_defaultsMutex);
        std::swap(store, g_defaults);
    }
    delete store;
}

UserDefaults::UserDefaults(const std::string& path) : m_path(path) {
    m_persistent = open(path);
    if (!m_persistent) {
        SE_ERROR("user defaults: cannot use %s: %s; keeping values in memory for this run", path.c_str(),
                 m_db ? sqlite3_errmsg(m_db) : "cannot open");
        close();
        if (!open(":memory:"))
            close();
    }
}

UserDefaults::~UserDefaults() {
    flush();
    close();
}

bool UserDefaults::open(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(m_db, 2000);
    // WAL with full syncs: a commit is on disk when flush returns, and a torn write is rolled back.
    if (!exec(m_db, "PRAGMA journal_mode=WAL") || !exec(m_db, "PRAGMA synchronous=FULL") ||
        !exec(m_db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY NOT NULL, value)"))
        return false;
    m_get = prepare("SELECT value FROM data WHERE key = ?1");
    m_set = prepare(
        "INSERT INTO data(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    m_delete = prepare("DELETE FROM data WHERE key = ?1");
    return m_get && m_set && m_delete;
}

void UserDefaults::close() {
    for (sqlite3_stmt** stmt : {&m_get, &m_set, &m_delete}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_inTransaction = false;
}

sqlite3_stmt* UserDefaults::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    return stmt;
}

bool UserDefaults::beginIfNeeded() {
    if (!m_inTransaction)
        m_inTransaction = exec(m_db, "BEGIN IMMEDIATE");
    return m_inTransaction;
}

template <typename Read> bool UserDefaults::lookup(const std::string& key, Read read) {
    if (!m_get)
        return false;
    Reset reset{m_get};
    bindText(m_get, 1, key);
    if (sqlite3_step(m_get) != SQLITE_ROW || sqlite3_column_type(m_get, 0) == SQLITE_NULL)
        return false;
    read(m_get);
    return true;
}

std::string UserDefaults::getStringForKey(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string value = defaultValue;
    lookup(key, [&](sqlite3_stmt* stmt) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        value.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    });
    return value;
}

int UserDefaults::getIntegerForKey(const std::string& key, int defaultValue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int value = defaultValue;
    lookup(key, [&](sqlite3_stmt* stmt) { value = sqlite3_column_int(stmt, 0); });
    return value;
}

bool UserDefaults::hasKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return lookup(key, [](sqlite3_stmt*) {});
}

void UserDefaults::setStringForKey(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_set || !beginIfNeeded())
        return;
    Reset reset{m_set};
    bindText(m_set, 1, key);
    bindText(m_set, 2, value);
    if (sqlite3_step(m_set) != SQLITE_DONE)
        SE_ERROR("user defaults: cannot store a value in %s: %s", m_path.c_str(), sqlite3_errmsg(m_db));
}

void UserDefaults::setIntegerForKey(const std::string& key, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_set || !beginIfNeeded())
        return;
    Reset reset{m_set};
    bindText(m_set, 1, key);
    sqlite3_bind_int(m_set, 2, value);
    if (sqlite3_step(m_set) != SQLITE_DONE)
        SE_ERROR("user defaults: cannot store a value in %s: %s", m_path.c_str(), sqlite3_errmsg(m_db));
}

void UserDefaults::deleteValueForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_delete || !beginIfNeeded())
        return;
    Reset reset{m_delete};
    bindText(m_delete, 1, key);
    sqlite3_step(m_delete);
}

bool UserDefaults::flush() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_inTransaction)
        return true;
    m_inTransaction = false;
    if (exec(m_db, "COMMIT"))
        return true;
    SE_ERROR("user defaults: cannot commit %s: %s", m_path.c_str(), sqlite3_errmsg(m_db));
    exec(m_db, "ROLLBACK");
    return false;
}

} // namespace se
