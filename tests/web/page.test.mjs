// The page in a real browser (Debian's Chromium through playwright-core),
// served from the build folder on 127.0.0.1: what a user does, through the
// page's own controls, and the page's API on the differential corpus; every
// file is compared with what the drumwav executable writes.
import test from 'node:test';
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {env, readCorpus, drumwavExportOf, parseReport} from './support.mjs';
import {serve} from './server.mjs';
import {playwrightChromium, launch, openPage} from './browser.mjs';

const chromium = playwrightChromium(env('DRUMWAV_NODE_MODULES'));
if (chromium === null) {
  console.log('playwright-core is not installed (npm ci --prefix web): the browser test is skipped');
  process.exit(77);
}

const results = env('DRUMWAV_WEB_RESULTS');
fs.mkdirSync(results, {recursive: true});
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'drumwav-page-'));

// What drumwav writes for a script: {status, wav} (wav null when none).
function drumwavOf(script) {
  const out = path.join(work, 'want.wav');
  fs.rmSync(out, {force: true});
  let status = 0;
  try {
    execFileSync(env('DRUMWAV_EXE'), [out], {input: script});
  } catch (e) {
    status = e.status;
  }
  return {status, wav: fs.existsSync(out) ? new Uint8Array(fs.readFileSync(out)) : null};
}

// drumwav-check's report on a script, read into findings, summary and grid.
function drumwavCheckOf(script) {
  const file = path.join(work, 'check.txt');
  fs.writeFileSync(file, script);
  let out;
  try {
    out = execFileSync(env('DRUMWAV_CHECK_EXE'), ['--grid', file], {encoding: 'utf8'});
  } catch (e) {
    out = e.stdout;
  }
  return parseReport(out, file);
}

const server = await serve(env('DRUMWAV_WEB_DIR'));
const browser = await launch(chromium, env('DRUMWAV_CHROMIUM'));
test.after(async () => {
  await browser.close();
  await server.close();
});

const renderCount = (page) => page.$eval('#player', (p) => Number(p.dataset.render || 0));

// Types a script into the editor (as a paste would) and renders it with
// Ctrl+Enter; returns once the page has shown the new render.
async function renderThroughPage(page, script) {
  const before = await renderCount(page);
  await page.fill('#script', script);
  await page.focus('#script');
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
}

// The grid's cells as drumwav-check's rows would mark them: for each row,
// one character a column, '-' for a step without a hit and 'x' for one
// with.
const pressedRows = (page) => page.$$eval('#grid [role="row"]', (rows) => rows.map((r) =>
  [...r.querySelectorAll('[role="gridcell"]')].map((c) => (c.getAttribute('aria-pressed') === 'true' ? 'x' : '-'))
    .join('')));
// drumwav-check's grid rows ('s_bd   #---o---') in the same form.
const checkRows = (grid) => grid.split('\n').filter((l) => /^s_/.test(l)).map((l) => l.slice(7).replace(/[^-]/g, 'x'));

async function downloadedWav(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  return {name: download.suggestedFilename(), bytes: new Uint8Array(fs.readFileSync(await download.path()))};
}

test('every bundled example, rendered and downloaded through the page, is drumwav\'s file', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const names = await page.$$eval('#examples option', (os) => os.map((o) => o.value).filter((v) => v !== ''));
  assert.ok(names.length >= 4, names.join());
  for (const name of names) {
    const script = fs.readFileSync(path.join(env('DRUMWAV_EXAMPLES_DIR'), `${name}.txt`), 'utf8');
    await page.selectOption('#examples', name);
    await page.waitForFunction((s) => document.getElementById('script').value === s, script);
    await renderThroughPage(page, script);
    const want = drumwavOf(script);
    assert.equal(want.status, 0, name);
    assert.equal(await page.isVisible('#player'), true, name);
    const got = await downloadedWav(page);
    assert.equal(got.name, `${name}.wav`);
    assert.deepEqual(got.bytes, want.wav, name);
    if (name === 'rock') {
      await page.screenshot({path: path.join(results, 'page-rock.png'), fullPage: true});
    }
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a line without a space shows drumwav\'s error and no player; Ctrl+Enter renders', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  await renderThroughPage(page, 'len 1000 0 0\ns_bd 0 100 1\ns_bd\ns_sd 0 100 1\n');
  // In plain words first, drumwav's own message beside.
  assert.equal(await page.textContent('#message'),
               'line 3 has no space, so nothing is rendered (drumwav: error : data missing)');
  assert.equal(await page.isHidden('#player'), true);
  assert.equal(await page.isDisabled('#download'), true);
  // Mend the line and render from the keyboard.
  const before = await renderCount(page);
  await page.fill('#script', 'len 1000 0 0\ns_bd 0 100 1\n');
  await page.focus('#script');
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
  assert.equal(await page.isVisible('#player'), true);
  assert.match(await page.textContent('#message'), /^end: 1\.000 s, 44,100 samples/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('findings carry their line numbers; clicking one puts the cursor on its line', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const script = 'len 2000 0 0\ns_bd 0 300 1\nS_SD 500 200 0.9\n s_hhc 250 60 0.4\ns_hhc 500 60\n' +
                 's_bd 1000 300 4\ns_sd 1900 300 0.9\n';
  await renderThroughPage(page, script);
  // The page shows drumwav-check's findings, each with its line, and its summary.
  const want = drumwavCheckOf(script);
  const shown = await page.$$eval('#findings button', (bs) => bs.map((b) => [
    Number(b.dataset.line), b.querySelector('.level').textContent, b.querySelector('.text').textContent]));
  assert.deepEqual(shown, want.findings.map((f) => [f.line, f.level, f.message]));
  for (const line of [3, 4, 5, 6, 7]) assert.ok(shown.some(([l]) => l === line), `line ${line}`);
  assert.equal(await page.textContent('#summary'), want.summary);
  assert.deepEqual(await pressedRows(page), checkRows(want.grid));
  for (const line of [5, 3, 7]) {
    await page.click(`#findings button[data-line="${line}"]`);
    const at = await page.$eval('#script', (t) => [t.selectionStart, document.activeElement === t]);
    const want = script.split('\n').slice(0, line - 1).join('\n').length + 1;
    assert.deepEqual(at, [want, true], `line ${line}`);
  }
  await page.screenshot({path: path.join(results, 'page-findings.png'), fullPage: true});
  // The waveform marks the wrapped samples (from 1002.7 ms on) in its
  // contrasting colour, along its top edge, and nothing else there.
  const marks = await page.$eval('#waveform', (c) => {
    const css = getComputedStyle(c);
    const wrap = css.getPropertyValue('--wrap').trim();
    const probe = document.createElement('canvas').getContext('2d');
    probe.fillStyle = wrap;
    probe.fillRect(0, 0, 1, 1);
    const want = Array.from(probe.getImageData(0, 0, 1, 1).data.slice(0, 3));
    const g = c.getContext('2d');
    const at = (ms) => Array.from(g.getImageData(Math.floor((ms / 2000) * c.width), 1, 1, 1).data.slice(0, 3));
    return {want, wrapped: at(1003), before: at(500), after: at(1500)};
  });
  assert.deepEqual(marks.wrapped, marks.want);
  assert.notDeepEqual(marks.before, marks.want);
  assert.notDeepEqual(marks.after, marks.want);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the script is kept in the address: reloading or opening the link restores it', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const script = 'len 1500 0 0\ns_bd 0 300 1 # \u00e9 & % ?\ns_hho 750 400 0.5\n\n';
  await page.fill('#script', script);
  await page.waitForFunction(() => location.hash.length > 10 &&
                                   document.getElementById('script').value ===
                                   decodeURIComponent(location.hash.slice('#script='.length)));
  const link = page.url();
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.inputValue('#script'), script);
  const other = await openPage(browser, link);
  assert.equal(await other.page.inputValue('#script'), script);
  assert.match(await other.page.textContent('#message'), /^end: 1\.500 s/);
  assert.deepEqual([...errors, ...other.errors], []);
  await other.context.close();
  await context.close();
});

test('with Loop on, an edit leads to a new render without a click', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  await renderThroughPage(page, 'len 2000 0 0\ns_bd 0 300 1\ns_sd 1000 200 0.8\n');
  await page.check('#loop');
  // Web Audio plays the two-second pattern.
  await page.waitForFunction(() => document.getElementById('loop').dataset.samples === '88200');
  const before = await renderCount(page);
  // Change the length by typing at the end of the first line's number.
  await page.click('#script');
  await page.keyboard.press('Control+Home');
  for (let k = 0; k < 'len 2000'.length; k++) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('5');  // len 25
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
  await page.waitForFunction(() => /^end: 0\.025 s/.test(document.getElementById('message').textContent));
  // A later pass plays the new version: 25 ms are 1102 samples.
  const passes = await page.$eval('#loop', (l) => Number(l.dataset.passes));
  await page.waitForFunction(() => document.getElementById('loop').dataset.samples === '1102');
  assert.ok(await page.$eval('#loop', (l) => Number(l.dataset.passes)) > passes);
  const got = await downloadedWav(page);
  assert.deepEqual(got.bytes, drumwavOf('len 25 0 0\ns_bd 0 300 1\ns_sd 1000 200 0.8\n').wav);
  await page.uncheck('#loop');
  assert.deepEqual(errors, []);
  await context.close();
});

