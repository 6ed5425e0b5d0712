// The Khronos glTF validator on each file given: prints one JSON line per file with its counts
// of errors, warnings, infos and hints, and the messages.
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const validator = require('gltf-validator');
for (const file of process.argv.slice(2)) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)),
                                               { maxIssues: 100 });
  const i = report.issues;
  console.log(JSON.stringify({ file, errors: i.numErrors, warnings: i.numWarnings,
                               infos: i.numInfos, hints: i.numHints,
                               messages: i.messages.map((m) => `${m.code} ${m.message} ${m.pointer || ''}`) }));
}
