#pragma once

#include <QWidget>

class QLabel;

namespace glideon {
struct ConnectionSnapshot;
}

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

    // Enables the secure switch only while https can be served at the connection's address
    // (or by the PC's .local name instead); the note says why it cannot, or which name it uses.
    // Returns whether it is enabled.
    bool showSecureState(const ConnectionSnapshot& snapshot);

  private:
    ToggleSwitch* autoStartSwitch_ = nullptr;
    ToggleSwitch* secureQrSwitch_ = nullptr;
    QLabel* secureQrNote_ = nullptr;
};

}  // namespace glideon::gui
