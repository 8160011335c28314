/*
 * Builds the wizard's profile steps: name, interests, picture, location and phone contacts. Each
 * constructor lays out its widgets, connects them and calls retranslate() last, because that call
 * uses the labels and buttons just made. The way on from a step runs through accept(), reached by
 * its button or by Enter, which checks the input and emits a signal; the forms do not switch steps
 * themselves. The ID and display name are read from Data::user() once, during construction, so the
 * user has to be set before a form is built for them to appear.
 */
#include "views/screens/signup/signup_profile_forms.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "helpers/permission_helper.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/location_picker.h"
#include "spawn.h"
#include "views/screens/signup/signup_form_rules.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/others/expandable_categories.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kQrSize = 180;
// AvatarPicker is given half of this, 40.0.
constexpr int kAvatarSize = 80;
constexpr int kAvatarArea = 200;
constexpr int kLocationCircle = 250;
constexpr int kContactsCircle = 200;

// Installs the column as the form's own layout, so it is called once per form, before anything is
// added.
QVBoxLayout *column(QWidget *form)
{
    auto *c = new QVBoxLayout(form);
    c->setContentsMargins(0, SizeConfig::gapLarge, 0, SizeConfig::gapLarge);
    c->setSpacing(SizeConfig::gapMedium);
    return c;
}

// The row lands at the column's current end, so callers add the content and its stretch first. The
// column takes ownership of the row.
QHBoxLayout *bottomRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    return row;
}

QString ownKavendrixId() { return Data::user() ? Data::user()->kavendrixId : QString(); }

// Empty without a user; the forms then still open, with a blank name.
QString ownDisplayName()
{
    const auto &user = Data::user();
    if (!user) return {};
    return DataHelper::getDisplayName(user->objectID, user->objectTypeID, user->name);
}

// The display name, bold, on one line cut with an ellipsis.
class ElidedName : public QLabel {
public:
    ElidedName(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        setObjectName(QStringLiteral("kxSignupDisplayName"));
        setProperty("kxSignup", QStringLiteral("strong"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        // A QLabel otherwise asks for the width of its whole text, and a long name would keep the
        // form from getting narrower.
        setMinimumWidth(1);
        setText(text);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cut from the full name each time, not from the text on show, so that a wider label
        // brings back the letters a narrow one dropped.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    // The uncut name; text() may hold the shortened one.
    QString m_full;
};

} // namespace

// --- name ---

SettingNameForm::SettingNameForm(QWidget *parent)
    : SignupForm(parent)
{
    setObjectName(QStringLiteral("kxSettingNameForm"));
    QVBoxLayout *c = column(this);
    c->addStretch(1);
    m_idCaption = label("kxNameIdCaption");
    c->addWidget(m_idCaption);
    QLabel *id = label("kxNameKavendrixId", "strong");
    id->setText(ownKavendrixId());
    c->addWidget(id);
    // The QR code encodes the user's object ID and type, so without an ID it is left out and the
    // column simply closes up.
    if (const auto &user = Data::user(); user && !user->objectID.isEmpty()) {
        QrCodeImage::Options qr;
        qr.id = user->objectID;
        qr.linkType = user->objectTypeID;
        qr.size = kQrSize;
        auto *code = new QrCodeImage(qr, this);
        code->setObjectName(QStringLiteral("kxNameQrCode"));
        c->addWidget(code, 0, Qt::AlignHCenter);
    }
    m_enter = label("kxNameEnter");
    c->addWidget(m_enter);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("kxNameField"));
    m_name->addAction(IconFont::icon(IconData{SignupGlyphs::person, IconFamily::Material}, AppTheme::placeholderGrey,
                                     SizeConfig::iconSmall),
                      QLineEdit::LeadingPosition);
    c->addWidget(m_name);
    m_error = label("kxNameError", "error", false);
    // Hidden until accept() has run once, so an untouched field shows no complaint.
    m_error->hide();
    c->addWidget(m_error);
    m_next = new QPushButton(this);
    m_next->setObjectName(QStringLiteral("kxNameNext"));
    m_next->setAutoDefault(false);
    m_next->setCursor(Qt::PointingHandCursor);
    c->addWidget(m_next, 0, Qt::AlignHCenter);
    c->addStretch(1);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Once checked, the message follows what is typed.
        if (m_checked) m_error->setVisible(signup::nameCheckFails(text));
        m_name->setProperty("error", m_error->isVisible());
        // A style sheet does not follow a changed dynamic property by itself; polishing again
        // makes the field take up or drop its error look.
        m_name->style()->polish(m_name);
    });
    connect(m_next, &QPushButton::clicked, this, &SettingNameForm::accept);
    retranslate();
}

