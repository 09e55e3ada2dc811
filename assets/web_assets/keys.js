// The named keys, shortcuts and media actions the page offers, with the strings the PC
// acts on. Arrows, Enter and Backspace use the PC's own key names; the other keys are
// written in SendKeys notation, which the PC passes on unchanged. Titles and shortcut labels
// are names of texts (texts.js).

export const SPECIAL_KEYS = [
  { label: 'Esc', key: '{ESC}' },
  { label: 'Tab', key: '{TAB}' },
  { label: 'Home', key: '{HOME}' },
  { label: 'End', key: '{END}' },
  { label: 'Del', key: '{DELETE}' },
  { label: '↑', key: 'ArrowUp', title: 'keyUp' },
  { label: '⌫', key: 'Backspace', title: 'keyBackspace' },
  { label: '←', key: 'ArrowLeft', title: 'keyLeft' },
  { label: '↓', key: 'ArrowDown', title: 'keyDown' },
  { label: '→', key: 'ArrowRight', title: 'keyRight' },
  { label: '↵', key: 'Enter', title: 'keyEnter' },
];

export const SHORTCUTS = [
  { label: 'copy', hint: 'Ctrl+C', key: '^c' },
  { label: 'paste', hint: 'Ctrl+V', key: '^v' },
  { label: 'undo', hint: 'Ctrl+Z', key: '^z' },
  { label: 'selectAll', hint: 'Ctrl+A', key: '^a' },
];

export const MEDIA_ACTIONS = {
  previous: 'previous',
  playPause: 'play_pause',
  next: 'next',
  mute: 'volume_mute',
  volumeDown: 'volume_down',
  volumeUp: 'volume_up',
};
