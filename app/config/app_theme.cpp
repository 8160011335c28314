/*
 * Defines the light and dark themes and puts one of them on the whole application. A theme record
 * feeds two outputs, a palette and one long style sheet joined from a part per screen group, and
 * install sets both together with the dialog panel colour. The theme in force is kept as a bare
 * pointer; current reads it and falls back to Light when none is set. apply installs first and
 * then signals the change, so that icons coloured in code can repaint themselves. The rest serves
 * navigation icons and labels, the logo and round glyph faces.
 */
#include "config/app_theme.h"

#include "platform/dialogs.h"

#include "config/size_config.h"
#include "platform/asset_bundle.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QSvgRenderer>
#include <QSvgWidget>

namespace kx {

// The same blue is also written out in the sheets, as #009DDC and as rgba(0, 157, 220, 102) for
// scroll bar handles. A change here has to be repeated there.
const QColor AppTheme::primary{0x00, 0x9D, 0xDC};
// The sheets repeat this red as the literal #F0343E for error texts, so those texts do not follow
// a change of this constant.
const QColor AppTheme::errorColor{0xF0, 0x34, 0x3E};
// The last number is alpha from 0 to 255: 222 is about 87% black.
const QColor AppTheme::toggleActiveColor{0, 0, 0, 222};
const QColor AppTheme::bottomIconBackgroundSelected{0xD7, 0xF1, 0xFA};
// A tint, not a finished background: alpha 15 is about 6%. Code that needs an opaque colour blends
// it over the page with over, as chatBackground does.
const QColor AppTheme::chatScreenBackground{0x3B, 0x59, 0x98, 15};
const QColor AppTheme::slidableActionDisableColor{255, 255, 255, 77};
const QColor AppTheme::placeholderGrey{0x9E, 0x9E, 0x9E};
const QColor AppTheme::avatarDisc{0xEE, 0xEE, 0xEE};
const QColor AppTheme::progressTeal{0x00, 0x96, 0x88};

namespace {

// Leaves the dark flag and the dialog radius as ThemeData sets them. The sheet functions branch on
// that flag, not on the name, so a further theme has to set the flag to match its colours.
ThemeData buildLight()
{
    ThemeData t;
    t.name = QStringLiteral("Light");
    t.primaryColor = QColor(0, 0, 0, 222);
    t.schemePrimary = AppTheme::primary;
    t.error = AppTheme::errorColor;
    t.scaffoldBackground = Qt::white;
    t.dividerColor = QColor(0xE1, 0xE3, 0xE6);
    t.dialogBackground = QColor(0xEE, 0xEE, 0xEE);
    t.iconColor = QColor(0, 0, 0, 222);
    t.bottomBarBackground = QColor(0xF9, 0xF9, 0xF9);

    // Widgets without a matching style sheet rule take their colours from this palette, and rules
    // written with palette(window) read it as well.
    QPalette p;
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF9, 0xF9, 0xF9));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Highlight, AppTheme::primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, AppTheme::primary);
    p.setColor(QPalette::PlaceholderText, QColor(0x9E, 0x9E, 0x9E));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, Qt::black);
    const QColor grey(0x9E, 0x9E, 0x9E); // Material grey 500
    // Has to come after the calls above: setColor without a group writes the active, inactive and
    // disabled colours at once and would overwrite the grey again.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    t.palette = p;

    return t;
}

ThemeData buildDark()
{
    // The toolkit's stock dark look: no changes of the app's own.
    ThemeData t;
    t.name = QStringLiteral("Dark");
    t.dark = true;
    // The near-black of the bars, not an accent: text in this colour could hardly be read on the
    // #303030 page. Sheet code that uses primaryColor for text therefore tests the dark flag
    // first.
    t.primaryColor = QColor(0x21, 0x21, 0x21);
    // This teal accent appears in the palette below as highlight and link colour. The style sheets
    // use AppTheme::primary for accents in both themes.
    t.schemePrimary = QColor(0x64, 0xFF, 0xDA);
    t.error = QColor(0xCF, 0x66, 0x79);
    t.scaffoldBackground = QColor(0x30, 0x30, 0x30);
    t.dividerColor = QColor(255, 255, 255, 31);
    t.dialogBackground = QColor(0x42, 0x42, 0x42);
    t.iconColor = Qt::white;
    t.bottomBarBackground = QColor(0x42, 0x42, 0x42);

    QPalette p;
    p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::AlternateBase, QColor(0x38, 0x38, 0x38));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x64, 0xFF, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(0x64, 0xFF, 0xDA));
    // White at alpha 153 is 60% and at 97, used below for disabled text, 38%. Being see-through,
    // the shades adapt to whichever grey lies behind them.
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 153));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(255, 255, 255, 97));
    t.palette = p;
    return t;
}

// A round white button face with a thin black border and one glyph.
class CircleIcon : public QWidget {
public:
    CircleIcon(const IconData &icon, int glyphSize, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_glyph(glyphSize)
    {
        // A fixed square, so that the ellipse drawn into the widget's rectangle comes out as a
        // circle and layouts cannot stretch it.
        setFixedSize(SizeConfig::icon, SizeConfig::icon);
    }

protected:
    // Draws from fixed colours only and reads nothing of the current theme, so the face looks the
    // same in light and dark and needs no link to themeChanged.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 0.5));
        p.setBrush(Qt::white);
        // The half-pixel inset keeps the outline inside the widget. At a width of 24 the circle
        // runs from 0.5 to 23.5, and the 0.5 wide pen reaches out to 0.25, so no edge is cut off.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The font has to be the icon's own family, since a code point stands for a certain glyph
        // only within its icon font.
        p.setFont(IconFont::font(m_icon.family, m_glyph));
        p.setPen(AppTheme::primary);
        p.drawText(rect(), Qt::AlignCenter, IconFont::text(m_icon));
    }

private:
    IconData m_icon;
    int m_glyph;
};

} // namespace

// Only the exact text "Dark" selects the dark theme. Any other name, such as "dark", an unknown
// one or an empty text, gives Light, and callers in this code pass an empty text to get that
// default.
const ThemeData &AppTheme::getThemeData(const QString &name)
{
    // Both records are built on the first call and live until the program ends. The installed
    // theme is remembered by address, and that relies on this lifetime.
    static const ThemeData light = buildLight();
    static const ThemeData dark = buildDark();
    return name == QLatin1String("Dark") ? dark : light;
}

namespace {
// Writes a colour for a style sheet with its alpha as 0 to 255: QColor(0, 0, 0, 222) becomes
// "rgba(0, 0, 0, 222)". QColor::name() would drop the alpha, so it is used only for opaque
// colours.
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Returns a reference to the pointer itself, so that install can assign through the call. The
// pointer owns nothing; null means that no theme of the app is in force.
const ThemeData *&applied()
{
    static const ThemeData *theme = nullptr;
    return theme;
}
} // namespace

// The one place the application's palette and sheet are set; none: the
// toolkit's own.
static bool s_installing = false;

// Takes null to go back to the toolkit's look: the style's standard palette, an empty sheet and
// the light theme's panel colour. Needs a living QApplication and belongs on the GUI thread, as
// the palette and the sheet are application-wide.
static void install(const ThemeData *theme)
{
    // Set before anything else, because changing the palette and the sheet sends change events to
    // widgets, and a handler that asks for current() must already get the new theme.
    applied() = theme;
    // Remembers whether this is the outermost call. If a change handler installs a theme again,
    // the inner call finds the flag set and leaves it so; only the outer call clears it, once its
    // own work is done.
    const bool outer = !s_installing;
    s_installing = true;
    QApplication::setPalette(theme ? theme->palette : QApplication::style()->standardPalette());
    // Set apart from the palette and the sheet because the dialog layer keeps a panel colour of
    // its own.
    DialogLayer::setPanelColor(theme ? theme->dialogBackground : AppTheme::getThemeData(QString()).dialogBackground);
    // Replaces the whole application sheet. Rules set here by other code would be lost, so
    // additions belong in AppTheme::styleSheet.
    qApp->setStyleSheet(theme ? AppTheme::styleSheet(*theme) : QString());
    if (outer) s_installing = false;
}

