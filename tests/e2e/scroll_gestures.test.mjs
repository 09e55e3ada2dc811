// Unit tests of two-finger scrolling on the phone: the recognizer's scroll and fling, the
// momentum after a fling, the wheel coalescer and the notches sent.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  FLING_MIN_SPEED, FLING_REST_MS, GestureRecognizer, TAP_SLOP_PX,
} from '../../assets/web_assets/gestures.js';
import { mouseScroll } from '../../assets/web_assets/messages.js';
import { MOMENTUM_STOP_SPEED, Momentum } from '../../assets/web_assets/momentum.js';
import { MoveCoalescer } from '../../assets/web_assets/move_coalescer.js';
import { SCROLL_PIXELS_PER_NOTCH, scrollNotches } from '../../assets/web_assets/trackpad.js';

// Steps: ['down', id, x, y, t], ['move', id, x, y, t], ['up', id, t].
function play(steps) {
  const recognizer = new GestureRecognizer();
  return steps.flatMap(([kind, ...args]) => recognizer[kind](...args));
}

const scroll = (dx, dy) => ({ type: 'scroll', dx, dy });
const twoDown = [['down', 1, 100, 100, 0], ['down', 2, 200, 100, 10]];

describe('two-finger scrolling', () => {
  const cases = [
    ['both fingers sliding scroll by the midpoint, the travel inside the slop included',
      [...twoDown, ['move', 1, 100, 100 - TAP_SLOP_PX - 1, 20], ['move', 2, 200, 80, 30],
        ['move', 1, 110, 70, 40], ['up', 1, 300], ['up', 2, 310]],
      [scroll(0, -(TAP_SLOP_PX + 1) / 2), scroll(0, -10), scroll(5, -9.5)]],
    ['a two-finger tap is still a right click',
      [...twoDown, ['move', 2, 203, 98, 20], ['up', 1, 120], ['up', 2, 130]],
      [{ type: 'click', button: 'right' }]],
    ['fingers lifted while still sliding fling at their recent speed',
      [...twoDown, ['move', 1, 100, 80, 20], ['move', 2, 200, 80, 20], ['move', 1, 100, 60, 30],
        ['move', 2, 200, 60, 30], ['up', 1, 40], ['up', 2, 45]],
      [scroll(0, -10), scroll(0, -10), scroll(0, -10), scroll(0, -10),
        { type: 'fling', vx: 0, vy: -3 }]], // 30 px in 10 ms
    ['fingers that rested before lifting do not fling',
      [...twoDown, ['move', 1, 100, 80, 20], ['move', 2, 200, 80, 20], ['move', 1, 100, 60, 30],
        ['up', 1, 31 + FLING_REST_MS]],
      [scroll(0, -10), scroll(0, -10), scroll(0, -10)]],
    ['a slide too slow for a fling ends without one',
      [...twoDown, ['move', 1, 100, 80, 20], ['move', 1, 100, 80 - FLING_MIN_SPEED * 50, 70],
        ['up', 1, 71]],
      [scroll(0, -10), scroll(0, -FLING_MIN_SPEED * 25)]], // half the minimum speed
    ['the finger left after a scroll moves nothing; a third finger ends the scroll',
      [...twoDown, ['move', 1, 100, 60, 20], ['up', 1, 500], ['move', 2, 250, 150, 510],
        ['up', 2, 520], ...twoDown.map(([k, id, x, y, t]) => [k, id, x, y, t + 1000]),
        ['move', 1, 100, 60, 1020], ['down', 3, 300, 300, 1030], ['move', 1, 100, 20, 1040],
        ['up', 1, 1050], ['up', 2, 1050], ['up', 3, 1050]],
      [scroll(0, -20), scroll(0, -20)]],
    ['one finger sliding, then a second one: the pointer stops and the pad scrolls',
      [['down', 1, 100, 100, 0], ['move', 1, 130, 100, 10], ['down', 2, 200, 100, 20],
        ['move', 2, 200, 140, 30], ['up', 1, 400], ['up', 2, 400]],
      [{ type: 'move', dx: 30, dy: 0 }, scroll(0, 20)]],
  ];
  for (const [name, steps, expected] of cases) {
    test(name, () => assert.deepEqual(play(steps), expected));
  }
});