void SettingNameForm::retranslate()
{
    m_idCaption->setText(tr("Your Kavendrix ID is"));
    m_enter->setText(tr("Enter your name"));
    m_error->setText(tr("Please enter your name"));
    m_next->setText(tr("Next"));
}

void SettingNameForm::showEvent(QShowEvent *event)
{
    SignupForm::showEvent(event);
    // Done at each showing rather than in the constructor, so the field has the cursor again when
    // the user comes back to this step.
    m_name->setFocus(Qt::OtherFocusReason);
}

void SettingNameForm::accept()
{
    // From now on textChanged keeps the message up to date: an empty field shows it, the first
    // typed character hides it, and clearing the field brings it back.
    m_checked = true;
    const QString text = m_name->text();
    m_error->setVisible(signup::nameCheckFails(text));
    m_name->setProperty("error", m_error->isVisible());
    m_name->style()->polish(m_name);
    // Sends the text untrimmed: " Ann " goes out with both blanks.
    if (const auto name = signup::nameToSend(text)) Q_EMIT next(*name);
}

// --- interests ---

SettingInterestForm::SettingInterestForm(QWidget *parent)
    : SignupForm(parent)
{
    setObjectName(QStringLiteral("kxSettingInterestForm"));
    QVBoxLayout *c = column(this);
    m_title = label("kxInterestsTitle", "title");
    c->addWidget(m_title);
    auto *line = new QHBoxLayout;
    line->setSpacing(SizeConfig::gapTiny);
    line->addStretch(1);
    m_atLeast = label("kxInterestsAtLeast", nullptr, false);
    // The three labels read as one sentence around the coloured number, so none of them may wrap
    // within the row.
    m_atLeast->setWordWrap(false);
    QLabel *three = label("kxInterestsThree", "accent", false);
    three->setWordWrap(false);
    // The rule asks for more than kInterestsShown, so the number shown is 2 + 1 = 3 and follows
    // the constant if that changes.
    three->setText(QString::number(signup::kInterestsShown + 1));
    m_interests = label("kxInterestsWord", nullptr, false);
    m_interests->setWordWrap(false);
    line->addWidget(m_atLeast);
    line->addWidget(three);
    line->addWidget(m_interests);
    line->addStretch(1);
    c->addLayout(line);

    m_categories = new ExpandableCategories(this);
    // The stretch gives the category tree the height that the title and the bottom row leave over.
    c->addWidget(m_categories, 1);

    QHBoxLayout *row = bottomRow(c);
    row->setSpacing(0);
    m_count = label("kxInterestsCount", "accent", false);
    m_count->setWordWrap(false);
    m_selectedText = label("kxInterestsSelected", nullptr, false);
    m_selectedText->setWordWrap(false);
    m_continue = arrowLink("kxInterestsContinue");
    QSizePolicy keep = m_continue->sizePolicy();
    // The hidden link keeps its place, so the bottom row does not change size when the third
    // interest makes it appear.
    keep.setRetainSizeWhenHidden(true);
    m_continue->setSizePolicy(keep);
    row->addWidget(m_count);
    row->addWidget(m_selectedText);
    row->addStretch(1);
    row->addWidget(m_continue);

    connect(m_categories, &ExpandableCategories::selectionChanged, this,
            [this](const QList<CategorySearchHierarchyEntity> &selection) {
                // The signal's list is taken as the whole selection, so the IDs are rebuilt from
                // nothing; appending alone would keep deselected ones and repeat the rest.
                m_selected.clear();
                for (const auto &e : selection) m_selected << e.categoryID;
                refresh();
            });
    // Without the tree the step cannot be done: sign-up goes on without it.
    connect(m_categories, &ExpandableCategories::loadFailed, this, [this] { Q_EMIT continued(m_selected); });
    connect(m_continue, &QPushButton::clicked, this, &SettingInterestForm::accept);
    retranslate();
    // Sets the starting state: the count reads 0 and the Continue link is hidden.
    refresh();
}

void SettingInterestForm::retranslate()
{
    m_title->setText(tr("What are your interests?"));
    m_atLeast->setText(tr("Select at least"));
    m_interests->setText(tr("interests"));
    // The row has no spacing, so this blank is what separates the word from the count before it.
    m_selectedText->setText(QLatin1Char(' ') + tr("selected"));
    m_continue->setText(tr("Continue"));
}

