/*
 * Runs the bar where a message is written: keys, pastes, drops, the sheet and the camera come in
 * as events and go out as sends or as pending input. The field only reports, by signals; the
 * composer acts on them and writes text and files to the bloc, which holds the pending input.
 * Changes made there return through the chat stream to followEvent, which redraws the strip or
 * refills the field. Whatever refills the field by program has to use setFieldText, or the change
 * would count as typing. Sends run as background tasks that may outlive the widget, so what
 * follows them checks a QPointer.
 */
#include "views/widgets/composer/message_composer.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"
#include "platform/input_limits.h"
#include "platform/owner_files.h"
#include "spawn.h"
#include "views/widgets/composer/attachment_sheet.h"
#include "views/widgets/composer/previewing_files.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QTextDocument>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kAddCircle{0xe148, IconFamily::Material};

// Gives an empty list for null data, for data without URLs and for remote addresses alone, so
// callers need only test isEmpty().
QList<QUrl> localFiles(const QMimeData *source)
{
    QList<QUrl> out;
    if (!source || !source->hasUrls()) return out;
    for (const QUrl &url : source->urls())
        if (url.isLocalFile()) out << url;
    return out;
}

QToolButton *barButton(const IconData &icon, const char *name, const QColor &color, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, color, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// Handed to the sheet as its error callback; the message arrives untranslated and is translated
// here.
void showPickError(const QString &message) { AlertHelper::showError(KxLocalization::transGlobal(message)); }

} // namespace

// --- the text field ---

ComposerTextEdit::ComposerTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("kxComposerField"));
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is fixed because fitHeight sets it; the layout may only stretch the field
    // sideways.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerTextEdit::fitHeight);
    // No contentsChanged has come yet for the empty document, so the first height is set by hand.
    fitHeight();
}

// Line spacing times lines, plus what surrounds the text: the document margin and the frame on
// both sides and the widget's own margins. With a spacing of 16, a document margin of 4, a frame
// of 1 and no other margins, two lines need 32 + 8 + 2 = 42 pixels.
int ComposerTextEdit::heightFor(int lines) const
{
    const int margins =
        int(2 * document()->documentMargin()) + 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    return lines * fontMetrics().lineSpacing() + margins;
}

// Reports the height fitHeight last fixed, so the base class's much taller default never reaches
// the layout.
QSize ComposerTextEdit::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), height()}; }
QSize ComposerTextEdit::minimumSizeHint() const { return {0, heightFor(1)}; }

// One line when empty, taller with every wrapped line, scrolling from kMaxHeight on.
void ComposerTextEdit::fitHeight()
{
    int lines = 0;
    // A block is one paragraph and may wrap. Blocks laid out as 1, 2 and 1 lines count 4; a block
    // with no lines laid out yet still counts 1.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    const int wanted = heightFor(std::max(1, lines));
    // With kMaxHeight at 100, a wanted 80 gives 80 and no scroll bar, while a wanted 130 gives 100
    // and a bar when needed.
    setFixedHeight(std::min(kMaxHeight, wanted));
    // Below the cap every line shows: no scroll bar for a rounding of the layout.
    setVerticalScrollBarPolicy(wanted > kMaxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ComposerTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift is tested before the other modifiers, so Ctrl+Shift+Enter also makes a new line.
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    // Enter on the keypad carries KeypadModifier, which is not in this mask, so it sends as well.
    // With Ctrl, Alt or Meta the key goes on to the base class.
    if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        Q_EMIT sendRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The base class judges by text, so images and local files have to be admitted here; otherwise a
// paste or drop of them would not get as far as insertFromMimeData.
bool ComposerTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source
           && (source->hasImage() || !localFiles(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source));
}

void ComposerTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source) return;
    // Files come before the image: data carrying both is taken as files, and neither their paths
    // nor the picture lands in the text.
    const QList<QUrl> files = localFiles(source);
    if (!files.isEmpty()) {
        Q_EMIT filesDropped(files);
        return;
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) Q_EMIT imagePasted(image);
        // Returns even when the image cannot be read, so text that came along with it is not
        // inserted instead.
        return;
    }
    // Text only: no markup from other programs.
    if (source->hasText()) insertPlainText(source->text());
}

