#include "views/screens/chat/create_appointment_message.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "platform/location_picker.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/calendar/appointment_form.h"
#include "views/widgets/form/form_field.h"
#include "views/widgets/others/kx_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kCreateAppointmentDescriptionLines = 4;
constexpr IconData kCreateAppointmentClock{0xe192, IconFamily::Material}; // access_time

QPushButton *createAppointmentPickButton(const QString &name, const IconData &icon, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon));
    return b;
}

QFrame *createAppointmentDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("kxCreateAppointmentDivider"));
    line->setFrameShape(QFrame::HLine);
    return line;
}

} // namespace

QToolButton *messageEditorBarButton(const QString &name, const IconData &icon, const QColor &color)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, color, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    b->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    return b;
}

CreateAppointmentMessage::CreateAppointmentMessage(QWidget *parent)
    : QWidget(parent)
    , m_plan(AppointmentPlan::initialize(std::nullopt))
{
    setObjectName(QStringLiteral("kxCreateAppointmentMessage"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_close =
        messageEditorBarButton(QStringLiteral("kxCreateAppointmentClose"), Icons::close, AppTheme::current().iconColor);
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, m_close, [this] {
        m_close->setIcon(IconFont::icon(Icons::close, AppTheme::current().iconColor, SizeConfig::icon));
    });
    m_check = messageEditorBarButton(QStringLiteral("kxCreateAppointmentCheck"), Icons::check, AppTheme::primary);
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Create appointment")), m_close, true,
                                {m_check}, nullptr, this);
    bar->setObjectName(QStringLiteral("kxCreateAppointmentBar"));
    outer->addWidget(bar);

    auto *content = new QWidget(this);
    outer->addWidget(content, 1);
    QVBoxLayout *column = formEditorColumn(content, QStringLiteral("kxCreateAppointmentBody"));
    QWidget *body = column->parentWidget();
    auto label = [this, body](const char *key) {
        auto *l = new QLabel(KxLocalization::trans(this, QString::fromLatin1(key)), body);
        l->setObjectName(QStringLiteral("kxAppointmentLabel"));
        return l;
    };

    auto *allDayRow = new QHBoxLayout;
    allDayRow->addWidget(label("All day"), 1);
    m_allDay = new KxSwitch(body);
    m_allDay->setObjectName(QStringLiteral("kxCreateAppointmentAllDay"));
    allDayRow->addWidget(m_allDay);
    column->addLayout(allDayRow);

    m_rows.startDate =
        createAppointmentPickButton(QStringLiteral("kxCreateAppointmentStartDate"), Icons::calendar_today, body);
    m_rows.startTime =
        createAppointmentPickButton(QStringLiteral("kxCreateAppointmentStartTime"), kCreateAppointmentClock, body);
    m_rows.endDate =
        createAppointmentPickButton(QStringLiteral("kxCreateAppointmentEndDate"), Icons::calendar_today, body);
    m_rows.endTime =
        createAppointmentPickButton(QStringLiteral("kxCreateAppointmentEndTime"), kCreateAppointmentClock, body);
    for (auto [key, date, time] :
         {std::tuple{"From", m_rows.startDate, m_rows.startTime}, std::tuple{"To", m_rows.endDate, m_rows.endTime}}) {
        column->addWidget(createAppointmentDivider(body));
        auto *row = new QHBoxLayout;
        row->addWidget(label(key), 1);
        row->addWidget(date);
        row->addWidget(time);
        column->addLayout(row);
    }
    column->addWidget(createAppointmentDivider(body));

    auto selectRow = [&](const char *key, const QString &name, QLabel *&text) {
        return appointmentSelectRow(label(key), name, text, AppTheme::primary, body, column);
    };
    m_location = selectRow("Location", QStringLiteral("kxCreateAppointmentLocation"), m_rows.locationText);
    column->addWidget(createAppointmentDivider(body));
    m_timezone = selectRow("Time zone", QStringLiteral("kxCreateAppointmentTimezone"), m_rows.timezoneText);

    m_title = new QLineEdit(body);
    m_title->setObjectName(QStringLiteral("kxAppointmentTitle"));
    m_title->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Title")));
    column->addWidget(m_title);
    column->addSpacing(SizeConfig::gapSmall);
    m_description = new QPlainTextEdit(body);
    m_description->setObjectName(QStringLiteral("kxAppointmentDescription"));
    m_description->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Description")));
    m_description->setFixedHeight(kCreateAppointmentDescriptionLines * fontMetrics().lineSpacing()
                                  + 2 * SizeConfig::gapSmall);
    column->addWidget(m_description);
    column->addStretch(1);

    connect(m_close, &QToolButton::clicked, this, &CreateAppointmentMessage::leave);
    connect(bar, &KxAppBarSub::navigateBefore, this, &CreateAppointmentMessage::leave);
    connect(m_check, &QToolButton::clicked, this, &CreateAppointmentMessage::submit);
    connect(m_allDay, &QAbstractButton::toggled, this, [this](bool on) {
        m_plan.allDay = on ? 1 : 0;
        refresh();
    });
    const auto changed = [this] { refresh(); };
    for (const bool start : {true, false}) {
        connect(start ? m_rows.startDate : m_rows.endDate, &QPushButton::clicked, this,
                [this, start, changed] { pickAppointmentDate(this, m_plan, start, changed); });
        connect(start ? m_rows.startTime : m_rows.endTime, &QPushButton::clicked, this,
                [this, start, changed] { pickAppointmentTime(this, m_plan, start, changed); });
    }
    connect(m_location, &QPushButton::clicked, this, [this] { spawn(this, pickLocation()); });
    connect(m_timezone, &QPushButton::clicked, this,
            [this, changed] { pickAppointmentTimezone(this, m_plan, changed); });
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString &text) { m_plan.title = text; });
    // Enter in the one-line title confirms, as everywhere else on the page.
    connect(m_title, &QLineEdit::returnPressed, this, &CreateAppointmentMessage::submit);
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_plan.description = m_description->toPlainText(); });
    refresh();
}

