/*
 * Declares five widgets on a common SignupForm base, each overriding accept() and retranslate()
 * and handing out its child widgets through const getters. What the user chose leaves a form as
 * signal arguments, and no signal names a following step, so the order of the forms is up to
 * whoever connects them. Forms that may be passed over have a skipped() signal of their own, so a
 * receiver need not read an empty value as a skip.
 */
#pragma once
// The wizard's forms for a new account, once its phone is verified: name,
// interests, picture, location and phone contacts. Each keeps its own input
// and reports by signal; only the location form asks the outside world
// (the location permission and the place picker).
#include "models/file_pick_info.h"
#include "views/screens/signup/signup_form.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class AvatarImageSource;
class AvatarPicker;
class ExpandableCategories;
class SignupCircle;
class LocationMapView;

class SettingNameForm : public SignupForm {
    Q_OBJECT
public:
    explicit SettingNameForm(QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *nextButton() const { return m_next; }
    void accept() override;

Q_SIGNALS:
    void next(const QString &name);

protected:
    void retranslate() override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_idCaption;
    QLabel *m_enter;
    QLineEdit *m_name;
    QLabel *m_error;
    QPushButton *m_next;
    bool m_checked = false;
};

class SettingInterestForm : public SignupForm {
    Q_OBJECT
public:
    explicit SettingInterestForm(QWidget *parent = nullptr);

    ExpandableCategories *categories() const { return m_categories; }
    QPushButton *continueLink() const { return m_continue; }
    // Returned by value, so a caller's list stays as it was when the selection changes later.
    QStringList selected() const { return m_selected; }
    void accept() override;

Q_SIGNALS:
    void continued(const QStringList &categoryIds);

protected:
    void retranslate() override;

private:
    void refresh();

    QStringList m_selected;
    QLabel *m_title;
    QLabel *m_atLeast;
    QLabel *m_interests;
    QLabel *m_count;
    QLabel *m_selectedText;
    ExpandableCategories *m_categories;
    QPushButton *m_continue;
};

class UploadAvatarForm : public SignupForm {
    Q_OBJECT
public:
    // `images`: where pictures come from (not owned); null: the file pickers.
    explicit UploadAvatarForm(AvatarImageSource *images = nullptr, QWidget *parent = nullptr);

    AvatarPicker *picker() const { return m_picker; }
    QPushButton *skipLink() const { return m_skip; }
    QPushButton *continueLink() const { return m_continue; }
    void accept() override;

Q_SIGNALS:
    // File and icon are separate optionals, so a receiver must test each one before reading it.
    void continued(const std::optional<kx::FilePickInfo> &file, const std::optional<kx::IconDataKavo> &icon);
    void skipped();

protected:
    void retranslate() override;

private:
    // Held by value, which is why the headers of both types are included in full while the widgets
    // are only declared.
    std::optional<FilePickInfo> m_file;
    std::optional<IconDataKavo> m_icon;
    QLabel *m_idCaption;
    AvatarPicker *m_picker;
    QPushButton *m_skip;
    QPushButton *m_continue;
};

class SetLocationForm : public SignupForm {
    Q_OBJECT
public:
    explicit SetLocationForm(QWidget *parent = nullptr);

    SignupCircle *circle() const { return m_circle; }
    QLabel *addressLabel() const { return m_address; }
    // The map of the picked point inside the circle; none before a pick.
    LocationMapView *preview() const { return m_preview; }
    QPushButton *skipLink() const { return m_skip; }
    QPushButton *continueLink() const { return m_continue; }
    // Tests whether the optionals are set, not what they hold: latitude 0.0 on the equator or an
    // empty address still counts. With only two of the three set there is no point yet.
    bool hasPoint() const { return m_latitude && m_longitude && m_addressText; }
    void accept() override;
    // The circle's tap: the permission, then the picker.
    void pickPlace();

Q_SIGNALS:
    void continued(double latitude, double longitude, const QString &address);
    void skipped();

protected:
    void retranslate() override;

private:
    QCoro::Task<> pick();
    // Longitude comes first here but second in continued(). Both are plain doubles, so swapped
    // arguments would compile without a warning.
    void showPreview(double longitude, double latitude);

    std::optional<double> m_latitude;
    std::optional<double> m_longitude;
    std::optional<QString> m_addressText;
    QLabel *m_prompt;
    SignupCircle *m_circle;
    // Null until a map is created, so users of preview() must test it. The other widget pointers
    // have no initializer and rely on the constructor to set them.
    LocationMapView *m_preview = nullptr;
    QLabel *m_address;
    QPushButton *m_skip;
    QPushButton *m_continue;
};

class MergePhoneContactsForm : public SignupForm {
    Q_OBJECT
public:
    explicit MergePhoneContactsForm(QWidget *parent = nullptr);

    SignupCircle *circle() const { return m_circle; }
    QPushButton *skipLink() const { return m_skip; }
    void accept() override;

Q_SIGNALS:
    // Carries no contacts, only the user's choice; whoever connects has to get them.
    void merge();
    void skipped();

protected:
    void retranslate() override;

private:
    QLabel *m_prompt;
    SignupCircle *m_circle;
    QPushButton *m_skip;
};

} // namespace kx
