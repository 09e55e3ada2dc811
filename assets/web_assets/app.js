import * as messages from './messages.js';

const statusLabel = document.getElementById('status');
const reconnectButton = document.getElementById('reconnect');
const volumeLabel = document.getElementById('volume');
const textField = document.getElementById('text');
const sendButtons = document.querySelectorAll('button[data-send]');

// What each button sends; sleep asks first.
const frames = {
  mouse_move: () => messages.mouseMove(10, 0),
  mouse_down: () => messages.mouseDown('left'),
  mouse_up: () => messages.mouseUp('left'),
  key_press: () => messages.keyPress('{ENTER}'),
  text_input: () => messages.textInput(textField.value),
  clear_input: () => messages.clearInput(),
  play_pause: () => messages.mediaControl('playPause'),
  volume: () => messages.setVolume(50),
  config: () => messages.config(50),
  gyro_sensitivity: () => messages.gyroSensitivity(50),
  gyro_data: () => messages.gyroData({ alpha: 1.5, beta: -2.25, gamma: 0.5 }),
  auto_start: () => messages.autoStart(true),
  sleep: () => (window.confirm('确定让电脑进入睡眠吗？') ? messages.sleep() : null),
};

const stateText = {
  connecting: '正在连接…',
  open: '已连接',
  closed: '已断开',
  nokey: '链接缺少密钥',
};

let socket = null;

function showState(state) {
  statusLabel.dataset.state = state;
  statusLabel.textContent = stateText[state];
  reconnectButton.hidden = state !== 'closed';
  for (const button of sendButtons) {
    button.disabled = state !== 'open';
  }
}

function connect() {
  const url = messages.socketUrl(location.host, location.search);
  if (url === null) {
    showState('nokey');
    return;
  }
  // Only one control connection at a time.
  if (socket !== null && socket.readyState !== WebSocket.CLOSED) {
    return;
  }
  showState('connecting');
  const current = new WebSocket(url);
  socket = current;
  current.addEventListener('open', () => showState('open'));
  current.addEventListener('close', () => {
    if (socket === current) {
      showState('closed');
    }
  });
  current.addEventListener('message', (event) => {
    const volume = messages.readVolumeUpdate(event.data);
    if (volume !== null) {
      volumeLabel.textContent = `${Math.round(volume)}`;
    }
  });
}

function send(kind) {
  const frame = frames[kind]?.();
  if (frame && socket?.readyState === WebSocket.OPEN) {
    socket.send(frame);
  }
}

for (const button of sendButtons) {
  button.addEventListener('click', () => send(button.dataset.send));
}
textField.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !event.isComposing) {
    event.preventDefault();
    send('text_input');
  }
});
reconnectButton.addEventListener('click', connect);

connect();
