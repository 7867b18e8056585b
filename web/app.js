// SPDX-License-Identifier: MIT
// The page: a PBM becomes a YZ bitmap, a YZ bitmap is shown and becomes a
// PBM or a PNG, and another image (PNG, JPEG, GIF, WebP) is made black and
// white and a YZ bitmap. The work is done in worker.js, which loads the
// pbmtoyz package (served as ./pbmtoyz/); this file only shows it.

const $ = (id) => document.getElementById(id);
const worker = new Worker(new URL("./worker.js", import.meta.url), { type: "module" });
let links = [];
let current = null; // { file, id } of the file shown or being worked on
let requests = 0;

function reset() {
  delete document.body.dataset.state;
  $("error").textContent = "";
  $("result").hidden = true;
  $("offer").hidden = true;
  $("notes").textContent = "";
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

function method() {
  const threshold = $("method-threshold").checked;
  const level = Math.min(256, Math.max(0, Math.round(Number($("level").value)) || 0));
  return { method: threshold ? "threshold" : "dither", level };
}

function methodWords({ method: chosen, level }) {
  return chosen === "threshold" ? `Pixels of luma below ${level} made black.` : "Dithered (Floyd–Steinberg).";
}

function show(name, answer) {
  const { width, height, yz } = answer;
  const canvas = $("canvas");
  canvas.width = width;
  canvas.height = height;
  if (answer.bitmap) {
    canvas.getContext("2d").drawImage(answer.bitmap, 0, 0);
    answer.bitmap.close();
  }
  canvas.setAttribute("aria-label", `${name} as a black and white bitmap of ${width} by ${height} pixels`);
  zoom();
  const header = Array.from(yz.subarray(0, 8), (b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
  const text = String.fromCharCode(...yz.subarray(0, 8));
  $("details").replaceChildren(`${width} × ${height} pixels, ${yz.length} bytes. Header: `,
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

function finish(state, words) {
  $("status").textContent = words;
  document.body.dataset.state = state;
}

async function answered(file, answer) {
  const base = baseName(file.name);
  switch (answer.kind) {
    case "error":
      $("error").textContent = `${file.name}: ${answer.message}`;
      finish("error", "");
      return;
    case "too-large": {
      const { width, height, fit } = answer;
      $("offer-text").textContent = `${file.name} is ${width} × ${height} pixels, and a YZ bitmap holds at most 4095 ` +
        `either way. It can be scaled down to ${fit.width} × ${fit.height}, keeping its shape: each new pixel the ` +
        `mean luma of the pixels it covers, then made black and white.`;
      $("scale").textContent = `Scale down to ${fit.width} × ${fit.height}`;
      $("offer").hidden = false;
      finish("scale", `${file.name} is too large for a YZ bitmap; it can be scaled down.`);
      $("scale").focus();
      return;
    }
    case "pbm":
      $("title").textContent = `${file.name}: a PBM image, made a YZ bitmap`;
      show(file.name, answer);
      link(`Download ${base}.yz`, answer.yz, "application/octet-stream", `${base}.yz`).id = "yz-link";
      break;
    case "image": {
      const { details } = answer;
      $("title").textContent = `${file.name}: a ${details.type} image, made black and white and a YZ bitmap`;
      show(file.name, answer);
      const notes = [];
      if (details.scaledFrom) notes.push(`Scaled down from ${details.scaledFrom.width} × ${details.scaledFrom.height} by area averaging.`);
      if (details.method === "dither" && details.palette && !details.scaledFrom)
        notes.push(`A ${details.type === "GIF" ? "GIF" : "palette PNG"}, a palette image: Pillow's convert("1") does not dither these but makes each colour of luma below 128 black, and so does this page.`);
      else notes.push(methodWords(details));
      $("notes").textContent = notes.join(" ");
      link(`Download ${base}.yz`, answer.yz, "application/octet-stream", `${base}.yz`).id = "yz-link";
      break;
    }
    case "yz": {
      $("title").textContent = `${file.name}: a YZ bitmap`;
      show(file.name, answer);
      link(`Download ${base}.pbm`, answer.pbm, "image/x-portable-bitmap", `${base}.pbm`).id = "pbm-link";
      const png = await new Promise((resolve) => $("canvas").toBlob(resolve, "image/png"));
      if (png) link(`Download ${base}.png`, png, "image/png", `${base}.png`).id = "png-link";
      break;
    }
  }
  finish("done", `${$("title").textContent}: ${answer.width} × ${answer.height} pixels, ${answer.yz.length} bytes.`);
}

function open(file, { scale = false } = {}) {
  reset();
  current = { file, id: ++requests, scaled: scale };
  $("status").textContent = `Working on ${file.name}…`;
  worker.postMessage({ id: current.id, file, scale, ...method() });
}

worker.addEventListener("message", ({ data: answer }) => {
  if (!current || answer.id !== current.id) return; // a file since replaced
  current.kind = answer.kind;
  answered(current.file, answer);
});
worker.addEventListener("error", () => {
  $("error").textContent = "The page's worker could not be started.";
  finish("error", "");
});

$("file").addEventListener("change", () => {
  if ($("file").files.length > 0) open($("file").files[0]);
});
$("scale").addEventListener("click", () => {
  if (current) open(current.file, { scale: true });
});
// A new choice of black and white redoes the image shown.
for (const id of ["method-dither", "method-threshold", "level"]) {
  $(id).addEventListener("change", () => {
    if (current && current.kind === "image") open(current.file, { scale: current.scaled });
  });
}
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
