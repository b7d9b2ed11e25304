// The WebAssembly core under node, without a browser: every script of the
// larger differential corpus renders to drumwav's exact status, message and
// bytes, and the check reports what drumwav-check reports.
import test from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {env, nodeApi, readCorpus, compareRender, drumwavExportOf, parseReport, optionErrors} from './support.mjs';

const webDir = env('DRUMWAV_WEB_DIR');
const api = nodeApi(env('DRUMWAV_WEB_CORE'), env('DRUMWAV_WEB_API'));

test('the corpus renders to drumwav\'s bytes', async () => {
  const corpus = readCorpus(env('DRUMWAV_CORPUS_LONG'));
  assert.ok(corpus.length > 0);
  let written = 0;
  for (const c of corpus) {
    const diff = compareRender(await api.render(c.script), c);
    assert.equal(diff, '', `seed ${c.seed}: ${diff}\n${new TextDecoder().decode(c.script)}`);
    if (c.wav !== null && c.wav.length > 44) written++;
  }
  // Most scripts must produce samples, or the comparison proves little.
  assert.ok(written > corpus.length / 2, `${written} of ${corpus.length} scripts gave samples`);
});

test('a script given as text and as bytes renders alike; a stopped run gives no file', async () => {
  const text = 'len 1000 0 0\ns_bd 0 200 0.9\ns_sd 250 100 0.8\n';
  const a = await api.render(text);
  const b = await api.render(new TextEncoder().encode(text));
  assert.equal(a.status, 0);
  assert.equal(a.ok, true);
  assert.equal(a.message, 'end\n\n');
  assert.deepEqual(a.wav, b.wav);
  assert.equal(a.wav.length, 44 + 2 * 44100);
  const stopped = await api.render('len 1000 0 0\ns_bd\ns_sd 0 100 1\n');
  assert.deepEqual(stopped, {status: 255, ok: false, message: 'error : data missing\n', wav: null});
  // The next call starts from the start state again: same bytes as the first.
  assert.deepEqual((await api.render(text)).wav, a.wav);
});

test('a buffer given back is filled by a later render of its size only, with that render\'s bytes', async () => {
  // Two scripts of one length: the buffer given back holds the other one's
  // file, every byte of which the render must write over.
  const a = 'len 500 0 0\ns_bd 0 200 0.9\n';
  const b = 'len 500 0 0\ns_sd 100 300 0.8\ns_hhc 0 50 1\n';
  const want = (await api.render(b)).wav;
  const given = (await api.render(a)).wav.buffer;
  const small = new ArrayBuffer(want.length - 2);
  api.reuse(small);
  api.reuse(given);
  const got = (await api.render(b)).wav;
  assert.equal(got.buffer, given);
  assert.deepEqual(got, want);
  // The other size stays unused; with nothing given back, a fresh buffer.
  const next = (await api.render(b)).wav;
  assert.notEqual(next.buffer, small);
  assert.notEqual(next.buffer, given);
  assert.deepEqual(next, want);
});

