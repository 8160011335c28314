#include "views/widgets/others/hash_tag_line_edit.h"

#include "views/widgets/others/hash_tag_detector.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>

namespace kx {

HashTagLineEdit::HashTagLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &HashTagLineEdit::mark);
}

void HashTagLineEdit::mark()
{
    // A line edit takes character formats only through an input method
    // event; one with no preedit and no commit text changes nothing else.
    const QList<DetectedWord> words = HashTagDetector::detect(text());
    QList<QInputMethodEvent::Attribute> formats;
    QStringList marked;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (const DetectedWord &w : words) {
        formats << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, int(w.start) - cursorPosition(),
                                                int(w.length), bold);
        marked << w.text;
    }
    if (marked.isEmpty() && m_marked.isEmpty()) return;
    m_marked = marked;
    QInputMethodEvent event(QString(), formats);
    QCoreApplication::sendEvent(this, &event);
}

} // namespace kx
