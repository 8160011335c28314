/*
 * Puts a real composer in a shown window and swaps process-wide services for fakes, undoing both
 * after each test. SetUp() prepares the window, the navigator and the fakes; a test then calls
 * makeComposer() with a chat controller. That call fills the pointer that field(), type(), key()
 * and tileNames() dereference, so it has to come first. What went out is read back from the
 * server's own records, with markSent() setting the point from which sentKinds() counts.
 */
#pragma once
// A composer over the chat controller of the team conversation, in a shown
// window with the global navigator (dialogs, pickers), over the real
// WebSocket to the stand-in server; the file dialog, the location picker and
// the sheet's editors are scripted fakes.
#include "../chat/chat_fixture.h"

#include "config/app_theme.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/location_picker.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "screenshots.h"
#include "spawn.h"
#include "views/screens/placeholder_screen.h"
#include "views/widgets/composer/attachment_editors.h"
#include "views/widgets/composer/attachment_sheet.h"
#include "views/widgets/composer/message_composer.h"
#include "views/widgets/composer/previewing_files.h"
#include "registry.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

// GoogleTest finds PrintTo by argument-dependent lookup, so this stands in the global namespace
// beside QString; within kxtest it would not be found for a failed comparison.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kxtest {

class ComposerFixture : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        // A fatal assertion in the base SetUp() only leaves that function, so without this check
        // the window would be built on a half-prepared chat.
        if (HasFatalFailure()) return;
        // The fixture keeps a pointer to the same fake it installs, so a test can queue answers on
        // it later.
        dialogs = std::make_shared<kx::FakeFileDialogs>();
        kx::FileDialogs::setInstance(dialogs);
        editors = std::make_shared<kx::FakeAttachmentEditors>();
        kx::AttachmentEditors::setInstance(editors);
        places = std::make_shared<kx::FakeLocationPicker>();
        kx::LocationPicker::setInstance(places);
        kx::Data::setUserSettings(std::make_shared<kx::UserSetting>());

        window = std::make_unique<QWidget>();
        window->resize(480, 720);
        layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        navigator = new kx::Navigator(window.get());
        // Any route name yields a placeholder page, so pushes succeed without the real screens.
        navigator->setRouteFactory([](const kx::RouteSettings &settings) -> QWidget * {
            return new kx::PlaceholderScreen(settings.name, settings.name);
        });
        layout->addWidget(navigator, 1);
        kx::Registry::instance().setNavigator(navigator);
        kx::spawn(navigator->pushNamed(QStringLiteral("/chat")));
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // Tests may delete the composer themselves; the QPointer is then null and this delete does
        // nothing. Otherwise the composer leaves its parent here, so the window does not delete it
        // again.
        delete composer.data();
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::FileDialogs::reset();
        kx::AttachmentEditors::reset();
        kx::LocationPicker::reset();
        kx::Data::setUserSettings(nullptr);
        ChatFixture::TearDown();
    }

    kx::MessageComposer *makeComposer(kx::ChatBloc &chat)
    {
        // An earlier composer is not removed: it would stay in the layout while the pointer
        // follows the new one. Delete the old one before calling this twice.
        composer = new kx::MessageComposer(chat, window.get());
        layout->addWidget(composer);
        QCoreApplication::processEvents();
        return composer;
    }

    QPlainTextEdit *field() const { return composer->textField(); }

    // One key event goes out per character, so the composer sees each intermediate text.
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(field(), k, m); }

    // A file of `bytes` bytes in the test folder.
    QString localFile(const QString &name, int bytes = 64)
    {
        // Opening for writing truncates, so a repeated name replaces the earlier content.
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(bytes, 'x'));
        return path;
    }

    QStringList tileNames() const
    {
        QStringList out;
        if (!composer->strip()) return out;
        for (const auto &f : composer->strip()->files()) out << f.name;
        return out;
    }

    // The typing notices the server received, by body.
    QStringList typingBodies() const
    {
        // Covers the whole connection, whatever markSent() recorded. A notice with an empty body
        // stays in the list as an empty string.
        QStringList out;
        for (const Json &f : wsServer->clientFrames())
            if (f.value("Event", Json()) == "typing") out << kx::json::asText(f["Body"]);
        return out;
    }

    // What the server received after markSent(), in order: chat messages
    // and client frames (typing notices left out), each by its TypeID, else its Body.
    void markSent()
    {
        // The counts serve as start positions: with 3 messages accepted so far, sentKinds() begins
        // at index 3.
        acceptedBefore = wsServer->accepted().size();
        framesBefore = wsServer->clientFrames().size();
    }
    QStringList sentKinds() const
    {
        // Accepted messages are listed first and frames after them, so the result does not show
        // how the two were interleaved.
        QStringList out;
        auto kind = [](const Json &m) {
            const QString type = kx::json::asText(m.value("TypeID", Json("")));
            return type.isEmpty() ? kx::json::asText(m.value("Body", Json(""))) : type;
        };
        const auto &accepted = wsServer->accepted();
        for (qsizetype i = acceptedBefore; i < accepted.size(); ++i) out << kind(accepted[i].message);
        const auto &frames = wsServer->clientFrames();
        for (qsizetype i = framesBefore; i < frames.size(); ++i) {
            const Json &f = frames[i];
            // A frame with neither key is skipped, as it would only add an empty string.
            if (f.value("Event", Json()) == "typing" || !(f.contains("TypeID") || f.contains("Body"))) continue;
            out << kind(f);
        }
        return out;
    }

    kx::AttachmentSheet *sheet() const { return kx::AttachmentSheet::current(window.get()); }

    std::shared_ptr<kx::FakeFileDialogs> dialogs;
    std::shared_ptr<kx::FakeAttachmentEditors> editors;
    std::shared_ptr<kx::FakeLocationPicker> places;
    std::unique_ptr<QWidget> window;
    QVBoxLayout *layout = nullptr;
    kx::Navigator *navigator = nullptr;
    QPointer<kx::MessageComposer> composer;
    qsizetype acceptedBefore = 0;
    qsizetype framesBefore = 0;
};

} // namespace kxtest