test('readable at 320 px: nothing wider than the screen', async () => {
  const {page, context, errors} = await openPage(browser, server.url, {width: 320, height: 700});
  await page.click('#play');
  await page.waitForFunction(() => Number(document.getElementById('player').dataset.render) > 1);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 320, `page is ${width} px wide`);
  // The toolbar's controls stay inside it (its overflow would not widen the
  // page), and the downloads keep to one row.
  const outside = await page.$$eval('.toolbar > *, .downloads > *', (es) => {
    const bar = document.querySelector('.toolbar').getBoundingClientRect();
    return es.filter((e) => e.getBoundingClientRect().right > bar.right + 0.5).map((e) => e.id || e.className);
  });
  assert.deepEqual(outside, []);
  const rows = await page.$$eval('.downloads > button', (bs) => new Set(bs.map((b) => Math.round(b.getBoundingClientRect().top))).size);
  assert.equal(rows, 1);
  await page.screenshot({path: path.join(results, 'page-320.png'), fullPage: true});
  assert.deepEqual(errors, []);
  await context.close();
});

test('drumwav.render in the page gives drumwav\'s bytes on the differential corpus', async () => {
  const corpus = readCorpus(env('DRUMWAV_CORPUS'));
  assert.ok(corpus.length >= 300, `${corpus.length} scripts`);
  const {page, context, errors} = await openPage(browser, server.url);
  const sha = (b) => (b === null ? null : createHash('sha256').update(b).digest('hex'));
  const batch = 25;
  let written = 0;
  for (let k = 0; k < corpus.length; k += batch) {
    const part = corpus.slice(k, k + batch);
    const got = await page.evaluate(async (scripts) => {
      const hex = async (b) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', b)),
                                          (x) => x.toString(16).padStart(2, '0')).join('');
      const out = [];
      for (const s of scripts) {
        const r = await drumwav.render(Uint8Array.from(atob(s), (c) => c.charCodeAt(0)));
        out.push({status: r.status, message: r.message, sha: r.wav === null ? null : await hex(r.wav)});
        // Given back, as the page does: a later file of its size is written
        // over another script's bytes.
        drumwav.release(r.wav);
      }
      return out;
    }, part.map((c) => Buffer.from(c.script).toString('base64')));
    part.forEach((c, j) => {
      const want = {status: c.status, message: c.message, sha: sha(c.wav)};
      assert.deepEqual(got[j], want, `seed ${c.seed}:\n${Buffer.from(c.script).toString()}`);
      if (c.wav !== null && c.wav.length > 44) written++;
    });
  }
  assert.ok(written > corpus.length / 2, `${written} of ${corpus.length} scripts gave samples`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a released file goes to the worker with the next call; a view into other memory stays', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const a = 'len 300 0 0\ns_bd 0 200 0.9\n';
  const b = 'len 300 0 0\ns_sd 50 200 0.8\ns_hho 0 100 0.6\n';
  const got = await page.evaluate(async ([a, b]) => {
    const first = (await drumwav.render(a)).wav;
    const copy = first.slice();
    const view = copy.subarray(44);
    drumwav.release(first);
    drumwav.release(view);
    const second = (await drumwav.render(b)).wav;
    drumwav.release(second);
    const third = (await drumwav.render(b)).wav;
    return {first: first.length, copy: Array.from(copy), view: view.length, second: second.length,
            third: Array.from(third)};
  }, [a, b]);
  assert.equal(got.first, 0);
  assert.equal(got.second, 0);
  assert.equal(got.view, got.copy.length - 44);
  assert.deepEqual(new Uint8Array(got.copy), drumwavOf(a).wav);
  assert.deepEqual(new Uint8Array(got.third), drumwavOf(b).wav);
  assert.deepEqual(errors, []);
  await context.close();
});

test('opening a file: the importer converts it, or without one it is read as a script', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const hasImport = await page.evaluate(() => drumwav.hasImport);
  assert.ok(hasImport || process.env.DRUMWAV_WEB_WITHOUT_IMPORT, 'the page was built without the importer');
  assert.equal(await page.isVisible('#open-label'), hasImport);
  const before = await renderCount(page);
  if (hasImport) {
    const tab = 'HH|x-x-x-x-x-x-x-x-|\nSD|----o-------o---|\nBD|o-------o-------|\n';
    const file = path.join(work, 'beat.tab');
    fs.writeFileSync(file, tab);
    const script = execFileSync(env('DRUMWAV_IMPORT_EXE'), [file], {encoding: 'utf8'});
    await page.setInputFiles('#open', {name: 'beat.tab', mimeType: 'text/plain', buffer: Buffer.from(tab)});
    await page.waitForFunction((s) => document.getElementById('script').value === s, script);
  } else {
    const script = 'len 600 0 0\ns_bd 0 300 1\ns_hhc 300 60 0.4\n';
    await page.setInputFiles('#open', {name: 'beat.txt', mimeType: 'text/plain', buffer: Buffer.from(script)});
    await page.waitForFunction((s) => document.getElementById('script').value === s, script);
  }
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
  const got = await downloadedWav(page);
  assert.equal(got.name, 'beat.wav');
  assert.deepEqual(got.bytes, drumwavOf(await page.inputValue('#script')).wav);
  assert.deepEqual(errors, []);
  await context.close();
});

// The long tasks (over 50 ms) the page's main thread ran, recorded from the
// start by a PerformanceObserver.
async function watchLongTasks(page) {
  await page.addInitScript(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longTasks.push({start: e.startTime, ms: e.duration});
    }).observe({type: 'longtask', buffered: true});
  });
}

