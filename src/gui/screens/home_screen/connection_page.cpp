/*
 * Lays out the connection card once and afterwards only changes the values in it. The constructor
 * builds the widgets and ends with a default snapshot, so the card is complete before the core has
 * reported anything. From then on showSnapshot is the single way in: it derives code, address,
 * badge, count and status from the snapshot it is given and from the secure flag, whatever was
 * shown before. StatusDot, at the end, paints the status light in the colour it was last given.
 */
#include "gui/screens/home_screen/connection_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "gui/components/busy_spinner.h"
#include "gui/components/card.h"
#include "gui/components/pill_badge.h"
#include "gui/components/qr_code_view.h"
#include "gui/style/theme.h"

namespace glideon::gui {
namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* item = new QLabel(text, parent);
    item->setFont(font);
    item->setAlignment(Qt::AlignCenter);
    item->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(color)));
    return item;
}

}  // namespace

ConnectionPage::ConnectionPage(QWidget* parent) : QWidget(parent) {
    auto* card = Card::centredIn(this);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 36, 32, 36);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch(1);

    // A thin frame sets the code off the card without touching its white margin.
    auto* codeFrame = new QFrame(card);
    codeFrame->setObjectName(QStringLiteral("codeFrame"));
    codeFrame->setStyleSheet(
        QStringLiteral("#codeFrame { border: 1px solid %1; border-radius: 14px;"
                       " background: white; }")
            .arg(theme::css(theme::kOutline)));
    auto* frameLayout = new QVBoxLayout(codeFrame);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    frameLayout->addWidget(_buildQRCodeView());
    column->addWidget(codeFrame, 0, Qt::AlignHCenter);
    column->addSpacing(22);

    // The address, and a small badge beside it while the code is the https one.
    auto* addressRow = new QHBoxLayout();
    addressRow->setSpacing(8);
    // The stretches on both sides centre address and badge as one group; a hidden badge takes no
    // space, so the address alone is then centred.
    addressRow->addStretch(1);
    address_ = label(QString(), theme::font(18, QFont::DemiBold), theme::kText, card);
    address_->setObjectName(QStringLiteral("addressLine"));
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressRow->addWidget(address_);
    secureBadge_ = makePillBadge(QStringLiteral("HTTPS"), QStringLiteral("secureBadge"),
                                 theme::font(11, QFont::DemiBold), theme::kConnected, 18, 8, card);
    addressRow->addWidget(secureBadge_, 0, Qt::AlignVCenter);
    addressRow->addStretch(1);
    column->addLayout(addressRow);
    column->addSpacing(6);

    auto* hint =
        label(QStringLiteral("手机/PAD 扫码控制设备"), theme::font(13), theme::kMutedText, card);
    column->addWidget(hint);
    column->addSpacing(22);

    auto* divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::kOutline)));
    column->addWidget(divider);
    column->addSpacing(18);

    deviceCount_ = label(QString(), theme::font(14), theme::kText, card);
    deviceCount_->setObjectName(QStringLiteral("deviceCount"));
    column->addWidget(deviceCount_);
    column->addSpacing(10);

    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    statusRow->addStretch(1);
    statusRow->addWidget(label(QStringLiteral("状态"), theme::font(14), theme::kMutedText, card));
    dot_ = new StatusDot(card);
    statusRow->addWidget(dot_, 0, Qt::AlignVCenter);
    statusWord_ = label(QString(), theme::font(14, QFont::Medium), theme::kText, card);
    statusWord_->setObjectName(QStringLiteral("statusWord"));
    statusRow->addWidget(statusWord_);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    column->addStretch(1);

    // Needs the widgets above, so it stays the last step.
    showSnapshot(ConnectionSnapshot{});
}

// The fixed size keeps the card from moving when spinner and code change places. The spinner is
// added first and is therefore the page the QStackedWidget shows at the start.
QWidget* ConnectionPage::_buildQRCodeView() {
    codeArea_ = new QStackedWidget(this);
    codeArea_->setFixedSize(QrCodeView::kSide, QrCodeView::kSide);
    spinner_ = new BusySpinner(codeArea_);
    qrCode_ = new QrCodeView(codeArea_);
    codeArea_->addWidget(spinner_);
    codeArea_->addWidget(qrCode_);
    return codeArea_;
}

void ConnectionPage::showSnapshot(const ConnectionSnapshot& snapshot, bool secure) {
    // An empty localIp means that the address is not known yet; then neither URL is used, whatever
    // the snapshot holds.
    const bool addressKnown = !snapshot.localIp.empty();
    // All three conditions must hold. With a known address and `secure` set but an empty
    // secureUrl, the result is false: the code carries the plain URL and the badge stays hidden,
    // so badge and code agree.
    const bool secureShown = addressKnown && secure && !snapshot.secureUrl.empty();
    if (addressKnown) {
        shownUrl_ = QString::fromStdString(secureShown ? snapshot.secureUrl : snapshot.url);
        qrCode_->setText(shownUrl_);
        codeArea_->setCurrentWidget(qrCode_);
        address_->setText(QString::fromStdString(snapshot.localIp));
    } else {
        // Cleared so that the tooltip set below does not offer the URL of an address that is gone.
        // The old code stays in qrCode_, but the stack shows the spinner instead.
        shownUrl_.clear();
        codeArea_->setCurrentWidget(spinner_);
        address_->setText(QStringLiteral("获取IP中..."));
    }
    // The whole URL, for a phone that cannot scan.
    address_->setToolTip(shownUrl_);
    secureBadge_->setVisible(secureShown);
    deviceCount_->setText(QStringLiteral("已连接设备数量  ") +
                          QString::number(snapshot.clientCount));
    // The status follows isRunning alone: a running server with no clients still shows the
    // connected colour.
    const QColor statusColor = snapshot.isRunning ? theme::kConnected : theme::kDisconnected;
    dot_->setColor(statusColor);
    statusWord_->setText(snapshot.isRunning ? QStringLiteral("连接中") : QStringLiteral("已断开"));
    statusWord_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(statusColor)));
}

StatusDot::StatusDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(8, 8);
}

// Only stores the colour; update() asks Qt for a repaint, and paintEvent then reads color_.
void StatusDot::setColor(const QColor& color) {
    color_ = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace glideon::gui