// --- the composer ---

MessageComposer::MessageComposer(ChatBloc &bloc, QWidget *parent)
    : QWidget(parent)
    , m_bloc(&bloc)
    , m_streamAlive(bloc.chatStream().lifetime())
    , m_previewArea(new QVBoxLayout)
    , m_field(new ComposerTextEdit(this))
{
    setObjectName(QStringLiteral("kxComposer"));
    setAttribute(Qt::WA_StyledBackground);
    setAcceptDrops(true);
    const QColor iconColor = AppTheme::current().iconColor;
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_previewArea->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_previewArea);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny);
    bar->setSpacing(SizeConfig::gapTiny);
    m_sheet = barButton(kAddCircle, "kxComposerSheet", iconColor, this);
    m_sheet->setToolTip(KxLocalization::trans(this, QStringLiteral("Content and tools")));
    connect(m_sheet, &QToolButton::clicked, this, &MessageComposer::openSheet);
    bar->addWidget(m_sheet, 0, Qt::AlignBottom);

    m_field->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Message")));
    bar->addWidget(m_field, 1, Qt::AlignBottom);

    m_send = barButton(Icons::send, "kxComposerSend", AppTheme::primary, this);
    m_send->setToolTip(KxLocalization::trans(this, QStringLiteral("Send")));
    connect(m_send, &QToolButton::clicked, this, &MessageComposer::onSendPressed);
    bar->addWidget(m_send, 0, Qt::AlignBottom);
    // The camera exists on phones only.
    if (!Config::isDesktop()) {
        m_camera = barButton(Icons::camera_alt, "kxComposerCamera", iconColor, this);
        connect(m_camera, &QToolButton::clicked, this, [this] { spawn(this, sendCameraMessage()); });
        bar->addWidget(m_camera, 0, Qt::AlignBottom);
    }
    v->addLayout(bar);
    // The icons follow the theme.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, [this] {
        const QColor color = AppTheme::current().iconColor;
        m_sheet->setIcon(IconFont::icon(kAddCircle, color, SizeConfig::icon));
        if (m_camera) m_camera->setIcon(IconFont::icon(Icons::camera_alt, color, SizeConfig::icon));
    });

    connect(m_field, &QPlainTextEdit::textChanged, this, &MessageComposer::onTextChanged);
    connect(m_field, &ComposerTextEdit::sendRequested, this, &MessageComposer::onSendPressed);
    connect(m_field, &ComposerTextEdit::imagePasted, this, &MessageComposer::pasteImage);
    connect(m_field, &ComposerTextEdit::filesDropped, this, &MessageComposer::addDroppedFiles);

    // Comes after the buttons and the field exist, because restore() sets the send button and
    // fills the field. Subscribing last means no event can reach a half-built composer.
    restore();
    m_subscription = bloc.chatStream().subscribe([this](const ChatEvent &event) { followEvent(event); });
}

MessageComposer::~MessageComposer()
{
    // Both checks are needed. A QPointer is cleared only in QObject's destructor, after the
    // members of the derived class are gone, so m_bloc can still look valid when the stream's
    // lifetime token has expired.
    if (m_bloc && !m_streamAlive.expired()) m_bloc->chatStream().unsubscribe(m_subscription);
}

QString MessageComposer::pasteFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
        .filePath(QStringLiteral("kavendrix-composer"));
}

void MessageComposer::setFieldText(const QString &text)
{
    // Filled by program: no typing notice, no change of the pending input.
    m_settingText = true;
    // The same text with nothing to undo is what setting it would leave.
    const QTextDocument *document = m_field->document();
    // setPlainText also drops the undo history. Comparing the text alone would leave an emptied
    // field where undo brings back a sent message or the text of another conversation.
    if (document->isUndoAvailable() || document->isRedoAvailable() || m_field->toPlainText() != text)
        m_field->setPlainText(text);
    m_field->moveCursor(QTextCursor::End);
    // textChanged is emitted inside setPlainText, so the flag can be lowered as soon as the calls
    // return.
    m_settingText = false;
}

