// SPDX-License-Identifier: MIT
// index.d.ts as a TypeScript user meets it, under strict: this file is only
// type-checked (tsc --noEmit), never run.
import { init, MAX_DIMENSION, PbmtoyzError, Status, hasSimd, type DecodedBitmap, type Pbmtoyz } from "../index.js";

async function use(pbm: Uint8Array): Promise<number> {
  const yz: Pbmtoyz = await init({ simd: hasSimd() });
  const version: string = yz.version;
  const bitmap: Uint8Array = yz.pbmToYz(pbm);
  const back: Uint8Array = yz.yzToPbm(bitmap.buffer, { plain: true });
  const decoded: DecodedBitmap = yz.decode(bitmap, { maxWidth: MAX_DIMENSION, maxHeight: 100 });
  const rgba: Uint8ClampedArray = decoded.toRGBA();
  const into: Uint8Array = decoded.toRGBA(new Uint8Array(decoded.width * decoded.height * 4));
  const again: Uint8Array = yz.encode({ width: decoded.width, height: decoded.height, data: decoded.packed, layout: "packed" });
  try {
    yz.encode({ width: 0, height: 0 });
  } catch (error) {
    if (error instanceof PbmtoyzError && error.status === Status.ERROR_ARGUMENT) return -1;
  }
  // @ts-expect-error: a layout the package does not know
  yz.encode({ width: 1, height: 1, data: new Uint8Array(1), layout: "rgba" });
  return version.length + back.length + rgba.length + into.length + again.length;
}
void use;
