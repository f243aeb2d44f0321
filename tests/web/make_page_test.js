// web/make_page.cmake on its own, no browser: the program text comes out of
// the page's script exactly as it went in, whatever it holds, and a text or
// template the script cannot use ends the build with a clear message and no
// page at all.
//
//   node make_page_test.js CASE
// environment: HOLLOW_CMAKE (cmake), HOLLOW_WEB_DIR (web/), HOLLOW_WEB_TEST_TMP
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { spawnSync } = require("node:child_process");
const { check, environment, runCase } = require("./cases");

// Everything that could end a JavaScript string or an HTML script early, or
// that CMake could take for a list, a variable or a place in the template.
const AWKWARD_TEXT = 'a\\b "quoted" </script><script>x</SCRIPT> <!-- <b> \\x3c\n\n' +
                     "a;b [c] ${d} @HOLLOW_STYLE@ end\\";

// Runs make_page.cmake over a program text and a template; returns the run
// and where its page would be.
function makePage(workDir, programText, templateText) {
  const web = environment("HOLLOW_WEB_DIR");
  const program = path.join(workDir, "program.frag");
  fs.writeFileSync(program, programText);
  let template = path.join(web, "page.html");
  if (templateText !== undefined) {
    template = path.join(workDir, "page.html");
    fs.writeFileSync(template, templateText);
  }
  const output = path.join(workDir, "page.html.out");
  const run = spawnSync(environment("HOLLOW_CMAKE"), [
    `-DTEMPLATE=${template}`, `-DSTYLE=${path.join(web, "page.css")}`,
    `-DSCRIPTS=${path.join(web, "picture.js")};${path.join(web, "page.js")}`,
    `-DPROGRAM=${program}`, `-DOUTPUT=${output}`, "-P", path.join(web, "make_page.cmake")], { encoding: "utf8" });
  return { run, output };
}

// The page's scripts, as the HTML parser splits them.
function scripts(html) {
  return [...html.matchAll(/<script>([\s\S]*?)<\/script>/gi)].map((m) => m[1]);
}

const CASES = {
  // The text the page hands to WebGL is the file's, byte for byte, and
  // nothing in it ends the script element.
  awkward_text(workDir) {
    const { run, output } = makePage(workDir, AWKWARD_TEXT);
    check(run.status === 0, `make_page.cmake failed: ${run.stderr}`);
    const html = fs.readFileSync(output, "utf8");
    const pieces = scripts(html);
    const template = scripts(fs.readFileSync(path.join(environment("HOLLOW_WEB_DIR"), "page.html"), "utf8"));
    check(pieces.length === template.length,
          `the page has ${pieces.length} script elements, its template ${template.length}: the text ended one early`);
    const embedded = vm.runInNewContext(`${pieces[0]}; PROGRAM_TEXT`);
    check(embedded === AWKWARD_TEXT, `the page's PROGRAM_TEXT is ${JSON.stringify(embedded)}, ` +
                                     `expected ${JSON.stringify(AWKWARD_TEXT)}`);
    check(!fs.existsSync(`${output}.partial`), "a partial page was left beside the page");
  },

  // Refusals: a text beyond printable ASCII, a template without its places.
  non_ascii_text(workDir) {
    expectRefusal(makePage(workDir, "void main(){} // caf\u00e9\n"), "other than printable ASCII");
  },
  template_without_place(workDir) {
    expectRefusal(makePage(workDir, "void main(){}", "<html>@HOLLOW_SCRIPT@ @HOLLOW_PROGRAM@</html>"),
                  "must hold @HOLLOW_STYLE@ exactly once");
  },
  template_with_place_twice(workDir) {
    expectRefusal(makePage(workDir, "void main(){}", "@HOLLOW_STYLE@ @HOLLOW_SCRIPT@ @HOLLOW_PROGRAM@ @HOLLOW_PROGRAM@"),
                  "must hold @HOLLOW_PROGRAM@ exactly once");
  },
};

function expectRefusal({ run, output }, words) {
  check(run.status !== 0, "make_page.cmake succeeded");
  // CMake wraps its messages to the width of the terminal it imagines.
  const said = run.stderr.replace(/\s+/g, " ");
  check(said.includes(words), `make_page.cmake said '${run.stderr.trim()}'; expected '${words}' in it`);
  check(!fs.existsSync(output) && !fs.existsSync(`${output}.partial`), "make_page.cmake left a page behind");
}

runCase("make_page_test", CASES);
