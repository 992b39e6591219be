#pragma once

#include "MemberStore.h"

namespace sorvane::server {

// The embedded store: one SQLite file (WAL, full sync). Changes that arrive together are
// applied by one writer thread in one transaction, each in a savepoint of its own, and
// acknowledged after that transaction's commit; other processes on the same file wait their turn.
std::unique_ptr<MemberStore> openSqliteMemberStore(const std::string& directory, int startCoins,
                                                   std::string* error);

} // namespace sorvane::server
