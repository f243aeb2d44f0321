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

// What batches.js gives, run as the page runs it, after a picture module of
// 64 tiles.
function batches() {
  const context = { URLSearchParams, hollowModules: { picture: { TILE_COUNT: 64, PictureError } } };
  vm.runInNewContext(fs.readFileSync(path.join(environment("HOLLOW_WEB_DIR"), "batches.js"), "utf8"), context);
  return context.hollowModules.batches;
}

// count, ms, the next batch: the budget is 250 ms, its half 125 ms.
const NEXT_BATCH = [
  [1, 0, 2],
  [1, 124.9, 2],
  [1, 125, 1],       // half the budget is not under it
  [4, 200, 4],
  [8, 250, 8],       // the budget itself is not over it
  [8, 250.1, 4],
  [5, 1000, 2],      // halved, rounded down
  [1, 5000, 1],      // never below one tile
  [32, 10, 64],
  [40, 10, 64],      // never above all 64
  [64, 0, 64],
];

// #tiles= forms and the count they give; null for no #tiles at all.
const GOOD_FORMS = [["", null], ["#other=1", null], ["#tiles=1", 1], ["#tiles=64", 64], ["#tiles=08", 8],
                    ["#tiles=3&other=x", 3], ["#other=x&tiles=12", 12], ["#tiles=7&tiles=9", 7]];
const BAD_FORMS = ["#tiles=", "#tiles", "#tiles=0", "#tiles=65", "#tiles=1e1", "#tiles=0x10", "#tiles=%2064",
                   "#tiles=64%20", "#tiles=+8", "#tiles=-1", "#tiles=8.0", "#tiles=1_0", "#tiles=%D9%A8",
                   "#tiles=Infinity", "#tiles=99999999999999999999"];

const CASES = {
  next_batch() {
    const { nextBatch, BATCH_BUDGET_MS, FIRST_BATCH } = batches();
    check(BATCH_BUDGET_MS === 250 && FIRST_BATCH === 1, `the budget is ${BATCH_BUDGET_MS} ms and the first batch ` +
                                                        `${FIRST_BATCH}; expected 250 ms and 1`);
    for (const [count, ms, wanted] of NEXT_BATCH) {
      const next = nextBatch(count, ms);
      check(next === wanted, `after ${count} tiles in ${ms} ms the batch is ${next}; expected ${wanted}`);
    }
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
