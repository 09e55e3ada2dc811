// The control connection to the PC: one WebSocket, reopened with growing pauses when it
// drops. When it cannot be opened, a HEAD request for the page itself tells why: 403 means
// the key is no longer valid (Glideon was restarted, the phone must scan again), no answer
// means the PC cannot be reached.

export const RETRY_FIRST_MS = 500;
export const RETRY_MAX_MS = 10000;

// Pause before the given retry (0 = first), doubling up to RETRY_MAX_MS.
export function retryDelay(attempt) {
  return Math.min(RETRY_FIRST_MS * 2 ** Math.min(attempt, 20), RETRY_MAX_MS);
}

// How a failed connection is reported, from the probe's outcome (an HTTP status, or null
// when the request itself failed).
export function failureReason(probeStatus) {
  if (probeStatus === null) {
    return 'unreachable';
  }
  return probeStatus === 403 ? 'refused' : 'dropped';
}

// States reported to onState: {state: 'connecting' | 'open' | 'waiting' | 'refused',
// reason: 'dropped' | 'unreachable' | null, retryAt: ms time stamp or null}.
export class ControlConnection {
  #socketUrl;
  #probeUrl;
  #onState;
  #onMessage;
  #socket = null;
  #attempt = 0;
  #retryTimer = null;
  #state = { state: 'connecting', reason: null, retryAt: null };

  constructor({ socketUrl, probeUrl, onState = () => {}, onMessage = () => {} }) {
    this.#socketUrl = socketUrl;
    this.#probeUrl = probeUrl;
    this.#onState = onState;
    this.#onMessage = onMessage;
  }

  get state() {
    return this.#state;
  }

  get isOpen() {
    return this.#socket !== null && this.#socket.readyState === WebSocket.OPEN;
  }

  // Opens the connection now, unless it is open or opening.
  connect() {
    clearTimeout(this.#retryTimer);
    this.#retryTimer = null;
    if (this.#socket !== null) {
      return;
    }
    this.#report({ state: 'connecting', reason: this.#state.reason, retryAt: null });
    const socket = new WebSocket(this.#socketUrl);
    this.#socket = socket;
    socket.addEventListener('open', () => {
      this.#attempt = 0;
      this.#report({ state: 'open', reason: null, retryAt: null });
    });
    socket.addEventListener('message', (event) => this.#onMessage(event.data));
    socket.addEventListener('close', () => {
      if (this.#socket === socket) {
        this.#socket = null;
        this.#failed();
      }
    });
  }

  // Sends one frame if the connection is open; frames for a closed connection are dropped,
  // since a stale pointer movement is worse than none.
  send(frame) {
    if (!this.isOpen) {
      return false;
    }
    this.#socket.send(frame);
    return true;
  }

  async #failed() {
    let status = null;
    try {
      const answer = await fetch(this.#probeUrl, { method: 'HEAD', cache: 'no-store' });
      status = answer.status;
    } catch {
      status = null;
    }
    if (this.#socket !== null) {
      return; // connect() was called meanwhile
    }
    const reason = failureReason(status);
    if (reason === 'refused') {
      this.#report({ state: 'refused', reason, retryAt: null });
      return;
    }
    const delay = retryDelay(this.#attempt);
    this.#attempt += 1;
    this.#report({ state: 'waiting', reason, retryAt: Date.now() + delay });
    clearTimeout(this.#retryTimer);
    this.#retryTimer = setTimeout(() => this.connect(), delay);
  }

  #report(state) {
    this.#state = state;
    this.#onState(state);
  }
}
