#pragma once

#include <QFrame>

namespace glideon::gui {

// A white 400 × 420 card with curved corners and a soft shadow, the frame of every page.
class Card : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 420;

    explicit Card(QWidget* parent = nullptr);

    // A card centred in `page`, which it fills as the page's only content.
    static Card* centredIn(QWidget* page);
};

}  // namespace glideon::gui
