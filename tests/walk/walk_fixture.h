#pragma once
// The whole app in one window against the stand-in server with the demo
// data, driven as a new user drives it: only clicks and keys on the widgets
// shown, found by their object name or text. Each test signs up a new number
// first (its address book holds two demo contacts) and starts at home; the
// steps of the walk are spread over several files.
#include "../app/signup_fixture.h"

#include "demo_peer.h"
#include "endpoint_handlers.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/json_input.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "providers/location_provider.h"
#include "registry.h"
#include "routed_window.h"
#include "screenshots.h"
#include "share_chooser.h"
#include "views/screens/chat/chat_screen.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/object/object_list_tile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QHeaderView>

namespace kxtest {

// The demo contacts the new user's address book holds.
inline const QString kTeoId = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e02");
inline const QString kZoeId = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e03");
inline const QString kTeoName = QStringLiteral("Teo Varga");
inline const QString kZoeName = QStringLiteral("Zoë Åkesson");

class WalkFixture : public SignupFixture {
protected:
    // A walk runs the whole app beside the rest of the suite: under that
    // load a server's answer and what it sets off can take several seconds.
    template <typename Pred>
    static bool waitFor(Pred pred, int ms = 15000)
    {
        return QTest::qWaitFor(pred, ms);
    }

    void SetUp() override
    {
        SignupFixture::SetUp();
        if (HasFatalFailure()) return;
        // The stand-in server stamps messages with the real time; the app's
        // clock runs a little ahead of it, so what the user sends is the
        // newest, as it is when both read one clock.
        advance(std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch() - kx::Clock::nowMs())
                + std::chrono::minutes(5));
        const QString demo = TestServer::demoDataDir();
        server->state().loadDir(demo);
        kx::testserver::loadDemoFiles(*server, demo);
        // The demo contacts answer once a step turns them on.
        peer = std::make_unique<kx::testserver::DemoPeer>(*server, *wsServer);
        peer->setEnabled(false);
        kx::LocationProvider::setIpServiceUrl(QUrl(QStringLiteral("https://%1/json").arg(server->hostAndPort())));
        permissions->statuses[kx::DevicePermission::Contacts] = kx::PermissionStatus::Granted;
        auto entry = [](const char *phone) {
            return Json{{"phones", Json::array({Json{{"value", phone}}})}, {"emails", Json::array()}};
        };
        contacts.entries = Json::array({entry("+1 555 0101"), entry("+1 555 0102")});
        // The user's own home: the file dialog starts there.
        home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        qputenv("HOME", home.toLocal8Bit());
    }

    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible()) w->close();
        kx::LocationProvider::reset();
        peer.reset();
        SignupFixture::TearDown();
        qputenv("HOME", savedHome);
    }

    // --- finding what a person sees ---

    template <typename W = QWidget>
    W *named(const QString &name, QWidget *in = nullptr) const
    {
        QWidget *root = in ? in : window.get();
        for (W *w : root->findChildren<W *>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    template <typename W = QWidget>
    W *waitNamed(const QString &name, QWidget *in = nullptr) const
    {
        W *found = nullptr;
        waitFor([&] { return (found = named<W>(name, in)) != nullptr; });
        return found;
    }
    // A shown widget whose own text (label or button) is `text`.
    QWidget *withText(const QString &text, QWidget *in = nullptr) const
    {
        QWidget *root = in ? in : window.get();
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (!w->isVisible()) continue;
            if (auto *l = qobject_cast<QLabel *>(w); l && l->text().simplified() == text) return l;
            if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->text() == text) return b;
        }
        return nullptr;
    }
    QWidget *waitText(const QString &text, QWidget *in = nullptr) const
    {
        QWidget *found = nullptr;
        waitFor([&] { return (found = withText(text, in)) != nullptr; });
        return found;
    }
    // Clicks the middle of a widget; a label is clicked through to what holds it.
    static void click(QWidget *w, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, button, {}, w->rect().center());
        QCoreApplication::processEvents();
    }
    void clickName(const QString &name)
    {
        QWidget *w = waitNamed(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        click(w);
    }
    void clickText(const QString &text) { click(waitText(text)); }
    // Where the window's keys go, as when it is the active window: its focus, else the window.
    QWidget *keyTarget() const
    {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != window.get()) target = window->focusWidget();
        if (!target || !target->isVisible()) target = window.get();
        return target;
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(keyTarget(), Qt::Key(k), modifiers);
        QCoreApplication::processEvents();
    }
    // The mouse's back button over the middle of the window.
    void mouseBack()
    {
        QWidget *under = window->childAt(window->rect().center());
        if (!under) under = window.get();
        const QPoint at = under->mapFrom(window.get(), window->rect().center());
        QTest::mousePress(under, Qt::BackButton, {}, at);
        QTest::mouseRelease(under, Qt::BackButton, {}, at);
        QCoreApplication::processEvents();
    }

    // The route the window shows.
    QString route() const { return topRoute(); }
    bool waitRoute(const QString &name) const
    {
        return waitFor([&] { return topRoute() == name; });
    }
    QString toast() const { return shownToast(window.get()); }
    // Waits while short debounces run on the test's clock.
    template <typename Pred>
    bool waitTicking(Pred pred)
    {
        return waitFor([&] {
            advance(std::chrono::milliseconds(10));
            return pred();
        });
    }
    // Clicks a side-menu entry and waits for its route.
    void openFromMenu(const char *label, const char *routeName)
    {
        auto *menu = named(QStringLiteral("kxAppDrawer"));
        ASSERT_NE(menu, nullptr);
        QWidget *entry = nullptr;
        waitFor([&] { return (entry = withText(QString::fromLatin1(label), menu)) != nullptr; });
        click(entry);
        ASSERT_TRUE(waitRoute(QString::fromLatin1(routeName)));
    }
    kx::DialogLayer *dialog() const { return kx::topDialog(window.get()); }

    void shoot(const QString &name) { EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("walk-") + name)); }

    // --- the walk's first part: a new number signs up and lands at home ---

    void signUp()
    {
        startRoot();
        window->resize(1280, 800);
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxLanguageNext")));
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxAgreementAgree")));
        auto *number = waitNamed<QLineEdit>(QStringLiteral("kxPhoneNumber"));
        ASSERT_NE(number, nullptr);
        ASSERT_TRUE(waitFor([&] {
            auto *dial = named<QLabel>(QStringLiteral("kxPhoneDialCode"));
            return dial && dial->text() == QLatin1String("+41");
        }));
        QTest::keyClicks(number, QStringLiteral("791234567"));
        QTest::keyClick(number, Qt::Key_Return);
        ASSERT_NE(waitNamed(QStringLiteral("kxOtpBox0")), nullptr);
        for (int i = 0; i < 4; ++i)
            QTest::keyClicks(named(QStringLiteral("kxOtpBox%1").arg(i)), QString(QLatin1Char(kCode[i])));
        auto *name = waitNamed<QLineEdit>(QStringLiteral("kxNameField"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }));
        QTest::keyClicks(name, QStringLiteral("Nova Walker"));
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxNameNext")));
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxAvatarSkip")));
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxLocationSkip")));
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxContactsCircle")));
        // The explanation comes first when the address book is not open to the app yet.
        waitFor([&] { return named(QStringLiteral("kxPermissionOk")) || named(QStringLiteral("kxCategoryTree")); });
        if (QWidget *ok = named(QStringLiteral("kxPermissionOk"))) click(ok);
        auto *tree = waitNamed<QTreeWidget>(QStringLiteral("kxCategoryTree"));
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() >= 1; }));
        // Three interests, each opened from its group and ticked.
        QList<QTreeWidgetItem *> leaves;
        for (QTreeWidgetItemIterator it(tree); *it && leaves.size() < 3; ++it)
            if ((*it)->childCount() == 0) leaves << *it;
        ASSERT_EQ(leaves.size(), 3);
        for (QTreeWidgetItem *item : leaves) {
            for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) p->setExpanded(true);
            QCoreApplication::processEvents();
            tree->scrollToItem(item);
            QCoreApplication::processEvents();
            const QRect r = tree->visualItemRect(item);
            const int x = tree->header()->sectionViewportPosition(1);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(x + 10, r.center().y()));
        }
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxInterestsContinue")));
        ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
        // The sign-up's last toast has gone by.
        advance(std::chrono::seconds(10));
        QCoreApplication::processEvents();
    }

    // --- the account's switches ---

    // Switches of the signed-in account turned on on the server, as from the
    // user's other device: the server tells this one, which reads them again.
    void turnOnAccountFunctions(const QStringList &keys)
    {
        const QString uid = kx::Data::user()->objectID.toLower();
        auto &es = kx::testserver::endpointState(*server);
        Json &kept = es.userSettings[uid];
        if (!kept.is_object()) kept = Json::object();
        Json &functions = kept["AccountFunctions"];
        if (!functions.is_object()) functions = Json::object();
        for (const QString &key : keys) functions[key.toStdString()] = true;
        ASSERT_TRUE(es.settingsSaved);
        es.settingsSaved(uid, QString());
        ASSERT_TRUE(waitFor([&] {
            const Json all = kx::Data::userSettings()->toJson();
            const Json *stored = kx::json::find(all, "AccountFunctions");
            if (!stored || !stored->is_object()) return false;
            for (const QString &key : keys)
                if (stored->value(key.toStdString(), false) != true) return false;
            return true;
        }));
    }

    // --- lists ---

    // Clicks the row of a list view that shows `text`.
    static bool clickRow(QAbstractItemView *view, const QString &text, Qt::MouseButton button = Qt::LeftButton)
    {
        if (!view) return false;
        QAbstractItemModel *model = view->model();
        for (int r = 0; model && r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, 0);
            if (index.data(Qt::DisplayRole).toString() != text) continue;
            view->scrollTo(index);
            QCoreApplication::processEvents();
            QTest::mouseClick(view->viewport(), button, {}, view->visualRect(index).center());
            QCoreApplication::processEvents();
            return true;
        }
        return false;
    }

    // The chat list's rows on home, top first, by the title they show.
    QList<kx::ObjectListTile *> chatRows() const
    {
        QList<kx::ObjectListTile *> rows;
        QWidget *page = named(QStringLiteral("kxChatListPage"));
        if (!page) return rows;
        for (auto *tile : page->findChildren<kx::ObjectListTile *>())
            if (tile->isVisible()) rows << tile;
        std::sort(rows.begin(), rows.end(),
                  [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        return rows;
    }
    QStringList chatTitles() const
    {
        QStringList out;
        for (auto *row : chatRows()) out << row->currentPlan().title;
        return out;
    }
    kx::ObjectListTile *chatRow(const QString &title) const
    {
        for (auto *row : chatRows())
            if (row->currentPlan().title == title) return row;
        return nullptr;
    }

    // --- chats ---

    // Back from a page to home with Escape (Alt+Left where Escape stays in a field).
    void backHome()
    {
        key(Qt::Key_Escape);
        if (route() != QLatin1String("/home")) key(Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
    }

    // From home: the add button, "Create chat", the contact, the check mark.
    void createChatWith(const QString &contact)
    {
        ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
        QWidget *add = named(QStringLiteral("kxHomeAdd"));
        ASSERT_NE(add, nullptr);
        click(add);
        ASSERT_NE(waitNamed(QStringLiteral("kxCreateChat")), nullptr);
        auto *list = waitNamed<QAbstractItemView>(QStringLiteral("kxContactList"));
        ASSERT_TRUE(waitFor([&] { return list && clickRow(list, contact); })) << contact.toStdString();
        click(named(QStringLiteral("kxCreateCheck")));
        ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));
    }

    // The chat screen the window shows, once its composer is there.
    kx::ChatScreen *chatScreen() const
    {
        auto *nav = kx::Registry::instance().navigator();
        auto *chat = nav ? qobject_cast<kx::ChatScreen *>(nav->currentPage()) : nullptr;
        return chat && chat->isVisible() && named(QStringLiteral("kxComposerField"), chat) ? chat : nullptr;
    }

    void typeAndSend(const QString &text)
    {
        QWidget *field = waitNamed(QStringLiteral("kxComposerField"));
        ASSERT_NE(field, nullptr);
        click(field);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // The open chat's message list.
    QAbstractItemView *messageList() const
    {
        kx::ChatScreen *chat = chatScreen();
        return chat ? named<QAbstractItemView>(QStringLiteral("chatMessageList"), chat) : nullptr;
    }
    // The row of the newest message with this body, scrolled into view; invalid when none.
    QModelIndex messageRow(const QString &body) const
    {
        kx::ChatScreen *chat = chatScreen();
        QAbstractItemView *list = messageList();
        if (!chat || !list || !chat->messages()) return {};
        for (int r = chat->messages()->rowCount() - 1; r >= 0; --r) {
            if (chat->messages()->message(r)->body != body) continue;
            const QModelIndex index = list->model()->index(r, 0);
            list->scrollTo(index);
            QCoreApplication::processEvents();
            return index;
        }
        return {};
    }
    // Whether the open chat holds a message with this body (the view left where it is).
    bool hasMessage(const QString &body) const
    {
        kx::ChatScreen *chat = chatScreen();
        for (int r = 0; chat && chat->messages() && r < chat->messages()->rowCount(); ++r)
            if (chat->messages()->message(r)->body == body) return true;
        return false;
    }
    // Whether the open chat's message with this body carries a reaction.
    bool reacted(const QString &body) const
    {
        kx::ChatScreen *chat = chatScreen();
        for (int r = 0; chat && chat->messages() && r < chat->messages()->rowCount(); ++r) {
            const auto m = chat->messages()->message(r);
            if (m->body != body) continue;
            const Json *react = kx::json::find(m->raw, "React");
            return react && react->is_object() && !react->empty();
        }
        return false;
    }
    // A right click on a message's bubble: the multi-select opens on it (the
    // account's long-press menu is turned on first, as its organisation would).
    void rightClickMessage(const QString &body)
    {
        if (!kx::Data::userSettings()->accountFunctions.longPressMenu) {
            auto settings = std::make_shared<kx::UserSetting>(*kx::Data::userSettings());
            settings->accountFunctions.longPressMenu = true;
            kx::Data::setUserSettings(settings);
        }
        QModelIndex index;
        ASSERT_TRUE(waitFor([&] { return (index = messageRow(body)).isValid(); })) << body.toStdString();
        QAbstractItemView *list = messageList();
        const QPoint at = list->visualRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        ASSERT_NE(waitNamed(QStringLiteral("kxMessageSelect")), nullptr);
    }

    // The sheet's entry ("files", "Photos"), the file typed into its dialog and
    // opened; the file waits in the composer until sent.
    void attachFromSheet(const QString &entry, const QString &path)
    {
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSheet")));
        ASSERT_TRUE(waitFor([&] { return withText(entry, dialog()) != nullptr; }));
        click(withText(entry, dialog()));
        ASSERT_NO_FATAL_FAILURE(pickFromDevice());
        QFileDialog *chooser = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())); }));
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, path);
        auto *buttons = chooser->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        // Gone, and no longer holding the window's input.
        ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && !QApplication::activeModalWidget(); }));
        // The file waits in the composer: there is something to send.
        ASSERT_TRUE(waitFor([&] {
            QWidget *send = named(QStringLiteral("kxComposerSend"));
            return send && send->isEnabled();
        }));
    }
    // Picks start with the user's stored files: "From Device" opens the system's dialog.
    void pickFromDevice()
    {
        QWidget *fromDevice = waitNamed<QWidget>(QStringLiteral("kxRecentFilesFromDevice"));
        ASSERT_NE(fromDevice, nullptr);
        click(fromDevice);
    }
    // A picture of this colour saved under the user's home.
    QString savePicture(const QString &name, const QColor &colour, QSize size = QSize(64, 48)) const
    {
        const QString path = QDir(home).filePath(name);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // The server's id of the conversation with this contact (or this id); empty when none.
    QString conversationWith(const QString &userOrConversation) const
    {
        const auto &st = server->state();
        for (auto it = st.conversations.begin(); it != st.conversations.end(); ++it) {
            const Json &c = it.value();
            const QString cid = QString::fromStdString(it.key());
            bool match = cid.compare(userOrConversation, Qt::CaseInsensitive) == 0;
            if (!match && kx::json::readString(c, "Type") == QLatin1String("p2p")) {
                bool me = false, them = false;
                for (const Json &j : c.value("Joins", Json::array())) {
                    const QString who = kx::json::readString(j, "JoinerID").toLower();
                    me = me || who == kx::Data::authInfo()->uid.toLower();
                    them = them || who == userOrConversation.toLower();
                }
                match = me && them;
            }
            if (match) return cid;
        }
        return {};
    }
    // What the server holds of the conversation with this contact (or of this id).
    Json serverMessagesWith(const QString &userOrConversation)
    {
        const QString cid = conversationWith(userOrConversation);
        if (cid.isEmpty()) return Json::array();
        return server->state().messages.value(cid.toStdString(), Json::array());
    }
    QStringList serverBodiesWith(const QString &userOrConversation)
    {
        QStringList out;
        for (const Json &m : serverMessagesWith(userOrConversation)) out << kx::json::readString(m, "Body");
        return out;
    }

    std::unique_ptr<kx::testserver::DemoPeer> peer;
    QString home;
    QByteArray savedHome = qgetenv("HOME");
};

// One suite for the whole walk, whichever file a step is in.
using NewUserWalkTest = WalkFixture;

} // namespace kxtest
