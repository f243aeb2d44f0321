// The page around the picture: a canvas over the whole window at device
// pixels, the picture drawn into it once for each size, a progress bar, the
// controls, and every failure shown in words.
//
// Takes from hollowModules: build.programText, picture.TILE_COUNT,
// picture.PictureError, picture.PictureRenderer, and batches (the size of a
// submission). Gives window.hollow, for scripts that drive the page.

const { programText } = hollowModules.build;
const { TILE_COUNT, PictureError, PictureRenderer } = hollowModules.picture;
const { BATCH_BUDGET_MS, FIRST_BATCH, tilesAsked, submissionMs, nextBatch } = hollowModules.batches;

const RESIZE_SETTLE_MS = 250;   // a resize draws again once the size has held this long
const CURSOR_IDLE_MS = 2000;    // the cursor and the controls hide after this long without movement
const DOWNLOAD_KEEP_MS = 60000; // how long a saved picture's blob URL outlives its download's start

const canvas = document.getElementById("picture");
const progress = document.getElementById("progress");
const fullScreenButton = document.getElementById("full-screen");
const saveButton = document.getElementById("save");
const message = document.getElementById("message");

// What the page is doing, also on <html data-state> for style and tests:
// "starting", "drawing", "done", "failed" or "lost".
let state = "starting";
let gl = null;
let renderer = null;
let wanted = null;    // the canvas's size in device pixels, as last observed
let drawn = null;     // the size of the picture drawn or being drawn
let drawing = 0;      // the current drawing's number; a new one ends the old
let picturesDrawn = 0;
let submissions = [];  // the current drawing's finished submissions, in order
let resizeTimer = 0;

function setState(next) {
  state = next;
  document.documentElement.dataset.state = next;
  progress.hidden = next !== "drawing";
  saveButton.disabled = next !== "done";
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

// Draws the picture at width x height in the host's tiles, several a
// submission as the batch rule says, the next submitted once the one before
// is done, so that the page stays responsive, no submission is longer than
// its tiles and the bar shows what the GPU has been given. Each finished
// submission is listed in submissions.
function drawPicture(width, height) {
  const number = ++drawing;
  drawn = { width, height };
  submissions = [];
  message.hidden = true;
  progress.value = 0;
  setState("drawing");
  let forced;
  try {
    forced = tilesAsked(location.hash);
    renderer = renderer || new PictureRenderer(gl, programText);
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
  let next = 0;
  let batch = forced || FIRST_BATCH;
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
      submissions.push(done);
      batch = forced || nextBatch(done.count, submissionMs(done));
    }
    if (next === TILE_COUNT) {
      renderer.showPicture();
      ++picturesDrawn;
      return setState("done");
    }
    const count = Math.min(batch, TILE_COUNT - next);
    pending = renderer.drawTiles(next, count);
    next += count;
    progress.value = next;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// The first size draws at once; a new one once the window has held it for a
// moment, the old size's tiles going on until then.
function sizeObserved(width, height) {
  wanted = { width, height };
  clearTimeout(resizeTimer);
  if (state === "lost" || width === 0 || height === 0) return;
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

function onContextLost(event) {
  event.preventDefault();  // asks the browser to give the context back
  ++drawing;
  clearTimeout(resizeTimer);
  renderer = null;
  setState("lost");
  showMessage("The graphics context was lost.",
              "The browser or its graphics driver took WebGL away from the page; the picture is drawn again when it comes back.");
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
// current drawing's submissions, each { first, count, fenceMs, gpuMs } (the
// tiles it drew, and how long it took by its fence and by the GPU's timer,
// gpuMs null without one), with the budget the batch rule keeps them to.
window.hollow = {
  get state() { return state; },
  get size() { return drawn && { ...drawn }; },
  get picturesDrawn() { return picturesDrawn; },
  get submissions() { return submissions.map((s) => ({ ...s })); },
  batchBudgetMs: BATCH_BUDGET_MS,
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
  canvas.addEventListener("webglcontextlost", onContextLost);
  canvas.addEventListener("webglcontextrestored", onContextRestored);
  addEventListener("hashchange", drawAgain);
  observeSize();
}

start();
