// Keeps the phone's screen on while the page is visible and connected, so that a phone used
// as a remote or a presenter does not dim and lock mid-use. Browsers offer the Screen Wake
// Lock only to secure (https) pages and release it themselves when the page is hidden, so it
// is taken again each time the page is shown. A refusal (battery saver, policy) only costs
// the screen staying on: it goes to the console, not to the user.
export function wakeLockAvailable(win = window) {
  return win.isSecureContext === true && typeof win.navigator?.wakeLock?.request === 'function';
}

export function setupWakeLock({ win = window, doc = document, log = console } = {}) {
  const available = wakeLockAvailable(win);
  let connected = false;
  let held = null;
  let requesting = false;

  const wanted = () => available && connected && doc.visibilityState === 'visible';

  const update = async () => {
    if (!wanted()) {
      if (held !== null) {
        const lock = held;
        held = null;
        lock.release().catch(() => {});
      }
      return;
    }
    if (held !== null || requesting) {
      return;
    }
    requesting = true;
    try {
      const lock = await win.navigator.wakeLock.request('screen');
      lock.addEventListener('release', () => {
        if (held === lock) {
          held = null;
        }
      });
      held = lock;
    } catch (error) {
      log.info(`Screen wake lock not granted: ${error?.message ?? error}`);
    } finally {
      requesting = false;
    }
    // The page may have been hidden or lost its connection meanwhile.
    if (!wanted()) {
      update();
    }
  };

  doc.addEventListener('visibilitychange', update);
  return {
    available,
    setConnected(on) {
      connected = on;
      update();
    },
  };
}
