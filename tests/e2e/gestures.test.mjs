// Unit tests of the trackpad's gesture recognizer and per-frame movement coalescer.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  DOUBLE_TAP_GAP_MS, GestureRecognizer, HOLD_MS, HOLD_SLOP_PX, TAP_MAX_MS, TAP_SLOP_PX,
} from '../../assets/web_assets/gestures.js';
import { MoveCoalescer } from '../../assets/web_assets/move_coalescer.js';

// Runs a script of touch steps and returns every action in order. Steps:
// ['down', id, x, y, t], ['move', id, x, y], ['up', id, t], ['tick', t], ['cancel'].
function play(steps, recognizer = new GestureRecognizer()) {
  const actions = [];
  for (const [kind, ...args] of steps) {
    switch (kind) {
      case 'down': actions.push(...recognizer.down(...args)); break;
      case 'move': actions.push(...recognizer.move(...args)); break;
      case 'up': actions.push(...recognizer.up(...args)); break;
      case 'tick': actions.push(...recognizer.tick(...args)); break;
      case 'cancel': actions.push(...recognizer.cancel()); break;
      default: throw new Error(kind);
    }
  }
  return actions;
}

const click = (button) => ({ type: 'click', button });
const down = { type: 'down', button: 'left' };
const up = { type: 'up', button: 'left' };
const move = (dx, dy) => ({ type: 'move', dx, dy });

describe('gestures', () => {
  const cases = [
    ['a tap is a left click', [['down', 1, 50, 50, 0], ['up', 1, 100]], [click('left')]],
    ['a tap with jitter inside the slop is still a click and moves nothing',
      [['down', 1, 50, 50, 0], ['move', 1, 53, 52], ['move', 1, 51, 49], ['up', 1, 120]],
      [click('left')]],
    ['a touch held too long for a tap but released before the hold does nothing',
      [['down', 1, 50, 50, 0], ['up', 1, TAP_MAX_MS + 50]], []],
    ['a slide sends everything from the first contact, then each step',
      [['down', 1, 0, 0, 0], ['move', 1, 6, 0], ['move', 1, 12, 5], ['move', 1, 15, 5],
        ['up', 1, 400]],
      [move(12, 5), move(3, 0)]],
    ['a two-finger tap is a right click',
      [['down', 1, 50, 50, 0], ['down', 2, 90, 50, 20], ['up', 2, 150], ['up', 1, 160]],
      [click('right')]],
    ['two fingers that move are no tap: they scroll by their midpoint\'s travel',
      [['down', 1, 50, 50, 0], ['down', 2, 90, 50, 20], ['move', 2, 90, 90], ['up', 2, 150],
        ['up', 1, 160]],
      [{ type: 'scroll', dx: 0, dy: 20 }]],
    ['three fingers are no right click',
      [['down', 1, 50, 50, 0], ['down', 2, 90, 50, 5], ['down', 3, 120, 50, 10], ['up', 1, 100],
        ['up', 2, 100], ['up', 3, 100]],
      []],
    ['hold starts a drag: left down, moves, left up',
      [['down', 1, 50, 50, 0], ['tick', HOLD_MS - 1], ['tick', HOLD_MS], ['move', 1, 60, 50],
        ['move', 1, 70, 55], ['up', 1, 1200]],
      [down, move(10, 0), move(10, 5), up]],
    ['tap then touch and slide drags (after the tap\'s own click)',
      [['down', 1, 50, 50, 0], ['up', 1, 80], ['down', 1, 52, 50, 80 + DOUBLE_TAP_GAP_MS],
        ['move', 1, 52 + TAP_SLOP_PX + 1, 50], ['move', 1, 80, 60], ['up', 1, 900]],
      [click('left'), down, move(TAP_SLOP_PX + 1, 0), move(80 - 52 - TAP_SLOP_PX - 1, 10), up]],
    ['two quick taps are two clicks (a double click)',
      [['down', 1, 50, 50, 0], ['up', 1, 80], ['down', 1, 50, 50, 150], ['up', 1, 220]],
      [click('left'), click('left')]],
    ['a second touch after the double-tap gap only moves',
      [['down', 1, 50, 50, 0], ['up', 1, 80], ['down', 1, 50, 50, 81 + DOUBLE_TAP_GAP_MS],
        ['move', 1, 70, 50], ['up', 1, 700]],
      [click('left'), move(20, 0)]],
    ['a cancelled drag releases the button; a cancelled tap clicks nothing',
      [['down', 1, 0, 0, 0], ['tick', HOLD_MS], ['cancel'], ['down', 1, 0, 0, 2000], ['cancel']],
      [down, up]],
    ['a drag ends when its finger lifts, even with another finger still down',
      [['down', 1, 0, 0, 0], ['tick', HOLD_MS], ['down', 2, 50, 50, 600], ['move', 2, 80, 80],
        ['up', 1, 700], ['move', 2, 90, 90], ['up', 2, 800]],
      [down, up]],
    ['a finger that trembles within the hold slop still holds',
      [['down', 1, 50, 50, 0], ['move', 1, 50 + HOLD_SLOP_PX, 50], ['move', 1, 49, 51],
        ['tick', HOLD_MS], ['move', 1, 70, 50], ['up', 1, 900]],
      [down, move(21, -1), up]],
    ['a slow slide inside the tap zone is no hold: it moves and never drags',
      [['down', 1, 50, 50, 0], ['move', 1, 53, 50], ['move', 1, 56, 50], ['tick', HOLD_MS],
        ['move', 1, 59, 50], ['move', 1, 62, 50], ['tick', HOLD_MS + 200], ['up', 1, 1200]],
      [move(12, 0)]],
    ['a finger that crept away and back does not hold',
      [['down', 1, 50, 50, 0], ['move', 1, 50 + HOLD_SLOP_PX + 1, 50], ['move', 1, 50, 50],
        ['tick', HOLD_MS], ['up', 1, 800]],
      []],
  ];
  for (const [name, steps, expected] of cases) {
    test(name, () => assert.deepEqual(play(steps), expected));
  }

  test('the hold deadline is offered only while a touch may still become a drag', () => {
    const recognizer = new GestureRecognizer();
    assert.equal(recognizer.nextDeadline(), null);
    recognizer.down(1, 0, 0, 1000);
    assert.equal(recognizer.nextDeadline(), 1000 + HOLD_MS);
    recognizer.move(1, 40, 0);
    assert.equal(recognizer.nextDeadline(), null);
    assert.deepEqual(recognizer.tick(1000 + HOLD_MS), []);
  });
});

