// The C boundary of the library (include/drumwav/drumwav.h): thin calls into
// the core (script/, wav/, check/, score/) that turn every failure into a
// status and a message. Nothing here is global or static but constants;
// every call touches only the objects it is given.
#include "drumwav/drumwav.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/batch.h"
#include "api/render.h"
#include "check/check.h"
#include "check/heard.h"
#include "score/export.h"
#include "score/import.h"
#include "script/commands.h"
#include "script/hits.h"
#include "wav/writer.h"

#ifndef DRUMWAV_PROJECT_VERSION
#error "the build passes the project's version"
#endif

// The version stands in the public header and in the build's settings; a change to one alone stops
// the compilation here.
static_assert(std::string_view(DRUMWAV_PROJECT_VERSION) == DRUMWAV_VERSION_STRING,
              "include/drumwav/drumwav.h and the project's version disagree");
// Voices cross the boundary by a plain cast (drumwav_hits) and not through a table, so reordering
// either enumeration would silently swap instruments without this check.
static_assert(static_cast<int>(synth::voice::bd) == DRUMWAV_BD &&
              static_cast<int>(synth::voice::sd) == DRUMWAV_SD &&
              static_cast<int>(synth::voice::hhc) == DRUMWAV_HHC &&
              static_cast<int>(synth::voice::hho) == DRUMWAV_HHO);
// Callers may size their buffers with the header's constants, so these must equal what the core
// really produces.
static_assert(synth::capacity == DRUMWAV_MAX_SAMPLES && wav::header_size == DRUMWAV_WAV_HEADER_SIZE);

// The report together with the text last formatted from it. The text is kept here so that
// drumwav_check_report can return a pointer that outlives the call.
struct drumwav_check_result {
  check::check_report report;
  std::string text;
};

// Owns the strings that drumwav_import_script and drumwav_import_diagnostics point into; those
// pointers end with drumwav_import_free.
struct drumwav_import_result {
  score::import_result result;
};

// Owns the output and the diagnostics in the same way, until drumwav_export_free.
struct drumwav_export_result {
  score::export_result result;
};

namespace {

using drumwav_api::fail;
using drumwav_api::succeed;

int no_memory(drumwav_error* err) { return fail(err, DRUMWAV_NO_MEMORY, 0, "out of memory"); }

int internal(drumwav_error* err) { return fail(err, DRUMWAV_INTERNAL_ERROR, 0, "internal error"); }

std::string_view bytes_of(const char* data, std::size_t size) {
  // With size 0 the pointer is not looked at, which is why the calls below accept a NULL script of
  // size 0.
  return size == 0 ? std::string_view() : std::string_view(data, size);
}

// A length in ms as the importer's thousandths, if it is one in 0 .. max_ms.
bool to_milli(double ms, double max_ms, std::int64_t& out) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(ms >= 0 && ms <= max_ms)) {
    return false;
  }
  // The range test has to come first: llround has no defined result for NaN or for values beyond
  // its type. 12.5 ms becomes 12500, and the largest max_ms in use, 10^9 ms, becomes 10^12, which
  // fits easily.
  out = std::llround(ms * 1000);
  return true;
}