test('a heavy script renders off the page\'s thread: no long task, keystrokes taken, the overtaken render dropped', async () => {
  const {page, context, errors} = await openPage(browser, server.url, undefined, watchLongTasks);
  // Three hundred ten-second snares: more than a second of work for the core.
  let heavy = 'len 10000 0 0\n';
  for (let k = 0; k < 300; k++) heavy += `s_sd ${k} 10000 0.05\n`;
  await page.fill('#script', heavy);
  const before = await renderCount(page);
  const t0 = await page.evaluate(() => performance.now());
  await page.click('#play');
  // Typed while the worker renders: each key shows at once, and no render
  // has come back yet.
  await page.focus('#script');
  await page.keyboard.press('Control+End');
  const typed = 's_bd 0 300 1\n';
  await page.keyboard.type(typed);
  assert.equal(await page.inputValue('#script'), heavy + typed);
  assert.equal(await renderCount(page), before, 'the heavy render was still running while keys were typed');
  // The render of the text before the keystrokes is dropped; the one shown is
  // of the text as typed.
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before,
                             {timeout: 60000});
  assert.ok(Number(await page.$eval('body', (b) => b.dataset.dropped || 0)) >= 1, 'a render was dropped');
  assert.equal(await renderCount(page), before + 1);
  assert.equal(await page.textContent('#hint'), '');
  const got = await downloadedWav(page);
  assert.deepEqual(got.bytes, drumwavOf(heavy + typed).wav);
  const long = await page.evaluate((t) => window.longTasks.filter((e) => e.start + e.ms >= t), t0);
  assert.ok(long.every((e) => e.ms < 100), `long tasks: ${JSON.stringify(long)}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a link whose fragment cannot be read keeps the address, says why and holds what was read', async () => {
  // [fragment, what the message names, the editor's text]
  const cases = [
    ['#script=len%201000%200%200%0As_bd%200%20100%201%0As_sd%205%2', /"%2" is not a percent escape/,
     'len 1000 0 0\ns_bd 0 100 1\ns_sd 5'],
    ['#script=len%20500%200%200%0As_bd%200%20100%20%E9%0A', /not UTF-8/, 'len 500 0 0\ns_bd 0 100 '],
    ['#scrpt=len%20500%200%200', /holds no pattern/, ''],
    ['#bpm=fast&script=len%20500%200%200%0A', /bpm "fast"/, 'len 500 0 0\n'],
  ];
  const {page, context, errors} = await openPage(browser, server.url);
  for (const [fragment, why, text] of cases) {
    const url = server.url + fragment;
    await page.goto('about:blank');
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    assert.match(await page.textContent('#message'), /cannot be read whole/, fragment);
    assert.match(await page.textContent('#message'), why, fragment);
    assert.equal(await page.inputValue('#script'), text, fragment);
    assert.equal(await page.inputValue('#examples'), '', fragment);
    // Nothing replaces the address while the user has not acted, not even
    // after the address's usual save delay.
    await page.waitForTimeout(600);
    assert.equal(page.url(), url, fragment);
  }
  // Once the user edits, the address follows the editor again.
  await page.focus('#script');
  await page.keyboard.type('s_hhc 0 50 0.5\n');
  await page.waitForFunction(() => location.hash.startsWith('#script=len%20500'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('from file://, with no server: an example renders, and a .txt opened becomes the script, its odd bytes shown', async () => {
  const {page, context, errors} = await openPage(browser, 'file://' + path.join(env('DRUMWAV_WEB_DIR'), 'index.html'));
  const script = fs.readFileSync(path.join(env('DRUMWAV_EXAMPLES_DIR'), 'breakbeat.txt'), 'utf8');
  await page.selectOption('#examples', 'breakbeat');
  await renderThroughPage(page, script);
  let got = await downloadedWav(page);
  assert.equal(got.name, 'breakbeat.wav');
  assert.deepEqual(got.bytes, drumwavOf(script).wav);
  // A script file with a carriage return, a tab, a NUL and a byte above 127.
  const bytes = Buffer.from('len 800 0 0\r\ns_bd 0 300 1\ns_sd\t400 200 0.9\ns_hhc 0 50 0.5\0 x\ns_hho 600 100 0.4 \u00e9\n');
  const before = await renderCount(page);
  await page.setInputFiles('#open', {name: 'odd.txt', mimeType: 'text/plain', buffer: bytes});
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
  assert.equal(await page.inputValue('#script'),
               'len 800 0 0\u240d\ns_bd 0 300 1\ns_sd\t400 200 0.9\ns_hhc 0 50 0.5\u2400 x\ns_hho 600 100 0.4 \u00e9\n');
  got = await downloadedWav(page);
  assert.equal(got.name, 'odd.wav');
  assert.deepEqual(got.bytes, drumwavOf(bytes).wav);
  // Each odd byte is a note on its line, with a marker in the gutter.
  const notes = await page.$$eval('#findings li.note button', (bs) => bs.map((b) => [
    Number(b.dataset.line), b.querySelector('.text').textContent]));
  for (const [line, what] of [[1, /carriage return/], [3, /a tab/], [4, /NUL/], [5, /"\u00e9" .* 2 bytes above 127/]]) {
    assert.ok(notes.some(([l, t]) => l === line && what.test(t)), `line ${line}: ${JSON.stringify(notes)}`);
    assert.ok(await page.$(`#marks .mark[data-line="${line}"]`), `marker on line ${line}`);
  }
  await page.locator('.edit').screenshot({path: path.join(results, 'page-odd-bytes.png')});
  assert.deepEqual(errors, []);
  await context.close();
});

