/*
 * Measures and paints the reaction chips of a message, and builds the widgets for choosing a
 * reaction, customising the set on offer and listing who reacted. For the chips, chipsOf() and
 * total() read the message, layout() turns their results into rectangles and paint() draws those,
 * so both must be given the same chips and total. EmojiSetting edits a copy of the user's set and
 * writes it to the preferences only on save; EmojiReactBar reads the set back through getEmojis().
 * Both use EmojiGrid, where one cell calculation serves painting and clicks.
 */
#include "views/widgets/message/emoji_react.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "helpers/utils.h"
#include "platform/preferences.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/message/chat_message_plan.h"
#include "views/widgets/avatar/object_avatar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

QFont emojiFont(int pixelSize)
{
    QFont f;
    // The colour font first for emoji code points; the default face for the rest.
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QFont().family()});
    f.setPixelSize(pixelSize);
    return f;
}

namespace {

const QColor kChipBorder(0xE0, 0xE0, 0xE0);
const QColor kOwnChip(0xD2, 0xF4, 0xED);
constexpr int kChipSize = 12;
constexpr int kInset = 3;
constexpr int kChipGap = 2; // between chips of a line
constexpr int kLineGap = 1; // between lines
constexpr int kChipPad = 3; // inside a chip, left and right
constexpr int kBoxRadius = 15;

QFont chipFont() { return emojiFont(kChipSize); }

QFont totalFont()
{
    QFont f;
    f.setPixelSize(kChipSize);
    return f;
}

// A painted grid of emojis: one row (`columns` 0) or a fixed column count,
// with an optional red minus badge on each cell. A click on a cell emits it.
class EmojiGrid : public QWidget {
    Q_OBJECT
public:
    // `pointSize` ends up as a pixel size in emojiFont(). A cell is a square of the font's height
    // plus 6 on each side.
    EmojiGrid(int pointSize, int columns, bool badges, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_font(emojiFont(pointSize))
        , m_columns(columns)
        , m_badges(badges)
    {
        setObjectName(QStringLiteral("kxEmojiGrid"));
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics fm(m_font);
        m_cell = fm.height() + 2 * kSpacing;
    }

    void setEmojis(const QStringList &emojis)
    {
        m_emojis = emojis;
        updateGeometry();
        update();
    }
    const QStringList &emojis() const { return m_emojis; }

    // With 10 columns and cells of 30, index 23 is column 3 of row 2, so its corner is at (90,
    // 60). Painting, clicks and the position queries of the outer widgets all rely on this.
    QRect cellRect(int i) const
    {
        if (m_columns == 0) return QRect(i * m_cell, 0, m_cell, m_cell);
        return QRect((i % m_columns) * m_cell, (i / m_columns) * m_cell, m_cell, m_cell);
    }

    QSize sizeHint() const override
    {
        const int n = int(m_emojis.size());
        if (m_columns == 0) return QSize(std::max(1, n) * m_cell, m_cell);
        // Rounds up: 23 emojis in 10 columns take (23 + 9) / 10 = 3 rows. An empty grid still
        // keeps the height of one row.
        const int rows = (n + m_columns - 1) / m_columns;
        return QSize(m_columns * m_cell, std::max(1, rows) * m_cell);
    }
    // Cells have a fixed size and do not shrink, so a smaller widget would cut emojis off.
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(m_font);
        p.setPen(palette().color(QPalette::WindowText));
        for (int i = 0; i < m_emojis.size(); ++i) {
            const QRect cell = cellRect(i);
            p.setFont(m_font);
            p.drawText(cell, Qt::AlignCenter, m_emojis[i]);
            if (!m_badges) continue;
            // A quarter of the cell, but at least 12: a cell of 40 gets 12 and one of 60 gets 15.
            const int d = std::max(12, m_cell / 4);
            const QRectF badge(cell.right() - d - 1, cell.bottom() - d - 1, d, d);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xF4, 0x43, 0x36));
            p.drawEllipse(badge);
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(badge.left() + d * 0.25, badge.center().y()),
                       QPointF(badge.right() - d * 0.25, badge.center().y()));
            // The badge left a thick white pen behind, and the next emoji is drawn with the text
            // colour.
            p.setPen(palette().color(QPalette::WindowText));
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) return;
        for (int i = 0; i < m_emojis.size(); ++i)
            if (cellRect(i).contains(event->position().toPoint())) {
                Q_EMIT clicked(i);
                // Leaves at once, because a slot may replace m_emojis, as removing from the set
                // does, and the loop must not go on over the changed list.
                return;
            }
    }

