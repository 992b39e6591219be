#include "PostgresMemberStore.h"

#include "StoreQueue.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace sorvane::server {

namespace {

constexpr const char* kPostgresSchema = R"sql(
SELECT pg_advisory_lock(72541);
CREATE TABLE IF NOT EXISTS members (
    member_id TEXT PRIMARY KEY NOT NULL,
    coin BIGINT NOT NULL CHECK (coin >= 0 AND coin <= 2147483647),
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS unlocks (
    member_id TEXT NOT NULL REFERENCES members (member_id),
    type INTEGER NOT NULL,
    unlocked_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (member_id, type)
);
CREATE TABLE IF NOT EXISTS credits (
    id BIGSERIAL PRIMARY KEY,
    member_id TEXT NOT NULL REFERENCES members (member_id),
    amount INTEGER NOT NULL CHECK (amount > 0),
    credited_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS changes (
    member_id TEXT NOT NULL REFERENCES members (member_id),
    change_id TEXT NOT NULL,
    outcome TEXT NOT NULL,
    coin BIGINT NOT NULL,
    made_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (member_id, change_id)
);
SELECT pg_advisory_unlock(72541);
)sql";

// The statements every connection prepares; the schema's creation is serialised across servers
// by the advisory lock above.
struct PgStatement {
    const char* name;
    const char* sql;
};
constexpr PgStatement kPgStatements[] = {
    {"insert_member",
     "INSERT INTO members (member_id, coin) VALUES ($1, $2) ON CONFLICT (member_id) DO NOTHING"},
    {"select_coin", "SELECT coin FROM members WHERE member_id = $1"},
    // The row lock orders every change of one member, whichever server makes it.
    {"lock_coin", "SELECT coin FROM members WHERE member_id = $1 FOR UPDATE"},
    {"select_unlocks", "SELECT type FROM unlocks WHERE member_id = $1 ORDER BY type"},
    {"select_owned", "SELECT 1 FROM unlocks WHERE member_id = $1 AND type = $2"},
    {"charge", "UPDATE members SET coin = coin - $2 WHERE member_id = $1 AND coin >= $2 RETURNING coin"},
    {"insert_unlock", "INSERT INTO unlocks (member_id, type) VALUES ($1, $2)"},
    {"add_coin", "UPDATE members SET coin = coin + $2 WHERE member_id = $1 RETURNING coin"},
    {"insert_credit", "INSERT INTO credits (member_id, amount) VALUES ($1, $2)"},
    {"select_change", "SELECT outcome, coin FROM changes WHERE member_id = $1 AND change_id = $2"},
    {"insert_change", "INSERT INTO changes (member_id, change_id, outcome, coin) VALUES ($1, $2, $3, $4)"},
};

// How a COMMIT ended: made, refused by the server (nothing made), or sent without an answer.
enum class Commit { Made, Refused, Unknown };

using PgResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// One connection of the pool, owned by one thread.
class PgConnection {
public:
    explicit PgConnection(const std::string& info) : m_info(info) {}
    ~PgConnection() {
        if (m_conn)
            PQfinish(m_conn);
    }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connected with every statement prepared; reconnects after a lost connection.
    bool ready(std::string* error) {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
            return true;
        if (m_conn)
            PQfinish(m_conn);
        m_conn = PQconnectdb(m_info.c_str());
        if (PQstatus(m_conn) != CONNECTION_OK || PQsetClientEncoding(m_conn, "UTF8") != 0) {
            *error = PQerrorMessage(m_conn);
            return false;
        }
        for (const PgStatement& s : kPgStatements) {
            PgResultPtr prepared(PQprepare(m_conn, s.name, s.sql, 0, nullptr), &PQclear);
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                *error = PQerrorMessage(m_conn);
                PQfinish(m_conn);
                m_conn = nullptr;
                return false;
            }
        }
        return true;
    }

    bool command(const char* sql) {
        PgResultPtr result(PQexec(m_conn, sql), &PQclear);
        return PQresultStatus(result.get()) == PGRES_COMMAND_OK;
    }

    Commit commit() {
        if (PQstatus(m_conn) != CONNECTION_OK)
            return Commit::Refused; // known lost before the COMMIT went out
        PgResultPtr result(PQexec(m_conn, "COMMIT"), &PQclear);
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            // A transaction that had failed answers its COMMIT with "ROLLBACK".
            return std::string_view(PQcmdStatus(result.get())) == "COMMIT" ? Commit::Made : Commit::Refused;
        // The server refuses on a connection that still works; a connection lost on the way
        // may have taken the COMMIT's answer with it, after the server had made it.
        return result && PQstatus(m_conn) == CONNECTION_OK ? Commit::Refused : Commit::Unknown;
    }

    // A prepared statement with text parameters; null when it failed.
    PgResultPtr run(const char* name, std::initializer_list<std::string> params) {
        const char* values[4] = {};
        int count = 0;
        for (const std::string& p : params)
            values[count++] = p.c_str();
        PgResultPtr result(PQexecPrepared(m_conn, name, count, values, nullptr, nullptr, 0), &PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            return PgResultPtr(nullptr, &PQclear);
        return result;
    }

private:
    std::string m_info;
    PGconn* m_conn = nullptr;
};

long long firstNumber(const PGresult* result) {
    return std::stoll(PQgetvalue(result, 0, 0));
}

// Ends the transaction when it goes without a commit.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& conn) : m_conn(conn) { m_open = conn.command("BEGIN"); }
    ~PgTransaction() {
        if (m_open)
            m_conn.command("ROLLBACK");
    }
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    bool open() const { return m_open; }
    Commit commit() {
        m_open = false;
        return m_conn.commit();
    }

private:
    PgConnection& m_conn;
    bool m_open;
};

// How long a change whose COMMIT went unanswered waits for the database to come back and tell:
// well within the 30 s the app waits for a reply.
constexpr auto kSettleTime = std::chrono::seconds(20);
constexpr auto kFirstReconnectPause = std::chrono::milliseconds(50);
constexpr auto kLastReconnectPause = std::chrono::milliseconds(1000);

class PgStore final : public MemberStore {
public:
    PgStore(std::string info, int startCoins, int connections)
        : m_info(std::move(info)), m_startCoins(startCoins) {
        m_workers.reserve(static_cast<size_t>(connections));
        m_connections.reserve(static_cast<size_t>(connections));
        for (int i = 0; i < connections; ++i)
            m_connections.push_back(std::make_unique<PgConnection>(m_info));
    }
    ~PgStore() override {
        {
            std::lock_guard<std::mutex> lock(m_stopMutex);
            m_stopping = true;
        }
        m_stopWake.notify_all();
        m_queue.stop();
        for (auto& worker : m_workers)
            worker.join();
    }