// drumwav-import's options from the C ones, with the program's ranges; the
// message of the first bad one, empty if none.
std::string convert_options(const drumwav_import_options& c, score::options& o) {
  constexpr double max_ms = 1e9;  // --start and --len take up to 10^9 ms
  // A struct that is zeroed but not initialized has size 0 and is caught here, before its other
  // fields are read. A larger size passes.
  if (c.size < sizeof(drumwav_import_options)) {
    return "options: not filled by drumwav_import_options_init";
  }
  switch (c.format) {
    case DRUMWAV_DETECT:
      o.from = score::options::format::detect;
      break;
    case DRUMWAV_TAB:
      o.from = score::options::format::tab;
      break;
    case DRUMWAV_MIDI:
      o.from = score::options::format::midi;
      break;
    default:
      return "format: not DRUMWAV_DETECT, DRUMWAV_TAB or DRUMWAV_MIDI";
  }
  // 0 leaves the tempo score::options starts with. NaN is unequal to 0, so it enters the block and
  // fails the negated range; 120.5 becomes 120500.
  if (c.bpm != 0) {
    if (!(c.bpm >= 1 && c.bpm <= 10000)) {
      return "bpm: 1 to 10000, or 0 for the tab's own";
    }
    o.bpm_milli = std::llround(c.bpm * 1000);
  }
  // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8. With the
  // range 1 to 64 this leaves just the seven units the message lists.
  const bool power_of_two =
      c.meter_unit >= 1 && c.meter_unit <= 64 && (c.meter_unit & (c.meter_unit - 1)) == 0;
  if (c.meter_beats < 1 || c.meter_beats > 64 || !power_of_two) {
    return "meter: 1 to 64 beats of 1, 2, 4, 8, 16, 32 or 64";
  }
  o.meter_beats = c.meter_beats;
  o.meter_unit = c.meter_unit;
  o.meter_fixed = c.meter_fixed != 0;
  if (c.swing != 0) {
    // Compared in thousandths of a percent, the unit of the importer's limits, and before
    // rounding. swing_unit is checked and taken only when a swing is given, so with swing 0 its
    // value does not matter.
    if (!(c.swing * 1000 >= static_cast<double>(score::min_swing_milli) &&
          c.swing * 1000 <= static_cast<double>(score::max_swing_milli))) {
      return "swing: 50 to 75 percent, or 0 for the tab's own";
    }
    if (c.swing_unit != 8 && c.swing_unit != 16) {
      return "swing_unit: 16 or 8";
    }
    o.swing_milli = std::llround(c.swing * 1000);
    o.swing_unit = c.swing_unit;
  }
  if (c.channel < 0 || c.channel > 16) {
    return "channel: 1 to 16, or 0 for all";
  }
  o.channel = c.channel;
  for (std::size_t v = 0; v < DRUMWAV_VOICE_COUNT; ++v) {
    // A length of 0 does not reach to_milli: the voice keeps the length score::options gives it.
    // Other values, negative ones and NaN included, are range-checked.
    if (c.length_ms[v] != 0 &&
        !to_milli(c.length_ms[v], static_cast<double>(score::window_ms), o.length_milli[v])) {
      return "length_ms: 0 to 10000 ms";
    }
  }
  if (!(c.gain >= 0 && c.gain <= 1000)) {
    return "gain: 0 to 1000";
  }
  o.gain = c.gain;
  o.gain_fit = c.gain_fit != 0;
  if (!to_milli(c.start_ms, max_ms, o.start_milli)) {
    return "start_ms: 0 or more milliseconds";
  }
  // A negative length leaves len_milli unset, which stands for the script's own. NaN is not >= 0
  // and would pass for negative, so it is let in by name for to_milli to refuse.
  if (c.len_ms >= 0 || std::isnan(c.len_ms)) {
    std::int64_t len = 0;
    if (!to_milli(c.len_ms, max_ms, len)) {
      return "len_ms: 0 or more milliseconds, or negative for the script's own";
    }
    o.len_milli = len;
  }
  if (c.map_count > 0 && c.map == nullptr) {
    return "map: NULL with a count";
  }
  for (std::size_t k = 0; k < c.map_count; ++k) {
    // A NULL entry is read as an empty one; it has no '=' and so gets the same message as any
    // other malformed entry.
    const std::string_view entry = c.map[k] == nullptr ? std::string_view() : std::string_view(c.map[k]);
    // The first '=' divides the entry, so a label cannot contain one: in "a=b=sd" the voice looked
    // up is "b=sd".
    const std::size_t eq = entry.find('=');
    const script::command* named =
        eq == std::string_view::npos ? nullptr : script::find_command(entry.substr(eq + 1));
    // An empty key must be refused here: all_of below holds for an empty range, and std::stoi
    // would then throw on the empty string.
    if (eq == 0 || named == nullptr) {
      return "map: '" + std::string(entry) + "' is not LABEL=VOICE or NOTE=VOICE";
    }
    // The importer's voices are the synthesis's, in the same order.
    const auto v = static_cast<score::voice>(static_cast<int>(named->voice));
    const std::string_view key = entry.substr(0, eq);
    // A key of digits only is a MIDI note, any other a tab label, so a label made of digits alone
    // cannot be mapped.
    if (std::all_of(key.begin(), key.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      // A key of more than three digits becomes 999, which the next test refuses, so stoi cannot
      // overflow on a long one. "036" is note 36, while "0036" is refused for its length.
      const int note = key.size() > 3 ? 999 : std::stoi(std::string(key));
      if (note > 127) {
        return "map: MIDI notes are 0 to 127";
      }
      // A later entry for the same note overwrites the earlier one, so the last wins, as it does
      // for labels below.
      o.note_map[static_cast<std::size_t>(note)] = v;
    } else {
      // Labels are stored in lower case, so "HH" and "hh" name the same one. The cast to unsigned
      // char is needed because tolower is undefined for negative values, which a plain char may
      // hold.
      std::string label(key);
      for (char& ch : label) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      // The newest entry of a label first: the importer takes the first match.
      o.label_map.insert(o.label_map.begin(), {label, v});
    }
  }
  // Empty means success. After any other return o may be partly filled, so the caller must not
  // import with it.
  return {};
}

// drumwav-export's tempi, as its --bpm takes them, in thousandths: what a
// set-tempo event's 24 bits can hold and drumwav-import's own limit.
constexpr std::int64_t min_export_bpm_milli = 4'000;
// 10000 bpm, the upper limit convert_options sets as well. The lower limit comes from the event: 4
// bpm is 15,000,000 microseconds per quarter note, below 2^24 = 16,777,216, while 3 bpm would need
// 20,000,000.
constexpr std::int64_t max_export_bpm_milli = 10'000'000;

// Runs drumwav-export on the script and sets err from its result: a script
// that stops drumwav as drumwav_render_script reports it, with its line.
drumwav_export_result* export_script(std::string_view text, const score::export_options& o,
                                     const char* file_name, drumwav_error* err) {
  // The unique_ptr frees the result if the export throws. Once the export has run, the result goes
  // to the caller even when it failed, so that its diagnostics can be read; it must be freed in
  // both cases.
  auto x = std::make_unique<drumwav_export_result>();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  x->result = score::export_bytes(bytes, o, file_name == nullptr ? "<script>" : file_name);
  if (x->result.status == score::status_ok) {
    succeed(err);
    return x.release();
  }
  // The result does not carry the stopping line; reading the script once
  // more (no render) finds it, on this failing path only.
  const check::heard h = check::heard_hits(bytes);
  if (h.result == script::outcome::data_missing) {
    fail(err, DRUMWAV_DATA_MISSING, h.stop_line, "error : data missing");
  } else {
    const std::string& d = x->result.diagnostics;
    // Only the first diagnostic line goes into err. Without a line break find gives npos, and
    // substr then takes the whole text.
    fail(err, DRUMWAV_EXPORT_FAILED, 0, d.substr(0, d.find('\n')));
  }
  return x.release();
}

// A result's text for the caller: its bytes (zero-terminated) and, when size
// is given, their count; nullptr and 0 for a missing result.
const char* text_of(const std::string* s, size_t* size) {
  // The count is needed beside the pointer because exported MIDI data can contain zero bytes,
  // where a C string would seem to end.
  if (size != nullptr) {
    *size = s == nullptr ? 0 : s->size();
  }
  return s == nullptr ? nullptr : s->c_str();
}

}  // namespace

