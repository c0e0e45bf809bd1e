// Validates documents against the spec schema with ajv (draft 2020-12): node validate.mjs SCHEMA CASES.
// CASES is a JSON array of {name, valid, doc}; prints "validation ok" when every verdict matches.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const Ajv2020 = require("ajv/dist/2020.js");
const [schemaPath, casesPath] = process.argv.slice(2);
const envelope = JSON.parse(readFileSync(schemaPath, "utf8"));
const ajv = new Ajv2020({ strict: false, allErrors: false });
const validate = ajv.compile(envelope.data);
let failed = 0;
for (const c of JSON.parse(readFileSync(casesPath, "utf8"))) {
  const ok = validate(c.doc);
  if (ok !== c.valid) {
    failed++;
    console.log(`${c.name}: expected ${c.valid ? "valid" : "invalid"}, got ${ok ? "valid" : "invalid"} ` +
                JSON.stringify(validate.errors ?? []).slice(0, 400));
  }
}
console.log(failed ? `${failed} failed` : "validation ok");
process.exit(failed ? 1 : 0);