void SettingInterestForm::refresh()
{
    m_count->setText(QString::number(m_selected.size()));
    m_continue->setVisible(signup::showsInterestContinue(m_selected.size()));
}

void SettingInterestForm::accept()
{
    // Tested again although the link is hidden below three interests, because Enter gets here
    // without the link.
    if (signup::showsInterestContinue(m_selected.size())) Q_EMIT continued(m_selected);
}

// --- picture ---

UploadAvatarForm::UploadAvatarForm(AvatarImageSource *images, QWidget *parent)
    : SignupForm(parent)
{
    setObjectName(QStringLiteral("kxUploadAvatarForm"));
    QVBoxLayout *c = column(this);
    c->addStretch(1);
    m_idCaption = label("kxAvatarIdCaption");
    c->addWidget(m_idCaption);
    QLabel *id = label("kxAvatarKavendrixId", "strong");
    id->setText(ownKavendrixId());
    c->addWidget(id);
    auto *area = new QWidget(this);
    // A fixed height keeps the lines around the picture in place whatever the picker shows.
    area->setFixedHeight(kAvatarArea);
    auto *areaLayout = new QVBoxLayout(area);
    m_picker = new AvatarPicker(kAvatarSize / 2.0, ownDisplayName(), QString(), QString(), images, area);
    areaLayout->addWidget(m_picker, 0, Qt::AlignCenter);
    c->addWidget(area);
    c->addWidget(new ElidedName(ownDisplayName(), this));
    c->addStretch(1);
    QHBoxLayout *row = bottomRow(c);
    m_skip = link("kxAvatarSkip");
    m_continue = arrowLink("kxAvatarContinue");
    row->addWidget(m_skip);
    row->addStretch(1);
    row->addWidget(m_continue);

    // The last pick is the one sent: each pick replaces both values.
    connect(m_picker, &AvatarPicker::imagePicked, this, [this](const FilePickInfo &file) {
        m_file = file;
        m_icon.reset();
    });
    connect(m_picker, &AvatarPicker::iconPicked, this, [this](const IconDataKavo &icon) {
        m_icon = icon;
        m_file.reset();
    });
    connect(m_skip, &QPushButton::clicked, this, &UploadAvatarForm::skipped);
    connect(m_continue, &QPushButton::clicked, this, &UploadAvatarForm::accept);
    retranslate();
}

void UploadAvatarForm::retranslate()
{
    m_idCaption->setText(tr("Your Kavendrix ID is"));
    m_skip->setText(tr("Skip for now"));
    m_continue->setText(tr("Continue"));
}

void UploadAvatarForm::accept()
{
    // With nothing picked this emits nothing and the form stays; Skip is then the way on.
    // Otherwise one argument is filled and the other is empty.
    if (const auto choice = signup::avatarToSend(m_file, m_icon)) Q_EMIT continued(choice->file, choice->icon);
}

// --- location ---

SetLocationForm::SetLocationForm(QWidget *parent)
    : SignupForm(parent)
{
    setObjectName(QStringLiteral("kxSetLocationForm"));
    QVBoxLayout *c = column(this);
    c->addStretch(1);
    m_prompt = label("kxLocationPrompt");
    c->addWidget(m_prompt);
    m_circle = new SignupCircle(kLocationCircle, SignupGlyphs::locationOn, this);
    m_circle->setObjectName(QStringLiteral("kxLocationCircle"));
    c->addWidget(m_circle, 0, Qt::AlignHCenter);
    m_address = label("kxLocationAddress");
    // Stays hidden until a picked place comes with an address.
    m_address->hide();
    c->addWidget(m_address);
    c->addStretch(1);
    QHBoxLayout *row = bottomRow(c);
    m_skip = link("kxLocationSkip");
    m_continue = arrowLink("kxLocationContinue");
    row->addWidget(m_skip);
    row->addStretch(1);
    row->addWidget(m_continue);

    connect(m_circle, &SignupCircle::clicked, this, &SetLocationForm::pickPlace);
    connect(m_skip, &QPushButton::clicked, this, &SetLocationForm::skipped);
    connect(m_continue, &QPushButton::clicked, this, &SetLocationForm::accept);
    retranslate();
}

void SetLocationForm::retranslate()
{
    m_prompt->setText(QStringLiteral("Select a location for your account"));
    m_skip->setText(tr("Skip for now"));
    m_continue->setText(tr("Continue"));
}

