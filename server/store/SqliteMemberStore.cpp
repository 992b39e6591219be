/*
 * Keeps the members in one SQLite file, with a single writer thread making every change. The
 * writer takes queued operations in batches, applies each in its own savepoint and commits the
 * batch as one transaction, so many changes share one sync to disk. Results go to a second thread,
 * which runs the callbacks, while a third copies the write-ahead log back into the database file.
 * Look-ups of known members skip the queue and read the last commit on the caller's thread,
 * through a small pool of connections. When a commit fails in a way that leaves its fate open, the
 * batch is settled from the change ids recorded beside the changes.
 */
#include "SqliteMemberStore.h"

#include "StoreQueue.h"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace sorvane::server {

namespace {

// The most operations the writer asks the queue for at a time, and so the most that share one
// transaction and one commit.
constexpr size_t kMaxBatch = 512;

// A statement prepared once for the writer's connection, reset after each use.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql) : m_db(db) {
        // The length -1 means the text ends at its NUL, and the persistent flag tells SQLite that
        // the statement will be kept for long. A failure leaves m_stmt null, which
        // sqlite3_finalize accepts.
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
        // Each bind adds its success to this flag, so after one failed bind step() reports
        // SQLITE_ERROR without running the statement with a parameter missing.
        m_bound = m_ok;
        return *this;
    }
    SqliteStatement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string, such as the outcome
        // name in recordChange(), may be gone by the time of the step. Indexes count from 1, as in
        // ?1.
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
    // For statements that yield no rows: a SELECT that finds a row stops at SQLITE_ROW and counts
    // as false here. True does not mean that a row was changed; changes() tells that.
    bool run() { return runCode() == SQLITE_DONE; }
    // SQLITE_DONE or the error code of the step.
    int runCode() {
        // The code is kept before the reset, which ends the statement at once; a write left
        // unfinished would make a later COMMIT fail with SQLITE_BUSY.
        const int rc = step();
        sqlite3_reset(m_stmt);
        return rc;
    }
    // Valid between a step that gave SQLITE_ROW and the next use(). Columns count from 0, unlike
    // the parameters of bind().
    long long column(int index) { return sqlite3_column_int64(m_stmt, index); }
    std::string text(int index) {
        // The pointer belongs to SQLite and ends with the reset, hence the copy; a NULL column
        // becomes an empty string.
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        return chars ? std::string(chars) : std::string();
    }
    // Counts the rows of the connection's latest INSERT, UPDATE or DELETE, through whichever
    // statement, so read it before another write runs.
    int changes() const { return sqlite3_changes(m_db); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
    bool m_bound = false;
};

// Run at every opening; IF NOT EXISTS leaves existing tables and their rows alone. The primary key
// of `changes` makes a second record of one change id for the same member fail, and with it the
// change that tried to write it.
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
CREATE TABLE IF NOT EXISTS changes (
    member_id TEXT NOT NULL REFERENCES members (member_id),
    change_id TEXT NOT NULL,
    outcome TEXT NOT NULL,
    coin INTEGER NOT NULL,
    made_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),
    PRIMARY KEY (member_id, change_id)
) WITHOUT ROWID;
-- One row per commit that failed on its way to the disk; writing it also writes over what that
-- commit may have left in the log.
CREATE TABLE IF NOT EXISTS failed_commits (
    id INTEGER PRIMARY KEY,
    noted_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);
)sql";

