// build/web/hollow.html in the system's chromium, one case a run:
//
//   node page_test.js CASE [ARGUMENTS]
//
// environment: HOLLOW_PAGE, HOLLOW_BROKEN_COMPILE_PAGE, HOLLOW_BROKEN_LINK_PAGE,
// HOLLOW_CHEAP_PAGE (the page around tiles that cost next to nothing, a
// stand-in for a fast GPU) (the pages), HOLLOW_STILL (the still renderer,
// whose pictures are the expected ones), HOLLOW_WEB_TEST_TMP (scratch space
// in the build tree). Every case starts its own browser and ends it, also
// when it fails. Nothing here measures time: the batch rule is checked
// against the times the page reports, and the deadlines only keep a broken
// page from hanging.
"use strict";

const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { startBrowser } = require("../harness/browser");
const { Failure, check, environment, runCase } = require("./cases");
const { parseSize, decodePng, readPng, stillPicture, pageTexture, fromGlRows, difference, RGB } = require("../harness/pictures");

const TILES_ACROSS = 8;  // the window host's tiles: an eighth of the picture each way
const TILE_COUNT = TILES_ACROSS * TILES_ACROSS;
const BATCH_BUDGET_MS = 250;  // the longest a submission should take, as the README gives it
const CASE_SECONDS = 540;     // below CTest's limit, so that this script always ends its browser
const PICTURE_SECONDS = 300;  // how long a small picture may take on a loaded CPU driver
const WAIT_SECONDS = 30;      // anything else the page does

const browsers = new Set();

// A page at url in a fresh browser with a window of viewport; run(page, seen)
// gets the page once it has loaded, seen holding the requests it made and the
// errors its scripts threw.
async function withPage({ workDir, viewport, url, flags = [], beforeLoad }, run) {
  const browser = await startBrowser({ workDir, viewport, extraFlags: flags });
  browsers.add(browser);
  try {
    const page = await browser.browser.newPage();
    const seen = { requests: [], errors: [] };
    page.on("request", (request) => seen.requests.push(request.url()));
    page.on("pageerror", (error) => seen.errors.push(error.message));
    if (beforeLoad) await beforeLoad(page, browser.browser);
    await page.goto(url);
    await run(page, seen);
    check(seen.errors.length === 0, `the page's scripts threw: ${seen.errors.join("; ")}`);
  } finally {
    browsers.delete(browser);
    await browser.close();
  }
}

function pageUrl(page = environment("HOLLOW_PAGE"), fragment = "") {
  return pathToFileURL(page).href + fragment;
}

// Waits for the page to reach one of states; fails on any other end.
async function waitForState(page, states, seconds) {
  try {
    await page.waitForFunction((wanted) => wanted.includes(window.hollow.state), { timeout: seconds * 1000, polling: 50 },
                               states);
  } catch {
    const now = await page.evaluate(() => [window.hollow.state, document.getElementById("message").innerText]);
    throw new Failure(`the page did not reach ${states.join(" or ")} within ${seconds} s; it is ${now[0]}` +
                      (now[1] ? `, saying: ${now[1]}` : ""));
  }
}

async function waitUntil(page, predicate, what, seconds = WAIT_SECONDS, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout: seconds * 1000, polling: 50 }, ...args);
  } catch {
    throw new Failure(`${what} did not happen within ${seconds} s`);
  }
}

// The page's finished picture against hollow-still's at the canvas's size;
// returns the page's.
async function expectPicture(page, workDir, size) {
  const canvas = await page.evaluate(() => {
    const c = document.getElementById("picture");
    return { width: c.width, height: c.height };
  });
  check(canvas.width === size.width && canvas.height === size.height,
        `the canvas is ${canvas.width}x${canvas.height}, expected ${size.width}x${size.height}`);
  const texture = await pageTexture(page);
  check(texture, "the page has no picture to read");
  const problem = difference(texture, stillPicture(environment("HOLLOW_STILL"), size.width, size.height, workDir),
                             "the page's picture");
  check(!problem, problem);
  return texture;
}

