/*
 * Keeps string and integer settings in an SQLite table, with changes not yet written held in the
 * m_pending map. Setters pass through keep() into the map, getters go through lookup(), which asks
 * the map first and the table second, and flush() moves the map into the table. The constructor
 * settles which database is used: the file, a new file in place of a damaged one, or one in
 * memory. The connection is opened without SQLite's own mutex, so m_mutex is what keeps threads
 * apart on the handle, the prepared statements and the map.
 */
#include "storage/UserDefaults.h"

#include "base/Engine.h"
#include "base/Log.h"
#include "files/FileUtils.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>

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

// The length is passed explicitly, so text with a NUL byte inside is bound whole. SQLITE_TRANSIENT
// makes SQLite copy it, so the string may go away before the statement runs.
void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The files SQLite keeps beside a store, which belong to it and go where it goes.
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

bool isDamage(int code) {
    // Extended result codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) &
    // 0xff is 11, SQLITE_CORRUPT.
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Something else than a file (or a link to one) where the store should be.
bool isNoFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status);
}

// Renames the store and its companions to a dated name beside them; the new name, or empty when
// the store itself could not be moved.
std::string moveAside(const std::string& path) {
    namespace fs = std::filesystem;
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string aside = path + ".damaged-" + stamp;
    std::error_code ec;
    // The stamp counts whole seconds, so a second store moved within the same second gets "-2",
    // the next "-3". Links are not followed here, so a dangling one also counts as a taken name.
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec)
        return {};
    // A companion left behind would be taken for the new store's own.
    for (const char* companion : kCompanions) {
        std::error_code moved;
        if (fs::exists(fs::symlink_status(path + companion, moved)))
            fs::rename(path + companion, aside + companion, moved);
        // The store itself has already moved, so a companion that cannot follow is deleted. On a
        // path that does not exist remove_all does nothing.
        if (moved)
            fs::remove_all(path + companion, moved);
    }
    return aside;
}

} // namespace

UserDefaults& Engine::userDefaults() {
    return service<UserDefaults>(Slot::UserDefaults, [this] {
        return new UserDefaults(files().getWritablePath() + UserDefaults::kFileName);
    });
}

UserDefaults* UserDefaults::getInstance() {
    return &Engine::current().userDefaults();
}

void UserDefaults::destroyInstance() {
    Engine::current().drop(Engine::Slot::UserDefaults);
}

UserDefaults::UserDefaults(const std::string& path) : m_path(path) {
    std::string why;
    Opened opened = open(path, why);
    if (opened == Opened::Damaged) {
        // A failed open() can leave a connection behind. It has to be released before the files
        // move and before openNew() overwrites m_db.
        close();
        // Kept for a look later; the store starts again empty rather than never saving again.
        const std::string aside = moveAside(path);
        if (aside.empty()) {
            why += "; it could not be moved aside";
        } else if (openNew(path)) {
            SE_ERROR("user defaults: %s was damaged (%s); moved it aside as %s and started a new store",
                     path.c_str(), why.c_str(), aside.c_str());
            opened = Opened::Yes;
        } else {
            why = "no new store could be made after moving the damaged one aside as " + aside;
        }
    }
    // When the replacement could not be made, opened still says Damaged, so that case ends in
    // memory just as No does.
    m_persistent = opened == Opened::Yes;
    if (!m_persistent) {
        SE_ERROR("user defaults: cannot use %s: %s; keeping values in memory for this run", path.c_str(),
                 why.c_str());
        // Clears what the failed attempt left. If even the memory database fails, m_db stays null:
        // getters then return their defaults and keep() refuses new values.
        close();
        if (!openNew(":memory:"))
            close();
    }
}

UserDefaults::~UserDefaults() {
    // A failure is reported by flush; nothing more can be done with the values now.
    flush();
    close();
}

