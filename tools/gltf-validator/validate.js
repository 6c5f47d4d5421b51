// Validates glTF files with the Khronos validator. For each file, prints
// one line of counts and one line per issue; exits with 1 when any file has
// an error or a warning, with 2 when a file cannot be read.
'use strict';
const fs = require('fs');
const validator = require('gltf-validator');

async function main(files) {
  let status = 0;
  for (const file of files) {
    let bytes;
    try {
      bytes = new Uint8Array(fs.readFileSync(file));
    } catch (e) {
      console.log(`${file}: cannot read: ${e.message}`);
      status = 2;
      continue;
    }
    const report = await validator.validateBytes(bytes, { uri: file, maxIssues: 0 });
    const i = report.issues;
    console.log(`${file}: errors ${i.numErrors} warnings ${i.numWarnings} infos ${i.numInfos} hints ${i.numHints}`);
    const severities = ['error', 'warning', 'info', 'hint'];
    for (const m of i.messages)
      console.log(`  ${severities[m.severity]} ${m.code}: ${m.message}${m.pointer ? ' at ' + m.pointer : ''}`);
    if ((i.numErrors > 0 || i.numWarnings > 0) && status === 0)
      status = 1;
  }
  return status;
}

main(process.argv.slice(2)).then((status) => process.exit(status), (e) => {
  console.log(`validator failed: ${e && e.message ? e.message : e}`);
  process.exit(2);
});
