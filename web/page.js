// The page around the picture: a canvas over the whole window at device
// pixels, the picture drawn into it once for each size, a progress bar, the
// controls, and every failure shown in words.
//
// Takes from hollowModules: build.programText, picture.TILE_COUNT,
// picture.PictureError, picture.PictureRenderer, picture.rendererName, and
// batches (which tiles a submission draws). Gives window.hollow, for scripts
// that drive the page.

const { programText } = hollowModules.build;
const { TILE_COUNT, PictureError, PictureRenderer, rendererName } = hollowModules.picture;
const { BATCH_BUDGET_MS, SUBMISSION_LIMIT_MS, tilesAsked, submissionMs, TilePlan } = hollowModules.batches;

const RESIZE_SETTLE_MS = 250;   // a resize draws again once the size has held this long
const CURSOR_IDLE_MS = 2000;    // the cursor and the controls hide after this long without movement
const DOWNLOAD_KEEP_MS = 60000; // how long a saved picture's blob URL outlives its download's start
const STATUS_EVERY_MS = 1000;   // how often the words under the bar say the time passed

const canvas = document.getElementById("picture");
const progress = document.getElementById("progress");
const fullScreenButton = document.getElementById("full-screen");
const saveButton = document.getElementById("save");
const message = document.getElementById("message");
const status = document.getElementById("status");

// What the page is doing, also on <html data-state> for style and tests:
// "starting", "building" (the programs), "drawing", "done", "failed" or
// "lost".
let state = "starting";
let gl = null;
let renderer = null;
let wanted = null;    // the canvas's size in device pixels, as last observed
let drawn = null;     // the size of the picture drawn or being drawn
let drawing = 0;      // the current drawing's number; a new one ends the old
let picturesDrawn = 0;
let submissions = [];  // the current drawing's finished submissions, in order
let resizeTimer = 0;
let renderedBy = "";  // the renderer's name, read while the context is there
let building = false; // the programs are new and no submission has finished: the driver may still be building
let retrying = false; // this drawing is the one more try after a context lost before the picture was finished
let started = 0;      // when the current drawing began (performance.now())
let buildStarted = 0; // when the programs' build began, which a resize does not restart
let gaveUp = false;   // the renderer gave up: nothing more is drawn

function setState(next) {
  state = next;
  document.documentElement.dataset.state = next;
  progress.hidden = next !== "drawing";
  saveButton.disabled = next !== "done";
  showStatus();
}

// The words under the bar while the page works, with the time passed: many
// drivers build a program's machine code only when it first draws, so the
// build is said to last until the first submission has finished.
function showStatus() {
  const since = (time) => Math.floor((performance.now() - time) / 1000);
  const seconds = since(started);
  let words = "";
  if (state === "building" || (state === "drawing" && building))
    words = `Building the picture's program: ${since(buildStarted)} s`;
  else if (state === "drawing")
    words = `Drawing the picture: ${progress.value} of ${TILE_COUNT} tiles given to the renderer, ${seconds} s`;
  status.textContent = words;
  status.hidden = !words;
}

function showMessage(title, detail, log = "") {
  message.querySelector("h1").textContent = title;
  message.querySelector("p").textContent = detail;
  const pre = message.querySelector("pre");
  pre.textContent = log;
  pre.hidden = !log;
  message.hidden = false;
}

function fail(error) {
  ++drawing;
  setState("failed");
  if (error instanceof PictureError) showMessage(error.title, error.detail, error.log);
  else showMessage("The picture could not be drawn.", String(error && error.message || error));
}

