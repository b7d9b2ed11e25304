// The page's speed in a real browser beside the native build: each bundled
// example and the groove workload rendered through drumwav.render in
// Chromium (performance.now around each call, so the worker's round trip is
// in it: the script posted to the worker, rendered there, the file handed
// back; the first call, then the median of the runs after it) and through the
// same C API calls natively in one process (drumwav_web_native_bench); the
// same with each file given back (drumwav.release) as the page gives back
// the render it stops showing, so that the worker fills its buffer again
// rather than a fresh one, also as the mean over loops of calls (the
// browser's clock counts in steps of 0.1 ms). Beside it what Play costs: the worker's "run" (the check, the hits and the render
// in one round trip) against the same three calls natively. Then where a
// page render's time goes: the parts timed inside a worker made from the
// page's own worker script, the page's side of showing a render (the Blob
// URL the audio element plays, the waveform) and the whole of it, from the
// request to the render shown. Also the size of the page's JS and WASM. Needs
// the web target and the bench workloads built, and playwright-core (npm ci
// --prefix web). Run it under `taskset -c CPU` to hold the browser and the
// native build to one processor alike.
//
// Usage: node bench/web_bench.mjs BUILD_DIR [--runs N] [--web DIR]
//
// --web DIR times the page in DIR (another build of it, to compare) in place
// of BUILD_DIR/web.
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
const webAt = args.indexOf('--web');
const webDir = webAt >= 0 ? path.resolve(args[webAt + 1]) : path.join(build, 'web');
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
    const [name, first, med, bytes, check, hits] = line.split(' ').map((x, k) => (k ? Number(x) : x));
    times.set(name, {first, median: med, bytes, run: check + hits + med});
  }
  return times;
}
const native = nativeRuns([]);
const baseline = nativeRuns(['--baseline']);

const server = await serve(webDir);
const browser = await launch(chromium, chromiumPath);
const {page, context} = await openPage(browser, server.url);
// The mean of `runs` calls of f (awaited), the best of three such loops: the
// browser's clock counts in steps of 0.1 ms, so the parts are timed as loops.
const meanOf = `async (f, runs) => {
  let best = Infinity;
  for (let b = 0; b < 3; b++) {
    const t0 = performance.now();
    for (let k = 0; k < runs; k++) await f();
    best = Math.min(best, (performance.now() - t0) / runs);
  }
  return best;
}`;
// The parts inside a worker: the page's worker script with this at the end
// of its function, where the module's factory, its bytes and the API are in
// scope. It answers {scripts, runs} with each script's parts in ms.
const probe = `self.onmessage = async (ev) => {
  const {scripts, runs} = ev.data;
  const mean = ${meanOf};
  const text = atob(drumwavWasmGzip);
  const gz = Uint8Array.from(text, (c) => c.charCodeAt(0));
  const stream = new Blob([gz]).stream().pipeThrough(new DecompressionStream('gzip'));
  const wasmBinary = new Uint8Array(await new Response(stream).arrayBuffer());
  const m = await createDrumwavCore({wasmBinary});
  const api = self.drumwavCoreApi.makeApi(createDrumwavCore, {wasmBinary});
  await api.ready;
  const r = m._drumwav_render_create();
  const e = m._malloc(1024);
  // Every call on every script a few times first, so that the browser has
  // compiled the module's hot code fully before anything is timed.
  for (let k = 0; k < 5; k++) {
    for (const bytes of scripts) await Promise.all([api.render(bytes), api.check(bytes, {}), api.hits(bytes)]);
  }
  // Two passes over the scripts, the second one kept: in a single pass the
  // first script's figures still show the browser compiling.
  let parts;
  for (let pass = 0; pass < 2; pass++) {
    parts = [];
    for (const bytes of scripts) {
      const p = m._malloc(bytes.length);
      m.HEAPU8.set(bytes, p);
      m._drumwav_render_script(r, p, bytes.length, e);
      const samples = m._drumwav_render_samples(r, e);
      const size = 2 * m.HEAPU32[e >> 2];
      const out = m._malloc(44);
      // The copy into a file given back, whose pages are in memory.
      const file = new Uint8Array(44 + size);
      parts.push({
        wasm: await mean(() => m._drumwav_render_script(r, p, bytes.length, e), runs),
        header: await mean(() => m._drumwav_render_wav_header(r, out, 44, e + 8), runs),
        copyOut: await mean(() => file.set(m.HEAPU8.subarray(samples, samples + size), 44), runs),
        render: await mean(() => api.render(bytes), runs),
        // A page without reuse (an older build given with --web) renders
        // into fresh memory here too.
        renderReused: await mean(() => api.render(bytes).then((x) => api.reuse && api.reuse(x.wav.buffer)), runs),
        check: await mean(() => api.check(bytes, {}), runs),
        hits: await mean(() => api.hits(bytes), runs),
      });
      m._free(out);
      m._free(p);
    }
  }
  self.postMessage({parts});
};`;