// Records the progress bar's changes in the page: each value, the animation
// frame it came in, the save button's state and, when asked, the texture as
// it is right then (the page draws the next tiles only in a later frame).
function recordProgress(withTexture) {
  return (page) => page.evaluateOnNewDocument((texture) => {
    window.progressSeen = [];
    let frame = 0;
    const count = () => {
      ++frame;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
    new MutationObserver((records) => {
      for (const record of records) {
        if (record.target.id !== "progress") continue;
        const value = record.target.value;
        const seen = { value, frame, saveDisabled: document.getElementById("save").disabled };
        if (texture && value > 0) {
          const pixels = window.hollow.readPixels();
          let text = "";
          for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
          seen.texture = btoa(text);
        }
        window.progressSeen.push(seen);
      }
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ["value"] });
  }, withTexture);
}

// The page's finished submissions, in order, with its budget.
async function pageSubmissions(page) {
  const { submissions, budget } = await page.evaluate(() => ({ submissions: window.hollow.submissions,
                                                               budget: window.hollow.batchBudgetMs }));
  check(budget === BATCH_BUDGET_MS, `the page's budget is ${budget} ms; expected ${BATCH_BUDGET_MS} ms`);
  return submissions;
}

function describeSubmissions(submissions) {
  const ms = (s) => (s.gpuMs === null ? `${s.fenceMs.toFixed(1)} ms by fence` : `${s.gpuMs.toFixed(1)} ms by timer`);
  return submissions.map((s) => `${s.count} (${ms(s)})`).join(", ");
}

// The batch rule, against the times the page reported: the tiles come in the
// host's order, each once, all 64; the first submission has one tile, and
// after a submission of n tiles that took t (the GPU's timer where it gave a
// time, else the fence's) the next has 2n while t is under half the budget,
// n / 2 (rounded down, at least 1) when t is over the budget, else n, never
// more than 64 nor more than are left. `#tiles=N` (forced) makes every
// submission N tiles, the last the rest.
function checkBatches(submissions, forced = null) {
  const seen = describeSubmissions(submissions);
  let next = 0;
  let batch = forced || 1;
  submissions.forEach((s, i) => {
    const where = `submission ${i + 1} of ${seen}`;
    check(s.first === next, `${where} starts at tile ${s.first}; expected ${next}`);
    const wanted = Math.min(batch, TILE_COUNT - next);
    check(s.count === wanted, `${where} drew ${s.count} tiles; the rule gives ${wanted}`);
    check(Number.isFinite(s.fenceMs) && s.fenceMs >= 0, `${where} has no time by its fence`);
    check(s.gpuMs === null || (Number.isFinite(s.gpuMs) && s.gpuMs >= 0), `${where} has a timer time of ${s.gpuMs}`);
    const ms = s.gpuMs === null ? s.fenceMs : s.gpuMs;
    next += s.count;
    if (forced) return;
    if (ms < BATCH_BUDGET_MS / 2) batch = Math.min(2 * s.count, TILE_COUNT);
    else if (ms > BATCH_BUDGET_MS) batch = Math.max(Math.floor(s.count / 2), 1);
    else batch = s.count;
  });
  check(next === TILE_COUNT, `the submissions drew ${next} tiles in all, expected ${TILE_COUNT}: ${seen}`);
}

// The browser as one without EXT_disjoint_timer_query_webgl2, so that the
// page times its submissions by their fences alone.
function hideTimer(page) {
  return page.evaluateOnNewDocument(() => {
    const getExtension = WebGL2RenderingContext.prototype.getExtension;
    WebGL2RenderingContext.prototype.getExtension = function (name) {
      return name === "EXT_disjoint_timer_query_webgl2" ? null : getExtension.call(this, name);
    };
  });
}

// A renderer slow on some submissions: the fences made nth (1 first) for n in
// which read as unsignalled for ms after they were made.
function slowFences(page, which, ms) {
  return page.evaluateOnNewDocument((which, ms) => {
    const context = WebGL2RenderingContext.prototype;
    const { fenceSync, getSyncParameter } = context;
    const until = new WeakMap();
    let made = 0;
    context.fenceSync = function (...args) {
      const fence = fenceSync.apply(this, args);
      if (which.includes(++made)) until.set(fence, performance.now() + ms);
      return fence;
    };
    context.getSyncParameter = function (sync, name) {
      if (name === this.SYNC_STATUS && until.has(sync) && performance.now() < until.get(sync)) return this.UNSIGNALED;
      return getSyncParameter.call(this, sync, name);
    };
  }, which, ms);
}

// Every node of the page's accessibility tree, flat.
async function accessibleNodes(page) {
  const nodes = [];
  const walk = (node) => {
    nodes.push(node);
    (node.children || []).forEach(walk);
  };
  walk(await page.accessibility.snapshot());
  return nodes;
}

// --- Cases ----------------------------------------------------------------

// The picture at a window of SIZE CSS pixels and device-pixel ratio RATIO:
// the canvas covers the window at device pixels, the page fetches nothing
// but itself, its texture is hollow-still's picture at the canvas's size, and
// once the controls have hidden the window shows exactly that texture (the
// browser's colour profile is forced to sRGB, which leaves it unchanged).
async function picture(workDir, sizeText, ratioText) {
  const css = parseSize(sizeText);
  const ratio = Number(ratioText);
  const device = { width: css.width * ratio, height: css.height * ratio };
  const url = pageUrl();
  await withPage({ workDir, url, viewport: { ...css, deviceScaleFactor: ratio } }, async (page, seen) => {
    await waitForState(page, ["done"], PICTURE_SECONDS);
    const box = await page.evaluate(() => {
      const r = document.getElementById("picture").getBoundingClientRect();
      return [r.left, r.top, r.width, r.height, innerWidth, innerHeight, devicePixelRatio];
    });
    check(box.join() === [0, 0, css.width, css.height, css.width, css.height, ratio].join(),
          `the canvas's box, the window and the ratio are ${box.join(", ")}; expected the canvas over the ` +
          `whole ${css.width}x${css.height} window at ratio ${ratio}`);
    checkBatches(await pageSubmissions(page));
    const texture = await expectPicture(page, workDir, device);
    await waitUntil(page, () => getComputedStyle(document.getElementById("controls")).opacity === "0",
                    "hiding the controls");
    const shown = decodePng(await page.screenshot({ type: "png" }));
    const problem = difference(shown, texture, "what the window shows", "the page's texture");
    check(!problem, problem);
    check(seen.requests.length === 1 && seen.requests[0] === url,
          `the page fetched more than itself: ${seen.requests.join(", ")}`);
  });
}

// Which tiles, in the host's order (columns from the left, each from the
// bottom up), a pixel may belong to: one, or two or four where its centre
// lies exactly on a tile edge, at multiples of an eighth of the size.
function candidateTiles(x, yUp, width, height) {
  const around = (pixel, size) => {
    // Eighths compared in whole numbers: the centre is at (8 * pixel + 4) / 8.
    const centre = 8 * pixel + 4;
    const index = Math.floor(centre / size);
    return centre === index * size ? [index - 1, index] : [index];
  };
  const tiles = [];
  for (const column of around(x, width)) for (const row of around(yUp, height)) tiles.push(column * TILES_ACROSS + row);
  return tiles;
}

// The tiles, observed through the progress bar: HASH (#tiles=N or nothing)
// asks for N tiles a submission, else the batch rule decides. Every step of
// the bar adds one submission's tiles in a later animation frame than the
// last, the submissions follow the rule, and the texture then holds exactly
// the pixels of the tiles drawn so far in the host's order (the picture's
// where drawn, zero where not), whatever the batches, until it is the whole
// picture.
async function tiles(workDir, sizeText, hash = "") {
  const size = parseSize(sizeText);
  const forced = hash ? Number(new URLSearchParams(hash.slice(1)).get("tiles")) : null;
  const expected = stillPicture(environment("HOLLOW_STILL"), size.width, size.height, workDir);
  for (let i = 0; i < expected.rgb.length; i += RGB)
    check(expected.rgb[i] || expected.rgb[i + 1] || expected.rgb[i + 2],
          `the picture at ${sizeText} has black pixels, so drawn and empty pixels look alike; choose another size`);
  await withPage({ workDir, url: pageUrl(undefined, hash), viewport: size, beforeLoad: recordProgress(true) },
                 async (page) => {
    await waitForState(page, ["done"], PICTURE_SECONDS);
    const seen = await page.evaluate(() => window.progressSeen);
    const steps = seen.filter((s) => s.value > 0);
    const values = steps.map((s) => s.value);
    const submissions = await pageSubmissions(page);
    checkBatches(submissions, forced);
    const wanted = [];
    for (const s of submissions) wanted.push(s.first + s.count);
    check(values.join() === wanted.join(), `the bar showed ${values.join(", ")} tiles; the submissions ended at ` +
                                           wanted.join(", "));
    steps.forEach((s, i) => {
      check(i === 0 || s.frame > steps[i - 1].frame, `steps ${i} and ${i + 1} of the bar came in the same frame`);
      check(s.saveDisabled, `saving was offered while ${s.value} tiles were drawn`);
    });

    let drawnBefore = new Uint8Array(size.width * size.height);
    for (const step of steps) {
      const texture = fromGlRows(Buffer.from(step.texture, "base64"), size.width, size.height);
      const drawn = new Uint8Array(size.width * size.height);
      for (let y = 0; y < size.height; ++y)
        for (let x = 0; x < size.width; ++x) {
          const at = y * size.width + x;
          const ours = texture.rgb.subarray(at * RGB, at * RGB + RGB);
          const theirs = expected.rgb.subarray(at * RGB, at * RGB + RGB);
          const where = `pixel (${x}, ${y}) from the top left after ${step.value} tiles`;
          const empty = ours[0] === 0 && ours[1] === 0 && ours[2] === 0;
          check(empty || ours.equals(theirs), `${where} is ${[...ours]}: neither empty nor hollow-still's ${[...theirs]}`);
          drawn[at] = empty ? 0 : 1;
          // The tiles count their rows from the bottom, as GL does.
          const candidates = candidateTiles(x, size.height - 1 - y, size.width, size.height);
          if (candidates.every((t) => t < step.value)) check(drawn[at], `${where} is not drawn yet`);
          if (candidates.every((t) => t >= step.value)) check(!drawn[at], `${where} is drawn already`);
          check(drawn[at] || !drawnBefore[at], `${where} is empty again`);
        }
      drawnBefore = drawn;
    }
    check(drawnBefore.every((d) => d), "the last step of the bar left pixels undrawn");
    await expectPicture(page, workDir, size);
  });
}

// Saving by key, by button and by the keyboard on the button: each a
// download named hollow-WxH.png holding hollow-still's picture at the
// canvas's pixels, opaque 8-bit.
async function save(workDir, sizeText, ratioText) {
  const css = parseSize(sizeText);
  const ratio = Number(ratioText);
  const device = { width: css.width * ratio, height: css.height * ratio };
  const downloads = path.join(workDir, "downloads");
  const events = new Map();
  const beforeLoad = async (page, browser) => {
    const session = await browser.target().createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: downloads,
                                                          eventsEnabled: true });
    session.on("Browser.downloadWillBegin", (e) => events.set(e.guid, { name: e.suggestedFilename, state: "begun" }));
    session.on("Browser.downloadProgress", (e) => {
      if (events.has(e.guid)) events.get(e.guid).state = e.state;
    });
  };
  await withPage({ workDir, url: pageUrl(), viewport: { ...css, deviceScaleFactor: ratio }, beforeLoad },
                 async (page) => {
    check(await page.evaluate(() => document.getElementById("save").disabled), "saving is offered before the picture");
    await waitForState(page, ["done"], PICTURE_SECONDS);
    const expected = stillPicture(environment("HOLLOW_STILL"), device.width, device.height, workDir);
    const ways = [["the s key", () => page.keyboard.press("s")], ["the button", () => page.click("#save")],
                  ["Enter on the focused button", async () => {
                    await page.focus("#save");
                    await page.keyboard.press("Enter");
                  }]];
    for (const [way, act] of ways) {
      const before = new Set(events.keys());
      await act();
      const deadline = Date.now() + WAIT_SECONDS * 1000;
      let guid;
      for (;;) {
        guid = [...events.keys()].find((g) => !before.has(g) && ["completed", "canceled"].includes(events.get(g).state));
        if (guid || Date.now() > deadline) break;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      check(guid, `saving by ${way} gave no finished download within ${WAIT_SECONDS} s`);
      const download = events.get(guid);
      check(download.state === "completed", `the download by ${way} ended ${download.state}`);
      const name = `hollow-${device.width}x${device.height}.png`;
      check(download.name === name, `saving by ${way} offered '${download.name}', expected '${name}'`);
      const png = readPng(path.join(downloads, guid));
      check(png.depth === 8, `the saved PNG has ${png.depth} bits a channel, expected 8`);
      const problem = difference(png, expected, `the PNG saved by ${way}`);
      check(!problem, problem);
    }
  });
}