extern "C" {

int drumwav_version(void) { return DRUMWAV_VERSION_NUMBER; }

const char* drumwav_version_string(void) { return DRUMWAV_VERSION_STRING; }

// The texts are string literals: they last as long as the program and are not to be freed. An
// unknown number gets a text too, so the result can be printed without a test for NULL.
const char* drumwav_status_text(int status) {
  switch (status) {
    case DRUMWAV_OK:
      return "ok";
    case DRUMWAV_DATA_MISSING:
      return "error : data missing";
    case DRUMWAV_BUFFER_TOO_SMALL:
      return "buffer too small";
    case DRUMWAV_INVALID_ARGUMENT:
      return "invalid argument";
    case DRUMWAV_NO_MEMORY:
      return "out of memory";
    case DRUMWAV_IMPORT_FAILED:
      return "the input cannot be converted";
    case DRUMWAV_INTERNAL_ERROR:
      return "internal error";
    case DRUMWAV_EXPORT_FAILED:
      return "the hits cannot be exported";
    default:
      return "unknown status";
  }
}

// With drumwav_render_alignment, this tells a caller what memory drumwav_render_place needs
// without showing the type.
size_t drumwav_render_size(void) { return sizeof(drumwav_render); }

size_t drumwav_render_alignment(void) { return alignof(drumwav_render); }

drumwav_render* drumwav_render_create(void) { return drumwav_api::create_render(); }

void drumwav_render_free(drumwav_render* r) { drumwav_api::free_render(r); }

// Makes a render object out of the caller's own memory, without allocating. The memory must be
// zeroed beforehand, which is not checked here, and must stay in place as long as the object is
// used.
drumwav_render* drumwav_render_place(void* memory, size_t size, drumwav_error* err) {
  // The address must be a multiple of the type's alignment: if that were 8, an address ending in
  // hex 4 would be refused.
  if (memory == nullptr || size < sizeof(drumwav_render) ||
      reinterpret_cast<std::uintptr_t>(memory) % alignof(drumwav_render) != 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "memory: NULL, smaller than drumwav_render_size() or misaligned");
    return nullptr;
  }
  succeed(err);
  // Zeroed memory holds a render object in its start state (synth/state.h):
  // the caller's bytes are the object, nothing is written here.
  return static_cast<drumwav_render*>(memory);
}

