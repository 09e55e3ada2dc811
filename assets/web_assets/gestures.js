// Turns raw touches on the trackpad into pointer actions. Pure: the caller feeds touch
// positions (CSS pixels) with time stamps and calls tick() when nextDeadline() is due.
//
// Actions: {type: 'move', dx, dy} and {type: 'scroll', dx, dy} in raw pixels (a scroll is
// the travel of the two fingers' midpoint), {type: 'fling', vx, vy} in pixels per
// millisecond, {type: 'down'|'up'|'click', button}.
//   one finger slides        -> moves
//   one finger taps          -> left click
//   two fingers tap          -> right click
//   two fingers slide        -> scrolls; lifted while still sliding -> fling (momentum)
//   hold still, then slide   -> drag (left down, moves, left up)
//   tap, then touch and slide -> drag

export const TAP_MAX_MS = 250;
export const TWO_FINGER_TAP_MAX_MS = 300;
export const TAP_SLOP_PX = 10;
export const HOLD_MS = 450;
// A hold is a finger that stays this close (CSS pixels) to where it came down for all of
// HOLD_MS; one that creeps further, however slowly, is positioning and never drags.
export const HOLD_SLOP_PX = 4;
export const DOUBLE_TAP_GAP_MS = 300;
// The fling speed is taken over the last VELOCITY_WINDOW_MS of a scroll; fingers that rested
// for FLING_REST_MS before lifting, or moved slower than FLING_MIN_SPEED, do not fling.
export const VELOCITY_WINDOW_MS = 100;
export const FLING_REST_MS = 80;
export const FLING_MIN_SPEED = 0.2; // px/ms

const LEFT = 'left';
const RIGHT = 'right';

export class GestureRecognizer {
  #touches = new Map();
  #mode = 'idle'; // idle | pending | moving | dragging | multi | scrolling | done
  #primary = null;
  #startedAt = 0;
  #maxFingers = 0;
  #moved = false;
  #dragIntent = false;
  #holdDeadline = null;
  #lastTapAt = -Infinity;
  #scrollOrigin = null; // the fingers' midpoint when the second finger came down
  #scrollSamples = []; // recent midpoints {t, x, y} of a scroll, for the fling speed

  get dragging() {
    return this.#mode === 'dragging';
  }

  // When tick() should be called next, or null.
  nextDeadline() {
    return this.#holdDeadline;
  }

  down(id, x, y, now) {
    this.#touches.set(id, { x, y, startX: x, startY: y });
    if (this.#touches.size === 1 && (this.#mode === 'idle' || this.#mode === 'done')) {
      this.#mode = 'pending';
      this.#primary = id;
      this.#startedAt = now;
      this.#maxFingers = 1;
      this.#moved = false;
      this.#dragIntent = now - this.#lastTapAt <= DOUBLE_TAP_GAP_MS;
      this.#holdDeadline = now + HOLD_MS;
      return [];
    }
    this.#maxFingers = Math.max(this.#maxFingers, this.#touches.size);
    if (this.#mode === 'pending' || this.#mode === 'moving') {
      this.#mode = 'multi';
      this.#holdDeadline = null;
      this.#scrollOrigin = this.#midpoint();
    } else if (this.#mode === 'scrolling') {
      this.#mode = 'done'; // a third finger ends the scroll
    }
    return [];
  }

