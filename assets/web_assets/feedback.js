// Small bits of feedback: a short vibration where the phone supports it, and a toast.

export function vibrate(ms = 10) {
  try {
    navigator.vibrate?.(ms);
  } catch {
    // Some browsers throw when vibration is blocked; feedback is optional.
  }
}

let toastTimer = null;

export function toast(text, ms = 2200) {
  const element = document.getElementById('toast');
  element.textContent = text;
  element.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    element.hidden = true;
  }, ms);
}