int drumwav_render_script(drumwav_render* r, const char* script, size_t size, drumwav_error* err) {
  if (r == nullptr || (script == nullptr && size > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or script: NULL");
  }
  // No voice table is passed here, which is the one difference from drumwav_render_voices.
  return drumwav_api::render(*r, bytes_of(script, size), nullptr, err);
}

int drumwav_render_voices(drumwav_render* r, const char* script, size_t size, unsigned voices,
                          drumwav_error* err) {
  if (r == nullptr || (script == nullptr && size > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or script: NULL");
  }
  // The table is built from the voices mask for this one call and lives on the stack, so render
  // must not keep its address after it returns.
  const script::command_table t = drumwav_api::voice_table_of(voices);
  return drumwav_api::render(*r, bytes_of(script, size), &t, err);
}

// Gives a pointer to the samples without copying them, so they are not the caller's to free. For a
// copy of one's own there is drumwav_render_copy_samples.
const int16_t* drumwav_render_samples(const drumwav_render* r, size_t* count) {
  if (r == nullptr) {
    if (count != nullptr) {
      *count = 0;
    }
    return nullptr;
  }
  const std::span<const std::int16_t> s = drumwav_api::samples(*r);
  if (count != nullptr) {
    *count = s.size();
  }
  return s.data();
}

int drumwav_render_copy_samples(const drumwav_render* r, int16_t* out, size_t capacity, size_t* count,
                                drumwav_error* err) {
  if (r == nullptr || (out == nullptr && capacity > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or out: NULL");
  }
  const std::span<const std::int16_t> s = drumwav_api::samples(*r);
  if (count != nullptr) {
    *count = s.size();
  }
  // The count is already set, so a call with NULL and capacity 0 learns the room needed, though it
  // returns DRUMWAV_BUFFER_TOO_SMALL. A render of no samples passes with a NULL out, as nothing is
  // copied.
  if (capacity < s.size()) {
    return fail(err, DRUMWAV_BUFFER_TOO_SMALL, 0, "out holds fewer samples than the render");
  }
  std::copy(s.begin(), s.end(), out);
  return succeed(err);
}

int drumwav_render_copy_wav(const drumwav_render* r, void* out, size_t capacity, size_t* size,
                            drumwav_error* err) {
  if (r == nullptr || (out == nullptr && capacity > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or out: NULL");
  }
  // The size of the whole file, header included, in bytes and not in samples.
  const std::size_t total = wav::file_size(r->state);
  if (size != nullptr) {
    *size = total;
  }
  // A question for the size alone ends here, with size already set. store_file is given no
  // capacity, so this test is what keeps it within out.
  if (out == nullptr || capacity < total) {
    return fail(err, DRUMWAV_BUFFER_TOO_SMALL, 0, "out holds fewer bytes than the WAV file");
  }
  wav::store_file(r->state, static_cast<std::uint8_t*>(out));
  return succeed(err);
}

int drumwav_render_batch(drumwav_batch_entry* entries, size_t count, unsigned threads, drumwav_error* err) {
  if (entries == nullptr && count > 0) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "entries: NULL");
  }
  // Each entry gets an error of its own; the returned status is that of the first failing entry by
  // index, whichever thread came to it first.
  return drumwav_api::render_entries(entries, count, threads, err);
}

int drumwav_render_each(const char* const* scripts, const size_t* sizes, size_t count, unsigned threads,
                        drumwav_each_fn done, void* user, drumwav_error* err) {
  if ((scripts == nullptr || sizes == nullptr || done == nullptr) && count > 0) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "scripts, sizes or done: NULL");
  }
  // done is called on the worker threads, possibly at the same time for different scripts, so what
  // it reaches through user must allow that. Its render object is used again for a later script
  // and its error is a local of the worker, so done has to copy what it wants to keep.
  return drumwav_api::render_each(scripts, sizes, count, threads, done, user, err);
}

