// SPDX-License-Identifier: MIT
// The package's tests as CTest runs them: node --test of the files named,
// or exit status 77 (skipped) where the modules are not built (cmake
// --workflow --preset wasm) or, for the page's test, where playwright-core
// (npm ci in npm/) or Chromium is missing.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const skipped = 77;
const missing = ["../wasm/pbmtoyz.wasm", "../wasm/pbmtoyz-simd.wasm"].filter((path) => !existsSync(here(path)));
if (missing.length > 0) {
  console.log(`skipped: no ${missing.join(", ")}: build them with cmake --workflow --preset wasm`);
  process.exit(skipped);
}
const files = process.argv.slice(2);
if (files.some((file) => file.includes("page")) && !existsSync(here("../node_modules/playwright-core"))) {
  console.log("skipped: no playwright-core: run npm ci in npm/");
  process.exit(skipped);
}
const chromium = spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]);
if (files.some((file) => file.includes("page")) && chromium.status !== 0) {
  console.log("skipped: no chromium on PATH");
  process.exit(skipped);
}
const result = spawnSync(process.execPath, ["--test", ...files.map((file) => here(file))], { stdio: "inherit" });
process.exit(result.status ?? 1);