// True while install swaps the palette and the sheet, so a change-event handler can tell a theme
// switch from other changes. After an outermost apply, slots of themeChanged already see false, as
// the signal is sent once install has returned.
bool AppTheme::isInstalling() { return s_installing; }

namespace {

// The frame, app bars, side menu and log page.
QString shellSheet(const ThemeData &theme)
{
    // Bars and menus are plain white in the light theme and take the dialog grey in the dark one.
    // The same choice recurs in most of the sheet functions below.
    const QString panel = rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white));
    const QString text = rgba(theme.dark ? QColor(255, 255, 255, 222) : QColor(0, 0, 0, 222));
    const QString active = AppTheme::primary.name();
    // QString::arg fills the lowest marker still left, so the calls have to follow marker numbers
    // and not places in the text: here panel, divider, heading size, caption title size, text,
    // active colour, caption size, label size, badge size. A new marker in the middle shifts each
    // later argument. The [active="true"] rules win over the plain ones by being more specific,
    // but Qt does not restyle a widget by itself when such a property changes; the code that sets
    // it has to polish the widget again.
    return QStringLiteral("#kxAppBar, #kxAppBarSub { background: %1; border-bottom: 1px solid %2; }"
                          "#kxAppBarTitle { font-size: %3pt; font-weight: 500; }"
                          "#kxAppBarSubTitle { font-size: %4pt; }"
                          "#kxSideMenu { background: %1; }"
                          "#kxSideMenuDivider { background: #E1E3E6; }"
                          "#kxDrawerName, #kxDrawerId, #kxDrawerDescription { color: %5; }"
                          "#kxDrawerName[active=\"true\"], #kxDrawerId[active=\"true\"],"
                          " #kxDrawerDescription[active=\"true\"] { color: %6; }"
                          "#kxDrawerName { font-size: %4pt; font-weight: 500; }"
                          "#kxDrawerDescription { font-size: %7pt; }"
                          "#kxNavigationLabel { font-size: %8px; }"
                          "#kxDrawerHeading { font-size: %4pt; font-weight: 700; }"
                          "#kxDrawerList, #kxDrawerListBody { background: transparent; }"
                          "#kxNavigationBadge { background: %6; color: white; border-radius: 8px; padding: 0 4px;"
                          " font-size: %9px; }"
                          "#kxAccountSwitcher, #kxAccountLoading, #kxDrawerScrim { background: rgba(0, 0, 0, 138); }"
                          "#kxAccountPill { background: white; border-radius: 24px; }"
                          "#kxBottomBar { background: %1; border-top: 1px solid %2; }"
                          "#kxBottomBarPill[marked=\"true\"] { background: #D7F1FA; border-radius: 16px; }"
                          "#kxBottomBarLabel { font-size: %8px; color: %5; }"
                          "#kxBottomBarLabel[marked=\"true\"] { font-weight: 700; }"
                          "#kxLogDelete { background: rgba(158, 158, 158, 51); border-radius: 8px; padding: 4px; }")
        .arg(panel, rgba(theme.dividerColor))
        .arg(SizeConfig::fontHeading)
        .arg(SizeConfig::kCaptionTitleFont)
        .arg(text, active)
        .arg(SizeConfig::fontCaption)
        .arg(SizeConfig::kCaptionFont)
        .arg(SizeConfig::badgeFont);
}

// The chat's multi-select bar, in the theme's bottom navigation colour.
QString selectBarSheet(const ThemeData &theme)
{
    // Both values go into one arg call, which fills %1 and %2 in a single pass.
    return QStringLiteral("#kxMessageSelectBar { background: %1; border-top: 1px solid %2; }")
        .arg(rgba(theme.bottomBarBackground), rgba(theme.dividerColor));
}

// The tile board header's bar: see-through over the board, the bar's own
// colour once the board has scrolled away under it.
QString tileHeaderSheet(const ThemeData &theme)
{
    const QString panel = rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white));
    // The bar's look hangs on the property kxCollapsed: absent or not "true", the board shows
    // through. The collapsed rule has one attribute more and therefore wins.
    return QStringLiteral("#kxTileHeaderBar { background: transparent; }"
                          "#kxTileHeaderBar[kxCollapsed=\"true\"] { background: %1; border-bottom: 1px solid %2; }")
        .arg(panel, rgba(theme.dividerColor));
}

// The profile's person block and bar, and the tile page's header on its grey ground.
QString profileSheet(const ThemeData &theme)
{
    const QString panel = rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white));
    // In the dark theme the ground is white at alpha 20, about 8%, a slightly lighter shade of the
    // page; the light theme has a solid grey.
    const QString ground = rgba(theme.dark ? QColor(255, 255, 255, 20) : QColor(0xEE, 0xEE, 0xEE));
    // The header takes palette(window), the colour install has put into the palette: white in
    // light, #303030 in dark. Both the collapsed bar and the tile page's header use %2 for their
    // lower line.
    return QStringLiteral("#kxProfileBar { background: transparent; }"
                          "#kxProfileBar[kxCollapsed=\"true\"] { background: %1; border-bottom: 1px solid %2; }"
                          "#kxProfileInfo, #kxProfilePersons { background: transparent; }"
                          "#kxProfileHeader { background: palette(window); }"
                          "#kxProfileName { font-weight: 700; font-size: %4pt; }"
                          "#kxProfileId { font-size: %5pt; }"
                          "QToolButton#kxProfileDomain { color: %3; border: none; }"
                          "QToolButton#kxProfileFeeds { border: none; }"
                          "#kxTileDetailHeader { background: %6; border-bottom: 1px solid %2; }"
                          "#kxTileDetailBar { background: transparent; }"
                          "#kxTileDetailGone { font-size: %4pt; padding: %7px; }")
        .arg(panel, rgba(theme.dividerColor), AppTheme::primary.name())
        .arg(SizeConfig::fontHeading)
        .arg(SizeConfig::fontCaption)
        .arg(ground)
        .arg(SizeConfig::gapWide);
}

// The account settings, the account switch and their forms.
QString settingsSheet(const ThemeData &theme)
{
    using S = SizeConfig;
    const QString text = rgba(theme.dark ? QColor(255, 255, 255, 222) : QColor(0, 0, 0, 222));
    // At alpha 97, about 38%, this marks the languages that are not chosen; the one with kxCurrent
    // set gets the primary blue instead.
    const QString faint = rgba(theme.dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 97));
    const QString form = rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white));
    // Arguments in order: body size, text, divider, two gaps, faint, primary, form ground, and
    // last half of iconLarge, the radius that turns a button iconLarge wide into a circle.
    // kxDescription switches a row's value from bold to italic.
    return QStringLiteral("#kxSettingRowTitle, #kxLiveLocationSwitch QLabel { font-size: %1pt; }"
                          "#kxLiveLocationNote { font-style: italic; }"
                          "#kxSettingRowValue { color: %2; font-weight: 700; }"
                          "#kxSettingRowValue[kxDescription=\"true\"] { font-weight: 400; font-style: italic; }"
                          "#kxSettingDivider { background: %3; }"
                          "QPushButton#kxLanguageChoice { text-align: left; border: none; padding: %4px %5px;"
                          " color: %6; font-size: %1pt; }"
                          "QPushButton#kxLanguageChoice[kxCurrent=\"true\"] { color: %7; }"
                          "#kxSettingPhoneError, #kxFieldError, #kxSwitchAccountError { color: #F0343E; }"
                          "#kxSettingPhoneCodeStep, #kxAddBusinessForm { background: %8; }"
                          "#kxSwitchAccountKind { color: %7; }"
                          "#kxSwitchAccountAvatars, #kxSwitchAccountAvatarList { background: transparent; }"
                          "QToolButton#kxSwitchAccountOverlayAdd { background: %7; border-radius: %9px; }")
        .arg(S::fontBody)
        .arg(text, rgba(theme.dividerColor))
        .arg(S::gapMedium)
        .arg(S::gapLarge)
        .arg(faint, AppTheme::primary.name(), form)
        .arg(S::iconLarge / 2);
}

