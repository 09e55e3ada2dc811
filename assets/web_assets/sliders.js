// Range inputs show their filled part through the --fill custom property (Chromium and
// Safari have no styling hook for it).
export function paintSlider(input) {
  const min = Number(input.min || 0);
  const max = Number(input.max || 100);
  const share = max > min ? ((Number(input.value) - min) / (max - min)) * 100 : 0;
  input.style.setProperty('--fill', `${share}%`);
}

export function paintSliders(root) {
  for (const input of root.querySelectorAll('input[type="range"]')) {
    paintSlider(input);
    input.addEventListener('input', () => paintSlider(input));
  }
}

// Keys with which a focused range input moves its value.
const MOVING_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp',
  'PageDown', 'Home', 'End']);

// Tells whether the user holds `input`: from a pointer's or a finger's down on it until it is
// up or cancelled (anywhere on the page), and while a key that moves it is down. The browser
// may cancel a touch's pointer when the page starts to pan, while the finger still drags, so
// touches count on their own. `onLetGo` runs each time the last of them ends.
export function holdWhileTouched(input, onLetGo) {
  const pointers = new Set();
  const touches = new Set();
  const keys = new Set();
  const hold = {
    get held() {
      return pointers.size + touches.size + keys.size > 0;
    },
  };
  const release = (set, id) => {
    if (set.delete(id) && !hold.held) {
      onLetGo();
    }
  };

  input.addEventListener('pointerdown', (event) => pointers.add(event.pointerId));
  input.addEventListener('touchstart', (event) => {
    for (const touch of event.changedTouches) {
      touches.add(touch.identifier);
    }
  }, { passive: true });
  for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, (event) => release(pointers, event.pointerId), true);
  }
  for (const type of ['touchend', 'touchcancel']) {
    window.addEventListener(type, (event) => {
      for (const touch of event.changedTouches) {
        release(touches, touch.identifier);
      }
    }, { capture: true, passive: true });
  }
  input.addEventListener('keydown', (event) => {
    if (MOVING_KEYS.has(event.key)) {
      keys.add(event.key);
    }
  });
  input.addEventListener('keyup', (event) => release(keys, event.key));
  // A key let go elsewhere never reaches the input.
  input.addEventListener('blur', () => {
    for (const key of [...keys]) {
      release(keys, key);
    }
  });
  return hold;
}
