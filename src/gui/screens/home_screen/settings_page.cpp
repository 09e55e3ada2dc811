/*
 * Builds the settings card and keeps its https switch in step with the connection. The constructor
 * stacks a heading and two rows made by addSwitchRow, then has showSecureState fill in the note
 * from a default snapshot. Each later call works out the switch's enabled state, its cursor and
 * the note afresh from the snapshot it gets, so nothing lingers from an earlier one. Whether a
 * switch is on is neither read, changed nor saved here.
 */
#include "gui/screens/home_screen/settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "core/connection/connection_snapshot.h"
#include "gui/components/card.h"
#include "gui/components/toggle_switch.h"
#include "gui/style/theme.h"

namespace glideon::gui {
namespace {

// One setting between thin rules (the first row also draws the one above it): its title at
// the card's left edge, its switch at the right and, when `note` asks for one, a small note
// below.
ToggleSwitch* addSwitchRow(QVBoxLayout* column, QWidget* card, bool first, const QString& title,
                           const QString& switchName, QLabel** note = nullptr) {
    auto* row = new QFrame(card);
    row->setObjectName(QStringLiteral("settingRow"));
    // The #settingRow selector keeps the borders on the row itself; without it the label, which is
    // also a QFrame, would be given them too. Only the first row adds a top border, so two
    // neighbouring rows share one rule instead of drawing a double one.
    row->setStyleSheet(
        QStringLiteral("#settingRow { border-bottom: 1px solid %1;%2 }")
            .arg(theme::css(theme::kOutline),
                 first
                     ? QStringLiteral(" border-top: 1px solid %1;").arg(theme::css(theme::kOutline))
                     : QString()));
    auto* rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(0, 16, 0, 16);
    rowColumn->setSpacing(6);
    auto* line = new QHBoxLayout();
    auto* label = new QLabel(title, row);
    label->setFont(theme::font(15));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    line->addWidget(label);
    line->addStretch(1);
    auto* toggle = new ToggleSwitch(row);
    toggle->setObjectName(switchName);
    toggle->setAccessibleName(title);
    line->addWidget(toggle);
    rowColumn->addLayout(line);
    if (note != nullptr) {
        *note = new QLabel(row);
        (*note)->setFont(theme::font(12));
        (*note)->setWordWrap(true);
        (*note)->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kMutedText)));
        rowColumn->addWidget(*note);
    }
    column->addWidget(row);
    return toggle;
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    auto* card = Card::centredIn(this);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("设置"), card);
    heading->setFont(theme::font(20, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    column->addWidget(heading);
    column->addSpacing(20);

    autoStartSwitch_ = addSwitchRow(column, card, true, QStringLiteral("开机自动启动"),
                                    QStringLiteral("autoStartSwitch"));
    secureQrSwitch_ =
        addSwitchRow(column, card, false, QStringLiteral("二维码使用安全连接 (HTTPS)"),
                     QStringLiteral("secureQrSwitch"), &secureQrNote_);
    column->addStretch(1);
    // Must come after both rows, because it writes through secureQrSwitch_ and secureQrNote_,
    // which are null until then.
    showSecureState(ConnectionSnapshot{});
}

bool SettingsPage::showSecureState(const ConnectionSnapshot& snapshot) {
    const QString firstVisit = QStringLiteral(
        "手机首次打开时会提示证书不受信任，可核对“关于软件”"
        "中的证书指纹后继续，或在手机上安装本机证书。");
    // Until the address is known there is nothing to say about it.
    const bool addressKnown = !snapshot.localIp.empty();
    const bool detour = addressKnown && snapshot.secureDetour != SecureUrlChoice::Detour::none;
    const QString outside = QStringLiteral("当前地址 %1 不在本机证书可担保的局域网地址范围内，")
                                .arg(QString::fromStdString(snapshot.localIp));
    // An unknown address does not count against https: with secureServed true and localIp empty
    // this is true, but once localIp is filled in, an empty secureUrl makes it false.
    const bool available = snapshot.secureServed && (!addressKnown || !snapshot.secureUrl.empty());
    QString note;
    // The missing certificate is tested first because it rules out https at whatever address; the
    // later branches may then take it as served.
    if (!snapshot.secureServed) {
        note = QStringLiteral("本机证书不可用，暂时只能使用普通连接 (HTTP)。");
    } else if (!available) {
        note = outside + QStringLiteral("无法使用安全连接，只能使用普通连接 (HTTP)。");
    } else if (detour) {
        // Only the host part of secureUrl goes into the note, without scheme, port or query.
        note = outside +
               QStringLiteral("二维码改用本机名称 %1。")
                   .arg(QUrl(QString::fromStdString(snapshot.secureUrl)).host()) +
               firstVisit;
    } else {
        note = firstVisit;
    }
    secureQrSwitch_->setEnabled(available);
    secureQrSwitch_->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    secureQrNote_->setText(note);
    return available;
}

}  // namespace glideon::gui
