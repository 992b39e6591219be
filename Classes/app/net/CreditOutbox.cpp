/*
 * Keeps offer credits in a SQLite table until the caller removes them, so a credit still waiting
 * for its answer outlives the process. add stores a credit under a fresh random id, first hands
 * back the oldest pending row, setMember rewrites its member, and remove takes it out. When the
 * file cannot be used, the table lives in memory, and a credit whose insert fails goes to
 * m_unsaved. m_answered holds the removed ids, so that first and size skip a row whose delete
 * failed.
 */
#include "app/net/CreditOutbox.h"

#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/core/Random.h"
#include "se/files/FileUtils.h"

#include <sqlite3.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

namespace {

// The error text is not collected here: the constructor reads it from the connection, which must
// therefore stay open until the failure is logged.
bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A prepared statement, finalized whatever path leaves the scope.
class Statement {
public:
    // A null db or a failed prepare leaves m_stmt null. Callers test the object before they bind,
    // and step then answers SQLITE_MISUSE.
    Statement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    Statement& text(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so value need not live until step.
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int index, int value) {
        sqlite3_bind_int(m_stmt, index, value);
        return *this;
    }
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
    std::string columnText(int column) const {
        // SQLite gives a null pointer for an empty value, and a std::string must not be built from
        // null.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
    }
    int columnInt(int column) const { return sqlite3_column_int(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Fills `out` from the kernel's random source; false when it cannot.
bool systemRandom(unsigned char* out, size_t size) {
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked, so each round continues behind those already
    // there. An interrupted call is repeated; another error moves on to /dev/urandom, which fills
    // the buffer again from its start.
    while (filled < size) {
        const ssize_t n = getrandom(out + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        filled += static_cast<size_t>(n);
    }
    if (filled == size)
        return true;
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    return static_cast<bool>(urandom.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size)));
}

} // namespace

std::string CreditOutbox::defaultPath() {
    return se::Engine::current().files().getWritablePath() + kFileName;
}

std::string CreditOutbox::newCreditID() {
    unsigned char bytes[16];
    // A session's recording and replay draw it from the engine's seeded source.
    if (!se::drawSeeded(bytes, sizeof bytes) && !systemRandom(bytes, sizeof bytes)) {
        // No kernel source at all: the C++ library's device is the last resort.
        std::random_device device;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    // Each byte becomes two digits, zero-padded: 10 gives "0a". snprintf also writes a terminator,
    // which the next byte overwrites; the last one lands in hex[32], hence 33 characters for 16
    // bytes.
    char hex[sizeof bytes * 2 + 1];
    for (size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return std::string(hex, sizeof bytes * 2);
}

CreditOutbox::CreditOutbox(const std::string& path) {
    m_persistent = open(path);
    if (!m_persistent) {
        se::logPrint(se::LogPriority::Error, "credits",
                     "offer credits: cannot use %s: %s; keeping credits in memory for this run", path.c_str(),
                     m_db ? sqlite3_errmsg(m_db) : "cannot open");
        // A failed open can still leave a handle, so it is closed before the next open overwrites
        // m_db, but after the log has read its message. If memory fails too, m_db stays null and
        // add falls back to m_unsaved.
        close();
        if (!open(":memory:"))
            close();
    }
}

CreditOutbox::~CreditOutbox() {
    close();
}

bool CreditOutbox::open(const std::string& file) {
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock, so two threads must not use one
    // outbox at the same time.
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(m_db, 2000);
    // WAL with full syncs: a credit is on disk once add returns, and a torn write is rolled back.
    return exec(m_db, "PRAGMA journal_mode=WAL") && exec(m_db, "PRAGMA synchronous=FULL") &&
           exec(m_db, "CREATE TABLE IF NOT EXISTS credits(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "id TEXT NOT NULL UNIQUE, member TEXT NOT NULL, coin INTEGER NOT NULL, "
                      "message TEXT NOT NULL)");
}

// Nulling m_db makes a second close harmless, as when the destructor follows a failed fallback.
void CreditOutbox::close() {
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

OfferCredit CreditOutbox::add(const std::string& memberID, int coin, const std::string& message) {
    OfferCredit credit{newCreditID(), memberID, coin, message};
    Statement insert(m_db, "INSERT INTO credits(id, member, coin, message) VALUES(?1, ?2, ?3, ?4)");
    // Outside a transaction each statement commits on its own, synchronously.
    if (!insert ||
        insert.text(1, credit.id).text(2, memberID).integer(3, coin).text(4, message).step() != SQLITE_DONE) {
        se::logPrint(se::LogPriority::Error, "credits",
                     "offer credits: cannot write a credit of %d: %s; keeping it for this run", coin,
                     m_db ? sqlite3_errmsg(m_db) : "no store");
        m_unsaved.push_back(credit);
    }
    return credit;
}

std::optional<OfferCredit> CreditOutbox::first() {
    Statement select(m_db, "SELECT id, member, coin, message FROM credits ORDER BY seq");
    // Rows come in insertion order by seq. An answered row is passed over, so one that could not
    // be deleted does not block those behind it; credits held only in m_unsaved come after the
    // stored ones.
    while (select && select.step() == SQLITE_ROW) {
        OfferCredit credit{select.columnText(0), select.columnText(1), select.columnInt(2),
                           select.columnText(3)};
        if (!m_answered.count(credit.id))
            return credit;
    }
    if (!m_unsaved.empty())
        return m_unsaved.front();
    return std::nullopt;
}

void CreditOutbox::setMember(const std::string& id, const std::string& memberID) {
    Statement update(m_db, "UPDATE credits SET member = ?2 WHERE id = ?1");
    if (update)
        update.text(1, id).text(2, memberID).step();
    // A credit is either in the table or in m_unsaved, so both are tried; where the id is unknown,
    // nothing changes.
    for (OfferCredit& credit : m_unsaved)
        if (credit.id == id)
            credit.memberID = memberID;
}

void CreditOutbox::remove(const std::string& id) {
    // Never offered again in this run, even if the file would not let it go.
    m_answered.insert(id);
    // A DELETE that matches no row still ends in SQLITE_DONE, so removing a credit held only in
    // m_unsaved is not logged as an error.
    Statement erase(m_db, "DELETE FROM credits WHERE id = ?1");
    if (!erase || erase.text(1, id).step() != SQLITE_DONE)
        se::logPrint(se::LogPriority::Error, "credits",
                     "offer credits: cannot remove a credit answered by the server: %s",
                     m_db ? sqlite3_errmsg(m_db) : "no store");
    m_unsaved.erase(std::remove_if(m_unsaved.begin(), m_unsaved.end(),
                                   [&](const OfferCredit& credit) { return credit.id == id; }),
                    m_unsaved.end());
}

size_t CreditOutbox::size() {
    // With three rows, one of them answered, and one unsaved credit, the result is 1 + 2 = 3.
    size_t pending = m_unsaved.size();
    for (Statement ids(m_db, "SELECT id FROM credits"); ids && ids.step() == SQLITE_ROW;)
        pending += m_answered.count(ids.columnText(0)) ? 0 : 1;
    return pending;
}
