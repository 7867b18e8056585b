// SPDX-License-Identifier: MIT
// pbmtoyz for Node.js and browsers: the library as a WebAssembly module
// (wasm/pbmtoyz-simd.wasm where the engine has SIMD, wasm/pbmtoyz.wasm
// elsewhere), loaded by this file alone: the module is standalone, and
// needs no emscripten JavaScript.

// The C interface's status codes (pbmtoyz.h).
export const Status = Object.freeze({
  OK: 0,
  ERROR_ARGUMENT: 1,
  ERROR_MEMORY: 2,
  ERROR_READ: 3,
  ERROR_WRITE: 4,
  ERROR_TRUNCATED: 5,
  ERROR_NOT_PBM: 6,
  ERROR_BAD_PBM: 7,
  ERROR_NOT_YZ: 8,
  ERROR_BAD_YZ: 9,
  ERROR_TOO_LARGE: 10,
  ERROR_LIMIT: 11,
  ERROR_ROWS_MISSING: 12,
  ERROR_BUFFER_FULL: 13,
});

// The largest width or height that a YZ header can hold.
export const MAX_DIMENSION = 4095;

// What a failed call throws: STATUS is the C interface's code, MESSAGE the
// words the programs print after the file's name.
export class PbmtoyzError extends Error {
  constructor(status, message) {
    super(message);
    this.name = "PbmtoyzError";
    this.status = status;
  }
}

// A module of one function that returns a v128: it validates only where
// the engine has WebAssembly SIMD.
const simdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // magic, version
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, //       type: () -> v128
  0x03, 0x02, 0x01, 0x00, //                         one function of that type
  0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b, // i32.const 0, i8x16.splat, end
]);

export function hasSimd() {
  return typeof WebAssembly === "object" && WebAssembly.validate(simdProbe);
}

const layouts = { packed: 0, bytes: 1 };
const decoder = new TextDecoder();

function moduleUrl(simd) {
  return new URL(simd ? "./wasm/pbmtoyz-simd.wasm" : "./wasm/pbmtoyz.wasm", import.meta.url);
}

