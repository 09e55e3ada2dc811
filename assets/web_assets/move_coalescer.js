// Collects pointer movement and sends it at most once per animation frame. Only whole
// pixels go out; the fraction stays here for the next frame, so slow slides still add up.

export class MoveCoalescer {
  #x = 0;
  #y = 0;
  #scheduled = false;
  #send;
  #requestFrame;

  // send(dx, dy) gets whole pixels; requestFrame(callback) runs callback before the next paint.
  constructor(send, requestFrame = (callback) => requestAnimationFrame(callback)) {
    this.#send = send;
    this.#requestFrame = requestFrame;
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
    const dx = Math.trunc(this.#x);
    const dy = Math.trunc(this.#y);
    if (dx === 0 && dy === 0) {
      return;
    }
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