describe('Momentum', () => {
  function setup() {
    const steps = [];
    const frames = [];
    const momentum = new Momentum((dx, dy) => steps.push([dx, dy]), (cb) => frames.push(cb));
    // Runs the frames asked for, one every `gap` ms from `t`, while there are any.
    const runFrames = (t, gap = 16, most = 1000) => {
      for (let i = 0; i < most && frames.length > 0; i += 1) {
        frames.splice(0).forEach((cb) => cb(t + gap * (i + 1)));
      }
    };
    return { steps, frames, momentum, runFrames };
  }
  const total = (steps) => steps.reduce(([x, y], [dx, dy]) => [x + dx, y + dy], [0, 0]);

  test('a fling slows down, goes the distance the decay gives, and stops by itself', () => {
    const { steps, momentum, runFrames } = setup();
    momentum.start(1, -0.5, 1000);
    runFrames(1000);
    assert.equal(momentum.running, false);
    assert.ok(steps.length > 10, `${steps.length} frames`);
    assert.ok(steps.every(([dx, dy], i) => i === 0 ||
      (dx <= steps[i - 1][0] && dy >= steps[i - 1][1] && dx > 0 && dy < 0)), 'not slowing down');
    // Everything until the speed fell below the stop speed: v0 / -ln(decay) less the tail.
    const [x, y] = total(steps);
    assert.ok(x > 200 && x < 250, `x travelled ${x}`);
    assert.ok(Math.abs(y + x / 2) < 1e-9, `y travelled ${y}`);
    const last = steps.at(-1);
    assert.ok(Math.hypot(...last) / 16 < 2 * MOMENTUM_STOP_SPEED, 'stopped while still fast');
  });

  test('stop ends it at once; a new start runs one loop, not two', () => {
    const { steps, frames, momentum, runFrames } = setup();
    momentum.start(1, 0, 0);
    runFrames(0, 16, 3);
    momentum.stop();
    const stoppedAt = steps.length;
    runFrames(48);
    assert.equal(steps.length, stoppedAt, 'moved after stop');

    momentum.start(1, 0, 100);
    momentum.start(1, 0, 100);
    assert.equal(frames.length, 1, 'two frames asked for one fling');
  });
});

describe('wheel notches', () => {
  test('the wheel coalescer sends 1/120 notches and keeps the rest', () => {
    const sent = [];
    const frames = [];
    const wheel = new MoveCoalescer((dx, dy) => sent.push([dx, dy]), (cb) => frames.push(cb), 120);
    for (let i = 0; i < 30; i += 1) {
      wheel.add(0.1 / 3, -0.001);
      frames.splice(0).forEach((cb) => cb());
    }
    const wholeSteps = (value) => Math.abs(value * 120 - Math.round(value * 120)) < 1e-9;
    assert.ok(sent.every(([dx, dy]) => wholeSteps(dx) && wholeSteps(dy)), JSON.stringify(sent));
    const [x, y] = sent.reduce(([a, b], [dx, dy]) => [a + dx, b + dy], [0, 0]);
    assert.ok(Math.abs(x - 1) <= 1 / 120, `x ${x}`);
    assert.ok(Math.abs(y + 3 / 120) <= 1 / 120, `y ${y}`);
  });

  test('finger travel becomes notches by speed and direction', () => {
    const cases = [
      [{}, [0, 1]],
      [{ natural: true }, [-0, -1]],
      [{ speed: 100 }, [0, 2]],
      [{ speed: 25, natural: true }, [-0, -0.5]],
    ];
    for (const [settings, expected] of cases) {
      const [x, y] = scrollNotches(0, SCROLL_PIXELS_PER_NOTCH, settings);
      assert.deepEqual([x + 0, y], expected.map((value) => value + 0), JSON.stringify(settings));
    }
    assert.deepEqual(scrollNotches(2 * SCROLL_PIXELS_PER_NOTCH, 0), [2, 0]);
  });

  test('mouse_scroll frames carry the notches as numbers and refuse what is not finite', () => {
    assert.equal(mouseScroll(0.025, -1), '{"type":"mouse_scroll","data":{"deltaX":0.025,"deltaY":-1}}');
    assert.throws(() => mouseScroll(Infinity, 0), /deltaX must be a finite number/);
    assert.throws(() => mouseScroll(0, NaN), /deltaY must be a finite number/);
  });
});