test('the check agrees with drumwav-check on the examples and on findings', async () => {
  const examples = env('DRUMWAV_EXAMPLES_DIR');
  const scripts = fs.readdirSync(examples).filter((f) => f.endsWith('.txt')).map((f) => path.join(examples, f));
  const typos = path.join(fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'drumwav-web-')), 'typos.txt');
  fs.writeFileSync(typos, 'len 2000 0 0\ns_bd 0 300 1\nS_SD 500 200 0.9\n s_hhc 250 60 0.4\ns_hhc 500 60\n' +
                          's_bd 1000 300 4\ns_sd 1900 300 0.9\n');
  const stop = path.join(path.dirname(typos), 'stop.txt');
  fs.writeFileSync(stop, 'len 500 0 0\ns_bd 0 100 1\nnospace\n');
  for (const file of [...scripts, typos, stop]) {
    let out;
    let status = 0;
    try {
      out = execFileSync(env('DRUMWAV_CHECK_EXE'), ['--grid', file], {encoding: 'utf8'});
    } catch (e) {
      out = e.stdout;
      status = e.status;
    }
    const want = parseReport(out, file);
    const got = await api.check(fs.readFileSync(file));
    assert.equal(got.status, status, file);
    assert.equal(got.ok, status !== 2, file);
    assert.deepEqual(got.findings.map(({line, level, message}) => ({line, level, message})), want.findings, file);
    // Each finding carries the C API's code of its kind ('' where the core
    // names none).
    for (const f of got.findings) assert.equal(typeof f.code, 'string', `${file}: ${f.message}`);
    assert.equal(got.summary, want.summary, file);
    assert.equal(got.grid, want.grid, file);
    assert.ok(got.summary.length > 0, file);
  }
  // Each skipped, wrapping or cut line of the typos has its finding.
  const t = await api.check(fs.readFileSync(typos));
  const lines = new Set(t.findings.filter((f) => f.level === 'warning').map((f) => f.line));
  for (const line of [3, 4, 5, 6, 7]) assert.ok(lines.has(line), `line ${line}`);
  const s = await api.check(fs.readFileSync(stop));
  assert.deepEqual(s.findings.filter((f) => f.level === 'error').map((f) => f.line), [3]);
  assert.equal(s.grid, '');
});

test('wrapped samples come as runs that match the summary\'s count', async () => {
  // [script, whether it wraps]
  const cases = [
    ['len 1000 0 0\ns_bd 0 300 1\n', false],
    ['len 2000 0 0\ns_bd 1000 300 4\n', true],
    ['len 2000 0 0\ns_bd 1000 300 4\ns_bd 0 300 4\ns_hhc 0 100 300\n', true],
  ];
  for (const [script, wraps] of cases) {
    const r = await api.check(script);
    const total = r.wrapped.reduce((n, [a, b]) => {
      assert.ok(a < b, `${a} < ${b}`);
      return n + (b - a);
    }, 0);
    const said = Number(/(\d+) samples? wrapped/.exec(r.summary)[1]);
    assert.equal(total, said, script);
    assert.equal(total > 0, wraps, script);
    for (let k = 1; k < r.wrapped.length; k++) assert.ok(r.wrapped[k - 1][1] < r.wrapped[k][0], 'runs apart, in order');
  }
});

test('the heard hits are drumwav-check\'s: its counts, the file\'s samples, each on a line of its voice', async () => {
  const commands = ['s_bd', 's_sd', 's_hhc', 's_hho'];
  const corpus = readCorpus(env('DRUMWAV_CORPUS'));
  let heard = 0;
  for (const c of corpus) {
    const h = await api.hits(c.script);
    const what = `seed ${c.seed}`;
    assert.equal(h.ok, c.status === 0, what);
    if (!h.ok) {
      assert.deepEqual([h.hits, h.samples], [[], 0], what);
      continue;
    }
    assert.equal(h.samples, (c.wav.length - 44) / 2, what);
    // The summary says how many hits of each voice are heard.
    const summary = (await api.check(c.script)).summary;
    for (const [v, name] of commands.entries()) {
      const said = new RegExp(`heard [^;]*\\b${name} (\\d+)`).exec(summary);
      assert.equal(h.hits.filter((x) => x.voice === v).length, said ? Number(said[1]) : 0, `${what}: ${summary}`);
    }
    // Each hit names the line that makes it, in script order.
    const lines = new TextDecoder().decode(c.script).split('\n');
    for (const [k, x] of h.hits.entries()) {
      assert.ok(lines[x.line - 1].startsWith(commands[x.voice] + ' '), `${what}: line ${x.line}`);
      if (k > 0) assert.ok(x.line > h.hits[k - 1].line, what);
      assert.ok(x.length > 0, what);
    }
    heard += h.hits.length;
  }
  // Enough heard hits that the counts prove something (most random scripts make none).
  assert.ok(heard >= 200, `${heard} hits in ${corpus.length} scripts`);
  // A typed hit's start and amplitude as drumwav reads them.
  assert.deepEqual((await api.hits('len 1000 0 0\ns_sd 500.5 200 0.3\n')).hits,
                   [{voice: 1, start: 22072, length: 8820, amplitude: Math.fround(0.3), line: 2}]);
  // More hits than the first call has room for (4096): every one of them,
  // as the check counts them.
  const many = 'len 10000 0 0\n' + Array.from({length: 5000}, (_, k) => `s_hhc ${2 * k} 1 0.5\n`).join('');
  const h = await api.hits(many);
  assert.match((await api.check(many)).summary, /heard [^;]*\bs_hhc 5000\b/);
  assert.deepEqual(h.hits.map((x) => x.line), Array.from({length: 5000}, (_, k) => k + 2));
  assert.equal(h.samples, 441000);
});

