#include "gui/screens/home_screen/about_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/components/card.h"
#include "gui/components/line_icons.h"
#include "gui/style/theme.h"

namespace glideon::gui {
namespace {

QLabel* text(const QString& content, const QFont& font, const QColor& color, QWidget* parent) {
    auto* item = new QLabel(content, parent);
    item->setFont(font);
    item->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(theme::css(color)));
    return item;
}

}  // namespace

AboutPage::AboutPage(const QString& version, const QString& contactEmail, QWidget* parent)
    : QWidget(parent) {
    auto* card = Card::centredIn(this);
    const qreal scale = devicePixelRatioF();

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 36, 32, 32);
    column->setSpacing(0);

    auto* logo = new QLabel(card);
    logo->setPixmap(icons::roundedLogo(64, 16, scale));
    logo->setFixedSize(64, 64);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    auto* name =
        text(QStringLiteral("Glideon"), theme::font(22, QFont::DemiBold), theme::kText, card);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto* badge =
        text(QStringLiteral("V ") + version, theme::font(12, QFont::Medium), theme::kPrimary, card);
    badge->setObjectName(QStringLiteral("versionBadge"));
    badge->setStyleSheet(QStringLiteral("#versionBadge { color: %1; border: 1px solid %1;"
                                        " border-radius: 11px; padding: 2px 12px; }")
                             .arg(theme::css(theme::kPrimary)));
    badge->setFixedHeight(22);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* heading =
        text(QStringLiteral("联系我们"), theme::font(15, QFont::DemiBold), theme::kText, card);
    column->addWidget(heading);
    column->addSpacing(10);

    auto* contact = new QFrame(card);
    contact->setObjectName(QStringLiteral("contactBox"));
    contact->setStyleSheet(
        QStringLiteral("#contactBox { border: 1px solid %1; border-radius: 12px; }")
            .arg(theme::css(theme::kOutline)));
    auto* row = new QHBoxLayout(contact);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);

    auto* mailIcon = new QLabel(contact);
    mailIcon->setObjectName(QStringLiteral("mailIcon"));
    mailIcon->setPixmap(icons::mail(22, theme::kPrimary, scale));
    mailIcon->setFixedSize(40, 40);
    mailIcon->setAlignment(Qt::AlignCenter);
    mailIcon->setStyleSheet(
        QStringLiteral("#mailIcon { background: #EFF6FF; border-radius: 10px; }"));
    row->addWidget(mailIcon);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    lines->addWidget(text(QStringLiteral("邮箱"), theme::font(12), theme::kMutedText, contact));
    auto* address = text(contactEmail, theme::font(14, QFont::Medium), theme::kText, contact);
    address->setObjectName(QStringLiteral("contactEmail"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(address);
    row->addLayout(lines, 1);

    copyButton_ = new QPushButton(contact);
    copyButton_->setObjectName(QStringLiteral("copyEmailButton"));
    copyButton_->setIcon(QIcon(icons::copy(18, theme::kMutedText, scale)));
    copyButton_->setIconSize(QSize(18, 18));
    copyButton_->setFixedSize(36, 36);
    copyButton_->setCursor(Qt::PointingHandCursor);
    copyButton_->setToolTip(QStringLiteral("复制"));
    copyButton_->setAccessibleName(QStringLiteral("复制"));
    copyButton_->setStyleSheet(
        QStringLiteral("#copyEmailButton { border: none; border-radius: 8px;"
                       " background: transparent; }"
                       "#copyEmailButton:hover { background: %1; }"
                       "#copyEmailButton:pressed { background: %2; }")
            .arg(theme::css(theme::kContentGround), theme::css(theme::kOutline)));
    row->addWidget(copyButton_);
    column->addWidget(contact);
}

}  // namespace glideon::gui
