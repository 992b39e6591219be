#pragma once

// A throwaway PostgreSQL cluster in a fresh temporary folder, reachable only through a Unix
// socket in that folder: made with the Debian server's own initdb and pg_ctl, run as "nobody"
// when this process is root (the server refuses to run as root), stopped and removed when the
// object goes. Every step is bounded.

#include "TempDir.h"

#include <string>
#include <vector>

namespace sorvane::test {

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();

    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // False when it did not come up; error() then says why.
    bool running() const { return m_running; }
    const std::string& error() const { return m_error; }
    // A libpq connection string for its database.
    const std::string& connection() const { return m_connection; }

    // Takes the database away as an outage would: `immediate` as a crash (its recovery runs at
    // the next start), otherwise the administrator's fast stop (sessions cut, commits kept).
    bool stop(bool immediate);
    // Up again on the same data and socket, after stop(); waits until it accepts connections.
    bool start();

private:
    bool run(const std::vector<std::string>& command, const std::string& what);

    TempDir m_dir;
    std::string m_bin;
    std::string m_data;
    bool m_running = false;
    std::string m_error;
    std::string m_connection;
};

} // namespace sorvane::test