// One tile a submission, so that a drawing at a small size lasts long enough
// to be interrupted.
const ONE_TILE = "#tiles=1";

// A resize while drawing goes on with the old size until the window has
// settled, then draws once at the size it settled at (a size passed through
// on the way is never drawn); a resize after the picture draws again. The
// bar is a progress bar to assistive technology.
async function resize(workDir) {
  const sizes = [{ width: 160, height: 90 }, { width: 120, height: 70 }, { width: 173, height: 97 }];
  await withPage({ workDir, url: pageUrl(undefined, ONE_TILE), viewport: sizes[0], beforeLoad: recordProgress(false) },
                 async (page) => {
    await waitUntil(page, () => document.getElementById("progress").value >= 8, "drawing the first 8 tiles",
                    PICTURE_SECONDS);
    const bar = (await accessibleNodes(page)).find((node) => node.role === "progressbar");
    check(bar && bar.name === "Tiles drawn", `while drawing, the accessibility tree has no progress bar named ` +
                                             `'Tiles drawn': ${JSON.stringify(bar)}`);
    await page.setViewport(sizes[1]);
    await page.setViewport(sizes[2]);
    await waitUntil(page, () => window.hollow.state === "done", "the picture after the resize", PICTURE_SECONDS);
    const starts = await page.evaluate(() => window.progressSeen.filter((s) => s.value === 0).length);
    check(starts === 2, `the page started ${starts} drawings for a resize through two sizes; expected 2 in all`);
    check(await page.evaluate(() => window.hollow.picturesDrawn) === 1, "the page finished a picture it was resized away from");
    await expectPicture(page, workDir, sizes[2]);

    await page.setViewport(sizes[0]);
    await waitUntil(page, () => window.hollow.picturesDrawn === 2, "the picture after a resize of the finished one",
                    PICTURE_SECONDS);
    await expectPicture(page, workDir, sizes[0]);
  });
}

