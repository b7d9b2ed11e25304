// The step grid, an instrument over the text: one row a drum, one cell a
// step at the grid's tempo and steps per beat (drumwav-check's --bpm and
// --steps-per-beat). A cell shows the hits the core makes heard there; a
// click, a tap or Space on it adds or removes the line that makes its hit,
// as an edit of the editor's (its undo takes it back), and Shift (or a long
// press) steps the hit's loudness. Hits between steps and two in one step
// are marked and left to the text. Also: the tempo, steps-per-beat and
// length controls, the re-time offer, and the playhead over the grid.
(function (page) {
  'use strict';
  const {ui, state, samplesPerMs} = page;

  // The rows, in the one order of the voices (the core's voice numbers are
  // these indices): what a drummer calls the drum, its command, and what a
  // click writes: its duration (ms) and its three loudnesses.
  const rows = [
    {name: 'Kick', command: 's_bd', duration: 300, levels: {ghost: 0.3, normal: 0.9, accent: 1}},
    {name: 'Snare', command: 's_sd', duration: 200, levels: {ghost: 0.3, normal: 0.8, accent: 1}},
    {name: 'Closed hat', command: 's_hhc', duration: 60, levels: {ghost: 0.15, normal: 0.4, accent: 0.7}},
    {name: 'Open hat', command: 's_hho', duration: 240, levels: {ghost: 0.15, normal: 0.35, accent: 0.6}},
  ];
  const levelOrder = ['ghost', 'normal', 'accent'];
  const beatsPerBar = 4;
  // Cells drawn at most (a grid wider than this would hold up the page):
  // the steps after them are left to the text.
  const maxColumns = 640;
  // A touch held this long steps the loudness instead of toggling, ms.
  const longPressMs = 500;

  // A number as a script line writes it: at most three decimals.
  const numberText = (x) => String(Math.round(x * 1000) / 1000);
  // The sample a script's ms value starts at: single precision, then
  // trunc(44.1 x ms), as drumwav reads it.
  const sampleOf = (ms) => Math.trunc(samplesPerMs * Math.fround(ms));

  // The line a click writes for row r at ms, at a loudness level.
  function hitLine(r, ms, level) {
    const row = rows[r];
    return `${row.command} ${numberText(ms)} ${row.duration} ${row.levels[level]}`;
  }

  // The loudness level nearest an amplitude, for row r.
  function levelOf(r, ampl) {
    const l = rows[r].levels;
    const a = Math.abs(ampl);
    if (a <= (l.ghost + l.normal) / 2) return 'ghost';
    if (a >= (l.normal + l.accent) / 2) return 'accent';
    return 'normal';
  }

  // ---- the controls

  // The grid's settings from its inputs, or null (each input marked, and
  // the reason said) while one is out of drumwav-check's range.
  function settings() {
    const bpm = Number(ui.bpm.value);
    const steps = Number(ui.steps.value);
    const okBpm = ui.bpm.value !== '' && bpm >= 1 && bpm <= 1000;
    const okSteps = ui.steps.value !== '' && Number.isInteger(steps) && steps >= 1 && steps <= 64;
    ui.bpm.setAttribute('aria-invalid', String(!okBpm));
    ui.steps.setAttribute('aria-invalid', String(!okSteps));
    return okBpm && okSteps ? {bpm, stepsPerBeat: steps} : null;
  }
  // Why a setting is refused: drumwav-check's own words, from the worker.
  async function sayWhy() {
    if (settings() !== null) {
      if (ui.gridWhy.dataset.kind === 'bad') say('', '');
      return;
    }
    try {
      await drumwav.check('', {bpm: ui.bpm.value, stepsPerBeat: ui.steps.value});
    } catch (e) {
      if (settings() === null) say(`Not drawn: ${e.message}`, 'bad');
    }
  }
  function say(text, kind) {
    ui.gridWhy.textContent = text;
    ui.gridWhy.dataset.kind = kind;
  }
  function setInputs(grid) {
    ui.bpm.value = String(grid.bpm);
    ui.steps.value = String(grid.stepsPerBeat);
    tempoBefore = grid.bpm;
  }
  // A tempo the page takes on (a tab's own): set as if typed, no re-time.
  function setTempo(bpm) {
    ui.bpm.value = String(bpm);
    tempoBefore = bpm;
    changed();
  }
  function changed() {
    sayWhy();
    if (settings() === null) return;
    page.links.userActed();
    page.links.saveSoon();
    draw();
    page.main.requestCheck();
  }
  for (const input of [ui.bpm, ui.steps]) input.addEventListener('input', changed);

  // Changing the tempo offers to re-time the script: every start and
  // duration scaled by the old tempo over the new, as one edit.
  let tempoBefore = 120;
  let retimeFrom = null;
  ui.bpm.addEventListener('change', () => {
    const g = settings();
    if (g === null || g.bpm === tempoBefore) return;
    const hasHits = state.heard && state.heard.hits.length > 0;
    if (hasHits) {
      retimeFrom = tempoBefore;
      say(`The script is timed for ${retimeFrom} bpm: play it at ${g.bpm} bpm?`, 'offer');
      ui.retime.hidden = false;
    }
    tempoBefore = g.bpm;
  });
  function endOffer() {
    ui.retime.hidden = true;
    retimeFrom = null;
    say('', '');
  }
  ui.retimeNo.addEventListener('click', endOffer);
  ui.retimeYes.addEventListener('click', () => {
    const g = settings();
    if (g === null || retimeFrom === null) return endOffer();
    const f = retimeFrom / g.bpm;
    const number = '[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?';
    const line = new RegExp(`^(s_bd|s_sd|s_hhc|s_hho|len)( +)(${number})(\\s+)(${number})(?=\\s|$)`);
    let kept = 0;
    const text = ui.script.value.split('\n').map((l) => {
      const m = line.exec(l);
      if (!m) {
        if (/^(s_bd|s_sd|s_hhc|s_hho|len) /.test(l)) kept++;
        return l;
      }
      // len's second number is not a duration: it stays.
      const second = m[1] === 'len' ? m[5] : numberText(Number(m[5]) * f);
      return m[1] + m[2] + numberText(Number(m[3]) * f) + m[4] + second + l.slice(m[0].length);
    }).join('\n');
    const from = retimeFrom;
    endOffer();
    page.links.userActed();
    page.editor.replaceRange(0, ui.script.value.length, text);
    say(`Re-timed from ${from} to ${g.bpm} bpm` +
        (kept ? `; ${kept} line${kept > 1 ? 's' : ''} written otherwise kept as they are` : ''), 'done');
  });

  // The length control writes the len line, first in the script: the first
  // line when it is one, otherwise a new first line.
  ui.bars.addEventListener('change', () => {
    const g = settings();
    const bars = Number(ui.bars.value);
    if (g === null || ui.bars.value === '' || !(bars > 0)) {
      say('Length: a number of bars above 0', 'bad');
      return;
    }
    const ms = (bars * beatsPerBar * 60000) / g.bpm;
    const first = page.editor.lineRange(1);
    const v = ui.script.value;
    const m = /^len( +)(\S+)(.*)$/.exec(v.slice(first.start, first.end));
    page.links.userActed();
    if (m) page.editor.replaceRange(first.start, first.end, `len${m[1]}${numberText(ms)}${m[3]}`);
    else page.editor.replaceRange(0, 0, `len ${numberText(ms)} 0 0\n`);
    const later = ui.script.value.split('\n').findIndex((l, k) => k > 0 && l.startsWith('len '));
    say(later > 0 ? `Line ${later + 1} sets the length again (the last len line holds)` :
      `Length: ${numberText(ms)} ms`, later > 0 ? 'bad' : 'done');
  });

  // ---- what the cells show

  // The heard hits of a text, from the worker's answer.
  function setHeard(text, hits) {
    // An answer for an older text does not undo the grid's own edits since.
    const now = page.scriptText();
    if (text !== now && state.heard && state.heard.text === now) return;
    state.heard = {text, ok: hits.ok, hits: hits.hits, samples: hits.samples};
    draw();
  }

  // The grid's layout: its step (ms), its columns and each cell's hits.
  function layout() {
    const g = settings() || state.grid;
    const h = state.heard;
    const step = 60000 / (g.bpm * g.stepsPerBeat);
    if (!h || !h.ok || h.samples === 0) return {g, step, columns: 0, all: 0, cells: null};
    const all = Math.max(1, Math.ceil(h.samples / samplesPerMs / step));
    const columns = Math.min(all, maxColumns);
    const cells = rows.map(() => Array.from({length: columns}, () => []));
    // drumwav-check's rule: a hit that starts up to this much before a
    // column's start is in that column, ms.
    const early = Math.min(1, step / 4);
    for (const hit of h.hits) {
      if (hit.start < 0 || !rows[hit.voice]) continue;
      const ms = hit.start / samplesPerMs;
      const col = Math.min(all - 1, Math.floor((ms + early) / step));
      if (col >= columns) continue;
      // On its step: within the early margin of the step's start (and a
      // sample's rounding).
      const on = Math.abs(ms - col * step) <= early + 1 / samplesPerMs;
      hit.on = on;
      cells[hit.voice][col].push(hit);
    }
    return {g, step, columns, all, cells};
  }

  // What a cell holds: 'empty', 'hit' (one on its step), 'off' (between
  // steps) or 'double' (two or more).
  function cellKind(list) {
    if (list.length === 0) return 'empty';
    if (list.length > 1) return 'double';
    return list[0].on ? 'hit' : 'off';
  }

  let built = {columns: -1, stepsPerBeat: 0};
  let view = null;  // the layout drawn
  let focus = {r: 0, c: 0};

  function build(columns, stepsPerBeat) {
    const perBar = beatsPerBar * stepsPerBeat;
    const ruler = document.createElement('div');
    ruler.className = 'grid-row ruler';
    ruler.setAttribute('aria-hidden', 'true');
    const corner = document.createElement('span');
    corner.className = 'grid-label';
    corner.textContent = 'bar';
    ruler.append(corner);
    for (let c = 0; c < columns; c++) {
      const s = document.createElement('span');
      s.className = 'grid-tick' + (c % stepsPerBeat === 0 ? ' beat' : '');
      if (c % perBar === 0) s.textContent = String(c / perBar + 1);
      ruler.append(s);
    }
    const out = [ruler];
    rows.forEach((row, r) => {
      const line = document.createElement('div');
      line.className = 'grid-row';
      line.setAttribute('role', 'row');
      const head = document.createElement('span');
      head.className = 'grid-label';
      head.setAttribute('role', 'rowheader');
      head.innerHTML = '<span class="drum"></span><code></code>';
      head.firstChild.textContent = row.name;
      head.lastChild.textContent = row.command;
      line.append(head);
      for (let c = 0; c < columns; c++) {
        const cell = document.createElement('span');
        cell.setAttribute('role', 'gridcell');
        cell.className = 'cell' + (Math.floor(c / stepsPerBeat) % 2 ? ' odd-beat' : '') +
                         (c % stepsPerBeat === 0 ? ' beat' : '');
        cell.dataset.r = String(r);
        cell.dataset.c = String(c);
        cell.tabIndex = -1;
        line.append(cell);
      }
      out.push(line);
    });
    const head = document.createElement('span');
    head.className = 'playhead grid-head';
    head.hidden = true;
    const body = document.createElement('div');
    body.className = 'grid-body';
    body.append(...out, head);
    ui.grid.replaceChildren(body);
    built = {columns, stepsPerBeat};
  }

  function draw() {
    const v = layout();
    view = v;
    ui.grid.classList.toggle('empty', v.columns === 0);
    const h = state.heard;
    if (v.columns === 0) {
      built = {columns: -1, stepsPerBeat: 0};
      const why = !h ? 'Loading…' : !h.ok ? 'No grid: a line stops drumwav (see the message under the editor)'
        : 'No grid: the file holds no samples. Set a length above (it writes the len line), or start a beat.';
      const p = document.createElement('p');
      p.className = 'grid-none';
      p.textContent = why;
      ui.grid.replaceChildren(p);
      ui.bars.value = '';
      return;
    }
    const hadFocus = ui.grid.contains(document.activeElement);
    if (built.columns !== v.columns || built.stepsPerBeat !== v.g.stepsPerBeat) build(v.columns, v.g.stepsPerBeat);
    focus.c = Math.min(focus.c, v.columns - 1);
    const lines = ui.grid.querySelectorAll('.grid-row[role="row"]');
    rows.forEach((row, r) => {
      const cells = lines[r].querySelectorAll('.cell');
      for (let c = 0; c < v.columns; c++) {
        const list = v.cells[r][c];
        const kind = cellKind(list);
        const level = kind === 'hit' ? levelOf(r, list[0].amplitude) : '';
        const cell = cells[c];
        const cls = `${kind} ${level}`;
        if (cell.dataset.kind !== cls) {
          cell.dataset.kind = cls;
          cell.classList.remove('hit', 'off', 'double', 'ghost', 'normal', 'accent');
          if (kind !== 'empty') cell.classList.add(kind);
          if (level) cell.classList.add(level);
          cell.textContent = kind === 'double' ? String(list.length) : '';
        }
        const what = {empty: '', hit: `, ${level}`, off: ', between steps', double: `, ${list.length} hits`}[kind];
        cell.setAttribute('aria-label', `${row.command}, step ${c + 1}${what}`);
        cell.setAttribute('aria-pressed', String(kind !== 'empty'));
        cell.tabIndex = r === focus.r && c === focus.c ? 0 : -1;
      }
    });
    if (hadFocus && !ui.grid.contains(document.activeElement)) focusCell(focus.r, focus.c);
    const barMs = (beatsPerBar * 60000) / v.g.bpm;
    if (document.activeElement !== ui.bars) ui.bars.value = numberText(h.samples / samplesPerMs / barMs);
    ui.grid.dataset.columns = String(v.all);
    const cut = v.all > v.columns;
    if (cut && ui.gridWhy.dataset.kind !== 'offer') {
      say(`The grid draws the first ${v.columns} of its ${v.all} steps: fewer steps per beat show more`, 'cut');
    } else if (!cut && ui.gridWhy.dataset.kind === 'cut') {
      say('', '');
    }
    // What it is drawn at, tempo/steps per beat (the tests wait for it).
    ui.grid.dataset.drawn = `${v.g.bpm}/${v.g.stepsPerBeat}`;
  }

  function cellAt(r, c) {
    return ui.grid.querySelector(`.cell[data-r="${r}"][data-c="${c}"]`);
  }
  function focusCell(r, c) {
    const old = ui.grid.querySelector('.cell[tabindex="0"]');
    if (old) old.tabIndex = -1;
    focus = {r, c};
    const cell = cellAt(r, c);
    if (!cell) return;
    cell.tabIndex = 0;
    cell.focus({preventScroll: true});
    cell.scrollIntoView({block: 'nearest', inline: 'nearest'});
  }

  // ---- the cells as an instrument

  // The heard hits of the editor's text now: the ones drawn, kept level
  // with the grid's own edits; after typing, asked of the worker afresh.
  async function currentHeard() {
    const text = page.scriptText();
    if (state.heard && state.heard.text === text) return state.heard;
    const hits = await drumwav.hits(new TextEncoder().encode(text));
    if (page.scriptText() === text) setHeard(text, hits);
    return state.heard;
  }

  // The editor's line n names its command: the grid's view of the text is
  // the editor's (a line it would change is the one it means).
  function lineIs(n, command) {
    const at = page.editor.lineRange(n);
    return at !== null && ui.script.value.slice(at.start, at.end).startsWith(command + ' ');
  }

  // Moves the hits' line numbers for lines added or removed at line n.
  function shiftLines(h, n, by) {
    for (const x of h.hits) if (x.line >= n) x.line += by;
  }

  // Adds the line for row r's hit at column c: after the row's last line
  // that starts no later, else before its first, else at the end.
  function add(h, r, c, level) {
    const ms = c * view.step;
    const text = hitLine(r, ms, level);
    const start = sampleOf(ms);
    const own = h.hits.filter((x) => x.voice === r).sort((a, b) => a.line - b.line);
    const before = own.filter((x) => x.start <= start).pop();
    const v = ui.script.value;
    let at = v.length;
    let insert = v === '' || v.endsWith('\n') ? text + '\n' : '\n' + text;
    if (before || own.length) {
      const next = page.editor.lineRange(before ? before.line + 1 : own[0].line);
      if (next !== null) {
        at = next.start;
        insert = text + '\n';
      }
    }
    // Its line: the one after the line feeds before it.
    let line = 1 + (insert.startsWith('\n') ? 1 : 0);
    for (let k = v.indexOf('\n'); k !== -1 && k < at; k = v.indexOf('\n', k + 1)) line++;
    shiftLines(h, line, 1);
    h.hits.push({voice: r, start, length: Math.trunc(samplesPerMs * rows[r].duration),
                 amplitude: Math.fround(rows[r].levels[level]), line});
    return {at, end: at, insert};
  }

  // Removes the line that makes hit x.
  function remove(h, x) {
    const at = page.editor.lineRange(x.line);
    const v = ui.script.value;
    let edit;
    if (at.end < v.length) edit = {at: at.start, end: at.end + 1, insert: ''};
    else if (at.start > 0) edit = {at: at.start - 1, end: at.end, insert: ''};
    else edit = {at: 0, end: at.end, insert: ''};
    h.hits = h.hits.filter((y) => y !== x);
    shiftLines(h, x.line + 1, -1);
    return edit;
  }

  // Writes hit x's amplitude as the next loudness level.
  function louder(h, x, r) {
    const next = levelOrder[(levelOrder.indexOf(levelOf(r, x.amplitude)) + 1) % levelOrder.length];
    const at = page.editor.lineRange(x.line);
    const m = /^(\S+ +\S+\s+\S+\s+)([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)(?=\s|$)/.exec(
      ui.script.value.slice(at.start, at.end));
    if (!m) return null;
    x.amplitude = Math.fround(rows[r].levels[next]);
    return {at: at.start + m[1].length, end: at.start + m[0].length, insert: String(rows[r].levels[next])};
  }

  // One action on cell (r, c): 'toggle' or 'louder'. Actions run one after
  // another, each on the text the one before left.
  let queue = Promise.resolve();
  function act(r, c, what) {
    queue = queue.then(() => actNow(r, c, what)).catch(page.report);
  }
  async function actNow(r, c, what) {
    const h = await currentHeard();
    // Typed into meanwhile: the click waits for no answer, it is not made.
    if (h.text !== page.scriptText()) {
      say('The text changed while the grid read it: nothing written; click again', 'bad');
      return;
    }
    if (!h.ok || !view || c >= view.columns) return;
    const list = layout().cells[r][c];
    const kind = cellKind(list);
    const where = `${rows[r].command}, step ${c + 1}`;
    if (kind === 'off' || kind === 'double') {
      const lines = list.map((x) => x.line).join(', ');
      say(`${where} holds ${kind === 'off' ? 'a hit between steps' : list.length + ' hits'} ` +
          `(line${list.length > 1 ? 's' : ''} ${lines}): the grid leaves ${list.length > 1 ? 'them' : 'it'} to the text`,
          'bad');
      return;
    }
    if (kind === 'hit' && !lineIs(list[0].line, rows[r].command)) return;
    let edit;
    if (kind === 'empty') edit = add(h, r, c, 'normal');
    else if (what === 'louder') edit = louder(h, list[0], r);
    else edit = remove(h, list[0]);
    if (edit === null) {
      say(`${where}: line ${list[0].line}'s amplitude is not a plain number; change it in the text`, 'bad');
      return;
    }
    page.links.userActed();
    page.editor.replaceRange(edit.at, edit.end, edit.insert);
    // The grid follows its own edit at once; the worker's answer for the
    // new text comes after.
    h.text = page.scriptText();
    if (ui.gridWhy.dataset.kind !== 'offer') say('', '');
    draw();
  }

  // Pointer: a click or a tap toggles, Shift or a long press steps the
  // loudness.
  let press = null;  // {cell, timer, fired}
  ui.grid.addEventListener('pointerdown', (e) => {
    const cell = e.target.closest('.cell');
    if (!cell || e.pointerType === 'mouse') return;
    press = {cell, x: e.clientX, y: e.clientY, fired: false};
    press.timer = setTimeout(() => {
      press.fired = true;
      act(Number(cell.dataset.r), Number(cell.dataset.c), 'louder');
    }, longPressMs);
  });
  const endPress = () => { if (press) clearTimeout(press.timer); };
  ui.grid.addEventListener('pointermove', (e) => {
    if (press && Math.hypot(e.clientX - press.x, e.clientY - press.y) > 10) endPress();
  });
  ui.grid.addEventListener('pointerup', endPress);
  ui.grid.addEventListener('pointercancel', () => { endPress(); press = null; });
  ui.grid.addEventListener('contextmenu', (e) => { if (e.target.closest('.cell')) e.preventDefault(); });
  ui.grid.addEventListener('click', (e) => {
    const cell = e.target.closest('.cell');
    if (!cell) return;
    const r = Number(cell.dataset.r);
    const c = Number(cell.dataset.c);
    const long = press && press.cell === cell && press.fired;
    press = null;
    focusCell(r, c);
    if (!long) act(r, c, e.shiftKey ? 'louder' : 'toggle');
  });

  // Keys: the grid is one tab stop; arrows, Home and End move, Space or
  // Enter toggles, with Shift steps the loudness.
  ui.grid.addEventListener('keydown', (e) => {
    const cell = e.target.closest('.cell');
    if (!cell || !view) return;
    const r = Number(cell.dataset.r);
    const c = Number(cell.dataset.c);
    const moves = {ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0]};
    if (moves[e.key]) {
      const [dr, dc] = moves[e.key];
      focusCell(Math.max(0, Math.min(rows.length - 1, r + dr)), Math.max(0, Math.min(view.columns - 1, c + dc)));
    } else if (e.key === 'Home') {
      focusCell(r, 0);
    } else if (e.key === 'End') {
      focusCell(r, view.columns - 1);
    } else if (e.key === ' ' || e.key === 'Enter') {
      act(r, c, e.shiftKey ? 'louder' : 'toggle');
    } else {
      return;
    }
    e.preventDefault();
  });

  // ---- the playhead

  // The playhead over the grid at p ({t, duration} in seconds), or hidden
  // when p is null.
  function showHead(p) {
    const head = ui.grid.querySelector('.grid-head');
    if (!head) return;
    const first = ui.grid.querySelector('.cell[data-r="0"][data-c="0"]');
    const second = ui.grid.querySelector('.cell[data-r="0"][data-c="1"]');
    head.hidden = p === null || !first || !view;
    if (head.hidden) return;
    const ms = p.t * 1000;
    const pitch = second ? second.offsetLeft - first.offsetLeft : first.offsetWidth;
    const x = first.offsetLeft + (ms / view.step) * pitch;
    head.style.left = `${x}px`;
    head.dataset.ms = ms.toFixed(0);
    // The box follows the playhead a page at a time, unless the grid is
    // being played from the keyboard.
    const g = ui.grid;
    if (!g.contains(document.activeElement) && (x > g.scrollLeft + g.clientWidth - pitch || x < g.scrollLeft)) {
      g.scrollLeft = Math.max(0, x - first.offsetLeft);
    }
  }

  page.grid = {settings, setInputs, setTempo, setHeard, draw, showHead, hitLine, rows};
})(self.drumwavPage);
