// Pointer acceleration for the trackpad: the gain (PC pixels per CSS pixel of finger travel,
// before the PC's own pointer speed factor) grows with the finger's speed along a smooth
// curve, so that slow, careful slides position the pointer almost one to one and fast ones
// cross the screen. Without acceleration every step has the same gain.

// Gain without acceleration, and at the two ends of the curve.
export const FLAT_GAIN = 1.5;
export const SLOW_GAIN = 1.0;
export const FAST_GAIN = 4.0;
// Finger speed (CSS pixels per millisecond) at which the gain is halfway between the two.
export const HALF_SPEED = 1.0;
// Time constant (ms) of the smoothing of the measured speed: a single jittery sample does
// not jerk the pointer, but a change of pace is felt within a few frames.
export const SPEED_SMOOTHING_MS = 40;

// Rises from SLOW_GAIN with the square of the speed, so it is flat near zero, and levels out
// towards FAST_GAIN.
export function accelerationGain(speed) {
  const x = (Math.max(0, speed) / HALF_SPEED) ** 2;
  return SLOW_GAIN + ((FAST_GAIN - SLOW_GAIN) * x) / (1 + x);
}

export class PointerAcceleration {
  #enabled = true;
  #last = null;
  #speed = 0;

  set enabled(on) {
    this.#enabled = Boolean(on);
  }

  get enabled() {
    return this.#enabled;
  }

  // A finger touched down at `now` (ms): its speed is measured afresh from there.
  begin(now) {
    this.#last = now;
    this.#speed = 0;
  }

  // Scales one step of finger travel (CSS pixels) that ended at `now` (ms); returns [dx, dy]
  // in PC pixels, fractions included.
  scale(dx, dy, now) {
    if (!this.#enabled) {
      return [dx * FLAT_GAIN, dy * FLAT_GAIN];
    }
    const elapsed = this.#last === null ? 0 : now - this.#last;
    if (elapsed > 0) {
      const measured = Math.hypot(dx, dy) / elapsed;
      const weight = 1 - Math.exp(-elapsed / SPEED_SMOOTHING_MS);
      this.#speed += weight * (measured - this.#speed);
      this.#last = now;
    } else if (this.#last === null) {
      this.#last = now;
    }
    // Steps with the same time stamp keep the speed measured so far.
    const gain = accelerationGain(this.#speed);
    return [dx * gain, dy * gain];
  }
}