// The field and the strip from the conversation's pending input.
void MessageComposer::restore()
{
    if (!m_bloc) return;
    // Remembers whose input is on show; followEvent compares it with the bloc's conversation to
    // notice a switch.
    m_key = m_bloc->conversationID();
    setFieldText(m_bloc->inputtingText());
    rebuildStrip();
    updateSendButton();
}

void MessageComposer::leaveConversation()
{
    // Makes the next event, whichever it is, refill the field through restore(). The bloc is not
    // touched here, so the pending input stays stored.
    m_left = true;
    setFieldText(QString());
    if (m_strip) {
        m_previewArea->removeWidget(m_strip);
        m_strip->deleteLater();
        m_strip = nullptr;
    }
}

void MessageComposer::followEvent(ChatEvent event)
{
    if (!m_bloc) return;
    if (m_left) {
        m_left = false;
        restore();
        return;
    }
    // The conversation became known after the composer was made (a chat
    // still opening): its own pending input is the one to show.
    if (m_bloc->conversationID() != m_key) {
        // If "Hi" was typed while the id was still empty and the conversation has nothing pending,
        // "Hi" becomes its pending text. If it has pending input, that replaces what was typed.
        const QString typed = m_field->toPlainText();
        const bool pending = m_bloc->inputtingType().has_value();
        if (pending || typed.isEmpty()) {
            restore();
        } else {
            // The key is set before setInputting, so an event raised by that call no longer looks
            // like a change of conversation.
            m_key = m_bloc->conversationID();
            m_bloc->setInputting(ChatInputType::Text, {}, typed);
        }
        return;
    }
    if (event == ChatEvent::PreviewPhoto || event == ChatEvent::PreviewFile || event == ChatEvent::None) {
        rebuildStrip();
        updateSendButton();
    }
}

void MessageComposer::onTextChanged()
{
    if (m_settingText || !m_bloc) return;
    const QString text = m_field->toPlainText();
    // Read before setInputting overwrites it below. Going from "" to "H" tells that typing
    // started, "H" to "Hi" tells nothing, and "Hi" to "" tells that it stopped.
    const QString before = m_bloc->inputtingText();
    // Only the edges between empty and non-empty are told.
    if (!text.isEmpty() && before.isEmpty())
        sendTypingMessage(true);
    else if (text.isEmpty() && !before.isEmpty())
        sendTypingMessage(false);
    // The pending type and data are written back with the new text, so typing beside picked photos
    // does not drop them.
    const ChatInputType type = m_bloc->inputtingType().value_or(ChatInputType::Text);
    ChatInputData data = m_bloc->inputtingData().value_or(ChatInputData());
    m_bloc->setInputting(type, std::move(data), text);
    updateSendButton();
}

void MessageComposer::sendTypingMessage(bool started)
{
    // A one-to-one chat not created yet has no one to tell.
    if (m_bloc->conversationID().isEmpty()) return;
    m_bloc->sendTyping(started);
}

// Gives a copy, and an empty list when nothing is pending, when another type is pending or when
// the data holds no files.
std::vector<FilePickInfo> MessageComposer::pendingFiles(ChatInputType type) const
{
    if (!m_bloc || m_bloc->inputtingType() != type) return {};
    const auto data = m_bloc->inputtingData();
    if (!data) return {};
    const auto *files = std::get_if<std::vector<FilePickInfo>>(&*data);
    return files ? *files : std::vector<FilePickInfo>();
}

void MessageComposer::rebuildStrip()
{
    if (m_strip) {
        m_previewArea->removeWidget(m_strip);
        // deleteLater, not delete: this can run inside the strip's own changed signal, by way of
        // closePreview and the event that follows.
        m_strip->deleteLater();
        m_strip = nullptr;
    }
    if (!m_bloc) return;
    const auto type = m_bloc->inputtingType();
    // An empty optional differs from both values, so this also returns when nothing is pending,
    // and the *type below is sure to hold one.
    if (type != ChatInputType::Photos && type != ChatInputType::Files) return;
    std::vector<FilePickInfo> files = pendingFiles(*type);
    if (files.empty()) return;
    m_strip = new PreviewingFiles(std::move(files), *type, this);
    connect(m_strip, &PreviewingFiles::changed, this, [this] {
        if (!m_bloc || !m_strip) return;
        if (m_strip->files().empty()) {
            m_bloc->closePreview(); // rebuilds through the event
            return;
        }
        // The strip's remaining files replace the pending ones, with the current text passed along
        // so that it is kept.
        m_bloc->setInputting(m_strip->inputType(), m_strip->files(), m_bloc->inputtingText());
        updateSendButton();
    });
    m_previewArea->addWidget(m_strip);
}

