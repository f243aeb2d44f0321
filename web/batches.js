// How many tiles the page gives the GPU in one submission. A submission has
// to stay short: the browser ends a page whose GPU work runs too long (its
// watchdog; Windows resets a driver after 2 s), and a long one holds up
// everything else on the screen. What it costs is only known by timing it,
// so the batch starts at one tile and follows the measured time: doubled
// while a submission takes under half the budget, halved when one takes
// over it, else kept. `#tiles=N` in the address sets N tiles a submission
// instead.
//
// Takes from hollowModules: picture.TILE_COUNT, picture.PictureError.
// Gives hollowModules.batches: BATCH_BUDGET_MS, FIRST_BATCH, tilesAsked,
// submissionMs, nextBatch.

const { TILE_COUNT, PictureError } = hollowModules.picture;

// The longest a submission should take. The batch doubles only after a
// submission under half of it, so the next costs at most the budget times
// how much dearer its tiles are than the last ones; neighbouring tiles differ
// by up to about five and a half times, which still keeps a submission under
// 1.5 s, inside the 2 s after which Windows resets a busy GPU.
const BATCH_BUDGET_MS = 250;
const FIRST_BATCH = 1;

// The tiles a submission that #tiles= asks for, or null when the address
// does not ask: decimal digits only, 1 to TILE_COUNT.
function tilesAsked(hash) {
  const asked = new URLSearchParams(hash.replace(/^#/, "")).get("tiles");
  if (asked === null) return null;
  const count = /^[0-9]+$/.test(asked) ? Number(asked) : NaN;
  if (!(count >= 1 && count <= TILE_COUNT))
    throw new PictureError("The address asks for tiles the page cannot draw.",
                           `#tiles=${asked} must be a whole number of tiles a submission from 1 to ${TILE_COUNT}, ` +
                           "in decimal digits only, such as #tiles=8.");
  return count;
}

// The time the rule goes by: the GPU's own where it gave one, else the
// fence's.
function submissionMs({ fenceMs, gpuMs }) {
  return gpuMs === null ? fenceMs : gpuMs;
}

// The batch after a submission of count tiles that took ms.
function nextBatch(count, ms) {
  if (ms < BATCH_BUDGET_MS / 2) return Math.min(2 * count, TILE_COUNT);
  if (ms > BATCH_BUDGET_MS) return Math.max(Math.floor(count / 2), 1);
  return count;
}

hollowModules.batches = { BATCH_BUDGET_MS, FIRST_BATCH, tilesAsked, submissionMs, nextBatch };
