// The media screen: transport keys, mute and volume steps, and the volume slider.
import { vibrate } from './feedback.js';
import { MEDIA_ACTIONS } from './keys.js';
import { mediaControl, setVolume } from './messages.js';
import { holdWhileTouched, paintSlider } from './sliders.js';
import { text } from './texts.js';

export function setupMedia({ root, slider, label, send }) {
  // Until the PC reports its volume (or the user sets one), the slider shows no value, just
  // as the label shows none.
  const known = () => {
    slider.removeAttribute('data-unknown');
    slider.removeAttribute('aria-valuetext');
  };
  if (slider.hasAttribute('data-unknown')) {
    slider.setAttribute('aria-valuetext', text('volumeUnknown'));
  }

  for (const button of root.querySelectorAll('[data-media]')) {
    button.addEventListener('click', () => {
      send(mediaControl(MEDIA_ACTIONS[button.dataset.media]));
      vibrate(10);
    });
  }

  // While the finger moves the slider, the PC follows once per frame (it waits 50 ms
  // itself before applying a setting, so only the latest value counts).
  let frameRequested = false;
  let lastSent = null;
  const sendVolume = () => {
    frameRequested = false;
    const value = Number(slider.value);
    if (value !== lastSent && send(setVolume(value))) {
      lastSent = value;
    }
  };
  slider.addEventListener('input', () => {
    known();
    label.textContent = slider.value;
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(sendVolume);
    }
  });
  slider.addEventListener('change', sendVolume);

  // The PC reads its volume back after each setting and tells every phone. While the user
  // holds the slider, those reports (of values the finger has left) must not pull the thumb
  // away; when the finger lifts, the value under it is sent whatever came meanwhile, and the
  // PC's next report shows where the volume settled.
  // A slider the user only touched while it showed no value has nothing to send.
  const hold = holdWhileTouched(slider, () => {
    if (slider.hasAttribute('data-unknown')) {
      return;
    }
    const value = Number(slider.value);
    if (send(setVolume(value))) {
      lastSent = value;
    }
  });

  return {
    // The PC's volume, from "volume_update".
    showVolume(value) {
      if (hold.held) {
        return;
      }
      const volume = Math.min(100, Math.max(0, Math.round(value)));
      slider.value = String(volume);
      paintSlider(slider);
      known();
      label.textContent = String(volume);
    },
  };
}