// Message content: quotes, forwards, link texts, preview cards, viewers.
QString contentSheet(const ThemeData &theme)
{
    // A faint veil over whatever lies behind: black at alpha 10 is about 4%, white at 20 about 8%.
    // Preview cards thus stand out a little on any ground.
    const QString card = rgba(theme.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10));
    const QString secondary = rgba(theme.dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138));
    // Link labels are chosen by the property kxContent and not by object name, so any number of
    // labels can share the rule. The video parts are black with white text in both themes.
    return QStringLiteral("#kxQuoteIcon { color: #9E9E9E; }"
                          "#kxQuotedSender { font-weight: 700; }"
                          "#kxForwardFrom { color: %3; }"
                          "#kxForwardDivider { color: %4; }"
                          "QLabel[kxContent=\"link\"], #kxLinkPreviewLink { color: %1; text-decoration: underline; }"
                          "#kxLinkPreviewCard { background: %2; border-radius: %5px; }"
                          "#kxLinkPreviewTitle { font-weight: 700; }"
                          "#kxLinkPreviewDescription { color: %3; font-size: %6pt; }"
                          "#kxVideoPlayer, #kxVideoSurface { background: black; }"
                          "#kxVideoTitle, #kxVideoError { color: white; }"
                          "#kxPdfError { color: %3; }")
        .arg(AppTheme::primary.name(), card, secondary, rgba(theme.dividerColor))
        .arg(SizeConfig::kCardRadius)
        .arg(SizeConfig::fontCaption);
}

// The live web box: a light card with its optional thin border, the grey
// italic access prompt, the large open button (the light theme's round
// buttons need a radius the smaller copy button can take; as icons in a
// small box they are small circles), and the dialog after a copy.
QString liveWebSheet(const ThemeData &theme)
{
    const QString card = rgba(theme.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10));
    // The arg calls bind to the first literal before the + joins the second one, so the added
    // light-theme rules must hold no markers. The dark theme adds nothing there because it has no
    // general QPushButton rule whose radius and padding would need correcting. As those added
    // rules name the object, they win over that general rule wherever they stand in the sheet.
    return QStringLiteral("#kxLiveWebFrame { background: %5; border-radius: %6px; }"
                          "#kxLiveWebFrame[kxBorder=\"true\"] { border: 1px solid rgba(0, 0, 0, 97); }"
                          "#kxLiveWebRequest { color: #9E9E9E; font-style: italic; padding: %1px; }"
                          "QPushButton#kxLiveWebOpen { font-size: %2px; }"
                          "#kxLiveWebAlert { background: %3; }"
                          "#kxLiveWebAlertTitle { font-size: %4pt; font-weight: 600; }")
               .arg(SizeConfig::gapPage)
               .arg(SizeConfig::fontTitle)
               .arg(rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white)))
               .arg(SizeConfig::fontHeading)
               .arg(card)
               .arg(SizeConfig::kCardRadius)
           + (theme.dark ? QString()
                         : QStringLiteral("QPushButton#kxLiveWebCopy { border-radius: 15px; }"
                                          "QPushButton#kxLiveWebOpen[kxCompact=\"true\"],"
                                          " QPushButton#kxLiveWebCopy[kxCompact=\"true\"]"
                                          " { padding: 6px; border-radius: 16px; }"));
}

// The light grey of chips, buttons and boxes; a light shade of the page in
// the dark theme.
QString greyFill(const ThemeData &theme)
{
    // The dark shade is white at alpha 31, about 12%, so it lightens the ground behind it; the
    // light one is a solid #EEEEEE. The result is finished rgba text and goes straight into an arg
    // call.
    return rgba(theme.dark ? QColor(255, 255, 255, 31) : QColor(0xEE, 0xEE, 0xEE));
}

// Contact, object and conversation messages: row dividers, the public id
// under a contact, and the contact and location questions' chips.
constexpr int kPeopleMessageChipFont = 13; // points
// Divider lines are drawn as the top border of an otherwise empty frame, with a margin that keeps
// them off the row above. The conversation divider is a filled background instead and keeps one
// grey in both themes.
QString peopleMessageSheet(const ThemeData &theme)
{
    const QString secondary = rgba(theme.dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138));
    const QString chip = greyFill(theme);
    return QStringLiteral("#kxMessageRowDivider, #kxObjectsMessageDivider { border: none; background: transparent; }"
                          "#kxMessageRowDivider { border-top: 1px solid %1; margin-top: 1px; }"
                          "#kxObjectsMessageDivider { border-top: 1px solid %1; margin-top: 8px; }"
                          "#kxConversationsMessageDivider { border: none; background: rgba(158, 158, 158, 102); }"
                          "#kxContactSubtitle { color: %2; }"
                          "QToolButton#kxMessageQuestionChip { background: %3; color: %4; border: none;"
                          " border-radius: %5px; padding: %6px %7px; font-size: %8pt; }")
        .arg(rgba(theme.dividerColor), secondary, chip, AppTheme::primary.name())
        .arg(SizeConfig::kChipRadius)
        .arg(SizeConfig::gapSmall)
        .arg(SizeConfig::gapMedium)
        .arg(kPeopleMessageChipFont);
}

// Form fields: picker chips and buttons on light grey, answers, previews.
constexpr int kFormFieldFont = 13; // chips and choice rows, points
// Marker %8, the grey fill, stands early in the text but is the last argument, since filling goes
// by number. The preview ground is the page with the chat tint already mixed in; over gets the
// tint's alpha as a separate argument because it ignores the alpha inside the colour.
QString formFieldSheet(const ThemeData &theme)
{
    return QStringLiteral("#kxFormFieldTitle { font-weight: 600; }"
                          "#kxFormFieldError { color: #F0343E; font-size: %1pt; }"
                          "QToolButton#kxFormChip { background: %8; color: %2; border: none; border-radius: %3px;"
                          " padding: %4px %5px; font-size: %6pt; }"
                          "QPushButton#kxFormButton { background: %8; color: %2; border: none; border-radius: 20px;"
                          " padding: %4px %5px; }"
                          "#kxFormChoiceText { font-size: %6pt; }"
                          "#kxFormPreview { background: %7; }"
                          "#kxFormRowDivider { color: #9E9E9E; }"
                          "#kxFormFilesAddText { color: %2; }")
        .arg(SizeConfig::fontCaption)
        .arg(AppTheme::primary.name())
        .arg(SizeConfig::kChipRadius)
        .arg(SizeConfig::gapSmall)
        .arg(SizeConfig::gapMedium)
        .arg(kFormFieldFont)
        .arg(rgba(AppTheme::over(theme.scaffoldBackground, AppTheme::chatScreenBackground,
                                 AppTheme::chatScreenBackground.alphaF())),
             greyFill(theme));
}

