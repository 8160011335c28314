/*
 * Drives toasts and dialogs in a real window and checks what the user sees and what the caller
 * gets back. Toasts run on a clock the tests move by hand, so their one second of display is
 * checked to the millisecond without waiting. A dialog call hands back a task that finishes when
 * the dialog is closed, so each test first clicks or dismisses and then waits for the result;
 * waiting first would block. Events are processed between dialogs so that one is gone before the
 * next is looked up.
 */
#include "helpers/alert_helper.h"
#include "config/app_theme.h"
#include "test_util.h"
#include "ui_fixture.h"
#include "registry.h"
#include "platform/toasts.h"

#include <QToolButton>
#include <QVBoxLayout>

using namespace kx;
using namespace std::chrono_literals;

namespace {

// Null has two sources, a window without an overlay and an overlay with no toast at the moment.
// Callers that use the pointer directly check bandVisible first.
ToastBand *band(QWidget *window)
{
    Overlay *o = Overlay::of(window);
    return o ? o->currentToast() : nullptr;
}

bool bandVisible(QWidget *window)
{
    ToastBand *b = band(window);
    return b && b->isVisible();
}

} // namespace

// Two toasts are sent at once: the first shows immediately and the second waits in the queue, so
// one is pending. The second gets its own full second, counted from when it appears and not from
// when it was sent.
TEST_F(UiTest, ToastBandShowsForOneSecondAndQueues)
{
    AlertHelper::showError("Network broken");
    AlertHelper::showSuccess("<b>Saved</b>");
    ASSERT_TRUE(bandVisible(window.get()));
    ToastBand *first = band(window.get());
    EXPECT_EQ(first->text(), "Network broken");
    EXPECT_EQ(first->background(), QColor("#F0343E"));
    EXPECT_EQ(Overlay::of(window.get())->pendingToasts(), 1);

    // Just below the middle of the window, 20 from each side.
    EXPECT_EQ(first->geometry().left(), 20);
    // QRect's right edge is the last pixel inside, one less than left plus width, so a margin of
    // 20 gives width - 21.
    EXPECT_EQ(first->geometry().right(), window->width() - 21);
    // In a window 800 high the bottom of the band lies at 800 - (400 - 20) = 420, which is 20
    // below the middle.
    EXPECT_EQ(first->geometry().bottom() + 1, window->height() - (window->height() / 2 - 20));
    window->grab().save(kxtest::outputPath("toast_band.png"));

    // Both sides of the limit are checked: at 999 ms the first band is still the current one, and
    // one millisecond later the queued one has replaced it.
    Clock::advance(999ms);
    EXPECT_EQ(band(window.get()), first);
    Clock::advance(1ms);
    ASSERT_TRUE(bandVisible(window.get()));
    ToastBand *second = band(window.get());
    EXPECT_NE(second, first);
    // Outside text stays plain: the markup is shown, not rendered.
    EXPECT_EQ(second->text(), "<b>Saved</b>");
    EXPECT_EQ(second->findChild<QLabel *>("kxToastText")->textFormat(), Qt::PlainText);
    EXPECT_EQ(second->background(), QColor("#4CAF50"));

    Clock::advance(1s);
    EXPECT_FALSE(bandVisible(window.get()));
    EXPECT_EQ(Overlay::of(window.get())->pendingToasts(), 0);
}

TEST_F(UiTest, ToastKindsHaveTheirColours)
{
    // A function pointer does not carry default arguments, so the callback has to be passed below
    // even when it is empty. An empty callback still takes the path to the band in the window.
    const std::pair<void (*)(const QString &, AlertHelper::Callback), const char *> kinds[] = {
        {&AlertHelper::showSuccess, "#4CAF50"},
        {&AlertHelper::showWarning, "#FFAB40"},
        {&AlertHelper::showError, "#F0343E"},
        {&AlertHelper::showInfo, "#009DDC"},
    };
    for (const auto &[show, colour] : kinds) {
        show("x", {});
        ASSERT_TRUE(bandVisible(window.get()));
        EXPECT_EQ(band(window.get())->background(), QColor(colour));
        // The toast must run out before the next kind is shown, or the next one would only join
        // the queue and the old colour would be read again.
        Clock::advance(1s);
    }
}

