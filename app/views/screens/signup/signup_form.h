#pragma once
// What every form of the sign-up wizard shares: texts set again when the
// language changes, Enter as the form's way on, and the small pieces the
// forms are built from (titles, arrow links, grey circles).
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kx {

class SignupForm : public QWidget {
    Q_OBJECT
public:
    explicit SignupForm(QWidget *parent = nullptr);

    // Enter: the form's way on, where it has one now.
    virtual void accept() {}

protected:
    // Sets every text; called once built and at every language change.
    virtual void retranslate() {}
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    QString tr(const char *key) const;

    // A plain-text label; `role` picks its look in the sheet ("title", "strong",
    // "accent", "error", "caption" or none).
    QLabel *label(const char *name, const char *role = nullptr, bool centred = true);
    // A link in the primary colour with a forward arrow after its text.
    QPushButton *arrowLink(const char *name);
    // A link in the primary colour.
    QPushButton *link(const char *name);
};

// A light grey disc with a large grey glyph, or whatever paints over it;
// clicked by mouse or by Space/Enter when focused.
class SignupCircle : public QWidget {
    Q_OBJECT
public:
    SignupCircle(int diameter, char32_t glyph, QWidget *parent = nullptr);
    void setGlyph(char32_t glyph, bool accent);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    char32_t m_glyph;
    bool m_accent = false;
};

// Material Icons code points the wizard draws.
namespace SignupGlyphs {
inline constexpr char32_t arrowForward = 0xe5c8;
inline constexpr char32_t person = 0xe7fd;
inline constexpr char32_t locationOn = 0xe0c8;
inline constexpr char32_t contacts = 0xe0ba;
inline constexpr char32_t navigateBefore = 0xe408;
} // namespace SignupGlyphs

} // namespace kx
