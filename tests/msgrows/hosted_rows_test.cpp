// Rows the chat list hosts a widget for (places, traces and any kind whose
// renderer gives one the delegate cannot paint) in a real list against the
// stand-in server: widgets only for the rows in view, at the height the row
// was measured at, made again as rows come back; the Body where the
// renderer gives nothing.
#include "../caches/cache_fixture.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/file_cache_manager.h"
#include "models/form/calendar_data.h"
#include "screenshots.h"
#include "views/widgets/calendar/calendar_geometry.h"
#include "views/widgets/calendar/calendar_views.h"
#include "views/widgets/map/location_trace.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/map/map_widget.h"
#include "platform/clock.h"
#include "platform/date_time_pickers.h"
#include "platform/file_dialogs.h"
#include "platform/navigator.h"
#include "views/widgets/message/chat_answer_target.h"
#include "views/widgets/message/message_appointment.h"
#include "views/widgets/message/message_picker.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/message/message_choice.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/hosted_rows.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/message_route.h"

#include <QCoroSignal>
#include <QComboBox>
#include <QFile>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>
#include <stdexcept>

namespace kxtest {
namespace {

// TypeIDs that choose a message's renderer: a place, a trace, a calendar, a dropdown and a date
// question.
const char *const kHostedPlace = "4bdd5f50-dc68-11ea-9fce-5302a705e738";
const char *const kHostedTrace = "c8f44168-0765-4171-9aee-ca711b3ca62c";
const char *const kHostedCalendar = "2dd36694-2455-4023-8fbc-c293f2bba86c";
const char *const kHostedDropdown = "7d0f06c4-4785-4083-80db-2afbc64e6218";
const char *const kHostedDateQuestion = "242b5a3b-c1af-4663-bd97-e296e3db4d2f";

// The files answers the rows hand the open chat, by the question they reply to.
class HostedFilesAnswers : public kx::ChatAnswerTarget {
public:
    QString conversationTitle() const override { return QStringLiteral("Team"); }
    void sendMessageOther(const QString &, const Json &) override {}
    void sendFilesAnswer(const Json &message, const QList<kx::FilePickInfo> &) override
    {
        // Each call adds one entry, an empty one when the message has no ReplyTo, so the list's
        // size counts the answers and a double answer shows up.
        const Json *to = kx::json::find(message, "ReplyTo");
        replyTo << (to ? kx::json::asText(*to) : QString());
    }
    QStringList replyTo;
};

// Date picks that stay open until released.
class HeldDatePickers : public kx::DateTimePickers {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, kx::DatePickRequest request) override
    {
        // Counts the pickers opened, then suspends the coroutine until release is clicked, however
        // long that takes. The click answers with the request's first day. A test can thus let the
        // asking widget go while its pick is still out.
        ++opened;
        co_await qCoro(&release, &QPushButton::clicked);
        co_return request.first;
    }
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override { co_return std::nullopt; }
    QPushButton release;
    int opened = 0;
};

// Calendars get a fixed-size button: a renderer that plugs in without the
// list knowing it; the Body text "throw" makes it fail.
class ButtonCalendars : public kx::MessageRenderers {
public:
    QWidget *appointment(const kx::RendererRequest &r, QWidget *parent) override
    {
        // Thrown from inside the renderer, to show that the list carries on and paints the Body
        // instead.
        if (r.drawn->body == QLatin1String("throw")) throw std::runtime_error("no calendar");
        auto *button = new QPushButton(QStringLiteral("calendar"), parent);
        button->setObjectName(QStringLiteral("hostedCalendarButton"));
        // A fixed size leaves the list no say in the widget's extent, so the row has to be
        // measured from the button.
        button->setFixedSize(180, 130);
        return button;
    }
};

class HostedRowsTest : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        if (HasFatalFailure()) return;
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("index")));
        // The base set-up has to come first, because the server's address goes into the tile
        // template. The maps then ask the test's own server for their tiles.
        kx::Config::osmTemplateUrl = QStringLiteral("https://%1/tiles/{z}/{x}/{y}.png").arg(server->hostAndPort());
    }
    void TearDown() override
    {
        // Renderers are installed for the whole process. Putting them back here means that a test
        // that swaps them needs no clean-up of its own.
        kx::MessageRenderers::reset();
        CacheFixture::TearDown();
    }

    // `count` messages, one a minute: every third a place, every seventh a
    // trace, the rest text.
    void seedMixed(int count)
    {
        // Messages go straight into the server's state, oldest first, and replace what the chat
        // held. They have to be there before the model opens.
        Json &list = server->state().messages[kx::ss(kTeam)];
        list = Json::array();
        for (int i = 0; i < count; ++i) {
            // The ids are padded, h-007 for the eighth, and the times step by a minute up to one
            // minute before kNow. Senders alternate, so hosted rows occur on both sides of the
            // chat.
            Json m = chatFrame(QStringLiteral("h-%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? kBob : kMe,
                               kNow - (count - i) * 60000LL);
            // Traces are tested for first, so a multiple of 21 is a trace and not a place. With 12
            // messages, rows 0 and 7 are traces and rows 3, 6 and 9 are places.
            if (i % 7 == 0) {
                m["TypeID"] = kHostedTrace;
                m["Body"] = "On my way";
                m["Locations"] = Json::array({{{"Latitude", 47.5}, {"Longitude", 8.7}, {"Timestamp", kNow - 60000}},
                                              {{"Latitude", 47.51}, {"Longitude", 8.71}, {"Timestamp", kNow}}});
            } else if (i % 3 == 0) {
                m["TypeID"] = kHostedPlace;
                m["Body"] = "Meet here";
                // One coordinate is a text and the other a number; both forms have to give a
                // place.
                m["Location"] = {{"Latitude", "47.5"}, {"Longitude", 8.7}};
            }
            list.push_back(m);
        }
    }

    // The view works on the model through a raw pointer. Members are destroyed in reverse order,
    // so the view goes before the model it reads; keep the two in this order.
    struct Shown {
        std::unique_ptr<kx::MessageListModel> model;
        std::unique_ptr<kx::ChatMessageList> view;
    };
    Shown open(int width = 800, int height = 600, kx::ChatAnswerTarget *chat = nullptr)
    {
        Shown s;
        s.model = std::make_unique<kx::MessageListModel>(kTeam);
        s.view = std::make_unique<kx::ChatMessageList>(s.model.get());
        s.view->rowDelegate()->hosted()->setAnswerTarget(chat);
        s.view->resize(width, height);
        s.view->show();
        await(s.model->open());
        // Opening fills the model, but layout and placing go through the event loop, so pending
        // events are handled before a test looks at the widgets.
        QCoreApplication::processEvents();
        return s;
    }

    static QStyleOptionViewItem optionAt(kx::ChatMessageList &view, int row)
    {
        QStyleOptionViewItem option;
        option.rect = view.visualRect(view.model()->index(row, 0));
        option.widget = &view;
        return option;
    }

    // Scrolls the chat up a page at a time to its oldest row, and hands
    // `shown` each hosted widget each time it shows another message. At most
    // `spares` are kept for reuse on the way, and some were shown again.
    static void scrollThroughReused(Shown &s, int spares,
                                    const std::function<void(QWidget *, const kx::MessageModelPtr &)> &shown)
    {
        kx::HostedRows *hosted = s.view->rowDelegate()->hosted();
        // A widget that turns up under a second message id was reused. This map is how that is
        // noticed, since the address stays the same while the row changes.
        QHash<QWidget *, QString> shownBy; // every widget and the row it last showed
        int reusedSeen = 0;
        QScrollBar *bar = s.view->verticalScrollBar();
        // The 40 steps are a bound against a loop that makes no progress, not a number the test
        // expects. The regular way out is the top of the bar with no older page left.
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            // A page may still be coming in from the last step, and rows shift when it arrives, so
            // positions are compared after that. A failed ASSERT leaves this helper but not the
            // test that called it.
            ASSERT_TRUE(waitFor([&] { return !s.model->isLoading(); }));
            QCoreApplication::processEvents();
            expectHostedInView(*s.view);
            for (int row = 0; row < s.model->rowCount(); ++row) {
                const kx::MessageModelPtr m = s.model->message(row);
                QWidget *w = hosted->widget(kx::messageIdentity(*m));
                // Seen at an earlier step, or kept hidden for a row near the view.
                if (!w || !w->isVisible() || shownBy.value(w) == m->messageID) continue;
                SCOPED_TRACE(m->messageID.toStdString());
                if (shownBy.contains(w)) ++reusedSeen;
                // Noted before the callback runs, which leaves the widget in a used state: picks
                // made, popups open, maps moved. When the widget turns up again under another id,
                // the callback shows whether anything of that is left.
                shownBy.insert(w, m->messageID);
                shown(w, m);
            }
            // A cap on the widgets kept for reuse, checked at each stop. Callers pass 2 for a chat
            // of one kind, 4 for two kinds and 8 for four.
            EXPECT_LE(hosted->spare(), spares);
            if (bar->value() == bar->minimum()) {
                if (!s.model->hasOlder()) break;
                // At the minimum, setting the minimum again would change nothing and the scroll
                // bar would send no signal. One step down makes the move after this a real change.
                bar->setValue(bar->minimum() + 1); // the move back to the top pages in
            }
            bar->setValue(std::max(bar->minimum(), bar->value() - s.view->viewport()->height()));
        }
        EXPECT_FALSE(s.model->hasOlder());
        // Both this count and the list's own must show reuse. Without it the callback would have
        // met just new widgets and shown nothing about leftovers.
        EXPECT_GT(reusedSeen, 0);
        EXPECT_GT(hosted->reused(), 0);
    }
    // The hosted widgets shown are exactly those of the hosted rows in view,
    // each over its row's place; the others held are hidden, for rows less
    // than two pages from the view.
    static void expectHostedInView(kx::ChatMessageList &view)
    {
        kx::HostedRows *hosted = view.rowDelegate()->hosted();
        // Filled from the rows' geometry and then compared with the widgets in three ways: each
        // hosted row in view has its own, the others still held are hidden and near, and the
        // viewport shows none beyond these.
        QSet<QString> expected;
        const int bottom = view.viewport()->height();
        for (int row = 0; row < view.messages()->rowCount(); ++row) {
            const QRect rect = view.visualRect(view.model()->index(row, 0));
            // A row that shows a single line of pixels counts as in view. bottom is the last line
            // inside the rectangle, so a bottom of 0 is in, and a top equal to the viewport height
            // is out.
            if (rect.bottom() < 0 || rect.top() >= bottom) continue;
            const kx::MessageModelPtr m = view.messages()->message(row);
            const QString identity = kx::messageIdentity(*m);
            if (!kx::HostedRows::isHostedKind(*m)) {
                EXPECT_EQ(hosted->widget(identity), nullptr) << row;
                continue;
            }
            const QRect place = view.rowDelegate()->hostedRect(optionAt(view, row), view.model()->index(row, 0));
            ASSERT_FALSE(place.isNull()) << row;
            expected.insert(identity);
            QWidget *w = hosted->widget(identity);
            ASSERT_NE(w, nullptr) << row;
            EXPECT_TRUE(w->isVisible()) << row;
            EXPECT_EQ(w->geometry(), place) << row;
            EXPECT_TRUE(
                view.rowDelegate()->bubbleRect(optionAt(view, row), view.model()->index(row, 0)).contains(place))
                << row;
        }
        for (int row = 0; row < view.messages()->rowCount(); ++row) {
            const QString identity = kx::messageIdentity(*view.messages()->message(row));
            QWidget *w = hosted->widget(identity);
            if (!w || expected.contains(identity)) continue;
            EXPECT_FALSE(w->isVisible()) << row;
            const QRect rect = view.visualRect(view.model()->index(row, 0));
            // With a viewport 600 high, the row of a hidden widget ends no higher than -1200 and
            // starts above 1800, which is two pages to either side.
            EXPECT_TRUE(rect.bottom() >= -2 * bottom && rect.top() < 3 * bottom) << row << " at " << rect.top();
        }
        EXPECT_GE(hosted->count(), int(expected.size()));
        int visible = 0;
        // Counts among the viewport's children instead of going through the list's lookup, so a
        // widget still visible for a row that is gone would be caught. The property picks out the
        // hosted ones.
        for (QWidget *w : view.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->property("kxHostedRow").isValid()) ++visible;
        EXPECT_EQ(visible, int(expected.size()));
    }
};

