// The keyboard screen: a text field mirrored to the PC, named keys and shortcuts.
import { vibrate } from './feedback.js';
import { SHORTCUTS, SPECIAL_KEYS } from './keys.js';
import { clearInput, keyPress } from './messages.js';
import { text } from './texts.js';
import { framesForTextChange } from './text_sync.js';

// Android keyboards report most keys as "Unidentified" with key code 229 while an IME is
// involved; only real key events are acted on here.
const isImeKey = (event) => event.isComposing || event.keyCode === 229;

export function setupKeyboard({ field, clearButton, specialGrid, shortcutGrid, send, isOpen }) {
  let sent = ''; // what the PC has been sent of the field's text
  let composing = false;

  const sync = () => {
    if (composing || !isOpen()) {
      return; // sent later, when the composition ends or the connection is back
    }
    for (const frame of framesForTextChange(sent, field.value)) {
      send(frame);
    }
    sent = field.value;
  };
  // After a named key the PC's caret has moved on: start the field afresh.
  const restart = () => {
    field.value = '';
    sent = '';
  };

  field.addEventListener('compositionstart', () => {
    composing = true;
  });
  field.addEventListener('compositionend', () => {
    composing = false;
    sync();
  });
  field.addEventListener('input', (event) => {
    if (!event.isComposing) {
      sync();
    }
  });
  field.addEventListener('keydown', (event) => {
    if (isImeKey(event)) {
      return;
    }
    if (event.key === 'Enter') {
      event.preventDefault();
      sync();
      send(keyPress('Enter'));
      restart();
    } else if (event.key === 'Backspace' && field.value === '') {
      // Nothing left to delete here; the PC may still have text before its caret.
      send(keyPress('Backspace'));
    }
  });

  const pressKey = (key) => {
    sync();
    send(keyPress(key));
    restart();
    vibrate(8);
  };
  for (const { label, key, title } of SPECIAL_KEYS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'key';
    button.textContent = label;
    button.dataset.key = key;
    if (title) {
      button.setAttribute('aria-label', text(title));
    }
    button.addEventListener('click', () => pressKey(key));
    specialGrid.append(button);
  }
  for (const { label, hint, key } of SHORTCUTS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'shortcut';
    button.dataset.key = key;
    button.innerHTML = `<strong></strong><small></small>`;
    button.querySelector('strong').textContent = text(label);
    button.querySelector('small').textContent = hint;
    button.addEventListener('click', () => pressKey(key));
    shortcutGrid.append(button);
  }

  clearButton.addEventListener('click', () => {
    send(clearInput());
    restart();
    vibrate(8);
  });

  // Called when the connection opens: text typed while offline goes out now.
  return { resync: sync };
}