TEST_F(UiTest, ToastWithACallbackTakesTheSystemPath)
{
    // The desktop has no system toast: nothing shows, the callback never
    // runs, and nothing is printed about it.
    static QStringList printed;
    printed.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { printed << text; });
    int ran = 0;
    AlertHelper::showSuccess("Done", [&] { ++ran; });
    // The earlier handler goes back before the expectations, so that later messages take their
    // usual way.
    qInstallMessageHandler(before);
    EXPECT_FALSE(bandVisible(window.get()));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(printed.isEmpty()) << printed.join(u'\n').toStdString();

    auto fake = std::make_shared<FakeSystemToast>();
    Registry::instance().setSystemToast(fake.get());
    AlertHelper::showWarning("Heads up", [&] { ++ran; });
    ASSERT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(fake->shown[0].text, "Heads up");
    EXPECT_EQ(fake->shown[0].background, QColor("#FFAB40"));
    // The callback has now run once in total, through the fake. The first toast, sent without a
    // system toast, added nothing to the count.
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(bandVisible(window.get()));

    // Without any context the system path is taken too.
    Registry::instance().setNavigator(nullptr);
    AlertHelper::showInfo("No screen");
    EXPECT_EQ(fake->shown.size(), 2u);
    // A given context is used when the navigator has none.
    AlertHelper::showToast("On this window", Toasts::infoColor, {}, window.get());
    EXPECT_TRUE(bandVisible(window.get()));
}

