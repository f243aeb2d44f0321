// build/web/hollow.html in a browser of the system, one case a run:
//
//   node page_test.js CASE [ARGUMENTS]
//
// environment: HOLLOW_WEB_ENGINE (chromium, firefox or webkit; chromium if
// unset: tests/harness/browser.js says how each is driven), HOLLOW_PAGE, HOLLOW_BROKEN_COMPILE_PAGE, HOLLOW_BROKEN_LINK_PAGE,
// HOLLOW_CHEAP_PAGE (the page around tiles that cost next to nothing, a
// stand-in for a fast GPU) (the pages), HOLLOW_STILL (the still renderer,
// whose pictures are the expected ones), HOLLOW_WEB_TEST_TMP (scratch space
// in the build tree). Every case starts its own browser and ends it, also
// when it fails. Nothing here measures time: the batch rule is checked
// against the times the page reports, and the deadlines only keep a broken
// page from hanging.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { startBrowser } = require("../harness/browser");
const { Failure, check, environment, runCase } = require("./cases");
const { parseSize, decodePng, stillPicture, pageTexture, fromGlRows, difference, RGB } = require("../harness/pictures");

const TILES_ACROSS = 8;  // the window host's tiles: an eighth of the picture each way
const TILE_COUNT = TILES_ACROSS * TILES_ACROSS;
const BATCH_BUDGET_MS = 250;       // the longest a submission should take on a fast renderer, as the README gives it
const SUBMISSION_LIMIT_MS = 2000;  // the longest any submission may take, as the README gives it
const ENGINE = process.env.HOLLOW_WEB_ENGINE || "chromium";
const CASE_SECONDS = 540;     // below CTest's limit, so that this script always ends its browser
const PICTURE_SECONDS = 300;  // how long a small picture may take on a loaded CPU driver
const WAIT_SECONDS = 30;      // anything else the page does

const browsers = new Set();

// A page at url in a fresh browser of the engine under test with a window
// of viewport; run(page, seen) gets the page once it has loaded, seen holding
// the requests it made and the errors its scripts threw (as far as the
// engine's automation tells: webkit's tells neither). The other options go
// to startBrowser.
async function withPage({ workDir, viewport, url, flags = [], beforeLoad, ...options }, run) {
  const browser = await startBrowser({ engine: ENGINE, workDir, viewport, extraFlags: flags, ...options });
  browsers.add(browser);
  try {
    const page = await browser.newPage();
    const seen = { requests: [], errors: [] };
    page.on("request", (request) => seen.requests.push(request.url()));
    page.on("pageerror", (error) => seen.errors.push(error.message));
    if (beforeLoad) await beforeLoad(page);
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

// Waits for the page to reach one of states; fails on any other end. The
// wait goes in steps of at most a minute: puppeteer gives up on one call to
// the browser after three.
const WAIT_STEP_MS = 60000;

async function waitForState(page, states, seconds) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    try {
      await page.waitForFunction((wanted) => wanted.includes(window.hollow.state),
                                 { timeout: Math.max(1, Math.min(deadline - Date.now(), WAIT_STEP_MS)), polling: 50 },
                                 states);
      return;
    } catch {
      if (Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 100));
        continue;
      }
    }
    const now = await page.evaluate(() => {
      const shown = (id) => (document.getElementById(id).hidden ? "" : document.getElementById(id).textContent);
      return [window.hollow.state, [shown("status"), shown("message")].filter(Boolean).join(" ")];
    });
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

// The page's finished submissions, in order, with its budget and limit.
async function pageSubmissions(page) {
  const { submissions, budget, limit } = await page.evaluate(() => ({
    submissions: window.hollow.submissions, budget: window.hollow.batchBudgetMs, limit: window.hollow.submissionLimitMs }));
  check(budget === BATCH_BUDGET_MS && limit === SUBMISSION_LIMIT_MS,
        `the page's budget and limit are ${budget} and ${limit} ms; expected ${BATCH_BUDGET_MS} and ${SUBMISSION_LIMIT_MS} ms`);
  return submissions;
}

function describeSubmissions(submissions) {
  const ms = (s) => (s.gpuMs === null ? `${s.fenceMs.toFixed(1)} ms by fence` : `${s.gpuMs.toFixed(1)} ms by timer`);
  return submissions.map((s) => `${s.tiles.length} (${ms(s)})`).join(", ");
}

