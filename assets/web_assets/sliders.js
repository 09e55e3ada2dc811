// Range inputs show their filled part through the --fill custom property (Chromium and
// Safari have no styling hook for it).
export function paintSlider(input) {
  const min = Number(input.min || 0);
  const max = Number(input.max || 100);
  const share = max > min ? ((Number(input.value) - min) / (max - min)) * 100 : 0;
  input.style.setProperty('--fill', `${share}%`);
}

export function paintSliders(root) {
  for (const input of root.querySelectorAll('input[type="range"]')) {
    paintSlider(input);
    input.addEventListener('input', () => paintSlider(input));
  }
}