UserDefaults::Opened UserDefaults::open(const std::string& file, std::string& why) {
    if (file != ":memory:" && isNoFile(file)) {
        why = "not a file";
        return Opened::Damaged;
    }
    auto failed = [&](int code) SE_REQUIRES(m_mutex) {
        // The message is copied at once, because the next call on the connection may replace it.
        // m_db is null when SQLite could not even allocate a handle.
        why = m_db ? sqlite3_errmsg(m_db) : "cannot open";
        return isDamage(code) ? Opened::Damaged : Opened::No;
    };
    int code = sqlite3_open_v2(file.c_str(), &m_db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK)
        return failed(code);
    sqlite3_busy_timeout(m_db, kDefaultBusyTimeoutMs);
    // WAL with full syncs: a commit is on disk when flush returns, and a torn write is rolled back.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"})
        if ((code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return failed(code);
    // A file cut short or overwritten in part opens as a database and fails only where it is read.
    sqlite3_stmt* check = prepare("PRAGMA quick_check");
    if (!check)
        return failed(sqlite3_errcode(m_db));
    // A sound file gives a single row "ok"; otherwise the first row describes a problem. The text
    // belongs to the statement, so it is compared and copied before sqlite3_finalize.
    code = sqlite3_step(check);
    const unsigned char* verdict = code == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
    const bool healthy = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
    if (!healthy)
        why = verdict ? reinterpret_cast<const char*>(verdict) : sqlite3_errmsg(m_db);
    sqlite3_finalize(check);
    // A row other than "ok" means damage. A step that failed for another reason, such as a busy
    // file, gives No, and the file is left where it is.
    if (!healthy)
        return code == SQLITE_ROW || isDamage(code) ? Opened::Damaged : Opened::No;
    // The value column has no declared type, so SQLite stores integers and texts as they were
    // bound. NOT NULL is spelled out because SQLite otherwise allows NULL in a text primary key.
    if ((code = sqlite3_exec(m_db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY NOT NULL, value)",
                             nullptr, nullptr, nullptr)) != SQLITE_OK)
        return failed(code);
    m_get = prepare("SELECT value FROM data WHERE key = ?1");
    m_set = prepare(
        "INSERT INTO data(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    m_delete = prepare("DELETE FROM data WHERE key = ?1");
    m_echo = prepare("SELECT ?1");
    if (!m_get || !m_set || !m_delete || !m_echo)
        return failed(sqlite3_errcode(m_db));
    return Opened::Yes;
}

bool UserDefaults::openNew(const std::string& file) {
    std::string why;
    return open(file, why) == Opened::Yes;
}

// Statements go first, since sqlite3_close refuses a connection that still has some. Finalizing
// null does nothing, so this also suits a half-finished open() and a repeated call.
void UserDefaults::close() {
    for (sqlite3_stmt** stmt : {&m_get, &m_set, &m_delete, &m_echo}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

// Zero or less turns waiting off, so a flush fails at once while another connection holds the
// file.
void UserDefaults::setBusyTimeoutMs(int ms) {
    Lock lock(m_mutex);
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

sqlite3_stmt* UserDefaults::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    // On failure the reason stays on the connection, where open() reads it.
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    return stmt;
}

namespace {
// Binds a pending text or integer at the index.
template <typename Pending> void bindPending(sqlite3_stmt* stmt, int index, const Pending& value) {
    if (value.kind == Pending::Kind::Integer)
        sqlite3_bind_int(stmt, index, value.integer);
    else
        bindText(stmt, index, value.text);
}
} // namespace

template <typename Read> bool UserDefaults::lookup(const std::string& key, Read read) {
    sqlite3_stmt* stmt = m_get;
    const auto pending = m_pending.find(key);
    if (pending != m_pending.end()) {
        // A pending deletion hides the row that the table may still hold.
        if (pending->second.kind == Pending::Kind::Deleted)
            return false;
        stmt = m_echo;
    }
    if (!stmt)
        return false;
    Reset reset{stmt};
    // The null check above means this matches only when m_echo was chosen, so pending points at an
    // entry here.
    if (stmt == m_echo)
        bindPending(stmt, 1, pending->second);
    else
        bindText(stmt, 1, key);
    if (sqlite3_step(stmt) != SQLITE_ROW || sqlite3_column_type(stmt, 0) == SQLITE_NULL)
        return false;
    // Must run before reset leaves scope, because the column's memory is valid only until the
    // statement is reset.
    read(stmt);
    return true;
}

std::string UserDefaults::getStringForKey(const std::string& key, const std::string& defaultValue) {
    Lock lock(m_mutex);
    std::string value = defaultValue;
    lookup(key, [&](sqlite3_stmt* stmt) {
        // An integer is converted to its digits, so 42 reads as "42". The blob is fetched before
        // its size because that conversion can change the size; it is null for an empty blob.
        const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        value.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    });
    return value;
}

int UserDefaults::getIntegerForKey(const std::string& key, int defaultValue) {
    Lock lock(m_mutex);
    int value = defaultValue;
    // Text is converted by its leading digits: "12abc" gives 12 and "abc" gives 0, not the
    // default.
    lookup(key, [&](sqlite3_stmt* stmt) { value = sqlite3_column_int(stmt, 0); });
    return value;
}

bool UserDefaults::hasKey(const std::string& key) {
    Lock lock(m_mutex);
    return lookup(key, [](sqlite3_stmt*) {});
}

bool UserDefaults::keep(const std::string& key, Pending value) {
    Lock lock(m_mutex);
    if (!m_db) {
        SE_ERROR("user defaults: no store to keep \"%s\" in", key.c_str());
        return false;
    }
    // One entry per key, the latest change winning: a set followed by a delete leaves a single
    // Deleted entry.
    m_pending.insert_or_assign(key, std::move(value));
    return true;
}

bool UserDefaults::setStringForKey(const std::string& key, const std::string& value) {
    return keep(key, {Pending::Kind::Text, value});
}

bool UserDefaults::setIntegerForKey(const std::string& key, int value) {
    return keep(key, {Pending::Kind::Integer, {}, value});
}

bool UserDefaults::deleteValueForKey(const std::string& key) {
    return keep(key, {Pending::Kind::Deleted, {}});
}

size_t UserDefaults::pendingCount() {
    Lock lock(m_mutex);
    return m_pending.size();
}

// One transaction for every pending value; on any failure nothing of it is written and the
// reason is returned. Empty on success.
std::string UserDefaults::writePending() {
    if (!m_db)
        return "no store";
    auto failed = [this]() SE_REQUIRES(m_mutex) {
        std::string reason = sqlite3_errmsg(m_db);
        // The result is ignored because SQLite may already have rolled back by itself after some
        // errors, and then there is nothing left to undo.
        exec(m_db, "ROLLBACK");
        return reason;
    };
    // IMMEDIATE takes the write lock here, so waiting for another connection happens before any
    // row is touched. If it fails no transaction is open, so no rollback is needed.
    if (!exec(m_db, "BEGIN IMMEDIATE"))
        return sqlite3_errmsg(m_db);
    for (const auto& [key, value] : m_pending) {
        sqlite3_stmt* stmt = value.kind == Pending::Kind::Deleted ? m_delete : m_set;
        // Runs at the end of each round, so the shared statement is ready for the next key.
        Reset reset{stmt};
        bindText(stmt, 1, key);
        if (value.kind != Pending::Kind::Deleted)
            bindPending(stmt, 2, value);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return failed();
    }
    // A commit that fails can leave the transaction open; failed() ends it, or the next BEGIN
    // would be refused.
    if (!exec(m_db, "COMMIT"))
        return failed();
    return {};
}

bool UserDefaults::flush() {
    // Held through the disk write, so getters and setters on other threads wait until it ends.
    Lock lock(m_mutex);
    if (m_pending.empty())
        return true;
    const std::string reason = writePending();
    if (reason.empty()) {
        m_pending.clear();
        return true;
    }
    SE_ERROR("user defaults: cannot write %zu value(s) to %s: %s; kept for the next flush", m_pending.size(),
             m_path.c_str(), reason.c_str());
    return false;
}

} // namespace se
