/*
 * Keeps members, their coins and their unlocks in one SQLite database. open() creates the file and
 * tables; after that each operation locks m_mutex, begins a Transaction, does its reads and writes
 * through Statement objects and commits last. An early return leaves the transaction to its
 * destructor, which rolls everything back. The outcome in Result is set only where the case is
 * known, so a failed SQL call returns it as it was initialised.
 */
#include "MemberStore.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>

namespace sorvane::server {

// A prepared statement with bound parameters; finalized when it goes out of scope.
class MemberStore::Statement {
public:
    // A failure is remembered in m_ok rather than thrown. Later bind() and step() calls then do
    // nothing but report it, so a chain needs one check at its end.
    Statement(sqlite3* db, const char* sql) {
        m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
        // Parameter indexes start at 1.
        m_ok = m_ok && sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                         SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& bind(int index, long long value) {
        m_ok = m_ok && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE, or an error code.
    int step() { return m_ok ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // For statements that return no rows; a SELECT that finds one would count as failed.
    bool run() { return step() == SQLITE_DONE; }
    // Columns count from 0, unlike parameters, and are valid only after step() gave SQLITE_ROW.
    long long column(int index) { return sqlite3_column_int64(m_stmt, index); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

// BEGIN IMMEDIATE takes the write lock up front, so the checks inside see the final state.
class MemberStore::Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) {
        m_begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (m_begun)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return m_begun; }
    bool commit() {
        if (!m_begun)
            return false;
        // Cleared first so that the destructor does not roll back a second time. A COMMIT that
        // fails can leave the transaction open, hence the ROLLBACK below; the next BEGIN would
        // fail without it.
        m_begun = false;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    sqlite3* m_db;
    bool m_begun = false;
};

namespace {

// Run at each open, so it must leave existing tables alone. The key of unlocks allows one row per
// member and type, and the CHECK on coin makes SQLite refuse a negative balance.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS members (
    member_id TEXT PRIMARY KEY NOT NULL,
    coin INTEGER NOT NULL CHECK (coin >= 0),
    created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);
CREATE TABLE IF NOT EXISTS unlocks (
    member_id TEXT NOT NULL REFERENCES members (member_id),
    type INTEGER NOT NULL,
    unlocked_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),
    PRIMARY KEY (member_id, type)
);
CREATE TABLE IF NOT EXISTS credits (
    id INTEGER PRIMARY KEY,
    member_id TEXT NOT NULL REFERENCES members (member_id),
    amount INTEGER NOT NULL CHECK (amount > 0),
    credited_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);
)sql";

} // namespace

std::unique_ptr<MemberStore> MemberStore::open(const std::string& directory, int startCoins,
                                               std::string* error) {
    std::error_code ec;
    // An error here is not reported on its own: without the directory, opening the database fails
    // next.
    std::filesystem::create_directories(directory, ec);
    const std::string path = (std::filesystem::path(directory) / "sorvane.db").string();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite can hand out a handle even when opening fails, and it must be closed. The message
        // belongs to the handle, so it is copied into *error first.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 seconds for a lock another connection holds before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // Foreign keys are off by default and set per connection, so this has to run at each open.
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
    char* message = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &message) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "cannot prepare " + path + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<MemberStore>(new MemberStore(db, startCoins));
}

MemberStore::~MemberStore() {
    sqlite3_close(m_db);
}

// Tells three cases apart: a value, no such member (empty, *failed false) and a database error
// (empty, *failed true).
std::optional<long long> MemberStore::balance(const std::string& memberId, bool* failed) {
    Statement select(m_db, "SELECT coin FROM members WHERE member_id = ?1");
    const int rc = select.bind(1, memberId).step();
    *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (rc != SQLITE_ROW)
        return std::nullopt;
    return select.column(0);
}

// Returns nothing both for an unknown member and for an error; only the first sets result.outcome,
// so callers can return result as it is.
std::optional<long long> MemberStore::knownBalance(const std::string& memberId, Result& result) {
    bool failed = false;
    const auto coin = balance(memberId, &failed);
    if (!failed && !coin)
        result.outcome = Outcome::UnknownMember;
    return failed ? std::nullopt : coin;
}

MemberStore::Result MemberStore::fetchOrCreate(const std::string& memberId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    Transaction tx(m_db);
    if (!tx.begun())
        return result;
    // An existing member keeps its coins: with m_startCoins 100, a new member gets 100 and one
    // that has 30 stays at 30.
    if (!Statement(m_db, "INSERT OR IGNORE INTO members (member_id, coin) VALUES (?1, ?2)")
             .bind(1, memberId)
             .bind(2, static_cast<long long>(m_startCoins))
             .run())
        return result;
    bool failed = false;
    const auto coin = balance(memberId, &failed);
    if (failed || !coin)
        return result;
    Statement unlocks(m_db, "SELECT type FROM unlocks WHERE member_id = ?1 ORDER BY type");
    unlocks.bind(1, memberId);
    int rc;
    while ((rc = unlocks.step()) == SQLITE_ROW)
        result.unlocked.push_back(static_cast<int>(unlocks.column(0)));
    // A list cut short by an error must not look complete, so it is cleared.
    if (rc != SQLITE_DONE || !tx.commit()) {
        result.unlocked.clear();
        return result;
    }
    result.outcome = Outcome::Ok;
    result.coin = static_cast<int>(*coin);
    return result;
}

MemberStore::Result MemberStore::purchase(const std::string& memberId, int type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    Transaction tx(m_db);
    if (!tx.begun())
        return result;
    const auto coin = knownBalance(memberId, result);
    if (!coin)
        return result;
    Statement owned(m_db, "SELECT 1 FROM unlocks WHERE member_id = ?1 AND type = ?2");
    const int ownedRc = owned.bind(1, memberId).bind(2, static_cast<long long>(type)).step();
    // Buying a type again succeeds without a charge, so a repeated request costs nothing. Nothing
    // was written, so the rollback on return loses nothing.
    if (ownedRc == SQLITE_ROW) {
        result.outcome = Outcome::Ok;
        result.coin = static_cast<int>(*coin);
        return result;
    }
    if (ownedRc != SQLITE_DONE)
        return result;
    // The condition keeps the balance from going negative whatever happened since the read.
    if (!Statement(m_db, "UPDATE members SET coin = coin - ?2 WHERE member_id = ?1 AND coin >= ?2")
             .bind(1, memberId)
             .bind(2, static_cast<long long>(kPurchasePrice))
             .run())
        return result;
    // The member is known to exist, so no changed row means the balance is below the price.
    if (sqlite3_changes(m_db) != 1) {
        result.outcome = Outcome::NotEnoughCoins;
        result.coin = static_cast<int>(*coin);
        return result;
    }
    // In the same transaction as the charge, so both are stored or neither is.
    if (!Statement(m_db, "INSERT INTO unlocks (member_id, type) VALUES (?1, ?2)")
             .bind(1, memberId)
             .bind(2, static_cast<long long>(type))
             .run())
        return result;
    bool failed = false;
    const auto after = balance(memberId, &failed);
    if (failed || !after || !tx.commit())
        return result;
    result.outcome = Outcome::Ok;
    result.coin = static_cast<int>(*after);
    return result;
}

MemberStore::Result MemberStore::credit(const std::string& memberId, int amount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    if (amount <= 0)
        return result;
    Transaction tx(m_db);
    if (!tx.begun())
        return result;
    const auto coin = knownBalance(memberId, result);
    if (!coin)
        return result;
    // The amount is subtracted from the limit so that the sum is never formed above it. Reaching
    // the limit exactly is allowed: for an amount of 10, a balance of kMaxBalance - 10 passes and
    // one coin more is refused.
    if (*coin > kMaxBalance - static_cast<long long>(amount)) {
        result.outcome = Outcome::BalanceLimit;
        result.coin = static_cast<int>(*coin);
        return result;
    }
    if (!Statement(m_db, "UPDATE members SET coin = coin + ?2 WHERE member_id = ?1")
             .bind(1, memberId)
             .bind(2, static_cast<long long>(amount))
             .run() ||
        sqlite3_changes(m_db) != 1)
        return result;
    // Each credit leaves its own row, committed together with the new balance.
    if (!Statement(m_db, "INSERT INTO credits (member_id, amount) VALUES (?1, ?2)")
             .bind(1, memberId)
             .bind(2, static_cast<long long>(amount))
             .run())
        return result;
    if (!tx.commit())
        return result;
    result.outcome = Outcome::Ok;
    // No second read is needed: the write lock has been held since before coin was read.
    result.coin = static_cast<int>(*coin + amount);
    return result;
}

} // namespace sorvane::server