test('the gutter marks each line with a finding by its level; the message shows on hover and on focus', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const script = 'len 2000 0 0\ns_bd 0 300 1\nS_SD 500 200 0.9\ns_hhc 500 60\ns_bd 1000 300 4\ns_bd\n';
  await renderThroughPage(page, script);
  const want = drumwavCheckOf(script).findings;
  const marks = await page.$$eval('#marks .mark', (ms) => ms.map((m) => [Number(m.dataset.line), m.className]));
  const wantLines = [...new Set(want.filter((f) => f.line > 0).map((f) => f.line))].sort((a, b) => a - b);
  assert.deepEqual(marks.map(([l]) => l), wantLines);
  for (const [line, cls] of marks) {
    const levels = want.filter((f) => f.line === line).map((f) => f.level);
    assert.equal(cls, 'mark ' + (levels.includes('error') ? 'error' : 'warning'), `line ${line}`);
  }
  // Each marker stands level with its line, and its line is tinted.
  const rows = await page.evaluate(() => {
    const t = document.getElementById('script').getBoundingClientRect().top;
    return [...document.querySelectorAll('#marks .mark')].map((m) => Math.round(m.getBoundingClientRect().top - t));
  });
  assert.equal(new Set(rows.map((r, k) => r - (marks[k][0] - 1) * 20)).size, 1, JSON.stringify(rows));
  assert.equal(await page.$$eval('#tint-rows .tint', (ts) => ts.length), marks.length);
  const line3 = want.find((f) => f.line === 3).message;
  await page.hover('#marks .mark[data-line="3"]');
  assert.equal(await page.isVisible('#tip'), true);
  assert.match(await page.textContent('#tip'), new RegExp(line3.slice(0, 30).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
  await page.mouse.move(900, 5);
  assert.equal(await page.isHidden('#tip'), true);
  await page.focus('#marks .mark[data-line="6"]');
  assert.match(await page.textContent('#tip'), /error: no space on this line/);
  // The cursor's line says its findings under the editor.
  await page.click('#findings button[data-line="4"]');
  assert.match(await page.textContent('#at-line'), /^line 4: warning: line skipped/);
  await page.screenshot({path: path.join(results, 'page-gutter.png')});
  assert.deepEqual(errors, []);
  await context.close();
});

test('the hint says when the text is not what plays; Loop keeps the last good render while a line is typed', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const good = 'len 2000 0 0\ns_bd 0 300 1\n';
  await renderThroughPage(page, good);
  assert.equal(await page.textContent('#hint'), '');
  await page.focus('#script');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('s_sd 1000 200 1\n');
  assert.match(await page.textContent('#hint'), /^Changed since the last render/);
  const before = await renderCount(page);
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
  assert.equal(await page.textContent('#hint'), '');
  const heard = good + 's_sd 1000 200 1\n';
  // Loop renders the text once more as it starts: that render is done
  // before the typing below, which must start none.
  const unlooped = await renderCount(page);
  await page.check('#loop');
  await page.waitForFunction((c) => Number(document.getElementById('player').dataset.render) > c, unlooped);
  await page.waitForFunction(() => document.getElementById('loop').dataset.samples === '88200');
  await page.focus('#script');
  await page.keyboard.press('Control+End');
  // [what is typed, the line that holds the render back]: a line still
  // missing its numbers, one that would stop drumwav.
  for (const [typed, line] of [['s_hhc 1500', 4], ['len', 4]]) {
    const n = await renderCount(page);
    await page.keyboard.type(typed);
    await page.waitForFunction(() => document.getElementById('hint').dataset.kind === 'held');
    assert.match(await page.textContent('#hint'), new RegExp(`line ${line} holds it back`), typed);
    assert.equal(await renderCount(page), n, typed);
    assert.deepEqual((await downloadedWav(page)).bytes, drumwavOf(heard).wav, typed);
    await page.focus('#script');
    await page.keyboard.press('Control+End');
    for (let k = 0; k < typed.length; k++) await page.keyboard.press('Backspace');
  }
  // Finished, the line is heard on the next pass: 3 s now.
  const n = await renderCount(page);
  await page.keyboard.type('len 3000 0 0');
  await page.waitForFunction((c) => Number(document.getElementById('player').dataset.render) > c, n);
  await page.waitForFunction(() => document.getElementById('loop').dataset.samples === '132300');
  assert.equal(await page.textContent('#hint'), '');
  await page.uncheck('#loop');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a playhead moves over the waveform and the grid, with the player and with Loop', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  await renderThroughPage(page, 'len 4000 0 0\ns_bd 0 300 1\ns_sd 1000 200 0.9\ns_bd 2000 300 1\n');
  const at = () => page.evaluate(() => {
    const w = document.getElementById('wave-playhead');
    const g = document.querySelector('#grid .grid-head');
    return {wave: w.hidden ? null : Number(w.dataset.ms), left: w.hidden ? null : w.getBoundingClientRect().left,
            grid: g.hidden ? null : g.offsetLeft};  // within the grid, which scrolls to follow it
  });
  for (const mode of ['player', 'loop']) {
    if (mode === 'loop') {
      await page.evaluate(() => document.getElementById('player').pause());
      await page.check('#loop');
    }
    await page.waitForFunction(() => {
      const w = document.getElementById('wave-playhead');
      return !w.hidden && Number(w.dataset.ms) > 100;
    });
    const a = await at();
    await page.waitForTimeout(400);
    const b = await at();
    assert.ok(a.wave !== null && b.wave > a.wave, `${mode}: ${JSON.stringify([a, b])}`);
    assert.ok(b.left > a.left && b.grid > a.grid, `${mode}: ${JSON.stringify([a, b])}`);
  }
  await page.uncheck('#loop');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the grid\'s tempo and steps per beat are drumwav-check\'s, kept in the link; downloads are named from the content', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const script = 'len 2000 0 0\ns_hhc 250 60 0.4\ns_bd 0 300 1\ns_sd 500 200 0.9\n';
  await renderThroughPage(page, script);
  await page.fill('#bpm', '90');
  await page.fill('#steps', '3');
  await page.waitForFunction(() => document.getElementById('grid').dataset.drawn === '90/3');
  const file = path.join(work, 'grid.txt');
  fs.writeFileSync(file, script);
  const want = execFileSync(env('DRUMWAV_CHECK_EXE'), ['--grid', '--bpm', '90', '--steps-per-beat', '3', file],
                            {encoding: 'utf8'});
  assert.deepEqual(await pressedRows(page), checkRows(parseReport(want, file).grid));
  await page.waitForFunction(() => location.hash.startsWith('#bpm=90&steps=3&script='));
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.deepEqual([await page.inputValue('#bpm'), await page.inputValue('#steps')], ['90', '3']);
  assert.equal(await page.$eval('#grid', (g) => g.dataset.drawn), '90/3');
  // Not an example's text: the first bar's voices in order, and a hash.
  const got = await downloadedWav(page);
  assert.match(got.name, /^bd-hhc-sd-[0-9a-f]{6}\.wav$/);
  assert.deepEqual(got.bytes, drumwavOf(script).wav);
  // Share puts the address on the clipboard.
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], {origin: server.url.replace(/\/$/, '')});
  await page.click('#share');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), page.url());
  assert.deepEqual(errors, []);
  await context.close();
});

// Clicks a download button; returns the file's name and bytes.
async function downloaded(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return {name: download.suggestedFilename(), bytes: new Uint8Array(fs.readFileSync(await download.path()))};
}

// drumwav-export's file for a script (args: '--midi' or '--labels', then options).
function exportOf(script, args) {
  const file = path.join(work, 'export.txt');
  fs.writeFileSync(file, script);
  const want = drumwavExportOf(env('DRUMWAV_EXPORT_EXE'), args, file, work);
  assert.equal(want.status, 0, `${args.join(' ')}: ${want.messages.join('; ')}`);
  return want.output;
}

