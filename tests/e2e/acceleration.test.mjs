// The trackpad's pointer acceleration: the curve of gain against finger speed, and what it
// makes of whole slides.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  accelerationGain, FAST_GAIN, FLAT_GAIN, PointerAcceleration, SLOW_GAIN,
} from '../../assets/web_assets/acceleration.js';

// Feeds a straight slide of `steps` equal steps, `msPerStep` apart, and returns the sum of
// the scaled steps.
function slide(acceleration, { dx, dy, steps, msPerStep, start = 0 }) {
  acceleration.begin(start);
  let x = 0;
  let y = 0;
  for (let step = 1; step <= steps; step += 1) {
    const [sx, sy] = acceleration.scale(dx / steps, dy / steps, start + step * msPerStep);
    x += sx;
    y += sy;
  }
  return { x, y, length: Math.hypot(x, y) };
}

describe('pointer acceleration', () => {
  test('the gain starts at one to one, rises with speed and levels out', () => {
    assert.equal(accelerationGain(0), SLOW_GAIN);
    assert.ok(accelerationGain(0.1) < 1.05, 'a careful slide (100 px/s) is not close to one to one');
    const speeds = [0, 0.05, 0.1, 0.2, 0.3, 0.5, 0.75, 1, 1.5, 2, 3, 5, 10, 100];
    const gains = speeds.map(accelerationGain);
    for (let i = 1; i < gains.length; i += 1) {
      assert.ok(gains[i] > gains[i - 1], `gain falls between ${speeds[i - 1]} and ${speeds[i]}`);
      assert.ok(gains[i] < FAST_GAIN, `gain ${gains[i]} above the top at ${speeds[i]}`);
    }
    assert.ok(accelerationGain(100) > FAST_GAIN - 0.01);
    assert.equal(accelerationGain(-1), SLOW_GAIN, 'a negative speed is no speed');
  });

  test('a slow 100 px slide moves less than a fast one, in the same direction', () => {
    const acceleration = new PointerAcceleration();
    for (const [dx, dy] of [[100, 0], [0, -100], [-60, 80]]) {
      const slow = slide(acceleration, { dx, dy, steps: 20, msPerStep: 40 });
      const fast = slide(acceleration, { dx, dy, steps: 10, msPerStep: 4, start: 5000 });
      assert.ok(slow.length < 110, `slow slide went ${slow.length} px`);
      assert.ok(fast.length > 2 * slow.length, `fast ${fast.length} px, slow ${slow.length} px`);
      for (const moved of [slow, fast]) {
        // Same direction as the finger: parallel (no cross term) and not reversed.
        assert.ok(Math.abs(moved.x * dy - moved.y * dx) < 1e-6 * moved.length * 100);
        assert.ok(moved.x * dx + moved.y * dy > 0);
      }
    }
  });

  test('a new touch measures its speed afresh', () => {
    const acceleration = new PointerAcceleration();
    slide(acceleration, { dx: 200, dy: 0, steps: 10, msPerStep: 4 });
    const after = slide(acceleration, { dx: 100, dy: 0, steps: 20, msPerStep: 40, start: 1000 });
    assert.ok(after.length < 110, `slow slide after a fast one went ${after.length} px`);
  });

  test('steps with one time stamp keep the speed and stay finite', () => {
    const acceleration = new PointerAcceleration();
    acceleration.begin(0);
    const first = acceleration.scale(5, 0, 10);
    const same = acceleration.scale(5, 0, 10);
    assert.deepEqual(same, first);
    const untimed = new PointerAcceleration();
    assert.deepEqual(untimed.scale(3, 4, 123), [3 * SLOW_GAIN, 4 * SLOW_GAIN]);
  });

  test('switched off, every step has the same gain whatever the speed', () => {
    const acceleration = new PointerAcceleration();
    acceleration.enabled = false;
    const slow = slide(acceleration, { dx: 100, dy: 0, steps: 20, msPerStep: 40 });
    const fast = slide(acceleration, { dx: 100, dy: 0, steps: 10, msPerStep: 4 });
    assert.equal(slow.x, 100 * FLAT_GAIN);
    assert.equal(fast.x, 100 * FLAT_GAIN);
  });
});