// Draws the picture at width x height in the host's tiles: the programs
// built first where this context has none yet (polled once a frame, so the
// page goes on saying what it does), then the tiles the batch rule gives,
// the next submitted once the one before is done, so that the page stays
// responsive and the bar shows what the GPU has been given. Each finished
// submission is listed in submissions.
function drawPicture(width, height) {
  const number = ++drawing;
  drawn = { width, height };
  submissions = [];
  message.hidden = true;
  progress.value = 0;
  started = performance.now();
  let plan;
  try {
    plan = new TilePlan({ forced: tilesAsked(location.hash), careful: retrying });
  } catch (error) {
    return fail(error);
  }
  if (renderer && renderer.program) return drawTiles(number, plan, width, height);
  setState("building");
  const build = () => {
    if (number !== drawing) return;
    if (renderer.built) {
      try {
        renderer.finishBuild();
      } catch (error) {
        renderer = null;
        return fail(error);
      }
      return drawTiles(number, plan, width, height);
    }
    requestAnimationFrame(build);
  };
  // A build under way (the window resized while it went on) goes on.
  if (renderer) return requestAnimationFrame(build);
  // Two frames, so that the words are on the screen before a browser
  // without KHR_parallel_shader_compile waits for the build.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (number !== drawing) return;
    buildStarted = performance.now();
    renderer = new PictureRenderer(gl, programText);
    building = true;
    build();
  }));
}

function drawTiles(number, plan, width, height) {
  try {
    renderer.allocate(width, height);
  } catch (error) {
    return fail(error);
  }
  canvas.width = width;
  canvas.height = height;
  if (gl.drawingBufferWidth !== width || gl.drawingBufferHeight !== height)
    return fail(new PictureError("The window is too large for this browser's WebGL2.",
                                 `It is ${width}x${height} device pixels; the browser gave a canvas of only ` +
                                 `${gl.drawingBufferWidth}x${gl.drawingBufferHeight}. Make the window smaller or zoom in.`));
  setState("drawing");
  let pending = null;
  const frame = () => {
    if (number !== drawing) {
      if (pending) pending.release();
      return;
    }
    if (pending) {
      const done = pending.result();
      if (!done) return requestAnimationFrame(frame);
      pending = null;
      building = false;
      submissions.push(done);
      plan.timed(done.tiles.length, submissionMs(done));
    }
    if (plan.finished) {
      renderer.showPicture();
      ++picturesDrawn;
      retrying = false;
      return setState("done");
    }
    pending = renderer.drawTiles(plan.take());
    progress.value = TILE_COUNT - plan.left;
    showStatus();
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// The first size draws at once; a new one once the window has held it for a
// moment, the old size's tiles going on until then.
function sizeObserved(width, height) {
  wanted = { width, height };
  clearTimeout(resizeTimer);
  if (state === "lost" || gaveUp || width === 0 || height === 0) return;
  const same = drawn && drawn.width === width && drawn.height === height;
  if (same && state !== "failed") return;
  if (!drawn) return drawPicture(width, height);
  resizeTimer = setTimeout(() => drawPicture(width, height), RESIZE_SETTLE_MS);
}

function observeSize() {
  const observer = new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (box) return sizeObserved(box.inlineSize, box.blockSize);
    sizeObserved(Math.round(entry.contentRect.width * devicePixelRatio),
                 Math.round(entry.contentRect.height * devicePixelRatio));
  });
  try {
    observer.observe(canvas, { box: "device-pixel-content-box" });
  } catch {  // a browser without device-pixel boxes: CSS size times the ratio
    observer.observe(canvas);
  }
}

// The picture as a PNG at the canvas's pixels, rows top first, opaque.
async function savePicture() {
  if (state !== "done") return;
  const { width, height } = renderer;
  const pixels = renderer.readPixels();
  const image = new ImageData(width, height);
  const rowBytes = width * 4;
  for (let y = 0; y < height; ++y)
    image.data.set(pixels.subarray((height - 1 - y) * rowBytes, (height - y) * rowBytes), y * rowBytes);
  for (let i = 3; i < image.data.length; i += 4) image.data[i] = 255;
  const flat = document.createElement("canvas");
  flat.width = width;
  flat.height = height;
  flat.getContext("2d").putImageData(image, 0, 0);
  const blob = await new Promise((resolve) => flat.toBlob(resolve, "image/png"));
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = `hollow-${width}x${height}.png`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), DOWNLOAD_KEEP_MS);
}

// Escape leaves full screen by the browser's own handling. A refusal (no
// user gesture, a frame that forbids it) leaves the page as it was, as
// browsers do.
function toggleFullScreen() {
  if (document.fullscreenElement) return document.exitFullscreen();
  document.documentElement.requestFullscreen().catch((error) => console.warn(`hollow: no full screen: ${error.message}`));
}

function onKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
  const key = event.key.toLowerCase();
  if (key === "f") toggleFullScreen();
  else if (key === "s") savePicture();
  else return;
  event.preventDefault();
}

// The cursor and the controls hide after a moment without movement.
let idleTimer = 0;
function wake() {
  document.body.classList.remove("idle");
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => document.body.classList.add("idle"), CURSOR_IDLE_MS);
}

// A context lost before the picture is finished is tried once more, in
// smaller submissions; lost again, the page gives up and says so, and does
// not ask for the context back. A finished picture lost is drawn again.
function onContextLost(event) {
  ++drawing;
  clearTimeout(resizeTimer);
  renderer = null;
  building = false;
  const unfinished = state !== "done";
  if (unfinished && retrying) return giveUp();
  event.preventDefault();  // asks the browser to give the context back
  retrying = unfinished;
  setState("lost");
  if (unfinished)
    showMessage("The graphics context was lost before the picture was finished.",
                "The browser or its graphics driver took WebGL away from the page; when it comes back, the page " +
                "tries once more, in smaller submissions. " + whatToDo());
  else
    showMessage("The graphics context was lost.",
                "The browser or its graphics driver took WebGL away from the page; the picture is drawn again when it comes back.");
}

function giveUp() {
  gaveUp = true;
  setState("failed");
  const named = renderedBy ? `The browser names its renderer "${renderedBy}".` : "The browser does not name its renderer.";
  showMessage("The browser's renderer gave up on the picture.",
              "Its graphics context was lost twice before the picture was finished, so the page stops trying. " +
              `${named} ${whatToDo()}`);
}

function whatToDo() {
  const size = wanted ? `${wanted.width}x${wanted.height}` : "WxH";
  return "To see the picture, turn on hardware acceleration in the browser's settings, open the page in " +
         `another browser, or draw it as a PNG with hollow-still (hollow-still --size ${size}).`;
}

function onContextRestored() {
  setState("starting");
  drawAgain();
}

// Draws anew at the current size at once: after a new #tiles=N, or a context
// given back.
function drawAgain() {
  drawn = null;
  if (wanted) sizeObserved(wanted.width, wanted.height);
}

// For scripts that drive the page: its state, the texture's bytes, and the
// current drawing's submissions, each { tiles, fenceMs, gpuMs } (the tiles
// it drew, by their index in the host's order, and how long it took by its
// fence and by the GPU's timer, gpuMs null without one), with the budget and
// the limit the batch rule keeps them to, and the renderer's name.
window.hollow = {
  get state() { return state; },
  get size() { return drawn && { ...drawn }; },
  get picturesDrawn() { return picturesDrawn; },
  get submissions() { return submissions.map((s) => ({ ...s })); },
  get renderer() { return renderedBy; },
  batchBudgetMs: BATCH_BUDGET_MS,
  submissionLimitMs: SUBMISSION_LIMIT_MS,
  readPixels() {
    const drawable = renderer && renderer.texture && (state === "drawing" || state === "done");
    return drawable ? renderer.readPixels() : null;
  },
};

function start() {
  progress.max = TILE_COUNT;
  setState("starting");
  fullScreenButton.hidden = !document.fullscreenEnabled;
  fullScreenButton.addEventListener("click", toggleFullScreen);
  saveButton.addEventListener("click", savePicture);
  addEventListener("keydown", onKey);
  addEventListener("pointermove", wake);
  addEventListener("pointerdown", wake);
  wake();
  gl = canvas.getContext("webgl2", {
    alpha: false, depth: false, stencil: false, antialias: false,
    premultipliedAlpha: false, preserveDrawingBuffer: false, powerPreference: "high-performance",
  });
  if (!gl)
    return fail(new PictureError("This browser cannot draw the picture: it offers no WebGL2.",
                                 "WebGL may be turned off in its settings, or its graphics driver blocked. " +
                                 "The page needs WebGL2 with a working GPU driver."));
  renderedBy = rendererName(gl);
  setInterval(showStatus, STATUS_EVERY_MS);
  canvas.addEventListener("webglcontextlost", onContextLost);
  canvas.addEventListener("webglcontextrestored", onContextRestored);
  addEventListener("hashchange", drawAgain);
  observeSize();
}

start();
