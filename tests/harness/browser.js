// The system's browsers, each on the system's GL driver, for one test or one
// measurement, and ended with it:
//
// - chromium: headless, its WebGL2 drawn through ANGLE onto Mesa, driven by
//   puppeteer-core over the DevTools protocol;
// - firefox: Debian's firefox-esr on a private X server (headless Firefox
//   offers no WebGL2), driven by puppeteer-core over WebDriver BiDi;
// - webkit: WebKitGTK's MiniBrowser on a private X server, driven through
//   WebKitWebDriver (W3C WebDriver over HTTP on the loopback) by
//   selenium-webdriver.
//
// startBrowser gives { engine, newPage(), close() }; a page offers what the
// tests and the benchmark use of puppeteer's Page (goto, evaluate,
// waitForFunction, screenshot, keyboard.press, click, focus, on), and
// webkit's the same for the calls WebDriver has.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const net = require("node:net");
const puppeteer = require("puppeteer-core");

// ANGLE over EGL reaches the system's GL driver (llvmpipe here); without
// these the browser falls back to its own CPU renderer, far too slow for the
// picture. The rest keep a test browser from talking to the network.
const CHROMIUM_FLAGS = [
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
// WebGL on whatever the browser finds by itself: for chromium its own CPU
// renderer (SwiftShader), the fallback of a machine without a usable GPU.
const CHROMIUM_FALLBACK_FLAGS = CHROMIUM_FLAGS.filter((flag) => !/^--(use-gl|use-angle|ignore-gpu-blocklist|enable-gpu)/.test(flag));
// Firefox's own requests turned off, and downloads saved without asking.
const FIREFOX_PREFS = {
  "app.update.enabled": false,
  "browser.shell.checkDefaultBrowser": false,
  "datareporting.policy.dataSubmissionEnabled": false,
  "network.captive-portal-service.enabled": false,
  "browser.safebrowsing.downloads.remote.enabled": false,
  "browser.download.folderList": 2,
  "browser.download.useDownloadDir": true,
  "browser.download.always_ask_before_handling_new_types": false,
  // The downloads panel would take the keyboard from the page.
  "browser.download.alwaysOpenPanel": false,
};
const WEBKIT_BROWSER = "MiniBrowser";
const XVFB_SCREEN = "1600x1200x24";  // larger than any window the tests open
const START_SECONDS = 60;             // a browser or X server that has not started by then will not

const ENGINES = {
  chromium: { names: ["chromium", "chromium-browser"], variable: "HOLLOW_CHROMIUM", package: "chromium" },
  firefox: { names: ["firefox-esr", "firefox"], variable: "HOLLOW_FIREFOX", package: "firefox-esr" },
  webkit: { names: ["WebKitWebDriver"], variable: "HOLLOW_WEBKIT_DRIVER", package: "webkit2gtk-driver" },
};

// The engine's executable: its variable if set, else the first of its names
// on PATH.
function executable(engine) {
  const { names, variable, package: debianPackage } = ENGINES[engine];
  const chosen = process.env[variable];
  if (chosen) {
    if (!isExecutable(chosen)) throw new Error(`${variable} is '${chosen}', which is not an executable file`);
    return chosen;
  }
  for (const dir of (process.env.PATH || "").split(path.delimiter).filter(Boolean))
    for (const name of names) {
      const candidate = path.join(dir, name);
      if (isExecutable(candidate)) return candidate;
    }
  throw new Error(`no ${names[0]} on PATH: install Debian's ${debianPackage} (apt-get install ${debianPackage}) ` +
                  `or set ${variable} to its executable`);
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// Ends a process started detached, with everything it started (its process
// group), and waits for it.
async function endGroup(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    return;
  }
  const timer = setTimeout(() => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }, 5000);
  await ended;
  clearTimeout(timer);
}

// A private X server that picks its own free display; close() ends it.
async function startXvfb() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", XVFB_SCREEN, "-nolisten", "tcp", "-noreset"],
                       { stdio: ["ignore", "ignore", "pipe", "pipe"], detached: true });
  let log = "";
  server.stderr.on("data", (data) => { log += data; });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    // A server that gave no display is ended before the failure is said.
    const fail = (error) => endGroup(server).then(() => reject(error));
    const timer = setTimeout(() => fail(new Error(`Xvfb gave no display within ${START_SECONDS} s: ${log}`)),
                             START_SECONDS * 1000);
    server.stdio[3].on("data", (data) => {
      text += data;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    server.once("error", (error) => fail(new Error(`cannot start Xvfb: ${error.message}`)));
    server.once("exit", () => fail(new Error(`Xvfb ended before it gave a display: ${log}`)));
  });
  return { display, close: () => endGroup(server) };
}

// A free port on the loopback, for the WebDriver server.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// WebDriver's page, with the calls of puppeteer's the tests make.
class WebDriverPage {
  constructor(driver, selenium) {
    this.driver = driver;
    this.selenium = selenium;
    // Keys go to the focused element (the page's body when none has the
    // focus), as WebDriver's element send keys delivers them.
    this.keyboard = { press: async (key) => (await this.driver.switchTo().activeElement()).sendKeys(WebDriverPage.key(selenium, key)) };
  }

  static key(selenium, key) {
    return { Enter: selenium.Key.ENTER, Tab: selenium.Key.TAB, Space: " " }[key] || key;
  }

  goto(url) {
    return this.driver.get(url);
  }