// Opens the file with the settings every connection of ours uses; null with `error` set.
sqlite3* openSqliteConnection(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out the connection's own lock, so each connection may be used by one thread
    // at a time. A failed open can still hand back a handle, which has to be closed, and its
    // message must be copied before that.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 seconds for a lock held by another connection or process before a statement
    // gives SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    // WAL mode stays with the file, but the other two settings belong to the connection, so each
    // new one needs them. FULL syncs the log at every commit, which is what lets an answered
    // change count as durable; foreign keys are off by default.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", nullptr,
                     nullptr, &message) != SQLITE_OK) {
        *error = "cannot prepare " + path + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// A known member's balance and unlocked types into `result`; false for an unknown member or a
// failure (`failed` says which).
bool readMember(SqliteStatement& selectCoin, SqliteStatement& selectUnlocks, const std::string& memberId,
                MemberStore::Result& result, bool* failed) {
    // The two selects agree with each other only inside one transaction, which the caller must
    // have open. A finished step without a row means an unknown member; other codes mean failure.
    const int rc = selectCoin.use().bind(1, memberId).step();
    *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (rc != SQLITE_ROW) {
        // Here use() serves to end the select rather than to start one, so that it does not stay
        // open into the caller's COMMIT.
        selectCoin.use();
        return false;
    }
    const long long coin = selectCoin.column(0);
    selectCoin.use();
    selectUnlocks.use().bind(1, memberId);
    int step;
    while ((step = selectUnlocks.step()) == SQLITE_ROW)
        result.unlocked.push_back(static_cast<int>(selectUnlocks.column(0)));
    selectUnlocks.use();
    // The loop ends on a normal end and on an error alike; after an error the list may be
    // incomplete, so it is dropped rather than passed off as the whole.
    if (step != SQLITE_DONE) {
        result.unlocked.clear();
        *failed = true;
        return false;
    }
    result.outcome = MemberStore::Outcome::Ok;
    result.coin = static_cast<int>(coin);
    return true;
}

// A connection for look-ups of known members: WAL lets it read the last commit while the
// writer works, so a look-up waits for no commit of others.
class SqliteReader {
public:
    // Takes ownership of the connection. The plain BEGIN takes no lock by itself; the first select
    // fixes the snapshot that the second one then shares.
    explicit SqliteReader(sqlite3* db)
        : m_db(db), m_begin(db, "BEGIN"), m_commit(db, "COMMIT"),
          m_selectCoin(db, "SELECT coin FROM members WHERE member_id = ?1"),
          m_selectUnlocks(db, "SELECT type FROM unlocks WHERE member_id = ?1 ORDER BY type") {}
    // The statements are members and are finalized after this body, so the connection is closed
    // with the variant that waits for them; plain sqlite3_close would refuse.
    ~SqliteReader() { sqlite3_close_v2(m_db); }
    SqliteReader(const SqliteReader&) = delete;
    SqliteReader& operator=(const SqliteReader&) = delete;

    bool prepared() const {
        return m_begin.prepared() && m_commit.prepared() && m_selectCoin.prepared() &&
               m_selectUnlocks.prepared();
    }

    // The member as of the last commit, or none (unknown, or the read failed).
    std::optional<MemberStore::Result> read(const std::string& memberId) {
        if (!m_begin.use().run())
            return std::nullopt;
        MemberStore::Result result;
        bool failed = false;
        // Kept in a variable so that the COMMIT below runs for an unknown member too. A
        // transaction left open would make this reader's next BEGIN fail and hold on to an old
        // snapshot.
        const bool known = readMember(m_selectCoin, m_selectUnlocks, memberId, result, &failed);
        // One snapshot for both reads; ending it changes nothing.
        if (!m_commit.use().run() || !known)
            return std::nullopt;
        return result;
    }

private:
    sqlite3* m_db;
    SqliteStatement m_begin, m_commit, m_selectCoin, m_selectUnlocks;
};

// Once the threads run, m_db and the statements prepared on it belong to the writer thread and
// need no lock. What the threads share is split into three groups (answers, readers, checkpoint
// flags), each with its own mutex.
class SqliteStore final : public MemberStore {
public:
    // Takes over `db`, on which the tables must exist already, or preparing the statements fails.
    // BEGIN IMMEDIATE takes the file's write lock at the start of a batch, so no other process can
    // change a balance between its reading and the commit.
    SqliteStore(sqlite3* db, std::string path, int startCoins)
        : m_db(db), m_path(std::move(path)), m_startCoins(startCoins), m_begin(db, "BEGIN IMMEDIATE"),
          m_commit(db, "COMMIT"), m_rollback(db, "ROLLBACK"), m_savepoint(db, "SAVEPOINT op"),
          m_release(db, "RELEASE op"), m_rollbackTo(db, "ROLLBACK TO op"),
          m_insertMember(db, "INSERT OR IGNORE INTO members (member_id, coin) VALUES (?1, ?2)"),
          m_selectCoin(db, "SELECT coin FROM members WHERE member_id = ?1"),
          m_selectUnlocks(db, "SELECT type FROM unlocks WHERE member_id = ?1 ORDER BY type"),
          m_selectOwned(db, "SELECT 1 FROM unlocks WHERE member_id = ?1 AND type = ?2"),
          // The condition keeps the balance from going negative whatever happened since the read.
          m_charge(db, "UPDATE members SET coin = coin - ?2 WHERE member_id = ?1 AND coin >= ?2"),
          m_insertUnlock(db, "INSERT INTO unlocks (member_id, type) VALUES (?1, ?2)"),
          m_addCoin(db, "UPDATE members SET coin = coin + ?2 WHERE member_id = ?1"),
          m_insertCredit(db, "INSERT INTO credits (member_id, amount) VALUES (?1, ?2)"),
          m_selectChange(db, "SELECT outcome, coin FROM changes WHERE member_id = ?1 AND change_id = ?2"),
          m_insertChange(db,
                         "INSERT INTO changes (member_id, change_id, outcome, coin) VALUES (?1, ?2, ?3, ?4)"),
          m_noteFailedCommit(db, "INSERT INTO failed_commits DEFAULT VALUES") {}

    ~SqliteStore() override {
        // The threads end in the order in which work flows: the writer first, since it fills the
        // answers and, through the log hook, asks for checkpoints; then the thread that empties
        // the answers; then the checkpointer. The joinable() checks cover a store whose prepared()
        // failed before starting any thread.
        m_queue.stop();
        if (m_writer.joinable())
            m_writer.join();
        {
            std::lock_guard<std::mutex> lock(m_answerMutex);
            // Set after the writer has been joined, so no answer can arrive once handOn() finds
            // the list empty and leaves.
            m_writerDone = true;
        }
        m_answerWake.notify_all();
        if (m_answerer.joinable())
            m_answerer.join();
        {
            std::lock_guard<std::mutex> lock(m_checkpointMutex);
            m_stopping = true;
        }
        m_checkpointWake.notify_all();
        if (m_checkpointer.joinable())
            m_checkpointer.join();
        // No look-up may still be running here, as it would give its reader back to this list.
        m_idleReaders.clear();
        // The statements are finalized after this body; the connection closes with the last.
        sqlite3_close_v2(m_db);
    }

    // Does more than check: it also opens the checkpoint connection and starts the three threads,
    // so it is to be called once, before any operation. Every failure returns before the first
    // thread starts.
    bool prepared(std::string* error) {
        for (SqliteStatement* s : all())
            if (!s->prepared()) {
                *error = "cannot prepare the statements of " + m_path;
                return false;
            }
        sqlite3* checkpoints = openSqliteConnection(m_path, error);
        if (!checkpoints)
            return false;
        // Checkpoints (which sync the database file) run beside the commits, not inside one.
        sqlite3_wal_hook(m_db, &SqliteStore::walGrew, this);
        // The thread owns this connection and closes it when it ends.
        m_checkpointer = std::thread([this, checkpoints] { checkpoint(checkpoints); });
        m_answerer = std::thread([this] { handOn(); });
        m_writer = std::thread([this] { write(); });
        return true;
    }

    void fetchOrCreate(std::string memberId, Done done) override {
        // A known member is read at once; a new one is created through the writer.
        if (std::unique_ptr<SqliteReader> reader = takeReader()) {
            // Sees the last commit, not changes still queued. A change that was answered is
            // included, since answers go out after their commit.
            std::optional<Result> known = reader->read(memberId);
            // Given back before the callback runs, so a callback that makes another look-up finds
            // this reader free.
            giveBack(std::move(reader));
            if (known)
                return done(std::move(*known));
        }
        // Also the way for a known member when no reader was free or the read failed; the writer's
        // insert then changes nothing.
        m_queue.push({Kind::Fetch, std::move(memberId), 0, std::move(done)});
    }
    void purchase(std::string memberId, int type, Done done) override {
        m_queue.push(changeOp(Kind::Purchase, std::move(memberId), type, {}, std::move(done)));
    }
    void credit(std::string memberId, int amount, std::string creditId, Done done) override {
        m_queue.push(
            changeOp(Kind::Credit, std::move(memberId), amount, std::move(creditId), std::move(done)));
    }

private:
    // Limits the open reader connections, idle and in use together. With 16 look-ups under way, a
    // 17th gets no reader and goes through the writer instead of waiting.
    static constexpr size_t kMaxReaders = 16;
    // Size of the log, in pages, from which a commit asks for a checkpoint.
    static constexpr int kCheckpointPages = 1000;

    std::unique_ptr<SqliteReader> takeReader() {
        {
            std::lock_guard<std::mutex> lock(m_readersMutex);
            if (!m_idleReaders.empty()) {
                auto reader = std::move(m_idleReaders.back());
                m_idleReaders.pop_back();
                return reader;
            }
            if (m_readers >= kMaxReaders)
                return nullptr;
            // The place is taken under the lock, before the connection exists. With 15 readers
            // open, two threads arriving together cannot both open one: the first makes it 16 and
            // the second gets null.
            ++m_readers;
        }
        std::string ignored;
        // Opened outside the lock, since it may wait on the file and would hold up look-ups that
        // need just an idle reader. The error is dropped because the writer's path remains.
        sqlite3* db = openSqliteConnection(m_path, &ignored);
        auto reader = db ? std::make_unique<SqliteReader>(db) : nullptr;
        // A reader that was made but not prepared closes its connection as it goes out of scope;
        // its place is returned so that a later look-up can try again.
        if (!reader || !reader->prepared()) {
            std::lock_guard<std::mutex> lock(m_readersMutex);
            --m_readers;
            return nullptr;
        }
        return reader;
    }

    void giveBack(std::unique_ptr<SqliteReader> reader) {
        std::lock_guard<std::mutex> lock(m_readersMutex);
        // m_readers stays as it is: an idle connection still counts towards the limit.
        m_idleReaders.push_back(std::move(reader));
    }

    // SQLite calls this on the writer thread after a commit, with the number of pages now in the
    // log. Setting a hook replaces SQLite's automatic checkpoint on that connection, so the log is
    // copied back through this request. It just raises a flag, because time spent here would delay
    // the next batch.
    static int walGrew(void* self, sqlite3*, const char*, int pages) {
        if (pages >= kCheckpointPages) {
            auto* store = static_cast<SqliteStore*>(self);
            {
                std::lock_guard<std::mutex> lock(store->m_checkpointMutex);
                store->m_checkpointDue = true;
            }
            store->m_checkpointWake.notify_one();
        }
        // Any other value would come back to the writer as the result of its COMMIT.
        return SQLITE_OK;
    }

    // Hands committed results on while the writer goes on to the next batch.
    void handOn() {
        std::deque<std::pair<Done, Result>> ready;
        std::unique_lock<std::mutex> lock(m_answerMutex);
        while (true) {
            m_answerWake.wait(lock, [&] { return m_writerDone || !m_answers.empty(); });
            // Empty after the wait means that the writer is done; answers still listed at that
            // point are handed on first.
            if (m_answers.empty())
                return;
            // Takes the whole list in one step, so the callbacks run in commit order and without
            // the lock; a slow one delays later answers but not the writer.
            ready.swap(m_answers);
            lock.unlock();
            for (auto& [done, result] : ready)
                done(std::move(result));
            // Must be empty before the next swap, or answers already given would go back into
            // m_answers.
            ready.clear();
            lock.lock();
        }
    }

    void checkpoint(sqlite3* db) {
        std::unique_lock<std::mutex> lock(m_checkpointMutex);
        while (true) {
            m_checkpointWake.wait(lock, [&] { return m_stopping || m_checkpointDue; });
            // Stopping goes before a checkpoint that is due. Nothing is lost, as committed pages
            // left in the log are part of the database.
            if (m_stopping)
                break;
            // Cleared before the work, so a commit that lands during the checkpoint can ask for
            // another.
            m_checkpointDue = false;
            lock.unlock();
            // A passive checkpoint copies what it can without waiting for readers or the writer.
            // Its result is not needed: pages left over stay in the log, and a later commit that
            // finds it long asks again.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        sqlite3_close_v2(db);
    }

    using Kind = StoreOp::Kind;
    using Op = StoreOp;

    // The list prepared() checks; a statement added to the class belongs here too, or its failed
    // preparation goes unnoticed at the start.
    std::vector<SqliteStatement*> all() {
        return {&m_begin,        &m_commit,          &m_rollback,   &m_savepoint,     &m_release,
                &m_rollbackTo,   &m_insertMember,    &m_selectCoin, &m_selectUnlocks, &m_selectOwned,
                &m_charge,       &m_insertUnlock,    &m_addCoin,    &m_insertCredit,  &m_selectChange,
                &m_insertChange, &m_noteFailedCommit};
    }

    // What queued while the last commit ran goes into the next one together.
    void write() {
        std::vector<Op> batch;
        std::vector<Result> results;
        while (m_queue.take(batch, kMaxBatch)) {
            // A default Result is Failed, so if BEGIN fails the whole batch is answered as not
            // applied.
            results.assign(batch.size(), Result{});
            if (m_begin.use().run()) {
                std::vector<bool> wrote(batch.size(), false);
                for (size_t i = 0; i < batch.size(); ++i) {
                    bool opWrote = false;
                    results[i] = applyAlone(batch[i], &opWrote);
                    wrote[i] = opWrote;
                }
                const int rc = m_commit.use().runCode();
                // The low byte holds the primary code, so extended forms match too:
                // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
                if ((rc & 0xFF) == SQLITE_BUSY) {
                    // Nothing went out: the transaction is still open.
                    m_rollback.use().run();
                    // The results so far assumed that the commit would succeed; after the rollback
                    // none of these changes exist, so all become Failed.
                    results.assign(batch.size(), Result{});
                } else if (rc != SQLITE_DONE) {
                    results = settle(batch, results, wrote);
                }
            }
            {
                // Reached after the commit has been decided, so no success is handed on ahead of
                // it. Position i stands for the same operation in batch, results and wrote.
                std::lock_guard<std::mutex> lock(m_answerMutex);
                for (size_t i = 0; i < batch.size(); ++i)
                    m_answers.emplace_back(std::move(batch[i].done), std::move(results[i]));
            }
            m_answerWake.notify_one();
            batch.clear();
        }
    }

    // A commit that failed on its way to the disk (a failed sync, say) may be there all the same:
    // the log's frames were written, and a crash before the next commit would bring them back.
    // So the batch is looked up by its changes' ids, in a transaction that notes the failure and
    // thereby writes over those frames (a rewrite of unchanged rows would write nothing); once
    // that one is committed, what it found is what the file keeps. A fetch is made again; what
    // wrote nothing keeps its answer.
    std::vector<Result> settle(const std::vector<Op>& batch, const std::vector<Result>& results,
                               const std::vector<bool>& wrote) {
        // After some errors SQLite has rolled back by itself, and a second ROLLBACK would fail;
        // autocommit being off shows that the transaction is still open and would block the BEGIN
        // below.
        if (!sqlite3_get_autocommit(m_db))
            m_rollback.use().run();
        // Unknown is the answer for the whole batch if not even a transaction can be started.
        std::vector<Result> settled(batch.size(), answer(Outcome::Unknown, 0));
        if (!m_begin.use().run())
            return settled;
        const sqlite3_int64 changesBefore = sqlite3_total_changes64(m_db);
        for (size_t i = 0; i < batch.size(); ++i) {
            const Op& op = batch[i];
            if (op.kind == Kind::Fetch) {
                bool ignored;
                settled[i] = applyAlone(op, &ignored);
            } else if (wrote[i]) {
                // Absent: not made. A read that failed tells nothing.
                const std::optional<Result> found = recordedChange(op);
                // No record means the change is known not to exist, hence Failed. A found result
                // of Failed is recordedChange()'s sign for a read error and becomes Unknown;
                // otherwise the recorded outcome and balance are the answer.
                settled[i] = !found                              ? Result{}
                             : found->outcome == Outcome::Failed ? answer(Outcome::Unknown, 0)
                                                                 : *found;
            } else {
                settled[i] = results[i];
            }
        }
        m_noteFailedCommit.use().run();
        // A transaction that changed no row writes nothing to the log, so its commit would prove
        // nothing. In that case, or when this commit fails too, fetches and recorded changes fall
        // back to Unknown.
        if (sqlite3_total_changes64(m_db) == changesBefore || m_commit.use().runCode() != SQLITE_DONE) {
            if (!sqlite3_get_autocommit(m_db))
                m_rollback.use().run();
            for (size_t i = 0; i < batch.size(); ++i)
                if (batch[i].kind == Kind::Fetch || wrote[i])
                    settled[i] = answer(Outcome::Unknown, 0);
        }
        return settled;
    }

    // One change inside the batch's transaction; a failure undoes it alone. `wrote` tells whether
    // it left a change in the store.
    Result applyAlone(const Op& op, bool* wrote) {
        *wrote = false;
        if (!m_savepoint.use().run())
            return {};
        // Cleared for each operation, since recordChange() sets it and buy() and add() may return
        // without calling that.
        m_recorded = false;
        Result result = apply(op);
        *wrote = m_recorded && result.outcome != Outcome::Failed;
        // Just Failed is undone: a BalanceLimit may have written a record that has to stay.
        // ROLLBACK TO leaves the savepoint itself in place, so the RELEASE below is needed on both
        // paths.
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
            return buy(op);
        case Kind::Credit:
            return add(op);
        }
        return {};
    }

    // The balance, or none for an unknown member (or a failure).
    std::optional<long long> balance(const std::string& memberId, bool* failed) {
        const int rc = m_selectCoin.use().bind(1, memberId).step();
        *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        // Stays empty for an unknown member and for a failed read alike; `failed` tells them
        // apart.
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
        // A failed read leaves `result` at its default, Failed, so a database error is not
        // reported as an unknown member.
        if (!failed && !coin)
            result.outcome = Outcome::UnknownMember;
        return failed ? std::nullopt : coin;
    }

    Result fetch(const std::string& memberId) {
        Result result;
        // The insert is ignored for an existing member, whose balance stays; the starting coins
        // are thus given once, and making a fetch again is harmless.
        if (!m_insertMember.use().bind(1, memberId).bind(2, static_cast<long long>(m_startCoins)).run())
            return result;
        bool failed = false;
        // After the insert the member must be there, so a missing row counts as a failure just
        // like an error.
        if (!readMember(m_selectCoin, m_selectUnlocks, memberId, result, &failed))
            return Result{};
        return result;
    }

    // The change's record, if it left one: none, or its result (Failed when the read failed).
    std::optional<Result> recordedChange(const Op& op) {
        const int rc = m_selectChange.use().bind(1, op.memberId).bind(2, op.changeId).step();
        std::optional<Result> found;
        if (rc == SQLITE_ROW) {
            // Both columns are read before use() below resets the statement and ends their
            // validity.
            found = answer(outcomeNamed(m_selectChange.text(0)), m_selectChange.column(1));
        } else if (rc != SQLITE_DONE) {
            found = Result{};
        }
        m_selectChange.use();
        return found;
    }

    bool recordChange(const Op& op, Outcome outcome, long long coin) {
        // Set even if the insert then fails; the caller answers Failed in that case, and
        // applyAlone() does not count the change as written.
        m_recorded = true;
        return m_insertChange.use()
            .bind(1, op.memberId)
            .bind(2, op.changeId)
            .bind(3, std::string(outcomeName(outcome)))
            .bind(4, coin)
            .run();
    }

    Result buy(const Op& op) {
        Result result;
        const std::string& memberId = op.memberId;
        const auto type = static_cast<long long>(op.value);
        const auto coin = knownBalance(memberId, result);
        if (!coin)
            return result;
        // The code alone says whether the item is owned, so the select can end at once. The check
        // comes before the charge, so an owned item costs nothing.
        const int ownedRc = m_selectOwned.use().bind(1, memberId).bind(2, type).step();
        m_selectOwned.use();
        if (ownedRc == SQLITE_ROW) {
            return answer(Outcome::Ok, *coin);
        }
        if (ownedRc != SQLITE_DONE)
            return result;
        if (!m_charge.use().bind(1, memberId).bind(2, static_cast<long long>(kPurchasePrice)).run())
            return result;
        // An UPDATE that matches no row still ends normally, so the count is what shows a balance
        // too low: with 99 coins and a price of 100 it is 0.
        if (m_charge.changes() != 1) {
            return answer(Outcome::NotEnoughCoins, *coin);
        }
        // Matches the stored balance, because the write lock has been held since before the read:
        // 300 coins become 200.
        const long long after = *coin - kPurchasePrice;
        // If either insert fails, the Failed result makes applyAlone() take back the charge as
        // well.
        if (!m_insertUnlock.use().bind(1, memberId).bind(2, type).run() ||
            !recordChange(op, Outcome::Ok, after))
            return result;
        return answer(Outcome::Ok, after);
    }

    Result add(const Op& op) {
        Result result;
        const std::string& memberId = op.memberId;
        const auto amount = static_cast<long long>(op.value);
        if (amount <= 0)
            return result;
        const auto coin = knownBalance(memberId, result);
        if (!coin)
            return result;
        // A repeat gets the recorded balance, not the present one: a credit of 50 on 300 coins
        // answers 350 again even after a purchase has brought the balance to 250. The look-up
        // comes before the limit check, so a credit once made is not refused later for a balance
        // that has grown.
        if (op.clientId) {
            // The writer holds the file's write lock, so no other process makes it meanwhile.
            if (std::optional<Result> earlier = recordedChange(op))
                return *earlier;
        }
        // The upper bound is kept here, as this file's schema checks just the lower one. For an
        // amount of 100, a balance of 2147483547 passes and ends exactly at the limit, while
        // 2147483548 is refused. The sum is done in 64 bits.
        if (*coin > kMaxBalance - amount) {
            // A named credit keeps its refusal, so that a repeat gets the same answer.
            if (op.clientId && !recordChange(op, Outcome::BalanceLimit, *coin))
                return result;
            return answer(Outcome::BalanceLimit, *coin);
        }
        if (!m_addCoin.use().bind(1, memberId).bind(2, amount).run() || m_addCoin.changes() != 1)
            return result;
        if (!m_insertCredit.use().bind(1, memberId).bind(2, amount).run() ||
            !recordChange(op, Outcome::Ok, *coin + amount))
            return result;
        return answer(Outcome::Ok, *coin + amount);
    }

    sqlite3* m_db;
    std::string m_path;
    int m_startCoins;
    SqliteStatement m_begin, m_commit, m_rollback, m_savepoint, m_release, m_rollbackTo;
    SqliteStatement m_insertMember, m_selectCoin, m_selectUnlocks, m_selectOwned, m_charge, m_insertUnlock,
        m_addCoin, m_insertCredit, m_selectChange, m_insertChange, m_noteFailedCommit;
    bool m_recorded = false; // the change being applied wrote its record
    StoreQueue m_queue;
    std::thread m_writer;

    // Guards m_answers and m_writerDone, shared by the writer, the answering thread and the
    // destructor.
    std::mutex m_answerMutex;
    std::condition_variable m_answerWake;
    std::deque<std::pair<Done, Result>> m_answers;
    bool m_writerDone = false;
    std::thread m_answerer;

    // Guards the idle list and the count below.
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<SqliteReader>> m_idleReaders;
    // Readers open or being opened, whether idle or lent to a look-up.
    size_t m_readers = 0;

    // Guards the two flags below; both are set under it so that the checkpointer cannot miss one
    // between its test and its wait.
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_checkpointDue = false;
    bool m_stopping = false;
    std::thread m_checkpointer;
};

} // namespace

std::unique_ptr<MemberStore> openSqliteMemberStore(const std::string& directory, int startCoins,
                                                   std::string* error) {
    std::error_code ec;
    // The error is not looked at: if the folder could not be made, opening the file in it fails
    // next and sets `error`.
    std::filesystem::create_directories(directory, ec);
    const std::string path = (std::filesystem::path(directory) / "sorvane.db").string();
    sqlite3* db = openSqliteConnection(path, error);
    if (!db)
        return nullptr;
    char* message = nullptr;
    // Must come before the store is built, whose constructor prepares statements on these tables.
    if (sqlite3_exec(db, kSqliteSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "cannot prepare " + path + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    // From here the store owns the connection, so when prepared() fails its destructor closes it.
    auto store = std::make_unique<SqliteStore>(db, path, startCoins);
    if (!store->prepared(error))
        return nullptr;
    return store;
}

} // namespace sorvane::server
