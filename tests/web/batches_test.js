// web/batches.js on its own, no browser: the batch after a submission at the
// edges of the rule, and the forms of #tiles=, worked by hand.
//
//   node batches_test.js CASE
// environment: HOLLOW_WEB_DIR (web/), HOLLOW_WEB_TEST_TMP
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { check, environment, runCase } = require("./cases");

class PictureError extends Error {
  constructor(title, detail) {
    super(`${title} ${detail}`);
    this.detail = detail;
  }
}

// The window host's tiles as the page gets them: [x0, y0, x1, y1] in device
// coordinates, column by column from the left, each column from the bottom.
const HOST_TILES = [];
for (let column = 0; column < 8; ++column)
  for (let row = 0; row < 8; ++row)
    HOST_TILES.push([-1 + column / 4, -1 + row / 4, -1 + (column + 1) / 4, -1 + (row + 1) / 4]);

// What batches.js gives, run as the page runs it, after the build's tiles
// and a picture module.
function batches() {
  const context = { URLSearchParams, hollowModules: { build: { tiles: HOST_TILES }, picture: { TILE_COUNT: HOST_TILES.length, PictureError } } };
  vm.runInNewContext(fs.readFileSync(path.join(environment("HOLLOW_WEB_DIR"), "batches.js"), "utf8"), context);
  return context.hollowModules.batches;
}

// pace, count, ms, the submission before ({ count, ms } or null), careful:
// the pace and the batch after it. The budget is 250 ms (half 125), the
// limit 2000 ms (half 1000, three quarters 1500); a doubling that grew the
// time by less than 1.2 shows threads to spare, and the batch grows four
// times, up to a row of 8 tiles.
const NEXT_STEP = [
  ["budget", 1, 0, null, false, "budget", 2],
  ["budget", 1, 124.9, null, false, "budget", 2],
  ["budget", 1, 125, null, false, "budget", 1],       // half the budget is not under it
  ["budget", 4, 200, null, false, "budget", 4],
  ["budget", 8, 250, null, false, "budget", 8],       // the budget itself is not over it
  ["budget", 32, 10, null, false, "budget", 64],
  ["budget", 40, 10, null, false, "budget", 64],      // never above all 64
  ["budget", 64, 0, null, false, "budget", 64],
  ["budget", 8, 250.1, null, false, "limit", 16],     // over the budget: the limit's pace, under half the limit
  ["budget", 1, 999.9, null, false, "limit", 2],
  ["budget", 1, 1600, null, false, "limit", 1],       // over three quarters of the limit, never below one tile
  ["budget", 5, 1600, null, false, "limit", 2],       // halved, rounded down
  ["budget", 2, 600, { count: 1, ms: 600 }, false, "limit", 8],  // the one before counts at either pace
  ["budget", 2, 100, { count: 1, ms: 100 }, false, "budget", 4], // spare threads count only at the limit's pace
  ["budget", 8, 250.1, null, true, "budget", 4],      // careful: the budget's pace, halved
  ["budget", 1, 5000, null, true, "budget", 1],
  ["limit", 4, 999.9, null, false, "limit", 8],
  ["limit", 4, 1000, null, false, "limit", 4],        // half the limit is not under it
  ["limit", 4, 1500, null, false, "limit", 4],        // three quarters of it is not over it
  ["limit", 4, 1500.1, null, false, "limit", 2],
  ["limit", 40, 10, null, false, "limit", 64],
  ["limit", 2, 600, { count: 1, ms: 600 }, false, "limit", 8],   // no more time for twice the tiles: four times, to a row
  ["limit", 2, 720, { count: 1, ms: 600 }, false, "limit", 4],   // 1.2 times the time is not less than it
  ["limit", 2, 719, { count: 1, ms: 600 }, false, "limit", 8],
  ["limit", 4, 900, { count: 1, ms: 800 }, false, "limit", 8],   // 1.125 over two doublings; four times reaches past a row
  ["limit", 3, 900, { count: 1, ms: 700 }, false, "limit", 8],   // 1.29 over log2(3) = 1.58 doublings: 1.17 a doubling, spare
  ["limit", 4, 1100, { count: 2, ms: 1000 }, false, "limit", 4], // spare threads, but not under half the limit
  ["limit", 8, 20, { count: 2, ms: 600 }, false, "limit", 16],   // four times is past a row: twice
  ["limit", 2, 600, { count: 2, ms: 300 }, false, "limit", 4],   // the same count before: no growth to judge
  ["limit", 2, 300, { count: 4, ms: 600 }, false, "limit", 4],   // fewer tiles than before: no growth to judge
];

