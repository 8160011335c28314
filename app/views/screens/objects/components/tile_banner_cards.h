#pragma once
// The seven banner kind cards of the tile editor: colour, icon, uploaded
// photo, photo address, web page, live web and dynamic photo. Each writes
// into the editor's working copy; the card of the banner's kind is marked.
// The web page and live web cards show one address text.
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QAction;

namespace kx {

class DebounceTimer;
class IconView;
class TunnelDropdown;
struct TileEditState;

class TileBannerCard : public QWidget {
    Q_OBJECT
public:
    TileBannerCard(const QString &kind, const QString &title, QWidget *body, QWidget *parent = nullptr);
    const QString &kind() const { return m_kind; }
    QWidget *titleRow() const { return m_titleRow; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void titleTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_kind;
    QWidget *m_titleRow;
    IconView *m_mark;
    bool m_selected = false;
};

class TileBannerCards : public QWidget {
    Q_OBJECT
public:
    // `state` outlives the cards.
    explicit TileBannerCards(TileEditState *state, QWidget *parent = nullptr);
    ~TileBannerCards() override;

    // In list order: colour, icon, photo, photo address, web, live web, dynamic photo.
    TileBannerCard *card(int position) const { return m_cards.value(position); }
    int cardCount() const { return int(m_cards.size()); }

    QLineEdit *imageUrlField() const { return m_imageUrl; }
    QLineEdit *webUrlField() const { return m_webUrl; }
    QLineEdit *liveUrlField() const { return m_liveUrl; }
    QAction *clearAction(QLineEdit *field) const;
    TunnelDropdown *tunnels() const { return m_tunnels; }
    QWidget *colourSwatch() const { return m_swatch; }
    QWidget *iconPreview() const { return m_iconBox; }
    QWidget *iconColourButton() const { return m_iconColour; }
    QWidget *iconGroundButton() const { return m_iconGround; }
    QWidget *photoBox() const { return m_photoBox; }
    QWidget *dynamicBox() const { return m_dynamicBox; }
    QLabel *iconErrorLabel() const { return m_iconError; }
    QLabel *imageErrorLabel() const { return m_imageError; }
    // The validator messages shown under the address fields.
    QString imageUrlErrorText() const;
    QString webUrlErrorText() const;
    QString liveUrlErrorText() const;

    // Writes every address typed but still waiting for its delay.
    void flush();
    // The address validators of the cards; false when any fails (shown).
    bool validate();
    // Redraws every card from the working copy.
    void refresh();

    // The inputs a person gives, also used by the widgets' own clicks.
    void selectKind(const QString &kind);
    QCoro::Task<> pickBackgroundColour();
    QCoro::Task<> pickIcon();
    QCoro::Task<> pickIconColour(bool ground);
    QCoro::Task<> pickPhoto();
    void chooseTunnel(const QString &url, const QString &objectId);
    void renewDynamicPhoto();

Q_SIGNALS:
    // The working copy changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildColour();
    QWidget *buildIcon();
    QWidget *buildPhoto();
    QWidget *buildImageUrl();
    QWidget *buildWebUrl();
    QWidget *buildLiveWeb();
    QWidget *buildDynamic();
    QLineEdit *addressField(const char *name, const QString &label, QWidget *parent);
    void typedImageUrl();
    void typedWebUrl(bool live);
    void cleared(QLineEdit *field);
    void touched();
    void redrawPictures();
    void redrawWeb();

    TileEditState *m_state;
    QList<TileBannerCard *> m_cards;
    DebounceTimer *m_imageDelay;
    DebounceTimer *m_webDelay;
    DebounceTimer *m_liveDelay;
    QWidget *m_swatch = nullptr;
    QWidget *m_iconBox = nullptr;
    IconView *m_iconGlyph = nullptr;
    QWidget *m_iconColour = nullptr;
    QWidget *m_iconGround = nullptr;
    QLabel *m_iconError = nullptr;
    QWidget *m_photoBox = nullptr;
    QLabel *m_imageError = nullptr;
    QLineEdit *m_imageUrl = nullptr;
    QLabel *m_imageUrlError = nullptr;
    QWidget *m_imagePreview = nullptr;
    QLineEdit *m_webUrl = nullptr;
    QLabel *m_webUrlError = nullptr;
    QWidget *m_webPreviewBox = nullptr;
    QLineEdit *m_liveUrl = nullptr;
    QLabel *m_liveUrlError = nullptr;
    TunnelDropdown *m_tunnels = nullptr;
    QWidget *m_livePreviewBox = nullptr;
    QWidget *m_dynamicBox = nullptr;
    // What the pictures show now, so that only a change reloads them.
    QString m_photoShown;
    QString m_imageUrlShown;
    QString m_webShown;
    QString m_liveShown;
    QString m_dynamicShown;
};

} // namespace kx
