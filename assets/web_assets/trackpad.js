// The trackpad surface and its two buttons: touches go through the gesture recognizer,
// movement through the acceleration curve, movement and wheel turns through per-frame
// coalescers, flung scrolls through momentum.
import { PointerAcceleration } from './acceleration.js';
import { vibrate } from './feedback.js';
import { GestureRecognizer } from './gestures.js';
import { mouseDown, mouseMove, mouseScroll, mouseUp } from './messages.js';
import { Momentum } from './momentum.js';
import { MoveCoalescer } from './move_coalescer.js';

// CSS pixels of two-finger travel per wheel notch at the default scroll speed (50).
export const SCROLL_PIXELS_PER_NOTCH = 25;
export const DEFAULT_SCROLL_SPEED = 50;
// Wheel turns go out in 1/120 of a notch, the finest step Windows knows.
const WHEEL_STEPS_PER_NOTCH = 120;

// Notches for a two-finger travel of (dx, dy) CSS pixels. Without natural scrolling the
// fingers move like a scroll bar's thumb (down scrolls down); with it the content follows
// them, as on the phone's own screen.
export function scrollNotches(dx, dy, { natural = false, speed = DEFAULT_SCROLL_SPEED } = {}) {
  const factor = ((natural ? -1 : 1) * (speed / DEFAULT_SCROLL_SPEED)) / SCROLL_PIXELS_PER_NOTCH;
  return [dx * factor + 0, dy * factor + 0];
}

// scrollSettings() gives {natural, speed} as the settings screen has them now.
export function setupTrackpad({ pad, ripple, leftButton, rightButton, send, scrollSettings }) {
  const gestures = new GestureRecognizer();
  const coalescer = new MoveCoalescer((dx, dy) => send(mouseMove(dx, dy)));
  const wheel = new MoveCoalescer((dx, dy) => send(mouseScroll(dx, dy)), undefined,
    WHEEL_STEPS_PER_NOTCH);
  const scrollBy = (dx, dy) => wheel.add(...scrollNotches(dx, dy, scrollSettings()));
  const momentum = new Momentum(scrollBy);
  const acceleration = new PointerAcceleration();
  let holdTimer = null;

  const flush = () => {
    coalescer.flush();
    wheel.flush();
  };
  const press = (button) => {
    flush();
    send(mouseDown(button));
  };
  const release = (button) => {
    flush();
    send(mouseUp(button));
  };

  const showRipple = (x, y, kind) => {
    const box = pad.getBoundingClientRect();
    ripple.style.left = `${x - box.left}px`;
    ripple.style.top = `${y - box.top}px`;
    ripple.dataset.kind = kind;
    ripple.classList.remove('on');
    void ripple.offsetWidth; // restart the animation
    ripple.classList.add('on');
  };
  // A finished ripple must lose its class: a CSS animation starts again whenever its hidden
  // view is shown again.
  for (const type of ['animationend', 'animationcancel']) {
    ripple.addEventListener(type, () => ripple.classList.remove('on'));
  }

  const run = (actions, x, y, time = performance.now()) => {
    for (const action of actions) {
      switch (action.type) {
        case 'move':
          coalescer.add(...acceleration.scale(action.dx, action.dy, time));
          break;
        case 'scroll':
          scrollBy(action.dx, action.dy);
          break;
        case 'fling':
          momentum.start(action.vx, action.vy, performance.now());
          break;
        case 'click':
          press(action.button);
          release(action.button);
          vibrate(action.button === 'left' ? 8 : 14);
          showRipple(x, y, action.button);
          break;
        case 'down':
          press(action.button);
          pad.classList.add('dragging');
          vibrate(20);
          break;
        case 'up':
          release(action.button);
          pad.classList.remove('dragging');
          break;
        default:
          break;
      }
    }
    clearTimeout(holdTimer);
    const deadline = gestures.nextDeadline();
    if (deadline !== null) {
      holdTimer = setTimeout(() => run(gestures.tick(performance.now()), x, y),
        Math.max(0, deadline - performance.now()));
    }
  };

  pad.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    momentum.stop(); // a touch catches a spinning scroll
    pad.setPointerCapture?.(event.pointerId);
    pad.classList.add('touched');
    acceleration.begin(event.timeStamp);
    run(gestures.down(event.pointerId, event.clientX, event.clientY, event.timeStamp),
      event.clientX, event.clientY);
  });
  pad.addEventListener('pointermove', (event) => {
    // Every sample of a fast slide, not only the last one of the frame.
    const samples = event.getCoalescedEvents?.() ?? [];
    for (const sample of samples.length > 0 ? samples : [event]) {
      run(gestures.move(event.pointerId, sample.clientX, sample.clientY, sample.timeStamp),
        event.clientX, event.clientY, sample.timeStamp);
    }
  });
  // Touches are timed when they happened, as the moves are, not when the page got to them:
  // a busy phone must not turn a fling into a rest.
  const lift = (event) => {
    run(gestures.up(event.pointerId, event.timeStamp), event.clientX, event.clientY);
    if (!gestures.dragging) {
      pad.classList.remove('touched');
    }
  };
  pad.addEventListener('pointerup', lift);
  pad.addEventListener('pointercancel', (event) => {
    run(gestures.cancel(), event.clientX, event.clientY);
    pad.classList.remove('touched', 'dragging');
  });
  // No scrolling, zooming or pull-to-refresh while a finger is on the pad, also where
  // touch-action is not honoured.
  for (const type of ['touchstart', 'touchmove']) {
    pad.addEventListener(type, (event) => event.preventDefault(), { passive: false });
  }

  for (const button of [leftButton, rightButton]) {
    const name = button.dataset.button;
    let held = false;
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      button.setPointerCapture?.(event.pointerId);
      held = true;
      button.classList.add('held');
      press(name);
      vibrate(8);
    });
    const up = () => {
      if (held) {
        held = false;
        button.classList.remove('held');
        release(name);
      }
    };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  return {
    reset: () => {
      momentum.stop();
      coalescer.reset();
      wheel.reset();
    },
    setAcceleration: (on) => {
      acceleration.enabled = on;
    },
  };
}
