// SPDX-License-Identifier: MIT
// The native programs that the package is held to, and images to feed both.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const buildDir = fileURLToPath(new URL("../../build/dev/", import.meta.url));
export const programs = {
  pbmtoyz: process.env.PBMTOYZ_PROGRAM ?? join(buildDir, "pbmtoyz"),
  yztopbm: process.env.YZTOPBM_PROGRAM ?? join(buildDir, "yztopbm"),
};
export const haveProgram = existsSync(programs.pbmtoyz) && existsSync(programs.yztopbm);

const work = mkdtempSync(join(tmpdir(), "pbmtoyz-npm-"));
let inputs = 0;

// Runs PROGRAM on INPUT, given as a file: { status, stdout, message }, the
// message without the "PROGRAM: FILE: " that the programs put before it.
export function run(program, input, ...options) {
  const file = join(work, `input-${inputs++}`);
  writeFileSync(file, input);
  const result = spawnSync(programs[program], [...options, file], { maxBuffer: 1 << 26 });
  const stderr = result.stderr.toString();
  const prefix = `${program}: ${file}: `;
  return {
    status: result.status,
    stdout: new Uint8Array(result.stdout),
    message: stderr.startsWith(prefix) ? stderr.slice(prefix.length).replace(/\n$/, "") : stderr,
  };
}

// A repeatable sequence of pseudo-random bytes (xorshift32).
export function randomBytes(count, seed) {
  let state = seed | 1;
  const bytes = new Uint8Array(count);
  for (let i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

// A PBM of WIDTH x HEIGHT pixels, raw or plain, from pseudo-random bits,
// with its pixels one a byte (1 = black).
export function pbmImage(width, height, plain, seed) {
  const noise = randomBytes(width * height, seed);
  const pixels = noise.map((b) => b & 1);
  const ascii = (text) => new TextEncoder().encode(text);
  if (plain) {
    let text = `P1\n# made by the tests\n${width} ${height}\n`;
    for (let y = 0; y < height; ++y) {
      // Spaced and unspaced rows both.
      const row = Array.from(pixels.subarray(y * width, (y + 1) * width));
      text += (y % 2 ? row.join(" ") : row.join("")) + "\n";
    }
    return { bytes: ascii(text), pixels };
  }
  const rowBytes = (width + 7) >> 3;
  const header = ascii(`P4\n${width} ${height}\n`);
  const bytes = new Uint8Array(header.length + rowBytes * height);
  bytes.set(header);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      if (pixels[y * width + x]) bytes[header.length + y * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
  return { bytes, pixels };
}
