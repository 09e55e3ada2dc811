// Unit tests of the reconnection schedule and failure reasons (assets/web_assets/connection.js).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  RETRY_MAX_MS, failureReason, retryDelay,
} from '../../assets/web_assets/connection.js';

test('retry pauses double from half a second up to the cap, also after many failures', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 5, 6].map(retryDelay),
    [500, 1000, 2000, 4000, 8000, RETRY_MAX_MS, RETRY_MAX_MS]);
  assert.equal(retryDelay(5000), RETRY_MAX_MS);
});

test('the page probe tells a refused key from an unreachable PC', () => {
  assert.equal(failureReason(403), 'refused');
  assert.equal(failureReason(null), 'unreachable');
  assert.equal(failureReason(200), 'dropped');
});