  // fn runs in the page with args, as puppeteer's evaluate; a promise it
  // gives is waited for.
  evaluate(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  async waitForFunction(fn, { timeout = 30000, polling = 100 } = {}, ...args) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`waiting failed: ${timeout} ms passed`);
      await new Promise((resolve) => setTimeout(resolve, polling));
    }
  }

  async screenshot() {
    return Buffer.from(await this.driver.takeScreenshot(), "base64");
  }

  async click(selector) {
    await this.driver.findElement(this.selenium.By.css(selector)).click();
  }

  async focus(selector) {
    await this.evaluate((s) => document.querySelector(s).focus(), selector);
  }

  // WebDriver tells of no requests and no page errors.
  on() {}
}

// Chromium or Firefox through puppeteer: a browser whose pages are
// puppeteer's.
async function startPuppeteer(engine, { profile, viewport, flags, webgl, downloads, fallbackRenderer, display }) {
  const launch = { executablePath: executable(engine), userDataDir: profile, defaultViewport: viewport };
  if (engine === "chromium") {
    // Chromium's sandbox refuses to run as root; elsewhere it stays on.
    const sandbox = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
    // An emulated ratio alone changes devicePixelRatio but leaves the device
    // pixels of element boxes at the screen's own ratio: set both.
    const ratio = viewport && viewport.deviceScaleFactor;
    const scale = ratio && ratio !== 1 ? [`--force-device-scale-factor=${ratio}`] : [];
    const base = fallbackRenderer ? CHROMIUM_FALLBACK_FLAGS : CHROMIUM_FLAGS;
    Object.assign(launch, { headless: true, args: [...base, ...sandbox, ...scale, ...(webgl ? [] : ["--disable-webgl"]), ...flags] });
  } else {
    const prefs = { ...FIREFOX_PREFS, "webgl.disabled": !webgl };
    if (downloads) prefs["browser.download.dir"] = downloads;
    Object.assign(launch, { browser: "firefox", headless: false, extraPrefsFirefox: prefs, args: flags,
                            env: { ...process.env, DISPLAY: display } });
  }
  const browser = await puppeteer.launch(launch);
  return {
    browser,
    async newPage() {
      const page = await browser.newPage();
      if (engine === "chromium" && downloads) {
        const session = await page.createCDPSession();
        await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
      }
      return page;
    },
    close: () => browser.close(),
  };
}

// WebKitGTK: WebKitWebDriver on a free loopback port, and one session of its
// MiniBrowser, whose window is asked for viewport's size (WebKitGTK gives
// a window near it, not exactly it).
async function startWebKit({ viewport, webgl, display }) {
  const selenium = require("selenium-webdriver");
  const port = await freePort();
  const server = spawn(executable("webkit"), [`--port=${port}`, "--host=local"],
                       { stdio: ["ignore", "ignore", "pipe"], detached: true, env: { ...process.env, DISPLAY: display } });
  let log = "";
  server.stderr.on("data", (data) => { log += data; });
  try {
    const args = ["--automation", ...(webgl ? [] : ["--enable-webgl=false"])];
    const deadline = Date.now() + START_SECONDS * 1000;
    let driver;
    for (;;) {
      try {
        driver = await new selenium.Builder().usingServer(`http://127.0.0.1:${port}`)
          .withCapabilities({ browserName: WEBKIT_BROWSER, "webkitgtk:browserOptions": { args } }).build();
        break;
      } catch (error) {
        if (server.exitCode !== null || Date.now() > deadline)
          throw new Error(`WebKitWebDriver gave no session: ${error.message} ${log}`);
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    }
    if (viewport) await driver.manage().window().setRect({ width: viewport.width, height: viewport.height });
    const page = new WebDriverPage(driver, selenium);
    return {
      browser: null,
      newPage: async () => page,
      async close() {
        try {
          await driver.quit();
        } finally {
          await endGroup(server);
        }
      },
    };
  } catch (error) {
    await endGroup(server);
    throw error;
  }
}

// A browser of engine with a fresh profile inside workDir and a window of
// viewport (CSS pixels and, for chromium, device-pixel ratio). webgl false
// turns its WebGL off; downloads is a folder its downloads go to, unasked
// (chromium and firefox); fallbackRenderer leaves chromium to find its own
// renderer. close() ends it, its X server and its profile.
async function startBrowser({ engine = "chromium", workDir, viewport, extraFlags = [], webgl = true, downloads,
                              fallbackRenderer = false }) {
  if (!ENGINES[engine]) throw new Error(`no browser engine '${engine}'; there are ${Object.keys(ENGINES).join(", ")}`);
  fs.mkdirSync(workDir, { recursive: true });
  const profile = fs.mkdtempSync(path.join(workDir, `${engine}-profile-`));
  const ends = [() => fs.rmSync(profile, { recursive: true, force: true })];
  // Every end is tried, the first failure said after the rest: a browser
  // that fails to close still leaves no X server or profile behind.
  const close = async () => {
    let failure = null;
    for (const end of ends.splice(0).reverse()) {
      try {
        await end();
      } catch (error) {
        failure = failure || error;
      }
    }
    if (failure) throw failure;
  };
  try {
    let display;
    if (engine !== "chromium") {
      const xvfb = await startXvfb();
      ends.push(xvfb.close);
      display = xvfb.display;
    }
    const options = { profile, viewport, flags: extraFlags, webgl, downloads, fallbackRenderer, display };
    const started = engine === "webkit" ? await startWebKit(options) : await startPuppeteer(engine, options);
    ends.push(started.close);
    return { engine, browser: started.browser, newPage: started.newPage, close };
  } catch (error) {
    await close();
    throw error;
  }
}

module.exports = { startBrowser, ENGINES: Object.keys(ENGINES) };
