// The page's scripts against eslint's recommended rules, and the built page
// against html-validate's recommended rules, both from the locked Node
// packages; the checks are shown to bite on a fault each.
//
//   node lint_test.js CASE
// environment: HOLLOW_SOURCE_DIR (the source tree), HOLLOW_PAGE (the built
// page), HOLLOW_WEB_TEST_TMP
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { ESLint } = require("eslint");
const { HtmlValidate } = require("html-validate");
const { check, environment, runCase } = require("./cases");

// The page's scripts and the Node scripts that test and time it.
const SCRIPT_PATTERNS = ["web/*.js", "tests/web/*.js", "tests/harness/*.js", "bench/*.js"];

function eslint() {
  const source = environment("HOLLOW_SOURCE_DIR");
  return new ESLint({ cwd: source, overrideConfigFile: path.join(source, "tests/web/eslint.config.js") });
}

function validator() {
  const config = path.join(environment("HOLLOW_SOURCE_DIR"), "tests/web/htmlvalidate.json");
  return new HtmlValidate(JSON.parse(fs.readFileSync(config, "utf8")));
}

function eslintProblems(results) {
  return results.flatMap((r) => r.messages.map((m) => `${r.filePath}:${m.line}:${m.column}: ${m.message} (${m.ruleId})`));
}

function htmlProblems(report) {
  return report.results.flatMap((r) => r.messages.map((m) => `${r.filePath}:${m.line}:${m.column}: ${m.message} (${m.ruleId})`));
}

const CASES = {
  async scripts() {
    const results = await eslint().lintFiles(SCRIPT_PATTERNS);
    check(results.some((r) => r.filePath.endsWith(path.join("web", "page.js"))), "eslint did not see web/page.js");
    const problems = eslintProblems(results);
    check(problems.length === 0, `eslint found:\n${problems.join("\n")}`);
  },

  async page() {
    const report = await validator().validateFile(environment("HOLLOW_PAGE"));
    const problems = htmlProblems(report);
    check(report.valid && problems.length === 0, `html-validate found:\n${problems.join("\n")}`);
  },

  // A page script that uses a name nothing defines.
  async catches_script() {
    const [result] = await eslint().lintText("hollowModules.page = { draw: () => drawTile(0) };\n",
                                             { filePath: path.join(environment("HOLLOW_SOURCE_DIR"), "web/fixture.js") });
    const rules = result.messages.map((m) => m.ruleId);
    check(rules.includes("no-undef"), `eslint let an undefined name through: ${eslintProblems([result]).join("; ")}`);
  },

  // The built page with its canvas labelled but given no role.
  async catches_page(workDir) {
    const html = fs.readFileSync(environment("HOLLOW_PAGE"), "utf8");
    const bare = html.replace(' role="img"', "");
    check(bare !== html, "the page's canvas has no role=\"img\" to take away");
    const file = path.join(workDir, "bare-canvas.html");
    fs.writeFileSync(file, bare);
    const report = await validator().validateFile(file);
    const rules = report.results.flatMap((r) => r.messages.map((m) => m.ruleId));
    check(rules.includes("aria-label-misuse"), `html-validate let a labelled bare canvas through: ${htmlProblems(report).join("; ")}`);
  },
};

runCase("lint_test", CASES);