TEST(HostedRowsTable, MapsCalendarsAndButtonsAreHostedTextAndNotificationsPainted)
{
    using R = kx::MessageRenderer;
    for (const R painted : {R::Empty, R::PlainDeleted, R::RichText, R::Html, R::File, R::Notification})
        EXPECT_EQ(kx::rowPainting(painted), kx::RowPainting::Painted) << kx::rendererName(painted).toStdString();
    for (const R hosted : {R::Location, R::LocationTrace, R::Calendar, R::Channel, R::WebView, R::Appointment,
                           R::Contact, R::ObjectView, R::SingleChoice, R::FormContainer})
        EXPECT_EQ(kx::rowPainting(hosted), kx::RowPainting::Hosted) << kx::rendererName(hosted).toStdString();
    // A deleted message is the deleted notice, painted.
    auto deleted = kx::MessageModel::fromJson(
        {{"MessageID", "d"}, {"TypeID", "33cacc84-597b-4daf-855d-b0d762b807c7"}, {"Body", "gone"}});
    // The place shows that isHostedKind can say yes, so its no for the deleted message comes from
    // the deletion.
    auto place = kx::MessageModel::fromJson({{"MessageID", "p"}, {"TypeID", kHostedPlace}, {"Body", "here"}});
    EXPECT_TRUE(kx::HostedRows::isHostedKind(*place));
    ASSERT_TRUE(deleted->isDeletedMessage());
    EXPECT_FALSE(kx::HostedRows::isHostedKind(*deleted));
}

