#pragma once
// A PDF named by an address: downloaded (through the shared file cache, so
// the address and its token stay inside the app), copied into the app's
// documents folder and shown page by page. A failure shows its text in the
// middle of the page.
#include <QString>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;

namespace kx {

class LoadingView;

class WebViewPDF : public QWidget {
    Q_OBJECT
public:
    explicit WebViewPDF(const QString &address, QWidget *parent = nullptr);
    ~WebViewPDF() override;

    // The stored name: the address's last path segment with everything but
    // "+", letters and digits removed, then ".pdf" unless it holds ".pdf".
    static QString fileNameOf(const QString &address);
    // Where the PDFs go; tests point it at a temporary folder.
    static QString documentsFolder();
    static void setDocumentsFolder(const QString &folder);

    bool isLoading() const { return m_loading; }
    QString localPath() const { return m_localPath; }
    QString errorText() const { return m_error; }
    int pageCount() const;

Q_SIGNALS:
    void changed();

private:
    void showFile(const QString &path);
    void showError(const QString &text);

    QString m_address;
    bool m_loading = true;
    QString m_localPath;
    QString m_error;
    QPdfDocument *m_document;
    QPdfView *m_view;
    LoadingView *m_spinner;
    QLabel *m_errorLabel;
};

} // namespace kx
