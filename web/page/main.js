// The playground page's thread: every render, check and import goes to the
// worker through the global `drumwav` (client.js); this thread only sends
// text and draws what comes back. Here: the worker's answers (one job in
// flight, the newest one waiting), the check shown, the editor's keys and
// the page's start. Runs last of the page's parts (web/page/*.js).
(function (page) {
  'use strict';
  const {ui, state} = page;

  // Delays after the last keystroke, ms: the check is cheap, a render in the
  // loop a little less so.
  const checkDelay = 150;
  const loopRenderDelay = 300;

  // ---- the worker's answers: one job in flight, the newest one waiting

  // A job: {op: 'look' (the check and the hits) or 'run' (those and the
  // render), text, grid, play, fromEdit, caret}. A job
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
        if (p && p.op === 'run' && job.op === 'look') {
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
        page.report(error);
      } else {
        shown(job, result);
      }
      if (next) this.go(next);
    },
  };

  function requestCheck() {
    const grid = page.grid.settings();
    if (grid === null) return;
    const c = state.check;
    if (!jobs.busy && c && c.text === page.scriptText() && c.bpm === grid.bpm && c.stepsPerBeat === grid.stepsPerBeat) {
      return;  // already shown
    }
    jobs.request({op: 'look', text: page.scriptText(), grid, play: false, fromEdit: true});
  }
  function requestRender(play, fromEdit) {
    const grid = page.grid.settings() || state.grid;
    jobs.request({op: 'run', text: page.scriptText(), grid, play, fromEdit, caret: page.editor.caretLine()});
  }


  function shown(job, result) {
    const c = result.check;
    showCheck(c, job);
    page.grid.setHeard(job.text, result.hits);
    if (job.op === 'run') {
      page.player.showRender(job, result.render, c);
      const after = afterRender;
      afterRender = null;
      if (after) after();
    }
    page.editor.updateHint();
  }
  // What to do once the next render is shown (a file's message, which the
  // render's own would cover).
  let afterRender = null;

  // The check: its findings with the editor's byte notes, by line; its
  // summary and its grid.
  function showCheck(c, job) {
    const notes = page.editor.byteNotes(page.toShown(job.text));
    const findings = [...c.findings, ...notes].sort((a, b) => a.line - b.line);
    state.check = {...c, findings, text: job.text, ...job.grid};
    state.grid = job.grid;
    page.files.updateDownloads();
    ui.summary.textContent = c.summary;
    page.editor.showFindings(findings);
  }

  const checkSoon = page.debounce(requestCheck, checkDelay);
  const renderSoon = page.debounce(() => requestRender(false, true), loopRenderDelay);

  ui.script.addEventListener('input', () => {
    page.links.userActed();
    if (ui.examples.value !== '' && !(state.source && state.source.text === page.scriptText())) ui.examples.value = '';
    page.editor.updateGutter();
    page.editor.updateHint();
    page.links.saveSoon();
    if (page.player.loop.on) renderSoon();
    else checkSoon();
  });
  // The one transport: Play renders the text and plays it (looped with
  // Loop on); while anything plays it is Stop.
  function playOrStop() {
    if (page.player.playing()) page.player.stop();
    else requestRender(true, false);
  }
  ui.play.addEventListener('click', playOrStop);
  // Where Space is not the control's own: the transport's key.
  const ownsSpace = (el) => el && el.closest &&
    el.closest('textarea, input, select, button, a, summary, [role="gridcell"], [contenteditable], audio');
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      requestRender(true, false);
    } else if (e.key === ' ' && !e.ctrlKey && !e.metaKey && !e.altKey && !ownsSpace(e.target)) {
      e.preventDefault();
      playOrStop();
    }
  });

  page.main = {requestCheck, requestRender, afterRender: (f) => { afterRender = f; }};

  async function start() {
    for (const e of self.drumwavExamples || []) {
      const o = document.createElement('option');
      o.value = e.name;
      o.textContent = e.name;
      ui.examples.append(o);
    }
    page.waveform.draw();
    if (!page.links.takeFragment()) {
      const names = (self.drumwavExamples || []).map((e) => e.name);
      page.files.loadExample(names.includes('rock') ? 'rock' : names[0], false);
      requestRender(false, false);
    }
    await drumwav.ready;
    page.files.setCanExport(await drumwav.hasExport);
    // A link's groove, once the worker has made it and its render is asked for.
    if (state.loading) await state.loading;
    // Ready once the first answer is shown.
    await new Promise((resolve) => {
      const wait = () => (jobs.busy || jobs.pending ? setTimeout(wait, 20) : resolve());
      wait();
    });
    document.body.dataset.ready = 'true';
  }
  start().catch(page.report);
})(self.drumwavPage);