// What TilePlan hands out, by hand: the tiles taken, and the time each
// submission of them took. Host index k is column k / 8, row k % 8.
const PLANS = [
  // Over the budget at once: the rest go in rows from the bottom, each row
  // from the left (row 0 is 0, 8, 16, ..., 56; row 1 begins at 1).
  { plan: {}, steps: [[[0], 300], [[8, 16], 900], [[24, 32, 40, 48], 1600], [[56, 1], 100]],
    next: [9, 17, 25, 33] },
  // Fast, in the host's order, then over the budget at 16 tiles.
  { plan: {}, steps: [[[0], 10], [[1, 2], 10], [[3, 4, 5, 6], 10], [[7, 8, 9, 10, 11, 12, 13, 14], 10],
                      [[15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30], 300]],
    // Rows 0 to 6 of columns 4 to 7, then row 7 from column 3: 32 tiles.
    next: [0, 1, 2, 3, 4, 5, 6].flatMap((row) => [32 + row, 40 + row, 48 + row, 56 + row]).concat([31, 39, 47, 55]) },
  // Careful: the host's order whatever the times.
  { plan: { careful: true }, steps: [[[0], 300], [[1], 100], [[2, 3], 100]], next: [4, 5, 6, 7] },
  // #tiles=5: five at a time in the host's order whatever the times.
  { plan: { forced: 5 }, steps: [[[0, 1, 2, 3, 4], 3000], [[5, 6, 7, 8, 9], 1]], next: [10, 11, 12, 13, 14] },
];

// #tiles= forms and the count they give; null for no #tiles at all.
const GOOD_FORMS = [["", null], ["#other=1", null], ["#tiles=1", 1], ["#tiles=64", 64], ["#tiles=08", 8],
                    ["#tiles=3&other=x", 3], ["#other=x&tiles=12", 12], ["#tiles=7&tiles=9", 7]];
const BAD_FORMS = ["#tiles=", "#tiles", "#tiles=0", "#tiles=65", "#tiles=1e1", "#tiles=0x10", "#tiles=%2064",
                   "#tiles=64%20", "#tiles=+8", "#tiles=-1", "#tiles=8.0", "#tiles=1_0", "#tiles=%D9%A8",
                   "#tiles=Infinity", "#tiles=99999999999999999999"];

const CASES = {
  next_step() {
    const { nextStep, BATCH_BUDGET_MS, SUBMISSION_LIMIT_MS } = batches();
    check(BATCH_BUDGET_MS === 250 && SUBMISSION_LIMIT_MS === 2000, `the budget is ${BATCH_BUDGET_MS} ms and the ` +
                                                                   `limit ${SUBMISSION_LIMIT_MS} ms; expected 250 and 2000`);
    for (const [pace, count, ms, before, careful, wantedPace, wantedBatch] of NEXT_STEP) {
      const { pace: got, batch } = nextStep(pace, count, ms, before, careful);
      check(got === wantedPace && batch === wantedBatch,
            `after ${count} tiles in ${ms} ms at the ${pace}'s pace (before: ${JSON.stringify(before)}, careful ` +
            `${careful}) the page goes on at the ${got}'s pace with ${batch}; expected the ${wantedPace}'s with ${wantedBatch}`);
    }
  },

  tile_plan() {
    const { TilePlan } = batches();
    for (const { plan: options, steps, next } of PLANS) {
      const plan = new TilePlan(options);
      const what = `a plan of ${JSON.stringify(options)}`;
      for (const [tiles, ms] of steps) {
        const taken = plan.take();
        check(taken.join() === tiles.join(), `${what} gave ${taken.join(" ")}; expected ${tiles.join(" ")}`);
        plan.timed(taken.length, ms);
      }
      const taken = plan.take();
      check(taken.join() === next.join(), `${what} gave ${taken.join(" ")} last; expected ${next.join(" ")}`);
    }
    // Every tile once, to the end.
    const plan = new TilePlan();
    const seen = [];
    while (!plan.finished) {
      const taken = plan.take();
      seen.push(...taken);
      plan.timed(taken.length, 300);
    }
    check([...seen].sort((a, b) => a - b).join() === [...Array(64).keys()].join(), `a plan gave ${seen.join(" ")}`);
  },

  // The timer's time where there is one, else the fence's.
  submission_ms() {
    const { submissionMs } = batches();
    check(submissionMs({ fenceMs: 40, gpuMs: 3 }) === 3, "a submission with a timer time is not timed by it");
    check(submissionMs({ fenceMs: 40, gpuMs: 0 }) === 0, "a timer time of 0 ms is not taken");
    check(submissionMs({ fenceMs: 40, gpuMs: null }) === 40, "a submission without a timer time is not timed by its fence");
  },

  tiles_asked() {
    const { tilesAsked } = batches();
    for (const [hash, wanted] of GOOD_FORMS) {
      const asked = tilesAsked(hash);
      check(asked === wanted, `'${hash}' gives ${asked}; expected ${wanted}`);
    }
    for (const hash of BAD_FORMS) {
      let refusal = null;
      try {
        tilesAsked(hash);
      } catch (error) {
        refusal = error;
      }
      check(refusal instanceof PictureError, `'${hash}' is not refused`);
      check(/from 1 to 64, in decimal digits only/.test(refusal.detail), `'${hash}' is refused with '${refusal.detail}'`);
    }
  },
};

runCase("batches_test", CASES);
