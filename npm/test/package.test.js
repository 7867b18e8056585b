// SPDX-License-Identifier: MIT
// The package against the native programs: the same bytes, the same
// messages (after the "PROGRAM: FILE: " they put before theirs), for both
// modules.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, test } from "node:test";

import { init, MAX_DIMENSION, PbmtoyzError, Status } from "../index.js";
import { haveProgram, pbmImage, randomBytes, run } from "./programs.js";

const ascii = (text) => new TextEncoder().encode(text);
const skip = haveProgram ? false : "the native programs are not built (build/dev, or PBMTOYZ_PROGRAM and YZTOPBM_PROGRAM)";
const widths = [...Array(71).keys(), 4095];

// What the package gives: { status, bytes } or { status, message }.
function attempt(call) {
  try {
    return { status: 0, bytes: call() };
  } catch (error) {
    if (!(error instanceof PbmtoyzError)) throw error;
    return { status: error.status, message: error.message };
  }
}

// The package's result held to the program's: the bytes on success, the
// message on failure, and a failure exactly where the program fails.
function assertSame(ours, theirs, what) {
  if (theirs.status === 0) {
    assert.equal(ours.status, 0, `${what}: the package failed with "${ours.message}"`);
    assert.deepEqual(ours.bytes, theirs.stdout, `${what}: other bytes`);
  } else {
    assert.notEqual(ours.status, 0, `${what}: the package did not fail, the program said "${theirs.message}"`);
    assert.equal(ours.message, theirs.message, `${what}: another message`);
  }
}