test('the page\'s JS and WASM together stay under 336 KB', () => {
  // The worker's script holds the core with its WebAssembly (gzip, in
  // base64), the page's scripts are its parts in page/. The limit was 300 KB
  // until drumwav-export's writers joined the module for the page's MIDI and
  // label downloads: they, their API and the page's buttons add about 27 KB
  // (299,490 bytes then, 326,845 with them), so the limit is the next whole
  // KB above. The module in base64 rather than hexadecimal made the whole
  // 248,581 bytes (326,926 the same files before); the checker's exact voices
  // of their own and the exports' heard rule, which renders exactly, add
  // about 8 KB. The step grid played as an instrument, the one transport and
  // the cheat sheet made the whole 307,122 bytes (about 276 KB before).
  // drumwav-groove's generator in the module with its API and the page's
  // New groove made the whole 338,314 bytes (320,679 before: about 11 KB of
  // them the worker's, 6 KB the page's scripts), so the limit is the next
  // whole KB above. The importer's render of its hits as voices for its
  // wrap check and gain search (rather than as script text, about 2.5 KB)
  // and the bass drum's table of a quarter period of its inner values (221
  // doubles, which compress poorly) made the whole 341,220 bytes, so the limit
  // is 334 KB. The worker's script without the comment lines of the API and
  // the message loop, with the files given back for reuse, made it 336,593.
  // The hi-hats' values in single precision with the drums' and hi-hats'
  // conversions in WebAssembly's vector instructions (a page render 1.5 times
  // as fast) and the snare's block code made it 342,861, so the limit is 336
  // KB.
  const parts = fs.readdirSync(path.join(webDir, 'page')).filter((f) => f.endsWith('.js')).map((f) => 'page/' + f);
  assert.ok(parts.length >= 6, parts.join());
  const files = ['drumwav-worker.js', 'examples.js', 'client.js', ...parts];
  const total = files.reduce((n, f) => n + fs.statSync(path.join(webDir, f)).size, 0);
  assert.ok(total < 336 * 1024, `${total} bytes`);
});