// A context lost while drawing is reported; given back, it is drawn again.
async function contextLost(workDir) {
  const size = { width: 160, height: 90 };
  await withPage({ workDir, url: pageUrl(undefined, ONE_TILE), viewport: size }, async (page) => {
    await waitUntil(page, () => document.getElementById("progress").value >= 8, "drawing the first 8 tiles",
                    PICTURE_SECONDS);
    await page.evaluate(() => {
      window.loseContext = document.getElementById("picture").getContext("webgl2").getExtension("WEBGL_lose_context");
      window.loseContext.loseContext();
    });
    await waitForState(page, ["lost"], WAIT_SECONDS);
    const said = await page.evaluate(() => document.getElementById("message").innerText);
    check(/context was lost/.test(said) && /drawn again/.test(said), `the page says '${said}' for a lost context`);
    await page.evaluate(() => window.loseContext.restoreContext());
    await waitForState(page, ["done"], PICTURE_SECONDS);
    check(await page.evaluate(() => document.getElementById("message").hidden), "the message stays after the context came back");
    await expectPicture(page, workDir, size);
  });
}

// f, the button and the keyboard on the button toggle full screen (Escape
// is the browser's own, and a headless one has none); the canvas is an image
// with its label to assistive technology; the cursor and the controls hide
// after a moment without movement and come back with it.
async function controls(workDir) {
  await withPage({ workDir, url: pageUrl(), viewport: { width: 160, height: 90 } }, async (page) => {
    const fullScreen = () => page.evaluate(() => document.fullscreenElement === document.documentElement);
    const expectFullScreen = (wanted, after) =>
      waitUntil(page, (w) => (document.fullscreenElement === document.documentElement) === w,
                `${wanted ? "entering" : "leaving"} full screen after ${after}`, WAIT_SECONDS, wanted);
    check(!(await fullScreen()), "the page starts in full screen");
    // From the keyboard: the first Tab reaches the button, Enter and Space
    // press it.
    await page.keyboard.press("Tab");
    const focused = await page.evaluate(() => document.activeElement.id);
    check(focused === "full-screen", `Tab moved the focus to '${focused}', not to the full-screen button`);
    await page.keyboard.press("Enter");
    await expectFullScreen(true, "Enter on the focused button");
    await page.keyboard.press("Space");
    await expectFullScreen(false, "Space on the focused button");
    await page.evaluate(() => document.activeElement.blur());  // a focused control stays shown
    await page.keyboard.press("f");
    await expectFullScreen(true, "f");
    await page.keyboard.press("f");
    await expectFullScreen(false, "a second f");
    await page.click("#full-screen");
    await expectFullScreen(true, "the button");
    await page.click("#full-screen");
    await expectFullScreen(false, "the button again");

    // To assistive technology the canvas is an image with its words.
    const image = (await accessibleNodes(page)).find((node) => ["img", "image"].includes(node.role));
    check(image && /green valley/.test(image.name), `the accessibility tree has no image of the picture with its ` +
                                                    `words: ${JSON.stringify(image)}`);

    const looks = () => page.evaluate(() => [getComputedStyle(document.getElementById("picture")).cursor,
                                             getComputedStyle(document.getElementById("controls")).pointerEvents]);
    await page.mouse.move(40, 40);
    check((await looks()).join() === "auto,auto", `after a movement the cursor and the controls are ${await looks()}`);
    await waitUntil(page, () => document.body.classList.contains("idle"), "hiding the cursor without movement");
    check((await looks()).join() === "none,none", `without movement the cursor and the controls are ${await looks()}`);
    await page.mouse.move(60, 50);
    check((await looks()).join() === "auto,auto", `after moving again the cursor and the controls are ${await looks()}`);
  });
}

