// Links: the pattern (and the grid's settings) kept in the address's
// fragment, #bpm=N&steps=K&script=TEXT, the first two only when not the
// defaults, or #bpm=N&steps=K&groove=STYLE&seed=SEED while the text is a
// groove as made (at the grid's tempo: the link makes it again); reading a
// fragment, also one that is cut or damaged; Share.
(function (page) {
  'use strict';
  const {ui, state, defaultGrid} = page;

  // Delay after the last keystroke before the address follows the editor,
  // ms: the address is only for sharing.
  const fragmentDelay = 400;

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

  // The fragment as {script (null: none), groove ({style, seed, bpm}, null:
  // none), grid, problem (null: read whole)}.
  function readFragment(hash) {
    const out = {script: null, groove: null, grid: {...defaultGrid}, problem: null};
    const groove = {};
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
      } else if (key === 'groove' || key === 'seed') {
        // Checked by the generator, which says what it takes.
        const d = decodeValue(value, key);
        groove[key === 'groove' ? 'style' : 'seed'] = d.text;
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
    if ((groove.style === undefined) !== (groove.seed === undefined)) {
      problems.push(groove.style === undefined ? 'it holds a seed but no groove style' : 'it holds a groove style but no seed');
    } else if (groove.style !== undefined) {
      out.groove = {style: groove.style, seed: groove.seed, bpm: out.grid.bpm};
    }
    if (out.script === null && out.groove === null) problems.push('it holds no pattern (no "script=")');
    if (problems.length) out.problem = problems.join('; ');
    return out;
  }

  function fragmentOf(text, grid) {
    let h = '#';
    if (grid.bpm !== defaultGrid.bpm) h += 'bpm=' + grid.bpm + '&';
    if (grid.stepsPerBeat !== defaultGrid.stepsPerBeat) h += 'steps=' + grid.stepsPerBeat + '&';
    const g = state.source && state.source.text === text ? state.source.groove : undefined;
    if (g && g.bpm === grid.bpm) return h + 'groove=' + encodeURIComponent(g.style) + '&seed=' + g.seed;
    return h + 'script=' + encodeURIComponent(text);
  }
  // Browsers cap an address at about 2 MB; a longer script is not kept.
  const fragmentLimit = 1500000;
  function saveFragment() {
    clearTimeout(saveTimer);
    if (state.linkProblem) return;  // the address stays as it came until the user acts
    try {
      const h = fragmentOf(page.scriptText(), page.grid.settings() || state.grid);
      if (h === location.hash) return;
      history.replaceState(null, '', h.length <= fragmentLimit ? h : location.pathname + location.search);
    } catch (e) {
      // A text the address cannot hold (for example a lone surrogate): leave it.
    }
  }
  // A history entry of its own for the editor's text (after an example, a
  // file or a starter replaced it), so that Back returns to the text before.
  function pushFragment() {
    clearTimeout(saveTimer);
    if (state.linkProblem) return;
    try {
      const h = fragmentOf(page.scriptText(), page.grid.settings() || state.grid);
      if (h !== location.hash && h.length <= fragmentLimit) history.pushState(null, '', h);
    } catch (e) {
      // As in saveFragment.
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

  // A fragment from the address: the pattern it holds, or, when it cannot be
  // read, a message that says why, with the address left as it is and the
  // editor holding what could be read.
  // later: the page is running (Back, or an address changed by hand): the
  // text it replaces is kept in the editor's undo.
  function takeFragment(later = false) {
    const f = readFragment(location.hash);
    if (f.script === null && f.groove === null && f.problem === null) return false;
    page.grid.setInputs(f.grid);
    state.grid = f.grid;
    if (f.problem) {
      cannotRead(f.problem, f.script || '');
      return true;
    }
    state.linkProblem = null;
    if (f.script === null) {
      // A groove: the worker makes it.
      // A value the generator refuses, or a build without it: said as a
      // link that cannot be read.
      state.loading = page.groove.make(f.groove).then((script) => page.groove.put(f.groove, script, later),
                                                      (e) => cannotRead(`its groove cannot be made: ${e.message}`, ''))
        .finally(() => { state.loading = null; });
      return true;
    }
    page.editor.setScript(page.toShown(f.script), null, {undoable: later});
    page.main.requestRender(false, false);
    return true;
  }
  // The link cannot be read (problem says why): the editor holds what
  // could be read (text), the address stays as it came.
  function cannotRead(problem, text) {
    state.linkProblem = problem;
    document.body.dataset.linkProblem = 'true';
    page.editor.setScript(page.toShown(text), null);
    page.setMessage(`This link's pattern cannot be read whole: ${problem}. The address is kept as it is; ` +
                    (text.length ? `the editor holds the ${text.length} characters read before the fault.` :
                      'the editor is left empty.') + ' Edit, open or pick an example to go on.', true);
    page.main.requestCheck();
  }
  // The groove made last is the one a fragment names, with the editor still
  // holding its text.
  function holds(groove) {
    const s = state.source;
    return Boolean(s && s.groove && s.text === page.scriptText() && s.groove.style === groove.style &&
                   String(s.groove.seed) === groove.seed && s.groove.bpm === groove.bpm);
  }
  window.addEventListener('hashchange', () => {
    const f = readFragment(location.hash);
    if (f.problem || (f.script !== null && page.toShown(f.script) !== ui.script.value) ||
        (f.script === null && f.groove !== null && !holds(f.groove))) {
      takeFragment(true);
    }
  });
  // A reload or a closed tab keeps the last keystrokes too.
  window.addEventListener('pagehide', saveFragment);

  ui.share.addEventListener('click', async () => {
    saveFragment();
    const link = location.href;
    try {
      await navigator.clipboard.writeText(link);
      page.setMessage(state.linkProblem ? 'The link, as it came, is copied' : 'A link that holds the pattern is copied',
                      false);
    } catch (e) {
      // No clipboard (an insecure page, or permission refused): the link is
      // selected for a manual copy.
      page.setMessage('Copy this link: ' + link, false);
      const range = document.createRange();
      range.selectNodeContents(ui.message);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    }
  });

  page.links = {saveFragment, pushFragment, saveSoon, userActed, takeFragment};
})(self.drumwavPage);