const rows = [];
const scripts = files.map((f) => new Uint8Array(fs.readFileSync(f)));
const inWorker = await page.evaluate(async ({probe, scripts, runs}) => {
  const source = '(' + drumwavWorkerMain.toString().replace(/\}\s*$/, probe + '\n}') + ')();';
  const worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
  const parts = await new Promise((resolve) => {
    worker.onmessage = (e) => {
      if (e.data.parts) resolve(e.data.parts);
    };
    worker.postMessage({scripts, runs});
  });
  worker.terminate();
  return parts;
}, {probe, scripts, runs});
for (const [k, f] of files.entries()) {
  const name = path.basename(f, '.txt');
  const script = fs.readFileSync(f, 'utf8');
  const web = await page.evaluate(async ({script, runs, meanOf}) => {
    const mean = (0, eval)(meanOf);
    const bytes = new TextEncoder().encode(script);
    const time = async (release) => {
      const t0 = performance.now();
      const r = await drumwav.render(bytes);
      const t = performance.now() - t0;
      if (release && drumwav.release) drumwav.release(r.wav);
      return [t, r.wav.length];
    };
    const [first, size] = await time(false);
    const medianOf = async (release) => {
      const times = [];
      for (let k = 0; k < runs; k++) times.push((await time(release))[0]);
      times.sort((a, b) => a - b);
      const n = times.length;
      return n % 2 ? times[(n - 1) / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    };
    const median = await medianOf(false);
    // The first of these has no file given back yet.
    await time(true);
    const given = await medianOf(true);
    // The same as a mean, over loops of calls (the clock's 0.1 ms steps make
    // each call's time, and so the median, a multiple of 0.1 ms).
    const givenMean = await mean(async () => {
      const r = await drumwav.render(bytes);
      if (drumwav.release) drumwav.release(r.wav);
    }, runs);
    // Play's round trip, then the page showing a render of the script as
    // Play does (without playing it): from the request to the render shown.
    const grid = {bpm: 120, stepsPerBeat: 4};
    const run = await mean(() => drumwav.call('run', bytes, grid), runs);
    const page = self.drumwavPage;
    page.ui.script.value = script;
    const shown = await mean(() => new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        seen.disconnect();
        resolve();
      });
      seen.observe(page.ui.player, {attributes: true, attributeFilter: ['data-render']});
      page.main.requestRender(false, false);
    }), runs);
    const wav = (await drumwav.render(bytes)).wav;
    const blobUrl = await mean(() => URL.revokeObjectURL(URL.createObjectURL(new Blob([wav], {type: 'audio/wav'}))),
                               runs);
    const waveform = await mean(() => page.waveform.draw(), runs);
    return {first, median, given, givenMean, bytes: size, run, shown, blobUrl, waveform};
  }, {script, runs, meanOf});
  const nat = native.get(name);
  if (nat.bytes !== web.bytes) throw new Error(`${name}: ${web.bytes} bytes in the browser, ${nat.bytes} natively`);
  rows.push({name, web, nat, base: baseline.get(name), parts: inWorker[k]});
}
await context.close();
await browser.close();
await server.close();

const pad = (s, n) => String(s).padStart(n);
const ms = (x) => x.toFixed(2);
const table = (head, lines) => {
  const widths = head.map((h, k) => Math.max(h.length, ...lines.map((l) => String(l[k]).length)));
  for (const l of [head, ...lines]) console.log(l.map((c, k) => (k ? pad(c, widths[k]) : String(c).padEnd(widths[k]))).join('  '));
};
console.log(`runs: ${runs} after the first; times in ms`);
table(['script', 'web first', 'web ms', 'native ms', 'ratio', 'given back', 'ratio', 'its mean', 'ratio',
       'baseline ms', 'ratio', 'web run', 'native run', 'ratio'],
      rows.map(({name, web, nat, base}) => [
        name, ms(web.first), ms(web.median), ms(nat.median), ms(web.median / nat.median), ms(web.given),
        ms(web.given / nat.median), ms(web.givenMean), ms(web.givenMean / nat.median), ms(base.median),
        ms(web.median / base.median), ms(web.run), ms(nat.run), ms(web.run / nat.run)]));
console.log('\nwhere a page render goes, ms (means): in the worker the WebAssembly render, the WAV header, ' +
            'the samples\' copy out\ninto a file given back and the API\'s render in all (into a fresh file and ' +
            'into one given back), the check and the hits;\nthe round trip (drumwav.render\'s mean with the file ' +
            'given back less the worker\'s); the page\'s Blob URL and\nwaveform; Play\'s run and the render shown');
table(['script', 'wasm', 'header', 'copy out', 'render', 'given back', 'trip', 'check', 'hits', 'blob url',
       'waveform', 'run', 'shown'],
      rows.map(({name, web, parts}) => [
        name, ms(parts.wasm), ms(parts.header), ms(parts.copyOut), ms(parts.render), ms(parts.renderReused),
        ms(Math.max(0, web.givenMean - parts.renderReused)), ms(parts.check), ms(parts.hits), ms(web.blobUrl),
        ms(web.waveform), ms(web.run), ms(web.shown)]));
const parts = fs.readdirSync(path.join(webDir, 'page')).filter((f) => f.endsWith('.js')).map((f) => 'page/' + f);
const sizes = ['drumwav-worker.js', 'examples.js', 'client.js', ...parts].map(
    (f) => [f, fs.statSync(path.join(webDir, f)).size]);
const total = sizes.reduce((n, [, s]) => n + s, 0);
console.log(`page JS and WASM: ${sizes.map(([f, s]) => `${f} ${s}`).join(', ')}; total ${total} bytes ` +
            `(${(total / 1024).toFixed(1)} KB)`);