TEST_F(HostedRowsTest, ScrollingKeepsHostedWidgetsToTheRowsInView)
{
    // 150 messages give 64 hosted rows, 22 traces and 42 places. That is far more than fit into a
    // window 600 high, so a list that held a widget for each row would pass the limit of 8 below.
    seedMixed(150);
    Shown s = open();
    kx::ChatMessageList &view = *s.view;
    ASSERT_GT(s.model->rowCount(), 0);
    {
        SCOPED_TRACE("opened at the newest rows");
        expectHostedInView(view);
    }
    EXPECT_GT(view.rowDelegate()->hosted()->count(), 0);
    EXPECT_TRUE(screenshotThemes(&view, QStringLiteral("msg-hosted-rows")));
    {
        // On the light bubbles the hosted texts stay dark in the dark theme too.
        const kx::ThemeData &before = kx::AppTheme::current();
        // Changes the theme under an open list, so widgets that are already shown have to follow
        // it.
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Dark")));
        QCoreApplication::processEvents();
        const QImage shot = view.viewport()->grab().toImage();
        int labels = 0;
        for (QWidget *w : view.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->property("kxHostedRow").isValid() || !w->isVisible()) continue;
            for (QLabel *label : w->findChildren<QLabel *>()) {
                // The label's area in viewport coordinates, cut to the picture, because a row at
                // the edge may be partly outside. Without the cut, pixel would be asked for points
                // that do not exist.
                const QRect r = QRect(label->mapTo(view.viewport(), QPoint(0, 0)), label->size()) & shot.rect();
                if (label->text().isEmpty() || r.isEmpty()) continue;
                ++labels;
                int dark = 0;
                // Lightness runs from 0 to 255, and a pixel under 100 is taken as text, since the
                // bubble behind it is light. One such pixel is enough, as light text on a light
                // bubble would have none.
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) dark += QColor(shot.pixel(x, y)).lightness() < 100;
                EXPECT_GT(dark, 0) << label->text().toStdString();
            }
        }
        // Keeps the pixel check from passing merely because no label was in view.
        EXPECT_GT(labels, 0);
        kx::AppTheme::apply(before);
        QCoreApplication::processEvents();
    }
    // Up a page at a time, older pages coming in on top, then down again.
    QScrollBar *bar = view.verticalScrollBar();
    int most = 0;
    for (int step = 0; step < 80; ++step) {
        if (bar->value() == bar->minimum()) {
            if (!s.model->hasOlder()) break;
            bar->setValue(bar->minimum() + 1); // the move back to the top pages in
        }
        bar->setValue(std::max(bar->minimum(), bar->value() - view.viewport()->height()));
        ASSERT_TRUE(waitFor([&] { return !s.model->isLoading(); }));
        QCoreApplication::processEvents();
        SCOPED_TRACE(step);
        expectHostedInView(view);
        // The count includes widgets held hidden for rows near the view, so the limit covers these
        // together with the visible ones.
        most = std::max(most, view.rowDelegate()->hosted()->count());
    }
    EXPECT_FALSE(s.model->hasOlder());
    EXPECT_EQ(s.model->message(0)->messageID, QStringLiteral("h-000"));
    // Down again by half a page, so that rows are also met partly in view at either edge.
    for (int step = 0; step < 80 && bar->value() < bar->maximum(); ++step) {
        bar->setValue(bar->value() + view.viewport()->height() / 2);
        ASSERT_TRUE(waitFor([&] { return !s.model->isLoading(); }));
        QCoreApplication::processEvents();
        SCOPED_TRACE(step);
        expectHostedInView(view);
        most = std::max(most, view.rowDelegate()->hosted()->count());
    }
    // A screen holds a few maps, never the chat's fifty.
    EXPECT_LE(most, 8);
    // Widgets let go are gone, not hidden and kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // processEvents leaves deferred deletions waiting, which is why they were sent by hand. Until
    // then, widgets already let go would still be found among the children.
    int children = 0;
    for (QWidget *w : view.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property("kxHostedRow").isValid()) ++children;
    EXPECT_EQ(children, view.rowDelegate()->hosted()->count());
}

TEST_F(HostedRowsTest, RowsTakeTheirWidgetsHeightsKeptByIdentityAndWidth)
{
    seedMixed(12);
    // 2000 high, so that the 12 rows are in view together and check can ask for each widget
    // without scrolling.
    Shown s = open(800, 2000);
    kx::ChatMessageList &view = *s.view;
    ASSERT_EQ(s.model->rowCount(), 12);
    kx::HostedRows *hosted = view.rowDelegate()->hosted();
    // Run at two widths. A failed ASSERT inside it leaves just the lambda, so the statements after
    // the call still run.
    const auto check = [&] {
        for (int row = 0; row < 12; ++row) {
            SCOPED_TRACE(row);
            const kx::MessageModelPtr m = s.model->message(row);
            QWidget *w = hosted->widget(kx::messageIdentity(*m));
            const QRect rowRect = view.visualRect(s.model->index(row));
            if (!kx::HostedRows::isHostedKind(*m)) {
                EXPECT_EQ(w, nullptr);
                continue;
            }
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->objectName(), QLatin1String(row % 7 == 0 ? "kxLocationTraceMessage" : "kxLocationMessage"));
            // The widget has the height it asks for and the row holds it whole.
            const int wants = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
            // A widget whose height depends on its width was asked with the width it really has;
            // for the others the size hint holds.
            EXPECT_EQ(w->height(), wants);
            EXPECT_GE(w->height(), 100); // a map, not a line of text
            EXPECT_TRUE(rowRect.contains(w->geometry()))
                << view.size().width() << "x" << view.size().height() << " vp " << view.viewport()->width() << " "
                << rowRect.x() << "," << rowRect.y() << " " << rowRect.width() << "x" << rowRect.height() << " widget "
                << w->x() << "," << w->y() << " " << w->width() << "x" << w->height() << " min " << w->minimumWidth()
                << " hint " << w->sizeHint().width() << " minhint " << w->minimumSizeHint().width();
            if (row + 1 < 12) {
                EXPECT_LE(w->geometry().bottom(), view.visualRect(s.model->index(row + 1)).top());
            }
        }
    };
    check();
    // Painting and re-asking measure nothing again.
    const int measured = view.rowDelegate()->measuredRows();
    const int made = hosted->made();
    view.viewport()->repaint();
    // Lays the rows out anew and so asks for their sizes again. The counters stay put because the
    // heights are kept for each row and width.
    view.doItemsLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.rowDelegate()->measuredRows(), measured);
    EXPECT_EQ(hosted->made(), made);
    // Another width: laid out again, every widget at its row's new place.
    view.resize(420, 2000);
    QCoreApplication::processEvents();
    // The kept heights belong to the old width. A text may wrap differently at 420, so the rows
    // have to be measured again.
    EXPECT_GT(view.rowDelegate()->measuredRows(), measured);
    check();
    for (int row = 0; row < 12; ++row)
        if (QWidget *w = hosted->widget(kx::messageIdentity(*s.model->message(row)))) {
            EXPECT_LE(w->width(), 420) << row;
        }
}

