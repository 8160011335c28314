#pragma once
// Told by the account switch and the account removal that Data.authInfo holds
// a new token. Nothing is cached here, so there is nothing to refresh.
namespace kx {

class TokenProvider {
public:
    static TokenProvider &instance();
    void tokenChanged() {}

private:
    TokenProvider() = default;
};

} // namespace kx
