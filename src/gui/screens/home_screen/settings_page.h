#pragma once

#include <QWidget>

class QLabel;

namespace glideon::gui {

class ToggleSwitch;

// The settings card: the "开机自动启动" switch and, under it, the switch that puts the https URL
// into the QR code, with a note on what it needs.
class SettingsPage : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsPage(QWidget* parent = nullptr);

    ToggleSwitch* autoStartSwitch() const { return autoStartSwitch_; }
    ToggleSwitch* secureQrSwitch() const { return secureQrSwitch_; }
    QLabel* secureQrNote() const { return secureQrNote_; }

    // Enables the secure switch only while https can be served; the note says why it cannot.
    void setSecureAvailable(bool available);

  private:
    ToggleSwitch* autoStartSwitch_ = nullptr;
    ToggleSwitch* secureQrSwitch_ = nullptr;
    QLabel* secureQrNote_ = nullptr;
};

}  // namespace glideon::gui
