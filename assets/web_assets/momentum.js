// Keeps a flung scroll going after the fingers lift, slowing down like a wheel that spins
// out, until it is too slow to matter or the next touch stops it.

// The speed is multiplied by this for every millisecond: it halves in about 170 ms, and a
// fling travels about 250 ms' worth of its starting speed in all.
export const MOMENTUM_DECAY_PER_MS = 0.996;
export const MOMENTUM_STOP_SPEED = 0.02; // px/ms
// A longer gap between frames (a hidden tab) counts as this long, so nothing jumps.
const MAX_FRAME_GAP_MS = 50;

export class Momentum {
  #vx = 0;
  #vy = 0;
  #last = 0;
  #running = false;
  #scheduled = false;
  #step;
  #requestFrame;

  // step(dx, dy) gets the pixels of each frame; requestFrame(callback) runs
  // callback(timestamp) before the next paint.
  constructor(step, requestFrame = (callback) => requestAnimationFrame(callback)) {
    this.#step = step;
    this.#requestFrame = requestFrame;
  }

  get running() {
    return this.#running;
  }

  // Starts (or restarts) at vx, vy px/ms as of `now` (the clock of the frame timestamps).
  start(vx, vy, now) {
    this.#vx = vx;
    this.#vy = vy;
    this.#last = now;
    this.#running = true;
    this.#schedule();
  }

  stop() {
    this.#running = false;
    this.#vx = 0;
    this.#vy = 0;
  }

  #schedule() {
    if (this.#scheduled) {
      return; // the frame already asked for carries on with the new speed
    }
    this.#scheduled = true;
    this.#requestFrame((now) => {
      this.#scheduled = false;
      this.#frame(now);
    });
  }

  #frame(now) {
    if (!this.#running) {
      return;
    }
    const gap = Math.min(MAX_FRAME_GAP_MS, now - this.#last);
    this.#last = Math.max(this.#last, now);
    if (gap > 0) {
      // The distance a speed decaying by d per ms covers in `gap` ms: v (1 - d^gap) / -ln d.
      const decay = MOMENTUM_DECAY_PER_MS ** gap;
      const share = (1 - decay) / -Math.log(MOMENTUM_DECAY_PER_MS);
      const dx = this.#vx * share;
      const dy = this.#vy * share;
      this.#vx *= decay;
      this.#vy *= decay;
      this.#step(dx, dy);
    }
    if (Math.hypot(this.#vx, this.#vy) < MOMENTUM_STOP_SPEED) {
      this.stop();
      return;
    }
    this.#schedule();
  }
}
