// The small shared parts: the tag and link finder, the text that opens the
// search screen, the swipe thresholds, the choice row, the collapsible card,
// the busy indicators, the refresh wrapper and the pop-over container.
#include "ui_fixture.h"

#include "config/app_theme.h"
#include "platform/overlay.h"
#include "screenshots.h"
#include "views/widgets/others/card_expansion.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/others/hash_tag_detector.h"
#include "views/widgets/others/hash_taggable_text.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/overlay_container.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/others/swipe_detector.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace kx;

TEST(HashTagDetector, FindsTagsNamesAndAddresses)
{
    struct Case {
        const char *name;
        QString text;
        QStringList found;
    };
    // The found list is in text order and complete: a missing, extra or swapped word fails the
    // row. The last rows bracket the address ending: "com" and "test" are accepted, one letter and
    // seven letters are not.
    const Case cases[] = {
        {"tag, name and www address together",
         "#party with @mira at www.example.com/x?a=1",
         {"#party", "@mira", "www.example.com/x?a=1"}},
        {"a number sign inside a word starts nothing", "abc#def and x@y", {}},
        {"start of a later line", "first\n#second line", {"#second"}},
        {"accented letters", "#caféção @João", {"#caféção", "@João"}},
        {"CJK and kana", "見て #東京タワー と #ひらがな", {"#東京タワー", "#ひらがな"}},
        {"Hangul", "@김민준 님", {"@김민준"}},
        {"Arabic", "#مرحبا بكم", {"#مرحبا"}},
        {"Thai", "#สวัสดี ครับ", {"#สวัสดี"}},
        {"full-width digits and letters", "#ＡＢＣ１２３", {"#ＡＢＣ１２３"}},
        {"middle dot and long vowel mark", "#ラーメン・ライス", {"#ラーメン・ライス"}},
        {"a tag ends at a letter outside the set", "#naïve", {"#na"}},
        {"scheme in lower case", "see https://kavendrix.test/path", {"https://kavendrix.test/path"}},
        {"a top-level domain of one letter is none", "a.b", {}},
        {"a top-level domain in capitals is none", "EXAMPLE.COM", {}},
        {"a top-level domain of seven letters is none", "example.abcdefg", {}},
        {"plain text", "nothing to see here", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found;
        for (const DetectedWord &w : HashTagDetector::detect(c.text)) {
            // The position must point back into the original string. QString counts UTF-16 units,
            // so the rows in other scripts would expose an offset counted in bytes.
            EXPECT_EQ(c.text.mid(w.start, w.length), w.text);
            found << w.text;
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(UiTest, HashTaggableTextOpensTheSearchWithTheWord)
{
    auto *text = new HashTaggableText(QStringLiteral("Hi #team <b>and</b> @mira"), Qt::AlignLeft, 0, 2,
                                      navigator->currentPage());
    // The height follows from the width through word wrapping, so it is asked for before resizing.
    // The click points below depend on that layout.
    text->resize(380, text->heightForWidth(380));
    text->show();
    // Markup stays text.
    EXPECT_EQ(text->shownText(), "Hi #team <b>and</b> @mira");
    // The inner parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(text->linkTexts(), (QStringList{"#team", "@mira"}));
    QStringList tapped;
    QObject::connect(text, &HashTaggableText::wordTapped, [&](const QString &w) { tapped << w; });
    // Two pixels from the left edge lies on "Hi", before the first link.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2)); // plain text
    EXPECT_TRUE(tapped.isEmpty());
    QTest::mouseClick(text, Qt::LeftButton, {}, text->linkPosition(1));
    EXPECT_EQ(tapped, QStringList{"@mira"});
    // The wait gives the event loop time to change the route. The search word travels under the
    // key "s" with its leading sign kept.
    QTRY_COMPARE(navigator->currentRoute()->name(), QStringLiteral("/search"));
    EXPECT_EQ(navigator->currentRoute()->arguments().toMap().value("s").toString(), "@mira");
}

TEST_F(UiTest, HashTaggableTextReadsMoreAndLess)
{
    // The text has 250 letters plus " #end", 255 characters in all. Collapsed, it is cut after
    // 240, so the tag at index 251 is not shown and must not be listed as a link either.
    const QString longText = QString(250, QLatin1Char('a')) + QStringLiteral(" #end");
    auto *text = new HashTaggableText(longText, Qt::AlignLeft, 0, 20, navigator->currentPage());
    text->resize(380, text->heightForWidth(380));
    text->show();
    EXPECT_EQ(text->shownText(), QString(240, QLatin1Char('a')) + QStringLiteral("\u2026 read more"));
    EXPECT_EQ(text->linkTexts(), QStringList{QStringLiteral("\u2026 read more")});
    QTest::mouseClick(text, Qt::LeftButton, {}, text->linkPosition(0));
    EXPECT_TRUE(text->isExpanded());
    EXPECT_EQ(text->shownText(), longText + QStringLiteral(" show less"));
    // The space before "show less" belongs to the shown text but not to the link, whereas the
    // ellipsis is part of the "read more" link.
    EXPECT_EQ(text->linkTexts(), (QStringList{"#end", "show less"}));
    // The expanded text wraps onto more lines, so the widget needs a new height before the link at
    // its very end is clicked.
    text->resize(380, text->heightForWidth(380));
    QTest::mouseClick(text, Qt::LeftButton, {}, text->linkPosition(1));
    EXPECT_FALSE(text->isExpanded());

    // One line: the rest is cut with an ellipsis.
    HashTaggableText oneLine(QStringLiteral("#a ") + QString(100, QLatin1Char('b')) + QStringLiteral(" #hidden"));
    // The text is 111 characters long, far more than 200 pixels hold, so the second tag falls into
    // the part that is cut off.
    oneLine.resize(200, oneLine.heightForWidth(200));
    EXPECT_EQ(oneLine.height(), oneLine.heightForWidth(200));
    EXPECT_EQ(oneLine.linkPosition(1), QPoint(-1, -1)); // not on the shown line
}

TEST(SwipeRules, Thresholds)
{
    using A = SwipeRules::Axis;
    using R = SwipeRules::Result;
    struct Case {
        A axis;
        QPointF d;
        qreal velocity;
        R result;
    };
    // The rows sit on both sides of each limit, and the limits themselves count as a swipe.
    // Vertical needs 30 of travel, at most 100 of sideways drift and a speed of 100; horizontal
    // needs 15, at most 50 and 150. So {15, 50} at 150 is Right, while 51 of drift or a speed of
    // 149 gives None. Negative values mean up or left, and the limits apply to their size.
    const Case cases[] = {
        {A::Vertical, {100, 30}, 100, R::Down},
        {A::Vertical, {101, 30}, 100, R::None},
        {A::Vertical, {0, 29}, 500, R::None},
        {A::Vertical, {0, -40}, -99, R::None},
        {A::Vertical, {0, -40}, -100, R::Up},
        {A::Horizontal, {15, 50}, 150, R::Right},
        {A::Horizontal, {15, 51}, 150, R::None},
        {A::Horizontal, {-14, 0}, -500, R::None},
        {A::Horizontal, {-40, 0}, -150, R::Left},
        {A::Horizontal, {40, 0}, 149, R::None},
        {A::None, {0, 0}, 0, R::None},
    };
    // The displacement is printed on failure because these rows have no names.
    for (const Case &c : cases)
        EXPECT_EQ(SwipeRules::judge(c.axis, c.d, c.velocity), c.result) << c.d.x() << "," << c.d.y();
}

TEST(ChoiceCheck, ReportsTheOppositeAndWaitsForItsOwner)
{
    // Both looks follow the same rule, so a click on a selected radio row also reports false.
    for (bool radio : {false, true}) {
        ChoiceCheck row(new QLabel("Option"), true, radio);
        row.resize(200, 30);
        QList<bool> heard;
        QObject::connect(&row, &ChoiceCheck::changed, [&](bool v) { heard << v; });
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 15)); // on the label
        EXPECT_EQ(heard, QList<bool>{false});
        EXPECT_TRUE(row.isSelected()); // until the owner sets it
        // Setting the state from outside must not emit changed: an extra entry would show up in
        // the list compared below.
        row.setSelected(false);
        // Without a position the click lands in the middle of the row. It now reports true, the
        // opposite of the state just set.
        QTest::mouseClick(&row, Qt::LeftButton);
        EXPECT_EQ(heard, (QList<bool>{false, true}));
    }
}

TEST(CardExpansion, HeaderTogglesOnlyWhenExpandable)
{
    struct Case {
        const char *name;
        // An empty optional is a case of its own and means expanded, unlike an explicit false.
        std::optional<bool> initially;
        bool expandable;
        bool afterClick;
    };
    const Case cases[] = {
        {"expanded by default, collapses", std::nullopt, true, false},
        {"starts collapsed, expands", false, true, true},
        {"not expandable, collapsed: never shows its body", false, false, false},
        {"not expandable, expanded: stays", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CardExpansion card(QString(), nullptr, new QLabel("body"), c.initially, c.expandable);
        card.resize(300, 200);
        // A child counts as visible only when its parents are shown, so the check on the body
        // needs the card on screen.
        card.show();
        EXPECT_EQ(card.isExpanded(), c.initially.value_or(true));
        // A card that cannot expand has no arrow at all, so arrow() is null there and callers must
        // check it.
        EXPECT_EQ(card.arrow() != nullptr, c.expandable);
        EXPECT_EQ(card.titleText(), ""); // no title, no header: an empty title
        // The header row exists even without a title or an arrow, and a click on it must leave a
        // fixed card unchanged.
        QTest::mouseClick(card.headerRow(), Qt::LeftButton);
        EXPECT_EQ(card.isExpanded(), c.afterClick);
        EXPECT_EQ(card.body()->isVisible(), c.afterClick);
    }
}

TEST(CardExpansion, ItsArrowTakesTheIconColourOfAThemeSwitchedTo)
{
    kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light")));
    CardExpansion card(QStringLiteral("Title"), nullptr, new QLabel("body"), std::nullopt, true);
    // The card is built under Light, so going to Dark first makes the first step a real change.
    // The same card is kept throughout: its arrow has to follow each switch without being rebuilt.
    for (const char *theme : {"Dark", "Light"}) {
        const kx::ThemeData &data = kx::AppTheme::getThemeData(QString::fromLatin1(theme));
        kx::AppTheme::apply(data);
        EXPECT_EQ(card.arrow()->color(), data.iconColor) << theme;
    }
    // The theme is shared by the whole process, so it is put back for the tests that follow.
    kx::AppTheme::reset();
}

TEST(BusyIndicators, DrawAndGoCleanly)
{
    // Blur 0: no circle, only the ring: the corners stay empty.
    QWidget holder;
    auto *flat = new LoadingView(30, 5, 0, &holder);
    QImage flatImg(flat->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before its transparency can be
    // tested.
    flatImg.fill(Qt::transparent);
    // Leaving out the window background flag means that what ends up opaque was painted by the
    // view itself. The default flags would fill the image and hide an empty spot.
    flat->render(&flatImg, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(flatImg.pixelColor(15, 1).alpha(), 0);
    auto *raised = new LoadingView(40, 10, 6, &holder);
    const QImage raisedImg = raised->grab().toImage();
    EXPECT_EQ(raisedImg.pixelColor(26, 8), QColor(Qt::white)); // inside the white circle

    DotsIndicator dots(20, Qt::gray, Qt::gray);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(dots.dotScale(i), 0.0);
        EXPECT_LE(dots.dotScale(i), 1.0);
    }
    // The dots jump one after the other; removing the spinner mid-cycle is clean.
    auto *jumping = new JumpingDotsSpinner;
    jumping->show();
    // The third dot is read right after the first one leaves the ground, while its own turn has
    // not come yet.
    QTRY_VERIFY(jumping->offset(0) > 0);
    EXPECT_EQ(jumping->offset(2), 0.0);
    QTRY_VERIFY(jumping->offset(1) > 0);
    delete jumping;
    // Running the event loop after the delete gives any leftover timer or animation callback the
    // chance to fire and show itself.
    QTest::qWait(50);
}

TEST_F(UiTest, RefreshWaitsForTheHostAndTakesKeysAndWheel)
{
    auto *list = new QListWidget;
    // A hundred rows are far taller than the 500 pixel wrapper, so the list really scrolls, and it
    // starts at its top.
    for (int i = 0; i < 100; ++i) list->addItem(QString::number(i));
    auto *wrapper = new RefreshLoading(list, false, Qt::AlignTop | Qt::AlignHCenter, navigator->currentPage());
    wrapper->resize(380, 500);
    wrapper->show();
    int refreshed = 0;
    QObject::connect(wrapper, &RefreshLoading::refreshRequested, [&] { ++refreshed; });

    window->activateWindow();
    // Keyboard focus takes effect only in an active window, which setFocus below relies on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Without a refresh action nothing asks for one.
    EXPECT_FALSE(wrapper->refreshButton()->isVisible());
    QTest::keyClick(list, Qt::Key_F5);
    EXPECT_EQ(refreshed, 0);

    wrapper->setRefreshable(true);
    EXPECT_TRUE(wrapper->refreshButton()->isVisible());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F5);
    // The request goes out once, and the wrapper then counts as busy until the host calls
    // finishRefresh. That call hides the indicator and lets the next request through.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(wrapper->pullIndicator()->isVisible());
    // While it runs, nothing starts another.
    click(wrapper->refreshButton());
    EXPECT_EQ(refreshed, 1);
    wrapper->finishRefresh();
    EXPECT_FALSE(wrapper->pullIndicator()->isVisible());
    click(wrapper->refreshButton());
    EXPECT_EQ(refreshed, 2);
    wrapper->finishRefresh();

    // Wheeling on past the top: two notches.
    auto wheelUp = [&] {
        // An angle delta of 120 is one notch of a common mouse wheel, and a positive value scrolls
        // up. The event goes to the viewport, which is where a scroll area receives its wheel
        // input.
        QWheelEvent e(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &e);
    };
    // One notch at the top asks for nothing; the second brings the sum to 240 and triggers the
    // refresh. The finishRefresh before this matters, since a running refresh would block the
    // request.
    wheelUp();
    EXPECT_EQ(refreshed, 2);
    wheelUp();
    EXPECT_EQ(refreshed, 3);
    wrapper->finishRefresh();
    wrapper->setLoading(true);
    for (const char *theme : {"Light", "Dark"}) {
        AppTheme::apply(AppTheme::getThemeData(theme));
        // Pending style and layout events are handled first, so that the picture shows the new
        // theme.
        QCoreApplication::processEvents();
        kxtest::screenshot(wrapper, QStringLiteral("refresh-loading"));
    }
    AppTheme::reset();
}

TEST_F(UiTest, OverlayStandsRightAlignedAndPointsAtTheAnchor)
{
    auto *page = navigator->currentPage();
    auto *anchorLabel = new QLabel(QStringLiteral("anchor"));
    auto *container = new OverlayContainer(anchorLabel, 300, 90, OverlayPosition::TOP, page);
    container->setGeometry(10, 400, 60, 30); // near the left edge
    container->show();
    int actions = 0;
    // The owner fills the panel through this signal. The panel arrives with a layout already set,
    // and the button is named so that it can be found again later.
    QObject::connect(container, &OverlayContainer::populate, [&](QWidget *panel) {
        auto *button = new QPushButton(QStringLiteral("React"), panel);
        button->setObjectName(QStringLiteral("kxPanelButton"));
        QObject::connect(button, &QPushButton::clicked, [&] { ++actions; });
        panel->layout()->addWidget(button);
    });
    EXPECT_EQ(toString(OverlayPosition::TOP), "OverlayPosition.TOP");

    QTest::mouseClick(container, Qt::LeftButton);
    ASSERT_TRUE(container->isOpen());
    Overlay *overlay = Overlay::of(window.get());
    // The container and the overlay have different parents, so the position is converted through
    // global coordinates before the two are compared.
    const QRect anchor(overlay->mapFromGlobal(container->mapToGlobal(QPoint(0, 0))), container->size());
    QWidget *panel = container->panel();
    // The panel keeps to the right edge of the overlay whatever the anchor's horizontal position;
    // only the pointer follows the anchor.
    EXPECT_EQ(panel->geometry().left(), overlay->width() - 300);
    EXPECT_EQ(panel->geometry().top(), anchor.top() - 90);
    // The pointer's tip is 11 right of the anchor's left edge and 7 below the panel.
    const OverlayGeometry g = OverlayGeometry::compute(anchor, overlay->width(), 300, 90, panel->height());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. For an anchor at
    // top 400 and a panel 50 high, the panel starts at 310, bottom() is 359 and the tip is at 367.
    EXPECT_EQ(g.pointerTip, QPoint(anchor.left() + 11, panel->geometry().bottom() + 1 + 7));
    EXPECT_EQ(container->pointer()->pos(), g.pointer);
    kxtest::screenshot(window.get(), QStringLiteral("overlay-container"));

    // The panel's own button acts and the panel stays.
    click(panel->findChild<QPushButton *>("kxPanelButton"));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(container->isOpen());
    // A click elsewhere closes it, the anchor included (it is covered).
    QTest::mouseClick(overlay->topBlockingLayer(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!container->isOpen());

    // Removing the anchor's screen closes an open pop-over.
    QTest::mouseClick(container, Qt::LeftButton);
    // Without an open panel there would be no layer, and the checks below would pass without
    // testing anything.
    ASSERT_TRUE(container->isOpen());
    // A QPointer turns null when its object is destroyed, so the end of the layer can be observed
    // without touching freed memory. The wait allows for a deletion that is deferred to the event
    // loop.
    QPointer<QWidget> layer = overlay->topBlockingLayer();
    delete container;
    QTRY_VERIFY(!layer);
    EXPECT_EQ(overlay->topBlockingLayer(), nullptr);
}
