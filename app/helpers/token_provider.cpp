#include "helpers/token_provider.h"

namespace kx {

TokenProvider &TokenProvider::instance()
{
    static TokenProvider provider;
    return provider;
}

} // namespace kx