    bool start(std::string* error) {
        if (!createSchema(error))
            return false;
        for (auto& conn : m_connections)
            if (!conn->ready(error))
                return false;
        for (auto& conn : m_connections)
            m_workers.emplace_back([this, c = conn.get()] { work(*c); });
        return true;
    }

    void fetchOrCreate(std::string memberId, Done done) override {
        m_queue.push({StoreOp::Kind::Fetch, std::move(memberId), 0, std::move(done)});
    }
    void purchase(std::string memberId, int type, Done done) override {
        m_queue.push(changeOp(StoreOp::Kind::Purchase, std::move(memberId), type, {}, std::move(done)));
    }
    void credit(std::string memberId, int amount, std::string creditId, Done done) override {
        m_queue.push(changeOp(StoreOp::Kind::Credit, std::move(memberId), amount, std::move(creditId),
                              std::move(done)));
    }

private:
    // Before any connection prepares statements on the tables.
    bool createSchema(std::string* error) {
        PGconn* conn = PQconnectdb(m_info.c_str());
        bool created = PQstatus(conn) == CONNECTION_OK;
        if (created) {
            PgResultPtr result(PQexec(conn, kPostgresSchema), &PQclear);
            created = PQresultStatus(result.get()) == PGRES_TUPLES_OK;
        }
        if (!created)
            *error = PQerrorMessage(conn);
        PQfinish(conn);
        return created;
    }

