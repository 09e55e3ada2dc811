// Every text the page shows or speaks, in Chinese and English. The page follows the phone's
// language: Chinese for any Chinese locale, English for every other one. Elements in the page
// name their texts with data-text (content), data-text-label (aria-label), data-text-title and
// data-text-placeholder; scripts use text(name, values).

export const TEXTS = {
  zh: {
    pageTitle: 'Glideon 遥控',
    statusConnecting: '连接中',
    statusOpen: '已连接',
    statusClosed: '已断开',
    bannerNoKey: '链接缺少密钥。请用手机扫描电脑上 Glideon 显示的二维码。',
    bannerRefused: '链接已失效：电脑上的 Glideon 已重新启动。请重新扫描电脑上显示的二维码。',
    bannerUnreachable: '无法连接电脑。请确认手机和电脑在同一网络，且电脑上的 Glideon 正在运行。',
    bannerRetryIn: '{text}{seconds} 秒后重试。',
    bannerDropped: '连接已断开，正在重新连接…',
    retryNow: '立即重试',
    tabs: '功能',
    tabTrackpad: '触控板',
    tabKeyboard: '键盘',
    tabMedia: '媒体',
    tabSettings: '设置',
    padLabel: '触控板',
    padHintMove: '单指滑动 移动光标',
    padHintClick: '轻点 左键 · 双指轻点 右键',
    padHintScroll: '双指滑动 滚动',
    padHintDrag: '长按或双击后滑动 拖拽',
    gyroBadge: '体感模式 · 倾斜手机移动光标',
    leftButton: '左键',
    rightButton: '右键',
    gyroButton: '体感',
    gyroButtonTitle: '体感模式',
    gyroUnsupported: '此浏览器不支持陀螺仪，无法使用体感模式。',
    gyroInsecure: '浏览器只允许安全（HTTPS）页面使用动作传感器，本页是普通（HTTP）页面。',
    openSecurePage: '打开安全页面',
    gyroDenied: '未获得陀螺仪权限。请在浏览器设置中允许“动作与方向”访问后重试。',
    gyroSilent: '没有收到陀螺仪数据：此设备可能没有陀螺仪，或浏览器禁止了访问。',
    typeTitle: '输入文字',
    typePlaceholder: '输入文字，实时发送',
    clearInput: '清空',
    clearInputTitle: '清空电脑上的输入框',
    typeNote: '回车键发送回车；中文输入法确认候选后才会发送。',
    specialKeys: '特殊按键',
    shortcuts: '快捷键',
    keyUp: '上',
    keyDown: '下',
    keyLeft: '左',
    keyRight: '右',
    keyBackspace: '退格',
    keyEnter: '回车',
    copy: '复制',
    paste: '粘贴',
    undo: '撤销',
    selectAll: '全选',
    previous: '上一首',
    playPause: '播放/暂停',
    next: '下一首',
    volume: '音量',
    volumeUnknown: '等待电脑报告音量',
    mute: '静音',
    volumeDown: '音量 −',
    volumeUp: '音量 +',
    basicSettings: '基础设置',
    mouseSpeed: '鼠标速度',
    acceleration: '指针加速',
    accelerationNote: '慢速滑动精确定位，快速滑动移动更远',
    gyroSensitivity: '体感灵敏度',
    scrollSpeed: '滚动速度',
    naturalScrolling: '自然滚动',
    naturalScrollingNote: '双指滑动时内容跟随手指移动',
    autoStart: '开机自动启动',
    autoStartNote: '在电脑开机时启动 Glideon',
    power: '电源',
    sleep: '让电脑睡眠',
    secureTitle: '安全连接 (HTTPS)',
    secureWhy: '本页是普通连接 (HTTP)：浏览器在这里不允许体感模式，也不能让屏幕保持常亮。',
    secureOn: '已使用安全连接：体感模式可用，连接时屏幕保持常亮。',
    secureOff: '此电脑的 Glideon 没有开启安全连接 (HTTPS)，体感模式和屏幕常亮不可用。',
    secureNotHere: '本页的地址不在电脑证书可担保的局域网地址范围内，这里无法使用安全连接 (HTTPS)，体感模式和屏幕常亮不可用。',
    caFirstVisit: '首次打开安全页面时，手机会对此网址显示一次证书警告，确认继续即可使用。若要不再出现警告，请在手机上信任电脑的证书一次：',
    downloadCa: '下载电脑的证书 (CA)',
    caAndroidName: 'Android 11 及以上',
    caAndroid: '下载后打开“设置 > 安全 > 加密与凭据 > 安装证书 > CA 证书”，选择下载的文件（手机须已设置锁屏）。',
    caIosName: 'iPhone / iPad',
    caIos: '下载后在“设置”中安装描述文件，再到“设置 > 通用 > 关于本机 > 证书信任设置”中为它开启完全信任。',
    about: '关于软件',
    aboutText: 'Glideon 把手机变成电脑的触控板、键盘和媒体遥控器。手机与电脑需在同一局域网内。',
    sleepQuestion: '让电脑进入睡眠？',
    sleepExplanation: '电脑会立即睡眠，手机的连接将断开。唤醒电脑后需重新连接。',
    cancel: '取消',
    sleepConfirm: '睡眠',
    notConnected: '未连接电脑',
    settingNotSent: '未连接电脑，设置没有发送',
    autoStartOn: '已开启开机自动启动',
    autoStartOff: '已关闭开机自动启动',
    sleeping: '电脑即将进入睡眠',
  },
  en: {
    pageTitle: 'Glideon remote',
    statusConnecting: 'Connecting',
    statusOpen: 'Connected',
    statusClosed: 'Disconnected',
    bannerNoKey: 'This link has no key. Scan the QR code that Glideon shows on the PC.',
    bannerRefused: 'This link has expired: Glideon was restarted on the PC. Scan the QR code it shows now.',
    bannerUnreachable: 'Cannot reach the PC. Check that the phone and the PC are on the same network and that Glideon is running on the PC.',
    bannerRetryIn: '{text} Retrying in {seconds} s.',
    bannerDropped: 'Connection lost, reconnecting…',
    retryNow: 'Retry now',
    tabs: 'Screens',
    tabTrackpad: 'Trackpad',
    tabKeyboard: 'Keyboard',
    tabMedia: 'Media',
    tabSettings: 'Settings',
    padLabel: 'Trackpad',
    padHintMove: 'Slide one finger to move the pointer',
    padHintClick: 'Tap to click · two-finger tap to right-click',
    padHintScroll: 'Slide two fingers to scroll',
    padHintDrag: 'Hold, or tap then slide, to drag',
    gyroBadge: 'Air mouse · tilt the phone to move the pointer',
    leftButton: 'Left',
    rightButton: 'Right',
    gyroButton: 'Air mouse',
    gyroButtonTitle: 'Air mouse',
    gyroUnsupported: 'This browser has no motion sensor support, so the air mouse is not available.',
    gyroInsecure: 'The browser gives motion sensors only to secure (https) pages, and this page is plain http.',
    openSecurePage: 'Open the secure page',
    gyroDenied: 'Motion access was not granted. Allow "Motion & Orientation" access in the browser settings and try again.',
    gyroSilent: 'No motion data arrived: this device may have no gyroscope, or the browser blocks access.',
    typeTitle: 'Type text',
    typePlaceholder: 'Type here, sent as you type',
    clearInput: 'Clear',
    clearInputTitle: 'Clear the text field on the PC',
    typeNote: 'Return sends Enter; with an input method, text is sent once a candidate is chosen.',
    specialKeys: 'Keys',
    shortcuts: 'Shortcuts',
    keyUp: 'Up',
    keyDown: 'Down',
    keyLeft: 'Left',
    keyRight: 'Right',
    keyBackspace: 'Backspace',
    keyEnter: 'Enter',
    copy: 'Copy',
    paste: 'Paste',
    undo: 'Undo',
    selectAll: 'Select all',
    previous: 'Previous',
    playPause: 'Play/pause',
    next: 'Next',
    volume: 'Volume',
    volumeUnknown: 'Waiting for the PC to report its volume',
    mute: 'Mute',
    volumeDown: 'Vol −',
    volumeUp: 'Vol +',
    basicSettings: 'General',
    mouseSpeed: 'Pointer speed',
    acceleration: 'Pointer acceleration',
    accelerationNote: 'Slow slides for precision, fast slides go far',
    gyroSensitivity: 'Air mouse sensitivity',
    scrollSpeed: 'Scroll speed',
    naturalScrolling: 'Natural scrolling',
    naturalScrollingNote: 'Content follows your two fingers',
    autoStart: 'Start with the PC',
    autoStartNote: 'Start Glideon when you log in on the PC',
    power: 'Power',
    sleep: 'Put the PC to sleep',
    secureTitle: 'Secure connection (HTTPS)',
    secureWhy: 'This page uses a plain connection (http): here the browser allows neither the air mouse nor keeping the screen on.',
    secureOn: 'Secure connection: the air mouse works and the screen stays on while connected.',
    secureOff: 'Glideon on this PC does not offer the secure connection (https): the air mouse and keeping the screen on are not available.',
    secureNotHere: 'This page\'s address is outside the local ranges the PC\'s certificate may vouch for, so the secure connection (https) is not available here: the air mouse and keeping the screen on are not available.',
    caFirstVisit: 'The first time, the phone warns once about this site\'s certificate; accept it and the page works. To stop the warning, trust the PC\'s certificate once:',
    downloadCa: 'Download the PC\'s certificate (CA)',
    caAndroidName: 'Android 11 and later',
    caAndroid: 'Download it, then open Settings > Security > Encryption & credentials > Install a certificate > CA certificate and pick the file (a screen lock must be set).',
    caIosName: 'iPhone / iPad',
    caIos: 'Download it, install the profile in Settings, then turn on full trust in Settings > General > About > Certificate Trust Settings.',
    about: 'About',
    aboutText: 'Glideon turns your phone into a trackpad, keyboard and media remote for your PC. The phone and the PC must be on the same local network.',
    sleepQuestion: 'Put the PC to sleep?',
    sleepExplanation: 'The PC goes to sleep at once and the phone loses its connection. Connect again after waking the PC.',
    cancel: 'Cancel',
    sleepConfirm: 'Sleep',
    notConnected: 'Not connected to the PC',
    settingNotSent: 'Not connected: setting not sent',
    autoStartOn: 'Start with the PC: on',
    autoStartOff: 'Start with the PC: off',
    sleeping: 'The PC is going to sleep',
  },
};

