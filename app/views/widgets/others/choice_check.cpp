#include "views/widgets/others/choice_check.h"

#include "config/size_config.h"
#include "platform/icon_font.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kx {
namespace {

// White box with a thin border, round for a radio; a black check inside
// while selected.
class ChoiceBox : public QWidget {
public:
    ChoiceBox(const ChoiceCheck *owner, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("kxChoiceBox"));
        setFixedSize(ChoiceCheck::kBox, ChoiceCheck::kBox);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = m_owner->isSelected();
        p.setPen(QPen(on ? QColor(Qt::black) : QColor(158, 158, 158, 178), 1));
        p.setBrush(Qt::white);
        const qreal radius = m_owner->isRadio() ? ChoiceCheck::kBox / 2.0 : SizeConfig::gapTiny;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (on) {
            p.setFont(IconFont::font(Icons::check.family, ChoiceCheck::kMark));
            p.setPen(Qt::black);
            p.drawText(rect(), Qt::AlignCenter, IconFont::text(Icons::check));
        }
    }

private:
    const ChoiceCheck *m_owner;
};

} // namespace

ChoiceCheck::ChoiceCheck(QWidget *label, bool selected, bool radio, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_radio(radio)
{
    setObjectName(QStringLiteral("kxChoiceCheck"));
    setProperty("selected", selected);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);
    row->setSpacing(SizeConfig::gapSmall);
    m_box = new ChoiceBox(this, this);
    row->addWidget(m_box);
    if (label) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
    }
}

void ChoiceCheck::setSelected(bool selected)
{
    m_selected = selected;
    setProperty("selected", selected);
    m_box->update();
}

// The press is the row's own: left to the widgets under it, a chat list
// would take it for the start of a press-and-hold on its message.
void ChoiceCheck::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ChoiceCheck::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT changed(!m_selected);
}

// Space and Enter toggle a focused row as a click does.
void ChoiceCheck::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: Q_EMIT changed(!m_selected); break;
    default: QWidget::keyPressEvent(event);
    }
}

} // namespace kx
