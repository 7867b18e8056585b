// SPDX-License-Identifier: MIT
// The page (web/) in headless Chromium, through playwright-core: served on
// 127.0.0.1, with the package under /pbmtoyz/; a PBM, a YZ bitmap and a
// file of neither set on its file input, and what it shows and offers held
// to the programs. PBMTOYZ_SCREENSHOTS names a folder for screenshots.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { haveProgram, pbmImage, run } from "./programs.js";

const root = fileURLToPath(new URL("../../", import.meta.url));
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

function serve() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    const file = path.startsWith("/pbmtoyz/") ? join(root, "npm", path.slice("/pbmtoyz/".length))
                                                : join(root, "web", path === "/" ? "index.html" : path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "content-type": types[file.slice(file.lastIndexOf("."))] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function chromiumPath() {
  try {
    return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
  } catch {
    return "";
  }
}

const chromium = chromiumPath();
const skip = !haveProgram ? "the native programs are not built" : !chromium ? "no chromium on PATH" : false;

describe("the page", { skip }, () => {
  let server;
  let browser;
  let page;
  const screenshots = process.env.PBMTOYZ_SCREENSHOTS;

  before(async () => {
    const { chromium: launcher } = await import("playwright-core");
    server = await serve();
    browser = await launcher.launch({ executablePath: chromium, args: ["--no-sandbox"] });
    page = await browser.newPage();
    page.on("pageerror", (error) => assert.fail(`the page threw: ${error}`));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  async function setFile(name, bytes) {
    await page.setInputFiles("#file", { name, mimeType: "application/octet-stream", buffer: Buffer.from(bytes) });
    await page.waitForSelector("body[data-state]");
  }

  // The bytes behind a download link, as the page's own fetch gets them.
  async function linkBytes(selector) {
    return new Uint8Array(await page.$eval(selector, async (a) => {
      return Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()));
    }));
  }

  // The canvas's pixels as the digits of a plain PBM's raster, 1 = black.
  async function canvasDigits() {
    return page.$eval("#canvas", (canvas) => {
      const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      let digits = "";
      for (let i = 0; i < data.length; i += 4) {
        const pixel = `${data[i]},${data[i + 1]},${data[i + 2]},${data[i + 3]}`;
        digits += pixel === "0,0,0,255" ? "1" : pixel === "255,255,255,255" ? "0" : "?";
      }
      return digits;
    });
  }

  const plainDigits = (pbm) => new TextDecoder().decode(pbm).split("\n").slice(2).join("");

  for (const [name, width, height, plain] of [["scan.pbm", 37, 21, true], ["raw.pbm", 64, 9, false]]) {
    test(`a PBM (${name}): shown, and its .yz is pbmtoyz's`, async () => {
      const { bytes } = pbmImage(width, height, plain, width);
      await setFile(name, bytes);
      assert.equal(await page.getAttribute("body", "data-state"), "done", await page.textContent("#error"));
      const expected = run("pbmtoyz", bytes).stdout;
      assert.deepEqual(await linkBytes("#yz-link"), expected);
      assert.equal(await page.getAttribute("#yz-link", "download"), name.replace(".pbm", ".yz"));
      assert.equal(await canvasDigits(), plainDigits(run("yztopbm", expected, "--plain").stdout));
      if (screenshots && plain) await page.screenshot({ path: join(screenshots, "page-pbm.png"), fullPage: true });
    });
  }

  test("a YZ bitmap: pixel-exact, its header, and its PBM is yztopbm's", async () => {
    const sample = readFileSync(join(root, "examples", "sample.pbm"));
    const bitmap = run("pbmtoyz", sample).stdout;
    await setFile("sample.yz", bitmap);
    assert.equal(await page.getAttribute("body", "data-state"), "done", await page.textContent("#error"));
    assert.equal(await canvasDigits(), plainDigits(run("yztopbm", bitmap, "--plain").stdout));
    assert.match(await page.textContent("#details"), /^40 × 12 pixels, 68 bytes\. Header: 79 7A /);
    assert.deepEqual(await linkBytes("#pbm-link"), run("yztopbm", bitmap).stdout);
    const png = await linkBytes("#png-link");
    assert.deepEqual(Array.from(png.subarray(0, 8)), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    // The PNG's own pixels, as the browser decodes it again.
    const pngDigits = await page.$eval("#png-link", async (a) => {
      const image = await createImageBitmap(await (await fetch(a.href)).blob());
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      const { data } = context.getImageData(0, 0, image.width, image.height);
      let digits = "";
      for (let i = 0; i < data.length; i += 4)
        digits += data[i] === 0 && data[i + 3] === 255 ? "1" : data[i] === 255 && data[i + 3] === 255 ? "0" : "?";
      return `${image.width}x${image.height}:${digits}`;
    });
    assert.equal(pngDigits, `40x12:${plainDigits(run("yztopbm", bitmap, "--plain").stdout)}`);
    if (screenshots) await page.screenshot({ path: join(screenshots, "page-yz.png"), fullPage: true });
  });

  test("an error: the programs' words, after the file's name", async () => {
    const cut = new TextEncoder().encode("P1\n5 3\n10101\n01");
    await setFile("cut.pbm", cut);
    assert.equal(await page.getAttribute("body", "data-state"), "error");
    assert.equal(await page.textContent("#error"), `cut.pbm: ${run("pbmtoyz", cut).message}`);
    assert.equal(await page.isHidden("#result"), true);
    if (screenshots) await page.screenshot({ path: join(screenshots, "page-error.png"), fullPage: true });
  });
});
