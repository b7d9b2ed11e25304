// What the tests of the page share: the paths ctest hands them, loading the
// WebAssembly core under node, and reading the corpus of random scripts.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {createRequire} from 'node:module';

export function env(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (ctest sets it; see tests/CMakeLists.txt)`);
  return v;
}

// The core's API (web/drumwav.js) over the built module (drumwav-core.js
// and drumwav-core.wasm), under node: the code the page's worker runs.
export function nodeApi(coreFile, apiFile) {
  const require = createRequire(coreFile);
  const {makeApi} = require(apiFile);
  // The module is handed its bytes, as the page's worker hands them.
  const wasmBinary = fs.readFileSync(coreFile.replace(/\.js$/, '.wasm'));
  return makeApi(require(coreFile), {wasmBinary});
}

// drumwav-check's report as the program prints it for the file name:
// "NAME:LINE: warning|error: MESSAGE" lines (no ":LINE" for the whole file),
// the grid, then "NAME: summary: ...". The tests read the program's output
// with it, to hold the page's findings, summary and grid to it.
export function parseReport(text, name) {
  const findings = [];
  const grid = [];
  let summary = '';
  const head = name + ':';
  const finding = /^(?::(\d+))?: (warning|error): (.*)$/s;
  for (const line of text.split('\n')) {
    if (line === '') continue;
    if (line.startsWith(head + ' summary: ')) {
      summary = line.slice(head.length + ' summary: '.length);
      continue;
    }
    const m = line.startsWith(head) ? finding.exec(line.slice(name.length)) : null;
    if (m) {
      findings.push({line: m[1] === undefined ? 0 : Number(m[1]), level: m[2], message: m[3]});
    } else {
      grid.push(line);
    }
  }
  return {findings, summary, grid: grid.join('\n')};
}

// The table of bad option values every door refuses alike
// (tests/option_errors.tsv, or drumwav-groove's in
// tests/groove_option_errors.tsv): {program, option, value, text}, text what
// the refusal says after "OPTION: ".
export function optionErrors(table = 'option_errors.tsv') {
  const file = new URL('../' + table, import.meta.url);
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l !== '' && !l.startsWith('#')).map((l) => {
    const [program, option, value, text] = l.split('\t');
    return {program, option, value, text};
  });
}

// The corpus written by drumwav_web_corpus: each script with drumwav's exit
// status, standard output and WAV file (null when it wrote none).
export function readCorpus(dir) {
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
  return manifest.map((e) => {
    const wavPath = path.join(dir, `${e.seed}.wav`);
    return {
      seed: e.seed,
      status: e.status,
      message: e.message,
      script: new Uint8Array(fs.readFileSync(path.join(dir, `${e.seed}.txt`))),
      wav: fs.existsSync(wavPath) ? new Uint8Array(fs.readFileSync(wavPath)) : null,
    };
  });
}

export function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  return i;
}

// Compares one render with drumwav's; returns a description of the first
// difference, or '' when they agree.
export function compareRender(got, want) {
  if (got.status !== want.status) return `status ${got.status}, drumwav ${want.status}`;
  if (got.message !== want.message) return `message ${JSON.stringify(got.message)}, drumwav ${JSON.stringify(want.message)}`;
  if ((got.wav === null) !== (want.wav === null)) return `wav ${got.wav === null ? 'missing' : 'written'}, drumwav's ${want.wav === null ? 'missing' : 'written'}`;
  if (got.wav === null) return '';
  if (got.wav.length !== want.wav.length) return `${got.wav.length} bytes, drumwav ${want.wav.length}`;
  const at = firstDifference(got.wav, want.wav);
  return at === got.wav.length ? '' : `first difference at byte ${at}`;
}

// What the drumwav-export executable (exe) writes for a script file with
// the options args ('--midi' or '--labels' first, then the rest):
// {status, output (the file's bytes, null when it writes none), messages
// (its standard error's lines)}. The file is written into dir.
export function drumwavExportOf(exe, args, file, dir) {
  const out = path.join(dir, 'export.out');
  fs.rmSync(out, {force: true});
  const r = spawnSync(exe, [args[0], out, ...args.slice(1), file], {encoding: 'utf8'});
  if (r.status === null) throw new Error(`${exe} did not exit normally: ${r.signal || r.error}`);
  return {status: r.status, output: fs.existsSync(out) ? new Uint8Array(fs.readFileSync(out)) : null,
          messages: r.stderr.split('\n').filter((l) => l !== '')};
}
