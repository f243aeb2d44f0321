// Pictures to compare: the still's at a size, a saved PNG, the page's
// texture. All as 8-bit RGB, rows top first.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { PNG } = require("pngjs");

const RGB = 3;
const RGBA = 4;

// "WxH" with two positive whole numbers as { width, height }, or null.
function parseSize(text) {
  const match = /^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$/.exec(text || "");
  return match && { width: Number(match[1]), height: Number(match[2]) };
}

// A decoded PNG: its size, its header's colour type and depth, its pixels.
function decodePng(bytes) {
  const png = PNG.sync.read(Buffer.from(bytes));
  const rgb = Buffer.alloc(png.width * png.height * RGB);
  for (let i = 0, o = 0; i < png.data.length; i += RGBA, o += RGB) png.data.copy(rgb, o, i, i + RGB);
  return { width: png.width, height: png.height, colorType: png.colorType, depth: png.depth, rgb };
}

function readPng(file) {
  return decodePng(fs.readFileSync(file));
}

// What hollow-still draws at width x height.
function stillPicture(still, width, height, workDir) {
  const file = path.join(workDir, `still-${width}x${height}.png`);
  execFileSync(still, ["--size", `${width}x${height}`, "--output", file], { stdio: ["ignore", "ignore", "pipe"] });
  return readPng(file);
}

// RGBA rows bottom first, as GL reads them, as RGB rows top first.
function fromGlRows(rgba, width, height) {
  const rgb = Buffer.alloc(width * height * RGB);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const from = ((height - 1 - y) * width + x) * RGBA;
      rgba.copy(rgb, (y * width + x) * RGB, from, from + RGB);
    }
  return { width, height, rgb };
}

// The page's texture as it is now (the page's own read-back), or null when
// the page has none.
async function pageTexture(page) {
  const read = await page.evaluate(() => {
    const pixels = window.hollow.readPixels();
    if (!pixels) return null;
    let text = "";
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    return { ...window.hollow.size, base64: btoa(text) };
  });
  return read && fromGlRows(Buffer.from(read.base64, "base64"), read.width, read.height);
}

// Why two pictures are not the same, or null when they are byte for byte.
function difference(actual, expected, what, expectedName = "hollow-still's") {
  if (actual.width !== expected.width || actual.height !== expected.height)
    return `${what} is ${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
  let count = 0;
  let first = -1;
  for (let i = 0; i < actual.rgb.length; i += RGB)
    if (actual.rgb.compare(expected.rgb, i, i + RGB, i, i + RGB) !== 0) {
      if (first < 0) first = i;
      ++count;
    }
  if (count === 0) return null;
  const pixel = first / RGB;
  const colour = (picture) => [...picture.rgb.subarray(first, first + RGB)].join(",");
  return `${what}: ${count} of ${actual.width * actual.height} pixels differ from ${expectedName}; the first, ` +
         `(${pixel % actual.width}, ${Math.floor(pixel / actual.width)}) from the top left, is ${colour(actual)} ` +
         `where ${expectedName} is ${colour(expected)}`;
}

module.exports = { parseSize, decodePng, readPng, stillPicture, pageTexture, fromGlRows, difference, RGB };