// An ordinary slot for the circle's click; the waiting happens in the coroutine handed to spawn().
void SetLocationForm::pickPlace() { spawn(this, pick()); }

// Asks for the location permission, then for a place, and stores the answer for accept(). Nothing
// is emitted after a successful pick: the user sees the preview and may pick again before going
// on.
QCoro::Task<> SetLocationForm::pick()
{
    // The form can be destroyed while the coroutine waits. After each co_await, self has to be
    // checked before any member is touched, since this may then dangle.
    QPointer<SetLocationForm> self(this);
    const bool granted = co_await PermissionHelper().requestPermission(this, PermissionType::Location);
    if (!self) co_return;
    // A refused permission counts as skipping the step, so the wizard is not held up by it.
    if (!granted) {
        Q_EMIT self->skipped();
        co_return;
    }
    const std::optional<PickedLocation> picked = co_await LocationPicker::instance().pickLocation(self);
    // A picker closed without a choice leaves the earlier point, address and preview as they were.
    if (!self || !picked) co_return;
    // Latitude, longitude and address are set together, with no wait in between, because accept()
    // reads all three once there is a point.
    self->m_latitude = picked->latitude;
    self->m_longitude = picked->longitude;
    self->m_addressText = picked->address;
    // Mind the order: showPreview() takes the longitude first, while the continued signal sends
    // the latitude first.
    self->showPreview(picked->longitude, picked->latitude);
    self->m_address->setText(picked->address);
    // A place without an address is still a valid point; only its empty line is hidden.
    self->m_address->setVisible(!picked->address.isEmpty());
}

void SetLocationForm::showPreview(double longitude, double latitude)
{
    // A new point gets a new map: nothing of the last one's tiles stays.
    delete m_preview;
    // As a child of the circle the map lies over the glyph and is destroyed along with the circle.
    m_preview = new LocationMapView(longitude, latitude, m_circle);
    m_preview->setProperty("kxPlace", QStringLiteral("%1,%2").arg(longitude).arg(latitude));
    m_preview->setFixedSize(m_circle->size());
    // The map is a square of the circle's size; the mask cuts off its corners so that it looks
    // like the disc beneath.
    m_preview->setMask(QRegion(m_circle->rect(), QRegion::Ellipse));
    // The circle keeps the taps: a tap picks another point.
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child created after its parent is on screen stays hidden until it is shown explicitly.
    m_preview->show();
}

void SetLocationForm::accept()
{
    // The check comes first because the three values are optionals, and reading an empty one is
    // undefined. Without a point, Enter and Continue do nothing.
    if (hasPoint()) Q_EMIT continued(*m_latitude, *m_longitude, *m_addressText);
}

// --- phone contacts ---

MergePhoneContactsForm::MergePhoneContactsForm(QWidget *parent)
    : SignupForm(parent)
{
    setObjectName(QStringLiteral("kxMergePhoneContactsForm"));
    QVBoxLayout *c = column(this);
    c->addStretch(1);
    m_prompt = label("kxContactsPrompt");
    c->addWidget(m_prompt);
    m_circle = new SignupCircle(kContactsCircle, SignupGlyphs::contacts, this);
    m_circle->setObjectName(QStringLiteral("kxContactsCircle"));
    c->addWidget(m_circle, 0, Qt::AlignHCenter);
    c->addWidget(new ElidedName(ownDisplayName(), this));
    c->addStretch(1);
    m_skip = arrowLink("kxContactsSkip");
    // AlignAbsolute keeps the link at the right edge in right-to-left languages too, where
    // AlignRight alone would be mirrored.
    c->addWidget(m_skip, 0, Qt::AlignRight | Qt::AlignAbsolute);

    connect(m_circle, &SignupCircle::clicked, this, &MergePhoneContactsForm::merge);
    connect(m_skip, &QPushButton::clicked, this, &MergePhoneContactsForm::skipped);
    retranslate();
}

void MergePhoneContactsForm::retranslate()
{
    m_prompt->setText(QStringLiteral("Merge your existing phone contacts to populate your contact list in kavendrix"));
    m_skip->setText(tr("Skip for now"));
}

// Enter does the same as a click on the circle: it only asks for the merge, and the receiver of
// the signal carries it out. Skipping takes the link.
void MergePhoneContactsForm::accept() { Q_EMIT merge(); }

} // namespace kx
