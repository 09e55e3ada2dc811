// Keeps the PC's text in step with the phone's input field. The field is compared with what
// was sent before; the changed tail is erased with Backspace and typed again. This holds for
// every way a phone edits text (typing, autocorrect, IME commits, paste), as long as it is
// only compared while no IME composition is open.
import { keyPress, textInput } from './messages.js';

// Code points, so that a Backspace never splits a character outside the BMP.
const codePoints = (text) => Array.from(text);

export function textChange(before, after) {
  const old = codePoints(before);
  const now = codePoints(after);
  let common = 0;
  while (common < old.length && common < now.length && old[common] === now[common]) {
    common += 1;
  }
  return { backspaces: old.length - common, text: now.slice(common).join('') };
}

// The frames that turn `before` into `after` on the PC.
export function framesForTextChange(before, after) {
  const { backspaces, text } = textChange(before, after);
  const frames = [];
  if (backspaces === 1) {
    frames.push(keyPress('Backspace'));
  } else if (backspaces > 1) {
    frames.push(keyPress(`{BACKSPACE ${backspaces}}`));
  }
  if (text !== '') {
    frames.push(textInput(text));
  }
  return frames;
}
