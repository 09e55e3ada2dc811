#pragma once

#include <QWidget>

namespace glideon::gui {

class ToggleSwitch;

// The settings card: the "开机自动启动" switch.
class SettingsPage : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsPage(QWidget* parent = nullptr);

    ToggleSwitch* autoStartSwitch() const { return autoStartSwitch_; }

  private:
    ToggleSwitch* autoStartSwitch_ = nullptr;
};

}  // namespace glideon::gui