    // PostgreSQL itself flushes the commits of concurrent connections together.
    void work(PgConnection& conn) {
        std::vector<StoreOp> ops;
        while (m_queue.take(ops, 1)) {
            for (StoreOp& op : ops) {
                Result result = guarded(conn, Outcome::Failed, [&] { return apply(conn, op); });
                if (result.outcome == Outcome::Unknown)
                    result = settle(conn, op);
                op.done(std::move(result));
            }
            ops.clear();
        }
    }

    // One attempt on a ready connection; `otherwise` when there is none or the attempt threw.
    template <typename Attempt>
    static Result guarded(PgConnection& conn, Outcome otherwise, Attempt attempt) {
        try {
            std::string error;
            if (conn.ready(&error))
                return attempt();
        } catch (const std::exception&) {
            // A number the database sent that does not parse.
        }
        return answer(otherwise, 0);
    }

    // A change whose COMMIT went unanswered: once the database is back, what became of it. A
    // fetch is simply made again (all it may have changed is a new member's row).
    Result settle(PgConnection& conn, const StoreOp& op) {
        const auto deadline = std::chrono::steady_clock::now() + kSettleTime;
        auto pause = kFirstReconnectPause;
        while (true) {
            Result result = guarded(conn, Outcome::Unknown, [&] {
                if (op.kind == StoreOp::Kind::Fetch) {
                    Result fetched = fetch(conn, op.memberId);
                    if (fetched.outcome == Outcome::Failed)
                        fetched.outcome = Outcome::Unknown;
                    return fetched;
                }
                return lookUp(conn, op);
            });
            if (result.outcome != Outcome::Unknown)
                return result;
            std::unique_lock<std::mutex> lock(m_stopMutex);
            const auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + pause);
            if (m_stopWake.wait_until(lock, wakeAt, [&] { return m_stopping; }) ||
                std::chrono::steady_clock::now() >= deadline)
                return answer(Outcome::Unknown, 0);
            pause = std::min(pause * 2, std::chrono::duration_cast<decltype(pause)>(kLastReconnectPause));
        }
    }

    // The change's record: its outcome, Failed when there is none, Unknown when the database
    // could not be asked.
    Result lookUp(PgConnection& conn, const StoreOp& op) {
        Result unknown = answer(Outcome::Unknown, 0);
        PgTransaction tx(conn);
        // The member's row lock waits out the change's own transaction, should a server still be
        // finishing it; a bounded while, for one that is stuck.
        if (!tx.open() || !conn.command("SET LOCAL lock_timeout = '5s'") ||
            !conn.run("lock_coin", {op.memberId}))
            return unknown;
        const auto change = conn.run("select_change", {op.memberId, op.changeId});
        if (!change)
            return unknown;
        if (PQntuples(change.get()) == 0)
            return Result{};
        return recorded(change.get());
    }

    static Result recorded(const PGresult* change) {
        return answer(outcomeNamed(PQgetvalue(change, 0, 0)), std::stoll(PQgetvalue(change, 0, 1)));
    }

    // The answer once the transaction that made it is committed.
    static Result committed(PgTransaction& tx, Result made) {
        switch (tx.commit()) {
        case Commit::Made:
            return made;
        case Commit::Refused:
            return Result{};
        case Commit::Unknown:
            break;
        }
        return answer(Outcome::Unknown, 0);
    }

    bool recordChange(PgConnection& conn, const StoreOp& op, Outcome outcome, long long coin) {
        return static_cast<bool>(conn.run(
            "insert_change", {op.memberId, op.changeId, outcomeName(outcome), std::to_string(coin)}));
    }

    Result apply(PgConnection& conn, const StoreOp& op) {
        switch (op.kind) {
        case StoreOp::Kind::Fetch:
            return fetch(conn, op.memberId);
        case StoreOp::Kind::Purchase:
            return buy(conn, op);
        case StoreOp::Kind::Credit:
            return add(conn, op);
        }
        return {};
    }

