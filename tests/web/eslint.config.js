// eslint's recommended rules over the page's scripts (module scripts in a
// browser, meeting in hollowModules) and over the Node scripts that test and
// time it, whose functions for page.evaluate run in the page.
"use strict";

const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
  js.configs.recommended,
  {
    files: ["web/**/*.js"],
    languageOptions: {
      sourceType: "module",
      globals: { ...globals.browser, hollowModules: "readonly" },
    },
  },
  {
    files: ["tests/web/**/*.js", "tests/harness/**/*.js", "bench/**/*.js"],
    languageOptions: { sourceType: "commonjs", globals: { ...globals.node, ...globals.browser } },
  },
];
