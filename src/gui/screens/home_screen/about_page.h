#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace glideon::gui {

// The about card: logo, name, version, the local certificate authority's fingerprint, and the
// contact address; both texts can be selected and copied.
class AboutPage : public QWidget {
    Q_OBJECT

  public:
    AboutPage(const QString& version, const QString& contactEmail, QWidget* parent = nullptr);

    // Shows the authority's SHA-256 fingerprint ("AB:12:..."), or that there is none (empty).
    void showCaFingerprint(const QString& fingerprint);

    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* copyFingerprintButton() const { return copyFingerprintButton_; }
    QLabel* caFingerprintLabel() const { return caFingerprint_; }
    // The fingerprint as shown, without the line breaks; empty while there is none.
    const QString& caFingerprint() const { return caFingerprintText_; }

  private:
    QPushButton* copyButton_ = nullptr;
    QPushButton* copyFingerprintButton_ = nullptr;
    QLabel* caFingerprint_ = nullptr;
    QString caFingerprintText_;
};

}  // namespace glideon::gui