for (const simd of [true, false]) {
  describe(simd ? "the SIMD module" : "the portable module", { skip }, async () => {
    const yz = await init({ simd });

    test("the version is the library's", () => {
      const pkg = JSON.parse(readFileSync(new URL("../package.json", import.meta.url)));
      assert.equal(yz.version, pkg.version);
      assert.equal(yz.simd, simd);
    });

    test("every width 0-70 and 4095, raw and plain, both ways", () => {
      for (const width of widths) {
        const height = width === 4095 ? 2 : 3;
        for (const plain of [false, true]) {
          const what = `${width} x ${height} ${plain ? "plain" : "raw"}`;
          const { bytes, pixels } = pbmImage(width, height, plain, width * 2 + plain);
          const expected = run("pbmtoyz", bytes);
          assert.equal(expected.status, 0, expected.message);
          const bitmap = yz.pbmToYz(bytes);
          assert.deepEqual(bitmap, expected.stdout, `${what}: pbmToYz`);
          for (const plainOut of [false, true]) {
            const back = run("yztopbm", bitmap, ...(plainOut ? ["--plain"] : []));
            assert.deepEqual(yz.yzToPbm(bitmap, { plain: plainOut }), back.stdout, `${what}: yzToPbm plain ${plainOut}`);
          }
          // decode and encode, each layout, against the same bitmap.
          const decoded = yz.decode(bitmap);
          assert.deepEqual([decoded.width, decoded.height], [width, height]);
          assert.deepEqual(decoded.packed, bitmap.subarray(8), `${what}: decode`);
          assert.deepEqual(yz.encode({ width, height, data: pixels, layout: "bytes" }), bitmap, `${what}: encode bytes`);
          assert.deepEqual(yz.encode({ width, height, data: decoded.packed }), bitmap, `${what}: encode packed`);
          const rgba = decoded.toRGBA();
          for (let i = 0; i < width * height; ++i) {
            const v = pixels[i] ? 0 : 255;
            if (rgba[4 * i] !== v || rgba[4 * i + 1] !== v || rgba[4 * i + 2] !== v || rgba[4 * i + 3] !== 255)
              assert.fail(`${what}: pixel ${i} is ${rgba.subarray(4 * i, 4 * i + 4)}`);
          }
        }
      }
    });

    test("every cut of a small image, raw and plain, and of its bitmap", () => {
      for (const plain of [false, true]) {
        const { bytes } = pbmImage(13, 4, plain, 7 + plain);
        for (let length = 0; length <= bytes.length; ++length) {
          const cut = bytes.subarray(0, length);
          assertSame(attempt(() => yz.pbmToYz(cut)), run("pbmtoyz", cut), `${plain ? "plain" : "raw"} PBM cut at ${length}`);
        }
      }
      const bitmap = yz.pbmToYz(pbmImage(13, 4, false, 9).bytes);
      for (let length = 0; length <= bitmap.length; ++length) {
        const cut = bitmap.subarray(0, length);
        for (const plain of [false, true])
          assertSame(attempt(() => yz.yzToPbm(cut, { plain })), run("yztopbm", cut, ...(plain ? ["--plain"] : [])),
                     `bitmap cut at ${length}`);
        const decoded = attempt(() => yz.decode(cut).packed);
        const program = run("yztopbm", cut);
        assert.equal(decoded.status === 0, program.status === 0, `decode of the bitmap cut at ${length}`);
        if (decoded.status !== 0) assert.equal(decoded.message, program.message);
      }
    });

    test("bad headers and rasters, in the programs' words", () => {
      const pbmCases = [
        "P1\n", "P1\n-1 2\n", "P1\n3\n", "P1\n3 x\n", "P1\n3 1\n102\n", "P1\n99999999999 1\n", "P4\n4096 1\n" + "\0".repeat(512),
        "P4 1 4096\n" + "\0".repeat(4096), "P1\n0 0\n", "hello", "P1#\n2 1 01", "\r\nP1", "P1\n2 2\n1 0\n1",
      ];
      for (const text of pbmCases) {
        const input = ascii(text);
        assertSame(attempt(() => yz.pbmToYz(input)), run("pbmtoyz", input), JSON.stringify(text));
      }
      const yzCases = ["yz", "xx!!!!! ", "yz!!!!!!", "yz  ! ! ", "yz\x7f\x7f\x7f\x7f! ", "yz !  ! x", "yz # #! \xff"];
      for (const text of yzCases) {
        const input = Uint8Array.from(text, (c) => c.charCodeAt(0));
        assertSame(attempt(() => yz.yzToPbm(input)), run("yztopbm", input), JSON.stringify(text));
      }
    });

    test("other kinds of file, named in the programs' words", () => {
      const bytes = (...values) => Uint8Array.from(values);
      const png = bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...randomBytes(32, 3));
      const gif = ascii("GIF89a\x01\0\x01\0");
      const jpeg = bytes(0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, ...ascii("JFIF"));
      const bmp = bytes(0x42, 0x4d, 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 1, 0);
      const pgm = ascii("P5\n2 2\n255\n\0\0\0\0");
      const ppm = ascii("P6\n1 1\n255\n\0\0\0");
      const pbm = pbmImage(9, 2, false, 4).bytes;
      const bitmap = yz.pbmToYz(pbm);
      const cases = [
        ["a PNG image", png, "pbmtoyz"], ["a GIF image", gif, "pbmtoyz"], ["a JPEG image", jpeg, "pbmtoyz"],
        ["a BMP image", bmp, "pbmtoyz"], ["a PGM graymap, magic P5", pgm, "pbmtoyz"],
        ["a PPM pixmap, magic P6", ppm, "pbmtoyz"], ["a PAM image, magic P7", ascii("P7\n"), "pbmtoyz"],
        ["a YZ bitmap: use yztopbm to read it", bitmap, "pbmtoyz"],
        ["a PBM image: use pbmtoyz to read it", pbm, "yztopbm"], ["a PNG image", png, "yztopbm"],
        ["a PGM graymap, magic P5", pgm, "yztopbm"],
      ];
      for (const [name, input, program] of cases) {
        const what = `${name}, given to ${program}`;
        // The program's first line; the lines after it, where there are
        // some, give the Pillow command that makes a PBM of the file.
        const words = run(program, input).message.split("\n")[0];
        const not = program === "pbmtoyz" ? "not a PBM image" : "not a YZ bitmap";
        assert.equal(words, `${not} (it is ${name})`, what);
        const calls = program === "pbmtoyz"
          ? [[() => yz.pbmToYz(input), Status.ERROR_NOT_PBM]]
          : [[() => yz.yzToPbm(input), Status.ERROR_NOT_YZ], [() => yz.yzToPbm(input, { plain: true }), Status.ERROR_NOT_YZ],
             [() => yz.decode(input), Status.ERROR_NOT_YZ]];
        for (const [call, status] of calls) {
          const ours = attempt(call);
          assert.equal(ours.status, status, what);
          assert.equal(ours.message, words, what);
        }
      }
    });

    test("limits, layouts and arguments", () => {
      const bitmap = yz.encode({ width: 20, height: 10, data: new Uint8Array(200), layout: "bytes" });
      assert.deepEqual(yz.decode(bitmap, { maxWidth: 20, maxHeight: 10 }).width, 20);
      for (const limits of [{ maxWidth: 19 }, { maxHeight: 9 }])
        assert.equal(attempt(() => yz.decode(bitmap, limits)).status, Status.ERROR_LIMIT);
      assert.equal(attempt(() => yz.decode(bitmap, { maxWidth: 4096 })).status, Status.ERROR_ARGUMENT);
      assert.equal(attempt(() => yz.encode({ width: 4096, height: 1, data: new Uint8Array(512) })).status, Status.ERROR_TOO_LARGE);
      assert.equal(attempt(() => yz.encode({ width: 8, height: 2, data: new Uint8Array(1) })).status, Status.ERROR_ARGUMENT);
      assert.equal(attempt(() => yz.encode({ width: 8, height: 1, data: new Uint8Array(1), layout: "rgba" })).status, Status.ERROR_ARGUMENT);
      assert.deepEqual(yz.encode({ width: 0, height: 0 }), ascii("yz    ! "));
      // An ImageData-like target, filled in place.
      const target = new Uint8ClampedArray(20 * 10 * 4);
      assert.equal(yz.decode(bitmap).toRGBA(target), target);
      assert.ok(target.every((v) => v === 255));
      assert.equal(MAX_DIMENSION, 4095);
    });
  });
}

test("examples/convert_in_node.mjs writes the bytes pbmtoyz writes, and its words on failure", { skip }, () => {
  const example = fileURLToPath(new URL("../../examples/convert_in_node.mjs", import.meta.url));
  const sample = fileURLToPath(new URL("../../examples/sample.pbm", import.meta.url));
  const ours = spawnSync(process.execPath, [example, sample]);
  assert.equal(ours.status, 0, ours.stderr.toString());
  assert.deepEqual(new Uint8Array(ours.stdout), run("pbmtoyz", readFileSync(sample)).stdout);
  const failed = spawnSync(process.execPath, [example, example]);
  assert.equal(failed.status, 1);
  assert.equal(failed.stderr.toString(), `convert_in_node: ${example}: ${run("pbmtoyz", readFileSync(example)).message}\n`);
});
