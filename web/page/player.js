// Rendering and playing: the render shown (the audio player, its message),
// what holds an edit's render back while Loop plays, the loop itself and the
// playhead over the waveform and the grid.
(function (page) {
  'use strict';
  const {ui, state, sampleRate, headerSize} = page;

  // Loop is on and the transport plays.
  const loopOn = () => ui.loop.checked && transport.on;

  // With Loop on, an edit's render replaces the one playing only when the
  // run goes to the end and the line being edited reads cleanly; otherwise
  // the last good render goes on and the hint says which line holds it.
  function holdBack(job, r, c) {
    if (!loopOn() || !job.fromEdit || !state.rendered || !state.rendered.ok) return null;
    if (!r.ok) {
      const stop = c.findings.find((f) => f.level === 'error');
      return {line: stop ? stop.line : job.caret, message: r.message.trim()};
    }
    const f = c.findings.find((x) => x.line === job.caret && (x.level === 'error' || x.level === 'warning'));
    return f ? {line: f.line, message: f.message} : null;
  }

  // What a line that stops drumwav is, in plain words, then drumwav's own
  // message beside it.
  function stopMessage(r, stop) {
    const said = r.message.trim();
    if (stop && stop.code === 'data-missing') {
      return `line ${stop.line} has no space, so nothing is rendered (drumwav: ${said})`;
    }
    return said + (stop ? ` (line ${stop.line})` : '');
  }

  function showRender(job, r, c) {
    const held = holdBack(job, r, c);
    state.held = held;
    if (held) return;
    state.renders++;
    ui.player.dataset.render = String(state.renders);
    if (state.rendered && state.rendered.wavUrl) URL.revokeObjectURL(state.rendered.wavUrl);
    // The file shown before is held by nothing else (the transport's
    // buffer and the Blob URL are copies): the worker fills it again.
    if (state.rendered) drumwav.release(state.rendered.wav);
    state.rendered = {text: job.text, ok: r.ok, message: r.message, wav: r.wav, check: c,
                      grid: job.grid, wavUrl: null};
    if (!r.ok) {
      ui.player.pause();
      ui.player.removeAttribute('src');
      ui.player.hidden = true;
      const stop = c.findings.find((f) => f.level === 'error');
      state.rendered.stopLine = stop ? stop.line : 0;
      page.files.updateDownloads();
      page.setMessage(stopMessage(r, stop), true);
      // What played before is no longer the text's: it stops (Loop goes on
      // trying, and plays the next good render).
      if (!ui.loop.checked) transport.stop();
      transport.update(null);
      page.waveform.draw();
      return;
    }
    const samples = (r.wav.length - headerSize) / 2;
    state.rendered.wavUrl = URL.createObjectURL(new Blob([r.wav], {type: 'audio/wav'}));
    ui.player.src = state.rendered.wavUrl;
    ui.player.hidden = false;
    page.files.updateDownloads();
    if (!state.linkProblem) {
      page.setMessage(`${r.message.trim()}: ${(samples / sampleRate).toFixed(3)} s, ` +
                      `${samples.toLocaleString('en')} samples, ${r.wav.length.toLocaleString('en')} bytes ` +
                      `(rendered and checked in ${job.ms.toFixed(0)} ms)` +
                      (samples === 0 ? ': nothing to play (a len line, first in the script, sets the length)' : ''),
                      false);
    }
    transport.update(r.wav);
    page.waveform.draw();
    if (job.play) transport.play();
  }

  // ---- the transport: Web Audio plays the last good render, once or, with
  // Loop on, over and over; each pass is scheduled a little before the
  // previous one ends, with the newest render, so an edit is heard on the
  // next pass without a gap. It and the audio element never play together.

  const transport = {
    on: false,     // playing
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
      const samples = page.samplesOf(wav);
      for (let k = 0; k < n; k++) out[k] = samples[k] / 32768;
      return b;
    },
    update(wav) {
      this.wav = wav;
      if (this.on) this.buffer = this.toBuffer(wav);
    },
    // Plays the last good render from its start (again, if it plays).
    play() {
      this.halt();
      if (this.ctx === null) this.ctx = new AudioContext();
      this.ctx.resume().catch(() => {});
      ui.player.pause();
      this.on = true;
      this.buffer = this.toBuffer(this.wav || null);
      this.next = this.ctx.currentTime + 0.05;
      this.schedule();
      this.shown();
      playhead.run();
    },
    halt() {
      clearTimeout(this.timer);
      for (const p of this.sources) {
        try { p.source.stop(); } catch (e) { /* already ended */ }
      }
      this.sources = [];
    },
    stop() {
      this.halt();
      this.on = false;
      state.held = null;
      this.shown();
      page.editor.updateHint();
    },
    // No pass after the one playing now: it ends, then the transport stops.
    endAfterPass() {
      clearTimeout(this.timer);
      if (!this.on) return;
      const now = this.ctx.currentTime;
      for (const p of this.sources.filter((x) => x.start > now)) {
        try { p.source.stop(); } catch (e) { /* already ended */ }
      }
      this.sources = this.sources.filter((x) => x.start <= now);
      if (this.sources.length === 0) this.stop();
    },
    // The Play button says what a press does now: Stop while the
    // transport or the audio element plays. data-by says which plays.
    shown() {
      const audio = !ui.player.paused;
      const on = this.on || audio;
      ui.playLabel.textContent = on ? 'Stop' : 'Play';
      ui.play.classList.toggle('playing', on);
      ui.play.dataset.playing = String(on);
      ui.play.dataset.by = this.on ? 'transport' : audio ? 'audio' : '';
    },
    schedule() {
      if (!this.on) return;
      const now = this.ctx.currentTime;
      if (this.buffer === null) {
        if (!ui.loop.checked) {
          this.stop();  // nothing to play once
          return;
        }
        // Nothing to play (no file, or an empty one): try again shortly.
        this.next = now + 0.05;
        this.timer = setTimeout(() => this.schedule(), 200);
        return;
      }
      if (this.next < now) this.next = now + 0.02;  // the tab slept: start afresh
      // Once: the one pass; looping: passes up to the lookahead.
      const once = !ui.loop.checked;
      while (this.next < now + this.lookahead && !(once && this.sources.length > 0)) {
        const s = this.ctx.createBufferSource();
        s.buffer = this.buffer;
        s.connect(this.ctx.destination);
        s.start(this.next);
        const pass = {source: s, start: this.next, duration: this.buffer.duration};
        s.onended = () => {
          this.sources = this.sources.filter((x) => x !== pass);
          if (this.on && this.sources.length === 0 && !ui.loop.checked) this.stop();
        };
        this.sources.push(pass);
        this.next += this.buffer.duration;
        // For the curious and the tests: passes scheduled, and the samples of
        // the last one.
        ui.loop.dataset.passes = String(Number(ui.loop.dataset.passes || 0) + 1);
        ui.loop.dataset.samples = String(this.buffer.length);
      }
      if (once) return;  // the pass's end stops the transport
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
      const l = transport.position();
      if (l) return l;
      if (transport.on || ui.player.paused || ui.player.hidden || !ui.player.src) return null;
      const d = ui.player.duration;
      return Number.isFinite(d) && d > 0 ? {t: ui.player.currentTime, duration: d} : null;
    },
    tick() {
      this.frame = 0;
      const p = this.position();
      page.waveform.showHead(p);
      page.grid.showHead(p);
      if (p !== null || transport.on || !ui.player.paused) this.run();
    },
  };
  // The audio element is a second way to play the same file: it stops the
  // transport as it starts, and the transport pauses it.
  ui.player.addEventListener('play', () => {
    if (transport.on) transport.stop();
    transport.shown();
    playhead.run();
  });
  for (const ev of ['pause', 'ended', 'emptied']) ui.player.addEventListener(ev, () => transport.shown());
  ui.player.addEventListener('seeked', () => playhead.run());

  // Loop on starts the transport, looping, with a render of the text as it
  // is; off lets the pass playing end.
  ui.loop.addEventListener('change', () => {
    if (ui.loop.checked) {
      if (!transport.on) {
        transport.play();
      } else {
        // Playing once: the passes after this one are scheduled from now on.
        clearTimeout(transport.timer);
        transport.schedule();
      }
      page.main.requestRender(false, false);
    } else {
      transport.endAfterPass();
      state.held = null;
      page.editor.updateHint();
    }
  });

  page.player = {
    showRender,
    // Whether Loop plays (an edit then renders for the next pass).
    loop: {get on() { return loopOn(); }},
    playing: () => transport.on || !ui.player.paused,
    stop() {
      transport.stop();
      ui.player.pause();
    },
  };
})(self.drumwavPage);