TEST_F(HostedRowsTest, AnyRendererWithAWidgetIsHostedElseTheBodyIsPainted)
{
    // Installed before the chat opens, so its calendars come from this renderer from the start.
    kx::MessageRenderers::setInstance(std::make_shared<ButtonCalendars>());
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    struct Case {
        const char *id;
        const char *kind;
        const char *body;
        Json extra;
        const char *widget; // "" : the Body is painted
    };
    const Case cases[] = {
        {"c-cal", kHostedCalendar, "May", Json::object(), "hostedCalendarButton"},
        {"c-fail", kHostedCalendar, "throw", Json::object(), ""},
        {"c-place", kHostedPlace, "here", {{"Location", {{"Latitude", 1.5}, {"Longitude", 2.5}}}}, "kxLocationMessage"},
        {"c-noplace", kHostedPlace, "nowhere", {{"Location", "nowhere"}}, ""},
        {"c-text", "", "just text", Json::object(), ""},
    };
    // Times rise by a minute for each case, so the loaded rows come in the table's order and row
    // can index cases below.
    qint64 at = kNow - 600000;
    for (const Case &c : cases) {
        Json m = chatFrame(QString::fromLatin1(c.id), kBob, at += 60000);
        if (*c.kind) m["TypeID"] = c.kind;
        m["Body"] = c.body;
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) m[it.key()] = it.value();
        list.push_back(m);
    }
    Shown s = open(800, 1200);
    ASSERT_EQ(s.model->rowCount(), int(std::size(cases)));
    for (int row = 0; row < s.model->rowCount(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.id);
        const kx::MessageModelPtr m = s.model->message(row);
        QWidget *w = s.view->rowDelegate()->hosted()->widget(kx::messageIdentity(*m));
        const QRect place = s.view->rowDelegate()->hostedRect(optionAt(*s.view, row), s.model->index(row));
        // No widget goes together with a null rectangle: a row with a painted Body reserves no
        // hosted place. This holds for the calendar whose renderer threw, for a Location that is
        // text and no point, and for plain text.
        if (!*c.widget) {
            EXPECT_EQ(w, nullptr);
            EXPECT_TRUE(place.isNull());
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QLatin1String(c.widget));
        EXPECT_EQ(w->geometry(), place);
    }
    // The button's fixed size is the place it gets.
    QWidget *button = s.view->rowDelegate()->hosted()->widget(kx::messageIdentity(*s.model->message(0)));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(180, 130));
    // A failed renderer's row is as high as the same Body painted as text.
    const int failed = s.view->visualRect(s.model->index(1)).height();
    // The button alone is 130 high, so less than 100 means that no room was kept for the widget
    // that could not be made.
    EXPECT_LT(failed, 100);
    EXPECT_GT(s.view->visualRect(s.model->index(0)).height(), 130);
}

TEST_F(HostedRowsTest, AnEditedMessageGetsAFreshWidgetAndAnotherChatDropsThemAll)
{
    seedMixed(4); // rows 0 and 3: a trace and a place
    Shown s = open(800, 1200);
    ASSERT_EQ(s.model->rowCount(), 4);
    kx::HostedRows *hosted = s.view->rowDelegate()->hosted();
    const kx::MessageModelPtr place = s.model->message(3);
    // A QPointer turns null when its widget is deleted, which is how the end of the old widget is
    // seen below.
    QPointer<QWidget> before = hosted->widget(kx::messageIdentity(*place));
    ASSERT_TRUE(before);
    // The copy keeps the MessageID, so upsert replaces row 3 rather than adding one. The identity
    // stays the same while the content differs, so a widget looked up by identity alone would go
    // on showing the old Body.
    Json edited = place->raw;
    edited["Body"] = "Meet over there instead, by the fountain";
    s.model->upsert(kx::MessageModel::fromJson(edited));
    QCoreApplication::processEvents();
    QWidget *after = hosted->widget(kx::messageIdentity(*s.model->message(3)));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before.data());
    QStringList texts;
    for (const QLabel *l : after->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Meet over there instead, by the fountain")))
        << texts.join('|').toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());

    // No message was seeded for this chat, so a count of 0 means that the old chat's widgets have
    // gone.
    s.model->setConversation(QStringLiteral("c-elsewhere"));
    QCoreApplication::processEvents();
    EXPECT_EQ(hosted->count(), 0);
}

