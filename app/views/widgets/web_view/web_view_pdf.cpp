/*
 * Downloads a PDF through the file cache, copies it into a documents folder under a name derived
 * from the address, and shows the copy in a scrolling view. The constructor builds the widgets and
 * starts the work as a coroutine, which ends in showFile or showError; both emit changed() last,
 * when their fields are already set. The folder override is shared by all instances and is read
 * when the download ends, so setDocumentsFolder must be called before that to take effect.
 */
#include "views/widgets/web_view/web_view_pdf.h"

#include "config/size_config.h"
#include "helpers/file_cache_manager.h"
#include "platform/owner_files.h"
#include "spawn.h"
#include "views/widgets/others/loading_view.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

namespace kx {

namespace {
QString &folderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

// Decoding comes before the cut, so an encoded "/" also separates. Characters other than letters,
// digits and "+" are removed, the dot included: a last segment of "My%20Report.pdf" becomes "My
// Report.pdf", then "MyReportpdf", then "MyReportpdf.pdf". Addresses with the same last segment
// share a name.
QString WebViewPDF::fileNameOf(const QString &address)
{
    QString name = QUrl(address).path(QUrl::FullyDecoded);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    static const QRegularExpression other(QStringLiteral("[^+A-Za-z0-9]"));
    name.remove(other);
    if (!name.contains(QLatin1String(".pdf"))) name += QStringLiteral(".pdf");
    return name;
}

QString WebViewPDF::documentsFolder()
{
    if (!folderOverride().isEmpty()) return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/documents");
}

void WebViewPDF::setDocumentsFolder(const QString &folder) { folderOverride() = folder; }

WebViewPDF::WebViewPDF(const QString &address, QWidget *parent)
    : QWidget(parent)
    , m_address(address)
{
    setObjectName(QStringLiteral("kxWebViewPdf"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("kxPdfView"));
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setPageSpacing(0);
    // Stays hidden until showFile has loaded a document.
    m_view->hide();
    m_spinner = new LoadingView(SizeConfig::progressRing, 0, 0, this);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("kxPdfError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    layout->addWidget(m_view, 1);
    layout->addWidget(m_spinner, 1, Qt::AlignCenter);
    layout->addWidget(m_errorLabel, 1);
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this](int page) {
        qDebug().noquote() << QStringLiteral("page change: %1/%2").arg(page).arg(m_document->pageCount());
    });

    QPointer<WebViewPDF> self(this);
    // The guard and the address go in as parameters, which live in the coroutine frame; captures
    // would end with the lambda object.
    spawn(this, [](QPointer<WebViewPDF> page, QString url) -> QCoro::Task<> {
        QString cached;
        QString error;
        try {
            cached = co_await FileCacheManager::instance().getSingleFile(url);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Closing the page during the download can leave a null pointer here, and the steps below
        // need a live page.
        if (!page) co_return;
        if (!error.isEmpty()) co_return page->showError(error);
        const QString folder = documentsFolder();
        ownerfiles::makeFolder(folder);
        const QString target = QDir(folder).filePath(fileNameOf(url));
        // QFile::copy refuses to overwrite, so an earlier copy has to go first.
        QFile::remove(target);
        if (!QFile::copy(cached, target)) co_return page->showError(QString::fromLatin1("Could not write ") + target);
        ownerfiles::tightenFile(target);
        page->showFile(target);
    }(self, m_address));
}

WebViewPDF::~WebViewPDF() = default;

int WebViewPDF::pageCount() const { return m_document->pageCount(); }

void WebViewPDF::showFile(const QString &path)
{
    // Loading comes first: the local path is set and the view shown only for a readable file, and
    // the jump needs loaded pages.
    const QPdfDocument::Error error = m_document->load(path);
    if (error != QPdfDocument::Error::None) return showError(QStringLiteral("Not a readable PDF"));
    m_loading = false;
    m_localPath = path;
    m_spinner->hide();
    m_view->show();
    m_view->pageNavigator()->jump(0, {});
    Q_EMIT changed();
}

void WebViewPDF::showError(const QString &text)
{
    m_error = text;
    m_errorLabel->setText(text);
    m_errorLabel->show();
    Q_EMIT changed();
}

} // namespace kx

// Compiled with this file rather than alone: it parses the same headers.
#include "moc_web_view_pdf.cpp"