// The answer has three values: true for confirm, false for the close button, and no value when the
// user leaves by Escape or by a click beside the panel. Callers must tell false from no answer.
TEST_F(UiTest, ConfirmDialogAnswersTrueFalseOrNothing)
{
    enum Action { Confirm, Close, Escape, Barrier };
    const std::pair<Action, std::optional<bool>> cases[] = {
        {Confirm, true}, {Close, false}, {Escape, std::nullopt}, {Barrier, std::nullopt}};
    for (const auto &[action, expected] : cases) {
        // The task starts running at the call and has put up the dialog by the time it returns, so
        // the dialog can be checked before anything waits. The task is kept because the answer
        // arrives through it.
        auto answer =
            AlertHelper::showDialogConfirm(navigator->currentPage(), "Delete account", "This cannot be undone.");
        ASSERT_NE(dialog(), nullptr);
        switch (action) {
        case Confirm: click(inDialog("kxDialogConfirm")); break;
        case Close: click(inDialog("kxDialogClose")); break;
        case Escape: QTest::keyClick(inDialog("kxDialogConfirm"), Qt::Key_Escape); break;
        // The point (3,3) lies in the layer's corner, outside the centred panel, so the click
        // meets the barrier and not a button.
        case Barrier: QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(3, 3)); break;
        }
        EXPECT_EQ(QCoro::waitFor(std::move(answer)), expected) << int(action);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(UiTest, ConfirmDialogLayout)
{
    auto titleOnly = AlertHelper::showDialogConfirm(nullptr, "Delete account", "");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(inDialog<QLabel>("kxDialogTitle")->text(), "Delete account");
    // An empty message creates no label at all, while an empty title further down keeps its label
    // with empty text. Code that looks up the message must expect null.
    EXPECT_EQ(inDialog<QLabel>("kxDialogMessage"), nullptr);
    click(inDialog("kxDialogClose"));
    EXPECT_EQ(QCoro::waitFor(std::move(titleOnly)), false);
    QCoreApplication::processEvents();

    auto messageOnly = AlertHelper::showDialogConfirm(nullptr, "", "<i>Remove</i> the item?");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(inDialog<QLabel>("kxDialogTitle")->text(), "");
    auto *message = inDialog<QLabel>("kxDialogMessage");
    ASSERT_NE(message, nullptr);
    // The message is shown as plain text, so the tags in it appear as characters.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_NE(inDialog("kxDialogConfirm"), nullptr);
    // The panel is centred, inside the window.
    const QRect panel = dialog()->panel()->geometry();
    EXPECT_TRUE(dialog()->rect().contains(panel));
    EXPECT_NEAR(panel.center().x(), dialog()->width() / 2, 1);
    window->grab().save(kxtest::outputPath("confirm_dialog.png"));
    click(inDialog("kxDialogConfirm"));
    EXPECT_EQ(QCoro::waitFor(std::move(messageOnly)), true);
}

TEST_F(UiTest, ConfirmDialogTakesTheThemesPanelAndIcons)
{
    const ThemeData &before = AppTheme::current();
    for (const char *name : {"Light", "Dark"}) {
        const ThemeData &theme = AppTheme::getThemeData(QString::fromLatin1(name));
        AppTheme::apply(theme);
        auto answer = AlertHelper::showDialogConfirm(nullptr, "Share", "Apply to 2 selected items ?");
        ASSERT_NE(dialog(), nullptr);
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        const QRect panel = dialog()->panel()->geometry();
        // Inside the rounded corners, left of the text.
        EXPECT_EQ(shot.pixelColor(panel.left() + 4, panel.center().y()).rgb(), theme.dialogBackground.rgb()) << name;
        // The cross takes the theme's icon colour, not always black.
        const QImage cross = inDialog<QToolButton>("kxDialogClose")->icon().pixmap(24, 24).toImage();
        // The icon's edges are smoothed and partly transparent, so the most opaque pixel is taken
        // as its ink. Starting from alpha 0 means that a blank icon fails the next check instead
        // of passing with a chance colour.
        QColor ink(Qt::transparent);
        for (int y = 0; y < cross.height(); ++y)
            for (int x = 0; x < cross.width(); ++x)
                if (cross.pixelColor(x, y).alpha() > ink.alpha()) ink = cross.pixelColor(x, y);
        EXPECT_GT(ink.alpha(), 0) << name;
        // rgb() leaves out the alpha value, so only the colour itself is compared, even if no
        // pixel of the cross is fully opaque.
        EXPECT_EQ(ink.rgb(), theme.iconColor.rgb()) << name;
        click(inDialog("kxDialogClose"));
        QCoro::waitFor(std::move(answer));
        QCoreApplication::processEvents();
    }
    AppTheme::apply(before);
}

TEST_F(UiTest, ADialogGrowsWithContentAddedWhileItIsUp)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *first = new QWidget(content);
    first->setFixedSize(200, 60);
    column->addWidget(first);
    auto shown = showDialog(nullptr, content);
    ASSERT_NE(dialog(), nullptr);
    QCoreApplication::processEvents();
    const int before = dialog()->panel()->height();
    // What a late answer adds, such as a loaded picture or a row of buttons.
    auto *late = new QWidget(content);
    late->setFixedSize(200, 120);
    column->addWidget(late);
    QCoreApplication::processEvents();
    // The new widget is 120 high and the layout may add spacing between the two, so the growth is
    // a lower limit and not an exact figure.
    EXPECT_GE(dialog()->panel()->height(), before + 120);
    // Growing is not enough: the late widget must lie entirely inside the panel. mapTo needs the
    // panel as an ancestor, so the content has to have been placed under it.
    EXPECT_TRUE(dialog()->panel()->rect().contains(QRect(late->mapTo(dialog()->panel(), QPoint(0, 0)), late->size())));
    dialog()->dismiss();
    QCoro::waitFor(std::move(shown));
}

