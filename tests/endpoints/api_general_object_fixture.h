#pragma once
// The general and object endpoints against the stand-in server on loopback:
// Ana is signed in, Ben is another user; a few objects of both. Requests are
// read back as the server received them.
#include "config/config.h"
#include "endpoint_handlers.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/preferences.h"
#include "providers/api/api_provider.h"
#include "providers/api/general_api.h"
#include "fixture_base.h"
#include "test_server.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTemporaryDir>
#include <functional>

namespace kxtest::genobj {

using kx::APIResult;
using kx::Json;
using kx::testserver::TestServer;

inline constexpr const char *kAna = "7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c";
inline constexpr const char *kBen = "1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b";
// Ana's private bucket, Ben's public bucket, Ana's contact group.
inline constexpr const char *kAnaBucket = "a0000000-0000-4000-8000-000000000001";
inline constexpr const char *kBenBucket = "b0000000-0000-4000-8000-000000000002";
inline constexpr const char *kAnaGroup = "a0000000-0000-4000-8000-000000000003";
inline constexpr const char *kBucketType = "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d";
inline constexpr const char *kUserGroupType = "07cb799f-1551-4c93-b967-3b165da17fcc";
inline constexpr const char *kUserType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";

// One call of an endpoint operation with what the server must have got and
// what the caller reads from the answer.
struct EndpointCase {
    const char *name;
    const char *guid;
    std::function<void()> setup; // may be empty
    std::function<QCoro::Task<APIResult>()> call;
    const char *body;                             // JSON, keys in wire order, without RequestID and Token
    std::function<void(const APIResult &)> check; // the answer, read as the callers read it
};

inline std::ostream &operator<<(std::ostream &os, const EndpointCase &c) { return os << c.name; }

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefsDir.isValid());
        TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        kx::Utils::setConsoleSink([](const QString &) {});
        kx::Registry::reset();
        kx::TokenRejectedSignOut::reset();
        kx::Data::reset();
        kx::GeneralAPI::reset();
        kx::Preferences::setFolder(prefsDir.path());
        kx::Registry::instance().setServerLink(&link);

        auto &st = server.state();
        st.addUser({QString::fromLatin1(kAna), QStringLiteral("Ana")});
        st.addUser({QString::fromLatin1(kBen), QStringLiteral("Ben")});
        token = st.issueToken(QString::fromLatin1(kAna));
        st.objects[kAnaBucket] = object(kAnaBucket, kBucketType, kAna, "Ana's bucket", "private");
        st.objects[kBenBucket] = object(kBenBucket, kBucketType, kBen, "Ben's shop", "public");
        st.objects[kAnaGroup] = object(kAnaGroup, kUserGroupType, kAna, "Family", "private");

        ASSERT_NE(server.listen(), 0);
        kx::Config::restUrl = server.restUrl();
        auto auth = std::make_shared<kx::AuthInfo>();
        auth->uid = QString::fromLatin1(kAna);
        auth->token = token;
        kx::Data::authInfo() = auth;
    }

    void TearDown() override
    {
        kx::Data::reset();
        kx::GeneralAPI::reset();
        kx::APIProvider::reset();
        kx::Registry::reset();
        kx::TokenRejectedSignOut::reset();
        kx::Config::reset();
        kx::Utils::reset();
        kx::Preferences::reset();
        kx::Preferences::setFolder({});
    }

    static Json object(const char *id, const char *type, const char *owner, const char *name, const char *security)
    {
        return Json{{"ObjectID", id},      {"ObjectTypeID", type}, {"ObjectOwnerID", owner}, {"ParentID", ""},
                    {"Name", name},        {"Description", ""},    {"Security", security},   {"Visible", 1},
                    {"EnableFeedback", 0}, {"CreatedAt", 1000},    {"UpdatedAt", 1000}};
    }

    template <typename T>
    static T run(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    kx::testserver::EndpointState &es() { return kx::testserver::endpointState(server); }
    Json &stored(const char *id) { return server.state().objects[id]; }

    // The body of the last request to `guid` without the keys the request
    // layer adds; null when there was none.
    Json sent(const char *guid)
    {
        const auto records = server.requestsTo(QString::fromLatin1(guid));
        if (records.isEmpty()) return nullptr;
        Json body = records.last().body;
        if (body.is_object()) {
            body.erase("RequestID");
            body.erase("Token");
        }
        return body;
    }
    Json lastRaw(const char *guid)
    {
        const auto records = server.requestsTo(QString::fromLatin1(guid));
        return records.isEmpty() ? Json() : records.last().body;
    }

    // Runs each case: the request as recorded (keys in order, the layer's
    // keys last), then the answer.
    void runCases(const std::vector<EndpointCase> &cases)
    {
        for (const EndpointCase &c : cases) {
            SCOPED_TRACE(c.name);
            if (c.setup) c.setup();
            server.clearRequests();
            const APIResult r = run(c.call());
            EXPECT_TRUE(r.success) << r.message.toStdString();
            const Json raw = lastRaw(c.guid);
            ASSERT_TRUE(raw.is_object()) << "no request to " << c.guid;
            EXPECT_EQ(kx::json::dump(sent(c.guid)), kx::json::dump(kx::json::parse(QByteArray(c.body))));
            EXPECT_EQ(raw.value("Token", ""), token.toStdString());
            if (c.check) c.check(r);
        }
    }

    // Every case once more with the server answering `data` as its "Data":
    // the operations that do not read the answer hand it on unchanged.
    void runPassThrough(const std::vector<EndpointCase> &cases, const Json &data)
    {
        for (const EndpointCase &c : cases) {
            SCOPED_TRACE(c.name);
            server.setHandler(QString::fromLatin1(c.guid), TestServer::Access::User,
                              [data](TestServer::Call &) { return TestServer::ok(data); });
            if (c.setup) c.setup();
            const APIResult r = run(c.call());
            EXPECT_TRUE(r.success) << r.message.toStdString();
            EXPECT_EQ(r.data, data);
        }
    }

    QTemporaryDir prefsDir;
    TestServer server;
    QString token;
    kxtest::RecordingServerLink link;
    QStringList &serverLogs = link.logs;
};

} // namespace kxtest::genobj
