// The README's picture of the page: build/web/hollow.html in headless
// chromium, finished, with its controls showing, saved as a PNG.
//
//   node screenshot.js --size WxH --output FILE
// environment: HOLLOW_PAGE, HOLLOW_WEB_TEST_TMP
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { startBrowser } = require("../harness/browser");
const { parseSize } = require("../harness/pictures");

const PICTURE_SECONDS = 900;  // a deadline for a large picture on a CPU driver

function usageError(message) {
  process.stderr.write(`screenshot: ${message}\nusage: node screenshot.js --size WxH --output FILE\n`);
  process.exit(2);
}

async function main() {
  const args = process.argv.slice(2);
  const option = (name) => {
    const at = args.indexOf(name);
    if (at < 0 || at + 1 === args.length) usageError(`${name} is needed`);
    return args[at + 1];
  };
  const viewport = parseSize(option("--size"));
  if (!viewport) usageError(`--size must be WIDTHxHEIGHT with two positive whole numbers, not '${option("--size")}'`);
  const output = option("--output");
  const browser = await startBrowser({ workDir: process.env.HOLLOW_WEB_TEST_TMP, viewport });
  try {
    const page = await browser.newPage();
    // All tiles in one submission: the same pixels, the fastest way on a CPU renderer.
    await page.goto(pathToFileURL(process.env.HOLLOW_PAGE).href + "#tiles=64");
    await page.waitForFunction(() => ["done", "failed"].includes(window.hollow.state),
                               { timeout: PICTURE_SECONDS * 1000, polling: 100 });
    if (await page.evaluate(() => window.hollow.state) !== "done") throw new Error("the page did not draw the picture");
    await page.mouse.move(viewport.width / 2, viewport.height / 2);  // the controls show
    await page.waitForFunction(() => getComputedStyle(document.getElementById("controls")).opacity === "1");
    const partial = `${output}.partial`;
    await page.screenshot({ path: partial, type: "png" });
    fs.renameSync(partial, output);
    process.stderr.write(`screenshot: wrote ${path.resolve(output)}\n`);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  process.stderr.write(`screenshot: ${error.message}\n`);
  process.exit(1);
});
