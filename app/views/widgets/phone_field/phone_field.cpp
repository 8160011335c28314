/*
 * Draws the phone field and turns input into calls on its model, which holds the state. Typing and
 * picking a country go to the model; its changed signal comes back to refresh(), which redraws the
 * country side, while the number and country signals are passed on to callers. The country side is
 * a stack of two pages, dots during the lookup and a button otherwise. The preselection waits for
 * the first show, so a field that is never shown looks nothing up.
 */
#include "spawn.h"
#include "views/widgets/phone_field/phone_field.h"

#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "root_zone.h"
#include "views/widgets/phone_field/country_picker.h"
#include "views/widgets/phone_field/phone_field_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace kx {
namespace {

constexpr int kLeftMinWidth = 100;
constexpr int kFaceHeight = 48;
constexpr int kFaceMaxWidth = 200;
constexpr int kFlagWidth = 32;
constexpr int kFlagGap = 8;
constexpr int kDotsWidth = 20;
constexpr int kDotsHeight = 16;
constexpr int kArrowSize = 24;
constexpr int kBottomLine = 1;
constexpr IconData kArrowDropDown{0xe5c5, IconFamily::Material};

// Three dots while the user's country is looked up.
class BusyDots : public QWidget {
public:
    explicit BusyDots(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxPhoneLookup"));
    }
    QSize sizeHint() const override { return {kDotsWidth, kDotsHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Mid));
        // With a width of 20 the radius is 2 and the centres lie at x = 2, 10 and 18, so the outer
        // dots just touch the sides of the box. The box itself is centred in whatever height the
        // widget gets.
        const qreal r = kDotsWidth / 10.0;
        const QRectF box(QPointF(0, (height() - kDotsHeight) / 2.0), QSizeF(kDotsWidth, kDotsHeight));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(box.left() + r + i * (kDotsWidth - 2 * r) / 2.0, box.center().y()), r, r);
    }
};

} // namespace

PhoneField::PhoneField(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_model(new PhoneFieldModel(options.initialNumber, options.initialCountryCode, this))
{
    setObjectName(QStringLiteral("kxPhoneField"));
    auto *row = new QHBoxLayout(this);
    // The bottom margin keeps the child widgets off the strip where paintEvent draws the line.
    row->setContentsMargins(0, 0, 0, kBottomLine);

    m_left = new QStackedWidget(this);
    m_left->setMinimumWidth(kLeftMinWidth);
    m_left->setMaximumWidth(kFaceMaxWidth);
    m_dots = new BusyDots(m_left);
    m_left->addWidget(m_dots);

    m_face = new QToolButton(m_left);
    m_face->setObjectName(QStringLiteral("kxPhoneCountry"));
    m_face->setAutoRaise(true);
    m_face->setFixedHeight(kFaceHeight);
    m_face->setMaximumWidth(kFaceMaxWidth);
    auto *face = new QHBoxLayout(m_face);
    face->setContentsMargins(0, 0, 0, 0);
    face->setSpacing(kFlagGap);
    m_flag = new QLabel(m_face);
    m_flag->setObjectName(QStringLiteral("kxPhoneFlag"));
    m_flag->setTextFormat(Qt::PlainText);
    m_flag->setFixedWidth(kFlagWidth);
    m_flag->setAlignment(Qt::AlignCenter);
    QFont flagFont = m_flag->font();
    // 32 * 3 / 4 gives 24 pixels, less than the label's width because an emoji is drawn wider than
    // its pixel size.
    flagFont.setPixelSize(kFlagWidth * 3 / 4);
    m_flag->setFont(flagFont);
    face->addWidget(m_flag);
    m_code = new QLabel(m_face);
    m_code->setObjectName(QStringLiteral("kxPhoneDialCode"));
    m_code->setTextFormat(Qt::PlainText);
    face->addWidget(m_code, 1);
    face->addWidget(new IconView(kArrowDropDown, kArrowSize, QColor(), m_face));
    m_left->addWidget(m_face);
    row->addWidget(m_left);
    connect(m_face, &QToolButton::clicked, this, &PhoneField::openPicker);

    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("kxPhoneNumber"));
    m_number->setFrame(false);
    m_number->setPlaceholderText(QStringLiteral("Phone number"));
    m_number->setMaxLength(PhoneFieldModel::kMaxDigits);
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_number->setText(m_model->number());
    row->addWidget(m_number, 1);
    // textEdited fires for the user's edits only, so the setText() below does not come back here;
    // textChanged would. The text is replaced only when the filter dropped something, and the
    // caret, which setText() moves to the end, is put back within the shorter text: "12a" with the
    // caret at 3 becomes "12" with the caret at 2.
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString kept = m_model->setNumberText(text);
        if (kept != text) {
            const int caret = std::min<int>(m_number->cursorPosition(), int(kept.size()));
            m_number->setText(kept);
            m_number->setCursorPosition(caret);
        }
    });

    connect(m_model, &PhoneFieldModel::changed, this, &PhoneField::refresh);
    connect(m_model, &PhoneFieldModel::numberChanged, this, &PhoneField::numberChanged);
    connect(m_model, &PhoneFieldModel::countryChanged, this, &PhoneField::countryChanged);
    // The model has not signalled anything yet, so the first state has to be drawn by hand.
    refresh();
}

