#pragma once
// The digits of a code field, one per box, and where the focus goes as
// digits are typed, pasted or deleted. The widget forwards keys here and
// draws what it holds.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace kx {

class OtpCodeModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoFocus = -1;

    explicit OtpCodeModel(int length, bool obscure = false, QObject *parent = nullptr);

    int length() const { return int(m_boxes.size()); }
    // The digit of box i, or "" for an empty box.
    QString box(int i) const { return m_boxes.at(std::size_t(i)); }
    QStringList boxes() const;
    // What box i shows: its digit, "•" for an obscured digit once the box
    // has lost the focus, "" otherwise.
    QString displayText(int i) const;
    int focus() const { return m_focus; }
    bool moveBack() const { return m_moveBack; }
    // Every box holds a digit.
    bool check() const;
    QString code() const;

    // Input into box i as the person makes it.
    void type(int i, const QString &text); // typed characters (only digits count)
    void paste(int i, const QString &text);
    void backspace(int i);
    // The focus moved to box i (a click or Tab), or away (kNoFocus).
    void setFocus(int i);

    // Empties every box and focuses the first.
    void cleanOTPView();
    // Sets the move-back flag for box i (see moveBack()).
    void focusNodeBehavior(int i);
    void requestFocus();

    static bool checkIfNumberExists(const QString &text);

Q_SIGNALS:
    void changed();
    // Every box holds a digit after a change the person made.
    void completed(const QString &code);

private:
    // Text s (trimmed) arrived in box i.
    void receive(int i, const QString &s);
    void finishChange(int i, bool movedForward);
    void moveFocus(int i);

    std::vector<QString> m_boxes;
    std::vector<bool> m_obscured; // per box: hide the digit behind a dot
    bool m_obscure;
    int m_focus = kNoFocus;
    bool m_moveBack = false;
};

} // namespace kx
