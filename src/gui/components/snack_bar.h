#pragma once

#include <QLabel>
#include <QStringList>

class QTimer;

namespace glideon::gui {

// The transient message bar at the bottom of its parent. Each message shows for its time;
// messages that come while one is shown wait and follow one after the other.
class SnackBar : public QLabel {
    Q_OBJECT

  public:
    static constexpr int kDefaultDurationMs = 4000;

    explicit SnackBar(QWidget* parent);

    void showMessage(const QString& text, int durationMs = kDefaultDurationMs);

  signals:
    void messageShown(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showNext();
    void place();

    QTimer* timer_;
    QList<std::pair<QString, int>> waiting_;
};

}  // namespace glideon::gui
