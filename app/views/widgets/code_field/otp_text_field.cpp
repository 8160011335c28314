/*
 * Shows a code field as a row of fixed-size boxes over one OtpCodeModel, which holds the digits
 * and the focus. A box passes its keys and Qt focus events to the model under its index and draws
 * what the model returns. Changes come back through changed() to syncFocus(), which moves the
 * keyboard focus to match and repaints the boxes. The model's completed() is passed on as the
 * field's own signal.
 */
#include "views/widgets/code_field/otp_text_field.h"

#include "config/app_theme.h"
#include "views/widgets/code_field/otp_code_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace kx {
namespace {

constexpr int kUnderline = 2;
constexpr int kBoxHeightFactor = 2; // a box is twice the digit's height

// One box: draws its digit and an underline, forwards keys to the model.
class OtpBox : public QWidget {
public:
    OtpBox(OtpCodeModel *model, int index, const OTPTextField::Options &o, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_index(index)
    {
        setObjectName(QStringLiteral("kxOtpBox%1").arg(index));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        QFont f = font();
        f.setPixelSize(o.fontPixelSize);
        f.setWeight(QFont::Bold);
        setFont(f);
        // With the default options a box is 40 px wide and 24 * 2 = 48 px high.
        setFixedSize(o.boxWidth, o.fontPixelSize * kBoxHeightFactor);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->matches(QKeySequence::Paste)) {
            const QClipboard *clipboard = QGuiApplication::clipboard();
            m_model->paste(m_index, clipboard ? clipboard->text() : QString());
        } else if (e->key() == Qt::Key_Backspace) {
            m_model->backspace(m_index);
        } else if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
            m_model->type(m_index, e->text());
        } else {
            // Keys without printable text, such as the arrows, go to the base class, which leaves
            // them for the parent; the return keeps them from being accepted below.
            QWidget::keyPressEvent(e);
            return;
        }
        e->accept();
    }
    void focusInEvent(QFocusEvent *e) override
    {
        QWidget::focusInEvent(e);
        m_model->setFocus(m_index);
        update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QWidget::focusOutEvent(e);
        // When the model itself moved the focus, it already names the next box, and the test keeps
        // this late event from wiping that choice.
        if (m_model->focus() == m_index) m_model->setFocus(OtpCodeModel::kNoFocus);
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool focused = m_model->focus() == m_index;
        p.setPen(palette().color(QPalette::Text));
        p.drawText(rect().adjusted(0, 0, 0, -kUnderline), Qt::AlignCenter, m_model->displayText(m_index));
        p.fillRect(QRect(0, height() - kUnderline, width(), kUnderline),
                   focused ? AppTheme::errorColor : AppTheme::primary);
        if (focused) {
            // The caret after the box's content.
            const int x = width() / 2 + fontMetrics().horizontalAdvance(m_model->displayText(m_index)) / 2 + 1;
            p.fillRect(QRect(x, height() / 4, 1, height() / 2), palette().color(QPalette::Text));
        }
    }

private:
    OtpCodeModel *m_model;
    int m_index;
};

} // namespace

OTPTextField::OTPTextField(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_model(new OtpCodeModel(options.length, options.obscure, this))
{
    setObjectName(QStringLiteral("kxOtpTextField"));
    setFixedWidth(options.width);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Equal space around each box.
    row->addStretch(1);
    for (int i = 0; i < options.length; ++i) {
        auto *box = new OtpBox(m_model, i, options, this);
        m_boxes.push_back(box);
        // Two units between boxes against one at each end: four boxes of 40 in 460 leave 300 px
        // for 8 units, so about 37 px at the ends and 75 between.
        if (i > 0) row->addStretch(2);
        row->addWidget(box);
    }
    row->addStretch(1);
    connect(m_model, &OtpCodeModel::changed, this, &OTPTextField::syncFocus);
    connect(m_model, &OtpCodeModel::completed, this, &OTPTextField::completed);
}

// The hasFocus() tests matter: setFocus() triggers focusInEvent(), which calls the model again,
// and the model ignores a box it already has, so the exchange stops there.
void OTPTextField::syncFocus()
{
    const int f = m_model->focus();
    if (f == OtpCodeModel::kNoFocus) {
        for (QWidget *b : m_boxes)
            if (b->hasFocus()) b->clearFocus();
    } else if (!m_boxes[std::size_t(f)]->hasFocus()) {
        m_boxes[std::size_t(f)]->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget *b : m_boxes) b->update();
}

void OTPTextField::cleanOTPView() { m_model->cleanOTPView(); }

void OTPTextField::focusNodeBehavior(int index) { m_model->focusNodeBehavior(index); }

void OTPTextField::requestFocus() { m_model->requestFocus(); }

void OTPTextField::showEvent(QShowEvent *)
{
    if (m_shownOnce) return;
    // Set even without autofocus. Showing the field again later leaves the focus where it is.
    m_shownOnce = true;
    if (m_options.autofocus) m_model->requestFocus();
}

} // namespace kx
