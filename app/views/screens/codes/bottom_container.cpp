/*
 * Builds a centred column with the signed-in user's caption, id and QR code, read from
 * Data::user() at the moment the column is built.
 */
#include "views/screens/codes/bottom_container.h"

#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kx {

QWidget *BottomContainer::getQrCodeForWeb(QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setObjectName(QStringLiteral("kxQrForWeb"));
    column->setAttribute(Qt::WA_StyledBackground, true);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(SizeConfig::gapPage, SizeConfig::gapPage, SizeConfig::gapPage, SizeConfig::gapPage);
    v->setSpacing(SizeConfig::gapSmall);
    // This stretch and the equal one after the code centre the content vertically.
    v->addStretch(1);
    const ObjectModelPtr &user = Data::user();
    auto text = [&](const QString &value, const char *name) {
        auto *l = new QLabel(column);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setText(value);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        v->addWidget(l);
    };
    text(KxLocalization::trans(parent, QStringLiteral("My Kavendrix ID")), "kxQrForWebCaption");
    text(user ? user->kavendrixId : QString(), "kxQrForWebId");
    QrCodeImage::Options options;
    // The label above shows kavendrixId while the code carries objectID, so the two are not
    // interchangeable. Without a user both are empty and the column is still built.
    options.id = user ? user->objectID : QString();
    options.linkType = QString(ObjectTypes::User);
    options.size = kWebCodeSize;
    auto *code = new QrCodeImage(options, column);
    v->addWidget(code, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return column;
}

} // namespace kx