// The fill-in view's submit button and PIN dialog, the form builder's pages,
// the field editor and the response action cards.
QString formBuilderSheet(const ThemeData &theme)
{
    const QString page = rgba(theme.scaffoldBackground);
    const QString secondary = rgba(theme.dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138));
    const QString submit = greyFill(theme);
    // The PIN status is red by default and turns green only while the property processing is
    // "true". Marker %5 serves twice, as points for row values and as pixels for the template
    // time, so changing that size moves both. The page colour and the button's fill come last, as
    // %8 and %9.
    return QStringLiteral("QPushButton#kxFormSubmit { background: %9; color: %1; border: none; border-radius: 20px;"
                          " padding: %2px %3px; }"
                          "#kxFormPinStatus { color: #F0343E; }"
                          "#kxFormPinStatus[processing=\"true\"] { color: #61BB46; }"
                          "#kxFormAnswerText, #kxBuilderCardTitle, #kxResponseTitle, #kxResponseReceiverLabel,"
                          " #kxBuilderPreviewTitle { font-weight: 700; }"
                          "#kxBuilderRowValue, #kxFieldConfigHeading { color: %4; font-size: %5pt; }"
                          "#kxFormTemplateTime { color: %4; font-size: %5px; }"
                          "#kxBuilderDivider, #kxResponseDivider, #kxFormDivider { color: %6; }"
                          "#kxFormPickerError { color: #F0343E; }"
                          "#kxResponseCard { border: 1px solid %6; border-radius: %7px; }"
                          "#kxFormContainerConfig, #kxFormItemsSelection, #kxFormPicker { background: %8; }"
                          "#kxBuilderList { background: transparent; }")
        .arg(AppTheme::primary.name())
        .arg(SizeConfig::gapSmall)
        .arg(SizeConfig::gapWide)
        .arg(secondary)
        .arg(SizeConfig::fontCaption)
        .arg(rgba(theme.dividerColor))
        .arg(SizeConfig::kCardRadius)
        .arg(page, submit);
}

// The tile editor: its banner cards, the marked one in the primary colour.
QString tileEditSheet(const ThemeData &theme)
{
    // The marked card changes only the colour of its border and keeps the width of 1px, so its
    // content does not shift when the selection moves.
    return QStringLiteral("#kxTileBannerCard { border: 1px solid %1; border-radius: %2px; background: %3; }"
                          "#kxTileBannerCard[selected=\"true\"] { border: 1px solid %4; }"
                          "#kxTileBannerCardTitle, #kxTileEditActionLabel { font-size: %5pt; font-weight: 500; }"
                          "#kxTileBannerDivider { color: %1; }"
                          "QLabel[kxBannerError=\"true\"] { color: #F0343E; }"
                          "#kxTileEditPage, #kxTileEditScroll { background: transparent; }")
        .arg(theme.dark ? QStringLiteral("#5F6368") : QStringLiteral("#D6D6D6"))
        .arg(SizeConfig::kCardRadius)
        .arg(rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white)))
        .arg(AppTheme::primary.name())
        .arg(SizeConfig::fontHeading);
}

// Structured-message editors: the view-type chooser's page and cards, the
// channel card's boxes, the calendar header.
QString structuredSheet(const ThemeData &theme)
{
    // A chosen view-type card gets a border of 2px against 1px for the others. The last-message
    // box stays white in both themes, which is why its labels are set to black instead of
    // following the theme's text colour.
    return QStringLiteral("#kxViewTypePicker { background: %8; }"
                          "#kxViewTypeCard { background: %1; border: 1px solid %9; border-radius: %2px; }"
                          "#kxViewTypeCard[selected=\"true\"] { border: 2px solid %3; }"
                          "#kxViewTypeCardTitle { font-weight: 600; }"
                          "#kxChannelLastMessage { background: white; border: 1px solid #BDBDBD;"
                          " border-radius: %4px; }"
                          "#kxChannelLastMessage QLabel { color: black; }"
                          "#kxChannelOpenBox { background: %5; border-radius: %4px; }"
                          "#kxChannelName { font-weight: 600; }"
                          "#kxCalendarTitle { font-size: %6pt; font-weight: 600; }"
                          "#kxAppointmentValue { color: %7; }")
        .arg(rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white)))
        .arg(SizeConfig::gapSmall)
        .arg(AppTheme::primary.name())
        .arg(SizeConfig::kCardRadius)
        .arg(greyFill(theme))
        .arg(SizeConfig::fontHeading)
        .arg(rgba(theme.dark ? QColor(255, 255, 255, 178) : QColor(0, 0, 0, 138)), rgba(theme.scaffoldBackground),
             rgba(theme.dividerColor));
}

// The appointment card and its detail page.
QString appointmentMessageSheet(const ThemeData &theme)
{
    // The primary colour is passed twice, for %1 and again for %6, because the arguments go in
    // marker order. The sub title rule is limited to bars inside kxAppointmentDetail: it makes
    // them bold there, while their size still comes from the general app bar rule.
    return QStringLiteral("#kxAppointmentTitle { font-weight: 500; }"
                          "#kxAppointmentViewDetails { border: 1px solid %1; border-radius: %2px; padding: %3px %4px; }"
                          "#kxAppointmentDetailTitle { font-size: %5px; font-weight: 700; }"
                          "#kxAppointmentDetail #kxAppBarSubTitle { font-weight: 700; }"
                          "#kxAppointmentDetailLabel, #kxAppointmentDetailTime, #kxAppointmentDetailAddress"
                          " { font-size: %8px; }"
                          "#kxAppointmentDetailText, #kxAppointmentDetailLink { font-size: %5px; }"
                          "#kxAppointmentDetailLink { color: %6; }"
                          "#kxAppointmentDetailScroll, #kxAppointmentDetailBody { background: %7; }")
        .arg(AppTheme::primary.name())
        .arg(SizeConfig::kCardRadius)
        .arg(SizeConfig::gapTiny)
        .arg(SizeConfig::gapSmall)
        .arg(SizeConfig::fontHeading)
        .arg(AppTheme::primary.name())
        .arg(rgba(theme.scaffoldBackground))
        .arg(SizeConfig::fontBody);
}

// Questions in chats: choice labels, send buttons, the dropdown's underline and the pickers' chips.
QString choiceQuestionSheet(const ThemeData &theme)
{
    // The dark theme's primary colour is its bar's: text in it would not read on the page.
    const QString primaryText = rgba(theme.dark ? QColor(255, 255, 255, 222) : theme.primaryColor);
    // Alpha 138 is about 54%: the softer colour of labels that are not ticked, next to the
    // stronger one for ticked labels.
    const QString secondary = rgba(theme.dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138));
    // Two radii are in play. A send button with many="true" and a plain picker chip take one and a
    // half gapTiny, while a plain send button and a pill chip take gapMedium. With a gapTiny of 4
    // the first would be 4 + 4 / 2 = 6. The same value also serves as the upper and lower padding,
    // so a change alters height and corners together.
    return QStringLiteral("#kxChoiceLabel { color: %2; }"
                          "#kxChoiceLabel[ticked=\"true\"] { color: %1; }"
                          "#kxChoiceSend { background: rgba(158, 158, 158, 77); border: none; border-radius: %4px;"
                          " padding: %5px %6px; color: %3; }"
                          "#kxChoiceSend[many=\"true\"] { color: %1; border-radius: %5px; }"
                          "#kxChoiceDropdown { border: none; border-bottom: 1px solid %1; background: transparent;"
                          " font-size: %7px; }"
                          "#kxPickerChip { background: rgba(158, 158, 158, 77); border: none; border-radius: %5px;"
                          " padding: %5px %6px; color: %1; font-size: %7px; }"
                          "#kxPickerChip[pill=\"true\"] { border-radius: %4px; color: %3; }"
                          "#kxAppointmentMakerTitle { font-weight: 500; }")
        .arg(primaryText, secondary, AppTheme::primary.name())
        // Half the button's height: a larger radius is not drawn at all.
        .arg(SizeConfig::gapMedium)
        .arg(SizeConfig::gapTiny + SizeConfig::gapTiny / 2)
        .arg(SizeConfig::gapLarge)
        .arg(SizeConfig::fontCaption);
}

// Forms in chats: the submitted answer's block with its line down the left edge.
QString formMessageSheet(const ThemeData &theme)
{
    // Used both as the block's left border and as the divider's fill, so the two lines always
    // match.
    const QString line = rgba(theme.dark ? QColor(255, 255, 255, 61) : QColor(0xE0, 0xE0, 0xE0));
    const QString unselected = rgba(theme.dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138));
    // The error text takes the theme's own error colour, #F0343E in light and #CF6679 in dark,
    // unlike the rules in other sheets that write the red out.
    return QStringLiteral("#kxFormSubmitterBlock { border: none; border-left: 1px solid %1; }"
                          "#kxFormSubmitterDivider { border: none; background: %1; }"
                          "#kxFormSubmitterAnswerIcon, #kxFormSubmitterReferenceIcon { color: %2; }"
                          "#kxFormReplyTitle { font-weight: 500; }"
                          "#kxFormAnswerError { color: %3; }")
        .arg(line, unselected, rgba(theme.error));
}

