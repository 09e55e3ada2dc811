#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace glideon::gui {

// The QR code of a text in a 150 × 150 square: white ground, a 10 px white margin inside it,
// black modules drawn edge to edge, nothing in the centre.
class QrCodeView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSide = 150;
    static constexpr int kMargin = 10;

    explicit QrCodeView(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }

    // The code drawn at `scale` device pixels per logical pixel.
    QImage render(qreal scale = 1.0) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    std::vector<std::vector<bool>> modules_;
};

}  // namespace glideon::gui
