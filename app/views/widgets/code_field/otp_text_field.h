#pragma once
// A short numeric code, one digit per box (4 or 6): typing moves from box
// to box, backspace goes back, a pasted code fills the boxes, and the code
// is reported once every box holds a digit.
#include <QWidget>
#include <vector>

namespace kx {

class OtpCodeModel;

class OTPTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int length = 4;
        int width = 460;   // of the row of boxes
        int boxWidth = 40; // 52 in the sign-up activation form
        int fontPixelSize = 24;
        bool obscure = false;
        bool autofocus = false;
    };

    explicit OTPTextField(const Options &options, QWidget *parent = nullptr);

    OtpCodeModel *model() const { return m_model; }
    // The box widgets, first to last.
    QWidget *boxWidget(int i) const { return m_boxes.at(std::size_t(i)); }

    // What callers holding the field do after a failed attempt.
    void cleanOTPView();
    void focusNodeBehavior(int index);
    void requestFocus();

Q_SIGNALS:
    void completed(const QString &code);

protected:
    void showEvent(QShowEvent *) override;

private:
    void syncFocus();

    Options m_options;
    OtpCodeModel *m_model;
    std::vector<QWidget *> m_boxes;
    bool m_shownOnce = false;
};

} // namespace kx
