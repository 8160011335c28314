/*
 * Gives the sign-up forms their shared event handling and builds the labels, links and grey discs
 * they are made of. A form creates its widgets through label(), link() and arrowLink() and sets
 * their texts in retranslate(), which changeEvent runs again on a language change. Enter that no
 * child widget uses climbs to the form and ends in its accept().
 */
#include "views/screens/signup/signup_form.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace kx {

// Derived constructors call retranslate() themselves once their widgets exist: a call from here
// would not reach their override.
SignupForm::SignupForm(QWidget *parent)
    : QWidget(parent)
{
    // Lets the form itself hold the focus, so Enter works even when no child has it.
    setFocusPolicy(Qt::StrongFocus);
}

void SignupForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void SignupForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString SignupForm::tr(const char *key) const { return KxLocalization::trans(this, QString::fromLatin1(key)); }

QLabel *SignupForm::label(const char *name, const char *role, bool centred)
{
    auto *l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (centred) l->setAlignment(Qt::AlignCenter);
    if (role) l->setProperty("kxSignup", QString::fromLatin1(role));
    return l;
}

QPushButton *SignupForm::link(const char *name)
{
    auto *b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("kxStyle", QStringLiteral("text"));
    b->setCursor(Qt::PointingHandCursor);
    // Keeps a surrounding QDialog from making this link the button that Enter presses.
    b->setAutoDefault(false);
    return b;
}

QPushButton *SignupForm::arrowLink(const char *name)
{
    QPushButton *b = link(name);
    b->setIcon(IconFont::icon(IconData{SignupGlyphs::arrowForward, IconFamily::Material}, AppTheme::primary,
                              SizeConfig::iconSmall));
    b->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    return b;
}

SignupCircle::SignupCircle(int diameter, char32_t glyph, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SignupCircle::setGlyph(char32_t glyph, bool accent)
{
    m_glyph = glyph;
    m_accent = accent;
    update();
}

void SignupCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xEE, 0xEE, 0xEE));
    p.drawEllipse(rect());
    if (hasFocus()) {
        p.setPen(QPen(AppTheme::primary, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by one so that the 2-wide pen is not clipped at the widget's edge.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    const IconData icon{m_glyph, IconFamily::Material};
    // Two fifths of the width: a disc of 250 gets a glyph of 100, drawn (250 - 100) / 2 = 75 from
    // each edge.
    const int side = width() * 2 / 5;
    const QPixmap glyph =
        IconFont::pixmap(icon, side, m_accent ? AppTheme::primary : AppTheme::placeholderGrey, devicePixelRatioF());
    p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), glyph);
}

void SignupCircle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void SignupCircle::keyPressEvent(QKeyEvent *event)
{
    // Only Space clicks here; Enter goes to the base class, which leaves it to the parent form's
    // accept().
    if (event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kx
