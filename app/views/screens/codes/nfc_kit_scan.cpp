/*
 * Shows what an NfcReader is doing, either as a routed screen or as a dialog that returns a link.
 * NfcReaderView draws the reader's state and redraws on its changed signal. NfcKitScan has a
 * reader that passes links on to the app; scan builds a separate page with a result-mode reader,
 * whose closeRequested closes the dialog with the link as its answer. In both, the view is built
 * before start is spawned.
 */
#include "views/screens/codes/nfc_kit_scan.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/nfc_service.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/codes/full_window_page.h"
#include "views/screens/codes/nfc_reader.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/others/loading_view.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

const QString kNfcTitle = QStringLiteral("NFC");

QLabel *nfcLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Plain text, since the status line can carry text from errors and the dispatcher, which must
    // not be read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

NfcReaderView::NfcReaderView(NfcReader *reader, QWidget *parent)
    : QWidget(parent)
    , m_reader(reader)
{
    setObjectName(QStringLiteral("kxNfcReader"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(SizeConfig::gapPage, SizeConfig::gapPage, SizeConfig::gapPage, SizeConfig::gapPage);
    outer->addStretch(1);
    m_body = new QWidget(this);
    auto *v = new QVBoxLayout(m_body);
    v->setSpacing(SizeConfig::gapLarge);
    v->addStretch(1);
    m_spinner = new LoadingView(SizeConfig::progressRing, 0, 0, m_body);
    v->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_notice = nfcLabel("kxNfcNotice", m_body);
    m_notice->setText(QStringLiteral("Your device doesn't support NFC or your NFC is not active"));
    v->addWidget(m_notice);
    m_status = nfcLabel("kxNfcStatus", m_body);
    v->addWidget(m_status);
    m_emptyStatus = new QWidget(m_body);
    m_emptyStatus->setFixedHeight(kEmptyStatusHeight);
    v->addWidget(m_emptyStatus);
    m_hint = nfcLabel("kxNfcHint", m_body);
    m_hint->setText(
        KxLocalization::trans(parent, QStringLiteral("Please hold your card against the back panel of the phone")));
    v->addWidget(m_hint);
    v->addStretch(1);
    outer->addWidget(m_body);
    outer->addStretch(1);
    connect(reader, &NfcReader::changed, this, &NfcReaderView::refresh);
    // The changed signal reports changes, so the starting state has to be drawn here.
    refresh();
}

void NfcReaderView::refresh()
{
    // Not loading and not available, as before start or without NFC, shows the notice alone. While
    // loading there is the spinner with the hint; once the reader is available and idle, the hint
    // stays and the spinner goes.
    const bool notice = !m_reader->loading() && !m_reader->available();
    m_spinner->setVisible(m_reader->loading());
    m_notice->setVisible(notice);
    const bool hasStatus = m_reader->status().has_value();
    m_status->setVisible(!notice && hasStatus);
    // A blank of fixed height takes the status line's place while there is no status, so the space
    // above the hint is kept.
    m_emptyStatus->setVisible(!notice && !hasStatus);
    m_hint->setVisible(!notice);
    m_status->setText(m_reader->status().value_or(QString()));
    // Blue while a tag is handled, red once it is done.
    m_status->setProperty("kxLoading", m_reader->loading());
    // Style sheet rules that select on a property are not applied again when the property changes;
    // unpolishing and polishing makes the style look at kxLoading afresh.
    m_status->style()->unpolish(m_status);
    m_status->style()->polish(m_status);
}

void NfcReaderView::resizeEvent(QResizeEvent *event)
{
    // The body takes at least a third of the screen's height.
    m_body->setMinimumHeight(event->size().height() / 3);
    QWidget::resizeEvent(event);
}

NfcKitScan::NfcKitScan(QWidget *parent)
    : FramedScreen(parent)
    , m_reader(new NfcReader(Registry::instance().nfcService(), false, this, this))
{
    setObjectName(QStringLiteral("kxNfcKitScan"));
    FrameOptions options;
    options.title = kNfcTitle;
    setFrameOptions(std::move(options));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_view = new NfcReaderView(m_reader, this);
    v->addWidget(m_view);
    spawn(this, m_reader->start());
}

NfcKitScan::~NfcKitScan() = default;

QCoro::Task<std::optional<QString>> NfcKitScan::scan(QWidget *context)
{
    auto *page = new CodesFullWindowPage;
    page->setObjectName(QStringLiteral("kxNfcScanPage"));
    page->setProperty("kxScreen", true);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *check = new QToolButton(page);
    check->setObjectName(QStringLiteral("kxNfcScanCheck"));
    check->setAutoRaise(true);
    check->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    auto paintCheck = [check] {
        check->setIcon(IconFont::icon(Icons::check, AppTheme::current().iconColor, SizeConfig::icon));
    };
    paintCheck();
    // The button is the connection's context, so theme changes stop reaching paintCheck once the
    // button is destroyed.
    QObject::connect(&AppTheme::changes(), &ThemeChanges::themeChanged, check, paintCheck);
    QObject::connect(check, &QToolButton::clicked, page, [page] { closeDialog(page); });
    // No way back but the check button.
    auto *noBack = new QWidget(page);
    noBack->setFixedWidth(SizeConfig::gapLarge);
    v->addWidget(new KxAppBarSub(kNfcTitle, noBack, false, {check}, nullptr, page));
    auto *reader = new NfcReader(Registry::instance().nfcService(), true, page, page);
    QObject::connect(reader, &NfcReader::closeRequested, page, [page](const QVariant &uri) { closeDialog(page, uri); });
    v->addWidget(new NfcReaderView(reader, page), 1);
    spawn(page, reader->start());
    const QVariant answer = co_await showDialog(context, page, DialogOptions::fullWindow(QStringLiteral("nfc_scan")));
    // The check button closes without a value, which is no string and becomes nullopt, as does an
    // empty link.
    if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty()) co_return std::nullopt;
    co_return answer.toString();
}

} // namespace kx
