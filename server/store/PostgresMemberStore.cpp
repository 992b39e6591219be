#include "PostgresMemberStore.h"

#include "StoreQueue.h"

#include <libpq-fe.h>

#include <memory>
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
};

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

    // True when `sql` ran and, if `tag` is given, reported that tag (a failed transaction's
    // COMMIT reports "ROLLBACK").
    bool command(const char* sql, const char* tag = nullptr) {
        PgResultPtr result(PQexec(m_conn, sql), &PQclear);
        return PQresultStatus(result.get()) == PGRES_COMMAND_OK &&
               (!tag || std::string_view(PQcmdStatus(result.get())) == tag);
    }

    // A prepared statement with text parameters; null when it failed.
    PgResultPtr run(const char* name, const std::string& member, std::optional<long long> number = {}) {
        const std::string numberText = number ? std::to_string(*number) : std::string();
        const char* values[2] = {member.c_str(), numberText.c_str()};
        PgResultPtr result(PQexecPrepared(m_conn, name, number ? 2 : 1, values, nullptr, nullptr, 0),
                           &PQclear);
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
    bool commit() {
        m_open = false;
        return m_conn.command("COMMIT", "COMMIT");
    }

private:
    PgConnection& m_conn;
    bool m_open;
};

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
        m_queue.push({StoreOp::Kind::Purchase, std::move(memberId), type, std::move(done)});
    }
    void credit(std::string memberId, int amount, Done done) override {
        m_queue.push({StoreOp::Kind::Credit, std::move(memberId), amount, std::move(done)});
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
                std::string error;
                Result result;
                try {
                    if (conn.ready(&error))
                        result = apply(conn, op);
                } catch (const std::exception&) {
                    result = Result{}; // a number the database sent that does not parse
                }
                op.done(std::move(result));
            }
            ops.clear();
        }
    }

    Result apply(PgConnection& conn, const StoreOp& op) {
        switch (op.kind) {
        case StoreOp::Kind::Fetch:
            return fetch(conn, op.memberId);
        case StoreOp::Kind::Purchase:
            return buy(conn, op.memberId, op.value);
        case StoreOp::Kind::Credit:
            return add(conn, op.memberId, op.value);
        }
        return {};
    }

    Result fetch(PgConnection& conn, const std::string& member) {
        Result result;
        PgTransaction tx(conn);
        if (!tx.open() || !conn.run("insert_member", member, m_startCoins))
            return result;
        const auto coin = conn.run("select_coin", member);
        if (!coin || PQntuples(coin.get()) != 1)
            return result;
        const auto unlocks = conn.run("select_unlocks", member);
        if (!unlocks || !tx.commit())
            return result;
        for (int i = 0; i < PQntuples(unlocks.get()); ++i)
            result.unlocked.push_back(std::stoi(PQgetvalue(unlocks.get(), i, 0)));
        result.outcome = Outcome::Ok;
        result.coin = static_cast<int>(firstNumber(coin.get()));
        return result;
    }

    // The member's balance under the row lock, or none (with result saying why).
    std::optional<long long> lockedBalance(PgConnection& conn, const std::string& member, Result& result) {
        const auto locked = conn.run("lock_coin", member);
        if (!locked)
            return std::nullopt;
        if (PQntuples(locked.get()) != 1) {
            result.outcome = Outcome::UnknownMember;
            return std::nullopt;
        }
        return firstNumber(locked.get());
    }

    Result buy(PgConnection& conn, const std::string& member, int type) {
        Result result;
        PgTransaction tx(conn);
        if (!tx.open())
            return result;
        const auto coin = lockedBalance(conn, member, result);
        if (!coin)
            return result;
        const auto owned = conn.run("select_owned", member, type);
        if (!owned)
            return result;
        if (PQntuples(owned.get()) > 0) {
            if (!tx.commit())
                return result;
            return answer(Outcome::Ok, *coin);
        }
        const auto charged = conn.run("charge", member, kPurchasePrice);
        if (!charged)
            return result;
        if (PQntuples(charged.get()) != 1) {
            return answer(Outcome::NotEnoughCoins, *coin);
        }
        if (!conn.run("insert_unlock", member, type) || !tx.commit())
            return result;
        return answer(Outcome::Ok, firstNumber(charged.get()));
    }

    Result add(PgConnection& conn, const std::string& member, int amount) {
        Result result;
        if (amount <= 0)
            return result;
        PgTransaction tx(conn);
        if (!tx.open())
            return result;
        const auto coin = lockedBalance(conn, member, result);
        if (!coin)
            return result;
        if (*coin > kMaxBalance - static_cast<long long>(amount)) {
            return answer(Outcome::BalanceLimit, *coin);
        }
        const auto added = conn.run("add_coin", member, amount);
        if (!added || PQntuples(added.get()) != 1 || !conn.run("insert_credit", member, amount) ||
            !tx.commit())
            return result;
        return answer(Outcome::Ok, firstNumber(added.get()));
    }

    std::string m_info;
    int m_startCoins;
    std::vector<std::unique_ptr<PgConnection>> m_connections;
    std::vector<std::thread> m_workers;
    StoreQueue m_queue;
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