test('importFile converts as drumwav-import does, or says the build has no importer', async () => {
  const tab = 'HH|x-x-x-x-x-x-x-x-|\nSD|----o-------o---|\nBD|o-------o-------|\n';
  const bytes = new TextEncoder().encode(tab);
  if (!(await api.hasImport)) {
    // The project's own sources build with every supported Emscripten: a
    // module without them is a fault unless a build of that kind is asked for.
    assert.ok(process.env.DRUMWAV_WEB_WITHOUT_IMPORT, 'the module was built without the importer');
    await assert.rejects(api.importFile(bytes, 'beat.tab'), /this build of the page cannot import files/);
    return;
  }
  // [file name, its bytes, the options by name, drumwav-import's arguments
  // for them]
  const cases = [['beat.tab', bytes, {}, []], ['nothing.tab', new TextEncoder().encode('no staff here\n'), {}, []],
                 ['cut.mid', new Uint8Array([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1]), {}, []],
                 ['beat.tab', bytes, {bpm: 90, meter: '3/4', gain: 0.5}, ['--bpm', '90', '--meter', '3/4', '--gain', '0.5']],
                 ['beat.tab', bytes, {map: ['HH=s_hho', 'SD=s_bd'], length: {s_hho: 120}},
                  ['--map', 'HH=s_hho', '--map', 'SD=s_bd', '--length', 's_hho=120']]];
  const examples = env('DRUMWAV_EXAMPLES_DIR');
  for (const f of fs.readdirSync(examples).filter((f) => /\.(tab|mid)$/.test(f))) {
    cases.push([f, new Uint8Array(fs.readFileSync(path.join(examples, f))), {}, []]);
  }
  for (const [name, input, options, args] of cases) {
    const dir = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'drumwav-import-'));
    const file = path.join(dir, name);
    fs.writeFileSync(file, input);
    let out = '';
    let status = 0;
    let err = '';
    try {
      out = execFileSync(env('DRUMWAV_IMPORT_EXE'), [...args, file],
                         {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
    } catch (e) {
      out = e.stdout;
      err = e.stderr;
      status = e.status;
    }
    const got = await api.importFile(input, file, options);
    const what = `${name} ${args.join(' ')}`;
    assert.equal(got.status, status, what);
    assert.equal(got.ok, status === 0, what);
    assert.equal(got.script, out, what);
    if (status !== 0) assert.deepEqual(got.messages, err.split('\n').filter((l) => l !== ''), what);
  }
});

// [what the API is asked, drumwav-export's options]
const exportKinds = [
  [{to: 'midi'}, ['--midi']],
  [{to: 'labels'}, ['--labels']],
  [{to: 'labels', format: 'csv'}, ['--labels', '--labels-format', 'csv']],
];
// Tempi that take each of the exporter's divisions: one tick a sample (120),
// ticks just shorter than a sample (90, 92.5), and a slow one that needs
// the finest division that keeps the starts (5).
const exportTempi = [90, 92.5, 5];

async function exportThroughApi(script, kind, name) {
  const {to, ...options} = kind;
  if (to === 'midi') {
    const r = await api.exportMidi(script, {...options, name});
    return {status: r.status, output: r.midi, messages: r.messages};
  }
  const r = await api.exportLabels(script, {...options, name});
  return {status: r.status, output: r.labels === null ? null : new TextEncoder().encode(r.labels), messages: r.messages};
}

test('the exports are drumwav-export\'s bytes on the examples, edge scripts and a slice of the corpus', async () => {
  if (!(await api.hasExport)) {
    assert.ok(process.env.DRUMWAV_WEB_WITHOUT_IMPORT, 'the module was built without the exporter');
    await assert.rejects(api.exportMidi('len 500 0 0\n'), /this build of the page cannot export files/);
    return;
  }
  const dir = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'drumwav-export-'));
  const scripts = [];
  const examples = env('DRUMWAV_EXAMPLES_DIR');
  for (const f of fs.readdirSync(examples).filter((f) => f.endsWith('.txt'))) {
    scripts.push([path.join(examples, f), new Uint8Array(fs.readFileSync(path.join(examples, f)))]);
  }
  // A stop, a clamped velocity with cleared and late hits, a script with no
  // hit heard, a carriage return and a Ctrl-Z.
  const edges = {
    'stop.txt': 'len 500 0 0\ns_bd 0 100 1\nnospace\n',
    'loud.txt': 'len 1000 0 0\ns_sd 0 100 1\nlen 2000 0 0\ns_bd 10 300 4\ns_hho 2500 100 0.5\ns_hhc 5 0 1\n',
    'silent.txt': 'len 300 0 0\n',
    'odd.txt': 'len 800 0 0\r\ns_bd 0 300 1\ns_sd 400 200 0.9\x1a\ns_hhc 500 50 0.5\n',
  };
  for (const [name, text] of Object.entries(edges)) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, text);
    scripts.push([file, new TextEncoder().encode(text)]);
  }
  const corpus = readCorpus(env('DRUMWAV_CORPUS')).filter((c, k) => k % 10 === 0);
  assert.ok(corpus.length >= 30, `${corpus.length} corpus scripts`);
  for (const c of corpus) {
    const file = path.join(dir, `${c.seed}.txt`);
    fs.writeFileSync(file, c.script);
    scripts.push([file, c.script]);
  }
  const statuses = new Set();
  let files = 0;
  for (const [file, script] of scripts) {
    const runs = [...exportKinds];
    if (file.startsWith(examples) || file.startsWith(dir + '/loud')) {
      for (const bpm of exportTempi) runs.push([{to: 'midi', bpm}, ['--midi', '--bpm', String(bpm)]]);
    }
    for (const [kind, args] of runs) {
      const want = drumwavExportOf(env('DRUMWAV_EXPORT_EXE'), args, file, dir);
      const got = await exportThroughApi(script, kind, file);
      const what = `${file} ${args.join(' ')}`;
      assert.equal(got.status, want.status, what);
      assert.deepEqual(got.output, want.output, what);
      assert.deepEqual(got.messages, want.messages, what);
      statuses.add(want.status);
      if (want.output !== null && want.output.length > 0) files++;
    }
  }
  // Both a stop and written files were compared, and most runs wrote one.
  assert.ok(statuses.has(0) && statuses.has(2), [...statuses].join());
  assert.ok(files > scripts.length, `${files} files written`);
});