// Questions and forms hosted in chat rows sit on the light bubbles of either
// theme: their labels, chips and lines take the light theme's colours there.
QString onBubbleQuestionSheet()
{
    // Asks for the light theme by name, whatever theme is in force, so this text is the same for
    // both.
    const QString primaryText = rgba(AppTheme::getThemeData(QStringLiteral("Light")).primaryColor);
    const QString secondary = rgba(QColor(0, 0, 0, 138));
    const QString line = rgba(QColor(0xE0, 0xE0, 0xE0));
    // These rules beat the plain ones by being more specific, not by their place in the sheet: the
    // ancestor with kxOnBubble adds a type and an attribute. For the same reason they even beat
    // the plain [ticked="true"] and [many="true"] rules, so both states are repeated here; without
    // that a ticked label on a bubble would look unticked. The solid #EEEEEE replaces the dark
    // theme's see-through white, which would hardly show on a light bubble. The property has to
    // sit on an ancestor of the widget, not on the widget itself.
    return QStringLiteral(
               "QWidget[kxOnBubble=\"true\"] #kxChoiceLabel { color: %2; }"
               "QWidget[kxOnBubble=\"true\"] #kxChoiceLabel[ticked=\"true\"] { color: %1; }"
               "QWidget[kxOnBubble=\"true\"] #kxChoiceSend[many=\"true\"] { color: %1; }"
               "QWidget[kxOnBubble=\"true\"] #kxChoiceDropdown { color: black; }"
               "QWidget[kxOnBubble=\"true\"] #kxPickerChip { color: %1; }"
               "QWidget[kxOnBubble=\"true\"] QPushButton#kxFormSubmit,"
               " QWidget[kxOnBubble=\"true\"] QPushButton#kxFormButton,"
               " QWidget[kxOnBubble=\"true\"] QToolButton#kxFormChip { background: #EEEEEE; }"
               "QWidget[kxOnBubble=\"true\"] #kxFormSubmitterBlock { border: none; border-left: 1px solid %3; }"
               "QWidget[kxOnBubble=\"true\"] #kxFormSubmitterDivider { border: none; background: %3; }"
               "QWidget[kxOnBubble=\"true\"] QPlainTextEdit#kxFormTextInput { background: white; color: black;"
               " border: 1px solid #9E9E9E; }"
               "QWidget[kxOnBubble=\"true\"] #kxFormSubmitterAnswerIcon,"
               " QWidget[kxOnBubble=\"true\"] #kxFormSubmitterReferenceIcon { color: %2; }")
        .arg(primaryText, secondary, line);
}

// The message composer, its strip of pending items and the attachment sheet.
QString composerSheet(const ThemeData &theme)
{
    const QString panel = rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white));
    const QString secondary = rgba(theme.dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138));
    // The grey of placeholder marks at alpha 102, 40%; as a border it shows on white and on the
    // dark panel alike.
    const QString grey = rgba(QColor(0x9E, 0x9E, 0x9E, 102));
    // Markers run up to %13. QString::arg reads two digits as one number, so %12 is the twelfth
    // marker and not %1 followed by a 2; for that reason no digit may directly follow a marker in
    // the text. Halved sizes such as iconSmall / 2 are radii that make a square of that size
    // round.
    return QStringLiteral(
               "#kxComposer { background: %1; }"
               "#kxComposerField { border: none; background: transparent; }"
               "#kxPreviewingFiles { border-bottom: 1px solid %3; }"
               "#kxPreviewScroll, #kxPreviewRow { background: transparent; }"
               "#kxPreviewTile { background: %1; border: 1px solid %3; }"
               "#kxPreviewAdd { background: %1; border: 1px solid %3; }"
               "#kxPreviewName { font-size: %5px; }"
               "#kxPreviewSize { color: %2; font-size: %5px; }"
               "#kxPreviewRemove { background: rgba(0, 0, 0, 138); border: none; border-radius: %6px; }"
               "#kxPreviewScroll QScrollBar:horizontal { height: %7px; }"
               "#kxAttachmentSheet { background: %1; border-top-left-radius: %12px; border-top-right-radius: %12px; }"
               "#kxSheetBody, #kxSheetScroll, #kxSheetFrame { background: transparent; }"
               "#kxSheetTitle { font-size: %4px; font-weight: 500; }"
               "#kxSheetRowTitle, #kxComposerField { font-size: %13px; }"
               "#kxSheetDivider { background: %8; }"
               "#kxSheetIcon { background: white; border: 1px solid %3; border-radius: %9px; }"
               "#kxSheetRowSubtitle { color: %2; font-size: %5px; }"
               "#kxSheetScroll QScrollBar:vertical { width: %10px; }"
               "#kxSheetScroll QScrollBar::handle:vertical { border-radius: %11px; }")
        .arg(panel, secondary, grey)
        .arg(SizeConfig::fontTitle)
        .arg(SizeConfig::fontCaption)
        .arg(SizeConfig::iconSmall / 2)
        .arg(SizeConfig::gapTiny)
        .arg(rgba(theme.dividerColor))
        .arg(SizeConfig::iconTarget / 2)
        .arg(SizeConfig::gapSmall)
        .arg(SizeConfig::gapTiny)
        .arg(SizeConfig::sheetRadius)
        .arg(SizeConfig::fontBody);
}

} // namespace

