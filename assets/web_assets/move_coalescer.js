// Collects pointer movement (or wheel turns) and sends it at most once per animation frame.
// Only whole steps go out (pixels, or 1/120 of a wheel notch); the rest stays here for the
// next frame, so slow slides still add up.

export class MoveCoalescer {
  #x = 0;
  #y = 0;
  #scheduled = false;
  #send;
  #requestFrame;
  #stepsPerUnit;

  // send(dx, dy) gets whole multiples of 1 / stepsPerUnit; requestFrame(callback) runs
  // callback before the next paint.
  constructor(send, requestFrame = (callback) => requestAnimationFrame(callback),
    stepsPerUnit = 1) {
    this.#send = send;
    this.#requestFrame = requestFrame;
    this.#stepsPerUnit = stepsPerUnit;
  }

  add(dx, dy) {
    this.#x += dx;
    this.#y += dy;
    if (!this.#scheduled) {
      this.#scheduled = true;
      this.#requestFrame(() => {
        this.#scheduled = false;
        this.flush();
      });
    }
  }

  // Sends what has gathered now; called before a button event so that it acts where the
  // pointer should be.
  flush() {
    const stepsX = Math.trunc(this.#x * this.#stepsPerUnit);
    const stepsY = Math.trunc(this.#y * this.#stepsPerUnit);
    if (stepsX === 0 && stepsY === 0) {
      return;
    }
    const dx = stepsX / this.#stepsPerUnit;
    const dy = stepsY / this.#stepsPerUnit;
    this.#x -= dx;
    this.#y -= dy;
    this.#send(dx + 0, dy + 0); // + 0 turns -0 into 0
  }

  // Forgets the fraction, for instance when the connection was lost.
  reset() {
    this.#x = 0;
    this.#y = 0;
  }
}