TEST_F(HostedRowsTest, AMonthCalendarLetGoShowsTheNextCalendarAsANewOneWould)
{
    // Month calendars, each with an event of its own days (the clock's month).
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    // Days are taken from the month of the test's clock. The highest one used is 10, the end of
    // the eighth calendar's event, so the dates exist in every month.
    const QDate today = QDateTime::fromMSecsSinceEpoch(kNow).date();
    const auto dayAt = [&](int day, int hour) {
        return QDateTime(QDate(today.year(), today.month(), day), QTime(hour, 0)).toMSecsSinceEpoch();
    };
    constexpr int kCalendars = 8;
    for (int i = 0; i < kCalendars; ++i) {
        Json m = chatFrame(QStringLiteral("cal-%1").arg(i), i % 2 ? kBob : kMe, kNow - (kCalendars - i) * 60000LL);
        m["TypeID"] = kHostedCalendar;
        m["Body"] = "Plan " + std::to_string(i);
        m["Date"] = dayAt(1, 0);
        // Event i runs from day 2 + i at 8:00 to day 3 + i at 16:00, so Plan 3 covers days 5 and
        // 6. No two calendars have the same range, and one left over on a reused widget would be
        // seen.
        m["Items"] = Json::array(
            {Json{{"Title", "Event " + std::to_string(i)}, {"Start", dayAt(2 + i, 8)}, {"End", dayAt(3 + i, 16)}}});
        list.push_back(m);
    }
    Shown s = open(800, 600);
    ASSERT_EQ(s.model->rowCount(), kCalendars);
    kx::HostedRows *hosted = s.view->rowDelegate()->hosted();
    const auto monthOf = [&](QWidget *w) {
        auto *calendar = qobject_cast<kx::MessageCalendar *>(w);
        return calendar ? qobject_cast<kx::CalendarMonthView *>(calendar->calendar()) : nullptr;
    };
    // Every calendar in view shows its own events from the clock's month,
    // whatever the widget showed before.
    const auto expectOwnMonth = [&](const kx::MessageModelPtr &m) {
        // A widget that comes back was left two months away at the end of its last visit, so the
        // month and year expected here hold only if the page was set again.
        kx::CalendarMonthView *month = monthOf(hosted->widget(kx::messageIdentity(*m)));
        ASSERT_NE(month, nullptr);
        const auto data = kx::CalendarData::fromJson(m->raw);
        EXPECT_EQ(month->grid()->ranges(), kx::CalendarGeometry::ranges(data.items));
        EXPECT_EQ(month->grid()->monthShown(), today.month());
        EXPECT_EQ(month->grid()->yearShown(), today.year());
        EXPECT_EQ(month->header()->title()->text(), QLocale().toString(today, QStringLiteral("MMM yyyy")));
        // For Plan 3, mid(5) is 3, the day asked for is 5, the first of the event, and the tooltip
        // is Event 3.
        EXPECT_EQ(month->tooltipFor(QDate(today.year(), today.month(), 2 + m->body.mid(5).toInt())),
                  QStringLiteral("Event ") + m->body.mid(5));
    };
    QHash<QWidget *, QString> shownBy; // every widget and the row it last showed
    int reusedSeen = 0;
    QScrollBar *bar = s.view->verticalScrollBar();
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE(step);
        expectHostedInView(*s.view);
        for (int row = 0; row < s.model->rowCount(); ++row) {
            const kx::MessageModelPtr m = s.model->message(row);
            QWidget *w = hosted->widget(kx::messageIdentity(*m));
            // Unlike scrollThroughReused, this loop also takes widgets held hidden for rows near
            // the view, so these have to be right before they show.
            if (!w) continue;
            SCOPED_TRACE(m->body.toStdString());
            if (shownBy.value(w) == m->messageID) continue; // seen and handled at an earlier step
            if (shownBy.contains(w)) ++reusedSeen;
            shownBy.insert(w, m->messageID);
            expectOwnMonth(m);
            EXPECT_EQ(w->property("kxHostedRow").toString(), kx::messageIdentity(*m));
            // Half a wheel turn turns no page: nothing is left over from a row shown before.
            kx::CalendarMonthView *month = monthOf(w);
            // Qt reports 120 for a full notch, so -60 is half of one. If a reused grid kept the
            // remainder, this half and the one sent for the last row would make a whole and turn
            // the page.
            QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(month->grid()->cellArea(), &wheel);
            EXPECT_EQ(month->grid()->monthShown(), today.month());
            // And what a reader leaves on it: pages turned.
            month->grid()->turnPage(-2);
        }
        // The widgets not in view: no more than a few kept, none standing for a row.
        EXPECT_LE(hosted->spare(), 2);
        if (bar->value() == bar->minimum()) break;
        bar->setValue(std::max(bar->minimum(), bar->value() - s.view->viewport()->height()));
        QCoreApplication::processEvents();
    }
    EXPECT_GT(reusedSeen, 0);
    EXPECT_GT(hosted->reused(), 0);
    // Eight calendars were shown from fewer than eight widgets.
    EXPECT_LT(hosted->made(), kCalendars);
    // Another chat keeps nothing to reuse.
    s.model->setConversation(QStringLiteral("c-elsewhere"));
    QCoreApplication::processEvents();
    EXPECT_EQ(hosted->spare(), 0);
}

TEST_F(HostedRowsTest, ADropdownLetGoShowsTheNextDropdownWithNothingPicked)
{
    // Dropdowns with captions, by turns of two and of three options.
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    constexpr int kDropdowns = 40;
    // Question 4 has Pick 4.0 and Pick 4.1, and question 5 has Pick 5.2 as well. As the lengths
    // alternate, an option left over from a longer list or missing after a shorter one would show.
    const auto optionsOf = [](int i) {
        QStringList labels;
        for (int k = 0; k < 2 + i % 2; ++k) labels << QStringLiteral("Pick %1.%2").arg(i).arg(k);
        return labels;
    };
    for (int i = 0; i < kDropdowns; ++i) {
        Json m = chatFrame(QStringLiteral("drop-%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? kBob : kMe,
                           kNow - (kDropdowns - i) * 60000LL);
        m["TypeID"] = kHostedDropdown;
        m["Body"] = "Question " + std::to_string(i);
        m["ChoiceText"] = "Which one, " + std::to_string(i) + "?";
        Json options = Json::array();
        // The value is the label in lower case, so a pick can be seen to give the value and not
        // the text.
        for (const QString &label : optionsOf(i))
            options.push_back({{"Text", label.toStdString()}, {"Value", label.toLower().toStdString()}});
        m["Options"] = options;
        list.push_back(m);
    }
    Shown s = open(800, 600);
    scrollThroughReused(s, 2, [&](QWidget *w, const kx::MessageModelPtr &m) {
        auto *dropdown = qobject_cast<kx::MessageDropdownList *>(w);
        ASSERT_NE(dropdown, nullptr);
        const int i = m->body.mid(9).toInt();
        // Its own caption and options, nothing picked, open to picks.
        QStringList items;
        for (int k = 0; k < dropdown->box()->count(); ++k) items << dropdown->box()->itemText(k);
        EXPECT_EQ(items, optionsOf(i));
        EXPECT_EQ(dropdown->box()->currentIndex(), -1);
        EXPECT_EQ(dropdown->selectedValue(), QString());
        EXPECT_TRUE(dropdown->box()->isEnabled());
        QStringList texts;
        for (const QLabel *label : dropdown->findChildren<QLabel *>()) texts << label->text();
        // The caption is expected as the one label in the widget, so a label left by the row
        // before would make the list longer.
        EXPECT_EQ(texts, QStringList{QStringLiteral("Which one, %1?").arg(i)});
        // What a reader leaves on it: a pick, and the box shut.
        dropdown->box()->setCurrentIndex(1);
        EXPECT_EQ(dropdown->selectedValue(), optionsOf(i).at(1).toLower());
        dropdown->box()->setEnabled(false);
    });
}

TEST_F(HostedRowsTest, APlaceLetGoShowsTheNextPlaceWithNothingOfTheOld)
{
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    constexpr int kPlaces = 30;
    // Neighbouring places lie half a degree of latitude apart, so a tolerance of 1e-9 tells them
    // from each other. Place 4 lies at 42, -2.
    const auto pointOf = [](int i) { return std::pair<double, double>{40.0 + i * 0.5, -3.0 + i * 0.25}; };
    for (int i = 0; i < kPlaces; ++i) {
        Json m = chatFrame(QStringLiteral("place-%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? kBob : kMe,
                           kNow - (kPlaces - i) * 60000LL);
        m["TypeID"] = kHostedPlace;
        m["Body"] = "Place " + std::to_string(i);
        m["Location"] = {{"Latitude", pointOf(i).first}, {"Longitude", pointOf(i).second}};
        list.push_back(m);
    }
    Shown s = open(800, 600);
    scrollThroughReused(s, 2, [&](QWidget *w, const kx::MessageModelPtr &m) {
        const auto [latitude, longitude] = pointOf(m->body.mid(6).toInt());
        // Its own body, the map at its point with its pin, no popup, no selection.
        const QList<QLabel *> labels = w->findChildren<QLabel *>(QStringLiteral("kxMessagePlainBody"));
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), m->body);
        EXPECT_FALSE(labels.front()->hasSelectedText());
        auto *preview = w->findChild<kx::LocationMapView *>();
        ASSERT_NE(preview, nullptr);
        kx::MapWidget *map = preview->view()->map();
        EXPECT_NEAR(map->camera().center.latitude, latitude, 1e-9);
        EXPECT_NEAR(map->camera().center.longitude, longitude, 1e-9);
        EXPECT_DOUBLE_EQ(map->camera().zoom, kx::LocationView::kZoom);
        ASSERT_EQ(map->markers().size(), 1);
        EXPECT_NEAR(map->markers().front().point.latitude, latitude, 1e-9);
        EXPECT_EQ(map->popup(kx::LocationView::kPlaceMarker), nullptr);
        // What a reader leaves on it: text selected, the pin's popup open, the map moved.
        labels.front()->setSelection(0, 5);
        // Set under the same marker that was just found without a popup, so one left standing is
        // noticed at the next place.
        map->setPopup(kx::LocationView::kPlaceMarker, new QLabel(QStringLiteral("popup")));
        // Far from the seeded points, which start at 40 degrees north, so a camera that is not set
        // again fails the comparison.
        map->moveTo({0, 0}, 3);
    });
}

