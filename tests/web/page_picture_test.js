// scripts/page-picture, the README's way to save the page's picture from a
// script, run as a user runs it:
//
//   node page_picture_test.js CASE
//
// environment: HOLLOW_PYTHON3, HOLLOW_PAGE_PICTURE (the script),
// HOLLOW_CHROMIUM, HOLLOW_PAGE, HOLLOW_BROKEN_COMPILE_PAGE, HOLLOW_STILL,
// HOLLOW_WEB_TEST_TMP.
//
// Cases:
//   picture      the saved file is hollow-still's picture at the size asked
//                for, pixel for pixel, at the path asked for, and nothing
//                else is left beside it
//   failed_page  a page that cannot draw: exit 1 with the page's own words,
//                and no file
//   usage        --help answers at once and starts no browser; a wrong size,
//                an unknown option and a missing page are refused with exit
//                2 before a browser starts, and nothing is written
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { check, environment, runCase } = require("./cases");
const { readPng, stillPicture, difference } = require("../harness/pictures");

const CASE_SECONDS = 300;

// The script with ARGUMENTS in workDir; its exit status and what it said.
function pagePicture(workDir, args, extraEnvironment = {}) {
  const run = spawnSync(environment("HOLLOW_PYTHON3"), [environment("HOLLOW_PAGE_PICTURE"), ...args], {
    cwd: workDir, encoding: "utf8", timeout: CASE_SECONDS * 1000,
    env: { ...process.env, ...extraEnvironment },
  });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// A stand-in browser that only leaves a mark that it was started.
function markingBrowser(workDir) {
  const browser = path.join(workDir, "browser");
  fs.writeFileSync(browser, `#!/bin/sh\ntouch '${path.join(workDir, "browser-started")}'\nexit 1\n`, { mode: 0o755 });
  return { HOLLOW_CHROMIUM: browser };
}

const cases = {
  async picture(workDir) {
    fs.mkdirSync(path.join(workDir, "out"));
    const run = pagePicture(workDir, ["--size", "48x27", "--output", "out/page.png",
                                      "--page", environment("HOLLOW_PAGE")]);
    check(run.status === 0, `exit ${run.status}: ${run.err}`);
    check(run.err.includes(`page-picture: wrote ${path.join(workDir, "out", "page.png")}`),
          `it did not say where it wrote: ${run.err}`);
    const saved = readPng(path.join(workDir, "out", "page.png"));
    const why = difference(saved, stillPicture(environment("HOLLOW_STILL"), 48, 27, workDir), "the saved picture");
    check(!why, why);
    check(fs.readdirSync(path.join(workDir, "out")).join(" ") === "page.png",
          `beside the picture: ${fs.readdirSync(path.join(workDir, "out")).join(" ")}`);
  },

  async failed_page(workDir) {
    const run = pagePicture(workDir, ["--size", "32x18", "--output", "page.png",
                                      "--page", environment("HOLLOW_BROKEN_COMPILE_PAGE")]);
    check(run.status === 1, `exit ${run.status}, expected 1: ${run.err}`);
    check(/page-picture: the page did not draw the picture: .*compile/i.test(run.err),
          `it did not give the page's words: ${run.err}`);
    check(!fs.existsSync(path.join(workDir, "page.png")), "a picture was written");
  },

  async usage(workDir) {
    const browser = markingBrowser(workDir);
    const help = pagePicture(workDir, ["--help"], browser);
    check(help.status === 0 && help.out.startsWith("Usage: python3 scripts/page-picture"),
          `--help: exit ${help.status}, said: ${help.out}${help.err}`);
    const refusals = [
      [["--size", "48x0"], "--size must be WIDTHxHEIGHT"],
      [["--colour", "red"], "no option '--colour'"],
      [["--output"], "--output needs a value"],
      [["--page", path.join(workDir, "no-such-page.html")], "no page at"],
      [["--output", path.join(workDir, "no-such-folder", "page.png")], "cannot write into"],
    ];
    for (const [args, said] of refusals) {
      const run = pagePicture(workDir, ["--page", environment("HOLLOW_PAGE"), ...args], browser);
      check(run.status === 2, `${args.join(" ")}: exit ${run.status}, expected 2: ${run.err}`);
      check(run.err.includes(said) && run.err.includes("(try --help)"), `${args.join(" ")} said: ${run.err}`);
    }
    check(!fs.existsSync(path.join(workDir, "browser-started")), "a browser was started");
    const left = fs.readdirSync(workDir).filter((name) => name !== "browser");
    check(left.join(" ") === "", `left behind: ${left.join(" ")}`);
  },
};

runCase("page_picture_test.js", cases, { seconds: CASE_SECONDS + 30, end: async () => {} });
