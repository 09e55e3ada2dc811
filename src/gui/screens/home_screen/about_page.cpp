/*
 * Builds the about card from top to bottom and keeps the certificate fingerprint in two forms. The
 * constructor lays out logo, version, fingerprint box and contact box with the helpers below, then
 * calls showCaFingerprint with an empty text for the first state. Later calls bring the real
 * value: it is stored unbroken for copying and shown broken into lines. The copy buttons do
 * nothing by themselves; the home screen connects their clicks and fills the clipboard.
 */
#include "gui/screens/home_screen/about_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/components/card.h"
#include "gui/components/line_icons.h"
#include "gui/components/pill_badge.h"
#include "gui/style/theme.h"

namespace glideon::gui {
namespace {

// Pairs per line of the fingerprint: its 32 pairs fit the card in three lines.
constexpr int kFingerprintPairsPerLine = 11;

// The style sheet sets the colour and also turns off background and border, so the label shows
// what lies behind it.
QLabel* text(const QString& content, const QFont& font, const QColor& color, QWidget* parent) {
    auto* item = new QLabel(content, parent);
    item->setFont(font);
    item->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(theme::css(color)));
    return item;
}

// A thinly outlined box for one copyable text; its layout is returned for the content.
QHBoxLayout* outlinedBox(const QString& name, QVBoxLayout* column, QWidget* card) {
    // The #name selector keeps the border on this frame; a bare rule would also reach the widgets
    // placed inside it.
    auto* box = new QFrame(card);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; }")
                           .arg(name, theme::css(theme::kOutline)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    column->addWidget(box);
    return row;
}

// The name serves as the selector of the button's own style sheet, so the hover and pressed
// colours apply to this button. `scale` is passed to the icon drawing, while the icon size stays
// 18 in logical pixels.
QPushButton* makeCopyButton(const QString& name, QWidget* parent, qreal scale) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(icons::copy(18, theme::kMutedText, scale)));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QStringLiteral("复制"));
    button->setAccessibleName(QStringLiteral("复制"));
    button->setStyleSheet(
        QStringLiteral("#%1 { border: none; border-radius: 8px;"
                       " background: transparent; }"
                       "#%1:hover { background: %2; }"
                       "#%1:pressed { background: %3; }")
            .arg(name, theme::css(theme::kContentGround), theme::css(theme::kOutline)));
    return button;
}

}  // namespace

AboutPage::AboutPage(const QString& version, const QString& contactEmail, QWidget* parent)
    : QWidget(parent) {
    auto* card = Card::centredIn(this);
    const qreal scale = devicePixelRatioF();

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(0);

    auto* logo = new QLabel(card);
    logo->setPixmap(icons::roundedLogo(64, 16, scale));
    logo->setFixedSize(64, 64);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto* name =
        text(QStringLiteral("Glideon"), theme::font(22, QFont::DemiBold), theme::kText, card);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    auto* badge = makePillBadge(QStringLiteral("V ") + version, QStringLiteral("versionBadge"),
                                theme::font(12, QFont::Medium), theme::kPrimary, 22, 12, card);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    // The stretch takes the spare height, so the logo block stays at the top and both boxes at the
    // bottom.
    column->addStretch(1);

    column->addWidget(text(QStringLiteral("本机证书指纹 (SHA-256)"),
                           theme::font(15, QFont::DemiBold), theme::kText, card));
    column->addSpacing(8);
    auto* fingerprintRow = outlinedBox(QStringLiteral("fingerprintBox"), column, card);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    caFingerprint_ = text(QString(), mono, theme::kText, card);
    caFingerprint_->setObjectName(QStringLiteral("caFingerprint"));
    caFingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fingerprintRow->addWidget(caFingerprint_, 1);
    copyFingerprintButton_ = makeCopyButton(QStringLiteral("copyFingerprintButton"), card, scale);
    fingerprintRow->addWidget(copyFingerprintButton_, 0, Qt::AlignVCenter);
    column->addSpacing(16);

    auto* heading =
        text(QStringLiteral("联系我们"), theme::font(15, QFont::DemiBold), theme::kText, card);
    column->addWidget(heading);
    column->addSpacing(8);

    auto* row = outlinedBox(QStringLiteral("contactBox"), column, card);
    auto* mailIcon = new QLabel(card);
    mailIcon->setObjectName(QStringLiteral("mailIcon"));
    mailIcon->setPixmap(icons::mail(22, theme::kPrimary, scale));
    mailIcon->setFixedSize(40, 40);
    mailIcon->setAlignment(Qt::AlignCenter);
    mailIcon->setStyleSheet(
        QStringLiteral("#mailIcon { background: #EFF6FF; border-radius: 10px; }"));
    row->addWidget(mailIcon);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    lines->addWidget(text(QStringLiteral("邮箱"), theme::font(12), theme::kMutedText, card));
    auto* address = text(contactEmail, theme::font(14, QFont::Medium), theme::kText, card);
    address->setObjectName(QStringLiteral("contactEmail"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(address);
    row->addLayout(lines, 1);

    copyButton_ = makeCopyButton(QStringLiteral("copyEmailButton"), card, scale);
    row->addWidget(copyButton_);

    // Comes last because it uses the fingerprint label and its button, which must both exist.
    showCaFingerprint(QString());
}

void AboutPage::showCaFingerprint(const QString& fingerprint) {
    // The unbroken text is what caFingerprint() returns, so a copy has no line breaks in it.
    caFingerprintText_ = fingerprint;
    // With no fingerprint there is nothing to copy, so the button goes away until a later call
    // brings one.
    copyFingerprintButton_->setVisible(!fingerprint.isEmpty());
    if (fingerprint.isEmpty()) {
        caFingerprint_->setText(QStringLiteral("本机证书不可用"));
        return;
    }
    // Broken between pairs only, so that each line reads like the phone's.
    const QStringList pairs = fingerprint.split(QLatin1Char(':'));
    // With 32 pairs the loop starts at 0, 11 and 22 and makes lines of 11, 11 and 10 pairs; mid()
    // stops at the end of the list, so a short last line needs no special case.
    QStringList lines;
    for (qsizetype start = 0; start < pairs.size(); start += kFingerprintPairsPerLine) {
        lines.append(pairs.mid(start, kFingerprintPairsPerLine).join(QLatin1Char(':')));
    }
    // The join puts back the colon that falls on a line break, so each line but the last ends in
    // one.
    caFingerprint_->setText(lines.join(QStringLiteral(":\n")));
}

}  // namespace glideon::gui
