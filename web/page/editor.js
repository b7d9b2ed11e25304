// The editor: line numbers, the check's findings as markers in the gutter
// (a tooltip on hover and on focus) and tinted lines, the note of the
// cursor's line, the list of findings, the notes on bytes the script
// language treats specially, and the hint under the editor.
(function (page) {
  'use strict';
  const {ui, state} = page;

  // Lines with findings drawn in the editor; the list below holds them all.
  const markLimit = 5000;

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

  // The list of findings (the check's and the byte notes, by line), then
  // their markers in the gutter.
  function showFindings(findings) {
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
  }

  // Replaces the editor's characters [start, end) with text as one edit of
  // the text area's own, so that its undo (Ctrl+Z) takes it back; the
  // 'input' event follows as for typing. Focus goes back where it was.
  function replaceRange(start, end, text) {
    const t = ui.script;
    const was = document.activeElement;
    // The edit needs the focus; a touch screen's keyboard need not open for
    // it when the edit comes from elsewhere (a tap on the grid).
    const away = was !== t;
    if (away) t.setAttribute('inputmode', 'none');
    t.focus({preventScroll: true});
    t.setSelectionRange(start, end);
    let done = false;
    try {
      done = document.execCommand(text === '' ? 'delete' : 'insertText', false, text);
    } catch (e) {
      done = false;
    }
    if (!done) {
      // A browser without the command: the edit is made, without undo.
      t.setRangeText(text, start, end, 'end');
      t.dispatchEvent(new Event('input', {bubbles: true}));
    }
    // The editor stays scrolled to the change, so that it shows.
    if (was && was !== t && was !== document.body) was.focus({preventScroll: true});
    if (away) t.removeAttribute('inputmode');
    syncScroll();
  }

  // Line n (from 1) of the editor: {start, end} character offsets, end at
  // its line feed (or the text's end); null past the last line.
  function lineRange(n) {
    const v = ui.script.value;
    let start = 0;
    for (let k = 1; k < n; k++) {
      const at = v.indexOf('\n', start);
      if (at < 0) return null;
      start = at + 1;
    }
    const at = v.indexOf('\n', start);
    return {start, end: at < 0 ? v.length : at};
  }

  // Puts a text (in its shown form) into the editor. source: the example or
  // file it came from ({name, text}), or null. With undoable, the change is
  // one edit that the editor's undo takes back, and with entry the address
  // keeps the text it replaces in a history entry of its own (Back returns
  // to it).
  function setScript(text, source, {undoable = false, entry = false} = {}) {
    if (entry) page.links.saveFragment();
    state.source = source;
    if (undoable && ui.script.value !== text) {
      replaceRange(0, ui.script.value.length, text);
      // A new text is read from its top.
      ui.script.setSelectionRange(0, 0);
      ui.script.scrollTop = 0;
    } else {
      ui.script.value = text;
    }
    ui.examples.value = source && (self.drumwavExamples || []).some((e) => e.name === source.name &&
                                                                         e.text === source.text)
      ? source.name : '';
    updateGutter();
    syncScroll();
    if (entry) page.links.pushFragment();
    else page.links.saveFragment();
    updateHint();
  }

  // The hint under the editor: what holds Loop's render back, or that the
  // text no longer matches what is heard.
  function updateHint() {
    let text = '';
    let kind = '';
    const loopOn = page.player.loop.on;
    if (state.held && loopOn) {
      text = `Loop plays the last good render: line ${state.held.line} holds it back (${state.held.message})`;
      kind = 'held';
    } else if (state.rendered && page.scriptText() !== state.rendered.text) {
      text = 'Changed since the last render' + (loopOn ? '' : page.touchOnly() ? ' (Play renders)' : ' (Ctrl+Enter renders)');
      kind = 'stale';
    }
    ui.hint.textContent = text;
    ui.hint.dataset.kind = kind;
  }

  page.editor = {updateGutter, caretLine, byteNotes, showFindings, setScript, updateHint, replaceRange, lineRange};
})(self.drumwavPage);