TEST_F(HostedRowsTest, ATraceLetGoShowsTheNextTraceWithNothingOfTheOld)
{
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    constexpr int kTraces = 30;
    const auto pointsOf = [](int i) {
        // Two points a hundredth of a degree apart make the line. Trace 0 runs from 40.00, -3.00
        // to 40.01, -2.99.
        return QList<kx::map::LatLng>{{40.0 + i * 0.5, -3.0 + i * 0.25}, {40.01 + i * 0.5, -2.99 + i * 0.25}};
    };
    for (int i = 0; i < kTraces; ++i) {
        Json m = chatFrame(QStringLiteral("trace-%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? kBob : kMe,
                           kNow - (kTraces - i) * 60000LL);
        m["TypeID"] = kHostedTrace;
        m["Body"] = "Trace " + std::to_string(i);
        Json points = Json::array();
        for (const kx::map::LatLng &p : pointsOf(i))
            points.push_back({{"Latitude", p.latitude}, {"Longitude", p.longitude}, {"Timestamp", kNow - i * 60000LL}});
        points.back()["Text"] = "Arrived " + std::to_string(i);
        m["Locations"] = points;
        // One message in five has no points, so widgets can pass from a drawn line to none and
        // back. UpdatedAt gives such a message a time, as two labels, body and time, are expected
        // on each trace.
        if (i % 5 == 4) { // a trace without a point yet
            m["Locations"] = Json::array();
            m["UpdatedAt"] = kNow;
        }
        list.push_back(m);
    }
    Shown s = open(800, 600);
    scrollThroughReused(s, 2, [&](QWidget *w, const kx::MessageModelPtr &m) {
        // Its own body and time, its line on the map, no popup.
        QStringList texts;
        for (const QLabel *l : w->findChildren<QLabel *>(QStringLiteral("kxMessagePlainBody"))) texts << l->text();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts.front(), m->body);
        auto *preview = w->findChild<kx::LocationTraceMapView *>();
        ASSERT_NE(preview, nullptr);
        kx::MapWidget *map = preview->trace()->map();
        ASSERT_NE(map, nullptr);
        const int i = m->body.mid(6).toInt();
        if (i % 5 == 4) {
            // No line, no pin, the map where any new one without points starts.
            EXPECT_TRUE(map->polylines().isEmpty());
            EXPECT_TRUE(map->markers().isEmpty());
            EXPECT_NEAR(map->camera().center.latitude, kx::map::kDefaultCenter.latitude, 1e-9);
            EXPECT_NEAR(map->camera().center.longitude, kx::map::kDefaultCenter.longitude, 1e-9);
            map->moveTo({0, 0}, 3);
            return;
        }
        ASSERT_EQ(map->polylines().size(), 1);
        const QList<kx::map::LatLng> line = map->polylines().front();
        const QList<kx::map::LatLng> expected = pointsOf(i);
        ASSERT_EQ(line.size(), expected.size());
        for (qsizetype k = 0; k < line.size(); ++k) {
            EXPECT_NEAR(line[k].latitude, expected[k].latitude, 1e-9);
            EXPECT_NEAR(line[k].longitude, expected[k].longitude, 1e-9);
        }
        // The line has two points but a single pin, at its last one.
        ASSERT_EQ(map->markers().size(), 1);
        EXPECT_NEAR(map->markers().front().point.latitude, expected[1].latitude, 1e-9);
        EXPECT_EQ(map->popup(map->markers().front().id), nullptr);
        // The map fitted to its own trace once shown.
        ASSERT_TRUE(waitFor([&] {
            // The camera is waited for because the fitting happens after the map is shown. The
            // centre is the middle of the two points, 40.005 for trace 0, and a zoom above 3 rules
            // out the one left by the last row.
            const kx::map::LatLng c = map->camera().center;
            return std::abs(c.latitude - (expected[0].latitude + expected[1].latitude) / 2) < 1e-3
                   && map->camera().zoom > 3;
        }));
        // What a reader leaves on it: a popup open, the map moved.
        map->setPopup(map->markers().front().id, new QLabel(QStringLiteral("popup")));
        map->moveTo({0, 0}, 3);
    });
}

} // namespace
} // namespace kxtest