private:
    static constexpr int kSpacing = 6;
    QFont m_font;
    int m_columns;
    bool m_badges;
    int m_cell = 0;
    QStringList m_emojis;
};

// A black box with rounded corners, 10 short of its right edge.
class BlackBox : public QWidget {
public:
    explicit BlackBox(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxEmojiBox"));
        QPalette pal = palette();
        // Children that take their text colour from this palette come out white on the black box.
        pal.setColor(QPalette::WindowText, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, -10, 0), 8, 8);
    }
};

QScrollArea *horizontalScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of `content` and, as it is not resizable, gives it the size
    // of its hint here. The content should therefore be filled before it is passed in.
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches the content's background filling on, so this has to come after it for
    // the box to show through.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// --- chips ---

namespace EmojiReactors {

std::vector<Chip> chipsOf(const MessageModel &message, const QString &userId)
{
    std::vector<Chip> out;
    // Dereferenced in the loop without a test, which relies on chips() returning only keys found
    // under "React" and nothing at all when that is missing.
    const auto it = message.raw.find("React");
    for (const auto &[emoji, count] : chips(message)) {
        Q_UNUSED(count);
        Chip chip{emoji, false};
        const Json &users = (*it)[emoji.toStdString()];
        for (const Json &u : users)
            if (u.is_string() && QString::fromStdString(u.get<std::string>()).compare(userId, Qt::CaseInsensitive) == 0)
                chip.own = !userId.isEmpty();
        out.push_back(chip);
    }
    return out;
}

// Counts list entries, not people: someone who reacted with two emojis counts twice. Each array
// under "React" is included whatever its key, and a missing or malformed "React" gives 0.
int total(const MessageModel &message)
{
    const auto it = message.raw.find("React");
    if (it == message.raw.end() || !it->is_object()) return 0;
    int n = 0;
    for (const Json &users : *it)
        if (users.is_array()) n += int(users.size());
    return n;
}

// Keeps the stored order and skips entries that are not strings. An emoji nobody used gives an
// empty list, not an error.
QStringList reactorsOf(const MessageModel &message, const QString &emoji)
{
    QStringList out;
    const auto it = message.raw.find("React");
    if (it == message.raw.end() || !it->is_object()) return out;
    const auto users = it->find(emoji.toStdString());
    if (users == it->end() || !users->is_array()) return out;
    for (const Json &u : *users)
        if (u.is_string()) out << QString::fromStdString(u.get<std::string>());
    return out;
}

Layout layout(const std::vector<Chip> &chips, int total, const QPoint &topLeft, int maxWidth)
{
    Layout out;
    if (chips.empty()) return out;
    const QFontMetrics emoji(chipFont());
    const QFontMetrics number(totalFont());
    const int lineHeight = std::max(emoji.height(), number.height());
    // Never less than one line height, so a tiny or negative maxWidth still gives a usable box.
    const int inner = std::max(lineHeight, maxWidth - 2 * kInset);
    int x = 0;
    int y = 0;
    int widest = 0;
    // One flow for the chips and the total after them.
    const auto place = [&](int w) {
        // The test for x keeps a chip wider than the whole line on the line it starts, rather than
        // leaving an empty line above it.
        if (x > 0 && x + w > inner) {
            x = 0;
            y += lineHeight + kLineGap;
        }
        const QRect r(topLeft.x() + kInset + x, topLeft.y() + kInset + y, w, lineHeight);
        x += w + kChipGap;
        // x already includes the gap after this item, which must not widen the box.
        widest = std::max(widest, x - kChipGap);
        return r;
    };
    for (const Chip &c : chips) out.chips.push_back(place(emoji.horizontalAdvance(c.emoji) + 2 * kChipPad));
    // Without a total the rectangle stays null, and paint() tests for that.
    if (total > 0) out.total = place(number.horizontalAdvance(QString::number(total)) + kChipPad);
    out.box = QRect(topLeft, QSize(widest + 2 * kInset, y + lineHeight + 2 * kInset));
    return out;
}

void paint(QPainter &p, const Layout &layout, const std::vector<Chip> &chips, int total)
{
    if (layout.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kChipBorder, 1));
    p.setBrush(Qt::white);
    // Capped at half the height, so a low box gets round ends while a taller one keeps corners of
    // 15.
    const qreal radius = std::min<qreal>(kBoxRadius, layout.box.height() / 2.0);
    // Moving in by half a pixel centres the 1 pixel border on the pixel grid and keeps it inside
    // the box.
    p.drawRoundedRect(QRectF(layout.box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setFont(chipFont());
    // Stops at the shorter of the two lists, so a layout made for other chips is not read past its
    // end.
    for (size_t i = 0; i < chips.size() && i < layout.chips.size(); ++i) {
        const QRect r = layout.chips[i];
        if (chips[i].own) {
            // The user's own reaction stands on a tint.
            p.setPen(QPen(AppTheme::primary, 1));
            p.setBrush(kOwnChip);
            p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
        }
        // Set for each chip, since an own chip before it leaves the theme colour in the pen.
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, chips[i].emoji);
    }
    if (total > 0 && !layout.total.isNull()) {
        p.setFont(totalFont());
        p.setPen(Qt::black);
        p.drawText(layout.total, Qt::AlignCenter, QString::number(total));
    }
    p.restore();
}

} // namespace EmojiReactors

