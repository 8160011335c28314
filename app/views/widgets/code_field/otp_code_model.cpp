/*
 * Keeps one string per box and decides where the focus goes after each input. type() and paste()
 * append the new text to what the box holds and pass it to receive(), which spreads the digits
 * over the boxes; finishChange() then moves the focus and emits the signals. moveFocus() refreshes
 * the hide flags and, for the newly focused box, the move-back flag that backspace() reads. The
 * boxes must be up to date before it runs, since both are computed from them.
 */
#include "views/widgets/code_field/otp_code_model.h"

#include <algorithm>

namespace kx {
namespace {

const QString kDot = QStringLiteral("\u2022");

QString stripped(const QString &text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char('\t'));
    return s;
}

// QChar::isDigit() also accepts the digits of other scripts; the limit of 128 leaves 0 to 9.
QString digitOrEmpty(QChar c) { return c.isDigit() && c.unicode() < 128 ? QString(c) : QString(); }

} // namespace

OtpCodeModel::OtpCodeModel(int length, bool obscure, QObject *parent)
    : QObject(parent)
    , m_boxes(std::size_t(std::max(0, length)))
    , m_obscured(std::size_t(std::max(0, length)), false)
    , m_obscure(obscure)
{}

bool OtpCodeModel::checkIfNumberExists(const QString &text)
{
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    return false;
}

QStringList OtpCodeModel::boxes() const
{
    QStringList list;
    for (const QString &b : m_boxes) list << b;
    return list;
}

QString OtpCodeModel::displayText(int i) const
{
    const QString &b = m_boxes.at(std::size_t(i));
    if (!m_obscure) return b;
    return m_obscured.at(std::size_t(i)) && checkIfNumberExists(b) ? kDot : QString();
}

bool OtpCodeModel::check() const
{
    if (m_boxes.empty()) return false;
    for (const QString &b : m_boxes)
        if (!checkIfNumberExists(b)) return false;
    return true;
}

QString OtpCodeModel::code() const
{
    QString c;
    for (const QString &b : m_boxes) c += b;
    return c;
}

void OtpCodeModel::type(int i, const QString &text)
{
    // Only digits can be typed, as on the numeric keypad.
    if (i < 0 || i >= length() || !checkIfNumberExists(text)) return;
    QString digits;
    for (QChar c : text) digits += digitOrEmpty(c);
    receive(i, m_boxes[std::size_t(i)] + digits);
}

void OtpCodeModel::paste(int i, const QString &text)
{
    if (i < 0 || i >= length() || !checkIfNumberExists(text)) return;
    receive(i, m_boxes[std::size_t(i)] + text);
}

void OtpCodeModel::receive(int i, const QString &t)
{
    const QString s = stripped(t);
    const int n = length();
    auto &self = m_boxes[std::size_t(i)];
    self = s;
    if (s.size() >= 2 && s.size() <= 5) {
        // A digit after the one held goes on to the following boxes.
        self = digitOrEmpty(s.at(0));
        // Box 1 holds "4" and gets "7": s is "47", so box 1 keeps "4" and box 2 takes "7". In the
        // last box the loop ends at once and the "7" is dropped. A non-digit uses up its position
        // and leaves that box as it was.
        for (int k = 1; k < s.size() && i + k < n; ++k) {
            const QString d = digitOrEmpty(s.at(k));
            if (!d.isEmpty()) m_boxes[std::size_t(i + k)] = d;
        }
    } else if (s.size() >= 6) {
        // A pasted code fills the field from the first box, whatever box got it.
        for (int k = 0; k < s.size() && k < n; ++k) {
            const QString d = digitOrEmpty(s.at(k));
            if (!d.isEmpty()) m_boxes[std::size_t(k)] = d;
        }
    }
    // A box keeps one character: of two or more, the second.
    if (self.size() >= 2)
        self = digitOrEmpty(self.at(1));
    else if (self.size() == 1)
        self = digitOrEmpty(self.at(0));
    finishChange(i, true);
}

void OtpCodeModel::backspace(int i)
{
    if (i < 0 || i >= length()) return;
    const bool hadDigit = checkIfNumberExists(m_boxes[std::size_t(i)]);
    if (!hadDigit && i == 0) return; // nothing to delete, nowhere to go
    // m_moveBack means the focus came to an empty box after a filled one, so one key press deletes
    // the previous digit. With "1", "2" and an empty box 2 in focus, box 1 is cleared and focused;
    // the flag is then computed again, and the next press clears box 0.
    if (m_moveBack && i > 0) m_boxes[std::size_t(i - 1)].clear();
    m_boxes[std::size_t(i)].clear();
    moveFocus(std::max(0, i - 1));
    Q_EMIT changed();
}

void OtpCodeModel::finishChange(int i, bool movedForward)
{
    const int n = length();
    if (movedForward && i < n - 1)
        moveFocus(i + 1);
    else
        moveFocus(kNoFocus);
    Q_EMIT changed();
    // receive() runs with a valid index, so n is at least 1 here. A change to a field that is
    // still full afterwards emits completed() again.
    if (checkIfNumberExists(m_boxes[std::size_t(n - 1)]) && check()) Q_EMIT completed(code());
}

void OtpCodeModel::setFocus(int i)
{
    if (i != kNoFocus && (i < 0 || i >= length())) return;
    // Ends the loop with the widget: its focus event reports the box that the model has just
    // chosen, and no second changed() follows.
    if (i == m_focus) return;
    moveFocus(i);
    Q_EMIT changed();
}

void OtpCodeModel::moveFocus(int i)
{
    const int old = m_focus;
    if (old == i) return;
    m_focus = i;
    // Every focus change re-reads whether the box hides a digit.
    if (old != kNoFocus) m_obscured[std::size_t(old)] = checkIfNumberExists(m_boxes[std::size_t(old)]);
    if (i != kNoFocus) {
        m_obscured[std::size_t(i)] = checkIfNumberExists(m_boxes[std::size_t(i)]);
        focusNodeBehavior(i);
    }
}

void OtpCodeModel::focusNodeBehavior(int i)
{
    if (i <= 0 || i >= length()) {
        m_moveBack = false;
        return;
    }
    m_moveBack = m_boxes[std::size_t(i)].isEmpty() && checkIfNumberExists(m_boxes[std::size_t(i - 1)]);
}

void OtpCodeModel::cleanOTPView()
{
    for (auto &b : m_boxes) b.clear();
    std::fill(m_obscured.begin(), m_obscured.end(), false);
    // Reset by hand, because moveFocus(0) would return early if box 0 already had the focus and
    // leave m_moveBack stale.
    m_focus = kNoFocus;
    moveFocus(length() > 0 ? 0 : kNoFocus);
    Q_EMIT changed();
}

void OtpCodeModel::requestFocus()
{
    if (length() > 0) setFocus(0);
}

} // namespace kx
