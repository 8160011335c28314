/*
 * Brings each chat test to the same start: caches ready, channel connected, and a fresh controller
 * with nothing open. The controller's events are collected as text from the moment it exists, so
 * tests compare them as lists and clear them between steps. A test usually calls openTeam(),
 * pushes a frame built by one of the two builders or sends something, then checks the events and
 * the message bodies.
 */
#pragma once
// One chat controller of the signed-in user over the real WebSocket to the
// stand-in server, with the message and conversation caches behind it.
#include "../caches/cache_fixture.h"
#include "blocs/chat/chat_bloc.h"
#include "registry.h"
#include "services/object_service.h"

#include <QStringList>

namespace kxtest {

inline const QString kOther = QStringLiteral("c2000000-0000-4000-8000-000000000002");

class ChatFixture : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        await(kx::Registry::instance().objects().init());
        countHandledFrames();
        ASSERT_TRUE(connectAndWait());
        // The input store is static and shared by all controllers, so drafts of an earlier test
        // would otherwise still be there.
        kx::ChatBloc::resetInputStore();
        bloc = std::make_unique<kx::ChatBloc>();
        bloc->chatStream().subscribe([this](const kx::ChatEvent &e) { events << kx::chatEventText(e); });
    }

    void TearDown() override
    {
        // The controller goes first, while the services and the connection it uses still exist.
        bloc.reset();
        CacheFixture::TearDown();
    }

    void openTeam()
    {
        await(bloc->initialize(std::nullopt, kTeam));
        // The ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(waitFor([&] { return events.endsWith(QStringLiteral("ChatEvent.Changed")); }));
    }

    QStringList bodies() const
    {
        QStringList out;
        for (const auto &m : bloc->messageList()) out << m->body;
        return out;
    }

    static Json clientFrame(const QString &sender, const QString &body, const QString &conversation = kTeam)
    {
        return {{"Type", "Client"},
                {"Event", "Typing"},
                {"Body", kx::ss(body)},
                {"UUID", kx::ss(sender + body)},
                {"ConversationID", kx::ss(conversation)},
                {"SenderID", kx::ss(sender)}};
    }

    static Json serverFrame(const char *event, const Json &extra)
    {
        Json frame = {{"Type", "Server"}, {"Event", event}, {"UUID", "s-1"}, {"ConversationID", kx::ss(kTeam)}};
        // A key in extra overrides the default of the same name.
        for (auto it = extra.begin(); it != extra.end(); ++it) frame[it.key()] = it.value();
        return frame;
    }

    std::unique_ptr<kx::ChatBloc> bloc;
    QStringList events;
};

} // namespace kxtest