test('the MIDI and label downloads are drumwav-export\'s files, named from the content; off while the script stops drumwav', async () => {
  // Each case in a page of its own: Chromium holds a page's eleventh
  // download for a permission that a headless browser never gives.
  let page;
  let context;
  let errors;
  const rock = fs.readFileSync(path.join(env('DRUMWAV_EXAMPLES_DIR'), 'rock.txt'), 'utf8');
  const other = 'len 2000 0 0\ns_hhc 250 60 0.4\ns_bd 0 300 1\ns_sd 500 200 1.4\ns_hho 2500 100 0.5\n';
  // [example to pick or null, script, the grid's tempo, the file name's pattern]
  const cases = [
    ['rock', rock, 120, /^rock$/],
    ['rock', rock, 90, /^rock$/],
    [null, other, 120, /^bd-hhc-sd-[0-9a-f]{6}$/],
    // A slower bar holds the open hi-hat too (the name's bar is the grid's).
    [null, other, 92.5, /^bd-hhc-sd-hho-[0-9a-f]{6}$/],
  ];
  for (const [example, script, bpm, base] of cases) {
    if (context) {
      assert.deepEqual(errors, []);
      await context.close();
    }
    ({page, context, errors} = await openPage(browser, server.url));
    assert.ok(await page.evaluate(() => drumwav.hasExport) || process.env.DRUMWAV_WEB_WITHOUT_IMPORT,
              'the page was built without the exporter');
    if (example) {
      await page.selectOption('#examples', example);
      await page.waitForFunction((s) => document.getElementById('script').value === s, script);
    }
    await page.fill('#bpm', String(bpm));
    await renderThroughPage(page, script);
    const what = `${example || 'script'} at ${bpm} bpm`;
    const wav = await downloaded(page, '#download');
    const midi = await downloaded(page, '#download-midi');
    const labels = await downloaded(page, '#download-labels');
    const stem = wav.name.replace(/\.wav$/, '');
    assert.match(stem, base, what);
    assert.deepEqual([midi.name, labels.name], [stem + '.mid', stem + '.tsv'], what);
    assert.deepEqual(midi.bytes, exportOf(script, ['--midi', ...(bpm === 120 ? [] : ['--bpm', String(bpm)])]), what);
    assert.deepEqual(labels.bytes, exportOf(script, ['--labels']), what);
    assert.match(await page.getAttribute('#download-midi', 'title'), new RegExp(`at the grid's ${bpm} bpm`), what);
  }
  // A hit starts after the end and the velocity of amplitude 1.4 is
  // clamped: the message says what the MIDI file does not hold.
  await downloaded(page, '#download-midi');
  assert.match(await page.textContent('#message'),
               /^bd-hhc-sd-hho-[0-9a-f]{6}\.mid: warning: 1 hit is left out.*; line 4: warning: amplitude 1\.4 .*clamped/);
  // The page's API gives the programs' files too, labels as text.
  const api = await page.evaluate(async ([s]) => {
    const m = await drumwav.exportMidi(s, {bpm: 97.5});
    const l = await drumwav.exportLabels(s, {format: 'csv'});
    const stop = await drumwav.exportLabels('len 500 0 0\ns_bd\n');
    return {midiStatus: m.status, midi: Array.from(m.midi), labels: l.labels, stop};
  }, [other]);
  assert.equal(api.midiStatus, 0);
  assert.deepEqual(Uint8Array.from(api.midi), exportOf(other, ['--midi', '--bpm', '97.5']));
  assert.equal(api.labels, new TextDecoder().decode(exportOf(other, ['--labels', '--labels-format', 'csv'])));
  assert.equal(api.stop.status, 2);
  assert.equal(api.stop.labels, null);
  assert.match(api.stop.messages.join('\n'), /^script:2: error: /);
  // A script that stops drumwav: no download, and each button says why.
  await renderThroughPage(page, 'len 1000 0 0\ns_bd 0 100 1\ns_bd\n');
  for (const button of ['#download', '#download-midi', '#download-labels']) {
    assert.equal(await page.isDisabled(button), true, button);
    assert.match(await page.getAttribute(button, 'title'), /^Nothing to download: line 3 stops drumwav \(error : data missing\)$/,
                 button);
  }
  // A tempo a MIDI file cannot have turns the MIDI download off alone.
  await renderThroughPage(page, rock);
  await page.fill('#bpm', '2');
  await page.waitForFunction(() => document.getElementById('download-midi').disabled);
  assert.deepEqual([await page.isDisabled('#download-midi'), await page.isDisabled('#download-labels')], [true, false]);
  assert.match(await page.getAttribute('#download-midi', 'title'), /tempo is 4 to 10000 bpm/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the layout holds still as findings, the hint and the player appear; screenshots at full width and 320 px', async () => {
  for (const [viewport, name] of [[{width: 1280, height: 900}, 'wide'], [{width: 320, height: 700}, '320']]) {
    const {page, context, errors} = await openPage(browser, server.url, viewport);
    await renderThroughPage(page, 'len 1000 0 0\n');
    const boxes = () => page.$$eval('#waveform, #grid, #player, #message, #findings, .player-box, ' +
                                    '#download, #download-midi, #download-labels, #share', (es) =>
      es.map((e) => { const r = e.getBoundingClientRect(); return [e.id || e.className, Math.round(r.top), Math.round(r.height)]; }));
    const quiet = await boxes();
    await renderThroughPage(page, 'len 2000 0 0\ns_bd 0 300 1\nS_SD 500 200 0.9\ns_hhc 500 60\ns_bd 1000 300 4\nx\n');
    await page.focus('#script');
    await page.keyboard.type('s');
    await page.waitForFunction(() => document.getElementById('hint').textContent !== '');
    assert.deepEqual(await boxes(), quiet, name);
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= viewport.width, `${name}: page is ${width} px wide`);
    await page.screenshot({path: path.join(results, `page-busy-${name}.png`), fullPage: true});
    assert.deepEqual(errors, []);
    await context.close();
  }
});

// ---- the grid as an instrument

// The cell of a voice's row (0 kick ... 3 open hat) at a step (from 1).
const cell = (r, step) => `#grid .cell[data-r="${r}"][data-c="${step - 1}"]`;
const cellState = (page, r, step) => page.$eval(cell(r, step), (c) => ({
  name: c.getAttribute('aria-label'), pressed: c.getAttribute('aria-pressed'),
  cls: ['hit', 'off', 'double', 'ghost', 'normal', 'accent'].filter((k) => c.classList.contains(k)).join(' ')}));
// Waits until the grid shows what the worker says of the editor's text now.
const gridCaughtUp = (page) => page.waitForFunction(() => {
  const p = self.drumwavPage;
  return p.state.heard && p.state.heard.text === p.scriptText() && !document.querySelector('#grid.empty');
});

test('from file://: a click writes the line at its step, a second click gives the script back exactly; undo too', async () => {
  const {page, context, errors} = await openPage(browser, 'file://' + path.join(env('DRUMWAV_WEB_DIR'), 'index.html'));
  // No final line feed: the grid's line and its removal keep that too.
  for (const script of ['len 2000 0 0\ns_bd 0 300 1\ns_sd 500 200 0.8\ns_bd 1000 300 1\n',
                        'len 2000 0 0\ns_hhc 0 60 0.4']) {
    await page.fill('#script', script);
    await gridCaughtUp(page);
    // A typed hit shows pressed in its cell, named by command and step.
    const typed = script.includes('s_bd') ? {r: 0, name: 's_bd, step 1, accent'} : {r: 2, name: 's_hhc, step 1, normal'};
    const shows = await cellState(page, typed.r, 1);
    assert.deepEqual([shows.name, shows.pressed], [typed.name, 'true']);
    assert.equal((await cellState(page, 1, 6)).name, 's_sd, step 6');
    assert.equal((await cellState(page, 1, 6)).pressed, 'false');
    // Step 6 of 125 ms starts at 625 ms.
    await page.click(cell(1, 6));
    const added = await page.inputValue('#script');
    assert.ok(added.split('\n').includes('s_sd 625 200 0.8'), added);
    assert.equal(added.split('\n').length, script.split('\n').length + 1);
    assert.equal((await cellState(page, 1, 6)).pressed, 'true');
    // The check's grid agrees with the page's.
    await gridCaughtUp(page);
    assert.deepEqual(await pressedRows(page), checkRows(drumwavCheckOf(added).grid), added);
    await page.click(cell(1, 6));
    assert.equal(await page.inputValue('#script'), script);
    // The editor's undo takes both edits back, one at a time.
    await page.focus('#script');
    await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#script'), added);
    await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#script'), script);
  }
  // What the grid wrote renders as drumwav renders it: a voice's first line
  // at the end, later ones beside its own in time order.
  await page.fill('#script', 'len 1000 0 0\n');
  await gridCaughtUp(page);
  for (const [r, step] of [[0, 1], [2, 3], [1, 5], [0, 7]]) await page.click(cell(r, step));
  const text = await page.inputValue('#script');
  assert.equal(text, 'len 1000 0 0\ns_bd 0 300 0.9\ns_bd 750 300 0.9\ns_hhc 250 60 0.4\ns_sd 500 200 0.8\n');
  await renderThroughPage(page, text);
  assert.deepEqual((await downloadedWav(page)).bytes, drumwavOf(text).wav);
  assert.deepEqual(errors, []);
  await context.close();
});