// 'zh' for a Chinese locale (zh, zh-CN, zh-Hant-TW, ...), 'en' for anything else.
export function pickLanguage(locale) {
  return /^zh(-|$)/i.test(String(locale ?? '')) ? 'zh' : 'en';
}

export const LANGUAGE = pickLanguage(globalThis.navigator?.language);

// The text called `name` in the page's language, with {placeholders} filled from `values`.
export function text(name, values = {}, language = LANGUAGE) {
  const template = TEXTS[language][name];
  if (template === undefined) {
    throw new RangeError(`no text called ${name}`);
  }
  return template.replace(/\{(\w+)\}/g, (whole, key) => (key in values ? String(values[key]) : whole));
}

const ATTRIBUTES = [
  ['text', null],
  ['textLabel', 'aria-label'],
  ['textTitle', 'title'],
  ['textPlaceholder', 'placeholder'],
];

// Fills every element under `root` that names its texts, and the document's language.
export function translatePage(root = document, language = LANGUAGE) {
  for (const [key, attribute] of ATTRIBUTES) {
    const selector = `[data-${key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}]`;
    for (const element of root.querySelectorAll(selector)) {
      const value = text(element.dataset[key], {}, language);
      if (attribute === null) {
        element.textContent = value;
      } else {
        element.setAttribute(attribute, value);
      }
    }
  }
  document.documentElement.lang = language === 'zh' ? 'zh-CN' : 'en';
  document.title = text('pageTitle', {}, language);
}
