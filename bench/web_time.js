// The page's time to picture against hollow-still's, whole process: from
// starting the browser to the picture shown, and from starting hollow-still
// to its exit. Runs alternate, so that a change in the machine's load falls
// on both. The page's own report gives its submissions: how many, and the
// longest. Run through bench/web_time.sh, which builds first.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { pathToFileURL } = require("node:url");
const os = require("node:os");
const { startBrowser, ENGINES } = require("../tests/harness/browser");
const { parseSize, readPng, pageTexture, difference } = require("../tests/harness/pictures");

const PICTURE_SECONDS = 900;  // a deadline, not a measurement: the slowest form at 1920x1080 on one core

// The page's forms: its default, batches sized by their time, and
// everything in one submission.
const FORMS = [
  { name: "page, batches by time", fragment: "" },
  { name: "page, 64 tiles in one submission (#tiles=64)", fragment: "#tiles=64" },
];

function usageError(message) {
  process.stderr.write(`bench/web_time.sh: ${message}\n` +
                       "Usage: bash bench/web_time.sh [--size WxH] [--runs N] [--browser NAME]   (try --help)\n");
  process.exit(2);
}

function parseArguments(args) {
  const options = { width: 480, height: 270, runs: 3, browser: "chromium" };
  for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (!["--size", "--runs", "--browser"].includes(arg)) usageError(`unknown argument '${arg}'`);
    if (i + 1 === args.length) usageError(`${arg} needs a value`);
    const value = args[++i];
    if (arg === "--browser") {
      // webkit's window is not the size asked for, so its time is not of the same picture.
      if (!ENGINES.includes(value) || value === "webkit") usageError(`--browser must be chromium or firefox, not '${value}'`);
      options.browser = value;
    } else if (arg === "--size") {
      const size = parseSize(value);
      if (!size) usageError(`--size must be WIDTHxHEIGHT with two positive whole numbers, such as 480x270, not '${value}'`);
      Object.assign(options, size);
    } else {
      if (!/^[1-9][0-9]*$/.test(value)) usageError(`--runs must be a positive whole number, not '${value}'`);
      options.runs = Number(value);
    }
  }
  return options;
}

function environment(name) {
  const value = process.env[name];
  if (!value) usageError(`${name} is not set; run bench/web_time.sh`);
  return value;
}