test('the options go to the C API by name: what the programs take is taken, a bad value refused with their text', async () => {
  const script = 'len 500 0 0\ns_bd 0 100 1\n';
  // Values at the ends of drumwav-export's ranges are taken.
  for (const [to, options] of [['midi', {bpm: 4}], ['midi', {bpm: 10000}], ['midi', {bpm: 97.125}],
                               ['labels', {format: 'tsv'}], ['labels', {format: 'csv'}]]) {
    const r = to === 'midi' ? await api.exportMidi(script, options) : await api.exportLabels(script, options);
    assert.equal(r.ok, true, JSON.stringify(options));
  }
  // The table every door is held to: the command line, the C API, Python and
  // this one say the same after the option's name.
  const rows = optionErrors();
  assert.ok(rows.some((r) => r.program === 'drumwav-import') && rows.some((r) => r.program === 'drumwav-export'));
  const tab = new TextEncoder().encode('HH|x-x-x-x-|\nBD|o---o---|\n');
  const canImport = await api.hasImport;
  assert.ok(canImport || process.env.DRUMWAV_WEB_WITHOUT_IMPORT, 'the module was built without the importer');
  if (!canImport) return;
  for (const {program, option, value, text} of rows) {
    const what = `${program} ${option} ${value}`;
    let call;
    if (program === 'drumwav-import') call = api.importFile(tab, 'beat.tab', {[option]: value});
    else if (option === 'bpm') call = api.exportMidi(script, {bpm: value});
    else if (option === 'labels-format') call = api.exportLabels(script, {format: value});
    else assert.fail(`the page's API has no call that takes ${what}`);
    let refused = null;
    try {
      await call;
    } catch (e) {
      refused = e;
    }
    assert.ok(refused instanceof RangeError, `${what}: ${refused}`);
    assert.equal(refused.message, `${option}: ${text}`, what);
  }
  // The check's grid: drumwav-check's --bpm and --steps-per-beat say it in
  // their words, the page's API in the same with the name spelled bare.
  for (const [key, option, value] of [['bpm', 'bpm', '0'], ['bpm', 'bpm', '1000.5'], ['bpm', 'bpm', 'fast'],
                                      ['stepsPerBeat', 'steps-per-beat', '65'],
                                      ['stepsPerBeat', 'steps-per-beat', '2.5']]) {
    let said = '';
    try {
      execFileSync(env('DRUMWAV_CHECK_EXE'), [`--${option}`, value, '-'], {input: 'len 10 0 0\n', encoding: 'utf8'});
    } catch (e) {
      said = e.stdout.split('\n')[0];
    }
    const prefix = `drumwav-check: --${option} `;
    assert.ok(said.startsWith(prefix), said);
    await assert.rejects(api.check(script, {[key]: value}),
                         (e) => e instanceof RangeError && e.message === `${option} ${said.slice(prefix.length)}`,
                         `${option} ${value}`);
  }
});