namespace kxtest {
namespace {

// The reply a question got over the WebSocket, if any.
bool hostedRowsRepliedTo(const kx::testserver::WsServer &ws, const QString &questionID)
{
    // contains is asked first, so a frame without ReplyTo is not indexed for it.
    for (const auto &frame : ws.accepted())
        if (frame.message.contains("ReplyTo") && frame.message["ReplyTo"] == kx::ss(questionID)) return true;
    return false;
}

TEST_F(HostedRowsTest, APickerLetGoShowsTheNextQuestionAndAnswersForIt)
{
    // Four kinds of question that open a picker, with the caption on their chip. The first two ask
    // for a date and a time and reply over the WebSocket. The other two ask for files and reply
    // through the answer target.
    struct Case {
        const char *kind;
        const char *chip;
    };
    const Case cases[] = {{kHostedDateQuestion, "Select Date"},
                          {"f489c072-2c8b-4bc6-ad75-946d3ca721b7", "Select Time"},
                          {"ff3d28fa-fed1-435e-b890-8a78dd068859", "Upload Files"},
                          {"bc273581-0431-49d5-a621-22c2ad72a853", "Upload Photo"}};
    ASSERT_TRUE(connectAndWait());
    // The fakes hand out queued answers in place of real dialogs. They are installed for the whole
    // process, hence the resets at the end.
    auto pickers = std::make_shared<kx::FakeDateTimePickers>();
    kx::DateTimePickers::setInstance(pickers);
    auto dialogs = std::make_shared<kx::FakeFileDialogs>();
    kx::FileDialogs::setInstance(dialogs);
    // The file pickers open over the app's window.
    QWidget app;
    registry().setNavigator(new kx::Navigator(&app));
    const QString picked = dir.filePath(QStringLiteral("picked.txt"));
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(32, 'x'));
    }
    // Every kind by turns, some without a text.
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    constexpr int kPickers = 48;
    for (int i = 0; i < kPickers; ++i) {
        Json m =
            chatFrame(QStringLiteral("pick-%1").arg(i, 2, 10, QLatin1Char('0')), kBob, kNow - (kPickers - i) * 60000LL);
        // Kinds rotate by index, which makes 12 questions of each. One text in five is empty, so a
        // reused widget may also have to lose its text label.
        m["TypeID"] = cases[i % std::size(cases)].kind;
        m["Body"] = i % 5 == 0 ? std::string() : "Question " + std::to_string(i);
        m["Data"] = {{"Step", i}};
        list.push_back(m);
    }
    HostedFilesAnswers chat;
    Shown s = open(800, 600, &chat);
    scrollThroughReused(s, 2 * int(std::size(cases)), [&](QWidget *w, const kx::MessageModelPtr &m) {
        auto *picker = qobject_cast<kx::PickerQuestionBase *>(w);
        ASSERT_NE(picker, nullptr);
        const int i = m->messageID.mid(5).toInt();
        const Case &c = cases[i % std::size(cases)];
        // Its own text and chip, nothing the reader left on it before.
        QStringList texts;
        for (const QLabel *label : picker->findChildren<QLabel *>()) texts << label->text();
        EXPECT_EQ(texts, m->body.isEmpty() ? QStringList() : QStringList{m->body});
        EXPECT_EQ(picker->chip()->text(), QLatin1String(c.chip));
        EXPECT_TRUE(picker->isEnabled());
        EXPECT_TRUE(picker->chip()->isEnabled());
        EXPECT_FALSE(picker->chip()->isDown());
        EXPECT_FALSE(picker->chip()->hasFocus());
        // A pick answers this question.
        const bool dated = c.kind == cases[0].kind || c.kind == cases[1].kind;
        if (c.kind == cases[0].kind) pickers->dates << kx::Clock::now().date().addDays(2);
        if (c.kind == cases[1].kind) pickers->times << QTime(9, 30);
        // Queued before the click that asks for it. An answer queued but not taken would go to a
        // later question.
        if (!dated) dialogs->answers << QList<kx::PlatformFile>{kx::FileDialogs::describe(picked)};
        QTest::mouseClick(picker->chip(), Qt::LeftButton);
        if (dated)
            EXPECT_TRUE(waitFor([&] { return hostedRowsRepliedTo(*wsServer, m->messageID); }));
        else
            EXPECT_TRUE(waitFor([&] { return !chat.replyTo.isEmpty() && chat.replyTo.last() == m->messageID; }));
        // What a reader leaves on it: the chip held down, and focused or
        // shut (a focused chip shut would hand its focus on).
        picker->chip()->setDown(true);
        if (i % 2) {
            picker->chip()->setFocus();
        } else {
            picker->chip()->clearFocus();
            picker->chip()->setEnabled(false);
        }
    });
    // Every file question answered once, for itself.
    EXPECT_EQ(chat.replyTo.size(), kPickers / 2);
    // Half of the 48 questions ask for files, which makes 24 answers. The set is as large as the
    // list just when no question was answered twice.
    EXPECT_EQ(QSet<QString>(chat.replyTo.begin(), chat.replyTo.end()).size(), kPickers / 2);
    // The view goes first, while the navigator and the fakes are still in place. The registry then
    // drops the navigator, which is a child of app and is destroyed with it at the end of this
    // function.
    s.view.reset();
    registry().setNavigator(nullptr);
    kx::DateTimePickers::reset();
    kx::FileDialogs::reset();
}

