// SPDX-License-Identifier: MIT
// pbmtoyz: PBM images to YZ bitmaps and back, in Node.js and browsers.

/** The C interface's status codes (pbmtoyz.h). */
export declare const Status: Readonly<{
  OK: 0;
  ERROR_ARGUMENT: 1;
  ERROR_MEMORY: 2;
  ERROR_READ: 3;
  ERROR_WRITE: 4;
  ERROR_TRUNCATED: 5;
  ERROR_NOT_PBM: 6;
  ERROR_BAD_PBM: 7;
  ERROR_NOT_YZ: 8;
  ERROR_BAD_YZ: 9;
  ERROR_TOO_LARGE: 10;
  ERROR_LIMIT: 11;
  ERROR_ROWS_MISSING: 12;
  ERROR_BUFFER_FULL: 13;
}>;

/** The largest width or height that a YZ header can hold. */
export declare const MAX_DIMENSION: 4095;

/** What a failed call throws. */
export declare class PbmtoyzError extends Error {
  constructor(status: number, message: string);
  readonly name: "PbmtoyzError";
  /** The C interface's code, one of Status. */
  readonly status: number;
}

/** Bytes as the calls take them. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

export interface DecodedBitmap {
  readonly width: number;
  readonly height: number;
  /** The rows, (width + 7) >> 3 bytes each, most significant bit first, 1 = black. */
  readonly packed: Uint8Array;
  /** The pixels as RGBA, black (0, 0, 0, 255), white (255, 255, 255, 255): into TARGET
   * (an ImageData's data, for instance) when given, else into a new array. */
  toRGBA<T extends Uint8Array | Uint8ClampedArray = Uint8ClampedArray>(target?: T): T;
}

export interface Image {
  width: number;
  height: number;
  /** The rows one after another: "packed" as YZ rows are, "bytes" one a pixel, 0 = white. */
  data?: Bytes;
  layout?: "packed" | "bytes";
}

export interface Pbmtoyz {
  /** The library's version, "1.1.0". */
  readonly version: string;
  /** Whether the SIMD module was loaded. */
  readonly simd: boolean;
  /** The YZ bitmap that pbmtoyz writes for a PBM image (plain P1 or raw P4). */
  pbmToYz(pbm: Bytes): Uint8Array;
  /** The PBM image that yztopbm writes: raw (P4), or plain (P1) as with --plain. */
  yzToPbm(yz: Bytes, options?: { plain?: boolean }): Uint8Array;
  /** The pixels of a YZ bitmap; a larger header than the limits fails with ERROR_LIMIT. */
  decode(yz: Bytes, options?: { maxWidth?: number; maxHeight?: number }): DecodedBitmap;
  /** The YZ bitmap of an image. */
  encode(image: Image): Uint8Array;
}

export interface InitOptions {
  /** The SIMD module or the portable one; by default SIMD where the engine has it. */
  simd?: boolean;
  /** The module itself: its bytes, compiled, or where to fetch it. */
  module?: BufferSource | WebAssembly.Module | URL | string;
}

/** Loads the module; without options, once, and later calls give the same object. */
export declare function init(options?: InitOptions): Promise<Pbmtoyz>;

/** Whether this engine runs WebAssembly SIMD. */
export declare function hasSimd(): boolean;