// Builds the complete sheet anew on each call, with nothing kept between calls. The general
// control rules come first, then the shared ones, then one part per screen group. Between rules of
// equal weight the later one wins, so a part may refine what stands above it; a rule with an
// object name beats a plain type rule in any order.
QString AppTheme::styleSheet(const ThemeData &theme)
{
    using S = SizeConfig;
    const QString page = rgba(theme.scaffoldBackground);
    const QString panel = rgba(theme.dark ? theme.dialogBackground : QColor(Qt::white));
    const QString text = rgba(theme.dark ? QColor(Qt::white) : QColor(Qt::black));
    // Used for captions, hints and empty-list texts: black or white at 54%, so it follows the
    // ground behind it.
    const QString secondary = rgba(theme.dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138));
    // The light theme restyles the stock controls; the dark one keeps the
    // toolkit's own dark look and only adds what the screens share.
    const QString controls =
        theme.dark
            ? QString()
            : QStringLiteral("QPushButton { background: #69A541; color: #F5F2F2; border: none; border-radius: 20px; "
                             "padding: 8px 20px; }"
                             "QPushButton:disabled { color: black; }"
                             "QPushButton[flat=\"true\"] { background: transparent; color: #009DDC; border-radius: "
                             "4px; padding: 6px 8px; }"
                             "QLineEdit { border: none; border-bottom: 1px solid black; border-top-left-radius: 4px;"
                             " border-top-right-radius: 4px; background: transparent; padding: 4px 0; }"
                             "QLineEdit[error=\"true\"] { border-bottom-color: #F0343E; }"
                             "QTabBar::tab { color: black; font-weight: 400; border-bottom: 1px solid transparent; "
                             "padding: 8px 12px; }"
                             "QTabBar::tab:selected { font-weight: 700; border-bottom: 1px solid black; }"
                             "QScrollBar::handle { background: rgba(0, 157, 220, 102); border-radius: 3px; }"
                             "QMenu { background: white; }");
    // Appended in place: a chain of + copies everything before each part again.
    QString sheet = controls;
    // The longest marker list, %1 to %21. Title colour and text colour share one arg call as %9
    // and %10, and %17, gapTiny, serves as padding and as the outlined button's radius. The
    // updater title uses the theme's primary colour only in light, since the dark one is the
    // colour of the bars. Chat bars and labels on bubbles have fixed black text here, independent
    // of the theme.
    sheet += QStringLiteral(
                 // Every screen (and the error page) paints the theme's page colour.
                 "QWidget[kxScreen=\"true\"] { background: %1; }"
                 // Text buttons of dialogs: the app's blue on nothing.
                 "QPushButton[kxStyle=\"text\"] { background: transparent; color: %3; border: none;"
                 " padding: %4px %5px; font-weight: 500; }"
                 "#kxPlaceholderRoute { font-size: %6pt; }"
                 "#kxPlaceholderScreenName { font-size: %7pt; }"
                 "#kxUpdaterDialog { background: rgba(0, 0, 0, 138); }"
                 "#kxUpdaterPanel { background: %2; border-radius: %8px; }"
                 "#kxUpdaterTitle { font-size: %6pt; color: %9; }"
                 "#kxUpdaterText { color: %10; }"
                 "#kxErrorTitle { font-size: %11pt; color: red; }"
                 "#kxErrorText { font-size: %12pt; color: red; }"
                 "#kxBlockDialog, #kxFormDialog, #kxShareRoleSheet, #kxAccessRoleSheet { background: %2; "
                 "border-radius: %13px; }"
                 "#kxFullAvatar { background: black; }"
                 "#kxAvatarError { color: white; font-size: %14px; }"
                 "QLabel#tabIcon { color: %15; }"
                 // Shared components.
                 "#kxFilterBox { border: 1px solid %15; border-radius: %16px; }"
                 "#kxFilterBox QLineEdit { border: none; background: transparent; padding: %17px 0; }"
                 "QPushButton[kxStyle=\"outlined\"] { background: transparent; color: %3; border: 1px solid %3;"
                 " border-radius: %17px; padding: %17px %4px; }"
                 "#kxDialogTitle, #kxPageTitle, #kxSignInHello, #kxDetailTitle { font-size: %11pt; font-weight: 600; }"
                 "#kxCard { background: %2; border: 1px solid rgba(158, 158, 158, 102); border-radius: %18px; }"
                 "QToolButton[kxStyle=\"chip\"] { border: 1px solid %15; border-radius: %19px;"
                 " padding: %17px %5px; }"
                 "#kxTimeSpanError { color: #F0343E; }"
                 "#kxPublishTagLine { color: #009DDC; font-size: %11pt; }"
                 "#kxShareTitle, #kxSettingTitle, #kxPublishTitle { font-size: %11pt; font-weight: 600; }"
                 "#kxFieldLabel { color: %15; font-size: %7pt; }"
                 "#kxToolBar { background: rgba(0, 0, 0, 31); border-radius: %20px; }"
                 "#kxContactListEmpty { color: %15; padding: %21px; }"
                 "#loadingOverlay { background: rgba(0, 0, 0, 128); }"
                 // The chat's bars are white with black text in either theme.
                 "#kxChatPinnedBar, #kxChatReplyBar, #kxChatBarInner, #kxChatPinnedScroll, #kxChatReplyScroll,"
                 " #kxChatPinnedScroll > #qt_scrollarea_viewport, #kxChatReplyScroll > #qt_scrollarea_viewport"
                 " { background: white; }"
                 "#kxChatPinnedBar QLabel, #kxChatReplyBar QLabel { color: black; }"
                 // Widgets hosted in chat rows sit on the light bubbles of either theme.
                 "QWidget[kxOnBubble=\"true\"] QLabel { color: black; }"
                 "#kxChatTypingText { color: #03A9F4; }"
                 // The category tree draws its own plus and minus marks.
                 "QTreeView#kxCategoryTree::branch { image: none; border-image: none; }")
                 .arg(page, panel, AppTheme::primary.name())
                 .arg(S::gapSmall)
                 .arg(S::gapMedium)
                 .arg(S::fontTitle)
                 .arg(S::fontCaption)
                 .arg(theme.dialogRadius)
                 .arg(rgba(theme.dark ? QColor(Qt::white) : theme.primaryColor), text)
                 .arg(S::fontHeading)
                 .arg(S::fontBody)
                 .arg(S::sheetRadius)
                 .arg(S::iconLarge)
                 .arg(secondary)
                 .arg(S::kFilterRadius)
                 .arg(S::gapTiny)
                 .arg(S::kCardRadius)
                 .arg(S::kChipRadius)
                 .arg(S::kToolBarRadius)
                 .arg(S::gapWide);
    // The editors' collapsible cards: a light grey header with a black title,
    // a lighter shade of the page with light text in the dark theme.
    sheet +=
        QStringLiteral("#kxCardHeader { background: %1; border-top-left-radius: %2px;"
                       " border-top-right-radius: %2px; }"
                       "#kxCardTitle { font-size: %3pt; font-weight: 700; color: %4; }")
            .arg(theme.dark ? QStringLiteral("rgba(255, 255, 255, 31)") : QStringLiteral("rgba(224, 224, 224, 204)"))
            .arg(S::kCardRadius)
            .arg(S::fontHeading)
            .arg(theme.dark ? QStringLiteral("white") : QStringLiteral("black"));
    // The paste panel: light grey in the light theme, the dialogs' grey in the dark one.
    sheet += QStringLiteral("#kxCopyPaste { background: %1; border: 1px solid #9E9E9E; border-radius: 10px; }"
                            "#kxCopyPaste QLabel { color: %2; background: transparent; }")
                 .arg(theme.dark ? panel : QStringLiteral("#EEEEEE"), text);
    // A chosen choice chip (the links page's sub-tabs).
    sheet += QStringLiteral("QToolButton[kxStyle=\"chip\"]:checked { background: #D7F1FA; color: black; }"
                            "QToolButton[kxChip=\"subTab\"] { font-size: %1pt; }")
                 .arg(S::fontHeading);
    // From here each part fills its own markers before it is appended. The numbering starts again
    // at %1 in every part, so parts can be moved or extended without touching the others.
    sheet += shellSheet(theme);
    sheet += selectBarSheet(theme);
    sheet += contentSheet(theme);
    sheet += settingsSheet(theme);
    sheet += composerSheet(theme);
    sheet += formFieldSheet(theme);
    sheet += formBuilderSheet(theme);
    // Relies on greyFill for the channel box, as the form and people parts do for their chips, so
    // one change there recolours them all.
    sheet += structuredSheet(theme);
    sheet += tileHeaderSheet(theme);
    sheet += choiceQuestionSheet(theme);
    sheet += formMessageSheet(theme);
    sheet += appointmentMessageSheet(theme);
    sheet += peopleMessageSheet(theme);
    // Takes no theme, since chat bubbles are light in both. It may stand anywhere in this list:
    // its rules win by weight and not by coming late.
    sheet += onBubbleQuestionSheet(); // questions and forms hosted in chat rows
    sheet += profileSheet(theme);
    // An object's reactions and its conversation's file panels.
    sheet +=
        QStringLiteral("#kxFeedbackRow { border-bottom: 1px solid rgba(0, 0, 0, 31); }"
                       "#kxObjectComments { background: %1; }"
                       "#kxFileDownloadPercent, #kxFileDownloadSize { font-size: %2px; }"
                       "QProgressBar#kxFileDownloadBar { border: none; border-radius: 5px; background: %3; }"
                       "QProgressBar#kxFileDownloadBar::chunk { border-radius: 5px; background: %4; }")
            .arg(rgba(AppTheme::over(theme.scaffoldBackground, chatScreenBackground, chatScreenBackground.alphaF())))
            .arg(S::fontCaption)
            .arg(rgba(placeholderGrey))
            .arg(rgba(progressTeal));
    // In the light theme this part corrects the general QPushButton rule from the start of the
    // sheet, whose 20px radius is too large for the small copy button.
    sheet += liveWebSheet(theme);
    // The stored files and the pickers: pages of the theme's colour, the
    // preview's half-dark save overlay, the time-zone sheet white with
    // rounded upper corners (the dialog grey with light text in the dark theme).
    sheet += QStringLiteral("#kxRecentFiles, #kxObjectPicker, #kxFilePreview { background: %1; }"
                            "#kxFilePreviewOverlay { background: rgba(0, 0, 0, 128); }"
                            "#kxFilePreviewProgress { color: white; font-size: %2pt; font-weight: 600; }"
                            "#kxFilePreviewTitle { font-size: %3pt; font-weight: 600; }"
                            "#kxRecentFilesHeading { font-size: %2pt; font-weight: 600; }"
                            "#kxTimezonePicker { background: %7; border-top-left-radius: %4px;"
                            " border-top-right-radius: %4px; }"
                            "#kxTimezoneList { background: transparent; color: %8; }"
                            "#kxTimezoneList::item { padding: %5px %6px; }"
                            "#kxTimezoneLoading { color: %8; }"
                            "#kxTimezoneSheetFrame { background: transparent; }")
                 .arg(page)
                 .arg(S::fontHeading)
                 .arg(S::fontCaption)
                 .arg(S::kCardRadius)
                 .arg(S::gapTiny)
                 .arg(S::gapLarge)
                 .arg(theme.dark ? rgba(theme.dialogBackground) : QStringLiteral("white"))
                 .arg(theme.dark ? QStringLiteral("white") : QStringLiteral("black"));
    // The tile editor's banner cards.
    sheet += tileEditSheet(theme);
    // The sign-up wizard's forms.
    sheet += QStringLiteral("QLabel[kxSignup=\"title\"] { font-size: %1pt; font-weight: 600; }"
                            "QLabel[kxSignup=\"strong\"] { font-weight: 700; }"
                            "QLabel[kxSignup=\"accent\"] { color: %2; font-weight: 700; }"
                            "QLabel[kxSignup=\"error\"] { color: #F0343E; font-size: %3pt; }"
                            "QLabel[kxSignup=\"caption\"] { color: %4; }")
                 .arg(S::fontTitle)
                 .arg(AppTheme::primary.name())
                 .arg(S::fontCaption)
                 .arg(secondary);
    // The share destination screen's header: the shared text or files.
    sheet += QStringLiteral("#kxShareIntentSharing { font-size: %1pt; font-weight: 600; }"
                            "#kxShareIntentThumb { border: 1px solid #9E9E9E; background: transparent; padding: 0; }"
                            "#kxShareIntentFileName { color: %2; }"
                            "#kxShareIntentPreview, #kxShareIntentStrip { background: transparent; }")
                 .arg(S::fontHeading)
                 .arg(secondary);
    // The search screens: the chosen category's path on a light grey box.
    sheet += QStringLiteral("#kxCategoryPath { background: %1; color: %2; border-radius: %3px; padding: %4px; }"
                            "#kxSearchDateLabel { color: %5; }"
                            "QTreeView#kxCategoryPickerTree::branch { image: none; border-image: none; }")
                 .arg(theme.dark ? QStringLiteral("rgba(255, 255, 255, 31)") : QStringLiteral("#EEEEEE"), text)
                 .arg(S::gapSmall)
                 .arg(S::gapSmall)
                 .arg(secondary);
    // The search page: the rounded option bar (a pill while folded),
    // its italic grey hint, the accent "Clear all" and the
    // underlined tab.
    sheet += QStringLiteral("#kxSearchOptionBar { border: 1px solid %1; border-radius: %2px; background: transparent; }"
                            "#kxSearchOptionBar[kxExpanded=\"true\"] { border-radius: %3px; }"
                            "#kxSearchOptionQuery { border: none; background: transparent; font-style: italic; }"
                            "#kxSearchOptionClearAll { color: #009DDC; border: none; }"
                            "#kxSearchOptionRows, #kxSearchOptionSection { background: transparent; }"
                            "#kxSearchNoResult { color: %4; }"
                            "QTabBar#kxSearchTabs::tab { border: none; padding: %5px %6px; background: transparent; }"
                            "QTabBar#kxSearchTabs::tab:selected { border-bottom: 1px solid %7; }"
                            "QProgressBar#kxMapSearching { border: none; background: transparent; }"
                            "QProgressBar#kxMapSearching::chunk { background: #009DDC; }")
                 .arg(AppTheme::primary.name())
                 .arg(S::gapMedium)
                 .arg(S::gapWide)
                 .arg(secondary)
                 .arg(S::gapSmall)
                 .arg(S::gapMedium)
                 .arg(theme.dark ? QStringLiteral("white") : QStringLiteral("black"));
    // The call screens' round buttons: a white icon with a margin all round.
    sheet += QStringLiteral("#kxCallTitle { font-size: %1pt; }"
                            "#kxCallName { font-size: %1pt; font-weight: 600; }"
                            "QPushButton[kxCall=\"end\"], QPushButton[kxCall=\"answer\"] { border: none;"
                            " padding: %2px; border-radius: %3px; min-width: %4px; min-height: %4px; }"
                            "QPushButton[kxCall=\"end\"] { background: #F0343E; }"
                            "QPushButton[kxCall=\"answer\"] { background: #69A541; }")
                 .arg(S::fontHeading)
                 .arg(S::gapPage)
                 .arg(S::icon / 2 + S::gapPage)
                 .arg(S::icon);
    // The call room: black under the tiles, round grey controls, a red hang-up.
    sheet += QStringLiteral("#kxRoomPage { background: black; }"
                            "#kxRoomGrid, #kxRoomOthers, #kxRoomTiles { background: transparent; }"
                            "#kxRoomStatus { color: white; font-size: %1pt; }"
                            "QToolButton[kxRoomControl] { border: none; padding: %2px; border-radius: %3px;"
                            " min-width: %4px; min-height: %4px; margin: 0 %5px; background: #5B5B5B; }"
                            "QToolButton[kxRoomControl=\"hangup\"] { background: red; }"
                            "QToolButton[kxRoomControl]::menu-indicator, QToolButton[kxRoomMenu]::menu-indicator"
                            " { image: none; width: 0; }"
                            "QToolButton[kxRoomMenu] { border: none; background: rgba(0, 0, 0, 77); padding: %6px; }")
                 .arg(S::fontHeading)
                 .arg(S::gapSmall)
                 .arg(S::icon / 2 + S::gapSmall)
                 .arg(S::icon)
                 .arg(S::gapTiny)
                 .arg(S::gapTiny);
    // The QR and NFC screens: the own code on white with black text in
    // either theme; the NFC notice amber, its status blue while busy, else red.
    sheet += QStringLiteral("#kxQrForWeb { background: white; }"
                            "#kxQrForWeb QLabel { color: black; font-size: %1pt; background: transparent; }"
                            "#kxQrObjectDialog { background: %8; border-radius: %2px; }"
                            "#kxQrObjectTitle { font-size: %3pt; font-weight: 600; }"
                            "#kxAppConnectsNewBadge { background: %4; color: white; font-size: %5pt;"
                            " border-radius: %6px; }"
                            "#kxAppConnectsApplication { color: %7; }"
                            "#kxAppConnectsDivider { border: none; background: %9; min-height: 1px; max-height: 1px; }"
                            "#kxNfcNotice { color: #FFAB00; font-size: %3pt; }"
                            "#kxNfcStatus { color: #F0343E; font-size: %3pt; }"
                            "#kxNfcStatus[kxLoading=\"true\"] { color: %4; }")
                 .arg(S::fontBody)
                 .arg(S::kOfferRadius)
                 .arg(S::fontHeading)
                 .arg(AppTheme::primary.name())
                 .arg(S::fontTitle)
                 .arg(S::iconLarge / 2)
                 .arg(secondary)
                 .arg(panel)
                 .arg(rgba(theme.dividerColor));
    // The round call controls above get their radius from half the icon plus one padding, which is
    // half of the whole button. With an icon of 24 and a padding of 16, the button would be 24 + 2
    // * 16 = 56 wide and the radius 12 + 16 = 28. Padding and radius therefore have to be changed
    // together, or the buttons stop being circles.
    return sheet;
}