// --- the user's set ---

int EmojiSetting::s_lastCategory = 0;

QStringList EmojiSetting::defaultEmojis()
{
    return {QStringLiteral("😀"),    QStringLiteral("😁"), QStringLiteral("😭"), QStringLiteral("😡"),
            QStringLiteral("🤑"), QStringLiteral("😱"), QStringLiteral("👌"), QStringLiteral("👍"),
            QStringLiteral("👎"),    QStringLiteral("💘"), QStringLiteral("💔")};
}

QStringList EmojiSetting::getEmojis()
{
    QStringList stored;
    // A hand-edited file may hold anything: only short texts count, at most the limit.
    for (const QString &e : Preferences::stringList(QString::fromLatin1(kPreferenceKey))) {
        // size() counts UTF-16 units, not visible characters, so one emoji joined from several
        // parts uses up more than one of the 32.
        if (e.isEmpty() || e.size() > 32) continue;
        if (!stored.contains(e)) stored << e;
        if (stored.size() == kMaxEmojis) break;
    }
    // A stored set that is empty, or has no usable entry, counts as none. Saving after removing
    // everything therefore brings the defaults back on the next read.
    return stored.isEmpty() ? defaultEmojis() : stored;
}

// Refuses an empty text, a duplicate and anything beyond the limit. The result tells the caller
// whether the set changed and needs redrawing.
bool EmojiSetting::add(QStringList &set, const QString &emoji)
{
    if (emoji.isEmpty() || set.contains(emoji) || set.size() >= kMaxEmojis) return false;
    set << emoji;
    return true;
}