// A stand-in for a fast GPU: the page around tiles that cost next to
// nothing. TIMING is "timer" (the browser's GPU timer, as chromium offers it
// here) or "fence" (a browser without one). Either way the batch doubles from
// one tile and reaches all 64 in at most 8 submissions (1, 2, 4, 8, 16, 32
// and the last 1 are 7; one more if the first, which builds the program's
// machine code, is slow).
const FAST_SUBMISSIONS = 8;

async function fastRenderer(workDir, timing) {
  check(["timer", "fence"].includes(timing), `no timing '${timing}'; there are timer and fence`);
  const beforeLoad = timing === "fence" ? hideTimer : undefined;
  await withPage({ workDir, url: pageUrl(environment("HOLLOW_CHEAP_PAGE")), viewport: { width: 160, height: 90 },
                   beforeLoad }, async (page) => {
    await waitForState(page, ["done"], WAIT_SECONDS);
    const submissions = await pageSubmissions(page);
    checkBatches(submissions);
    const timed = submissions.filter((s) => s.gpuMs !== null).length;
    const wantedTimed = timing === "timer" ? submissions.length : 0;
    check(timed === wantedTimed, `${timed} of ${submissions.length} submissions have a timer time; expected ${wantedTimed}`);
    check(submissions.length <= FAST_SUBMISSIONS, `cheap tiles took ${submissions.length} submissions, more than ` +
                                                  `${FAST_SUBMISSIONS}: ${describeSubmissions(submissions)}`);
    console.log(`submissions: ${describeSubmissions(submissions)}`);
  });
}

