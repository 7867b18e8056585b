// SPDX-License-Identifier: MIT
// The page (web/) in headless Chromium, through playwright-core: served on
// 127.0.0.1, with the package under /pbmtoyz/; a PBM, a YZ bitmap, PNGs
// and files of neither set on its file input, and what it shows and offers
// held to the programs and, for the PNGs, to Pillow (python3-pil) and
// pbmtoyz. PBMTOYZ_SCREENSHOTS names a folder for screenshots.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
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

// A python3 with Pillow: the one on PATH, or Debian's, whose python3-pil
// may be the only Pillow there is where a pyenv comes first on PATH.
function pillowPython() {
  for (const python of ["python3", "/usr/bin/python3"])
    if (spawnSync(python, ["-c", "import PIL"]).status === 0) return python;
  return "";
}

const chromium = chromiumPath();
const python = pillowPython();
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
    // Screenshots for doc/ at a narrower width, which keeps them small.
    page = await browser.newPage(screenshots ? { viewport: { width: 760, height: 560 } } : {});
    page.on("pageerror", (error) => assert.fail(`the page threw: ${error}`));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  async function setFile(name, bytes, mimeType = "application/octet-stream") {
    await page.setInputFiles("#file", { name, mimeType, buffer: Buffer.from(bytes) });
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

  async function choose(method, level) {
    await page.check(method === "threshold" ? "#method-threshold" : "#method-dither");
    if (level !== undefined) await page.fill("#level", String(level));
  }

  test("files of no kind the page reads: the words after the file's name", async () => {
    const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
    const text = new TextEncoder().encode("hello, world\n");
    for (const [name, bytes, words] of [
      ["cut.png", [...signature, 0, 0, 0, 13, 0x49, 0x48], "this PNG image could not be decoded: it is damaged or of a kind this browser does not read"],
      ["notes.txt", text, run("yztopbm", text).message],
    ]) {
      await setFile(name, bytes);
      assert.equal(await page.getAttribute("body", "data-state"), "error", name);
      assert.equal(await page.textContent("#error"), `${name}: ${words}`);
      assert.equal(await page.isHidden("#result"), true);
    }
  });

  describe("images the browser decodes, against Pillow", { skip: !python && "no python3 with Pillow (python3-pil)" }, () => {
    let images;
    const image = (file) => readFileSync(join(images, file));
    before(() => {
      images = mkdtempSync(join(tmpdir(), "pbmtoyz-page-"));
      execFileSync(python, [join(root, "npm", "test", "pillow_images.py"), images]);
    });

    // pillow_images.py says what each image is.
    for (const [file, method, level] of [
      ["scene.png", "dither"], ["scene.png", "threshold", 128], ["scene.png", "threshold", 77],
      ["alpha.png", "dither"], ["alpha.png", "threshold", 128],
      ["grey.png", "dither"], ["grey.png", "threshold", 77],
      ["palette.png", "dither"], ["palette.png", "threshold", 77],
      ["dot.png", "dither"], ["dot.png", "threshold", 128],
      ["ring.png", "dither"],
      ["ring.gif", "dither"], ["ring.gif", "threshold", 128],
    ]) {
      const how = method === "dither" ? "dithered" : `threshold ${level}`;
      test(`${file}, ${how}: the .yz is Pillow's pixels through pbmtoyz`, async () => {
        await choose(method, level);
        await setFile(file, image(file), file.endsWith(".gif") ? "image/gif" : "image/png");
        assert.equal(await page.getAttribute("body", "data-state"), "done", await page.textContent("#error"));
        const expected = run("pbmtoyz", image(method === "dither" ? `${file}.dither.pbm` : `${file}.threshold-${level}.pbm`)).stdout;
        assert.deepEqual(await linkBytes("#yz-link"), expected);
        assert.equal(await page.getAttribute("#yz-link", "download"), file.replace(/\.\w+$/, ".yz"));
        assert.equal(await canvasDigits(), plainDigits(run("yztopbm", expected, "--plain").stdout));
        if (screenshots && file === "ring.png") await page.screenshot({ path: join(screenshots, "page-png.png"), fullPage: true });
      });
    }

    test("an image wider than 4095: a scale-down offered, to fit and keep its shape", async () => {
      await choose("dither");
      await setFile("wide.png", image("wide.png"), "image/png");
      assert.equal(await page.getAttribute("body", "data-state"), "scale");
      assert.match(await page.textContent("#offer-text"), /^wide\.png is 4100 × 3 pixels, .* scaled down to 4095 × 3, keeping its shape/);
      assert.equal(await page.isHidden("#result"), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), "scale");
      await page.keyboard.press("Enter");
      await page.waitForSelector("body[data-state]");
      assert.equal(await page.getAttribute("body", "data-state"), "done", await page.textContent("#error"));
      const yz = await linkBytes("#yz-link");
      const dimension = (at) => ((yz[at] - 0x20) << 6) + yz[at + 1] - 0x20;
      assert.deepEqual([dimension(2), dimension(4), yz.length], [4095, 3, 8 + 512 * 3]);
      assert.match(await page.textContent("#notes"), /^Scaled down from 4100 × 3 by area averaging\./);
    });

    test("keyboard and screen readers; the module loaded in the worker, not the page", async () => {
      await page.reload();
      for (const id of ["file", "method-dither", "method-threshold", "level", "zoom"])
        assert.notEqual((await page.textContent(`label[for="${id}"]`)).trim(), "", id);
      await page.keyboard.press("Tab");
      assert.deepEqual(await page.evaluate(() => [document.activeElement.id, getComputedStyle(document.activeElement).outlineStyle]),
                       ["file", "solid"]);
      assert.deepEqual([await page.getAttribute("#status", "role"), await page.getAttribute("#status", "aria-live")], ["status", "polite"]);
      await setFile("ring.png", image("ring.png"), "image/png");
      assert.match(await page.textContent("#status"), /^ring\.png: a PNG image, made black and white and a YZ bitmap: 120 × 80 pixels, 1208 bytes\.$/);
      assert.equal(await page.getAttribute("#canvas", "aria-label"), "ring.png as a black and white bitmap of 120 by 80 pixels");
      const fetched = await page.evaluate(() => performance.getEntriesByType("resource").map((entry) => entry.name));
      assert.ok(fetched.some((url) => url.endsWith("/worker.js")), fetched.join(" "));
      assert.ok(!fetched.some((url) => url.endsWith(".wasm")), fetched.join(" "));
    });
  });
});
