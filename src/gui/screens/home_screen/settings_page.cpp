#include "gui/screens/home_screen/settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/components/card.h"
#include "gui/components/toggle_switch.h"
#include "gui/style/theme.h"

namespace glideon::gui {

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

    auto* row = new QFrame(card);
    row->setObjectName(QStringLiteral("settingRow"));
    row->setStyleSheet(QStringLiteral("#settingRow { border-top: 1px solid %1;"
                                      " border-bottom: 1px solid %1; }")
                           .arg(theme::css(theme::kOutline)));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 16, 0, 16);
    auto* label = new QLabel(QStringLiteral("开机自动启动"), row);
    label->setFont(theme::font(15));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    rowLayout->addWidget(label);
    rowLayout->addStretch(1);
    autoStartSwitch_ = new ToggleSwitch(row);
    autoStartSwitch_->setObjectName(QStringLiteral("autoStartSwitch"));
    autoStartSwitch_->setAccessibleName(QStringLiteral("开机自动启动"));
    rowLayout->addWidget(autoStartSwitch_);
    column->addWidget(row);
    column->addStretch(1);
}

}  // namespace glideon::gui