function seconds(start) {
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function timeStill(still, options, file) {
  const start = process.hrtime.bigint();
  const run = spawnSync(still, ["--size", `${options.width}x${options.height}`, "--output", file],
                        { stdio: ["ignore", "ignore", "pipe"] });
  const elapsed = seconds(start);
  if (run.status !== 0) throw new Error(`hollow-still failed: ${run.stderr}`);
  return elapsed;
}

// Browser start to the picture shown, and to the first tiles' submission
// (browser, page, GL context and program build before any pixel): the page's
// own clock marks the moments, on the same epoch as this process's.
async function timePage(pageFile, options, workDir, form) {
  const startEpoch = performance.timeOrigin + performance.now();
  const browser = await startBrowser({ engine: options.browser, workDir,
                                       viewport: { width: options.width, height: options.height } });
  try {
    const tab = await browser.newPage();
    await tab.evaluateOnNewDocument(() => {
      window.epochs = {};
      new MutationObserver(() => {
        const now = performance.timeOrigin + performance.now();
        if (document.getElementById("progress")?.value > 0) window.epochs.firstTiles ??= now;
        if (document.documentElement.dataset.state === "done") window.epochs.done ??= now;
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-state", "value"] });
    });
    await tab.goto(pathToFileURL(pageFile).href + form.fragment);
    await tab.waitForFunction(() => window.epochs.done || window.hollow.state === "failed",
                              { timeout: PICTURE_SECONDS * 1000, polling: 100 });
    const { epochs, submissions } = await tab.evaluate(() => ({ epochs: window.epochs,
                                                                 submissions: window.hollow.submissions }));
    if (!epochs.done) throw new Error(`the page failed: ${await tab.evaluate(() => document.getElementById("message").innerText)}`);
    const longest = Math.max(...submissions.map((s) => Math.max(s.fenceMs, s.gpuMs === null ? 0 : s.gpuMs)));
    return { seconds: (epochs.done - startEpoch) / 1000, start: (epochs.firstTiles - startEpoch) / 1000,
             submissions: submissions.length, longest: longest / 1000, picture: await pageTexture(tab),
             batches: submissions.map((s) => s.tiles.length).join(" ") };
  } finally {
    await browser.close();
  }
}

// The median of times and their range, as text in unit.
function summary(times, unit = " s") {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const range = sorted.length > 1 ? ` (${sorted[0].toFixed(2)} to ${sorted[sorted.length - 1].toFixed(2)}, ${sorted.length} runs)` : "";
  return { median, text: `${median.toFixed(2)}${unit}${range}` };
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const still = environment("HOLLOW_STILL");
  const page = environment("HOLLOW_PAGE");
  const workDir = fs.mkdtempSync(path.join(environment("HOLLOW_BENCH_TMP"), "web-time-"));
  const stillFile = path.join(workDir, "still.png");
  const stillTimes = [];
  const pageTimes = FORMS.map(() => []);
  const startTimes = FORMS.map(() => []);
  const submissionCounts = FORMS.map(() => []);
  const longest = FORMS.map(() => 0);
  const same = FORMS.map(() => true);
  const loads = [];
  try {
    for (let run = 1; run <= options.runs; ++run) {
      loads.push(os.loadavg()[0]);
      process.stderr.write(`web_time: run ${run} of ${options.runs} (load ${loads[loads.length - 1].toFixed(1)}): hollow-still`);
      stillTimes.push(timeStill(still, options, stillFile));
      const expected = readPng(stillFile);
      for (const [i, form] of FORMS.entries()) {
        process.stderr.write(`, ${form.name}`);
        const result = await timePage(page, options, workDir, form);
        pageTimes[i].push(result.seconds);
        startTimes[i].push(result.start);
        submissionCounts[i].push(result.submissions);
        longest[i] = Math.max(longest[i], result.longest);
        process.stderr.write(` (${result.seconds.toFixed(2)} s; batches ${result.batches})`);
        if (difference(result.picture, expected, "")) same[i] = false;
      }
      process.stderr.write("\n");
    }
    loads.push(os.loadavg()[0]);
  } finally {
    fs.rmSync(workDir, { recursive: true, force: true });
  }
  const stillSummary = summary(stillTimes);
  const size = `${options.width}x${options.height}`;
  // Each form against everything in one submission, run by run: the two ran
  // a moment apart, so a change in the load falls on both.
  const whole = FORMS.length - 1;
  const ratios = (times) => summary(times.map((t, run) => t / pageTimes[whole][run]), "x").text;
  const loadRange = `load ${Math.min(...loads).toFixed(1)} to ${Math.max(...loads).toFixed(1)}`;
  const lines = [
    `| ${size} in ${options.browser}, whole process, ${loadRange} | Time | Against hollow-still | ` +
      "Against `#tiles=64`, run by run | Of it, before the first tile | Submissions | Longest submission | Same pixels |",
    "|---|---|---|---|---|---|---|---|",
    `| hollow-still | ${stillSummary.text} | 1.00x | ${ratios(stillTimes)} | | | | |`,
    ...FORMS.map((form, i) => {
      const s = summary(pageTimes[i]);
      const fewest = Math.min(...submissionCounts[i]);
      const most = Math.max(...submissionCounts[i]);
      const counts = fewest === most ? `${fewest}` : `${fewest} to ${most}`;
      return `| ${form.name} | ${s.text} | ${(s.median / stillSummary.median).toFixed(2)}x | ${ratios(pageTimes[i])} | ` +
             `${summary(startTimes[i]).text} | ${counts} | ${longest[i].toFixed(2)} s | ${same[i] ? "yes" : "no"} |`;
    }),
  ];
  process.stdout.write(lines.join("\n") + "\n");
}

main().catch((error) => {
  const cause = error.cause ? ` (${error.cause.message || error.cause})` : "";
  process.stderr.write(`\nweb_time: ${error.message}${cause}\n`);
  process.exit(1);
});