test('groove gives drumwav-groove\'s script byte for byte; its bad values are refused with the program\'s text', async () => {
  if (!(await api.hasImport)) {
    assert.ok(process.env.DRUMWAV_WEB_WITHOUT_IMPORT, 'the module was built without the generator');
    assert.deepEqual(await api.styles, []);
    await assert.rejects(api.groove({}), /this build of the page cannot make grooves/);
    return;
  }
  // The styles as --list-styles lists them, each with its description.
  const list = execFileSync(env('DRUMWAV_GROOVE_EXE'), ['--list-styles'], {encoding: 'utf8'});
  const styles = await api.styles;
  assert.deepEqual(styles.map(({name, description}) => `${name.padEnd(15)}${description}`).join('\n') + '\n', list);
  // [the API's options, drumwav-groove's arguments]: every style at a seed
  // of its own, the defaults, a seed past 2^53 (as text and as a BigInt), a
  // tempo range as text and as a pair, and the rest of the options.
  const cases = styles.map((s, k) => [{style: s.name, seed: 1000 + k}, ['--style', s.name, '--seed', String(1000 + k)]]);
  cases.push([{}, []],
             [{seed: '18446744073709551615'}, ['--seed', '18446744073709551615']],
             [{seed: 9007199254740993n, style: 'funk'}, ['--seed', '9007199254740993', '--style', 'funk']],
             [{style: 'house', seed: 5, bpm: '118-126'}, ['--style', 'house', '--seed', '5', '--bpm', '118-126']],
             [{style: 'hip-hop', seed: 5, bpm: [80, 95.5]}, ['--style', 'hip-hop', '--seed', '5', '--bpm', '80-95.5']],
             [{style: 'rock', seed: 42, bars: 2, bpm: 97.125, swing: 62, humanize: 0, ghosts: 1, fills: 0},
              ['--style', 'rock', '--seed', '42', '--bars', '2', '--bpm', '97.125', '--swing', '62', '--humanize', '0',
               '--ghosts', '1', '--fills', '0']]);
  const scripts = new Set();
  for (const [options, args] of cases) {
    const want = execFileSync(env('DRUMWAV_GROOVE_EXE'), args, {encoding: 'utf8'});
    const got = await api.groove(options);
    assert.deepEqual([got.status, got.ok], [0, true], args.join(' '));
    assert.equal(got.script, want, args.join(' '));
    scripts.add(got.script);
  }
  assert.equal(scripts.size, cases.length, 'each case a groove of its own');
  // Every bad value of the table every door is held to, and more bars than
  // the buffer holds, refused in the program's words without its "--".
  const rows = optionErrors('groove_option_errors.tsv');
  assert.ok(rows.length >= 10, `${rows.length} rows`);
  for (const {program, option, value, text} of rows) {
    assert.equal(program, 'drumwav-groove');
    await assert.rejects(api.groove({[option]: value}),
                         (e) => e instanceof RangeError && e.message === `${option}: ${text}`, `${option} ${value}`);
  }
  let said = '';
  try {
    execFileSync(env('DRUMWAV_GROOVE_EXE'), ['--bars', '16', '--bpm', '40'], {encoding: 'utf8', stdio: 'pipe'});
  } catch (e) {
    said = e.stderr.split('\n')[0].replace(/^drumwav-groove: /, '').replaceAll('--', '');
  }
  assert.match(said, /^16 bars of rock at 40 bpm/);
  await assert.rejects(api.groove({bars: 16, bpm: 40}), (e) => e instanceof RangeError && e.message === said);
});