QString PhoneField::dialCode() const { return m_model->dialCode(); }

QString PhoneField::number() const { return m_model->number(); }

void PhoneField::setSuffixButton(QToolButton *button)
{
    if (!button) return;
    button->setParent(this);
    // The cast relies on the constructor having installed a QHBoxLayout; another kind of layout
    // there needs a change here too.
    static_cast<QHBoxLayout *>(layout())->addWidget(button);
}

void PhoneField::refresh()
{
    m_left->setCurrentWidget(m_model->lookingUp() ? m_dots : static_cast<QWidget *>(m_face));
    const auto &country = m_model->selectedCountry();
    m_flag->setVisible(country.has_value());
    const QString text = country ? country->dialCode : QStringLiteral("Country");
    m_flag->setText(country ? country->flag : QString());
    // The room left for the text is 200 - 32 - 8 - 24 - 8 = 128 pixels. Measuring against the
    // maximum width, not the current one, makes the result independent of whether the layout has
    // run.
    const int room = kFaceMaxWidth - kFlagWidth - kFlagGap - kArrowSize - kFlagGap;
    m_code->setText(m_code->fontMetrics().elidedText(text, Qt::ElideRight, room));
    m_code->setToolTip(country ? country->name : QString());
}

void PhoneField::openPicker()
{
    // A finished lookup assigns the selection, so a country picked while it runs would be
    // overwritten.
    if (m_model->lookingUp()) return;
    const auto &selected = m_model->selectedCountry();
    auto *picker = new CountryPicker(selected ? selected->code : QString());
    QPointer<PhoneField> self(this);
    // The pointers are passed as parameters, not captured: a coroutine keeps its parameters in its
    // own frame, while captures would die with this temporary lambda at the first suspension.
    kx::spawn([](QPointer<PhoneField> self, QWidget *picker) -> QCoro::Task<> {
        DialogOptions o;
        o.routeName = QStringLiteral("country_picker");
        const QVariant code = co_await showDialog(self, picker, o);
        // The field may have been destroyed while the dialog was open, so self is tested before
        // the model is touched. An invalid result means nothing was picked and keeps the current
        // country.
        if (!self || !code.isValid()) co_return;
        if (const auto country = CountryList::byCode(code.toString())) self->m_model->pickCountry(*country);
    }(self, picker));
}

void PhoneField::showEvent(QShowEvent *)
{
    if (m_started) return;
    // A widget is shown again after each hide; without this flag a later show would run the
    // preselection again and replace the country the user picked.
    m_started = true;
    m_number->setFocus();
    // After the first frame, as the field is drawn empty first.
    QTimer::singleShot(0, this, [this] { kx::spawn(m_model->initDefaultCountryCode()); });
}

void PhoneField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - kBottomLine, width(), kBottomLine), palette().color(QPalette::WindowText));
}

} // namespace kx
