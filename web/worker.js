// SPDX-License-Identifier: MIT
// The page's worker: it loads the pbmtoyz module and does all the work on
// a file, so that a large image never holds up the page. A request is
// { id, file, method: "dither" | "threshold", level, scale }; the answer
// names the same id and is one of
//   { kind: "pbm" | "yz" | "image", width, height, yz, bitmap, pbm?, details }
//   { kind: "too-large", width, height, fit }   (an image past 4095, not scaled)
//   { kind: "error", message }                 (the words to show after the file's name)
import { init, MAX_DIMENSION, PbmtoyzError } from "./pbmtoyz/index.js";
import { dither, fitWithin, luma, paletteBilevel, scaleDown, threshold } from "./bilevel.js";

const yzReady = init();

// Words for a failure that the package does not word itself.
class PageError extends Error {}

const startsWith = (bytes, prefix, at = 0) => prefix.every((b, i) => bytes[at + i] === b);
const ascii = (text) => Array.from(text, (c) => c.charCodeAt(0));

// The kind of image the browser is asked to decode, by its first bytes.
function imageType(bytes) {
  if (startsWith(bytes, [0x89, ...ascii("PNG\r\n"), 0x1a, 0x0a])) return "image/png";
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return "image/jpeg";
  if (startsWith(bytes, ascii("GIF8"))) return "image/gif";
  if (startsWith(bytes, ascii("RIFF")) && startsWith(bytes, ascii("WEBP"), 8)) return "image/webp";
  if (startsWith(bytes, ascii("BM"))) return "image/bmp";
  return null;
}

// An image that Pillow opens as a palette image (mode "P"), which its
// convert("1") does not dither: a PNG of colour type 3 (byte 25, in the
// first chunk, IHDR), and a GIF, whose first frame Pillow reads as one.
function isPaletteImage(bytes, type) {
  if (type === "image/gif") return true;
  return type === "image/png" && startsWith(bytes, ascii("IHDR"), 12) && bytes[25] === 3;
}

const typeNames = { "image/png": "PNG", "image/jpeg": "JPEG", "image/gif": "GIF", "image/webp": "WebP", "image/bmp": "BMP" };

// The decoded colours of the first frame, not premultiplied by alpha and
// with no colour management, as Pillow reads them: WebCodecs' ImageDecoder
// gives them where it can; otherwise a canvas, which is exact for opaque
// pixels but keeps premultiplied colours, so those under partial alpha may
// differ by a level and those under none are lost.
async function decodeImage(bytes, type) {
  const options = { premultiplyAlpha: "none", colorSpaceConversion: "none" };
  if (typeof ImageDecoder === "function" && (await ImageDecoder.isTypeSupported(type))) {
    let decoder;
    let frame;
    try {
      decoder = new ImageDecoder({ data: bytes, type, ...options });
      frame = (await decoder.decode({ frameIndex: 0 })).image;
    } catch {
      decoder?.close();
      throw new PageError(`this ${typeNames[type]} image could not be decoded: it is damaged or of a kind this browser does not read`);
    }
    try {
      const { format } = frame;
      if (["RGBA", "RGBX", "BGRA", "BGRX"].includes(format)) {
        const { width, height } = frame.visibleRect;
        const rect = { x: frame.visibleRect.x, y: frame.visibleRect.y, width, height };
        const rgba = new Uint8ClampedArray(width * height * 4);
        await frame.copyTo(rgba, { rect, layout: [{ offset: 0, stride: width * 4 }] });
        const blue = format.startsWith("B");
        const opaque = format.endsWith("X");
        if (blue || opaque) {
          for (let i = 0; i < rgba.length; i += 4) {
            if (blue) [rgba[i], rgba[i + 2]] = [rgba[i + 2], rgba[i]];
            if (opaque) rgba[i + 3] = 255;
          }
        }
        return { width, height, rgba };
      }
    } finally {
      frame.close();
      decoder.close();
    }
  }
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes], { type }), options);
  } catch {
    throw new PageError(`this ${typeNames[type]} image could not be decoded: it is damaged or of a kind this browser does not read`);
  }
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return { width, height, rgba: context.getImageData(0, 0, width, height).data };
}

async function convertImage(yz, bytes, type, request) {
  const image = await decodeImage(bytes, type);
  let { width, height } = image;
  const fit = fitWithin(width, height, MAX_DIMENSION);
  const scaled = fit.width !== width || fit.height !== height;
  if (scaled && !request.scale) return { kind: "too-large", width, height, fit };
  const palette = isPaletteImage(bytes, type);
  const details = { type: typeNames[type], palette, method: request.method, level: request.level };
  let pixels;
  if (request.method === "threshold") {
    let levels = luma(image.rgba, width, height, { rounded: true });
    if (scaled) levels = scaleDown(levels, width, height, fit.width, fit.height);
    pixels = threshold(levels, request.level);
  } else if (palette && !scaled) {
    pixels = paletteBilevel(image.rgba, width, height);
  } else {
    let levels = luma(image.rgba, width, height);
    if (scaled) levels = scaleDown(levels, width, height, fit.width, fit.height);
    pixels = dither(levels, fit.width, fit.height);
  }
  if (scaled) details.scaledFrom = { width, height };
  ({ width, height } = fit);
  const bitmap = yz.encode({ width, height, data: pixels, layout: "bytes" });
  return { kind: "image", width, height, yz: bitmap, rgba: yz.decode(bitmap).toRGBA(), details };
}

async function handle(request) {
  const yz = await yzReady;
  const bytes = new Uint8Array(await request.file.arrayBuffer());
  const type = imageType(bytes);
  if (bytes[0] === 0x50 /* P */) {
    const bitmap = yz.pbmToYz(bytes);
    const { width, height, toRGBA } = yz.decode(bitmap);
    return { kind: "pbm", width, height, yz: bitmap, rgba: toRGBA() };
  }
  if (type) return convertImage(yz, bytes, type, request);
  const { width, height, toRGBA } = yz.decode(bytes);
  return { kind: "yz", width, height, yz: bytes, rgba: toRGBA(), pbm: yz.yzToPbm(bytes) };
}

self.addEventListener("message", async ({ data: request }) => {
  let answer;
  try {
    answer = await handle(request);
  } catch (error) {
    const words = error instanceof PbmtoyzError || error instanceof PageError ? error.message : String(error);
    answer = { kind: "error", message: words };
  }
  answer.id = request.id;
  // The pixels go as an ImageBitmap, ready to draw, so that the page does
  // not copy a large image into its canvas itself.
  if (answer.rgba) {
    if (answer.width > 0 && answer.height > 0)
      answer.bitmap = await createImageBitmap(new ImageData(answer.rgba, answer.width, answer.height));
    delete answer.rgba;
  }
  const moved = [answer.yz, answer.pbm].filter(Boolean).map((array) => array.buffer);
  self.postMessage(answer, [...new Set(moved), ...(answer.bitmap ? [answer.bitmap] : [])]);
});