TEST_F(HostedRowsTest, AChoiceLetGoShowsTheNextQuestionUntickedAndAnswersForItButTicksAreKept)
{
    const char *const kSingle = "4db40f80-4c25-454b-bdb4-330a05285d71";
    const char *const kMultiple = "7be4d759-fdfd-422b-bc18-582f5bee902d";
    ASSERT_TRUE(connectAndWait());
    const auto labelsOf = [](int i) {
        return QStringList{QStringLiteral("North %1").arg(i), QStringLiteral("South %1").arg(i),
                           QStringLiteral("East %1").arg(i)};
    };
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    constexpr int kChoices = 40;
    for (int i = 0; i < kChoices; ++i) {
        Json m = chatFrame(QStringLiteral("choice-%1").arg(i, 2, 10, QLatin1Char('0')), kBob,
                           kNow - (kChoices - i) * 60000LL);
        m["TypeID"] = i % 2 ? kMultiple : kSingle;
        m["Body"] = i % 3 == 0 ? std::string() : "Question " + std::to_string(i);
        const QStringList labels = labelsOf(i);
        // An option is a plain text or an object with Text and Value. For the middle one the two
        // differ, and the reply below is expected to carry the text, South and its number, and not
        // s.
        m["Options"] = {kx::ss(labels[0]), {{"Text", kx::ss(labels[1])}, {"Value", "s"}}, kx::ss(labels[2])};
        list.push_back(m);
    }
    Shown s = open(800, 600);
    // QPointers rather than plain addresses: a new widget may get the address of a deleted one and
    // would then pass for one left ticked.
    QList<QPointer<QWidget>> leftTicked; // null once let go and deleted
    scrollThroughReused(s, 4, [&](QWidget *w, const kx::MessageModelPtr &m) {
        auto *single = qobject_cast<kx::MessageSingleChoice *>(w);
        auto *multiple = qobject_cast<kx::MessageMultipleChoice *>(w);
        if (!single && !multiple) return;
        // Ticks not sent stay with the question they were made on.
        EXPECT_FALSE(leftTicked.contains(QPointer<QWidget>(w)));
        const int i = m->messageID.mid(7).toInt();
        // Its own text and options, nothing ticked, focused or shut.
        QStringList body;
        for (const QLabel *label : w->findChildren<QLabel *>(QStringLiteral("kxChoiceBody"))) body << label->text();
        EXPECT_EQ(body, m->body.isEmpty() ? QStringList() : QStringList{m->body});
        QStringList options;
        for (const QLabel *label : w->findChildren<QLabel *>(QStringLiteral("kxChoiceLabel"))) options << label->text();
        EXPECT_EQ(options, labelsOf(i));
        // Hidden labels are found too, so a body or an option put out of sight but not removed
        // would be counted here.
        EXPECT_EQ(w->findChildren<QLabel *>().size(), body.size() + 3);
        const QList<kx::ChoiceCheck *> &checks = single ? single->checks() : multiple->checks();
        ASSERT_EQ(checks.size(), 3);
        for (kx::ChoiceCheck *check : checks) {
            EXPECT_FALSE(check->isSelected());
            EXPECT_TRUE(check->isEnabled());
            EXPECT_FALSE(check->hasFocus());
        }
        // A single choice marks its option labels as ticked though nothing is chosen; on a
        // multiple choice the property starts out false.
        for (const QLabel *label : w->findChildren<QLabel *>(QStringLiteral("kxChoiceLabel")))
            EXPECT_EQ(label->property("ticked").toBool(), bool(single));
        EXPECT_TRUE(w->isEnabled());
        // A tap, or ticks and the send, answer this question.
        const qsizetype before = wsServer->accepted().size();
        // One click sends a single choice, while a multiple choice waits for its button. The third
        // option is ticked before the first, and for question 1 the Body reads East 1,North 1: the
        // order of the ticks, not of the options.
        if (single) {
            QTest::mouseClick(checks[1], Qt::LeftButton);
        } else {
            EXPECT_TRUE(multiple->selection().isEmpty());
            EXPECT_FALSE(multiple->buttons().first()->isDown());
            QTest::mouseClick(checks[2], Qt::LeftButton);
            QTest::mouseClick(checks[0], Qt::LeftButton);
            QTest::mouseClick(multiple->buttons().first(), Qt::LeftButton);
        }
        // Counted from before the clicks, so the answer to an earlier question is not taken for
        // this one.
        ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() > before; }));
        const Json &sent = wsServer->accepted().last().message;
        EXPECT_EQ(sent["ReplyTo"], kx::ss(m->messageID));
        const QStringList labels = labelsOf(i);
        EXPECT_EQ(sent["Body"], kx::ss(single ? labels[1] : labels[2] + QLatin1Char(',') + labels[0]));
        // What a reader leaves on it: focus, a shut option, and on every
        // other multiple choice a tick not sent.
        checks[0]->setFocus();
        checks[1]->setEnabled(false);
        // This takes 1, 5, 9 and so on, every other odd number. The tick goes to the third option
        // because the second has just been shut. Such a widget holds something unsent and so must
        // not be handed to another question.
        if (multiple && i % 4 == 1) {
            QTest::mouseClick(checks[1 + 1], Qt::LeftButton);
            leftTicked << w;
        }
    });
    EXPECT_FALSE(leftTicked.isEmpty());
}

TEST_F(HostedRowsTest, APickerWithItsPickStillOutIsNeverKeptForAnotherQuestion)
{
    ASSERT_TRUE(connectAndWait());
    auto pickers = std::make_shared<HeldDatePickers>();
    kx::DateTimePickers::setInstance(pickers);
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    constexpr int kDates = 40;
    for (int i = 0; i < kDates; ++i) {
        Json m =
            chatFrame(QStringLiteral("held-%1").arg(i, 2, 10, QLatin1Char('0')), kBob, kNow - (kDates - i) * 60000LL);
        m["TypeID"] = kHostedDateQuestion;
        m["Body"] = "Question " + std::to_string(i);
        list.push_back(m);
    }
    Shown s = open(800, 600);
    kx::HostedRows *hosted = s.view->rowDelegate()->hosted();
    // The last question's picker opened and left open.
    const kx::MessageModelPtr last = s.model->message(s.model->rowCount() - 1);
    auto *held = qobject_cast<kx::PickerQuestionBase *>(hosted->widget(kx::messageIdentity(*last)));
    ASSERT_NE(held, nullptr);
    QTest::mouseClick(held->chip(), Qt::LeftButton);
    // Stops the test if no pick is open, as scrolling away would then show nothing.
    ASSERT_EQ(pickers->opened, 1);
    QPointer<QWidget> watch(held);
    QScrollBar *bar = s.view->verticalScrollBar();
    for (int step = 0; step < 40 && bar->value() > bar->minimum(); ++step) {
        bar->setValue(std::max(bar->minimum(), bar->value() - s.view->viewport()->height()));
        ASSERT_TRUE(waitFor([&] { return !s.model->isLoading(); }));
        QCoreApplication::processEvents();
        for (int row = 0; row < s.model->rowCount(); ++row) {
            const kx::MessageModelPtr m = s.model->message(row);
            // While the widget exists it may stand for its own question and for no other, even as
            // other pickers are handed on.
            if (watch && hosted->widget(kx::messageIdentity(*m)) == watch.data()) {
                EXPECT_EQ(m->messageID, last->messageID) << step;
            }
        }
    }
    // Other pickers were reused on the way, so the watched one was not spared merely because no
    // reuse took place.
    EXPECT_GT(hosted->reused(), 0);
    // Let go and not kept: the pick that comes back answers nothing.
    EXPECT_TRUE(waitFor([&] { return watch.isNull(); }));
    const qsizetype before = wsServer->accepted().size();
    // Resumes the waiting coroutine after its widget is gone. The marker is sent straight after
    // it, so a reply set off by the click would be counted by the time the marker arrives. One new
    // frame therefore means that no reply was sent.
    pickers->release.click();
    registry().channel().sendMsg(kTeam, std::nullopt, QStringLiteral("marker"));
    ASSERT_TRUE(waitFor([&] {
        return wsServer->accepted().size() > before && wsServer->accepted().last().message["Body"] == "marker";
    }));
    EXPECT_EQ(wsServer->accepted().size(), before + 1);
    kx::DateTimePickers::reset();
}

} // namespace
} // namespace kxtest