// The formatter splits these emoji texts differently on each run.
// clang-format off
const std::vector<std::pair<QString, QStringList>> &EmojiSetting::pickerCategories()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<std::pair<QString, QStringList>> categories = [] {
        // Splits at every single space. The adjacent literals below are joined before the split,
        // so each piece except the last of a category must end in one space: without it two emojis
        // merge into one entry, and a doubled or final space adds an empty one.
        const auto split = [](const char *utf8) { return QString::fromUtf8(utf8).split(QLatin1Char(' ')); };
        return std::vector<std::pair<QString, QStringList>>{
            {QStringLiteral("Smileys"), split("😀 😃 😄 😁 😆 😅 😂 🤣 😊 😇 🙂 🙃 😉 😌 😍 🥰 😘 😗 😋 😛 😜 🤪 😝 🤑 🤗 "
                                              "🤭 🤫 🤔 🤐 🤨 😐 😑 "
                                              "😶 😏 😒 🙄 😬 😔 😪 😴 😷 🤒 🤕 🤢 🤮 🥵 🥶 😵 🤯 🤠 🥳 😎 "
                                              "🤓 😕 😟 🙁 😮 😯 😲 😳 🥺 😦 "
                                              "😧 😨 😰 😥 😢 😭 😱 😖 😣 😞 😓 😩 😫 🥱 😤 😡 😠 🤬 😈 💀 💩 🤡 👻 👽 "
                                              "🤖")},
            {QStringLiteral("People"), split("👋 🤚 ✋ 🖖 👌 🤏 ✌️ 🤞 🤟 🤘 🤙 👈 👉 👆 👇 ☝️ 👍 👎 ✊ 👊 🤛 "
                                             "🤜 👏 🙌 👐 🤲 🤝 🙏 💪 👀 "
                                             "🧠 👶 🧒 👦 👧 🧑 👱 👨 👩 🧓 👴 👵 🙍 🙎 🙅 🙆 💁 🙋 🙇 🤦 "
                                             "🤷")},
            {QStringLiteral("Nature"), split("🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 🐷 🐸 🐵 🐔 🐧 🐦 🐤 🦆 🦅 🦉 🐺 🐴 🦄 🐝 🐛 "
                                             "🦋 🐌 🐞 "
                                             "🐢 🐍 🐙 🐠 🐬 🐳 🌵 🌲 🌳 🌴 🌱 🌿 🍀 🍁 🍂 🌷 🌹 🌻 🌼 🌸 🌞 🌝 🌛 ⭐ 🌈 ☔ ❄️ 🔥 💧 "
                                             "🌊")},
            {QStringLiteral("Food"),
             split(
                 "🍏 🍎 🍐 🍊 🍋 🍌 🍉 🍇 🍓 🍒 🍑 🥭 🍍 🥥 🥝 🍅 🍆 🥑 🥦 🥕 🌽 🌶️ 🥔 🍞 🧀 🥚 🍳 🥓 🍔 "
                 "🍟 "
                 "🍕 🌭 🥪 🌮 🍝 🍜 🍣 🍦 🍩 🍪 🎂 🍰 🍫 🍿 ☕ 🍵 🍺 🍷 🥂 🍸")},
            {QStringLiteral("Activities"),
             split("⚽ 🏀 🏈 ⚾ 🎾 🏐 🏉 🎱 🏓 🏸 🥅 🏒 ⛳ 🏹 🎣 🥊 🥋 ⛸️ 🎿 🏂 🏋️ 🚴 🏆 🥇 🥈 🥉 🏅 "
                   "🎖️ 🎫 🎭 "
                   "🎨 🎬 🎤 🎧 🎹 🥁 🎷 🎺 🎸 🎻 🎲 🎯 🎳 🎮 🧩")},
            {QStringLiteral("Travel"),
             split("🚗 🚕 🚙 🚌 🏎️ 🚓 🚑 🚒 🚚 🚜 🛵 🚲 🛴 🚨 🚆 🚇 ✈️ 🚀 🛸 🚁 ⛵ 🚤 🚢 ⚓ 🗺️ 🗽 🗼 🏰 🎡 "
                   "🎢 "
                   "⛲ 🏖️ 🏝️ 🏔️ ⛰️ 🌋 🏕️ 🏠 🏡 🏢 🏥 🏦 🏨 🏫 ⛪")},
            {QStringLiteral("Objects"), split("⌚ 📱 💻 ⌨️ 🖥️ 🖨️ 🖱️ 💾 💿 📷 📹 🎥 📞 ☎️ 📺 📻 ⏰ ⌛ 🔋 🔌 💡 🔦 "
                                              "🕯️ 💸 💵 💰 💳 💎 🔧 🔨 "
                                              "🔩 ⚙️ 🔫 💣 🔪 🛡️ 🔮 💊 💉 🔑 🚪 🛏️ 🎁 🎈 🎉 🎊 ✉️ 📦 📝 📌 📎 ✂️ "
                                              "🔒")},
            {QStringLiteral("Symbols"),
             split("❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 💞 💓 💗 💖 💘 💝 💯 ✅ ❌ ❓ ❗ ⚠️ ♻️ 🔆 🔔 🎵 🎶 "
                   "➕ "
                   "➖ ✔️ 💤 💢 💬 💭 🆗 🆕 🆒 🆓 🔴 🟠 🟡 🟢 🔵 🟣 ⚫ ⚪")},
        };
    }();
    return categories;
}
// clang-format on

