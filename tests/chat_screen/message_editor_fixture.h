#pragma once
// The message editors on the demo user's chat screens: the chat fixture
// (stand-in server with the demo data, the channel connected, the app's
// routes in a shown window) with scripted date, time and place pickers, the
// device's time zone switched per case, and the open editor's answer caught.
#include "chat_screen_fixture.h"

#include "platform/date_time_pickers.h"
#include "platform/location_picker.h"
#include "spawn.h"
#include "views/widgets/composer/attachment_sheet.h"
#include "views/widgets/composer/message_composer.h"
#include "views/widgets/pickers/timezone_picker.h"

#include "device_zone.h"

#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <ctime>
#include <optional>

namespace kxtest {

class MessageEditorFixture : public ChatScreenFixture {
protected:
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        dates = std::make_shared<kx::FakeDateTimePickers>();
        kx::DateTimePickers::setInstance(dates);
        places = std::make_shared<kx::FakeLocationPicker>();
        kx::LocationPicker::setInstance(places);
        auto &f = kx::Data::userSettings()->accountFunctions;
        f.form = f.webView = f.channel = f.appointment = f.calendar = true;
    }
    void TearDown() override
    {
        // The echoes already taken are handled before the stores close.
        if (server) await(registry().channel().stopTakingFrames());
        kx::DateTimePickers::reset();
        kx::LocationPicker::reset();
        ChatScreenFixture::TearDown();
    }

    // Starts `task` (an editor's opening); its answer lands in `answer`.
    void openEditor(QCoro::Task<std::optional<Json>> task)
    {
        answer.reset();
        closed = false;
        kx::spawn(window.get(), std::move(task), [this](std::optional<Json> a) {
            answer = std::move(a);
            closed = true;
        });
    }

    // The content of the dialog on top when it is of type T, else nullptr.
    template <typename T>
    T *topEditor() const
    {
        kx::DialogLayer *layer = dialog();
        return layer ? layer->findChild<T *>() : nullptr;
    }
    // The same, once it shows.
    template <typename T>
    T *shownEditor()
    {
        T *found = nullptr;
        waitFor([&] { return (found = topEditor<T>()) != nullptr; });
        return found;
    }

    // Clicks the row of the time-zone sheet whose value is `value`.
    bool chooseZone(const QString &value)
    {
        kx::TimezonePicker *sheet = shownEditor<kx::TimezonePicker>();
        if (!sheet || !waitFor([&] { return !sheet->entries().isEmpty(); })) return false;
        // Once it has scrolled to the zone held, as a person would see it.
        if (!waitFor([&] { return !sheet->jumpPending(); })) return false;
        for (int i = 0; i < sheet->entries().size(); ++i) {
            if (sheet->entries()[i].value != value) continue;
            const QModelIndex index = sheet->view()->model()->index(i, 0);
            sheet->view()->scrollTo(index);
            QCoreApplication::processEvents();
            QTest::mouseClick(sheet->view()->viewport(), Qt::LeftButton, {}, sheet->view()->visualRect(index).center());
            return waitFor([&] { return topEditor<kx::TimezonePicker>() == nullptr; });
        }
        return false;
    }

    // The composer's attachment sheet on `chat`, then its entry `title` tapped.
    bool tapSheetEntry(kx::ChatScreen *chat, const QString &title)
    {
        auto *composer = qobject_cast<kx::MessageComposer *>(chat->composer());
        if (!composer) return false;
        composer->openSheet();
        kx::AttachmentSheet *sheet = nullptr;
        if (!waitFor([&] { return (sheet = kx::AttachmentSheet::current(window.get())) != nullptr; })) return false;
        if (!waitFor([&] { return sheet->row(title) != nullptr; })) return false;
        QWidget *row = sheet->row(title);
        sheet->findChild<QScrollArea *>()->ensureWidgetVisible(row);
        QCoreApplication::processEvents();
        QTest::mouseClick(row, Qt::LeftButton);
        return true;
    }

    // The newest toast: the queued ones are let run first.
    QString lastToast()
    {
        kx::Overlay *o = kx::Overlay::of(window.get());
        for (int i = 0; o && o->pendingToasts() > 0 && i < 50; ++i) {
            advance(kx::Overlay::kToastMs + 1);
            QCoreApplication::processEvents();
        }
        return toastText();
    }

    // Lets every toast run out, so none covers the next picture.
    void clearToasts()
    {
        lastToast();
        advance(kx::Overlay::kToastMs + 1);
        QCoreApplication::processEvents();
    }

    // Chat frames the server accepted in `conversationId` from index `from` on.
    QList<Json> acceptedSince(qsizetype from, const QString &conversationId) const
    {
        QList<Json> out;
        const auto &all = wsServer->accepted();
        for (qsizetype i = from; i < all.size(); ++i)
            if (kx::json::asText(all[i].message.value("ConversationID", Json()))
                    .compare(conversationId, Qt::CaseInsensitive)
                == 0)
                out << all[i].message;
        return out;
    }

    std::shared_ptr<kx::FakeDateTimePickers> dates;
    std::shared_ptr<kx::FakeLocationPicker> places;
    std::optional<Json> answer;
    bool closed = false;
};

} // namespace kxtest
