// The system's chromium, started headless with its WebGL2 drawn through ANGLE
// onto Mesa, for one test or one measurement, and ended with it.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

// ANGLE over EGL reaches the system's GL driver (llvmpipe here); without
// these the browser falls back to its own CPU renderer, far too slow for the
// picture. The rest keep a test browser from talking to the network.
const BROWSER_FLAGS = [
  "--use-gl=angle",
  "--use-angle=gl-egl",
  "--ignore-gpu-blocklist",
  "--enable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
];
const BROWSER_NAMES = ["chromium", "chromium-browser"];

// HOLLOW_CHROMIUM if set, else the first chromium on PATH.
function chromiumPath() {
  const chosen = process.env.HOLLOW_CHROMIUM;
  if (chosen) {
    if (!isExecutable(chosen)) throw new Error(`HOLLOW_CHROMIUM is '${chosen}', which is not an executable file`);
    return chosen;
  }
  for (const dir of (process.env.PATH || "").split(path.delimiter).filter(Boolean))
    for (const name of BROWSER_NAMES) {
      const candidate = path.join(dir, name);
      if (isExecutable(candidate)) return candidate;
    }
  throw new Error("no chromium on PATH: install Debian's chromium (apt-get install chromium) " +
                  "or set HOLLOW_CHROMIUM to the browser's executable");
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// A browser with a fresh profile inside workDir and a window of viewport
// (CSS pixels and device-pixel ratio). close() ends it and removes the profile.
async function startBrowser({ workDir, viewport, extraFlags = [] }) {
  fs.mkdirSync(workDir, { recursive: true });
  const profile = fs.mkdtempSync(path.join(workDir, "profile-"));
  // Chromium's sandbox refuses to run as root; elsewhere it stays on.
  const sandbox = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  // An emulated ratio alone changes devicePixelRatio but leaves the device
  // pixels of element boxes at the screen's own ratio: set both.
  const ratio = viewport && viewport.deviceScaleFactor;
  const scale = ratio && ratio !== 1 ? [`--force-device-scale-factor=${ratio}`] : [];
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: chromiumPath(),
      headless: true,
      userDataDir: profile,
      args: [...BROWSER_FLAGS, ...sandbox, ...scale, ...extraFlags],
      defaultViewport: viewport,
    });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    browser,
    async close() {
      try {
        await browser.close();
      } finally {
        fs.rmSync(profile, { recursive: true, force: true });
      }
    },
  };
}

module.exports = { startBrowser };
