// SPDX-License-Identifier: MIT
// A PBM image to a YZ bitmap in Node.js, with the npm package pbmtoyz:
//   node examples/convert_in_node.mjs examples/sample.pbm > sample.yz
// writes the bytes that pbmtoyz writes.
import { readFileSync } from "node:fs";
import { init, PbmtoyzError } from "../npm/index.js"; // "pbmtoyz" where the package is installed

const [file = "examples/sample.pbm"] = process.argv.slice(2);
const yz = await init();
try {
  process.stdout.write(yz.pbmToYz(readFileSync(file)));
} catch (error) {
  if (!(error instanceof PbmtoyzError)) throw error;
  console.error(`convert_in_node: ${file}: ${error.message}`);
  process.exitCode = 1;
}