EmojiSetting::EmojiSetting(QWidget *parent)
    : QWidget(parent)
    , m_category(s_lastCategory)
{
    setObjectName(QStringLiteral("kxEmojiSetting"));
    setProperty("kxScreen", true);
    // A plain QWidget subclass does not paint a style sheet background without this.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *check = new QToolButton(this);
    check->setObjectName(QStringLiteral("kxEmojiSettingSave"));
    check->setAutoRaise(true);
    check->setToolTip(KxLocalization::trans(this, QStringLiteral("Save")));
    // A missing icon glyph falls back to an ordinary check mark, so the button never comes up
    // blank.
    if (IconFont::hasGlyph(Icons::check)) {
        check->setFont(IconFont::font(IconFamily::Material, SizeConfig::icon));
        check->setText(IconFont::text(Icons::check));
    } else {
        check->setText(QStringLiteral("✓"));
    }
    connect(check, &QToolButton::clicked, this, &EmojiSetting::save);
    auto *bar =
        new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Customize Reactions")), nullptr, true, {check});
    // Back leaves without storing and without a result.
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { closeDialog(this); });
    outer->addWidget(bar);

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    column->setSpacing(SizeConfig::gapSmall);
    m_count = new QLabel(body);
    m_count->setObjectName(QStringLiteral("kxEmojiSettingCount"));
    m_count->setTextFormat(Qt::PlainText);
    column->addWidget(m_count);

    auto *grid = new EmojiGrid(30, kColumns, true, body);
    // Kept as a plain QWidget, but showSet() and setRect() cast it back unchecked, so nothing
    // other than an EmojiGrid may be stored here. The same goes for m_pickerHost.
    m_gridHost = grid;
    connect(grid, &EmojiGrid::clicked, this, &EmojiSetting::removeAt);
    column->addWidget(grid, 0, Qt::AlignLeft);
    column->addSpacing(SizeConfig::gapSmall);

    // The picker: a tab per category, then its emojis.
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(SizeConfig::gapTiny);
    const auto &categories = pickerCategories();
    for (int i = 0; i < int(categories.size()); ++i) {
        auto *tab = new QToolButton(body);
        tab->setObjectName(QStringLiteral("kxEmojiCategory"));
        tab->setAutoRaise(true);
        tab->setCheckable(true);
        tab->setFont(emojiFont(14));
        // The first emoji of a category serves as its tab's face and the name appears only as the
        // tooltip, so the order within a category matters.
        tab->setText(categories[size_t(i)].second.value(0));
        tab->setToolTip(categories[size_t(i)].first);
        // A click toggles a checkable button by itself; showCategory() then sets the state of all
        // tabs, so tapping the current one leaves it checked.
        connect(tab, &QToolButton::clicked, this, [this, i] { showCategory(i); });
        tabs->addWidget(tab);
        m_tabs << tab;
    }
    tabs->addStretch(1);
    column->addLayout(tabs);
    auto *picker = new EmojiGrid(20, 10, false, body);
    m_pickerHost = picker;
    connect(picker, &EmojiGrid::clicked, this, [this](int i) {
        const auto &cats = pickerCategories();
        // The index is resolved in the category shown at the time of the click. One out of range
        // gives an empty text, which add() refuses.
        pick(cats[size_t(m_category)].second.value(i), m_category);
    });
    column->addWidget(picker, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    m_grid = nullptr;
    m_picker = nullptr;
    // The set is loaded before it is shown, and both calls below need the label, the grids and the
    // tabs built above.
    m_set = getEmojis();
    showSet();
    showCategory(m_category);
}

