// Activity notification rows: whose avatar and which object each kind
// names, the server's template with the objects' names, the relative days.
#include "models/message_model.h"
#include "platform/clock.h"
#include "views/widgets/message/notification_row.h"

#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::Json;
namespace N = kx::NotificationRow;

// Builds activity messages from a kind id plus extra JSON fields and checks the functions behind a
// notification row on them: the ids of actor, target and owner, the text filled from a template,
// the time line, and which kinds count as notifications. The first three tests walk tables and
// trace the failing row. An expected "sender", "obj" or "Something happened" is a default of the
// base map below coming through unchanged. The relative-days test also replaces the clock and has
// to give it back at its end.
kx::MessageModelPtr notification(const char *kind, Json extra)
{
    Json map = {{"TypeID", kind}, {"SenderID", "sender"}, {"Body", "Something happened"}, {"ObjectID", "obj"}};
    // Extra keys overwrite the base ones, so a case can replace a default such as ObjectID, but it
    // cannot take one away.
    for (auto it = extra.begin(); it != extra.end(); ++it) map[it.key()] = it.value();
    return kx::MessageModel::fromJson(std::move(map));
}

TEST(NotificationRowIds, ActorAndTargetByKind)
{
    // The item holds an owner and an accessor, so one JSON value tells the kinds that name the
    // owner from the one that names the asker. Its ObjectID differs from the base "obj", which
    // proves that the target is read from inside the item.
    const Json acl = {{"AclItem", {{"ObjectOwnerID", "owner"}, {"AccessorID", "asker"}, {"ObjectID", "acl-obj"}}}};
    struct Case {
        const char *name;
        const char *kind;
        Json extra;
        const char *actor;
        const char *target;
    };
    // A kind with its own actor key does not fall back to SenderID: with UserID missing or a
    // number the actor is empty, although the base map has a sender. The access request behaves
    // the same for its target, which stays empty without a usable item even though ObjectID is
    // set.
    const Case cases[] = {
        {"liked: the user on the object",
         "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
         {{"UserID", "liker"}},
         "liker",
         "obj"},
        {"viewed without a user", "770e7691-ed24-4e69-b404-7becf2d9a63f", Json::object(), "", "obj"},
        {"ActorID wins over the kind's key",
         "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
         {{"ActorID", "actor"}, {"UserID", "liker"}},
         "actor",
         "obj"},
        {"blocked: by whom, and who",
         "1ecd8cdc-5a8c-43a9-a1df-aa611437d528",
         {{"BlockedByUserID", "blocker"}, {"BlockedUserID", "blocked"}},
         "blocker",
         "blocked"},
        {"access by the owner (first kind)", "06cbfa66-c7f6-4a61-bd8f-1114cb2fa220", acl, "owner", "acl-obj"},
        {"access by the owner (second kind)", "004bdc41-9bff-4312-8801-da48ab1b13d6", acl, "owner", "acl-obj"},
        {"access request: the asker", "82e28801-8983-47c0-b42e-40aa1b0ae703", acl, "asker", "acl-obj"},
        {"access request without its item", "82e28801-8983-47c0-b42e-40aa1b0ae703", Json::object(), "", ""},
        {"access item of the wrong type", "82e28801-8983-47c0-b42e-40aa1b0ae703", {{"AclItem", "x"}}, "", ""},
        {"objects message: the object of its info",
         "b8665b91-aec8-4dd9-8f43-7310de456f1b",
         {{"ObjectInfo", {{"ObjectID", "info-obj"}}}},
         "sender",
         "info-obj"},
        {"a key of the wrong type gives nothing", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6", {{"UserID", 5}}, "", "obj"},
        {"another kind: the sender and the ObjectID", "00000000-0000-4000-8000-000000000000", Json::object(), "sender",
         "obj"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = notification(c.kind, c.extra);
        EXPECT_EQ(N::actorId(*m, QStringLiteral("me")), QString::fromLatin1(c.actor));
        EXPECT_EQ(N::targetId(*m), QString::fromLatin1(c.target));
    }
    // No sender: the signed-in user.
    const auto unsent = kx::MessageModel::fromJson({{"Body", "x"}});
    EXPECT_EQ(N::actorId(*unsent, QStringLiteral("me")), QStringLiteral("me"));
    EXPECT_EQ(N::ownerId(*notification("x", {{"ObjectOwnerID", "o"}})), QStringLiteral("o"));
}

TEST(NotificationRowText, TemplateWithNames)
{
    // An empty optional means that the name is not known; resolve then leaves that placeholder
    // standing, braces included.
    const auto nameOf = [](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("u1")) return QStringLiteral("Teo Varga");
        if (id == QLatin1String("o1")) return QStringLiteral("Garden Club");
        return std::nullopt;
    };
    // Ids come back in the order of the text with repeats kept, hence u1 twice. The last brace is
    // never closed, so "open" is not an id.
    EXPECT_EQ(N::placeholders(QStringLiteral("{u1} liked {o1}; {u1} again {open")),
              QStringList({QStringLiteral("u1"), QStringLiteral("o1"), QStringLiteral("u1")}));
    EXPECT_EQ(N::placeholders(QStringLiteral("{a\nb} x")), QStringList{QStringLiteral("a\nb")});
    struct Case {
        const char *name;
        const char *templateText;
        const char *shown;
    };
    const Case cases[] = {
        {"two names in quotes", "{u1} liked {o1}", "\"Teo Varga\" liked \"Garden Club\""},
        {"one known, one not: the known one replaced", "{u1} liked {zz}", "\"Teo Varga\" liked {zz}"},
        {"nothing known: the Body", "{zz} liked {yy}", "Something happened"},
        {"no placeholders: the Body", "plain words", "Something happened"},
        {"no template: the Body", "", "Something happened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = notification("x", {{"TemplateText", c.templateText}});
        // One known name is enough to show the template: "{u1} liked {zz}" keeps {zz} as it is.
        // With no name found, shownText takes the Body of the message instead.
        const QString resolved = N::resolve(QString::fromUtf8(c.templateText), nameOf);
        EXPECT_EQ(N::shownText(*m, resolved), QString::fromUtf8(c.shown));
    }
}

TEST(NotificationRowText, RelativeDays)
{
    // Noon on 15 March is "now" for the table. Days are counted by the calendar and not in spans
    // of 24 hours: 23:59 on the 14th is only 12 hours and a minute earlier, yet it reads as
    // yesterday.
    kx::Clock::useFake(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime));
    const auto ms = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toMSecsSinceEpoch();
    };
    // Six days back is still counted in days, ten days back is a date, and another year adds the
    // year. A time of 0 gives an empty text.
    const struct {
        qint64 time;
        const char *text;
    } cases[] = {
        {ms(2026, 3, 15, 9, 7), "Today \n 09:07 AM"},
        {ms(2026, 3, 14, 23, 59), "Yesterday \n 11:59 PM"},
        {ms(2026, 3, 12, 0, 1), "3 days ago \n 12:01 AM"},
        {ms(2026, 3, 9, 8, 0), "6 days ago \n 08:00 AM"},
        {ms(2026, 3, 5, 8, 0), "Mar 05 \n 08:00 AM"},
        {ms(2024, 3, 5, 8, 0), "Mar 05, 2024 \n 08:00 AM"},
        {ms(2026, 3, 16, 8, 0), "Mar 16 \n 08:00 AM"}, // a clock ahead of the server's
        {0, ""},
    };
    // EXPECT lets the loop go on after a mismatch, so the real clock below is restored in that
    // case too.
    for (const auto &c : cases) EXPECT_EQ(N::timeText(c.time), QString::fromLatin1(c.text)) << c.text;
    kx::Clock::useReal();
}

TEST(NotificationRowKinds, TheTwelveActivityKindsOnly)
{
    // The upper-case id shows that kinds are compared without regard to case.
    EXPECT_TRUE(N::isNotification(*notification("BBD7228C-0DC9-4E87-B624-C0132D93A5E6", Json::object())));
    EXPECT_TRUE(N::isNotification(*notification("82e28801-8983-47c0-b42e-40aa1b0ae703", Json::object())));
    EXPECT_FALSE(N::isNotification(*notification("b8665b91-aec8-4dd9-8f43-7310de456f1b", Json::object())));
    EXPECT_FALSE(N::isNotification(*notification("", Json::object())));
}

} // namespace
} // namespace kxtest
