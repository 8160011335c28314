#pragma once
// The body of the "remove" confirmation of objects: report reasons to tick
// and two choices, "Remove & block" (code "3", the reasons plus "Block") and
// "Just remove" (code "2", the reasons without "Block"), each handed to the
// host at once. Reasons are always the English texts.
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QToolButton;

namespace kx {

// The state: the chosen code and the reasons, in ticking order.
class BlockOptions {
public:
    static const QStringList &reasonTexts(); // the five reasons, in order

    void setReason(const QString &reason, bool ticked);
    // The code and the reasons to hand to the host.
    QStringList chooseBlock();
    QStringList chooseRemove();
    const QString &code() const { return m_code; }
    const QStringList &reasons() const { return m_reasons; }

private:
    QString m_code;
    QStringList m_reasons;
};

class BlockOptionsWidget : public QWidget {
    Q_OBJECT
public:
    explicit BlockOptionsWidget(QWidget *parent = nullptr);

    const BlockOptions &options() const { return m_options; }
    QCheckBox *reasonBox(int index) const { return m_boxes.value(index); }
    QToolButton *blockChip() const { return m_block; }
    QToolButton *removeChip() const { return m_remove; }

Q_SIGNALS:
    void chosen(const QString &code, const QStringList &reasons);

private:
    void showChoice();

    BlockOptions m_options;
    QList<QCheckBox *> m_boxes;
    QToolButton *m_block;
    QToolButton *m_remove;
};

} // namespace kx