void EmojiSetting::showSet()
{
    m_count->setText(KxLocalization::trans(this, QStringLiteral("Your reactions: (")) + QString::number(m_set.size())
                     + QStringLiteral(" of ") + QString::number(kMaxEmojis) + QLatin1Char(')'));
    static_cast<EmojiGrid *>(m_gridHost)->setEmojis(m_set);
}

void EmojiSetting::showCategory(int category)
{
    const auto &categories = pickerCategories();
    // Keeps the index inside the list: -1 becomes 0 and a number past the end becomes the last
    // category.
    m_category = std::clamp(category, 0, int(categories.size()) - 1);
    for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setChecked(i == m_category);
    static_cast<EmojiGrid *>(m_pickerHost)->setEmojis(categories[size_t(m_category)].second);
}

void EmojiSetting::pick(const QString &emoji, int category)
{
    // Remembered for the next time the screen opens, even when the emoji is refused as a duplicate
    // or the set is full. Merely looking at a tab does not change it.
    s_lastCategory = m_category = category;
    if (add(m_set, emoji)) showSet();
}

void EmojiSetting::removeAt(int index)
{
    if (index < 0 || index >= m_set.size()) return;
    // Only the working copy changes; the preferences stay as they were until save().
    m_set.removeAt(index);
    showSet();
}

void EmojiSetting::save()
{
    try {
        Preferences::setValue(QString::fromLatin1(kPreferenceKey), m_set);
    } catch (const std::exception &e) {
        Utils::logWarning(QStringLiteral("EmojiSetting: the reactions were not stored: ")
                          + QString::fromUtf8(e.what()));
        // Returns without closing, so the edited set stays on screen and can be saved again.
        return;
    }
    // The new set travels back as the dialog's result, so whoever opened it need not read the
    // preferences again.
    closeDialog(this, QVariant(m_set));
}

// --- the bar ---

EmojiReactBar::EmojiReactBar(const QStringList &available, QWidget *parent)
    : QWidget(parent)
    , m_emojis(available.isEmpty() ? EmojiSetting::getEmojis() : available)
{
    setObjectName(QStringLiteral("kxEmojiReactBar"));
    // An empty `available` means the user's own set. Only then is there a settings button, and the
    // bar needs extra height for the part of it below the box.
    setFixedHeight(available.isEmpty() ? kHeight + kSettingsOverhang : kHeight);
    auto *box = new BlackBox(this);
    m_box = box;
    auto *row = new QHBoxLayout(box);
    // The right margin of 10 matches the strip BlackBox leaves unpainted, so emojis do not scroll
    // out past its edge.
    row->setContentsMargins(0, 0, 10, 0);
    auto *grid = new EmojiGrid(40, 0, false);
    m_grid = grid;
    // Filled before horizontalScroll(), which fixes the grid's size from its hint.
    grid->setEmojis(m_emojis);
    // The grid is created without a parent, so it is handed the box's white text colour directly.
    grid->setPalette(box->palette());
    connect(grid, &EmojiGrid::clicked, this, [this](int i) { Q_EMIT picked(m_emojis.value(i)); });
    row->addWidget(horizontalScroll(grid, box));
    if (available.isEmpty()) {
        // The way to the user's own set, on the box's bottom right corner.
        auto *settings = new QToolButton(this);
        settings->setObjectName(QStringLiteral("kxEmojiReactSettings"));
        settings->setAutoRaise(true);
        settings->setFixedSize(32, 32);
        if (IconFont::hasGlyph(Icons::settings)) {
            settings->setFont(IconFont::font(IconFamily::Material, SizeConfig::iconSmall));
            settings->setText(IconFont::text(Icons::settings));
        }
        QPalette pal = settings->palette();
        pal.setColor(QPalette::Button, Qt::white);
        pal.setColor(QPalette::ButtonText, Qt::black);
        settings->setPalette(pal);
        settings->setAutoFillBackground(true);
        // Makes the button round for drawing and for clicks. It reads rect(), so it has to follow
        // setFixedSize().
        settings->setMask(QRegion(settings->rect(), QRegion::Ellipse));
        connect(settings, &QToolButton::clicked, this, &EmojiReactBar::settingsRequested);
        m_settings = settings;
    }
}

