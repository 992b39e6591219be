#include "SqliteMemberStore.h"

#include "StoreQueue.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <thread>

namespace sorvane::server {

namespace {

constexpr size_t kMaxBatch = 512;

// A statement prepared once for the writer's connection, reset after each use.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql) : m_db(db) {
        m_ok = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepared() const { return m_ok; }

    // Starts a use: the earlier one's bindings and state go.
    SqliteStatement& use() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_bound = m_ok;
        return *this;
    }
    SqliteStatement& bind(int index, const std::string& text) {
        m_bound = m_bound && sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                               SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    SqliteStatement& bind(int index, long long value) {
        m_bound = m_bound && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE, or an error code.
    int step() { return m_bound ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool run() {
        const bool done = step() == SQLITE_DONE;
        sqlite3_reset(m_stmt);
        return done;
    }
    long long column(int index) { return sqlite3_column_int64(m_stmt, index); }
    int changes() const { return sqlite3_changes(m_db); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
    bool m_bound = false;
};

constexpr const char* kSqliteSchema = R"sql(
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

class SqliteStore final : public MemberStore {
public:
    SqliteStore(sqlite3* db, int startCoins)
        : m_db(db), m_startCoins(startCoins), m_begin(db, "BEGIN IMMEDIATE"), m_commit(db, "COMMIT"),
          m_rollback(db, "ROLLBACK"), m_savepoint(db, "SAVEPOINT op"), m_release(db, "RELEASE op"),
          m_rollbackTo(db, "ROLLBACK TO op"),
          m_insertMember(db, "INSERT OR IGNORE INTO members (member_id, coin) VALUES (?1, ?2)"),
          m_selectCoin(db, "SELECT coin FROM members WHERE member_id = ?1"),
          m_selectUnlocks(db, "SELECT type FROM unlocks WHERE member_id = ?1 ORDER BY type"),
          m_selectOwned(db, "SELECT 1 FROM unlocks WHERE member_id = ?1 AND type = ?2"),
          // The condition keeps the balance from going negative whatever happened since the read.
          m_charge(db, "UPDATE members SET coin = coin - ?2 WHERE member_id = ?1 AND coin >= ?2"),
          m_insertUnlock(db, "INSERT INTO unlocks (member_id, type) VALUES (?1, ?2)"),
          m_addCoin(db, "UPDATE members SET coin = coin + ?2 WHERE member_id = ?1"),
          m_insertCredit(db, "INSERT INTO credits (member_id, amount) VALUES (?1, ?2)") {}

    ~SqliteStore() override {
        m_queue.stop();
        if (m_writer.joinable())
            m_writer.join();
        // The statements are finalized after this body; the connection closes with the last.
        sqlite3_close_v2(m_db);
    }

    bool prepared() {
        for (SqliteStatement* s : all())
            if (!s->prepared())
                return false;
        m_writer = std::thread([this] { write(); });
        return true;
    }

    void fetchOrCreate(std::string memberId, Done done) override {
        m_queue.push({Kind::Fetch, std::move(memberId), 0, std::move(done)});
    }
    void purchase(std::string memberId, int type, Done done) override {
        m_queue.push({Kind::Purchase, std::move(memberId), type, std::move(done)});
    }
    void credit(std::string memberId, int amount, Done done) override {
        m_queue.push({Kind::Credit, std::move(memberId), amount, std::move(done)});
    }

private:
    using Kind = StoreOp::Kind;
    using Op = StoreOp;

    std::vector<SqliteStatement*> all() {
        return {&m_begin,      &m_commit,       &m_rollback,   &m_savepoint,     &m_release,
                &m_rollbackTo, &m_insertMember, &m_selectCoin, &m_selectUnlocks, &m_selectOwned,
                &m_charge,     &m_insertUnlock, &m_addCoin,    &m_insertCredit};
    }

    // What queued while the last commit ran goes into the next one together.
    void write() {
        std::vector<Op> batch;
        std::vector<Result> results;
        while (m_queue.take(batch, kMaxBatch)) {
            results.assign(batch.size(), Result{});
            if (m_begin.use().run()) {
                for (size_t i = 0; i < batch.size(); ++i)
                    results[i] = applyAlone(batch[i]);
                if (!m_commit.use().run()) {
                    m_rollback.use().run();
                    results.assign(batch.size(), Result{});
                }
            }
            for (size_t i = 0; i < batch.size(); ++i)
                batch[i].done(std::move(results[i]));
            batch.clear();
        }
    }

    // One change inside the batch's transaction; a failure undoes it alone.
    Result applyAlone(const Op& op) {
        if (!m_savepoint.use().run())
            return {};
        Result result = apply(op);
        if (result.outcome == Outcome::Failed)
            m_rollbackTo.use().run();
        if (!m_release.use().run())
            return {};
        return result;
    }

    Result apply(const Op& op) {
        switch (op.kind) {
        case Kind::Fetch:
            return fetch(op.memberId);
        case Kind::Purchase:
            return buy(op.memberId, op.value);
        case Kind::Credit:
            return add(op.memberId, op.value);
        }
        return {};
    }

    // The balance, or none for an unknown member (or a failure).
    std::optional<long long> balance(const std::string& memberId, bool* failed) {
        const int rc = m_selectCoin.use().bind(1, memberId).step();
        *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        std::optional<long long> coin;
        if (rc == SQLITE_ROW)
            coin = m_selectCoin.column(0);
        m_selectCoin.use();
        return coin;
    }

    // The same for purchase and credit: none (with result saying why) unless the member is known.
    std::optional<long long> knownBalance(const std::string& memberId, Result& result) {
        bool failed = false;
        const auto coin = balance(memberId, &failed);
        if (!failed && !coin)
            result.outcome = Outcome::UnknownMember;
        return failed ? std::nullopt : coin;
    }

    Result fetch(const std::string& memberId) {
        Result result;
        if (!m_insertMember.use().bind(1, memberId).bind(2, static_cast<long long>(m_startCoins)).run())
            return result;
        bool failed = false;
        const auto coin = balance(memberId, &failed);
        if (failed || !coin)
            return result;
        m_selectUnlocks.use().bind(1, memberId);
        int rc;
        while ((rc = m_selectUnlocks.step()) == SQLITE_ROW)
            result.unlocked.push_back(static_cast<int>(m_selectUnlocks.column(0)));
        m_selectUnlocks.use();
        if (rc != SQLITE_DONE) {
            result.unlocked.clear();
            return result;
        }
        result.outcome = Outcome::Ok;
        result.coin = static_cast<int>(*coin);
        return result;
    }

    Result buy(const std::string& memberId, int type) {
        Result result;
        const auto coin = knownBalance(memberId, result);
        if (!coin)
            return result;
        const int ownedRc =
            m_selectOwned.use().bind(1, memberId).bind(2, static_cast<long long>(type)).step();
        m_selectOwned.use();
        if (ownedRc == SQLITE_ROW) {
            return answer(Outcome::Ok, *coin);
        }
        if (ownedRc != SQLITE_DONE)
            return result;
        if (!m_charge.use().bind(1, memberId).bind(2, static_cast<long long>(kPurchasePrice)).run())
            return result;
        if (m_charge.changes() != 1) {
            return answer(Outcome::NotEnoughCoins, *coin);
        }
        if (!m_insertUnlock.use().bind(1, memberId).bind(2, static_cast<long long>(type)).run())
            return result;
        return answer(Outcome::Ok, *coin - kPurchasePrice);
    }

    Result add(const std::string& memberId, int amount) {
        Result result;
        if (amount <= 0)
            return result;
        const auto coin = knownBalance(memberId, result);
        if (!coin)
            return result;
        if (*coin > kMaxBalance - static_cast<long long>(amount)) {
            return answer(Outcome::BalanceLimit, *coin);
        }
        if (!m_addCoin.use().bind(1, memberId).bind(2, static_cast<long long>(amount)).run() ||
            m_addCoin.changes() != 1)
            return result;
        if (!m_insertCredit.use().bind(1, memberId).bind(2, static_cast<long long>(amount)).run())
            return result;
        return answer(Outcome::Ok, *coin + amount);
    }

    sqlite3* m_db;
    int m_startCoins;
    SqliteStatement m_begin, m_commit, m_rollback, m_savepoint, m_release, m_rollbackTo;
    SqliteStatement m_insertMember, m_selectCoin, m_selectUnlocks, m_selectOwned, m_charge, m_insertUnlock,
        m_addCoin, m_insertCredit;
    StoreQueue m_queue;
    std::thread m_writer;
};

} // namespace

std::unique_ptr<MemberStore> openSqliteMemberStore(const std::string& directory, int startCoins,
                                                   std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    const std::string path = (std::filesystem::path(directory) / "sorvane.db").string();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
    char* message = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &message) != SQLITE_OK ||
        sqlite3_exec(db, kSqliteSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "cannot prepare " + path + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    auto store = std::make_unique<SqliteStore>(db, startCoins);
    if (!store->prepared()) {
        *error = "cannot prepare the statements of " + path;
        return nullptr;
    }
    return store;
}

} // namespace sorvane::server
