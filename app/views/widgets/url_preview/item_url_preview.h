#pragma once
// The preview card of one web address: its picture, title and description,
// or the bare address until a preview is found. A stored preview shows at
// once; otherwise the card fetches one (fenced, see WebFetch) and stores it.
// A click on the address opens it.
#include "views/widgets/url_preview/link_preview.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace kx {

class ItemLinkPreview : public QWidget {
    Q_OBJECT
public:
    explicit ItemLinkPreview(const QString &address, std::optional<int> width = std::nullopt,
                             std::optional<int> height = std::nullopt, bool insets = false, QWidget *parent = nullptr);

    QString address() const { return m_address; }
    const std::optional<LinkPreview> &record() const { return m_record; }
    bool isFetching() const { return m_fetching; }
    bool hasPicture() const { return !m_picture.isNull(); }

Q_SIGNALS:
    // A fetch ended (found or not) or the picture arrived.
    void changed();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void redraw();
    void loadPicture();

    QString m_address;
    std::optional<int> m_width;
    std::optional<int> m_height;
    std::optional<LinkPreview> m_record;
    bool m_fetching = false;
    QPixmap m_picture;
    QLabel *m_image;
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_link;
};

// A picture named by a link in message text, fetched under the same fence.
class LinkImageView : public QWidget {
    Q_OBJECT
public:
    explicit LinkImageView(const QString &address, QWidget *parent = nullptr);
    QString address() const { return m_address; }
    bool isLoaded() const { return !m_pixmap.isNull(); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_address;
    QPixmap m_pixmap;
    bool m_failed = false;
};

} // namespace kx