    Result fetch(PgConnection& conn, const std::string& member) {
        Result result;
        PgTransaction tx(conn);
        if (!tx.open() || !conn.run("insert_member", {member, std::to_string(m_startCoins)}))
            return result;
        const auto coin = conn.run("select_coin", {member});
        if (!coin || PQntuples(coin.get()) != 1)
            return result;
        const auto unlocks = conn.run("select_unlocks", {member});
        if (!unlocks)
            return result;
        for (int i = 0; i < PQntuples(unlocks.get()); ++i)
            result.unlocked.push_back(std::stoi(PQgetvalue(unlocks.get(), i, 0)));
        result.outcome = Outcome::Ok;
        result.coin = static_cast<int>(firstNumber(coin.get()));
        return committed(tx, std::move(result));
    }

    // The member's balance under the row lock, or none (with result saying why).
    std::optional<long long> lockedBalance(PgConnection& conn, const std::string& member, Result& result) {
        const auto locked = conn.run("lock_coin", {member});
        if (!locked)
            return std::nullopt;
        if (PQntuples(locked.get()) != 1) {
            result.outcome = Outcome::UnknownMember;
            return std::nullopt;
        }
        return firstNumber(locked.get());
    }

    Result buy(PgConnection& conn, const StoreOp& op) {
        Result result;
        const std::string type = std::to_string(op.value);
        PgTransaction tx(conn);
        if (!tx.open())
            return result;
        const auto coin = lockedBalance(conn, op.memberId, result);
        if (!coin)
            return result;
        const auto owned = conn.run("select_owned", {op.memberId, type});
        if (!owned)
            return result;
        // Nothing to make, so nothing to commit: the reads under the lock are the answer.
        if (PQntuples(owned.get()) > 0)
            return answer(Outcome::Ok, *coin);
        const auto charged = conn.run("charge", {op.memberId, std::to_string(kPurchasePrice)});
        if (!charged)
            return result;
        if (PQntuples(charged.get()) != 1)
            return answer(Outcome::NotEnoughCoins, *coin);
        const long long after = firstNumber(charged.get());
        if (!conn.run("insert_unlock", {op.memberId, type}) || !recordChange(conn, op, Outcome::Ok, after))
            return result;
        return committed(tx, answer(Outcome::Ok, after));
    }

    Result add(PgConnection& conn, const StoreOp& op) {
        Result result;
        if (op.value <= 0)
            return result;
        PgTransaction tx(conn);
        if (!tx.open())
            return result;
        const auto coin = lockedBalance(conn, op.memberId, result);
        if (!coin)
            return result;
        if (op.clientId) {
            // Under the member's lock, so a repeat racing on another server sees the first.
            const auto earlier = conn.run("select_change", {op.memberId, op.changeId});
            if (!earlier)
                return result;
            if (PQntuples(earlier.get()) > 0)
                return recorded(earlier.get());
        }
        if (*coin > kMaxBalance - static_cast<long long>(op.value)) {
            // A named credit keeps its refusal, so that a repeat gets the same answer.
            if (!op.clientId)
                return answer(Outcome::BalanceLimit, *coin);
            if (!recordChange(conn, op, Outcome::BalanceLimit, *coin))
                return result;
            return committed(tx, answer(Outcome::BalanceLimit, *coin));
        }
        const std::string amount = std::to_string(op.value);
        const auto added = conn.run("add_coin", {op.memberId, amount});
        if (!added || PQntuples(added.get()) != 1 || !conn.run("insert_credit", {op.memberId, amount}))
            return result;
        const long long after = firstNumber(added.get());
        if (!recordChange(conn, op, Outcome::Ok, after))
            return result;
        return committed(tx, answer(Outcome::Ok, after));
    }

    std::string m_info;
    int m_startCoins;
    std::vector<std::unique_ptr<PgConnection>> m_connections;
    std::vector<std::thread> m_workers;
    StoreQueue m_queue;

    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    bool m_stopping = false;
};

} // namespace

std::unique_ptr<MemberStore> openPostgresMemberStore(const std::string& connection, int startCoins,
                                                     int connections, std::string* error) {
    auto store = std::make_unique<PgStore>(connection, startCoins, connections < 1 ? 1 : connections);
    if (!store->start(error)) {
        *error = "cannot use the PostgreSQL database: " + *error;
        return nullptr;
    }
    return store;
}

} // namespace sorvane::server