test('hits between steps and two in one step are marked and never moved; the loudness steps by Shift+click', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const script = 'len 2000 0 0\ns_bd 0 300 1\ns_bd 60 300 1\ns_sd 560 200 0.8\ns_hhc 250.4 60 0.4\n';
  await page.fill('#script', script);
  await gridCaughtUp(page);
  // Two kicks 60 ms apart: one step, two hits; a snare 60 ms late; a hat
  // less than a millisecond late is on its step.
  assert.deepEqual(await cellState(page, 0, 1), {name: 's_bd, step 1, 2 hits', pressed: 'true', cls: 'double'});
  assert.deepEqual(await cellState(page, 1, 5), {name: 's_sd, step 5, between steps', pressed: 'true', cls: 'off'});
  assert.equal((await cellState(page, 2, 3)).name, 's_hhc, step 3, normal');
  for (const [r, step] of [[0, 1], [1, 5]]) {
    await page.click(cell(r, step));
    await page.waitForFunction(() => document.getElementById('grid-why-text').textContent !== '');
    assert.match(await page.textContent('#grid-why-text'), /the grid leaves (them|it) to the text/);
    assert.equal(await page.inputValue('#script'), script);
  }
  // Shift+click: normal, accent, ghost, normal again, written as the amplitude.
  const amps = [];
  for (let k = 0; k < 4; k++) {
    await page.click(cell(2, 3), {modifiers: ['Shift']});
    amps.push(/s_hhc 250.4 60 (\S+)/.exec(await page.inputValue('#script'))[1]);
  }
  assert.deepEqual(amps, ['0.7', '0.15', '0.4', '0.7']);
  assert.match((await cellState(page, 2, 3)).name, /^s_hhc, step 3, accent$/);
  // A click at once after typing acts on the text as typed, not as drawn.
  await page.fill('#script', 'len 2000 0 0\ns_hhc 0 60 0.4\ns_sd 500 200 0.8\ns_hhc 250 60 0.4\n');
  await page.click(cell(1, 5));
  await page.waitForFunction(() => !document.getElementById('script').value.includes('s_sd'));
  assert.equal(await page.inputValue('#script'), 'len 2000 0 0\ns_hhc 0 60 0.4\ns_hhc 250 60 0.4\n');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the grid from the keyboard: one tab stop, arrows move, Space and Enter toggle, the focus shows', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  await page.fill('#script', 'len 2000 0 0\ns_bd 0 300 1\n');
  await gridCaughtUp(page);
  assert.equal(await page.$eval('#grid', (g) => g.getAttribute('role')), 'grid');
  assert.equal(await page.$$eval('#grid [role="gridcell"][tabindex="0"]', (cs) => cs.length), 1);
  // Tab from the control before the grid lands on its one cell.
  await page.focus('#bars');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 's_bd, step 1, accent');
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 's_sd, step 5');
  const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.equal(ring, 'solid');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.getElementById('script').value.includes('s_sd 500 200 0.8'));
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-pressed')), 'true');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('script').value.includes('s_sd'));
  assert.equal(await page.inputValue('#script'), 'len 2000 0 0\ns_bd 0 300 1\n');
  // Space in the grid is the cell's: nothing started playing.
  assert.equal(await page.$eval('#play', (b) => b.dataset.playing || 'false'), 'false');
  await page.locator('.look').screenshot({path: path.join(results, 'page-grid-focus.png')});
  // One more Tab leaves the grid.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#grid') === null), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('on a 320 px touch screen: taps toggle, a long press steps the loudness, the grid scrolls sideways', async () => {
  const {page, context, errors} = await openPage(browser, server.url, {width: 320, height: 700}, null,
                                                 {hasTouch: true, isMobile: true});
  await page.fill('#script', 'len 4000 0 0\ns_bd 0 300 1\n');
  await gridCaughtUp(page);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 320, `page is ${width} px wide`);
  const box = await page.$eval('#grid', (g) => ({scroll: g.scrollWidth, client: g.clientWidth,
                                                 cell: g.querySelector('.cell').getBoundingClientRect().width}));
  assert.ok(box.cell >= 32, JSON.stringify(box));
  assert.ok(box.scroll > box.client, JSON.stringify(box));
  // The desktop's hints are not shown; the touch hint is.
  assert.equal(await page.isVisible('#play kbd'), false);
  assert.equal(await page.isVisible('.grid-legend .touch-only'), true);
  assert.equal(await page.isVisible('.grid-legend .desk-only'), false);
  // The page stays where it is: the tap's edit is the editor's, without a
  // jump to it.
  await page.$eval('#grid', (g) => g.scrollIntoView());
  const y = await page.evaluate(() => scrollY);
  await page.tap(cell(1, 5));
  await page.waitForFunction(() => document.getElementById('script').value.includes('s_sd 500 200 0.8'));
  assert.equal(await page.evaluate(() => scrollY), y);
  // The legend is read whole: not cut at the pane's edge.
  const legend = await page.$eval('.grid-legend', (l) => [l.scrollWidth, l.clientWidth]);
  assert.ok(legend[0] <= legend[1], JSON.stringify(legend));
  // A long press steps the loudness: accent.
  const c = await page.$eval(cell(1, 5), (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
  const cdp = await context.newCDPSession(page);
  const touch = (type) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: type === 'touchEnd' ? [] : [{x: c[0], y: c[1]}]});
  await touch('touchStart');
  await page.waitForTimeout(700);
  await touch('touchEnd');
  await page.waitForFunction(() => document.getElementById('script').value.includes('s_sd 500 200 1'));
  assert.equal((await cellState(page, 1, 5)).name, 's_sd, step 5, accent');
  // The grid scrolls, nothing else moves: a cell far right is reached.
  await page.$eval('#grid', (g) => { g.scrollLeft = g.scrollWidth; });
  await page.tap(cell(2, 32));
  await page.waitForFunction(() => document.getElementById('script').value.includes('s_hhc 3875 60 0.4'));
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 320);
  // The screen as the touch screen shows it: a full-page screenshot lays the
  // page out again without the touch screen's media features, with the
  // desktop's hints that the page hides there.
  await page.$eval('#grid', (g) => g.scrollIntoView({block: 'center'}));
  await page.screenshot({path: path.join(results, 'page-touch-320.png')});
  assert.deepEqual(errors, []);
  await context.close();
});

