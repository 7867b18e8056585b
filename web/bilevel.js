// SPDX-License-Identifier: MIT
// Grey or colour pixels made black and white, with the same results as
// Pillow's Image.convert("1") (Floyd-Steinberg) and as
// convert("L").point(lambda v: 255 if v >= t else 0, "1") (a threshold):
// one byte a pixel out, 1 = black, the "bytes" layout of encode().
// No DOM here: the page's worker and the tests under Node.js both use it.

// Luma as convert("1") takes it from an RGB pixel: ITU-R 601-2 weights in
// thousandths, the sum truncated. (It does not go through convert("L"),
// whose rounding gives a different value for some colours.)
function lumaTruncated(r, g, b) {
  return Math.floor((r * 299 + g * 587 + b * 114) / 1000);
}

// Luma as convert("L") gives it: the same weights in 16-bit fixed point,
// rounded.
function lumaRounded(r, g, b) {
  return (r * 19595 + g * 38470 + b * 7471 + 0x8000) >>> 16;
}

// The luma of each RGBA pixel, one byte a pixel. Alpha is not looked at:
// Pillow's convert("1") and convert("L") drop it and keep the colour
// stored under it, so RGBA must be the decoded colours, not premultiplied.
export function luma(rgba, width, height, { rounded = false } = {}) {
  const count = width * height;
  const out = new Uint8Array(count);
  const f = rounded ? lumaRounded : lumaTruncated;
  for (let i = 0, j = 0; i < count; ++i, j += 4) out[i] = f(rgba[j], rgba[j + 1], rgba[j + 2]);
  return out;
}

// Pixels of LUMA below LEVEL black.
export function threshold(lumaBytes, level = 128) {
  const out = new Uint8Array(lumaBytes.length);
  for (let i = 0; i < out.length; ++i) out[i] = lumaBytes[i] < level ? 1 : 0;
  return out;
}

// Floyd-Steinberg error diffusion as Pillow does it, left to right on every
// row: a pixel is white above 128 once its share of the errors is added,
// and the errors carried are in sixteenths, divided with truncation
// towards zero, so the bytes agree with Pillow's to the bit.
export function dither(lumaBytes, width, height) {
  const out = new Uint8Array(width * height);
  // errors[x + 1] holds what the row above left for column x.
  const errors = new Int32Array(width + 1);
  for (let y = 0, i = 0; y < height; ++y) {
    let l = 0; // the error of the pixel to the left, times 7 so far
    let l0 = 0; // what goes below-left, gathered
    let l1 = 0; // the error of the pixel before, for below-right
    let x = 0;
    for (; x < width; ++x, ++i) {
      let v = lumaBytes[i] + Math.trunc((l + errors[x + 1]) / 16);
      v = v < 0 ? 0 : v > 255 ? 255 : v;
      const white = v > 128;
      out[i] = white ? 0 : 1;
      l = v - (white ? 255 : 0);
      const e = l;
      const twice = l + l;
      l += twice; // 3e
      errors[x] = l + l0;
      l += twice; // 5e
      l0 = l + l1;
      l1 = e;
      l += twice; // 7e
    }
    errors[x] = l0;
  }
  return out;
}

// Pillow's convert("1") of a palette image does not dither: each colour's
// luma, truncated, is held to 128.
export function paletteBilevel(rgba, width, height) {
  return threshold(luma(rgba, width, height), 128);
}

// The size of a WIDTH x HEIGHT image scaled down to fit LIMIT both ways,
// keeping its aspect ratio as near as whole pixels allow.
export function fitWithin(width, height, limit) {
  if (width <= limit && height <= limit) return { width, height };
  const factor = limit / Math.max(width, height);
  return {
    width: Math.min(limit, Math.max(1, Math.round(width * factor))),
    height: Math.min(limit, Math.max(1, Math.round(height * factor))),
  };
}

// Weights for one axis: output pixel i covers source pixels from i * step
// to (i + 1) * step, each weighted by how much of it lies inside.
function areaSpans(from, to) {
  const step = from / to;
  const spans = [];
  for (let i = 0; i < to; ++i) {
    const start = i * step;
    const end = Math.min(from, (i + 1) * step);
    const first = Math.floor(start);
    const weights = [];
    for (let s = first; s < end; ++s) weights.push((Math.min(end, s + 1) - Math.max(start, s)) / step);
    spans.push({ first, weights });
  }
  return spans;
}

// One byte a pixel scaled down by area averaging: each new pixel is the
// mean of the source pixels it covers, each weighted by the share covered, rounded.
export function scaleDown(bytes, width, height, newWidth, newHeight) {
  const columns = areaSpans(width, newWidth);
  const rows = areaSpans(height, newHeight);
  // Across first, into a float row per source row, then down.
  const across = new Float32Array(newWidth * height);
  for (let y = 0; y < height; ++y) {
    const source = y * width;
    for (let x = 0; x < newWidth; ++x) {
      const { first, weights } = columns[x];
      let sum = 0;
      for (let k = 0; k < weights.length; ++k) sum += bytes[source + first + k] * weights[k];
      across[y * newWidth + x] = sum;
    }
  }
  const out = new Uint8Array(newWidth * newHeight);
  for (let y = 0; y < newHeight; ++y) {
    const { first, weights } = rows[y];
    for (let x = 0; x < newWidth; ++x) {
      let sum = 0;
      for (let k = 0; k < weights.length; ++k) sum += across[(first + k) * newWidth + x] * weights[k];
      out[y * newWidth + x] = Math.min(255, Math.max(0, Math.round(sum)));
    }
  }
  return out;
}