describe('MoveCoalescer', () => {
  function setup() {
    const sent = [];
    const frames = [];
    const coalescer = new MoveCoalescer((dx, dy) => sent.push([dx, dy]), (cb) => frames.push(cb));
    const runFrame = () => frames.splice(0).forEach((cb) => cb());
    return { sent, frames, coalescer, runFrame };
  }

  test('many moves within one frame go out as one message', () => {
    const { sent, frames, coalescer, runFrame } = setup();
    coalescer.add(3, 1);
    coalescer.add(4, -2);
    coalescer.add(2.5, 0);
    assert.equal(frames.length, 1, 'one frame requested for the burst');
    runFrame();
    assert.deepEqual(sent, [[9, -1]]);
    coalescer.add(1, 1);
    assert.equal(frames.length, 1, 'the next burst asks for a new frame');
  });

  test('slow moves keep their fraction and add up exactly', () => {
    const { sent, coalescer, runFrame } = setup();
    for (let i = 0; i < 40; i += 1) {
      coalescer.add(0.25 * 1.5, -0.125);
      runFrame();
    }
    const total = sent.reduce(([x, y], [dx, dy]) => [x + dx, y + dy], [0, 0]);
    assert.deepEqual(total, [15, -5]);
    assert.ok(sent.every(([dx, dy]) => Number.isInteger(dx) && Number.isInteger(dy)));
    assert.ok(sent.every(([dx, dy]) => !Object.is(dx, -0) && !Object.is(dy, -0)));
  });

  test('flush sends at once; reset drops the fraction', () => {
    const { sent, coalescer, runFrame } = setup();
    coalescer.add(2.75, 0.5);
    coalescer.flush();
    assert.deepEqual(sent, [[2, 0]]);
    coalescer.reset();
    coalescer.add(0.5, 0.5);
    runFrame();
    assert.deepEqual(sent, [[2, 0]], 'the old fraction was kept after reset');
  });
});
