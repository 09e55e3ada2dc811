#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace glideon::gui {

// The about card: logo, name, version, and the contact address with its copy button.
class AboutPage : public QWidget {
    Q_OBJECT

  public:
    AboutPage(const QString& version, const QString& contactEmail, QWidget* parent = nullptr);

    QPushButton* copyButton() const { return copyButton_; }

  private:
    QPushButton* copyButton_ = nullptr;
};

}  // namespace glideon::gui
