#pragma once

#include <QWidget>

namespace glideon::gui {

// Shows `window` (restoring it when minimised), raises it and gives it the keyboard focus.
void bringToFront(QWidget& window);

// The one top-level window: frameless (the program draws its own title bar) and, with
// prevent-close on, deaf to the system's close requests (Alt+F4, the taskbar's close) while a
// tray icon can bring it back and end the program; without one, closing ends the program.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 700;
    static constexpr int kLeft = 100;
    static constexpr int kTop = 100;

    explicit MainWindow(QWidget* parent = nullptr);

    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    void setTitleBarHidden(bool hidden);
    // Puts the screen that fills the window.
    void setHome(QWidget* home);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool preventClose_ = false;
};

}  // namespace glideon::gui
