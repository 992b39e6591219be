#include "MemberStore.h"

#include "PostgresMemberStore.h"
#include "SqliteMemberStore.h"

namespace sorvane::server {

std::unique_ptr<MemberStore> MemberStore::open(const Settings& settings, std::string* error) {
    if (!settings.postgres.empty())
        return openPostgresMemberStore(settings.postgres, settings.startCoins, settings.connections, error);
    return openSqliteMemberStore(settings.dataDir, settings.startCoins, error);
}

} // namespace sorvane::server