// The grid lies inside a scroll area, so the mapped position includes the current scroll offset
// and can fall outside the visible bar.
QRect EmojiReactBar::emojiRect(int i) const
{
    const QRect cell = static_cast<const EmojiGrid *>(m_grid)->cellRect(i);
    return QRect(m_grid->mapTo(this, cell.topLeft()), cell.size());
}

QRect EmojiSetting::setRect(int i) const
{
    const QRect cell = static_cast<const EmojiGrid *>(m_gridHost)->cellRect(i);
    return QRect(m_gridHost->mapTo(this, cell.topLeft()), cell.size());
}

QSize EmojiReactBar::sizeHint() const { return QSize(200, height()); }

void EmojiReactBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_box->setGeometry(0, 0, width(), kHeight);
    // Over the box's bottom right corner, 12 of it on the box.
    if (m_settings) m_settings->move(width() - 10 - 12 - m_settings->width() / 2, kHeight - 12);
}

// --- who reacted ---

QString EmojiReactorList::nameOf(const QString &userId, const QWidget *context)
{
    // The signed-in user is recognised first, without regard to case, and gets the name from the
    // account data with the "you" suffix. Someone the object service does not hold gives an empty
    // text.
    const auto &me = Data::user();
    if (me && userId.compare(me->objectID, Qt::CaseInsensitive) == 0)
        return me->name + QStringLiteral(" (") + KxLocalization::trans(context, QStringLiteral("you"))
               + QLatin1Char(')');
    const ObjectModelPtr user = Registry::instance().objects().get(userId);
    if (!user) return {};
    return DataHelper::getDisplayName(user->objectID, user->objectTypeID, user->name);
}

EmojiReactorList::EmojiReactorList(const QString &emoji, const QStringList &userIds, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxEmojiReactorList"));
    auto *box = new BlackBox(this);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(20, 8, 18, 8);
    rows->setSpacing(0);
    for (const QString &id : userIds) {
        auto *row = new QWidget(box);
        row->setFixedHeight(40);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // Someone not held by the service still gets a row, without an avatar, so the rows match
        // userIds one to one.
        if (const ObjectModelPtr user = Registry::instance().objects().get(id)) {
            auto *avatar = new ObjectAvatar(user, 8, false, row);
            line->addWidget(avatar);
        }
        auto *name = new QLabel(row);
        // Set before the text, so markup in a user's name is shown literally and not interpreted.
        name->setTextFormat(Qt::PlainText);
        name->setText(nameOf(id, this));
        QPalette pal = name->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        name->setPalette(pal);
        QFont f = name->font();
        f.setPixelSize(12);
        name->setFont(f);
        line->addWidget(name, 1);
        rows->addWidget(row);
        m_names << name;
    }
    auto *top = new QLabel(this);
    top->setFont(emojiFont(40));
    top->setText(emoji);
    top->setTextFormat(Qt::PlainText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The emoji label is created after the box but added first, which puts it above the names.
    layout->addWidget(top, 0, Qt::AlignHCenter);
    layout->addWidget(box);
}

// Read from the labels, so the names come in the order of the ids given, with an empty entry where
// no name was found.
QStringList EmojiReactorList::names() const
{
    QStringList out;
    for (const QLabel *l : m_names) out << l->text();
    return out;
}

} // namespace kx

#include "emoji_react.moc"
