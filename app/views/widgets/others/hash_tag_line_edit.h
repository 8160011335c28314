#pragma once
// A one-line field that marks the hashtags, names and web addresses in its
// text while the user types (the words HashTaggableText shows as links),
// drawn bold over the field's own colour.
#include <QLineEdit>
#include <QStringList>

namespace kx {

class HashTagLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HashTagLineEdit(QWidget *parent = nullptr);

    // The words marked now, in text order.
    const QStringList &markedWords() const { return m_marked; }

private:
    void mark();

    QStringList m_marked;
};

} // namespace kx
