#pragma once
// The PIN change from the settings, in three steps of one screen class: the
// current PIN (which the server verifies), the new PIN, the new PIN again.
// Each step is a fresh screen in place of the last, carrying PinData, so
// back from any step leaves the whole flow.
#include "platform/overlay.h"
#include "views/screen.h"

#include <QString>
#include <memory>
#include <optional>

class QLabel;

namespace kx {

class OTPTextField;
struct APIResult;

struct PinData {
    enum Step { EnterCurrent = 0, EnterNew = 1, ConfirmNew = 2 };
    int currentState = EnterCurrent;
    QString oldPin;
    QString newPin;
    QString confirmNewPin;
    bool operator==(const PinData &) const = default;
};

// What a submitted PIN leads to, decided without a screen.
struct PinChangePlan {
    enum class Action {
        VerifyCurrent, // ask the server whether the PIN is the current one
        NextStep,      // replace the step with `data`
        Save,          // save `data.newPin` with `data.oldPin`
        Mismatch,      // warn, then replace the step with `data`
    };
    Action action;
    PinData data;

    static PinChangePlan submit(const PinData &data, const QString &pin);
    // After the server's answer to VerifyCurrent: the next step on success.
    static std::optional<PinData> afterVerify(const PinData &data, const QString &pin, bool accepted);
    // The translation key of the step's description.
    static QString descriptionKey(int currentState);
};

class ProfileChangePinScreen : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "change_pin";
    static constexpr const char *kInvalidPin = "Invalid Pin Number";

    explicit ProfileChangePinScreen(std::optional<PinData> data = std::nullopt, QWidget *parent = nullptr);
    ~ProfileChangePinScreen() override;

    const PinData &data() const { return m_data; }
    OTPTextField *pinField() const { return m_pin; }
    bool isLoading() const { return m_busy != nullptr; }

protected:
    void retranslate() override;

private:
    void submit(const QString &pin);
    void replaceStep(std::optional<PinData> data);
    void setLoading(bool on);
    static QCoro::Task<> verify(QPointer<ProfileChangePinScreen> self, PinData data, QString pin);
    static QCoro::Task<> save(QPointer<ProfileChangePinScreen> self, PinData data);

    PinData m_data;
    QLabel *m_title;
    QLabel *m_description;
    OTPTextField *m_pin;
    std::unique_ptr<Overlay::LoadingHandle> m_busy;
};

} // namespace kx
