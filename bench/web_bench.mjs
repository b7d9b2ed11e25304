// The page's speed in a real browser beside the native build: each bundled
// example and the groove workload rendered through drumwav.render in
// Chromium (performance.now around each call, so the worker's round trip is
// in it: the script posted to the worker, rendered there, the file handed
// back; the first call, then the median of the runs after it) and through the
// same C API calls natively in one process (drumwav_web_native_bench). Also the size of the page's JS and
// WASM. Needs the web target and the bench workloads built, and playwright-core
// (npm ci --prefix web).
//
// Usage: node bench/web_bench.mjs BUILD_DIR [--runs N]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import vm from 'node:vm';
import {serve} from '../tests/web/server.mjs';
import {playwrightChromium, launch, openPage} from '../tests/web/browser.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const build = path.resolve(args[0] || 'build');
const runsAt = args.indexOf('--runs');
const runs = runsAt >= 0 ? Math.max(1, Number(args[runsAt + 1])) : 21;
const webDir = path.join(build, 'web');
// Debian's chromium as found on PATH, unless DRUMWAV_CHROMIUM names one.
const chromiumPath = process.env.DRUMWAV_CHROMIUM ||
    (process.env.PATH || '').split(':').map((d) => path.join(d, 'chromium')).find((p) => fs.existsSync(p));

const chromium = playwrightChromium(path.join(source, 'web', 'node_modules'));
if (chromium === null) {
  console.log('playwright-core is not installed: run npm ci --prefix web');
  process.exit(2);
}
// The bundled examples' names, from the page's examples.js.
const bundled = {};
vm.runInNewContext(fs.readFileSync(path.join(webDir, 'examples.js'), 'utf8'), {self: bundled});
const examples = bundled.drumwavExamples.map((e) => e.name);
const files = [...examples.map((e) => path.join(source, 'examples', `${e}.txt`)),
               path.join(build, 'bench', 'workloads', 'groove.txt')];

// The native figures: with the block code the processor allows (AVX2 where
// it has it) and with the baseline copy, the code WebAssembly runs.
function nativeRuns(extra) {
  const times = new Map();
  const out = execFileSync(path.join(build, 'bench', 'drumwav_web_native_bench'),
                           ['--runs', String(runs), ...extra, ...files], {encoding: 'utf8'});
  for (const line of out.trim().split('\n')) {
    const [name, first, med, bytes] = line.split(' ');
    times.set(name, {first: Number(first), median: Number(med), bytes: Number(bytes)});
  }
  return times;
}
const native = nativeRuns([]);
const baseline = nativeRuns(['--baseline']);

const server = await serve(webDir);
const browser = await launch(chromium, chromiumPath);
const {page, context} = await openPage(browser, server.url);
const rows = [];
for (const f of files) {
  const name = path.basename(f, '.txt');
  const script = fs.readFileSync(f, 'utf8');
  const web = await page.evaluate(async ({script, runs}) => {
    const bytes = new TextEncoder().encode(script);
    const time = async () => {
      const t0 = performance.now();
      const r = await drumwav.render(bytes);
      return [performance.now() - t0, r.wav.length];
    };
    const [first, size] = await time();
    const times = [];
    for (let k = 0; k < runs; k++) times.push((await time())[0]);
    times.sort((a, b) => a - b);
    const n = times.length;
    return {first, median: n % 2 ? times[(n - 1) / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, bytes: size};
  }, {script, runs});
  const nat = native.get(name);
  if (nat.bytes !== web.bytes) throw new Error(`${name}: ${web.bytes} bytes in the browser, ${nat.bytes} natively`);
  rows.push([name, web.first, web.median, nat.median, baseline.get(name).median]);
}
await context.close();
await browser.close();
await server.close();

const pad = (s, n) => String(s).padStart(n);
console.log(`runs: ${runs} after the first; times in ms`);
console.log(`${'script'.padEnd(10)}${pad('web first', 11)}${pad('web ms', 9)}${pad('native ms', 11)}` +
            `${pad('ratio', 7)}${pad('baseline ms', 13)}${pad('ratio', 7)}`);
for (const [name, wf, wm, nm, bm] of rows) {
  console.log(`${name.padEnd(10)}${pad(wf.toFixed(2), 11)}${pad(wm.toFixed(2), 9)}${pad(nm.toFixed(2), 11)}` +
              `${pad((wm / nm).toFixed(2), 7)}${pad(bm.toFixed(2), 13)}${pad((wm / bm).toFixed(2), 7)}`);
}
const parts = fs.readdirSync(path.join(webDir, 'page')).filter((f) => f.endsWith('.js')).map((f) => 'page/' + f);
const sizes = ['drumwav-worker.js', 'examples.js', 'client.js', ...parts].map(
    (f) => [f, fs.statSync(path.join(webDir, f)).size]);
const total = sizes.reduce((n, [, s]) => n + s, 0);
console.log(`page JS and WASM: ${sizes.map(([f, s]) => `${f} ${s}`).join(', ')}; total ${total} bytes ` +
            `(${(total / 1024).toFixed(1)} KB)`);
