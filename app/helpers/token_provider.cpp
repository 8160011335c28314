/*
 * Looks the token up in Data::authInfo() on each call, so no copy can go stale.
 */
#include "helpers/token_provider.h"

#include "models/auth_info.h"
#include "models/data.h"

namespace kx {

TokenProvider &TokenProvider::instance()
{
    static TokenProvider provider;
    return provider;
}

QString TokenProvider::current()
{
    const auto &auth = Data::authInfo();
    return auth ? auth->token : QString();
}

} // namespace kx
