// The trackpad surface and its two buttons: touches go through the gesture recognizer,
// movement through the acceleration curve and the per-frame coalescer.
import { PointerAcceleration } from './acceleration.js';
import { vibrate } from './feedback.js';
import { GestureRecognizer } from './gestures.js';
import { mouseDown, mouseMove, mouseUp } from './messages.js';
import { MoveCoalescer } from './move_coalescer.js';

export function setupTrackpad({ pad, ripple, leftButton, rightButton, send }) {
  const gestures = new GestureRecognizer();
  const coalescer = new MoveCoalescer((dx, dy) => send(mouseMove(dx, dy)));
  const acceleration = new PointerAcceleration();
  let holdTimer = null;

  const press = (button) => {
    coalescer.flush();
    send(mouseDown(button));
  };
  const release = (button) => {
    coalescer.flush();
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
    pad.setPointerCapture?.(event.pointerId);
    pad.classList.add('touched');
    acceleration.begin(event.timeStamp);
    run(gestures.down(event.pointerId, event.clientX, event.clientY, performance.now()),
      event.clientX, event.clientY);
  });
  pad.addEventListener('pointermove', (event) => {
    // Every sample of a fast slide, not only the last one of the frame.
    const samples = event.getCoalescedEvents?.() ?? [];
    for (const sample of samples.length > 0 ? samples : [event]) {
      run(gestures.move(event.pointerId, sample.clientX, sample.clientY), event.clientX,
        event.clientY, sample.timeStamp);
    }
  });
  const lift = (event) => {
    run(gestures.up(event.pointerId, performance.now()), event.clientX, event.clientY);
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
    reset: () => coalescer.reset(),
    setAcceleration: (on) => {
      acceleration.enabled = on;
    },
  };
}