// A renderer slow on two submissions running: the fifth and sixth fences
// (of a browser without a GPU timer) hold for SLOW_MS, well over the budget.
// The page reports them over the budget, halves the batch after each, and
// grows it again after the fast ones that follow.
const SLOW_MS = 400;
const SLOW_FENCES = [5, 6];

async function slowSubmission(workDir) {
  const beforeLoad = async (page) => {
    await hideTimer(page);
    await slowFences(page, SLOW_FENCES, SLOW_MS);
  };
  await withPage({ workDir, url: pageUrl(environment("HOLLOW_CHEAP_PAGE")), viewport: { width: 160, height: 90 },
                   beforeLoad }, async (page) => {
    await waitForState(page, ["done"], WAIT_SECONDS);
    const submissions = await pageSubmissions(page);
    const seen = describeSubmissions(submissions);
    checkBatches(submissions);
    // The page starts its clock just after the fence is made, so it may see
    // a little less than the hold, but always more than the budget.
    for (const n of SLOW_FENCES)
      check(submissions[n - 1] && submissions[n - 1].fenceMs > BATCH_BUDGET_MS,
            `submission ${n}, held for ${SLOW_MS} ms, is reported within the budget: ${seen}`);
    const shrinks = submissions.filter((s, i) => i > 0 && s.count < submissions[i - 1].count && s.first + s.count < TILE_COUNT);
    check(shrinks.length > 0, `no batch was smaller than the one before it: ${seen}`);
    console.log(`submissions: ${seen}`);
  });
}

