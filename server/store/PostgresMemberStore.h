#pragma once

#include "MemberStore.h"

namespace sorvane::server {

// The store for more than one machine: a PostgreSQL database that several server processes
// share. Each change is one transaction on a connection of this process's pool; the member's
// row is locked for it, so racing servers see each other's changes.
std::unique_ptr<MemberStore> openPostgresMemberStore(const std::string& connection, int startCoins,
                                                     int connections, std::string* error);

} // namespace sorvane::server