  // `now` (ms) times the samples of a scroll for its fling; without it there is no fling.
  move(id, x, y, now) {
    const touch = this.#touches.get(id);
    if (!touch) {
      return [];
    }
    const before = this.#midpoint();
    const dx = x - touch.x;
    const dy = y - touch.y;
    touch.x = x;
    touch.y = y;
    if (Math.hypot(x - touch.startX, y - touch.startY) > TAP_SLOP_PX) {
      this.#moved = true;
    }
    const twoFingers = this.#touches.size === 2 && this.#maxFingers === 2;
    if (this.#mode === 'multi' && twoFingers && this.#moved) {
      // Leaving the tap zone with two fingers: a scroll, with the travel so far in one piece.
      this.#mode = 'scrolling';
      this.#scrollSamples = [];
      return this.#scrollBy(this.#scrollOrigin, now);
    }
    if (this.#mode === 'scrolling') {
      return this.#scrollBy(before, now);
    }
    if (id !== this.#primary) {
      return [];
    }
    switch (this.#mode) {
      case 'pending': {
        if (Math.hypot(x - touch.startX, y - touch.startY) > HOLD_SLOP_PX) {
          this.#holdDeadline = null;
        }
        if (!this.#moved) {
          return [];
        }
        // Leaving the tap zone: the movement so far is sent in one piece, so a tap's jitter
        // never nudges the pointer but a real slide loses nothing.
        this.#holdDeadline = null;
        const catchUp = { type: 'move', dx: x - touch.startX, dy: y - touch.startY };
        if (this.#dragIntent) {
          this.#mode = 'dragging';
          return [{ type: 'down', button: LEFT }, catchUp];
        }
        this.#mode = 'moving';
        return [catchUp];
      }
      case 'moving':
      case 'dragging':
        return dx === 0 && dy === 0 ? [] : [{ type: 'move', dx, dy }];
      default:
        return [];
    }
  }

  up(id, now) {
    if (!this.#touches.delete(id)) {
      return [];
    }
    if (this.#mode === 'dragging' && id === this.#primary) {
      this.#finish();
      return [{ type: 'up', button: LEFT }];
    }
    if (this.#mode === 'scrolling') {
      // The first finger up ends the scroll; the other one is ignored until it lifts too.
      const fling = this.#flingAt(now);
      this.#finish();
      return fling === null ? [] : [fling];
    }
    if (this.#touches.size > 0) {
      return [];
    }
    const actions = [];
    const elapsed = now - this.#startedAt;
    if (this.#mode === 'pending' && elapsed <= TAP_MAX_MS) {
      actions.push({ type: 'click', button: LEFT });
      this.#lastTapAt = now;
    } else if (this.#mode === 'multi' && this.#maxFingers === 2 && !this.#moved &&
      elapsed <= TWO_FINGER_TAP_MAX_MS) {
      actions.push({ type: 'click', button: RIGHT });
    }
    this.#finish();
    this.#mode = 'idle';
    return actions;
  }

  // A touch the browser took away (touchcancel): a held button is released, nothing clicks.
  cancel() {
    const wasDragging = this.#mode === 'dragging';
    this.#touches.clear();
    this.#finish();
    this.#mode = 'idle';
    return wasDragging ? [{ type: 'up', button: LEFT }] : [];
  }

  tick(now) {
    if (this.#mode === 'pending' && this.#holdDeadline !== null && now >= this.#holdDeadline) {
      this.#holdDeadline = null;
      this.#mode = 'dragging';
      return [{ type: 'down', button: LEFT }];
    }
    return [];
  }

  #midpoint() {
    let x = 0;
    let y = 0;
    for (const touch of this.#touches.values()) {
      x += touch.x;
      y += touch.y;
    }
    const count = Math.max(1, this.#touches.size);
    return { x: x / count, y: y / count };
  }

  #scrollBy(from, now) {
    const to = this.#midpoint();
    if (now !== undefined) {
      this.#scrollSamples.push({ t: now, ...to });
      while (this.#scrollSamples[0].t < now - VELOCITY_WINDOW_MS) {
        this.#scrollSamples.shift();
      }
    }
    const dx = to.x - from.x;
    const dy = to.y - from.y;
    return dx === 0 && dy === 0 ? [] : [{ type: 'scroll', dx, dy }];
  }

  #flingAt(now) {
    const samples = this.#scrollSamples;
    this.#scrollSamples = [];
    if (samples.length < 2 || now === undefined) {
      return null;
    }
    const first = samples[0];
    const last = samples[samples.length - 1];
    const span = last.t - first.t;
    if (span <= 0 || now - last.t > FLING_REST_MS) {
      return null;
    }
    const vx = (last.x - first.x) / span;
    const vy = (last.y - first.y) / span;
    return Math.hypot(vx, vy) < FLING_MIN_SPEED ? null : { type: 'fling', vx, vy };
  }

  #finish() {
    this.#holdDeadline = null;
    this.#dragIntent = false;
    // Fingers still down after the gesture ended are ignored until all are lifted.
    this.#mode = this.#touches.size > 0 ? 'done' : 'idle';
  }
}
