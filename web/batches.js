// Which tiles the page gives the renderer in each submission. A submission
// has to stay short: a browser ends a page whose GPU work runs too long (its
// watchdog; Windows resets a GPU busy for 2 s), and a long one holds up
// everything else on the screen. What a tile costs is only known by timing
// it (microseconds on one GPU, a second on a CPU renderer), so the batch
// starts at one tile and follows the measured times, at one of two paces:
//
// - The budget's pace, in the window host's order: while every submission
//   takes at most the budget, the batch doubles after one under half of it,
//   halves after one over it, else stays. On a GPU that draws the picture in
//   milliseconds this is 1, 2, 4, 8, 16, 32 and the last tile.
// - The limit's pace, row by row from the bottom: once a submission has
//   taken over the budget, the renderer is slow for this picture, and small
//   batches are what makes it slower still: a CPU renderer shares a
//   submission's pixels among its threads in squares of the target, and one
//   tile covers only a few. A whole row of tiles spans the picture's width
//   and keeps every thread busy. So the tiles left go row by row, each row
//   from the left, and the batch doubles after a submission under half the
//   limit, halves after one over three quarters of it, else stays; while a
//   doubled batch took less than a fifth more time than the one before it
//   (the renderer had threads to spare), it grows four times instead, up to
//   a row of tiles. Rows go from the bottom because the nearest ground, the
//   dearest part of the picture, lies there: a batch sized on the rows
//   drawn so far holds for the rows above (none costs more than about a
//   quarter more than one below it).
//
// After a lost context the page draws again carefully: at the budget's pace
// only, however slow the submissions. `#tiles=N` in the address sets N tiles
// a submission in the host's order instead.
//
// Takes from hollowModules: build.tiles, picture.TILE_COUNT, picture.PictureError.
// Gives hollowModules.batches: BATCH_BUDGET_MS, SUBMISSION_LIMIT_MS, PACES,
// tilesAsked, submissionMs, nextStep, TilePlan.

const { tiles } = hollowModules.build;
const { TILE_COUNT, PictureError } = hollowModules.picture;

// The longest a submission should take on a renderer that keeps up with the
// picture. The batch doubles only after a submission under half of it, so
// the next costs at most the budget times how much dearer its tiles are than
// the last ones; neighbouring tiles differ by up to about five and a half
// times, which keeps a submission under 1.5 s.
const BATCH_BUDGET_MS = 250;
// The longest any submission may take, on any renderer: the 2 s after which
// Windows resets a busy GPU.
const SUBMISSION_LIMIT_MS = 2000;
const FIRST_BATCH = 1;
// A row of tiles, the most a batch grows to four times at once.
const TILES_ACROSS = new Set(tiles.map(([x0]) => x0)).size;
// A doubling whose time grew less than this shows threads to spare.
const SPARE_GROWTH = 1.2;

// Each pace: the order of its tiles, and the times under which the batch
// doubles and over which it halves.
const PACES = {
  budget: { order: "host", growUnderMs: BATCH_BUDGET_MS / 2, shrinkOverMs: BATCH_BUDGET_MS },
  limit: { order: "rows", growUnderMs: SUBMISSION_LIMIT_MS / 2, shrinkOverMs: SUBMISSION_LIMIT_MS * 3 / 4 },
};

// The tiles' indices in each order: the host's, and rows from the bottom,
// each row from the left, read from the tiles' corners.
const ORDERS = {
  host: tiles.map((_, k) => k),
  rows: tiles.map((_, k) => k).sort((a, b) => tiles[a][1] - tiles[b][1] || tiles[a][0] - tiles[b][0]),
};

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

// The pace and the batch after a submission of count tiles that took ms at
// pace, before which one of before.count tiles took before.ms (before null
// where there was none); careful keeps the budget's pace.
function nextStep(pace, count, ms, before = null, careful = false) {
  const now = pace === "budget" && ms > BATCH_BUDGET_MS && !careful ? "limit" : pace;
  const { growUnderMs, shrinkOverMs } = PACES[now];
  let batch = count;
  if (ms < growUnderMs) batch = 2 * count;
  else if (ms > shrinkOverMs) batch = Math.max(Math.floor(count / 2), 1);
  // Time grown by a doubling: from the last two submissions, per doubling.
  const growth = before && now === "limit" && before.count < count &&
                 (ms / before.ms) ** (1 / Math.log2(count / before.count));
  if (ms < growUnderMs && growth && growth < SPARE_GROWTH) batch = Math.max(batch, Math.min(4 * count, TILES_ACROSS));
  return { pace: now, batch: Math.min(batch, TILE_COUNT) };
}

// One drawing's tiles: which go next, and the rule's answer to each
// submission's time. forced is #tiles='s count or null.
class TilePlan {
  constructor({ forced = null, careful = false } = {}) {
    this.forced = forced;
    this.careful = careful;
    this.pace = "budget";
    this.batch = forced || FIRST_BATCH;
    this.drawn = new Array(TILE_COUNT).fill(false);
    this.left = TILE_COUNT;
    this.before = null;  // the last submission: { count, ms }
  }

  get finished() {
    return this.left === 0;
  }

  // The next submission's tiles, marked as drawn.
  take() {
    const order = ORDERS[PACES[this.pace].order];
    const taken = order.filter((k) => !this.drawn[k]).slice(0, this.batch);
    for (const k of taken) this.drawn[k] = true;
    this.left -= taken.length;
    return taken;
  }

  // A submission of count tiles took ms.
  timed(count, ms) {
    if (this.forced) return;
    ({ pace: this.pace, batch: this.batch } = nextStep(this.pace, count, ms, this.before, this.careful));
    this.before = { count, ms };
  }
}

hollowModules.batches = { BATCH_BUDGET_MS, SUBMISSION_LIMIT_MS, PACES, tilesAsked, submissionMs, nextStep, TilePlan };