void MessageComposer::updateSendButton()
{
    // Something to send: typed text or pending items.
    const bool pending = m_bloc && m_bloc->inputtingData().has_value();
    m_send->setEnabled(pending);
}

void MessageComposer::sendInBackground(QCoro::Task<> task)
{
    // The callback can run after the composer is gone; it then emits nothing.
    QPointer<MessageComposer> self(this);
    spawn(this, std::move(task), [self] {
        if (self) Q_EMIT self->sent();
    });
}

void MessageComposer::onSendPressed()
{
    if (!m_bloc) return;
    const QString text = m_field->toPlainText().trimmed();
    // Type and data are copied out here because clearInputting below empties them in the bloc.
    const auto type = m_bloc->inputtingType();
    const auto data = m_bloc->inputtingData();
    const bool files = (type == ChatInputType::Photos || type == ChatInputType::Files) && data;
    // A text over the limit would reach nobody whole (every reader of a
    // message, the store included, drops it): refused, and left in the field.
    if (qint64(text.toUtf8().size()) > limits::kMessageTextMaxBytes) {
        // The limit counts UTF-8 bytes, not characters: "é" takes two and many emoji four.
        AlertHelper::showError(KxLocalization::trans(this, QString::fromLatin1(kTooLongToSend)));
        return;
    }
    // Cleared first: nothing typed meanwhile is lost with the sent text.
    setFieldText(QString());
    m_bloc->clearInputting();
    rebuildStrip();
    updateSendButton();
    // With files the text goes along even when empty. Without them a text of spaces only, trimmed
    // to nothing, clears the field and sends nothing.
    if (files) {
        const ChatInputType kind = *type;
        ChatInputData items = *data;
        sendInBackground(m_bloc->sendChatInputMessage(kind, std::move(items), text));
    } else if (!text.isEmpty()) {
        sendInBackground(m_bloc->sendChatInputMessageText(text)); // a pending reply makes it the answer
    }
}

void MessageComposer::openSheet()
{
    if (!m_bloc) return;
    m_field->clearFocus();
    const QString cid = m_bloc->conversationID();
    // An empty id means the chat is not created yet; the sheet is told so with nullopt instead of
    // an empty string.
    const std::optional<QString> conversation = cid.isEmpty() ? std::nullopt : std::optional<QString>(cid);
    spawn(this, AttachmentSheet::open(this, conversation, showPickError),
          [this](std::optional<AttachmentSelection> selection) {
              if (selection) onSelected(*selection);
          });
}

void MessageComposer::onSelected(const AttachmentSelection &selection)
{
    // monostate marks a selection without data, for which there is nothing to send.
    if (!m_bloc || std::holds_alternative<std::monostate>(selection.data)) return;
    if (selection.type == ChatInputType::Photos || selection.type == ChatInputType::Files) {
        const auto *files = std::get_if<std::vector<FilePickInfo>>(&selection.data);
        if (files) setPendingFiles(selection.type, *files); // replaces whatever was pending
        return;
    }
    // Sent at once; the typed text and the pending items stay.
    const ChatInputType type = selection.type;
    ChatInputData data = selection.data;
    const QString noText;
    sendInBackground(m_bloc->sendChatInputMessage(type, std::move(data), noText));
}

// Keeps the typed text and replaces the pending items. The preview event is what makes followEvent
// rebuild the strip, so callers don't do it themselves.
void MessageComposer::setPendingFiles(ChatInputType type, std::vector<FilePickInfo> files)
{
    const ChatEvent event = type == ChatInputType::Photos ? ChatEvent::PreviewPhoto : ChatEvent::PreviewFile;
    m_bloc->setInputting(type, std::move(files), m_bloc->inputtingText(), event);
}