// #tiles= in the address, changed in one page: decimal digits from 1 to 64
// set the tiles a submission; anything else is shown in words, whatever
// Number() would make of it.
const BAD_TILES = ["1e1", "0x10", "%2064", "64%20", "+8", "-1", "0", "65", "8.0", "", "1_0", "\u0668", "0b11", "Infinity"];
const GOOD_TILES = [["1", 1], ["8", 8], ["64", 64], ["08", 8], ["3&other=x", 3]];

async function address(workDir) {
  await withPage({ workDir, url: pageUrl(environment("HOLLOW_CHEAP_PAGE")), viewport: { width: 64, height: 36 } },
                 async (page) => {
    await waitForState(page, ["done"], WAIT_SECONDS);
    const go = (fragment) => page.evaluate((f) => { location.hash = f; }, fragment);
    for (const form of [...BAD_TILES, ...GOOD_TILES.map(([form]) => form), BAD_TILES[0]]) {
      const fragment = `tiles=${form}`;
      const asked = new URLSearchParams(fragment).get("tiles");
      const good = GOOD_TILES.find(([f]) => f === form);
      const drawnBefore = await page.evaluate(() => window.hollow.picturesDrawn);
      await go(fragment);
      if (good) {
        await waitUntil(page, (n) => window.hollow.picturesDrawn > n, `drawing with #${fragment}`, WAIT_SECONDS,
                        drawnBefore);
        checkBatches(await pageSubmissions(page), good[1]);
        continue;
      }
      const words = `#tiles=${asked} must be a whole number of tiles a submission from 1 to ${TILE_COUNT}`;
      try {
        await page.waitForFunction((w) => window.hollow.state === "failed" &&
                                          document.getElementById("message").textContent.includes(w),
                                   { timeout: WAIT_SECONDS * 1000, polling: 50 }, words);
      } catch {
        const said = await page.evaluate(() => [window.hollow.state, document.getElementById("message").textContent]);
        throw new Failure(`#${fragment} left the page ${said[0]}, saying '${said[1]}'; expected '${words}'`);
      }
    }
  });
}

// Failures, shown in the page in words: what the message's title and text
// (or the driver's log) must say, and what brings it about.
const FAILURES = {
  no_webgl: { flags: ["--disable-webgl"], title: "offers no WebGL2", text: "WebGL may be turned off" },
  compile_error: { page: "HOLLOW_BROKEN_COMPILE_PAGE", title: "program does not compile", log: "ERROR: 0:7" },
  link_error: { page: "HOLLOW_BROKEN_LINK_PAGE", title: "program does not link", log: "unwritten" },
  beyond_limit: { viewport: { width: 16500, height: 90 }, title: "too large", text: "16500x90 device pixels" },
  bad_tiles: { fragment: "#tiles=0", title: "cannot draw", text: "#tiles=0 must be a whole number" },
};

async function failure(workDir, name) {
  const wanted = FAILURES[name];
  check(wanted, `no failure case '${name}'; there are ${Object.keys(FAILURES).join(", ")}`);
  const url = pageUrl(wanted.page && environment(wanted.page), wanted.fragment);
  await withPage({ workDir, url, flags: wanted.flags, viewport: wanted.viewport || { width: 160, height: 90 } },
                 async (page) => {
    await waitForState(page, ["failed"], PICTURE_SECONDS);
    const shown = await page.evaluate(() => {
      const m = document.getElementById("message");
      return { hidden: m.hidden, title: m.querySelector("h1").innerText, text: m.querySelector("p").innerText,
               log: m.querySelector("pre").innerText, progress: document.getElementById("progress").hidden,
               save: document.getElementById("save").disabled };
    });
    check(!shown.hidden, "the message is hidden");
    check(shown.title.includes(wanted.title), `the message's title is '${shown.title}'; expected '${wanted.title}' in it`);
    if (wanted.text) check(shown.text.includes(wanted.text), `the message says '${shown.text}'; expected '${wanted.text}'`);
    if (wanted.log) check(shown.log.includes(wanted.log), `the log shown is '${shown.log}'; expected '${wanted.log}' in it`);
    check(shown.progress && shown.save, "the progress bar or saving is still offered after the failure");
  });
}

const CASES = { picture, tiles, save, resize, context_lost: contextLost, controls, failure,
                fast_renderer: fastRenderer, slow_submission: slowSubmission, address };

runCase("page_test", CASES, {
  seconds: CASE_SECONDS,
  end: () => Promise.allSettled([...browsers].map((browser) => browser.close())),
});