int drumwav_hits(const char* script, size_t size, drumwav_hit* out, size_t capacity, size_t* count,
                 size_t* sample_count, drumwav_error* err) {
  if ((script == nullptr && size > 0) || (out == nullptr && capacity > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "script or out: NULL");
  }
  // No exception may leave a function called from C, so running out of memory and every other
  // throw become a status in the handlers below.
  try {
    const std::string_view text = bytes_of(script, size);
    const check::heard h =
        check::heard_hits(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const bool stopped = h.result == script::outcome::data_missing;
    // The hits read before the stop are not reported, so count and sample_count are both 0 for a
    // stopped script.
    const std::size_t n = stopped ? 0 : h.hits.size();
    if (count != nullptr) {
      *count = n;
    }
    if (sample_count != nullptr) {
      *sample_count = stopped ? 0 : static_cast<std::size_t>(h.steps);
    }
    if (stopped) {
      return fail(err, DRUMWAV_DATA_MISSING, h.stop_line, "error : data missing");
    }
    // data_missing is handled above, so what is left besides done is an outcome not expected of a
    // reading.
    if (h.result != script::outcome::done) {
      return internal(err);
    }
    // Nothing is written to a short out: with 5 hits and a capacity of 3, count becomes 5 and out
    // stays untouched.
    if (capacity < n) {
      return fail(err, DRUMWAV_BUFFER_TOO_SMALL, 0, "out holds fewer hits than the script makes heard");
    }
    for (std::size_t k = 0; k < n; ++k) {
      const script::hit& x = h.hits[k];
      // The cast gives the DRUMWAV_BD to DRUMWAV_HHO numbers, as the assertions at the top
      // guarantee.
      out[k] = drumwav_hit{static_cast<std::int32_t>(x.voice), x.start, x.length, x.ampl, x.line};
    }
    return succeed(err);
  } catch (const std::bad_alloc&) {
    return no_memory(err);
  } catch (...) {
    return internal(err);
  }
}

// Findings are not a failure of the call: err is set to success even if the script has errors, and
// drumwav_check_status tells how it fared. NULL means a bad argument, no memory or an internal
// error.
drumwav_check_result* drumwav_check(const char* script, size_t size, drumwav_error* err) {
  if (script == nullptr && size > 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "script: NULL");
    return nullptr;
  }
  try {
    auto c = std::make_unique<drumwav_check_result>();
    c->report = check::check_bytes(bytes_of(script, size));
    succeed(err);
    return c.release();
  } catch (const std::bad_alloc&) {
    no_memory(err);
  } catch (...) {
    internal(err);
  }
  return nullptr;
}