// The tiles in the host's order, k being column k / 8 from the left and row
// k % 8 from the bottom; and row by row from the bottom, each from the left.
const HOST_ORDER = [...Array(TILE_COUNT).keys()];
const ROW_ORDER = [...HOST_ORDER].sort((a, b) => a % TILES_ACROSS - b % TILES_ACROSS || a - b);

// What the batch rule must keep, whatever the times the page reported (the
// batches themselves, worked by hand from chosen times, are in
// tests/web/batches_test.js and SLOW_RENDERERS below): every tile once, all
// 64, each submission the next tiles not yet drawn, in the host's order
// until the first submission over the budget (unless careful, the drawing
// after a lost context) and in rows from the bottom after it. A batch is
// smaller than the one before only after a submission over the pace's
// halving time (over the budget at its pace, over three quarters of the
// limit at the limit's), and then by half at most, or where it is the rest;
// it is larger only after one under the pace's doubling time (half the
// budget, half the limit), and then at most twice, or four times up to a
// row of tiles. `#tiles=N` (forced) makes every submission N tiles in the
// host's order, the last the rest. Returns the pace each submission was
// drawn at.
const PACE_TIMES = {
  budget: { doubleUnderMs: BATCH_BUDGET_MS / 2, halveOverMs: BATCH_BUDGET_MS },
  limit: { doubleUnderMs: SUBMISSION_LIMIT_MS / 2, halveOverMs: SUBMISSION_LIMIT_MS * 3 / 4 },
};

function checkBatches(submissions, { forced = null, careful = false } = {}) {
  const seen = describeSubmissions(submissions);
  const drawn = new Set();
  const paces = [];
  let pace = "budget";
  submissions.forEach((s, i) => {
    const where = `submission ${i + 1} of ${seen}`;
    const n = s.tiles.length;
    const order = pace === "budget" ? HOST_ORDER : ROW_ORDER;
    const wanted = order.filter((k) => !drawn.has(k)).slice(0, Math.max(n, 1));
    check(n > 0 && s.tiles.join() === wanted.join(),
          `${where} drew tiles ${s.tiles.join(" ")}; the next ${n} in the ${pace}'s order are ${wanted.join(" ")}`);
    check(Number.isFinite(s.fenceMs) && s.fenceMs >= 0, `${where} has no time by its fence`);
    check(s.gpuMs === null || (Number.isFinite(s.gpuMs) && s.gpuMs >= 0), `${where} has a timer time of ${s.gpuMs}`);
    wanted.forEach((k) => drawn.add(k));
    paces.push(pace);
    const next = submissions[i + 1];
    if (forced) {
      check(n === Math.min(forced, TILE_COUNT - (drawn.size - n)), `${where} has ${n} tiles; #tiles=${forced} asked`);
      return;
    }
    const ms = s.gpuMs === null ? s.fenceMs : s.gpuMs;
    if (pace === "budget" && ms > BATCH_BUDGET_MS && !careful) pace = "limit";
    if (!next) return;
    const m = next.tiles.length;
    const { doubleUnderMs, halveOverMs } = PACE_TIMES[pace];
    const rest = m === TILE_COUNT - drawn.size;
    if (m < n && !rest)
      check(ms > halveOverMs && m >= Math.max(Math.floor(n / 2), 1),
            `${where}: ${n} tiles in ${ms.toFixed(1)} ms, then ${m}; a batch may shrink only by half and only after ` +
            `a submission over ${halveOverMs} ms at the ${pace}'s pace`);
    if (m > n)
      check(ms < doubleUnderMs && (m <= 2 * n || (m <= 4 * n && m <= TILES_ACROSS)),
            `${where}: ${n} tiles in ${ms.toFixed(1)} ms, then ${m}; a batch may grow only after a submission under ` +
            `${doubleUnderMs} ms at the ${pace}'s pace, and then only to twice or to four times up to a row of tiles`);
  });
  check(drawn.size === TILE_COUNT, `the submissions drew ${drawn.size} tiles in all, expected ${TILE_COUNT}: ${seen}`);
  return paces;
}

