// SPDX-License-Identifier: MIT
// The page: a PBM becomes a YZ bitmap, a YZ bitmap is shown and becomes a
// PBM or a PNG, all by the pbmtoyz package (served as ./pbmtoyz/).
import { init, PbmtoyzError } from "./pbmtoyz/index.js";

const $ = (id) => document.getElementById(id);
const yzReady = init();
let links = [];

function reset() {
  delete document.body.dataset.state;
  $("error").textContent = "";
  $("result").hidden = true;
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  $("links").replaceChildren();
}

function link(text, bytes, type, name) {
  const a = document.createElement("a");
  const url = URL.createObjectURL(bytes instanceof Blob ? bytes : new Blob([bytes], { type }));
  links.push(url);
  a.href = url;
  a.download = name;
  a.textContent = text;
  $("links").append(a);
  return a;
}

function baseName(name) {
  return name.replace(/\.[^.]*$/, "") || "image";
}

function show(yz, bitmap) {
  const { width, height } = bitmap;
  const canvas = $("canvas");
  canvas.width = width;
  canvas.height = height;
  if (width > 0 && height > 0) {
    const image = new ImageData(width, height);
    bitmap.toRGBA(image.data);
    canvas.getContext("2d").putImageData(image, 0, 0);
  }
  canvas.setAttribute("aria-label", `a bitmap of ${width} by ${height} pixels`);
  zoom();
  const header = Array.from(yz.subarray(0, 8), (b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
  const text = String.fromCharCode(...yz.subarray(0, 8));
  $("details").innerHTML = "";
  $("details").append(`${width} × ${height} pixels, ${yz.length} bytes. Header: `,
                      Object.assign(document.createElement("code"), { textContent: header }), " (",
                      Object.assign(document.createElement("code"), { textContent: JSON.stringify(text) }), ")");
  $("result").hidden = false;
}

function zoom() {
  const canvas = $("canvas");
  const factor = Number($("zoom").value);
  canvas.style.width = `${canvas.width * factor}px`;
  canvas.style.height = `${canvas.height * factor}px`;
}

async function open(file) {
  reset();
  const yz = await yzReady;
  const bytes = new Uint8Array(await file.arrayBuffer());
  try {
    if (bytes[0] === 0x50 /* P */) {
      const bitmap = yz.pbmToYz(bytes);
      $("title").textContent = `${file.name}: a PBM image, made a YZ bitmap`;
      show(bitmap, yz.decode(bitmap));
      link(`Download ${baseName(file.name)}.yz`, bitmap, "application/octet-stream", `${baseName(file.name)}.yz`).id = "yz-link";
    } else {
      const bitmap = yz.decode(bytes);
      $("title").textContent = `${file.name}: a YZ bitmap`;
      show(bytes, bitmap);
      link(`Download ${baseName(file.name)}.pbm`, yz.yzToPbm(bytes), "image/x-portable-bitmap", `${baseName(file.name)}.pbm`).id = "pbm-link";
      const png = await new Promise((resolve) => $("canvas").toBlob(resolve, "image/png"));
      if (png) link(`Download ${baseName(file.name)}.png`, png, "image/png", `${baseName(file.name)}.png`).id = "png-link";
    }
    document.body.dataset.state = "done";
  } catch (error) {
    $("error").textContent = error instanceof PbmtoyzError ? `${file.name}: ${error.message}` : `${file.name}: ${error}`;
    document.body.dataset.state = "error";
  }
}

$("file").addEventListener("change", () => {
  if ($("file").files.length > 0) open($("file").files[0]);
});
$("zoom").addEventListener("change", zoom);
const drop = $("drop");
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  if (event.dataTransfer.files.length > 0) open(event.dataTransfer.files[0]);
});
