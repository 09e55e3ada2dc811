// Turns raw touches on the trackpad into pointer actions. Pure: the caller feeds touch
// positions (CSS pixels) with time stamps and calls tick() when nextDeadline() is due.
//
// Actions: {type: 'move', dx, dy} in raw pixels, {type: 'down'|'up'|'click', button}.
//   one finger slides        -> moves
//   one finger taps          -> left click
//   two fingers tap          -> right click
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

const LEFT = 'left';
const RIGHT = 'right';

export class GestureRecognizer {
  #touches = new Map();
  #mode = 'idle'; // idle | pending | moving | dragging | multi | done
  #primary = null;
  #startedAt = 0;
  #maxFingers = 0;
  #moved = false;
  #dragIntent = false;
  #holdDeadline = null;
  #lastTapAt = -Infinity;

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
    }
    return [];
  }

  move(id, x, y) {
    const touch = this.#touches.get(id);
    if (!touch) {
      return [];
    }
    const dx = x - touch.x;
    const dy = y - touch.y;
    touch.x = x;
    touch.y = y;
    if (Math.hypot(x - touch.startX, y - touch.startY) > TAP_SLOP_PX) {
      this.#moved = true;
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

  #finish() {
    this.#holdDeadline = null;
    this.#dragIntent = false;
    // Fingers still down after the gesture ended are ignored until all are lifted.
    this.#mode = this.#touches.size > 0 ? 'done' : 'idle';
  }
}