// Where the test sets the times on a stand-in, no submission over the limit.
function checkWithinLimit(submissions) {
  const over = submissions.filter((s) => (s.gpuMs === null ? s.fenceMs : s.gpuMs) > SUBMISSION_LIMIT_MS);
  check(over.length === 0, `submissions took over the limit of ${SUBMISSION_LIMIT_MS} ms: ${describeSubmissions(submissions)}`);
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

// Engines whose automation sets the window's inner size exactly (webkit's
// gives a window near the one asked for), and which tell of requests for
// file: addresses (firefox's does not; the requests case serves the page
// over the loopback for every engine).
const EXACT_WINDOW = ENGINE !== "webkit";
const TELLS_FILE_REQUESTS = ENGINE === "chromium";

// The picture at a window of SIZE CSS pixels and device-pixel ratio RATIO:
// the canvas covers the window at device pixels (the window the engine
// gave, where it does not give the one asked for), its texture is
// hollow-still's picture at the canvas's size, the batches follow the rule,
// and once the controls have hidden the window shows exactly that texture
// (chromium's colour profile is forced to sRGB, which leaves it unchanged).
// Where the engine tells, the page fetched nothing but itself.
async function picture(workDir, sizeText, ratioText) {
  const css = parseSize(sizeText);
  const ratio = Number(ratioText);
  const url = pageUrl();
  await withPage({ workDir, url, viewport: { ...css, deviceScaleFactor: ratio } }, async (page, seen) => {
    await waitForState(page, ["done"], PICTURE_SECONDS);
    const box = await page.evaluate(() => {
      const r = document.getElementById("picture").getBoundingClientRect();
      return [r.left, r.top, r.width, r.height, innerWidth, innerHeight, devicePixelRatio];
    });
    const window = EXACT_WINDOW ? css : { width: box[4], height: box[5] };
    check(box.join() === [0, 0, window.width, window.height, window.width, window.height, ratio].join(),
          `the canvas's box, the window and the ratio are ${box.join(", ")}; expected the canvas over the ` +
          `whole ${window.width}x${window.height} window at ratio ${ratio}`);
    checkBatches(await pageSubmissions(page));
    const texture = await expectPicture(page, workDir, { width: window.width * ratio, height: window.height * ratio });
    await waitUntil(page, () => getComputedStyle(document.getElementById("controls")).opacity === "0",
                    "hiding the controls");
    const shown = decodePng(await page.screenshot({ type: "png" }));
    const problem = difference(shown, texture, "what the window shows", "the page's texture");
    check(!problem, problem);
    if (TELLS_FILE_REQUESTS)
      check(seen.requests.length === 1 && seen.requests[0] === url,
            `the page fetched more than itself: ${seen.requests.join(", ")}`);
    console.log(`the picture at ${window.width * ratio}x${window.height * ratio}, rendered by ` +
                `${await page.evaluate(() => window.hollow.renderer)}: ${describeSubmissions(await pageSubmissions(page))}`);
  });
}

// The page at a window of SIZE (64x36 if not given) served from a loopback
// server of the test's own, which answers
// every request and counts them: once the picture is done, the server has
// had exactly one request, the page's own, whatever the engine (an icon of
// the page's own keeps a browser from asking for /favicon.ico).
async function requests(workDir, sizeText = "64x36") {
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    if (request.url !== "/hollow.html") {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(fs.readFileSync(environment("HOLLOW_PAGE")));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    const url = `http://127.0.0.1:${server.address().port}/hollow.html`;
    await withPage({ workDir, url, viewport: parseSize(sizeText) }, async (page, seen) => {
      await waitForState(page, ["done"], PICTURE_SECONDS);
      // Anything the page would still ask for would come while it is shown.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      check(asked.join() === "/hollow.html", `the server was asked for ${asked.join(", ")}; expected /hollow.html alone`);
      const fetched = seen.requests.filter((address) => address !== url && !address.startsWith("data:"));
      check(fetched.length === 0, `the browser tells of requests besides the page: ${fetched.join(", ")}`);
    });
  } finally {
    server.close();
  }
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

// The tiles, observed through the progress bar: HASH (#tiles=N, or "-" for
// nothing) asks for N tiles a submission, else the batch rule decides; SLOW
// ("slow") makes the first submission read as 400 ms long (its fence held,
// no GPU timer), over the budget, so that the rest go at the limit's pace,
// in rows. Every step of the bar adds one submission's tiles in a later
// animation frame than the last, the submissions follow the rule, and the
// texture then holds exactly the pixels of the tiles submitted so far (the
// picture's where drawn, zero where not), whatever the batches and their
// order, until it is the whole picture.
async function tiles(workDir, sizeText, hash = "-", slow = "") {
  const size = parseSize(sizeText);
  const fragment = hash === "-" ? "" : hash;
  const forced = fragment ? Number(new URLSearchParams(fragment.slice(1)).get("tiles")) : null;
  const expected = stillPicture(environment("HOLLOW_STILL"), size.width, size.height, workDir);
  for (let i = 0; i < expected.rgb.length; i += RGB)
    check(expected.rgb[i] || expected.rgb[i + 1] || expected.rgb[i + 2],
          `the picture at ${sizeText} has black pixels, so drawn and empty pixels look alike; choose another size`);
  const beforeLoad = async (page) => {
    await recordProgress(true)(page);
    if (slow) {
      await hideTimer(page);
      await slowFences(page, [1], SLOW_MS);
    }
  };
  await withPage({ workDir, url: pageUrl(undefined, fragment), viewport: size, beforeLoad }, async (page) => {
    await waitForState(page, ["done"], PICTURE_SECONDS);
    const seen = await page.evaluate(() => window.progressSeen);
    const steps = seen.filter((s) => s.value > 0);
    const values = steps.map((s) => s.value);
    const submissions = await pageSubmissions(page);
    const paces = checkBatches(submissions, { forced });
    if (slow) check(paces.slice(1).every((p) => p === "limit"), `the submissions after a slow first one went at ` +
                                                                `${paces.join(", ")}; expected the limit's pace`);
    const wanted = [];
    const submitted = [];
    for (const s of submissions) {
      submitted.push(new Set([...(submitted[submitted.length - 1] || []), ...s.tiles]));
      wanted.push(submitted[submitted.length - 1].size);
    }
    check(values.join() === wanted.join(), `the bar showed ${values.join(", ")} tiles; the submissions ended at ` +
                                           wanted.join(", "));
    steps.forEach((s, i) => {
      check(i === 0 || s.frame > steps[i - 1].frame, `steps ${i} and ${i + 1} of the bar came in the same frame`);
      check(s.saveDisabled, `saving was offered while ${s.value} tiles were drawn`);
    });

    let drawnBefore = new Uint8Array(size.width * size.height);
    steps.forEach((step, i) => {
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
          if (candidates.every((t) => submitted[i].has(t))) check(drawn[at], `${where} is not drawn yet`);
          if (candidates.every((t) => !submitted[i].has(t))) check(!drawn[at], `${where} is drawn already`);
          check(drawn[at] || !drawnBefore[at], `${where} is empty again`);
        }
      drawnBefore = drawn;
    });
    check(drawnBefore.every((d) => d), "the last step of the bar left pixels undrawn");
    await expectPicture(page, workDir, size);
  });
}

// The PNGs the page hands the browser to save, caught in the page (for an
// engine whose automation cannot see a download): each link the page
// clicks, with the name it offers and its file (the blob behind its address)
// as base64.
function catchSaves(page) {
  return page.evaluate(() => {
    window.savesSeen = [];
    const blobs = new Map();
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const address = createObjectURL(blob);
      blobs.set(address, blob);
      return address;
    };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      const seen = { name: this.download, base64: null };
      window.savesSeen.push(seen);
      blobs.get(this.href).arrayBuffer().then((bytes) => {
        let text = "";
        const all = new Uint8Array(bytes);
        for (let i = 0; i < all.length; i += 0x8000) text += String.fromCharCode(...all.subarray(i, i + 0x8000));
        seen.base64 = btoa(text);
      });
      return click.call(this);
    };
  });
}

