/*
 * Reads and writes the one kept choice through a QSettings object opened afresh for each call, so
 * no state is held in between.
 */
#include "gui/settings/desktop_settings.h"

#include <QSettings>

#include "core/log/debug_log.h"

namespace glideon::gui {
namespace {

constexpr char kSecureQrCodeKey[] = "secureQrCode";

QSettings openSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Glideon"),
                     QStringLiteral("Glideon"));
}

}  // namespace

bool DesktopSettings::secureQrCode() {
    return openSettings().value(kSecureQrCodeKey, false).toBool();
}

bool DesktopSettings::setSecureQrCode(bool on) {
    auto settings = openSettings();
    settings.setValue(kSecureQrCodeKey, on);
    // Writes the value out now; otherwise status() could not yet report a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        debugLog("Error saving the settings: cannot write " + settings.fileName().toStdString());
        return false;
    }
    return true;
}

}  // namespace glideon::gui