// The theme is kept by address and not copied, so the argument has to outlive its use. The records
// from getThemeData do; a temporary or a local ThemeData would leave current() with a dangling
// pointer.
void AppTheme::apply(const ThemeData &theme)
{
    install(&theme);
    // Sent after install, so that slots which read current() paint with the new colours. Palette
    // and sheet reach the widgets by themselves; this signal is for colours that code has baked
    // into icons.
    Q_EMIT changes().themeChanged();
}

// Goes back to the toolkit's look without sending themeChanged. From then on current() answers
// with the light theme.
void AppTheme::reset() { install(nullptr); }

// The opaque result of laying the chat tint over the page: white gives about (243, 245, 249), the
// dark page of 48 in each channel about (49, 50, 54). It is worked out per call, so it follows the
// theme in force.
QColor AppTheme::chatBackground()
{
    return over(current().scaffoldBackground, chatScreenBackground, chatScreenBackground.alphaF());
}

// Mixes each channel as under + (top - under) * alpha: with alpha 0 the result is the lower
// colour, with 1 the upper one. For red 255 under 59 at 15/255 that is 255 - 196 * 0.059, about
// 243. The alpha stored in either colour is ignored and the result is opaque, so callers pass the
// tint's alphaF() themselves. Expects alpha within 0 to 1.
QColor AppTheme::over(const QColor &under, const QColor &top, qreal alpha)
{
    const auto mix = [alpha](float a, float b) { return a + (b - a) * alpha; };
    return QColor::fromRgbF(mix(under.redF(), top.redF()), mix(under.greenF(), top.greenF()),
                            mix(under.blueF(), top.blueF()));
}