void MessageComposer::pasteImage(const QImage &image)
{
    if (!m_bloc || image.isNull()) return;
    // Empty when files rather than photos are pending, so a pasted image then replaces those
    // files. Pending photos are kept and the new one is added.
    std::vector<FilePickInfo> photos = pendingFiles(ChatInputType::Photos);
    // Tested before anything is written, so a refused paste leaves no file behind.
    if (int(photos.size()) >= PreviewingFiles::kMaxItems) {
        AlertHelper::showWarning(KxLocalization::transGlobal(FilePickers::kImageCountMessage));
        return;
    }
    // A file of our own with a unique name; it stays until the temporary folder is cleaned.
    ownerfiles::makeFolder(pasteFolder());
    QTemporaryFile file(QDir(pasteFolder()).filePath(QStringLiteral("pasted-XXXXXX.png")));
    // Otherwise the file would be deleted when this function returns, while the pending photo
    // still refers to it. The failing paths below therefore remove it themselves.
    file.setAutoRemove(false);
    if (!file.open() || !image.save(&file, "PNG")) {
        file.remove();
        AlertHelper::showError(KxLocalization::transGlobal(QStringLiteral("The pasted image could not be saved")));
        return;
    }
    // Closing flushes what was written, so the size tested next is that of the whole image.
    file.close();
    if (file.size() >= FilePickers::kMaxFileBytes) {
        file.remove();
        AlertHelper::showWarning(KxLocalization::transGlobal(FilePickers::kSizeMessage));
        return;
    }
    photos.push_back(FilePickInfo::createFromFile(file.fileName()));
    setPendingFiles(ChatInputType::Photos, std::move(photos));
}

void MessageComposer::addDroppedFiles(const QList<QUrl> &urls)
{
    if (!m_bloc) return;
    // New files are added to the pending ones, and only setPendingFiles at the end stores the
    // result; a return before it changes nothing.
    std::vector<FilePickInfo> files = pendingFiles(ChatInputType::Files);
    const size_t before = files.size();
    bool oversized = false;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile() || !info.isReadable()) continue;
        if (info.size() > FilePickers::kMaxFileBytes) {
            // Only noted, so the remaining files are still taken and one warning covers however
            // many were too large.
            oversized = true;
            continue;
        }
        files.push_back(FilePickInfo::createFromFile(info.absoluteFilePath()));
    }
    if (oversized) AlertHelper::showWarning(KxLocalization::transGlobal(FilePickers::kSizeMessage));
    // Without this, a drop that held only folders or oversized files would replace pending photos
    // with an empty list.
    if (files.size() == before) return;
    // The drop is refused as a whole: with a limit of 10, eight pending and three dropped make 11,
    // and the eight stay as they were.
    if (int(files.size()) > FilePickers::kMaxFiles) {
        AlertHelper::showWarning(KxLocalization::transGlobal(FilePickers::kFileCountMessage));
        return;
    }
    setPendingFiles(ChatInputType::Files, std::move(files));
}

void MessageComposer::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers the drop only if the drag was accepted here, so drags without a local file are
    // left alone.
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Serves drops on the bar outside the text field; those on the field arrive through its
// filesDropped signal.
void MessageComposer::dropEvent(QDropEvent *event)
{
    const QList<QUrl> files = localFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    addDroppedFiles(files);
}

// Phones: one photo from the camera, sent at once without the typed text.
QCoro::Task<> MessageComposer::sendCameraMessage()
{
    // The composer can be destroyed while the camera is open, so after co_await only self may be
    // used, and only once it has been checked.
    QPointer<MessageComposer> self(this);
    m_field->clearFocus();
    auto photo = co_await FilePickers().pickImage(false, true, [](const QString &m) { AlertHelper::showError(m); });
    if (!self || !photo || !self->m_bloc) co_return;
    std::vector<FilePickInfo> one{*photo};
    self->sendInBackground(self->m_bloc->sendChatInputMessage(ChatInputType::Photos, std::move(one)));
}

} // namespace kx