test('the tempo moves where a click writes and offers a re-time; the length writes the len line first', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  await page.fill('#script', 's_bd 0 300 1\nlen 2000 0 0\ns_bd 0 300 1\ns_sd 500 200 0.8\n');
  await gridCaughtUp(page);
  // At 100 bpm, step 5 (a beat) starts at 600 ms.
  await page.fill('#bpm', '100');
  await page.press('#bpm', 'Tab');
  assert.equal(await page.isVisible('#retime'), true);
  assert.match(await page.textContent('#grid-why-text'), /timed for 120 bpm: play it at 100 bpm/);
  await page.click('#retime-no');
  await page.click(cell(1, 9));
  await page.waitForFunction(() => document.getElementById('script').value.includes('s_sd 1200 200 0.8'));
  // Re-timed from 100 to 120: every start and duration times 100/120, len's
  // length too, its ignored number not; one undoable edit.
  const before = await page.inputValue('#script');
  await page.fill('#bpm', '120');
  await page.press('#bpm', 'Tab');
  await page.click('#retime-yes');
  const retimed = 's_bd 0 250 1\nlen 1666.667 0 0\ns_bd 0 250 1\ns_sd 416.667 166.667 0.8\ns_sd 1000 166.667 0.8\n';
  assert.equal(await page.inputValue('#script'), retimed);
  await page.focus('#script');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#script'), before);
  // Two bars at 120 bpm: 4000 ms, written as the first line.
  await page.fill('#bars', '2');
  await page.press('#bars', 'Enter');
  const lengthened = await page.inputValue('#script');
  assert.equal(lengthened.split('\n')[0], 'len 4000 0 0');
  assert.equal(lengthened.slice(lengthened.indexOf('\n') + 1), before);
  // The later len still holds, and the page says so.
  assert.match(await page.textContent('#grid-why-text'), /Line 3 sets the length again/);
  // A bad steps per beat says why.
  await page.fill('#steps', '1.5');
  await page.waitForFunction(() => /whole number from 1 to 64/.test(document.getElementById('grid-why-text').textContent));
  assert.equal(await page.getAttribute('#steps', 'aria-invalid'), 'true');
  assert.deepEqual(errors, []);
  await context.close();
});

test('an example, a file or the starter over the learner\'s text: Ctrl+Z brings it back, and so does Back', async () => {
  const {page, context, errors} = await openPage(browser, 'file://' + path.join(env('DRUMWAV_WEB_DIR'), 'index.html'));
  const mine = 'len 1000 0 0\ns_sd 250 200 0.8\n';
  await page.fill('#script', mine);
  await page.waitForFunction((s) => location.hash === '#script=' + encodeURIComponent(s), mine);
  await page.selectOption('#examples', 'breakbeat');
  const breakbeat = fs.readFileSync(path.join(env('DRUMWAV_EXAMPLES_DIR'), 'breakbeat.txt'), 'utf8');
  assert.equal(await page.inputValue('#script'), breakbeat);
  await page.focus('#script');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#script'), mine);
  // Back returns to the text before the example.
  await page.selectOption('#examples', 'rock');
  await page.goBack();
  await page.waitForFunction((s) => document.getElementById('script').value === s, mine);
  // The starter: a two-second length first and a kick on every beat.
  await page.click('#starter');
  const starter = 'len 2000 0 0\ns_bd 0 300 0.9\ns_bd 500 300 0.9\ns_bd 1000 300 0.9\ns_bd 1500 300 0.9\n';
  assert.equal(await page.inputValue('#script'), starter);
  await page.focus('#script');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#script'), mine);
  assert.deepEqual(errors, []);
  await context.close();
});

// Whether the page's build converts tabs and MIDI files (and exports); a
// build without must be the one meant.
async function convertsFiles(page) {
  const yes = await page.evaluate(() => drumwav.hasImport);
  assert.ok(yes || process.env.DRUMWAV_WEB_WITHOUT_IMPORT, 'the page was built without the importer');
  return yes;
}

