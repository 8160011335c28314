#pragma once
// Told by the account switch and the account removal that Data.authInfo holds
// a new token. Nothing is cached here, so there is nothing to refresh.
#include <QString>

namespace kx {

class TokenProvider {
public:
    static TokenProvider &instance();
    void tokenChanged() {}
    // The signed-in token, empty when nobody is signed in.
    static QString current();

private:
    TokenProvider() = default;
};

} // namespace kx
