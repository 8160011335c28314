#pragma once
// The bar under a conversation where the user writes: the sheet button, the
// text field and the send button, with the strip of pending photos or files
// above it. It owns no message state: the text and the picked files are the
// conversation's pending input in the chat controller, so they come back when
// the chat is opened again. Enter sends, Shift+Enter starts a new line; an
// image pasted becomes a photo, files dropped become file attachments.
#include "blocs/chat/chat_bloc.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class QImage;
class QToolButton;
class QVBoxLayout;

namespace kx {

class PreviewingFiles;
struct AttachmentSelection;

// The composer's text field: grows with its lines up to kMaxHeight; reports
// Enter, pasted images and dropped or pasted local files instead of
// inserting them.
class ComposerTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 100;

    explicit ComposerTextEdit(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void sendRequested();
    void imagePasted(const QImage &image);
    void filesDropped(const QList<QUrl> &urls);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void fitHeight();
    int heightFor(int lines) const;
};

class MessageComposer : public QWidget {
    Q_OBJECT
public:
    // The error shown for a text too long to send.
    static constexpr const char *kTooLongToSend = "This message is too long to send.";

    explicit MessageComposer(ChatBloc &bloc, QWidget *parent = nullptr);
    ~MessageComposer() override;

    // Files dropped anywhere on the chat: local files become pending file
    // attachments (replacing pending photos); folders and remote addresses
    // are ignored.
    void addDroppedFiles(const QList<QUrl> &urls);
    // The attachment sheet, as the sheet button opens it.
    void openSheet();
    // The controller is about to take another conversation: what is shown
    // goes (it stays stored as that conversation's), and the next one's own
    // input shows once the controller names it.
    void leaveConversation();

    ComposerTextEdit *textField() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *sheetButton() const { return m_sheet; }
    // Phones only; nullptr on the desktop.
    QToolButton *cameraButton() const { return m_camera; }
    // The strip of pending items; nullptr while nothing is pending.
    PreviewingFiles *strip() const { return m_strip; }

    // Where pasted images are written: a folder of ours in the temporary folder.
    static QString pasteFolder();

Q_SIGNALS:
    // A message went out (the chat scrolls to its end).
    void sent();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void onTextChanged();
    void sendTypingMessage(bool started);
    void onSendPressed();
    void onSelected(const AttachmentSelection &selection);
    void pasteImage(const QImage &image);
    void setPendingFiles(ChatInputType type, std::vector<FilePickInfo> files);
    void setFieldText(const QString &text);
    void restore();
    void followEvent(ChatEvent event);
    void rebuildStrip();
    void updateSendButton();
    std::vector<FilePickInfo> pendingFiles(ChatInputType type) const;
    void sendInBackground(QCoro::Task<> task);
    QCoro::Task<> sendCameraMessage();

    QPointer<ChatBloc> m_bloc;
    std::weak_ptr<bool> m_streamAlive;
    quint64 m_subscription = 0;
    QString m_key; // the conversation the field was filled from
    bool m_left = false;
    bool m_settingText = false;
    QVBoxLayout *m_previewArea;
    PreviewingFiles *m_strip = nullptr;
    QToolButton *m_sheet;
    ComposerTextEdit *m_field;
    QToolButton *m_send;
    QToolButton *m_camera = nullptr;
};

} // namespace kx
