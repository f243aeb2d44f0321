// What the web tests' scripts share: `node SCRIPT CASE [ARGUMENTS]` runs one
// case of a table in a scratch folder of its own, kept when the case fails.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

// A check that did not hold: reported by its message alone.
class Failure extends Error {}

function check(condition, message) {
  if (!condition) throw new Failure(message);
}

function environment(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the web tests through ctest`);
  return value;
}

// Runs the case named on the command line with its work folder and
// arguments; exit code 0 passed, 1 failed, 2 no such case. After
// deadline.seconds (a number, or a function of the case's name),
// deadline.end() runs and the case fails.
async function runCase(script, cases, deadline) {
  const [name, ...args] = process.argv.slice(2);
  const run = cases[name];
  if (!run) {
    console.error(`${script}: unknown case '${name || ""}'; the cases are ${Object.keys(cases).join(", ")}`);
    process.exit(2);
  }
  const scratch = environment("HOLLOW_WEB_TEST_TMP");
  fs.mkdirSync(scratch, { recursive: true });
  const workDir = fs.mkdtempSync(path.join(scratch, `${name}-`));
  const seconds = deadline && (typeof deadline.seconds === "function" ? deadline.seconds(name) : deadline.seconds);
  const timer = deadline && setTimeout(async () => {
    console.error(`FAIL: the case did not end within ${seconds} s`);
    await deadline.end();
    process.exit(1);
  }, seconds * 1000);
  try {
    await run(workDir, ...args);
    fs.rmSync(workDir, { recursive: true, force: true });
    console.log(`${script} ${[name, ...args].join(" ")}: passed`);
  } catch (error) {
    console.error(`FAIL: ${error instanceof Failure ? error.message : error.stack}`);
    console.error(`(its files are kept in ${workDir})`);
    process.exitCode = 1;
  } finally {
    clearTimeout(timer);
  }
}

module.exports = { Failure, check, environment, runCase };