async function moduleBytes(url) {
  if (url.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

// The module's imports: the few system calls that the C library's unused
// paths name. None is called on the paths the package takes; each fails as
// a system without them would.
function importsFor(module) {
  const unsupported = 52; // ENOSYS
  const imports = {};
  for (const { module: name, name: field, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== "function") continue;
    imports[name] ??= {};
    if (field === "proc_exit") {
      imports[name][field] = (code) => {
        throw new Error(`the module exited with status ${code}`);
      };
    } else if (field === "emscripten_notify_memory_growth") {
      imports[name][field] = () => {};
    } else {
      imports[name][field] = () => (name === "env" ? -unsupported : unsupported);
    }
  }
  return imports;
}

function bytesOf(input, what) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new PbmtoyzError(Status.ERROR_ARGUMENT, `${what} must be a Uint8Array, an ArrayBuffer or a view of one`);
}

function dimensionOption(value, name) {
  if (value === undefined) return MAX_DIMENSION;
  if (!Number.isInteger(value) || value < 0 || value > MAX_DIMENSION)
    throw new PbmtoyzError(Status.ERROR_ARGUMENT, `${name} must be a whole number from 0 to ${MAX_DIMENSION}`);
  return value;
}

// RGBA pixels as one 32-bit word each, in the engine's byte order.
const black = new Uint32Array(new Uint8Array([0, 0, 0, 255]).buffer)[0];
const white = new Uint32Array(new Uint8Array([255, 255, 255, 255]).buffer)[0];

// Each byte of a packed row as its eight RGBA words, so that a row is
// turned a byte at a time, not a bit.
let byteWords;

function packedToRGBA(packed, width, height, target) {
  const size = width * height * 4;
  const out = target ?? new Uint8ClampedArray(size);
  if (out.byteLength < size) throw new PbmtoyzError(Status.ERROR_ARGUMENT, `the target holds ${out.byteLength} bytes, the image needs ${size}`);
  if (out.byteOffset % 4 !== 0) throw new PbmtoyzError(Status.ERROR_ARGUMENT, "the target must start at a multiple of 4 bytes");
  if (!byteWords) {
    byteWords = new Uint32Array(256 * 8);
    for (let byte = 0; byte < 256; ++byte)
      for (let bit = 0; bit < 8; ++bit) byteWords[byte * 8 + bit] = (byte << bit) & 0x80 ? black : white;
  }
  const table = byteWords;
  const words = new Uint32Array(out.buffer, out.byteOffset, width * height);
  const rowBytes = (width + 7) >> 3;
  const wholeBytes = width >> 3;
  let i = 0;
  for (let y = 0; y < height; ++y) {
    const row = y * rowBytes;
    for (let x = 0; x < wholeBytes; ++x) {
      const t = packed[row + x] << 3;
      words[i] = table[t];
      words[i + 1] = table[t + 1];
      words[i + 2] = table[t + 2];
      words[i + 3] = table[t + 3];
      words[i + 4] = table[t + 4];
      words[i + 5] = table[t + 5];
      words[i + 6] = table[t + 6];
      words[i + 7] = table[t + 7];
      i += 8;
    }
    // The pixels of the last byte that is not whole.
    const t = packed[row + wholeBytes] << 3;
    for (let bit = 0; bit < (width & 7); ++bit) words[i++] = table[t + bit];
  }
  return out;
}

class Pbmtoyz {
  #exports;
  #memory;

  constructor(instance) {
    this.#exports = instance.exports;
    this.#memory = instance.exports.memory;
    this.version = this.#string(this.#exports.pbmtoyz_version());
  }

  #string(pointer) {
    const bytes = new Uint8Array(this.#memory.buffer, pointer >>> 0);
    return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  // Runs CALL with INPUT copied into the module's memory; returns the
  // output it left there, copied out, or throws its failure.
  #run(input, call) {
    const e = this.#exports;
    const pointer = e.malloc(Math.max(input.length, 1)) >>> 0;
    if (pointer === 0) throw new PbmtoyzError(Status.ERROR_MEMORY, "out of memory");
    try {
      new Uint8Array(this.#memory.buffer, pointer, input.length).set(input);
      const status = call(pointer, input.length);
      if (status !== Status.OK) throw new PbmtoyzError(status, this.#string(e.pbmtoyz_wasm_message()));
      const output = e.pbmtoyz_wasm_output() >>> 0;
      const size = e.pbmtoyz_wasm_output_size() >>> 0;
      const result = new Uint8Array(this.#memory.buffer, output, size).slice();
      e.free(output);
      return result;
    } finally {
      e.free(pointer);
    }
  }

  // The YZ bitmap that pbmtoyz writes for a PBM image (plain P1 or raw P4).
  pbmToYz(pbm) {
    return this.#run(bytesOf(pbm, "the PBM image"), (p, n) => this.#exports.pbmtoyz_wasm_pbm_to_yz(p, n));
  }

  // The PBM image that yztopbm writes for a YZ bitmap: raw (P4), or plain
  // (P1) as with --plain.
  yzToPbm(yz, { plain = false } = {}) {
    return this.#run(bytesOf(yz, "the YZ bitmap"), (p, n) => this.#exports.pbmtoyz_wasm_yz_to_pbm(p, n, plain ? 1 : 0));
  }

  // The pixels of a YZ bitmap: its rows packed, (width + 7) / 8 bytes
  // each, 1 = black, and toRGBA() for a canvas.
  decode(yz, { maxWidth, maxHeight } = {}) {
    const limits = [dimensionOption(maxWidth, "maxWidth"), dimensionOption(maxHeight, "maxHeight")];
    const e = this.#exports;
    const dimensions = e.malloc(8) >>> 0;
    if (dimensions === 0) throw new PbmtoyzError(Status.ERROR_MEMORY, "out of memory");
    let width;
    let height;
    let packed;
    try {
      packed = this.#run(bytesOf(yz, "the YZ bitmap"), (p, n) => {
        const status = e.pbmtoyz_wasm_decode(p, n, limits[0], limits[1], layouts.packed, dimensions);
        [width, height] = new Int32Array(this.#memory.buffer, dimensions, 2);
        return status;
      });
    } finally {
      e.free(dimensions);
    }
    return {
      width,
      height,
      packed,
      toRGBA: (target) => packedToRGBA(packed, width, height, target),
    };
  }

  // The YZ bitmap of WIDTH x HEIGHT pixels given in DATA, rows one after
  // another: "packed" as YZ rows are, or "bytes", one a pixel, 0 = white.
  encode({ width, height, data, layout = "packed" }) {
    const code = layouts[layout];
    if (code === undefined) throw new PbmtoyzError(Status.ERROR_ARGUMENT, `unknown layout "${layout}": "packed" or "bytes"`);
    for (const [name, value] of [["width", width], ["height", height]])
      if (!Number.isInteger(value) || value < 0)
        throw new PbmtoyzError(Status.ERROR_ARGUMENT, `${name} must be a whole number, 0 or more`);
    const pixels = bytesOf(data ?? new Uint8Array(0), "the pixels");
    const rowSize = layout === "packed" ? (width + 7) >> 3 : width;
    // Only when the image fits a YZ header: the encoder words a larger one itself.
    if (width <= MAX_DIMENSION && height <= MAX_DIMENSION && pixels.length < rowSize * height)
      throw new PbmtoyzError(Status.ERROR_ARGUMENT, `the pixels are ${pixels.length} bytes, and ${width} x ${height} in layout "${layout}" needs ${rowSize * height}`);
    return this.#run(pixels, (p) => this.#exports.pbmtoyz_wasm_encode(width, height, p, code));
  }
}

let loaded;

// Loads the module, once: init() again gives the same object. OPTIONS.simd
// chooses the module (by default, SIMD where the engine has it);
// OPTIONS.module gives its bytes, a compiled WebAssembly.Module, or a URL,
// for a bundler or a page that keeps the modules elsewhere.
export function init(options = {}) {
  const fresh = options.simd !== undefined || options.module !== undefined;
  if (!fresh && loaded) return loaded;
  const promise = (async () => {
    const simd = options.simd ?? hasSimd();
    let source = options.module ?? moduleUrl(simd);
    if (typeof source === "string") source = new URL(source, import.meta.url);
    if (source instanceof URL) source = await moduleBytes(source);
    const module = source instanceof WebAssembly.Module ? source : await WebAssembly.compile(source);
    const instance = await WebAssembly.instantiate(module, importsFor(module));
    instance.exports._initialize?.();
    const api = new Pbmtoyz(instance);
    api.simd = simd;
    return Object.freeze(api);
  })();
  if (!fresh) {
    loaded = promise;
    promise.catch(() => {
      loaded = undefined;
    });
  }
  return promise;
}
