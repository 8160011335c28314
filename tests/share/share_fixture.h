#pragma once
// The chooser, settings and access screens against the stand-in server: the
// conversation fixture (object seed, "Team" a group chat I own) with my
// contacts Bob and Carol, two user groups on my contact list, a channel, a
// one-to-one chat, and a chat template, all loaded into the caches.
#include "../conversation/conversation_fixture.h"
#include "share_chooser.h"

#include "blocs/object/share_destination_data.h"
#include "models/data.h"
#include "views/screens/share/object_share_screen.h"

#include <QTest>

namespace kxtest {

inline const QString kShareGarden = QStringLiteral("b3000000-0000-4000-8000-000000000001"); // a bucket I own
inline const QString kShareGroupsA = QStringLiteral("e6000000-0000-4000-8000-000000000001");
inline const QString kShareGroupsB = QStringLiteral("e6000000-0000-4000-8000-000000000002");
inline const QString kShareChannel = QStringLiteral("e6000000-0000-4000-8000-000000000003");
inline const QString kShareP2P = QStringLiteral("e6000000-0000-4000-8000-000000000004");
inline const QString kShareTemplate = QStringLiteral("e6000000-0000-4000-8000-000000000005");

class ShareFixture : public ConversationFixture {
protected:
    void SetUp() override
    {
        ConversationFixture::SetUp();
        if (HasFatalFailure()) return;
        serverObject(kShareGroupsA, QString(kx::ObjectTypes::UserGroup), QStringLiteral("Allotment team"));
        serverObject(kShareGroupsB, QString(kx::ObjectTypes::UserGroup), QStringLiteral("Neighbours"));
        serverObject(kShareChannel, QString(kx::ObjectTypes::Channel), QStringLiteral("Garden news"));
        serverObject(kShareP2P, QString(kx::ObjectTypes::ChatP2P), QStringLiteral("Bob and me"));
        serverObject(kShareTemplate, QString(kx::ObjectTypes::ChatTemplate), QStringLiteral("Weekly note"));
        // Chats newest first: the channel, then Team, then the template.
        server->state().objects[kShareChannel.toStdString()]["UpdatedAt"] = kNow + 2;
        server->state().objects[kTeam.toStdString()]["UpdatedAt"] = kNow + 1;
        server->state().objects[kShareTemplate.toStdString()]["UpdatedAt"] = kNow;
        Json &lists = server->state().lists[kMe.toStdString()];
        lists["CONTACT_LIST"] =
            Json{kBob.toStdString(), kCarol.toStdString(), kShareGroupsA.toStdString(), kShareGroupsB.toStdString()};
        lists["CHAT_LIST"] = Json{kTeam.toStdString(), kShareChannel.toStdString(), kShareP2P.toStdString()};
        lists["TEMPLATE_LIST"] = Json{kShareTemplate.toStdString()};
        await(objects().getLazyContactList(false, true));
        await(objects().getLazyChatList(true));
        await(objects().getLazyTemplateList());
        await(objects().getLazyObject(kMe));
        await(objects().getLazyObject(kShareGarden));
    }

    // Opens the chooser with `options`; the record lands in `answer` once it closes.
    kx::ObjectShareScreen *openWith(kx::ShareChooserOptions options)
    {
        closed = false;
        answer.reset();
        kx::spawn(window.get(), [](QWidget *w, kx::ShareChooserOptions o, ShareFixture *f) -> QCoro::Task<> {
            auto record = co_await kx::ObjectShareScreen::choose(w, std::move(o));
            f->answer = record;
            f->closed = true;
        }(window.get(), std::move(options), this));
        kx::ObjectShareScreen *chooser = nullptr;
        waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; });
        return chooser;
    }
    // The names of the rows of `chooser`'s list `index`, top first.
    static QStringList rowNames(kx::ObjectShareScreen *chooser, int index = 0)
    {
        QStringList out;
        auto *model = chooser->list(index)->model();
        for (int r = 0; r < model->rowCount(); ++r) out << model->objectAt(r)->name;
        return out;
    }
    static QStringList tabTexts(kx::ObjectShareScreen *chooser)
    {
        QStringList out;
        for (int i = 0; chooser->tabBar()->isVisible() && i < chooser->tabBar()->count(); ++i)
            out << chooser->tabBar()->tabText(i);
        return out;
    }
    static QStringList selectedNames(const kx::ShareDestinationData &data)
    {
        QStringList out;
        for (const auto &o : data.selectedObjects()) out << o->name;
        return out;
    }

    bool closed = false;
    std::shared_ptr<kx::ShareDestinationData> answer;
};

} // namespace kxtest
