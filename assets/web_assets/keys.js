// The named keys, shortcuts and media actions the page offers, with the strings the PC
// acts on. Arrows, Enter and Backspace use the PC's own key names; the other keys are
// written in SendKeys notation, which the PC passes on unchanged.

export const SPECIAL_KEYS = [
  { label: 'Esc', key: '{ESC}' },
  { label: 'Tab', key: '{TAB}' },
  { label: 'Home', key: '{HOME}' },
  { label: 'End', key: '{END}' },
  { label: 'Del', key: '{DELETE}' },
  { label: '↑', key: 'ArrowUp', title: '上' },
  { label: '⌫', key: 'Backspace', title: '退格' },
  { label: '←', key: 'ArrowLeft', title: '左' },
  { label: '↓', key: 'ArrowDown', title: '下' },
  { label: '→', key: 'ArrowRight', title: '右' },
  { label: '↵', key: 'Enter', title: '回车' },
];

export const SHORTCUTS = [
  { label: '复制', hint: 'Ctrl+C', key: '^c' },
  { label: '粘贴', hint: 'Ctrl+V', key: '^v' },
  { label: '撤销', hint: 'Ctrl+Z', key: '^z' },
  { label: '全选', hint: 'Ctrl+A', key: '^a' },
];

export const MEDIA_ACTIONS = {
  previous: 'previous',
  playPause: 'play_pause',
  next: 'next',
  mute: 'volume_mute',
  volumeDown: 'volume_down',
  volumeUp: 'volume_up',
};