// Ends the finding messages and the report text too, since they point into the result. NULL is
// allowed, as delete ignores it.
void drumwav_check_free(drumwav_check_result* c) { delete c; }

size_t drumwav_check_count(const drumwav_check_result* c) {
  return c == nullptr ? 0 : c->report.findings.size();
}

drumwav_finding drumwav_check_finding(const drumwav_check_result* c, size_t i) {
  if (c == nullptr || i >= c->report.findings.size()) {
    return drumwav_finding{0, DRUMWAV_WARNING, nullptr};
  }
  const check::finding& f = c->report.findings[i];
  return drumwav_finding{f.line, f.level == check::finding::severity::error ? DRUMWAV_ERROR : DRUMWAV_WARNING,
                         f.message.c_str()};
}

int drumwav_check_status(const drumwav_check_result* c) {
  // NULL gives 0 as well, so a check that could not be made has to be told from the NULL that
  // drumwav_check returned.
  return c == nullptr ? 0 : check::check_status(c->report);
}

// Each call formats anew into the text kept in the result, so a pointer from an earlier call must
// no longer be used, and two threads must not call this on one result at once.
const char* drumwav_check_report(drumwav_check_result* c, const char* file_name) {
  if (c == nullptr) {
    return nullptr;
  }
  try {
    c->text = check::format_report(c->report, file_name == nullptr ? "<script>" : file_name, false);
    return c->text.c_str();
  } catch (...) {
    return nullptr;
  }
}

void drumwav_import_options_init(drumwav_import_options* o) {
  if (o == nullptr) {
    return;
  }
  // The defaults are read from the importer's own options rather than repeated here, so a change
  // there reaches C callers by itself.
  const score::options d;
  *o = drumwav_import_options{};
  // convert_options refuses a struct without this size, so a caller has to start from this
  // function and change single fields afterwards.
  o->size = sizeof(drumwav_import_options);
  o->format = DRUMWAV_DETECT;
  o->bpm = 0;
  o->meter_beats = d.meter_beats;
  o->meter_unit = d.meter_unit;
  o->swing_unit = d.swing_unit;
  o->channel = d.channel;
  for (std::size_t v = 0; v < DRUMWAV_VOICE_COUNT; ++v) {
    // The reverse of to_milli: 250000 thousandths become 250 ms, and convert_options turns them
    // back into 250000.
    o->length_ms[v] = static_cast<double>(d.length_milli[v]) / 1000;
  }
  o->gain = d.gain;
  o->gain_fit = d.gain_fit ? 1 : 0;
  o->start_ms = static_cast<double>(d.start_milli) / 1000;
  // Any negative value means the script's own length; 0 would ask for a length of zero.
  o->len_ms = -1;
  o->map = nullptr;
  o->map_count = 0;
}

drumwav_import_result* drumwav_import(const void* bytes, size_t size, const drumwav_import_options* options,
                                      const char* file_name, drumwav_error* err) {
  if (bytes == nullptr && size > 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "bytes: NULL");
    return nullptr;
  }
  try {
    score::options o;
    if (options != nullptr) {
      // The options are converted before anything is imported, so a bad one gives NULL, and its
      // message is in err alone.
      const std::string bad = convert_options(*options, o);
      if (!bad.empty()) {
        fail(err, DRUMWAV_INVALID_ARGUMENT, 0, bad);
        return nullptr;
      }
    }
    auto m = std::make_unique<drumwav_import_result>();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    m->result = score::import_bytes(std::span(data, data == nullptr ? 0 : size), o,
                                    file_name == nullptr ? "<input>" : file_name);
    // A failed conversion still returns a result, which holds all the diagnostics and must be
    // freed. A test for NULL therefore does not tell success; err or drumwav_import_status does.
    if (m->result.status == score::status_ok) {
      succeed(err);
    } else {
      // The first diagnostic line says why.
      const std::string& d = m->result.diagnostics;
      fail(err, DRUMWAV_IMPORT_FAILED, 0, d.substr(0, d.find('\n')));
    }
    return m.release();
  } catch (const std::bad_alloc&) {
    no_memory(err);
  } catch (...) {
    internal(err);
  }
  return nullptr;
}

