// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The WebAssembly modules beside the native library, each in its own
// process with the input already in memory:
//
//     node bench/wasm_bench.mjs LIBRARY_BENCH INPUTS [ROUNDS]
//
// LIBRARY_BENCH is bench/library_bench of a native build, INPUTS the folder
// bench/run.py fills (raw-4095x4095.pbm, plain-spaced-4095x1000.pbm and the
// YZ bitmaps made of them). Each round times the native library (its
// --time mode), then the SIMD module, then the portable one, so that the
// three share whatever load the machine has; the figure of each is the
// median over the rounds of one conversion's median time. The modules come
// from npm/wasm/, which the wasm workflow preset fills.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { init } from "../npm/index.js";

const [libraryBench, inputs, roundsText = "11"] = process.argv.slice(2);
if (!libraryBench || !inputs) {
  console.error("usage: node bench/wasm_bench.mjs LIBRARY_BENCH INPUTS [ROUNDS]");
  process.exit(2);
}
const rounds = Number(roundsText);
const timesPerRound = 9;

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

function timeModule(work) {
  // The first calls grow the module's memory and let the engine compile
  // the JavaScript around it; they are not timed.
  for (let i = 0; i < 3; ++i) work();
  const times = [];
  for (let i = 0; i < timesPerRound; ++i) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  return median(times) * 1e6; // nanoseconds, as library_bench prints them
}

function timeNative(mode, file) {
  return Number(execFileSync(libraryBench, ["--time", String(timesPerRound), mode, file], { encoding: "utf8" }));
}

const simd = await init({ simd: true });
const portable = await init({ simd: false });

// What is timed: the module's call, and the native mode that does the same
// work. The module's RGBA is four bytes a pixel against the native one byte
// a pixel, the nearest layout the C interface has.
const cases = [
  ["raw 4095x4095, PBM to YZ", "raw-4095x4095.pbm", "convert", (yz, data) => yz.pbmToYz(data)],
  ["spaced plain 4095x1000, PBM to YZ", "plain-spaced-4095x1000.pbm", "convert", (yz, data) => yz.pbmToYz(data)],
  ["YZ 4095x4095, decode packed", "raw-4095x4095.pbm.yz", "decode", (yz, data) => yz.decode(data)],
  ["YZ 4095x4095, decode to RGBA (native: bytes)", "raw-4095x4095.pbm.yz", "decode-bytes",
   (yz, data, target) => yz.decode(data).toRGBA(target)],
];

console.log(`node ${process.version} (V8 ${process.versions.v8}); rounds: ${rounds}, ${timesPerRound} calls each`);
console.log(`${"conversion".padEnd(46)} ${"native".padStart(10)} ${"SIMD".padStart(10)} ${"portable".padStart(10)}` +
            `  SIMD x native  portable x native  portable x SIMD`);
for (const [name, file, mode, work] of cases) {
  const path = join(inputs, file);
  const data = new Uint8Array(readFileSync(path));
  const target = new Uint8ClampedArray(4095 * 4095 * 4);
  const native = [], withSimd = [], without = [];
  for (let round = 0; round < rounds; ++round) {
    native.push(timeNative(mode, path));
    withSimd.push(timeModule(() => work(simd, data, target)));
    without.push(timeModule(() => work(portable, data, target)));
  }
  const [n, s, p] = [median(native), median(withSimd), median(without)];
  const ms = (ns) => `${(ns / 1e6).toFixed(2)}ms`.padStart(10);
  console.log(`${name.padEnd(46)} ${ms(n)} ${ms(s)} ${ms(p)}  ${(s / n).toFixed(2).padStart(13)}` +
              `  ${(p / n).toFixed(2).padStart(17)}  ${(p / s).toFixed(2).padStart(15)}`);
}