QCoro::Task<std::optional<Json>> CreateAppointmentMessage::open(QWidget *context)
{
    auto *page = new CreateAppointmentMessage;
    auto saved = std::make_shared<std::optional<Json>>();
    connect(page, &CreateAppointmentMessage::submitted, page,
            [saved](const QString &text) { *saved = Json::parse(text.toStdString()); });
    DialogOptions pageOptions = DialogOptions::fullWindow(QStringLiteral("create_appointment"));
    pageOptions.panelBackground = false; // the page paints its own, in the theme in force
    co_await showDialog(context, page, pageOptions);
    co_return *saved;
}

Json CreateAppointmentMessage::formValue() const
{
    Json value = m_plan.formValue();
    if (!m_placePicked) {
        value["Latitude"] = nullptr;
        value["Longitude"] = nullptr;
    }
    return value;
}

bool CreateAppointmentMessage::submit()
{
    if (m_plan.title.isEmpty()) {
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Title cannot be empty")));
        return false;
    }
    Q_EMIT submitted(QString::fromStdString(formValue().dump()));
    closeDialog(this, QVariant(true));
    return true;
}

void CreateAppointmentMessage::leave() { closeDialog(this); }

void CreateAppointmentMessage::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape: leave(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The description takes Enter as a new line.
        if (focusWidget() != m_description) {
            submit();
            return;
        }
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> CreateAppointmentMessage::pickLocation()
{
    QPointer<CreateAppointmentMessage> self(this);
    LocationPickOptions options;
    options.showSwitch = true;
    const PickedLocation start{m_plan.latitude, m_plan.longitude, m_plan.address};
    std::optional<PickedLocation> picked;
    try {
        picked = co_await LocationPicker::instance().pickLocation(this, start, options);
    } catch (const std::exception &error) {
        Utils::logError(LogMessage(QStringLiteral("CreateAppointmentMessage: _onPressedLocation is : ")
                                   + QString::fromUtf8(error.what())));
        co_return;
    }
    if (!self || !picked) co_return;
    m_plan.latitude = picked->latitude;
    m_plan.longitude = picked->longitude;
    m_plan.address = picked->address;
    m_placePicked = true;
    refresh();
}

QSize CreateAppointmentMessage::sizeHint() const { return {SizeConfig::dialogMaxWidth, 100000}; }

} // namespace kx
