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
import {createRequire} from 'node:module';
import {env, readCorpus} from './support.mjs';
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

// drumwav-check's report on a script, parsed as the page's API parses it.
const {parseReport} = createRequire(import.meta.url)(env('DRUMWAV_WEB_API'));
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

// Types a script into the editor (as a paste would) and clicks Render;
// returns once the page has shown the new render.
async function renderThroughPage(page, script) {
  const before = await renderCount(page);
  await page.fill('#script', script);
  await page.click('#render');
  await page.waitForFunction((n) => Number(document.getElementById('player').dataset.render) > n, before);
}

async function downloadedWav(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  return {name: download.suggestedFilename(), bytes: new Uint8Array(fs.readFileSync(await download.path()))};
}

test('every bundled example, rendered and downloaded through the page, is drumwav\'s file', async () => {
  const {page, context, errors} = await openPage(browser, server.url);
  const names = await page.$$eval('#examples option', (os) => os.map((o) => o.value));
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
  assert.match(await page.textContent('#message'), /^error : data missing \(line 3\)$/);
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
  assert.equal(await page.textContent('#grid'), want.grid);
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
  await page.click('#render');
  await page.waitForFunction(() => Number(document.getElementById('player').dataset.render) > 1);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 320, `page is ${width} px wide`);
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