void drumwav_import_free(drumwav_import_result* m) { delete m; }

int drumwav_import_status(const drumwav_import_result* m) {
  // NULL counts as invalid input and not as success, unlike in drumwav_check_status.
  return m == nullptr ? score::status_invalid : m->result.status;
}

const char* drumwav_import_script(const drumwav_import_result* m, size_t* size) {
  return text_of(m == nullptr ? nullptr : &m->result.script, size);
}

const char* drumwav_import_diagnostics(const drumwav_import_result* m, size_t* size) {
  return text_of(m == nullptr ? nullptr : &m->result.diagnostics, size);
}

void drumwav_export_options_init(drumwav_export_options* o) {
  if (o == nullptr) {
    return;
  }
  *o = drumwav_export_options{};
  o->size = sizeof(drumwav_export_options);
  o->bpm = 0;
}

drumwav_export_result* drumwav_export_midi(const char* script, size_t size,
                                           const drumwav_export_options* options, const char* file_name,
                                           drumwav_error* err) {
  if (script == nullptr && size > 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "script: NULL");
    return nullptr;
  }
  score::export_options o;
  o.to = score::export_options::format::midi;
  if (options != nullptr) {
    // Tested before bpm is read, since a struct of a smaller size may not reach that far.
    if (options->size < sizeof(drumwav_export_options)) {
      fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "options: not filled by drumwav_export_options_init");
      return nullptr;
    }
    if (options->bpm != 0) {
      // The range is checked on the thousandths, as the program checks
      // them; the first test keeps NaN and huge values from llround.
      const double b = options->bpm;
      // NaN, negative and huge tempi become 0, which the range test below refuses. Rounding comes
      // before that test, so 3.9996 becomes 4000 and passes, while 3.9994 becomes 3999 and does
      // not.
      const std::int64_t milli = b > 0 && b < 1e7 ? std::llround(b * 1000) : 0;
      if (milli < min_export_bpm_milli || milli > max_export_bpm_milli) {
        fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "bpm: 4 to 10000, or 0 for 120");
        return nullptr;
      }
      o.bpm_milli = milli;
    }
  }
  try {
    // Returns a result even when the export fails, so only a bad argument or an exception leads to
    // NULL.
    return export_script(bytes_of(script, size), o, file_name, err);
  } catch (const std::bad_alloc&) {
    no_memory(err);
  } catch (...) {
    internal(err);
  }
  return nullptr;
}

drumwav_export_result* drumwav_export_labels(const char* script, size_t size, int format,
                                             const char* file_name, drumwav_error* err) {
  if (script == nullptr && size > 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "script: NULL");
    return nullptr;
  }
  score::export_options o;
  o.to = score::export_options::format::labels;
  // An unknown format is refused before the script is read, so this error comes first even for a
  // script that would stop.
  switch (format) {
    case DRUMWAV_LABELS_TSV:
      o.labels = score::export_options::label_format::tsv;
      break;
    case DRUMWAV_LABELS_CSV:
      o.labels = score::export_options::label_format::csv;
      break;
    default:
      fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "format: not DRUMWAV_LABELS_TSV or DRUMWAV_LABELS_CSV");
      return nullptr;
  }
  try {
    return export_script(bytes_of(script, size), o, file_name, err);
  } catch (const std::bad_alloc&) {
    no_memory(err);
  } catch (...) {
    internal(err);
  }
  return nullptr;
}

void drumwav_export_free(drumwav_export_result* x) { delete x; }

int drumwav_export_status(const drumwav_export_result* x) {
  return x == nullptr ? score::status_invalid : x->result.status;
}

// Returned as void because the output may be binary MIDI as well as label text; size is the only
// reliable end of the former.
const void* drumwav_export_bytes(const drumwav_export_result* x, size_t* size) {
  return text_of(x == nullptr ? nullptr : &x->result.output, size);
}

const char* drumwav_export_diagnostics(const drumwav_export_result* x, size_t* size) {
  return text_of(x == nullptr ? nullptr : &x->result.diagnostics, size);
}

}  // extern "C"
