/*
 * Hands out the current scanner from one static slot, which is filled with the desktop scanner on
 * first use and can be replaced or emptied. Both scanners finish their scan without suspending.
 */
#include "platform/code_scanner.h"

#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"

namespace kx {

namespace {
std::shared_ptr<CodeScanner> &codeScannerSlot()
{
    static std::shared_ptr<CodeScanner> slot;
    return slot;
}
} // namespace

const QString DesktopCodeScanner::kNfcUnavailable =
    QStringLiteral("Your device doesn't support NFC or your NFC is not active");

CodeScanner::~CodeScanner() = default;

// The reference holds only until setInstance() or reset() drops the scanner. A null given to
// setInstance() acts like reset(), since the next call here fills the empty slot again.
CodeScanner &CodeScanner::instance()
{
    auto &slot = codeScannerSlot();
    if (!slot) slot = std::make_shared<DesktopCodeScanner>();
    return *slot;
}

void CodeScanner::setInstance(std::shared_ptr<CodeScanner> scanner) { codeScannerSlot() = std::move(scanner); }

void CodeScanner::reset() { codeScannerSlot().reset(); }

QCoro::Task<std::optional<QString>> DesktopCodeScanner::scan(QWidget *context, Kind kind)
{
    if (kind == Kind::Nfc) AlertHelper::showWarning(KxLocalization::trans(context, kNfcUnavailable));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FakeCodeScanner::scan(QWidget *context, Kind kind)
{
    Q_UNUSED(context);
    // Recorded before the check for answers, so a call with no script left counts too.
    asked.append(kind);
    if (answers.isEmpty()) co_return std::nullopt;
    co_return answers.takeFirst();
}

} // namespace kx