// Where the engine's automation sees downloads (chromium's and firefox's,
// into a folder), the file saved; else (webkit's) the file the page hands
// the browser, caught in the page.
const SEES_DOWNLOADS = ENGINE !== "webkit";

// The file saved by one way of saving, as { name, bytes }, taken away so
// that the next is saved under the same name; null after WAIT_SECONDS.
async function savedFile(page, downloads, name) {
  const deadline = Date.now() + WAIT_SECONDS * 1000;
  for (;;) {
    if (SEES_DOWNLOADS) {
      // Both browsers write beside the file until the download is complete.
      const files = fs.readdirSync(downloads);
      if (files.length === 1 && files[0] === name) {
        const bytes = fs.readFileSync(path.join(downloads, name));
        fs.rmSync(path.join(downloads, name));
        return { name, bytes };
      }
      if (files.length > 0 && !files.some((f) => /\.(crdownload|part)$/.test(f)))
        throw new Failure(`the download folder holds ${files.join(", ")}; expected ${name} alone`);
    } else {
      const seen = await page.evaluate(() => (window.savesSeen[0] && window.savesSeen[0].base64 !== null
                                              ? window.savesSeen.shift() : null));
      if (seen) return { name: seen.name, bytes: Buffer.from(seen.base64, "base64") };
    }
    if (Date.now() > deadline) return null;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Saving by key, by button and by the keyboard on the button: each a
// download named hollow-WxH.png holding hollow-still's picture at the
// canvas's pixels, opaque 8-bit.
async function save(workDir, sizeText, ratioText) {
  const css = parseSize(sizeText);
  const ratio = Number(ratioText);
  const downloads = path.join(workDir, "downloads");
  fs.mkdirSync(downloads);
  await withPage({ workDir, url: pageUrl(), viewport: { ...css, deviceScaleFactor: ratio }, downloads },
                 async (page) => {
    check(await page.evaluate(() => document.getElementById("save").disabled), "saving is offered before the picture");
    await waitForState(page, ["done"], PICTURE_SECONDS);
    const device = await page.evaluate(() => window.hollow.size);
    if (EXACT_WINDOW)
      check(device.width === css.width * ratio && device.height === css.height * ratio,
            `the picture is ${device.width}x${device.height}; expected ${css.width * ratio}x${css.height * ratio}`);
    if (!SEES_DOWNLOADS) await catchSaves(page);
    const expected = stillPicture(environment("HOLLOW_STILL"), device.width, device.height, workDir);
    // The mouse last: after puppeteer's click over WebDriver BiDi, firefox
    // takes no Enter on the button.
    const ways = [["the s key", () => page.keyboard.press("s")],
                  ["Enter on the focused button", async () => {
                    await page.focus("#save");
                    await page.keyboard.press("Enter");
                  }],
                  ["the button", () => page.click("#save")]]
      // WebKitWebDriver finds the button not interactable, woken or not.
      .filter(([way]) => ENGINE !== "webkit" || way !== "the button");
    const name = `hollow-${device.width}x${device.height}.png`;
    for (const [way, act] of ways) {
      await act();
      const file = await savedFile(page, downloads, name);
      check(file, `saving by ${way} gave no finished download within ${WAIT_SECONDS} s`);
      check(file.name === name, `saving by ${way} offered '${file.name}', expected '${name}'`);
      const png = decodePng(file.bytes);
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

// The page's context lost by WEBGL_lose_context, which hands it back on
// restoreContext() only where the page asked for it.
function loseContext(page) {
  return page.evaluate(() => {
    window.loseContext = document.getElementById("picture").getContext("webgl2").getExtension("WEBGL_lose_context");
    window.loseContext.loseContext();
  });
}

function messageShown(page) {
  return page.evaluate(() => (document.getElementById("message").hidden ? "" : document.getElementById("message").innerText));
}

// A build that takes ms: the program reads as unfinished to
// KHR_parallel_shader_compile's question (which chromium offers here) for
// ms after the page first asks it.
function slowBuild(page, ms) {
  return page.evaluateOnNewDocument((ms) => {
    const context = WebGL2RenderingContext.prototype;
    const { getProgramParameter } = context;
    const COMPLETION_STATUS_KHR = 0x91b1;
    let until = null;
    context.getProgramParameter = function (program, name) {
      if (name === COMPLETION_STATUS_KHR) {
        until ??= performance.now() + ms;
        if (performance.now() < until) return false;
      }
      return getProgramParameter.call(this, program, name);
    };
  }, ms);
}

// A resize while the program builds: the build goes on, nothing is drawn
// with a program not yet built, and once built the picture is drawn once,
// at the size the window settled at.
const BUILD_MS = 3000;

async function resizeWhileBuilding(workDir) {
  const sizes = [{ width: 160, height: 90 }, { width: 173, height: 97 }];
  await withPage({ workDir, url: pageUrl(), viewport: sizes[0], beforeLoad: (page) => slowBuild(page, BUILD_MS) },
                 async (page) => {
    await waitForState(page, ["building"], WAIT_SECONDS);
    await page.setViewport(sizes[1]);
    await waitUntil(page, () => window.hollow.size && window.hollow.size.width === 173, "the resize taken", WAIT_SECONDS);
    check(await page.evaluate(() => window.hollow.state) === "building",
          "the page left the build before it was done, after a resize");
    await waitForState(page, ["done"], PICTURE_SECONDS);
    check(await page.evaluate(() => window.hollow.picturesDrawn) === 1, "the page drew more than one picture");
    await expectPicture(page, workDir, sizes[1]);
  });
}

// A context lost while drawing is reported; given back, the picture is
// drawn once more, carefully: at the budget's pace only. Here the first
// fence holds long enough for the loss to come mid-drawing, and the two
// after it (the new context's first two submissions) hold over the budget:
// a careful drawing stays at one tile after each (halved, never below one),
// and grows again by doubling once they are fast, in the host's order, where
// the limit's pace would have gone on in rows.
async function contextLost(workDir) {
  const size = { width: 160, height: 90 };
  const beforeLoad = async (page) => {
    await hideTimer(page);
    await slowFences(page, [1], 60000);
    await slowFences(page, [2, 3], SLOW_MS);
  };
  await withPage({ workDir, url: pageUrl(environment("HOLLOW_CHEAP_PAGE")), viewport: size, beforeLoad }, async (page) => {
    await waitUntil(page, () => document.getElementById("progress").value >= 1, "drawing the first tile");
    await loseContext(page);
    await waitForState(page, ["lost"], WAIT_SECONDS);
    const said = await messageShown(page);
    check(/context was lost before the picture was finished/.test(said) && /tries once more/.test(said),
          `the page says '${said}' for a lost context`);
    await page.evaluate(() => window.loseContext.restoreContext());
    await waitForState(page, ["done"], WAIT_SECONDS);
    check(await page.evaluate(() => document.getElementById("message").hidden), "the message stays after the context came back");
    const submissions = await pageSubmissions(page);
    const paces = checkBatches(submissions, { careful: true });
    checkWithinLimit(submissions);
    const counts = submissions.map((s) => s.tiles.length).join();
    check(counts === "1,1,1,2,4,8,16,31", `the careful drawing's batches were ${describeSubmissions(submissions)}; ` +
                                          "expected 1, 1, 1, 2, 4, 8, 16, 31");
    check(paces.every((p) => p === "budget"), `the careful drawing went at ${paces.join(", ")}`);
  });
}

// A context lost twice before the picture is finished: the page gives up,
// in words (that the renderer gave up, what the renderer was, what a user
// can do), and does not draw again, even when the context could come back.
// The real picture, so that the words name this driver.
async function contextLostTwice(workDir) {
  const size = { width: 160, height: 90 };
  await withPage({ workDir, url: pageUrl(undefined, ONE_TILE), viewport: size }, async (page) => {
    await waitUntil(page, () => document.getElementById("progress").value >= 4, "drawing the first 4 tiles",
                    PICTURE_SECONDS);
    const renderer = await page.evaluate(() => window.hollow.renderer);
    check(/llvmpipe/.test(renderer), `the page names its renderer '${renderer}'; expected the driver's own name`);
    await loseContext(page);
    await waitForState(page, ["lost"], WAIT_SECONDS);
    await page.evaluate(() => window.loseContext.restoreContext());
    await waitUntil(page, () => window.hollow.state === "drawing" && document.getElementById("progress").value >= 4,
                    "drawing 4 tiles again", PICTURE_SECONDS);
    await loseContext(page);
    await waitForState(page, ["failed"], WAIT_SECONDS);
    const said = await messageShown(page);
    for (const words of ["renderer gave up", "lost twice", `"${renderer}"`, "hardware acceleration", "another browser",
                         "hollow-still --size 160x90"])
      check(said.includes(words), `the page says '${said}' after two losses; expected '${words}' in it`);
    // Asked back, the context would come only to a page that wanted it.
    await page.evaluate(() => {
      try {
        window.loseContext.restoreContext();
      } catch {
        // refused: the page did not ask for it
      }
    });
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const after = await page.evaluate(() => [window.hollow.state, window.hollow.picturesDrawn,
                                             document.getElementById("status").hidden]);
    check(after.join() === "failed,0,true", `after giving up the page is ${after.join(", ")}; expected failed, no ` +
                                            "picture, no words of work");
  });
}

// Chromium without GL flags, on its own CPU renderer (SwiftShader), at a
// tiny size: within a few seconds the page says that it builds the program,
// with the time passed, and the time goes on while it builds; within the
// bound the page reaches a final state (the picture, or the words that the
// renderer gave up, naming it), having lost its context at most twice and
// tried again at most once, and starts nothing more after it.
const WORDS_SECONDS = 5;
const FALLBACK_SECONDS = 1800;

async function fallbackRenderer(workDir) {
  // Set up before the page's elements are there: the canvas's losses are
  // caught on their way down from the window, the states on the document.
  const recordLosses = (page) => page.evaluateOnNewDocument(() => {
    window.lossesSeen = 0;
    window.retriesSeen = 0;
    addEventListener("webglcontextlost", () => ++window.lossesSeen, true);
    new MutationObserver((records) => {
      for (const record of records)
        if (record.target === document.documentElement && document.documentElement.dataset.state === "lost")
          ++window.retriesSeen;
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-state"] });
  });
  await withPage({ workDir, url: pageUrl(), viewport: { width: 16, height: 9 }, fallbackRenderer: true,
                   beforeLoad: recordLosses }, async (page) => {
    const status = () => page.evaluate(() => (document.getElementById("status").hidden ? ""
                                                : document.getElementById("status").textContent));
    await waitUntil(page, () => /Building the picture's program: \d+ s/.test(document.getElementById("status").textContent) &&
                                !document.getElementById("status").hidden, "saying that the program builds", WORDS_SECONDS);
    const first = await status();
    await new Promise((resolve) => setTimeout(resolve, 2500));
    const later = await status();
    const seconds = (text) => Number((/(\d+) s/.exec(text) || [])[1]);
    check(!later || later !== first && (seconds(later) > seconds(first) || !/Building/.test(later)),
          `the words stood still while the page worked: '${first}', then '${later}'`);
    await waitForState(page, ["done", "failed"], FALLBACK_SECONDS);
    const seen = () => page.evaluate(() => [window.hollow.state, window.lossesSeen, window.retriesSeen]);
    const [state, losses, retries] = await seen();
    check(losses <= 2 && retries <= 1, `the page lost its context ${losses} times and tried again ${retries} times; ` +
                                       "expected at most twice and once");
    if (state === "failed") {
      const said = await messageShown(page);
      check(said.includes("renderer gave up") && /SwiftShader/.test(said) && said.includes("hardware acceleration"),
            `the page gave up saying '${said}'; expected the renderer named and what to do`);
    }
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const after = await seen();
    check(after.join() === [state, losses, retries].join(), `after its final state the page went on: ${after.join(", ")}`);
    console.log(`on ${await page.evaluate(() => window.hollow.renderer)} the page ended ${state} after ${losses} ` +
                `lost contexts and ${retries} tries again`);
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
// one tile, every submission within the budget, and reaches all 64 in at
// most 8 submissions (1, 2, 4, 8, 16, 32 and the last 1 are 7; one more if
// the first, which builds the program's machine code, is slow).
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
    const over = submissions.filter((s) => (s.gpuMs === null ? s.fenceMs : s.gpuMs) > BATCH_BUDGET_MS);
    check(over.length === 0, `cheap tiles took submissions over the budget: ${describeSubmissions(submissions)}`);
    console.log(`submissions: ${describeSubmissions(submissions)}`);
  });
}

// A renderer slow on chosen submissions: the fences made nth (1 first) for
// n in fences (of a browser without a GPU timer) hold for ms, and the page
// must follow the rule with what it saw (the page starts its clock just after
// the fence is made, so it may see a little less than the hold, but always
// more than the threshold the hold was chosen to pass). tiles, where given,
// are the batches worked by hand from the holds, all others being fast (a
// few frames); paces, the paces the submissions must go at.
const SLOW_MS = 400;  // over the budget, under half the limit
const SLOW_RENDERERS = {
  // Over the budget at 16 tiles: the rest go in rows, at the limit's pace,
  // and 400 ms is under half of it, so the batch doubles; the next 400 ms,
  // no more time for twice the tiles, shows threads to spare.
  over_budget: { fences: [5, 6], ms: SLOW_MS, tiles: [1, 2, 4, 8, 16, 32, 1],
                 paces: ["budget", "budget", "budget", "budget", "budget", "limit", "limit"] },
  // Over three quarters of the limit: halved, twice, to one tile.
  over_limit: { fences: [2, 3], ms: 1700, starts: [1, 2, 1] },
  // One tile over the budget, then two in the same time: threads to spare,
  // so four times two, but no more than a row of 8; the fast 8 after the
  // slow 2 grow four times too, which is past a row, so twice; then
  // doubling to the end.
  spare_threads: { fences: [1, 2], ms: 600, tiles: [1, 2, 8, 16, 32, 5] },
};

async function slowRenderer(workDir, name) {
  const wanted = SLOW_RENDERERS[name];
  check(wanted, `no slow renderer '${name}'; there are ${Object.keys(SLOW_RENDERERS).join(", ")}`);
  const beforeLoad = async (page) => {
    await hideTimer(page);
    await slowFences(page, wanted.fences, wanted.ms);
  };
  await withPage({ workDir, url: pageUrl(environment("HOLLOW_CHEAP_PAGE")), viewport: { width: 160, height: 90 },
                   beforeLoad }, async (page) => {
    await waitForState(page, ["done"], WAIT_SECONDS);
    const submissions = await pageSubmissions(page);
    const seen = describeSubmissions(submissions);
    const paces = checkBatches(submissions);
    checkWithinLimit(submissions);
    for (const n of wanted.fences)
      check(submissions[n - 1] && submissions[n - 1].fenceMs > wanted.ms * 0.9,
            `submission ${n}, held for ${wanted.ms} ms, is reported shorter: ${seen}`);
    const counts = submissions.map((s) => s.tiles.length);
    if (wanted.tiles) check(counts.join() === wanted.tiles.join(), `the batches were ${seen}; expected ${wanted.tiles.join(", ")}`);
    if (wanted.starts) check(counts.slice(0, wanted.starts.length).join() === wanted.starts.join(),
                             `the batches were ${seen}; expected them to begin ${wanted.starts.join(", ")}`);
    if (wanted.paces) check(paces.join() === wanted.paces.join(), `the paces were ${paces.join(", ")}; expected ${wanted.paces.join(", ")}`);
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
        checkBatches(await pageSubmissions(page), { forced: good[1] });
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
  no_webgl: { webgl: false, title: "offers no WebGL2", text: "WebGL may be turned off" },
  compile_error: { page: "HOLLOW_BROKEN_COMPILE_PAGE", title: "program does not compile", log: "ERROR: 0:7" },
  link_error: { page: "HOLLOW_BROKEN_LINK_PAGE", title: "program does not link", log: "unwritten" },
  beyond_limit: { viewport: { width: 16500, height: 90 }, title: "too large", text: "16500x90 device pixels" },
  bad_tiles: { fragment: "#tiles=0", title: "cannot draw", text: "#tiles=0 must be a whole number" },
};

async function failure(workDir, name) {
  const wanted = FAILURES[name];
  check(wanted, `no failure case '${name}'; there are ${Object.keys(FAILURES).join(", ")}`);
  const url = pageUrl(wanted.page && environment(wanted.page), wanted.fragment);
  await withPage({ workDir, url, webgl: wanted.webgl !== false, viewport: wanted.viewport || { width: 160, height: 90 } },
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

const CASES = { picture, requests, tiles, save, resize, resize_while_building: resizeWhileBuilding, context_lost: contextLost, context_lost_twice: contextLostTwice,
                fallback_renderer: fallbackRenderer, controls, failure,
                fast_renderer: fastRenderer, slow_renderer: slowRenderer, address };

runCase("page_test", CASES, {
  seconds: (name) => (name === "fallback_renderer" ? FALLBACK_SECONDS + 60 : CASE_SECONDS),
  end: () => Promise.allSettled([...browsers].map((browser) => browser.close())),
});