// Never fails: before the first apply and after reset the pointer is null and the light theme
// stands in, though the application then shows the toolkit's own look.
const ThemeData &AppTheme::current() { return applied() ? *applied() : getThemeData(QString()); }

// One notifier for the whole program, created on first use, so that apply and each listener meet
// at the same object without any set-up order.
ThemeChanges &AppTheme::changes()
{
    static ThemeChanges notifier;
    return notifier;
}

const std::vector<std::pair<QString, NavigationEntry>> &AppTheme::navigationConfig()
{
    // The keys are full route names, each with an icon for the resting state, one for the active
    // state and a label. A vector keeps the written order for callers that walk through the table,
    // which a hash would lose.
    static const std::vector<std::pair<QString, NavigationEntry>> table{
        {"/home", {IconsOutlined::chat, Icons::chat, QStringLiteral("Messages")}},
        {"/bookmark", {MdiIcons::star_settings_outline, MdiIcons::star_settings, QStringLiteral("Favorites")}},
        {"/moments", {IconsOutlined::rss_feed, Icons::rss_feed, QStringLiteral("Feeds")}},
        {"/search", {IconsOutlined::search, Icons::search, QStringLiteral("Search")}},
        {"/qrcode", {IconsOutlined::qr_code_scanner, Icons::qr_code_scanner, QStringLiteral("QrCode")}},
        {"/chat_notification", {IconsOutlined::notifications, Icons::notifications, QStringLiteral("Notifications")}},
        {"/logs", {IconsOutlined::access_alarm, Icons::access_alarm, QStringLiteral("Logs")}},
        {"/settings", {IconsOutlined::settings, Icons::settings, QStringLiteral("Account")}},
        {"/profile", {IconsOutlined::edit, Icons::edit, QStringLiteral("Profile")}},
        {"/nfc_reader", {IconsOutlined::nfc, Icons::nfc, QStringLiteral("Nfc")}},
        {"/templates", {MdiIcons::text_box_multiple_outline, MdiIcons::text_box_multiple, QStringLiteral("Templates")}},
        {"/links", {Icons::link, IconsOutlined::link, QStringLiteral("Links")}},
    };
    return table;
}

namespace {
// Compares the whole route, case included: "/home" is found, "/home/1" and "/Home" are not. The
// returned pointer goes into the static table and stays valid; null means that the route has no
// entry.
const NavigationEntry *findEntry(const QString &route)
{
    for (const auto &[name, entry] : AppTheme::navigationConfig())
        if (name == route) return &entry;
    return nullptr;
}
} // namespace

IconData AppTheme::getNavigationIcon(const QString &route, bool active)
{
    const NavigationEntry *entry = findEntry(route);
    // A route outside the table gets the info icon, as does an entry that has no icon for the
    // asked state, so callers always have something to draw.
    if (!entry) return IconsOutlined::info;
    const auto &icon = active ? entry->iconActive : entry->icon;
    return icon.value_or(IconsOutlined::info);
}

QString AppTheme::getNavigationLabel(const QString &route)
{
    const NavigationEntry *entry = findEntry(route);
    // An unknown route is shown as its own text, "/foo" as "/foo", whereas a known route without a
    // label gives an empty text.
    if (!entry) return route;
    return entry->label.value_or(QString());
}

// The new widget belongs to the given parent; without one the caller has to delete it.
QWidget *AppTheme::widgetLogo(QWidget *parent)
{
    auto *logo = new QSvgWidget(AssetBundle::path(QStringLiteral("assets/logo.svg")), parent);
    logo->setObjectName(QStringLiteral("kxLogo"));
    const QSize natural = logo->renderer()->defaultSize();
    const int height = SizeConfig::logoHeight;
    // Keeps the drawing's proportions at the fixed height. The product is formed before the
    // integer division: a drawing of 250 x 100 at height 40 gives 250 * 40 / 100 = 100, while
    // dividing first would give 2 * 40 = 80. If the file cannot be loaded the natural height is
    // not positive, and the square fallback avoids a division by zero.
    const int width = natural.height() > 0 ? natural.width() * height / natural.height() : height;
    logo->setFixedSize(width, height);
    return logo;
}

// Shows the menu glyph at size 16. Like the face below, it is a plain drawn widget without click
// handling, owned by the parent.
QWidget *AppTheme::iconMoreVerCircle(QWidget *parent) { return new CircleIcon(IconsOutlined::menu, 16, parent); }

QWidget *AppTheme::iconNavigateBeforeCircle(QWidget *parent)
{
    // A glyph size of 20 against 16 above; the circle around it has the same size in both.
    return new CircleIcon(Icons::navigate_before, 20, parent);
}

// Gives a button an icon in the theme's icon colour and keeps it right after a theme change. The
// colour is baked into the icon when it is made, so neither the palette nor the sheet could change
// it later.
void setThemedIcon(QToolButton *button, const IconData &icon, int size)
{
    // Captures by value, because the connection below keeps a copy of this lambda long after the
    // function has returned. The colour is not captured but read on each run, which is what makes
    // the repaint pick up the new theme.
    const auto paint = [button, icon, size] {
        button->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, size));
    };
    paint();
    // The button as context object ends the connection when the button is destroyed, so the
    // captured pointer is not used after that. A second call for the same button adds a second
    // connection; slots run in the order they were connected, so the icon set last also wins after
    // a theme change.
    QObject::connect(&AppTheme::changes(), &ThemeChanges::themeChanged, button, paint);
}

void followThemeIconColor(IconView *view)
{
    // Colours the view at once, since the signal comes only with the next apply; until then the
    // view would keep its former colour.
    view->setColor(AppTheme::current().iconColor);
    // Follows the same pattern as setThemedIcon: bound to the view's lifetime, with the colour
    // read anew on each change. Call it once per view, as each call adds a connection, and a
    // colour set on the view by other code lasts only until the next theme change.
    QObject::connect(&AppTheme::changes(), &ThemeChanges::themeChanged, view,
                     [view] { view->setColor(AppTheme::current().iconColor); });
}

} // namespace kx
