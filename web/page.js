// The playground page: the editor with the check's findings in its gutter,
// rendering and playing, the loop, the step grid and the waveform with a
// playhead, files and links. Every render, check and import goes to the
// worker through the global `drumwav` (client.js); this thread only sends
// text and draws what comes back.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const ui = {
    script: $('script'),
    gutter: $('gutter'),
    numbers: $('numbers'),
    marks: $('marks'),
    tints: $('tints'),
    tintRows: $('tint-rows'),
    examples: $('examples'),
    render: $('render'),
    loop: $('loop'),
    download: $('download'),
    downloadMidi: $('download-midi'),
    downloadLabels: $('download-labels'),
    share: $('share'),
    open: $('open'),
    drop: $('drop'),
    hint: $('hint'),
    atLine: $('at-line'),
    message: $('message'),
    player: $('player'),
    summary: $('summary'),
    findings: $('findings'),
    bpm: $('bpm'),
    steps: $('steps'),
    grid: $('grid'),
    waveform: $('waveform'),
    wavePlayhead: $('wave-playhead'),
    tip: $('tip'),
  };

  const sampleRate = 44100;  // drumwav's files: mono, 16-bit, 44,100 per second
  const headerSize = 44;     // bytes before the first sample
  // Delays after the last keystroke, ms: the check is cheap, a render in the
  // loop a little less so, the address is only for sharing.
  const checkDelay = 150;
  const loopRenderDelay = 300;
  const fragmentDelay = 400;
  // Lines with findings drawn in the editor; the list below holds them all.
  const markLimit = 5000;
  const defaultGrid = {bpm: 120, stepsPerBeat: 4};

  // Bytes a text area cannot hold or show are written in the editor as
  // their control pictures and turned back into the bytes for the core: a
  // carriage return (a text area turns it into a line feed), a NUL and a
  // Ctrl-Z (both invisible).
  const shownAs = [['\r', '\u240d'], ['\0', '\u2400'], ['\x1a', '\u241a']];
  function toShown(text) {
    for (const [b, s] of shownAs) text = text.split(b).join(s);
    return text;
  }
  function toRaw(text) {
    for (const [b, s] of shownAs) text = text.split(s).join(b);
    return text;
  }
  const scriptText = () => toRaw(ui.script.value);

  const state = {
    source: null,    // {name, text}: the example or file the editor was loaded from
    rendered: null,  // the render shown: {text, status, message, wav, check, wavUrl}
    check: null,     // the last check shown (of the editor's text, or nearly)
    held: null,      // {line, message}: with Loop on, what keeps the last good render playing
    renders: 0,      // renders shown so far (the tests watch #player's data-render)
    linkProblem: null,  // why the address's fragment could not be read, until the user acts
    grid: {...defaultGrid},  // the grid of the check shown
  };

  // ---- the editor: line numbers, markers in the gutter, tinted lines

  function editorMetrics() {
    const css = getComputedStyle(ui.script);
    return {line: parseFloat(css.lineHeight) || 20, top: parseFloat(css.paddingTop) || 0};
  }

  function updateGutter() {
    const lines = ui.script.value.split('\n').length;
    if (ui.numbers.dataset.lines === String(lines)) return;
    let s = '';
    for (let k = 1; k <= lines; k++) s += k + '\n';
    ui.numbers.textContent = s;
    ui.numbers.dataset.lines = String(lines);
    ui.tintRows.style.height = ui.numbers.offsetHeight + 'px';
  }
  function syncScroll() {
    ui.gutter.scrollTop = ui.script.scrollTop;
    ui.tints.scrollTop = ui.script.scrollTop;
    hideTip();
  }
  ui.script.addEventListener('scroll', syncScroll);

  const levelRank = {error: 3, warning: 2, note: 1};
  function worst(list) {
    return list.reduce((a, f) => (levelRank[f.level] > levelRank[a] ? f.level : a), 'note');
  }
  function findingText(f) {
    return `${f.line > 0 ? 'line ' + f.line : 'file'}: ${f.level}: ${f.message}`;
  }

  // The findings by line, for the gutter, the tints and the cursor's line.
  let byLine = new Map();
  function drawMarks(findings) {
    byLine = new Map();
    for (const f of findings) {
      if (f.line <= 0) continue;
      if (!byLine.has(f.line)) byLine.set(f.line, []);
      byLine.get(f.line).push(f);
    }
    const m = editorMetrics();
    const marks = [];
    const tints = [];
    let drawn = 0;
    for (const [line, list] of [...byLine].sort((a, b) => a[0] - b[0])) {
      if (drawn++ >= markLimit) break;
      const level = worst(list);
      const top = `${m.top + (line - 1) * m.line}px`;
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'mark ' + level;
      b.dataset.line = String(line);
      b.style.top = top;
      b.setAttribute('aria-label', list.map(findingText).join('; '));
      b.tabIndex = 0;
      marks.push(b);
      const t = document.createElement('div');
      t.className = 'tint ' + level;
      t.style.top = top;
      tints.push(t);
    }
    hideTip();  // its marker is gone
    ui.marks.replaceChildren(...marks);
    ui.tintRows.replaceChildren(...tints);
    ui.tintRows.style.height = ui.numbers.offsetHeight + 'px';
    showLineNote();
  }

  // The tooltip of a gutter marker, on hover and on keyboard focus.
  function showTip(mark) {
    const list = byLine.get(Number(mark.dataset.line)) || [];
    ui.tip.replaceChildren(...list.map((f) => {
      const p = document.createElement('p');
      p.className = f.level;
      p.textContent = findingText(f);
      return p;
    }));
    ui.tip.hidden = list.length === 0;
    const r = mark.getBoundingClientRect();
    const width = Math.min(420, document.documentElement.clientWidth - 16);
    ui.tip.style.maxWidth = width + 'px';
    ui.tip.style.left = Math.max(8, Math.min(r.right + 6, document.documentElement.clientWidth - width - 8)) +
                        window.scrollX + 'px';
    ui.tip.style.top = r.bottom + 4 + window.scrollY + 'px';
  }
  function hideTip() { ui.tip.hidden = true; }
  ui.marks.addEventListener('mouseover', (e) => { if (e.target.classList.contains('mark')) showTip(e.target); });
  ui.marks.addEventListener('mouseout', hideTip);
  ui.marks.addEventListener('focusin', (e) => showTip(e.target));
  ui.marks.addEventListener('focusout', hideTip);
  ui.marks.addEventListener('click', (e) => {
    if (e.target.dataset.line) goToLine(Number(e.target.dataset.line));
  });

  function caretLine() {
    const v = ui.script.value;
    let n = 1;
    const end = ui.script.selectionStart;
    for (let at = v.indexOf('\n'); at !== -1 && at < end; at = v.indexOf('\n', at + 1)) n++;
    return n;
  }
  // The findings of the line that holds the cursor, below the editor.
  function showLineNote() {
    const list = document.activeElement === ui.script ? byLine.get(caretLine()) || [] : [];
    ui.atLine.textContent = list.map(findingText).join('; ');
    // Two lines show; a longer note ends in an ellipsis, whole on hover.
    ui.atLine.title = ui.atLine.textContent;
    // The list below follows the cursor: its first finding of this line
    // scrolled into the list's view (the page itself does not scroll).
    const item = list.length ? ui.findings.querySelector(`button[data-line="${list[0].line}"]`) : null;
    if (item) {
      const top = item.offsetTop - ui.findings.offsetTop;
      if (top < ui.findings.scrollTop || top + item.offsetHeight > ui.findings.scrollTop + ui.findings.clientHeight) {
        ui.findings.scrollTop = Math.max(0, top - 4);
      }
      for (const b of ui.findings.querySelectorAll('button.here')) b.classList.remove('here');
      item.classList.add('here');
    }
    ui.atLine.className = 'status-line at-line ' + (list.length ? worst(list) : '');
  }
  for (const ev of ['keyup', 'click', 'focus', 'blur']) ui.script.addEventListener(ev, showLineNote);

  // Puts the cursor at the start of a 1-based line and brings it into view.
  function goToLine(line) {
    const text = ui.script.value;
    let at = 0;
    for (let k = 1; k < line && at !== -1; k++) {
      at = text.indexOf('\n', at);
      if (at !== -1) at++;
    }
    if (at === -1) at = text.length;
    ui.script.focus();
    ui.script.setSelectionRange(at, at);
    const m = editorMetrics();
    const top = (line - 1) * m.line;
    if (top < ui.script.scrollTop || top > ui.script.scrollTop + ui.script.clientHeight - 2 * m.line) {
      ui.script.scrollTop = Math.max(0, top - ui.script.clientHeight / 3);
    }
    showLineNote();
  }

  // Bytes the script language treats specially, as notes on their lines: the
  // editor shows them, the notes say what drumwav does with them.
  function byteNotes(text) {
    const notes = [];
    const lines = text.split('\n');
    for (let i = 0; i < lines.length; i++) {
      const l = lines[i];
      const seen = new Map();  // kind -> {col, ch, count}
      let col = 0;
      for (const ch of l) {
        col++;
        const code = ch.codePointAt(0);
        let kind = null;
        if (ch === '\t') kind = 'tab';
        else if (ch === '\u240d') kind = 'cr';
        else if (ch === '\u2400') kind = 'nul';
        else if (ch === '\u241a') kind = 'ctrlz';
        else if (code > 127) kind = 'high';
        if (kind === null) continue;
        if (seen.has(kind)) seen.get(kind).count++;
        else seen.set(kind, {col, ch, count: 1});
      }
      for (const [kind, {col: c, ch, count}] of seen) {
        const more = count > 1 ? ` (and ${count - 1} more on this line)` : '';
        const bytes = new TextEncoder().encode(ch).length;
        const message = {
          tab: `a tab at column ${c}${more}: white space before a number, but not the space that ends a name`,
          cr: `a carriage return (byte 13, shown as \u240d) at column ${c}${more}: drumwav drops it wherever it stands`,
          nul: `a NUL byte (shown as \u2400) at column ${c}${more}: drumwav reads nothing after it on this line`,
          ctrlz: `a Ctrl-Z byte (26, shown as \u241a) at column ${c}${more}: drumwav reads nothing after it`,
          high: `"${ch}" at column ${c}${more} is ${bytes} byte${bytes > 1 ? 's' : ''} above 127 (UTF-8): ` +
                'no name or number holds such bytes',
        }[kind];
        notes.push({line: i + 1, level: 'note', message});
      }
    }
    return notes;
  }

  // ---- the address: the pattern (and the grid's settings) in the fragment,
  // #bpm=N&steps=K&script=TEXT, the first two only when not the defaults

  // Decodes one percent-encoded value. Returns {text, problem}: problem says
  // what is wrong with the value, text is what could be read before it.
  function decodeValue(value, key) {
    const bad = /%(?![0-9a-fA-F]{2})/.exec(value);
    const whole = bad ? value.slice(0, bad.index) : value;
    // A cut escape may split a character's UTF-8 bytes: back off to the last
    // whole one.
    let text = null;
    for (let cut = whole.length; text === null && cut >= Math.max(0, whole.length - 12); cut--) {
      if (cut < whole.length && whole[cut] !== '%') continue;
      try {
        text = decodeURIComponent(whole.slice(0, cut));
      } catch (e) {
        if (bad === null && cut === whole.length) {
          // Whole escapes that do not spell UTF-8 text: keep what precedes
          // the first fault.
          const bytes = [];
          for (let k = 0; k < value.length;) {
            if (value[k] === '%') { bytes.push(parseInt(value.slice(k + 1, k + 3), 16)); k += 3; }
            else { bytes.push(...new TextEncoder().encode(value[k])); k++; }
          }
          const soft = new TextDecoder('utf-8').decode(new Uint8Array(bytes));
          const at = soft.indexOf('\ufffd');
          return {text: soft.slice(0, at < 0 ? soft.length : at),
                  problem: `its ${key} holds percent escapes that are not UTF-8 text`};
        }
      }
    }
    if (text === null) text = '';
    if (bad) {
      const piece = value.slice(bad.index, bad.index + 3);
      return {text, problem: `its ${key} is cut or damaged at character ${bad.index + 1} of it: ` +
                             `"${piece}" is not a percent escape (% and two hexadecimal digits)`};
    }
    return {text, problem: null};
  }

  // The fragment as {script (null: none), grid, problem (null: read whole)}.
  function readFragment(hash) {
    const out = {script: null, grid: {...defaultGrid}, problem: null};
    const h = hash.replace(/^#/, '');
    if (h === '') return out;
    const problems = [];
    for (const part of h.split('&')) {
      const eq = part.indexOf('=');
      const key = eq < 0 ? part : part.slice(0, eq);
      const value = eq < 0 ? '' : part.slice(eq + 1);
      if (key === 'script') {
        const d = decodeValue(value, 'pattern');
        out.script = d.text;
        if (d.problem) problems.push(d.problem);
      } else if (key === 'bpm' || key === 'steps') {
        const n = Number(value);
        const ok = key === 'bpm' ? n >= 1 && n <= 1000 : Number.isInteger(n) && n >= 1 && n <= 64;
        if (ok) out.grid[key === 'bpm' ? 'bpm' : 'stepsPerBeat'] = n;
        else problems.push(`its ${key} "${value.slice(0, 20)}" is not ${key === 'bpm' ? 'a tempo from 1 to 1000' : 'a whole number from 1 to 64'}`);
      } else {
        problems.push(`"${part.slice(0, 30)}${part.length > 30 ? '…' : ''}" is not a part the page writes`);
      }
    }
    if (out.script === null) problems.push('it holds no pattern (no "script=")');
    if (problems.length) out.problem = problems.join('; ');
    return out;
  }

  function fragmentOf(text, grid) {
    let h = '#';
    if (grid.bpm !== defaultGrid.bpm) h += 'bpm=' + grid.bpm + '&';
    if (grid.stepsPerBeat !== defaultGrid.stepsPerBeat) h += 'steps=' + grid.stepsPerBeat + '&';
    return h + 'script=' + encodeURIComponent(text);
  }
  // Browsers cap an address at about 2 MB; a longer script is not kept.
  const fragmentLimit = 1500000;
  function saveFragment() {
    clearTimeout(saveTimer);
    if (state.linkProblem) return;  // the address stays as it came until the user acts
    try {
      const h = fragmentOf(scriptText(), gridSettings() || state.grid);
      if (h === location.hash) return;
      history.replaceState(null, '', h.length <= fragmentLimit ? h : location.pathname + location.search);
    } catch (e) {
      // A text the address cannot hold (for example a lone surrogate): leave it.
    }
  }
  let saveTimer = 0;
  function saveSoon() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(saveFragment, fragmentDelay);
  }

  // The user acted on a page opened from a link that could not be read: from
  // now on the address follows the editor again.
  function userActed() {
    if (state.linkProblem === null) return;
    state.linkProblem = null;
    document.body.dataset.linkProblem = '';
  }

  // ---- the grid's settings

  function gridSettings() {
    const bpm = Number(ui.bpm.value);
    const steps = Number(ui.steps.value);
    const okBpm = ui.bpm.value !== '' && bpm >= 1 && bpm <= 1000;
    const okSteps = ui.steps.value !== '' && Number.isInteger(steps) && steps >= 1 && steps <= 64;
    ui.bpm.setAttribute('aria-invalid', String(!okBpm));
    ui.steps.setAttribute('aria-invalid', String(!okSteps));
    return okBpm && okSteps ? {bpm, stepsPerBeat: steps} : null;
  }
  function setGridInputs(grid) {
    ui.bpm.value = String(grid.bpm);
    ui.steps.value = String(grid.stepsPerBeat);
  }

  // ---- the worker's answers: one job in flight, the newest one waiting

  // A job: {op: 'check' or 'run', text, grid, play, fromEdit, caret}. A job
  // that a newer one overtakes while in flight has its answer dropped; a
  // render overtaken by a check hands its render on to it.
  const jobs = {
    busy: false,
    pending: null,
    seq: 0,
    request(job) {
      job.seq = ++this.seq;
      if (this.busy) {
        const p = this.pending || this.inFlight;
        if (p && p.op === 'run' && job.op === 'check') {
          job.op = 'run';
          job.fromEdit = p.fromEdit && job.fromEdit;
        }
        this.pending = job;
        return;
      }
      this.go(job);
    },
    async go(job) {
      this.busy = true;
      this.inFlight = job;
      let result = null;
      let error = null;
      const t0 = performance.now();
      try {
        result = await drumwav.call(job.op, new TextEncoder().encode(job.text), job.grid);
      } catch (e) {
        error = e;
      }
      job.ms = performance.now() - t0;
      this.busy = false;
      this.inFlight = null;
      const next = this.pending;
      this.pending = null;
      if (job.seq !== this.seq) {
        document.body.dataset.dropped = String(Number(document.body.dataset.dropped || 0) + 1);
      } else if (error) {
        report(error);
      } else {
        shown(job, result);
      }
      if (next) this.go(next);
    },
  };

  function requestCheck() {
    const grid = gridSettings();
    if (grid === null) return;
    const c = state.check;
    if (!jobs.busy && c && c.text === scriptText() && c.bpm === grid.bpm && c.stepsPerBeat === grid.stepsPerBeat) {
      return;  // already shown
    }
    jobs.request({op: 'check', text: scriptText(), grid, play: false, fromEdit: true});
  }
  function requestRender(play, fromEdit) {
    const grid = gridSettings() || state.grid;
    jobs.request({op: 'run', text: scriptText(), grid, play, fromEdit, caret: caretLine()});
  }

  function shown(job, result) {
    const c = job.op === 'run' ? result.check : result;
    showCheck(c, job);
    if (job.op === 'run') showRender(job, result.render, c);
    updateHint();
  }

  // ---- the check

  function showCheck(c, job) {
    const notes = byteNotes(toShown(job.text));
    const findings = [...c.findings, ...notes].sort((a, b) => a.line - b.line);
    state.check = {...c, findings, text: job.text, ...job.grid};
    state.grid = job.grid;
    updateDownloads();
    ui.summary.textContent = c.summary;
    ui.findings.textContent = '';
    for (const f of findings) {
      const li = document.createElement('li');
      li.className = f.level;
      const where = document.createElement('span');
      where.className = 'where';
      const level = document.createElement('span');
      level.className = 'level';
      level.textContent = f.level;
      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = f.message;
      if (f.line > 0) {
        const b = document.createElement('button');
        b.type = 'button';
        b.dataset.line = String(f.line);
        b.title = 'Go to line ' + f.line;
        where.textContent = 'line ' + f.line;
        b.append(where, level, text);
        b.addEventListener('click', () => goToLine(f.line));
        li.append(b);
      } else {
        li.classList.add('whole');
        where.textContent = 'file';
        li.append(where, ' ', level, ' ', text);
      }
      ui.findings.append(li);
    }
    if (findings.length === 0) {
      const li = document.createElement('li');
      li.className = 'none';
      li.textContent = 'No findings: every line is heard as written.';
      ui.findings.append(li);
    }
    drawMarks(findings);
    // The grid's rows keep their columns (the box scrolls sideways where they
    // do not fit); its legend, the longest line, wraps instead, so that what
    // the marks mean is read whole at any width.
    const legendAt = c.grid.search(/^ *one column = /m);
    const head = document.createElement('span');
    head.className = 'playhead grid-head';
    head.hidden = true;
    if (legendAt < 0) {
      ui.grid.replaceChildren(c.grid, head);
    } else {
      const legend = document.createElement('span');
      legend.className = 'legend-line';
      legend.textContent = c.grid.slice(legendAt);
      ui.grid.replaceChildren(c.grid.slice(0, legendAt), legend, head);
    }
    // Where the columns start: the width of a row's name, in characters.
    const row = /^(s_\S+ +)/m.exec(c.grid);
    ui.grid.dataset.labelChars = row ? String(row[1].length) : '0';
    ui.grid.classList.toggle('empty', c.grid === '');
    if (c.grid === '') ui.grid.replaceChildren('(no grid: the run stops)');
  }

  // ---- rendering and the audio player

  function setMessage(text, isError) {
    ui.message.textContent = text;
    ui.message.classList.toggle('error', Boolean(isError));
  }

  // With Loop on, an edit's render replaces the one playing only when the
  // run goes to the end and the line being edited reads cleanly; otherwise
  // the last good render goes on and the hint says which line holds it.
  function holdBack(job, r, c) {
    if (!loop.on || !job.fromEdit || !state.rendered || state.rendered.status !== 0) return null;
    if (r.status !== 0) {
      const stop = c.findings.find((f) => f.level === 'error');
      return {line: stop ? stop.line : job.caret, message: r.message.trim()};
    }
    const f = c.findings.find((x) => x.line === job.caret && (x.level === 'error' || x.level === 'warning'));
    return f ? {line: f.line, message: f.message} : null;
  }

  function showRender(job, r, c) {
    const held = holdBack(job, r, c);
    state.held = held;
    if (held) return;
    state.renders++;
    ui.player.dataset.render = String(state.renders);
    if (state.rendered && state.rendered.wavUrl) URL.revokeObjectURL(state.rendered.wavUrl);
    state.rendered = {text: job.text, status: r.status, message: r.message, wav: r.wav, check: c,
                      grid: job.grid, wavUrl: null};
    if (r.status !== 0) {
      ui.player.pause();
      ui.player.removeAttribute('src');
      ui.player.hidden = true;
      const stop = c.findings.find((f) => f.level === 'error');
      state.rendered.stopLine = stop ? stop.line : 0;
      updateDownloads();
      setMessage(r.message.trim() + (stop ? ` (line ${stop.line})` : ''), true);
      loop.update(null);
      drawWaveform();
      return;
    }
    const samples = (r.wav.length - headerSize) / 2;
    state.rendered.wavUrl = URL.createObjectURL(new Blob([r.wav], {type: 'audio/wav'}));
    ui.player.src = state.rendered.wavUrl;
    ui.player.hidden = false;
    updateDownloads();
    if (!state.linkProblem) {
      setMessage(`${r.message.trim()}: ${(samples / sampleRate).toFixed(3)} s, ` +
                 `${samples.toLocaleString('en')} samples, ${r.wav.length.toLocaleString('en')} bytes ` +
                 `(rendered and checked in ${job.ms.toFixed(0)} ms)`, false);
    }
    loop.update(r.wav);
    drawWaveform();
    if (job.play && !loop.on) ui.player.play().catch(() => {});
  }

  // The hint under the editor: what holds Loop's render back, or that the
  // text no longer matches what is heard.
  function updateHint() {
    let text = '';
    let kind = '';
    if (state.held && loop.on) {
      text = `Loop plays the last good render: line ${state.held.line} holds it back (${state.held.message})`;
      kind = 'held';
    } else if (state.rendered && scriptText() !== state.rendered.text) {
      text = 'Changed since the last render' + (loop.on ? '' : ' (Ctrl+Enter renders)');
      kind = 'stale';
    }
    ui.hint.textContent = text;
    ui.hint.dataset.kind = kind;
  }

  // The download's name: the example's or the file's when the text is still
  // theirs, otherwise the voices of the pattern's first bar and a short hash
  // of the script's bytes.
  function downloadName(text) {
    if (state.source && state.source.text === text) return state.source.name;
    const barMs = (4 * 60000) / state.grid.bpm;
    const voices = [];
    let lines = text.split('\n');
    const lastLen = lines.map((l) => l.startsWith('len ')).lastIndexOf(true);
    if (lastLen >= 0) lines = lines.slice(lastLen + 1);
    const hits = [];
    for (const l of lines) {
      const m = /^s_(bd|sd|hhc|hho) +([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/.exec(l);
      if (m && Number(m[2]) < barMs) hits.push([Number(m[2]), m[1]]);
    }
    hits.sort((a, b) => a[0] - b[0]);
    for (const [, v] of hits) if (voices[voices.length - 1] !== v && voices.length < 6) voices.push(v);
    let h = 0x811c9dc5;  // FNV-1a, 32 bits, over the script's bytes
    for (const b of new TextEncoder().encode(text)) h = Math.imul(h ^ b, 0x01000193) >>> 0;
    return (voices.length ? voices.join('-') : 'pattern') + '-' + h.toString(16).padStart(8, '0').slice(0, 6);
  }

  function download() {
    if (!state.rendered || !state.rendered.wavUrl) return;
    // The name follows the text that was rendered.
    save(state.rendered.wavUrl, downloadName(state.rendered.text) + '.wav');
  }

  // The MIDI file's tempo: the grid's, to drumwav-export's three decimals,
  // so that its beats are the grid's; null when --bpm cannot take it.
  function midiBpm() {
    const bpm = Math.round(state.grid.bpm * 1000) / 1000;
    return bpm >= 4 && bpm <= 10000 ? bpm : null;
  }

  // The three downloads follow the render shown: off, with a title that
  // says why, while there is none or its script stops drumwav. They keep
  // their places whatever their state, so the toolbar never moves.
  let canExport = false;
  function updateDownloads() {
    const r = state.rendered;
    let why = '';
    if (!r) why = 'Nothing rendered yet';
    else if (r.status !== 0) {
      why = `Nothing to download: ${r.stopLine ? 'line ' + r.stopLine : 'a line'} stops drumwav ` +
            `(${r.message.trim()})`;
    }
    const set = (button, off, title) => {
      button.disabled = off !== '';
      button.title = off || title;
    };
    set(ui.download, why, 'The WAV file of the last render');
    const noExport = why || (canExport ? '' : 'This build of the page cannot export files');
    const bpm = midiBpm();
    set(ui.downloadMidi, noExport || (bpm === null ? 'A MIDI file\'s tempo is 4 to 10000 bpm: set the grid\'s Tempo' : ''),
        `The hits of the last render as a MIDI file at the grid's ${bpm} bpm (drumwav-export --midi)`);
    set(ui.downloadLabels, noExport,
        'The onsets of the last render as labels: seconds and drum a line (drumwav-export --labels)');
  }

  // Clicks a link that saves url as name.
  function save(url, name) {
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
  }

  // The MIDI file or the labels of the script last rendered, through the
  // worker's drumwav-export, named as its WAV file is.
  const exportUrls = {midi: null, labels: null};
  async function downloadExport(kind) {
    const r = state.rendered;
    const bpm = midiBpm();
    if (!r || r.status !== 0 || (kind === 'midi' && bpm === null)) return;
    const name = downloadName(r.text) + (kind === 'midi' ? '.mid' : '.tsv');
    const bytes = new TextEncoder().encode(r.text);
    const e = kind === 'midi' ? await drumwav.exportMidi(bytes, {bpm}) : await drumwav.exportLabels(bytes);
    // The diagnostics name the script 'script': here its lines are the editor's.
    const said = e.messages.map((m) => m.replace(/^script:(\d+): /, 'line $1: ').replace(/^script: /, '')).join('; ');
    if (e.status !== 0) {
      setMessage(`${name}: not written: ${said}`, true);
      return;
    }
    const blob = kind === 'midi' ? new Blob([e.midi], {type: 'audio/midi'})
      : new Blob([e.labels], {type: 'text/tab-separated-values'});
    if (exportUrls[kind]) URL.revokeObjectURL(exportUrls[kind]);
    exportUrls[kind] = URL.createObjectURL(blob);
    save(exportUrls[kind], name);
    // drumwav-export's warnings (hits left out, clamped velocities) say what
    // the file does not hold.
    if (said) setMessage(`${name}: ${said}`, false);
  }

  // ---- the loop: Web Audio plays the last good render over and over; each
  // pass is scheduled a little before the previous one ends, with the newest
  // render, so an edit is heard on the next pass without a gap.

  const loop = {
    on: false,
    ctx: null,
    buffer: null,
    wav: null,
    next: 0,       // context time at which the next pass starts, s
    timer: 0,
    sources: [],   // {source, start, duration}: the passes scheduled
    lookahead: 0.25,  // s: passes are scheduled this long before they start

    toBuffer(wav) {
      const n = wav === null ? 0 : (wav.length - headerSize) / 2;
      if (n === 0 || this.ctx === null) return null;
      const b = this.ctx.createBuffer(1, n, sampleRate);
      const out = b.getChannelData(0);
      const view = new DataView(wav.buffer, wav.byteOffset + headerSize, n * 2);
      for (let k = 0; k < n; k++) out[k] = view.getInt16(2 * k, true) / 32768;
      return b;
    },
    update(wav) {
      this.wav = wav;
      if (this.on) this.buffer = this.toBuffer(wav);
    },
    start() {
      if (this.ctx === null) this.ctx = new AudioContext();
      this.ctx.resume().catch(() => {});
      ui.player.pause();
      this.on = true;
      this.buffer = this.toBuffer(this.wav || null);
      this.next = this.ctx.currentTime + 0.05;
      this.schedule();
      playhead.run();
    },
    stop() {
      this.on = false;
      clearTimeout(this.timer);
      for (const p of this.sources) {
        try { p.source.stop(); } catch (e) { /* already ended */ }
      }
      this.sources = [];
      state.held = null;
      updateHint();
    },
    schedule() {
      if (!this.on) return;
      const now = this.ctx.currentTime;
      if (this.buffer === null) {
        // Nothing to play (no file, or an empty one): try again shortly.
        this.next = now + 0.05;
        this.timer = setTimeout(() => this.schedule(), 200);
        return;
      }
      if (this.next < now) this.next = now + 0.02;  // the tab slept: start afresh
      while (this.next < now + this.lookahead) {
        const s = this.ctx.createBufferSource();
        s.buffer = this.buffer;
        s.connect(this.ctx.destination);
        s.start(this.next);
        const pass = {source: s, start: this.next, duration: this.buffer.duration};
        s.onended = () => { this.sources = this.sources.filter((x) => x !== pass); };
        this.sources.push(pass);
        this.next += this.buffer.duration;
        // For the curious and the tests: passes scheduled, and the samples of
        // the last one.
        ui.loop.dataset.passes = String(Number(ui.loop.dataset.passes || 0) + 1);
        ui.loop.dataset.samples = String(this.buffer.length);
      }
      const wait = Math.max(0, (this.next - this.lookahead - now) * 1000);
      this.timer = setTimeout(() => this.schedule(), wait);
    },
    // The pass playing now: {t, duration} in seconds, or null.
    position() {
      if (!this.on || this.ctx === null) return null;
      const now = this.ctx.currentTime;
      const p = this.sources.find((x) => x.start <= now && now < x.start + x.duration);
      return p ? {t: now - p.start, duration: p.duration} : null;
    },
  };

  // ---- the playhead: over the waveform and the step grid, while the player
  // or the loop plays

  const playhead = {
    frame: 0,
    run() {
      if (!this.frame) this.frame = requestAnimationFrame(() => this.tick());
    },
    position() {
      const l = loop.position();
      if (l) return l;
      if (loop.on || ui.player.paused || ui.player.hidden || !ui.player.src) return null;
      const d = ui.player.duration;
      return Number.isFinite(d) && d > 0 ? {t: ui.player.currentTime, duration: d} : null;
    },
    tick() {
      this.frame = 0;
      const p = this.position();
      const head = ui.grid.querySelector('.grid-head');
      ui.wavePlayhead.hidden = p === null;
      if (p === null) delete ui.wavePlayhead.dataset.ms;
      if (head) head.hidden = p === null || ui.grid.classList.contains('empty');
      if (p !== null) {
        const ms = p.t * 1000;
        ui.wavePlayhead.style.left = `${(100 * p.t) / p.duration}%`;
        ui.wavePlayhead.dataset.ms = ms.toFixed(0);
        if (head && !head.hidden) {
          const ch = charWidth();
          const grid = state.grid;
          const cols = ms / (60000 / (grid.bpm * grid.stepsPerBeat));
          const pad = parseFloat(getComputedStyle(ui.grid).paddingLeft) || 0;
          head.style.left = `${pad + (Number(ui.grid.dataset.labelChars) + cols) * ch}px`;
          head.dataset.ms = ms.toFixed(0);
        }
      }
      if (p !== null || loop.on || !ui.player.paused) this.run();
    },
  };
  let charWidthCache = 0;
  function charWidth() {
    if (!charWidthCache) {
      const s = document.createElement('span');
      s.textContent = '0'.repeat(100);
      s.style.position = 'absolute';
      s.style.visibility = 'hidden';
      ui.grid.append(s);
      charWidthCache = s.getBoundingClientRect().width / 100;
      s.remove();
    }
    return charWidthCache;
  }
  ui.player.addEventListener('play', () => playhead.run());
  ui.player.addEventListener('seeked', () => playhead.run());

  // ---- the waveform: min and max of each pixel column, wrapped samples in a
  // contrasting colour, a ruler in seconds

  function drawWaveform() {
    const canvas = ui.waveform;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const g = canvas.getContext('2d');
    const css = getComputedStyle(canvas);
    const color = (name) => css.getPropertyValue(name).trim();
    g.clearRect(0, 0, w, h);
    const r = state.rendered;
    const wav = r && r.status === 0 ? r.wav : null;
    const n = wav === null ? 0 : (wav.length - headerSize) / 2;
    const ruler = Math.round(18 * dpr);
    const mid = (h - ruler) / 2;
    g.fillStyle = color('--ruler');
    g.fillRect(0, Math.round(mid), w, 1);
    if (n === 0) {
      g.font = `${Math.round(13 * dpr)}px sans-serif`;
      g.fillText(wav === null ? 'no file' : 'the file holds no samples', 6 * dpr, mid - 6 * dpr);
      return;
    }
    const view = new DataView(wav.buffer, wav.byteOffset + headerSize, n * 2);
    const cols = Math.min(w, n);
    const colW = w / cols;
    const wrappedCols = new Uint8Array(cols);
    for (const [a, b] of r.check.wrapped) {
      const c0 = Math.floor((a * cols) / n);
      const c1 = Math.min(cols - 1, Math.floor(((b - 1) * cols) / n));
      for (let c = c0; c <= c1; c++) wrappedCols[c] = 1;
    }
    for (let c = 0; c < cols; c++) {
      const s0 = Math.floor((c * n) / cols);
      const s1 = Math.max(s0 + 1, Math.floor(((c + 1) * n) / cols));
      let lo = 32767;
      let hi = -32768;
      for (let k = s0; k < s1; k++) {
        const v = view.getInt16(2 * k, true);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      const y0 = mid - (hi / 32768) * mid;
      const y1 = mid - (lo / 32768) * mid;
      g.fillStyle = wrappedCols[c] ? color('--wrap') : color('--wave');
      g.fillRect(c * colW, y0, Math.max(1, colW), Math.max(1, y1 - y0));
      if (wrappedCols[c]) g.fillRect(c * colW, 0, Math.max(1, colW), 3 * dpr);
    }
    // The ruler: a tick every step seconds, steps chosen to stay readable.
    const seconds = n / sampleRate;
    const minGap = 70 * dpr;
    const step = [0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5].find((s) => (s / seconds) * w >= minGap) || 10;
    g.fillStyle = color('--ruler');
    g.font = `${Math.round(11 * dpr)}px sans-serif`;
    g.textBaseline = 'bottom';
    const digits = step < 0.1 ? 2 : step < 1 ? (step === 0.25 ? 2 : 1) : 0;
    for (let k = 0; k * step <= seconds + 1e-9; k++) {
      const x = Math.round((k * step / seconds) * w);
      g.fillRect(Math.min(x, w - 1), h - ruler, 1, 5 * dpr);
      const label = (k * step).toFixed(digits) + ' s';
      const tw = g.measureText(label).width;
      g.fillText(label, Math.min(Math.max(0, x - tw / 2), w - tw), h);
    }
  }

  // ---- files: a script, a drum tab or a MIDI file, told apart by content

  async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const base = file.name.replace(/\.[^.]*$/, '') || 'pattern';
    userActed();
    const midi = bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'MThd';
    let text = null;
    let lossy = false;
    if (!midi) {
      try {
        text = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
      } catch (e) {
        text = new TextDecoder('utf-8').decode(bytes);
        lossy = true;
      }
    }
    // A tab's staves are lines with bars between '|'; a script has none.
    const tab = text !== null && /^[^|\n]*\|[^|\n]*\|/m.test(text);
    if (midi || tab) {
      if (!(await drumwav.hasImport)) {
        setMessage(`${file.name}: this build of the page cannot convert ${midi ? 'MIDI files' : 'tabs'}`, true);
        return;
      }
      const r = await drumwav.importFile(bytes, file.name);
      if (r.status !== 0) {
        setMessage(`${file.name}: cannot convert: ${r.messages.join('; ')}`, true);
        return;
      }
      setScript(r.script, {name: base, text: r.script});
      requestRender(false, false);
      if (r.messages.length > 0) setMessage(`${file.name} converted: ${r.messages.join('; ')}`, false);
      return;
    }
    setScript(toShown(text), {name: base, text});
    requestRender(false, false);
    if (lossy) {
      setMessage(`${file.name}: not UTF-8 text; bytes that are not were read as U+FFFD (still bytes above 127)`,
                 false);
    }
  }

  // ---- wiring

  // Puts a text (in its shown form) into the editor. source: the example or
  // file it came from ({name, text}), or null.
  function setScript(text, source) {
    ui.script.value = text;
    state.source = source;
    ui.examples.value = source && (self.drumwavExamples || []).some((e) => e.name === source.name &&
                                                                         e.text === source.text)
      ? source.name : '';
    updateGutter();
    syncScroll();
    saveFragment();
    updateHint();
  }

  function loadExample(name) {
    const e = (self.drumwavExamples || []).find((x) => x.name === name);
    if (!e) throw new Error(`no example named ${name}`);
    setScript(e.text, {name: e.name, text: e.text});
  }

  function report(e) {
    setMessage(String(e && e.message ? e.message : e), true);
  }

  function debounce(f, ms) {
    let t = 0;
    return () => {
      clearTimeout(t);
      t = setTimeout(f, ms);
    };
  }
  const checkSoon = debounce(requestCheck, checkDelay);
  const renderSoon = debounce(() => requestRender(false, true), loopRenderDelay);

  ui.script.addEventListener('input', () => {
    userActed();
    if (ui.examples.value !== '' && !(state.source && state.source.text === scriptText())) ui.examples.value = '';
    updateGutter();
    updateHint();
    saveSoon();
    if (loop.on) renderSoon();
    else checkSoon();
  });
  ui.render.addEventListener('click', () => requestRender(true, false));
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      requestRender(true, false);
    }
  });
  ui.download.addEventListener('click', download);
  ui.downloadMidi.addEventListener('click', () => downloadExport('midi').catch(report));
  ui.downloadLabels.addEventListener('click', () => downloadExport('labels').catch(report));
  ui.share.addEventListener('click', async () => {
    saveFragment();
    const link = location.href;
    try {
      await navigator.clipboard.writeText(link);
      setMessage(state.linkProblem ? 'The link, as it came, is copied' : 'A link that holds the pattern is copied', false);
    } catch (e) {
      // No clipboard (an insecure page, or permission refused): the link is
      // selected for a manual copy.
      setMessage('Copy this link: ' + link, false);
      const range = document.createRange();
      range.selectNodeContents(ui.message);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    }
  });
  ui.loop.addEventListener('change', () => {
    if (ui.loop.checked) {
      loop.start();
      requestRender(false, false);
    } else {
      loop.stop();
    }
  });
  ui.examples.addEventListener('change', () => {
    if (ui.examples.value === '') return;
    userActed();
    loadExample(ui.examples.value);
    requestRender(false, false);
  });
  for (const input of [ui.bpm, ui.steps]) {
    input.addEventListener('input', () => {
      if (gridSettings() === null) return;
      userActed();
      saveSoon();
      requestCheck();
    });
  }
  ui.open.addEventListener('change', () => {
    if (ui.open.files.length > 0) openFile(ui.open.files[0]).catch(report);
    ui.open.value = '';
  });
  ui.drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    ui.drop.classList.add('dragging');
  });
  ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('dragging'));
  ui.drop.addEventListener('drop', (e) => {
    e.preventDefault();
    ui.drop.classList.remove('dragging');
    if (e.dataTransfer.files.length > 0) openFile(e.dataTransfer.files[0]).catch(report);
  });

  // A fragment from the address: the pattern it holds, or, when it cannot be
  // read, a message that says why, with the address left as it is and the
  // editor holding what could be read.
  function takeFragment() {
    const f = readFragment(location.hash);
    if (f.script === null && f.problem === null) return false;
    setGridInputs(f.grid);
    state.grid = f.grid;
    if (f.problem) {
      state.linkProblem = f.problem;
      document.body.dataset.linkProblem = 'true';
      setScript(toShown(f.script || ''), null);
      const read = (f.script || '').length;
      setMessage(`This link's pattern cannot be read whole: ${f.problem}. The address is kept as it is; ` +
                 (read ? `the editor holds the ${read} characters read before the fault.` :
                   'the editor is left empty.') + ' Edit, open or pick an example to go on.', true);
      requestCheck();
      return true;
    }
    state.linkProblem = null;
    setScript(toShown(f.script), null);
    requestRender(false, false);
    return true;
  }
  window.addEventListener('hashchange', () => {
    const f = readFragment(location.hash);
    if (f.problem || (f.script !== null && toShown(f.script) !== ui.script.value)) takeFragment();
  });
  // A reload or a closed tab keeps the last keystrokes too.
  window.addEventListener('pagehide', saveFragment);
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    charWidthCache = 0;
    resizeTimer = setTimeout(drawWaveform, 100);
  });

  async function start() {
    for (const e of self.drumwavExamples || []) {
      const o = document.createElement('option');
      o.value = e.name;
      o.textContent = e.name;
      ui.examples.append(o);
    }
    drawWaveform();
    if (!takeFragment()) {
      const names = (self.drumwavExamples || []).map((e) => e.name);
      loadExample(names.includes('rock') ? 'rock' : names[0]);
      requestRender(false, false);
    }
    await drumwav.ready;
    canExport = await drumwav.hasExport;
    updateDownloads();
    // Ready once the first answer is shown.
    await new Promise((resolve) => {
      const wait = () => (jobs.busy || jobs.pending ? setTimeout(wait, 20) : resolve());
      wait();
    });
    document.body.dataset.ready = 'true';
  }
  start().catch(report);
})();
