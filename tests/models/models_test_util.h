#pragma once
// Shared set-up of the record tests: a clean process state and a cache
// lookup the tests fill by hand.
#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "test_util.h"

#include <QHash>
#include <gtest/gtest.h>

namespace kxtest {

class FakeCacheLookup : public kx::CacheLookup {
public:
    FakeCacheLookup() { install(this); }
    ~FakeCacheLookup() override { reset(); }

    std::shared_ptr<kx::ObjectModel> object(const QString &id) override { return objects.value(id); }
    std::shared_ptr<kx::ConversationModel> conversation(const QString &id) override { return conversations.value(id); }
    QString nickName(const QString &id) override { return nickNames.value(id); }

    void add(const kx::ObjectModelPtr &o) { objects.insert(o->objectID, o); }
    void add(const kx::ConversationModelPtr &c) { conversations.insert(c->id, c); }

    QHash<QString, kx::ObjectModelPtr> objects;
    QHash<QString, kx::ConversationModelPtr> conversations;
    QHash<QString, QString> nickNames;
};

// Every record test starts from the state at process start.
class ModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::Data::reset();
        kx::Clock::useReal();
    }
    void TearDown() override
    {
        kx::Data::reset();
        kx::Clock::useReal();
    }

    // An object of the shared fixture file.
    static kx::ObjectModelPtr fixtureObject(const char *name)
    {
        return kx::ObjectModel::fromJson(fixture(QStringLiteral("models_objects.json")).at(name));
    }
    // Signs in as the fixture's own user.
    static kx::ObjectModelPtr signIn()
    {
        kx::Data::setUser(fixtureObject("me"));
        return kx::Data::user();
    }

    FakeCacheLookup cache;
};

// Collects what the code prints through Qt's message handler while alive.
class CapturedMessages {
public:
    CapturedMessages() { previous = qInstallMessageHandler(&CapturedMessages::handle); }
    ~CapturedMessages() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; }
    QtMessageHandler previous = nullptr;
};

// The keys of a JSON map, in order.
inline QStringList keysOf(const kx::Json &map)
{
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace kxtest
