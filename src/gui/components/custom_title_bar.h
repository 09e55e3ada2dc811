#pragma once

#include <QPoint>
#include <QWidget>

class QPushButton;

namespace glideon::gui {

// The window's own title bar: a dark strip, 32 px high, that drags the window from anywhere
// but the close button, which hides the window (minimises it where no tray could bring it
// back). No title, icon or other buttons.
class CustomTitleBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 32;

    explicit CustomTitleBar(QWidget* parent = nullptr);

    QPushButton* closeButton() const { return closeButton_; }

  private:
    QWidget* _buildDraggableArea();
    QPushButton* _buildCloseButton();

    QPushButton* closeButton_ = nullptr;
};

// The drag area: a press with any button starts the window manager's move of the window.
class DraggableArea : public QWidget {
    Q_OBJECT

  public:
    explicit DraggableArea(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Where no window manager takes over the move, the bar moves the window itself.
    bool manualDrag_ = false;
    QPoint grabOffset_;
};

}  // namespace glideon::gui
