#pragma once
// The accounts sign-up made, kept in the data folder (accounts.json) so that
// a restarted server still knows them: each user with their object, settings
// and sign-in tokens. The seed files stay as they are.
#include <QString>

namespace kx::testserver {

class TestServer;

// Reads the file when there is one; the accounts in it count as made here.
// Throws std::runtime_error naming the file when it cannot be read.
void loadMadeAccounts(TestServer &server, const QString &dir);
// Writes every account made so far (nothing while there is none).
void saveMadeAccounts(TestServer &server, const QString &dir);

} // namespace kx::testserver
