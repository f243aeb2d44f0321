// web/make_page.cmake on its own, no browser: the program text and the tiles
// come out of the page's first script exactly as they went in, whatever the
// text holds, each of the page's scripts is a module script of its own, and
// a text, a script, a tile list or a template the build cannot use ends it
// with a clear message and no page at all.
//
//   node make_page_test.js CASE
// environment: HOLLOW_CMAKE (cmake), HOLLOW_WEB_DIR (web/), HOLLOW_WEB_SCRIPTS
// (the page's scripts, in order), HOLLOW_TILE_GRID (the host's tiles as the
// build wrote them), HOLLOW_WEB_TEST_TMP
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

// The host's tiles worked by hand: columns from the left, each from the
// bottom up, a quarter of [-1, 1] each way.
function handTiles() {
  const tiles = [];
  for (let column = 0; column < 8; ++column)
    for (let row = 0; row < 8; ++row) tiles.push([-1 + column / 4, -1 + row / 4, -0.75 + column / 4, -0.75 + row / 4]);
  return tiles;
}

// Runs make_page.cmake over a program text, the page's scripts (or others)
// and the build's tiles (or a text given); returns the run and where its
// page would be.
function makePage(workDir, programText, { template: templateText, scripts: scriptFiles, tiles: tilesText } = {}) {
  const web = environment("HOLLOW_WEB_DIR");
  const program = path.join(workDir, "program.frag");
  fs.writeFileSync(program, programText);
  const written = (name, text) => {
    fs.writeFileSync(path.join(workDir, name), text);
    return path.join(workDir, name);
  };
  const template = templateText === undefined ? path.join(web, "page.html") : written("page.html", templateText);
  const tiles = tilesText === undefined ? environment("HOLLOW_TILE_GRID") : written("tiles.json", tilesText);
  const output = path.join(workDir, "page.html.out");
  const run = spawnSync(environment("HOLLOW_CMAKE"), [
    `-DTEMPLATE=${template}`, `-DSTYLE=${path.join(web, "page.css")}`,
    `-DSCRIPTS=${(scriptFiles || environment("HOLLOW_WEB_SCRIPTS").split(";")).join(";")}`,
    `-DPROGRAM=${program}`, `-DTILES=${tiles}`, `-DOUTPUT=${output}`, "-P", path.join(web, "make_page.cmake")],
    { encoding: "utf8" });
  return { run, output };
}

// The page's scripts, as the HTML parser splits them: their attributes and
// their text.
function scripts(html) {
  return [...html.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/gi)].map((m) => ({ attributes: m[1], text: m[2] }));
}

// What the page's first script puts in hollowModules.build.
function buildModule(html) {
  const context = {};
  vm.runInNewContext(scripts(html)[0].text, context);  // its globalThis is context
  return context.hollowModules.build;
}

const CASES = {
  // The text the page hands to WebGL is the file's, byte for byte, and
  // nothing in it ends the script element.
  awkward_text(workDir) {
    const { run, output } = makePage(workDir, AWKWARD_TEXT);
    check(run.status === 0, `make_page.cmake failed: ${run.stderr}`);
    const html = fs.readFileSync(output, "utf8");
    const pieces = scripts(html);
    const wanted = 1 + environment("HOLLOW_WEB_SCRIPTS").split(";").length;
    check(pieces.length === wanted,
          `the page has ${pieces.length} script elements, expected ${wanted}: the text ended one early`);
    const embedded = buildModule(html).programText;
    check(embedded === AWKWARD_TEXT, `the page's program text is ${JSON.stringify(embedded)}, ` +
                                     `expected ${JSON.stringify(AWKWARD_TEXT)}`);
    check(!fs.existsSync(`${output}.partial`), "a partial page was left beside the page");
  },

  // The page's tiles are the host's (as worked by hand), and every script is
  // a module script of its own, the build's first, then the page's in order.
  tiles_and_modules(workDir) {
    const { run, output } = makePage(workDir, "void main(){}");
    check(run.status === 0, `make_page.cmake failed: ${run.stderr}`);
    const html = fs.readFileSync(output, "utf8");
    const tiles = buildModule(html).tiles;
    check(JSON.stringify(tiles) === JSON.stringify(handTiles()),
          `the page's tiles are ${JSON.stringify(tiles)}; expected the host's ${JSON.stringify(handTiles())}`);
    const pieces = scripts(html);
    check(pieces.every((p) => p.attributes === ' type="module"'),
          `not every script is a module script: ${pieces.map((p) => `<script${p.attributes}>`).join(", ")}`);
    environment("HOLLOW_WEB_SCRIPTS").split(";").forEach((file, i) => {
      check(pieces[i + 1].text.trim() === fs.readFileSync(file, "utf8").trim(),
            `script ${i + 2} of the page is not ${path.basename(file)} as it is`);
    });
  },

  // Refusals: a text beyond printable ASCII, a template without its places.
  non_ascii_text(workDir) {
    expectRefusal(makePage(workDir, "void main(){} // caf\u00e9\n"), "other than printable ASCII");
  },
  template_without_place(workDir) {
    expectRefusal(makePage(workDir, "void main(){}", { template: "<html>@HOLLOW_SCRIPTS@ @HOLLOW_TILES@ @HOLLOW_PROGRAM@</html>" }),
                  "must hold @HOLLOW_STYLE@ exactly once");
  },
  template_with_place_twice(workDir) {
    expectRefusal(makePage(workDir, "void main(){}",
                           { template: "@HOLLOW_STYLE@ @HOLLOW_SCRIPTS@ @HOLLOW_TILES@ @HOLLOW_PROGRAM@ @HOLLOW_PROGRAM@" }),
                  "must hold @HOLLOW_PROGRAM@ exactly once");
  },
  // A script that would end its element early, in any case of letters.
  script_ending_early(workDir) {
    const script = path.join(workDir, "bad.js");
    fs.writeFileSync(script, 'const markup = "</SCRIPT>";\n');
    expectRefusal(makePage(workDir, "void main(){}", { scripts: [script] }), "holds '</script'");
  },
  // Tiles that are not a list of rectangles: empty, three corners, a word.
  tiles_not_a_list(workDir) {
    for (const tiles of ["", "[]", "[[-1,-1,1]]", "[[-1,-1,1,one]]", "{\"tiles\":[[-1,-1,1,1]]}"])
      expectRefusal(makePage(workDir, "void main(){}", { tiles }), "is not a list of tiles");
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
