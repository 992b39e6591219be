/*
 * Sets up a private PostgreSQL server by running initdb and pg_ctl as child processes. The
 * constructor goes through the steps in order and returns at the first failure, which leaves
 * m_running false and the reason in m_error. Each command goes through run(), which keeps its
 * output in the temporary folder and quotes it when the command fails. The destructor stops the
 * server in its body, so the server is down before m_dir and the data in it go.
 */
#include "PostgresCluster.h"

#include "ChildProcess.h"
#include "TestFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace sorvane::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnprivilegedUser = "nobody";
constexpr auto kStepBound = std::chrono::seconds(60);

// The newest installed server's programs, or empty.
std::string serverBinaries() {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // caller sees an empty result.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(entry.path() / "bin" / "initdb"))
            found.push_back(entry.path() / "bin");
    if (found.empty())
        return {};
    // Compares the version folders as numbers: as text, "9" would sort after "16" and the older
    // server would win.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoi(a.parent_path().filename().string()) <
               std::stoi(b.parent_path().filename().string());
    });
    return found.back().string();
}

} // namespace

PostgresCluster::PostgresCluster() : m_dir("sorvane-pg-") {
    m_bin = serverBinaries();
    if (m_bin.empty()) {
        m_error = "no PostgreSQL server under /usr/lib/postgresql (Debian package postgresql)";
        return;
    }
    if (m_dir.path().empty()) {
        m_error = "cannot create a temporary folder";
        return;
    }
    // initdb will run as the unprivileged user and has to create the data folder in here, so that
    // user must own the folder first.
    if (geteuid() == 0) {
        const passwd* user = getpwnam(kUnprivilegedUser);
        if (!user || chown(m_dir.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_error = std::string("cannot hand the cluster's folder to ") + kUnprivilegedUser;
            return;
        }
    }
    const std::string dir = m_dir.path().string();
    m_data = dir + "/data";
    if (!run({m_bin + "/initdb", "-D", m_data, "-U", "sorvane", "-A", "trust", "-E", "UTF8", "--no-locale",
              "--no-sync"},
             "initdb"))
        return;
    if (!start())
        return;
    // libpq takes a host that is an absolute path as the socket's folder. The port then only names
    // the socket file, so clusters in different folders can all use 5432.
    m_connection = "host=" + dir + " port=5432 user=sorvane dbname=postgres";
}

PostgresCluster::~PostgresCluster() {
    stop(true);
}

bool PostgresCluster::start() {
    // An empty m_data means that the constructor gave up before initdb, so there is nothing to
    // start.
    if (m_running || m_data.empty())
        return m_running;
    const std::string dir = m_dir.path().string();
    // Only the socket in our folder; no TCP port that another run could also want.
    const std::string settings = "-k " + dir + " -c listen_addresses= -c max_connections=200";
    m_running = run({m_bin + "/pg_ctl", "-D", m_data, "-l", dir + "/server.log", "-o", settings, "-w", "-t",
                     "60", "start"},
                    "pg_ctl start");
    return m_running;
}

bool PostgresCluster::stop(bool immediate) {
    if (!m_running)
        return true;
    // A failed pg_ctl leaves m_running true, so a later stop() tries again.
    m_running = !run(
        {m_bin + "/pg_ctl", "-D", m_data, "-m", immediate ? "immediate" : "fast", "-w", "-t", "30", "stop"},
        "pg_ctl stop");
    return !m_running;
}

bool PostgresCluster::run(const std::vector<std::string>& command, const std::string& what) {
    ChildOptions options;
    if (geteuid() == 0)
        options.args = {"/usr/sbin/runuser", "-u", kUnprivilegedUser, "--"};
    options.args.insert(options.args.end(), command.begin(), command.end());
    // The unprivileged user may not enter this process's working folder.
    options.environment = environmentWithout({"PGDATA=", "PGHOST=", "PGPORT="});
    const std::string output = (m_dir.path() / (what + ".out")).string();
    options.stdinPath = "/dev/null";
    options.stdoutPath = output;
    options.stderrToStdout = true;
    ChildProcess child(options);
    if (!child.started()) {
        m_error = what + ": " + child.error();
        return false;
    }
    const ChildExit exit = child.waitOrKill(kStepBound);
    // A child ended by a signal has no code, and an empty optional is unequal to 0, so that counts
    // as a failure too.
    if (!exit.ended || exit.code != 0) {
        m_error = what + " failed: " + readFile(output);
        return false;
    }
    return true;
}

} // namespace sorvane::test