test('a tab opened is read at the grid\'s tempo unless it names its own, and the page says which', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  if (!(await convertsFiles(page))) return context.close();
  const tab = 'HH|x-x-x-x-x-x-x-x-|\nSD|----o-------o---|\nBD|o-------o-------|\n';
  const file = path.join(work, 'tempo.tab');
  // [the tab's own tempo line, the grid's tempo, the tempo it is read at]
  for (const [own, grid, at] of [['', 90, '90'], ['Tempo: 100 BPM\n', 90, '100']]) {
    fs.writeFileSync(file, own + tab);
    const script = execFileSync(env('DRUMWAV_IMPORT_EXE'), own ? [file] : ['--bpm', String(grid), file],
                                {encoding: 'utf8'});
    await page.fill('#bpm', String(grid));
    await page.setInputFiles('#open', {name: 'tempo.tab', mimeType: 'text/plain', buffer: Buffer.from(own + tab)});
    await page.waitForFunction((s) => document.getElementById('script').value === s, script);
    await page.waitForFunction(() => /^tempo\.tab read as a drum tab at/.test(document.getElementById('message').textContent));
    assert.match(await page.textContent('#message'), new RegExp(`at ${at} bpm`));
    assert.equal(await page.inputValue('#bpm'), at);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('one transport: Play and Stop, Space outside the editor, Loop; the audio element and it never play together', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const playing = () => page.evaluate(() => ({transport: document.getElementById('play').dataset.by === 'transport',
                                              audio: !document.getElementById('player').paused}));
  const stopped = () => page.waitForFunction(() => document.getElementById('play').dataset.playing === 'false');
  assert.equal(await page.getAttribute('#player', 'aria-label'), 'The last render');
  await page.fill('#script', 'len 4000 0 0\ns_bd 0 300 1\ns_sd 1000 200 0.9\n');
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('play').dataset.playing === 'true');
  assert.equal(await page.textContent('#play .play-label'), 'Stop');
  // The audio element starts: the transport stops, the button is its Stop.
  await page.evaluate(() => document.getElementById('player').play());
  await page.waitForFunction(() => document.getElementById('play').dataset.by === 'audio');
  assert.deepEqual(await playing(), {transport: false, audio: true});
  assert.equal(await page.textContent('#play .play-label'), 'Stop');
  // Space outside the editor stops it, then plays the transport.
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Space');
  await stopped();
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.getElementById('play').dataset.by === 'transport');
  // Playing the audio element while the transport plays stops the transport.
  await page.evaluate(() => document.getElementById('player').play());
  await page.waitForFunction(() => document.getElementById('play').dataset.by === 'audio');
  assert.deepEqual(await playing(), {transport: false, audio: true});
  await page.keyboard.press('Space');
  await stopped();
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.getElementById('play').dataset.by === 'transport');
  assert.deepEqual(await playing(), {transport: true, audio: false});
  await page.keyboard.press('Space');
  await stopped();
  // Space in the editor types a space.
  await page.focus('#script');
  await page.keyboard.press('Space');
  assert.equal(await page.$eval('#play', (b) => b.dataset.playing), 'false');
  // Loop plays pass after pass, one at a time.
  await page.check('#loop');
  await page.waitForFunction(() => Number(document.getElementById('loop').dataset.passes) >= 2, null, {timeout: 15000});
  assert.equal(await page.evaluate(() => document.getElementById('player').paused), true);
  await page.click('#play');
  await stopped();
  assert.deepEqual(await playing(), {transport: false, audio: false});
  // An empty file: nothing to download, and the buttons say why.
  await renderThroughPage(page, 's_bd 0 300 1\n');
  for (const b of ['#download', '#download-midi', '#download-labels']) {
    assert.equal(await page.isDisabled(b), true, b);
    assert.match(await page.getAttribute(b, 'title'), /^Nothing to download: the file holds no samples/, b);
  }
  assert.match(await page.textContent('#grid'), /the file holds no samples/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('no main-thread task over 100 ms while clicking through the grid of a heavy script', async () => {
  const {page, context, errors} = await openPage(browser, server.url, undefined, watchLongTasks);
  let heavy = 'len 10000 0 0\n';
  for (let k = 0; k < 300; k++) heavy += `s_sd ${k} 10000 0.05\n`;
  for (let k = 0; k < 3000; k++) heavy += `s_hhc ${(k * 37) % 9900} 60 0.1\n`;
  // Put there as a paste would (fill types it in, slowly at this size).
  await page.$eval('#script', (t, s) => {
    t.value = s;
    t.dispatchEvent(new Event('input', {bubbles: true}));
  }, heavy);
  await gridCaughtUp(page);
  await page.check('#loop');
  const t0 = await page.evaluate(() => performance.now());
  for (let step = 1; step <= 40; step += 3) await page.click(cell(0, step));
  await page.waitForFunction((n) => (document.getElementById('script').value.match(/^s_bd /gm) || []).length === n, 14);
  await gridCaughtUp(page);
  const long = await page.evaluate((t) => window.longTasks.filter((e) => e.start + e.ms >= t), t0);
  assert.ok(long.every((e) => e.ms < 100), `long tasks: ${JSON.stringify(long)}`);
  await page.uncheck('#loop');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a MIDI file downloaded from the page and opened again keeps the length', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  if (!(await convertsFiles(page))) return context.close();
  // A hat rings past the end, and silence follows the kick.
  const script = 'len 3000 0 0\ns_bd 0 300 1\ns_sd 500 200 0.8\ns_hho 2900 400 0.5\n';
  await renderThroughPage(page, script);
  const midi = await downloaded(page, '#download-midi');
  await page.setInputFiles('#open', {name: 'back.mid', mimeType: 'audio/midi', buffer: Buffer.from(midi.bytes)});
  await page.waitForFunction(() => /^len /.test(document.getElementById('script').value) &&
                                   document.getElementById('script').value.includes('s_hho'));
  assert.equal((await page.inputValue('#script')).split('\n')[0], 'len 3000 0 0');
  assert.deepEqual(errors, []);
  await context.close();
});

// drumwav-groove's script for its arguments.
const grooveOf = (args) => execFileSync(env('DRUMWAV_GROOVE_EXE'), args, {encoding: 'utf8'});
const grooveSeed = async (page) => /^seed (\d+)$/.exec(await page.textContent('#groove-seed'))[1];
// Presses New groove; returns once the page has shown the groove's render.
async function newGroove(page) {
  const before = await renderCount(page);
  await page.click('#new-groove');
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
}

test('New groove: drumwav-groove\'s script at the grid\'s tempo renders with no finding, its seed shown and kept in the link; undo', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  if (!(await convertsFiles(page))) {
    assert.equal(await page.isDisabled('#new-groove'), true);
    await context.close();
    return;
  }
  const styles = await page.$$eval('#groove-style option', (os) => os.map((o) => o.value));
  assert.equal(styles.join('\n') + '\n', grooveOf(['--list-styles']).replace(/ .*/g, ''));
  // The tempo first: the browser's one undo history holds the field's
  // edits too, between the editor's.
  await page.fill('#bpm', '90');
  const mine = 'len 1000 0 0\ns_sd 250 200 0.8\n';
  await page.fill('#script', mine);
  await page.waitForFunction((s) => location.hash === '#bpm=90&script=' + encodeURIComponent(s), mine);
  await page.selectOption('#groove-style', 'funk');
  await newGroove(page);
  const seed = await grooveSeed(page);
  const funk = grooveOf(['--style', 'funk', '--seed', seed, '--bpm', '90', '--humanize', '0']);
  assert.equal(await page.inputValue('#script'), funk);
  // Rendered as drumwav renders it, and the check finds nothing in it.
  assert.match(await page.textContent('#message'), /^end: /);
  assert.deepEqual((await downloadedWav(page)).bytes, drumwavOf(funk).wav);
  await page.waitForFunction(() => self.drumwavPage.state.check.text === self.drumwavPage.scriptText());
  assert.deepEqual(await page.evaluate(() => self.drumwavPage.state.check.findings), []);
  assert.deepEqual(await page.$$eval('#findings li', (ls) => ls.map((l) => l.textContent)),
                   ['No findings: every line is heard as written.']);
  assert.deepEqual(drumwavCheckOf(funk).findings, []);
  // The link holds the tempo, the style and the seed, and makes the same
  // groove again.
  assert.equal(new URL(page.url()).hash, `#bpm=90&groove=funk&seed=${seed}`);
  const other = await openPage(browser, page.url());
  assert.equal(await other.page.inputValue('#script'), funk);
  assert.deepEqual([await grooveSeed(other.page), await other.page.inputValue('#groove-style')], [seed, 'funk']);
  assert.match(await other.page.textContent('#message'), /^end: /);
  await other.context.close();
  // Each press a fresh seed.
  await page.selectOption('#groove-style', 'hip-hop');
  await newGroove(page);
  const seed2 = await grooveSeed(page);
  assert.notEqual(seed2, seed);
  const hipHop = grooveOf(['--style', 'hip-hop', '--seed', seed2, '--bpm', '90', '--humanize', '0']);
  assert.equal(await page.inputValue('#script'), hipHop);
  await page.waitForFunction((h) => location.hash === h, `#bpm=90&groove=hip-hop&seed=${seed2}`);
  // Undo takes each groove back in turn, to the learner's text; the link
  // then holds the text.
  await page.focus('#script');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#script'), funk);
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#script'), mine);
  await page.waitForFunction((s) => location.hash === '#bpm=90&script=' + encodeURIComponent(s), mine);
  // Back to the entry of the funk groove: the address names it, the worker
  // makes it again.
  await page.goBack();
  await page.waitForFunction((s) => document.getElementById('script').value === s, funk);
  assert.equal(await grooveSeed(page), seed);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a link to a groove the generator refuses says why; New groove at 320 px fits; screenshots', async () => {
  const {page, context, errors} = await openPage(browser, server.url + '#groove=polka&seed=1');
  if (!(await convertsFiles(page))) {
    await context.close();
    return;
  }
  assert.match(await page.textContent('#message'),
               /^This link's pattern cannot be read whole: its groove cannot be made: style: bad value 'polka' \(rock, /);
  assert.equal(await page.inputValue('#script'), '');
  assert.equal(new URL(page.url()).hash, '#groove=polka&seed=1');
  await context.close();
  for (const [viewport, name] of [[{width: 1280, height: 900}, 'wide'], [{width: 320, height: 700}, '320']]) {
    const opened = await openPage(browser, server.url, viewport);
    await opened.page.selectOption('#groove-style', 'bossa-nova');
    await newGroove(opened.page);
    // At the grid's default tempo, which the link leaves out.
    const seed = await grooveSeed(opened.page);
    assert.equal(await opened.page.inputValue('#script'), grooveOf(['--style', 'bossa-nova', '--seed', seed, '--bpm', '120', '--humanize', '0']));
    assert.equal(new URL(opened.page.url()).hash, `#groove=bossa-nova&seed=${seed}`);
    const width = await opened.page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= viewport.width, `${name}: page is ${width} px wide`);
    await opened.page.screenshot({path: path.join(results, `page-groove-${name}.png`), fullPage: true});
    errors.push(...opened.errors);
    await opened.context.close();
  }
  assert.deepEqual(errors, []);
});