TEST_F(UiTest, DialogBlocksThePageUnderIt)
{
    auto *page = navigator->currentPage();
    auto *button = new QPushButton("under", page);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->show();
    auto answer = AlertHelper::showDialogConfirm(page, "T", "M");
    // QTest sends the events straight to the button, whatever lies above it on screen. Covering
    // the page is therefore not enough; the page must refuse both mouse and keys while the dialog
    // is up.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    click(inDialog("kxDialogClose"));
    QCoro::waitFor(std::move(answer));
    QCoreApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    // One click, not two or three: input sent during the dialog was dropped and is not delivered
    // after it closes.
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, FormDialogButtonsAndResults)
{
    // Without the submit button only the close button and the title show.
    int submitted = 0;
    AlertHelper::FormOptions noSubmit;
    noSubmit.enableButtonSubmit = false;
    // The callback is set although there is no submit button, to show that closing the dialog does
    // not run it.
    noSubmit.onSubmitPressed = [&] { ++submitted; };
    auto closed = AlertHelper::showDialogForm(
        nullptr, "A rather long title that will not fit on one line of the dialog", new QLabel("form"), noSubmit);
    EXPECT_EQ(inDialog("kxDialogConfirm"), nullptr);
    EXPECT_NE(inDialog("kxDialogClose"), nullptr);
    click(inDialog("kxDialogClose"));
    EXPECT_FALSE(QCoro::waitFor(std::move(closed)).isValid());
    EXPECT_EQ(submitted, 0);
    QCoreApplication::processEvents();

    // The standard confirm button closes with no result, then calls back.
    AlertHelper::FormOptions withSubmit;
    withSubmit.onSubmitPressed = [&] { ++submitted; };
    auto confirmed = AlertHelper::showDialogForm(nullptr, "Title", new QLabel("form"), withSubmit);
    click(inDialog("kxDialogConfirm"));
    EXPECT_FALSE(QCoro::waitFor(std::move(confirmed)).isValid());
    EXPECT_EQ(submitted, 1);
    QCoreApplication::processEvents();

    // The content closes with a value of its own.
    auto *content = new QPushButton("pick 5");
    // closeDialog finds the dialog from a widget inside it, and the value given becomes the task's
    // result. The content is also the connection's context, so the connection ends together with
    // it.
    QObject::connect(content, &QPushButton::clicked, content, [content] { closeDialog(content, 5); });
    auto picked = AlertHelper::showDialogForm(nullptr, "Title", content);
    click(content);
    EXPECT_EQ(QCoro::waitFor(std::move(picked)).toInt(), 5);
}

TEST_F(UiTest, BlockDialogFrame)
{
    auto *options = new QWidget;
    auto *v = new QVBoxLayout(options);
    auto *block = new QPushButton("Block and remove", options);
    v->addWidget(block);
    // The options' own handler closes the dialog with no result.
    QObject::connect(block, &QPushButton::clicked, block, [block] { closeDialog(block); });

    // The same call has two endings: the close button answers false, while the options' own
    // handler closes without a result and gives no value. Callers can thus tell a refusal from an
    // action the options have already carried out.
    auto closedByX = AlertHelper::showBlockDialogConfirm(nullptr, "Report", options);
    ASSERT_NE(dialog(), nullptr);
    const QRect panel = dialog()->panel()->geometry();
    EXPECT_EQ(panel.left(), 10);
    EXPECT_EQ(panel.width(), window->width() - 20);
    EXPECT_EQ(panel.height(), 340);
    click(inDialog("kxDialogClose"));
    EXPECT_EQ(QCoro::waitFor(std::move(closedByX)), false);
    QCoreApplication::processEvents();

    auto *options2 = new QWidget;
    auto *block2 = new QPushButton("Block", options2);
    QObject::connect(block2, &QPushButton::clicked, block2, [block2] { closeDialog(block2); });
    auto byAction = AlertHelper::showBlockDialogConfirm(nullptr, "Report", options2);
    click(block2);
    EXPECT_EQ(QCoro::waitFor(std::move(byAction)), std::nullopt);
}
