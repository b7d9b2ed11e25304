// drumwav._drumwav: the native half of the Python package, a thin layer over
// the C API (include/drumwav/drumwav.h). Scripts arrive as bytes (the
// package's Python half turns str and paths into bytes); every render runs
// with the GIL released, so Python threads render in parallel. Errors come
// back as ScriptError (set by the Python half) or ValueError, never as a
// crash.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "drumwav/drumwav.h"

namespace py = pybind11;

namespace {

// A failed render, raised in Python as drumwav.ScriptError(message, line,
// index).
struct script_failure {
  std::string message;
  std::int64_t line = 0;
  std::int64_t index = -1;  // the script's place in a batch, -1 for one script
};

// Any other failure of a call (no memory, a bad argument).
struct call_failure {
  int status = 0;
  std::string message;
};

[[noreturn]] void raise(int status, const drumwav_error& err, std::int64_t index = -1) {
  if (status == DRUMWAV_DATA_MISSING) {
    throw script_failure{err.message, err.line, index};
  }
  throw call_failure{status, err.message[0] != '\0' ? err.message : drumwav_status_text(status)};
}

// Render objects kept for the next call: creating one costs little, but its
// first render pays for the pages and tables again. At most a few per
// thread that renders at once are kept; this is the module's state, not the
// library's.
class render_pool {
 public:
  render_pool() = default;
  render_pool(const render_pool&) = delete;
  render_pool& operator=(const render_pool&) = delete;
  ~render_pool() {
    for (drumwav_render* r : free_) {
      drumwav_render_free(r);
    }
  }

  drumwav_render* take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        drumwav_render* r = free_.back();
        free_.pop_back();
        return r;
      }
    }
    drumwav_render* r = drumwav_render_create();
    if (r == nullptr) {
      throw std::bad_alloc();
    }
    return r;
  }

  void give_back(drumwav_render* r) {
    constexpr std::size_t kept = 64;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (free_.size() < kept) {
        free_.push_back(r);
        return;
      }
    }
    drumwav_render_free(r);
  }

 private:
  std::mutex mutex_;
  std::vector<drumwav_render*> free_;
};

render_pool& pool() {
  // Leaked on purpose: it must outlive every thread that may still render
  // while the interpreter shuts down.
  static auto* p = new render_pool();
  return *p;
}

// A render object from the pool for the length of a scope.
class pooled_render {
 public:
  pooled_render() : r_(pool().take()) {}
  ~pooled_render() { pool().give_back(r_); }
  pooled_render(const pooled_render&) = delete;
  pooled_render& operator=(const pooled_render&) = delete;
  drumwav_render* get() const { return r_; }

 private:
  drumwav_render* r_;
};

// Render objects from the pool for the workers of a batch, one each, given
// back when the batch is done: batch after batch renders into the same
// memory, whose pages are in use already, rather than into new objects
// whose every page faults in again.
class pooled_renders {
 public:
  explicit pooled_renders(std::size_t n) {
    objects_.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      try {
        objects_.push_back(pool().take());
      } catch (const std::bad_alloc&) {
        if (objects_.empty()) {
          throw;
        }
        break;  // fewer workers, as the library's own batch runs
      }
    }
  }
  ~pooled_renders() {
    for (drumwav_render* r : objects_) {
      pool().give_back(r);
    }
  }
  pooled_renders(const pooled_renders&) = delete;
  pooled_renders& operator=(const pooled_renders&) = delete;
  drumwav_render* const* data() const { return objects_.data(); }
  std::size_t size() const { return objects_.size(); }

 private:
  std::vector<drumwav_render*> objects_;
};

std::string_view view_of(const py::bytes& b) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(b.ptr(), &data, &size) != 0) {
    throw py::error_already_set();
  }
  return {data, static_cast<std::size_t>(size)};
}

py::array_t<std::int16_t> array_of(const std::int16_t* samples, std::size_t count) {
  py::array_t<std::int16_t> a(static_cast<py::ssize_t>(count));
  if (count > 0) {
    std::copy_n(samples, count, a.mutable_data());
  }
  return a;
}

// Renders script with the voices of mask heard; the samples as an array.
py::array_t<std::int16_t> render(const py::bytes& script, unsigned mask) {
  const std::string_view s = view_of(script);
  const pooled_render r;
  drumwav_error err{};
  int status = 0;
  {
    const py::gil_scoped_release unlocked;
    status = mask == 0xF ? drumwav_render_script(r.get(), s.data(), s.size(), &err)
                         : drumwav_render_voices(r.get(), s.data(), s.size(), mask, &err);
  }
  if (status != DRUMWAV_OK) {
    raise(status, err);
  }
  std::size_t n = 0;
  const std::int16_t* samples = drumwav_render_samples(r.get(), &n);
  return array_of(samples, n);
}

py::bytes render_wav(const py::bytes& script) {
  const std::string_view s = view_of(script);
  const pooled_render r;
  drumwav_error err{};
  int status = 0;
  {
    const py::gil_scoped_release unlocked;
    status = drumwav_render_script(r.get(), s.data(), s.size(), &err);
  }
  if (status != DRUMWAV_OK) {
    raise(status, err);
  }
  std::size_t size = 0;
  drumwav_render_copy_wav(r.get(), nullptr, 0, &size, nullptr);
  py::bytes out(nullptr, static_cast<py::ssize_t>(size));
  status = drumwav_render_copy_wav(r.get(), PyBytes_AsString(out.ptr()), size, &size, &err);
  if (status != DRUMWAV_OK) {
    raise(status, err);
  }
  return out;
}

// The heard hits as the C structures' bytes (the Python half views them as
// a structured array), and the file's sample count.
std::pair<py::bytes, std::size_t> hits(const py::bytes& script) {
  const std::string_view s = view_of(script);
  std::vector<drumwav_hit> out;
  std::size_t samples = 0;
  drumwav_error err{};
  int status = 0;
  {
    const py::gil_scoped_release unlocked;
    std::size_t count = 0;
    status = drumwav_hits(s.data(), s.size(), nullptr, 0, &count, &samples, nullptr, &err);
    if (status == DRUMWAV_BUFFER_TOO_SMALL) {
      out.resize(count);
      status = drumwav_hits(s.data(), s.size(), out.data(), out.size(), &count, &samples, nullptr, &err);
    }
  }
  if (status != DRUMWAV_OK) {
    raise(status, err);
  }
  return {py::bytes(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(drumwav_hit)), samples};
}

struct result_deleter {
  void operator()(drumwav_result* r) const { drumwav_result_free(r); }
};
using result_ptr = std::unique_ptr<drumwav_result, result_deleter>;

struct import_options_deleter {
  void operator()(drumwav_import_options* o) const { drumwav_import_options_free(o); }
};

struct export_options_deleter {
  void operator()(drumwav_export_options* o) const { drumwav_export_options_free(o); }
};

struct groove_options_deleter {
  void operator()(drumwav_groove_options* o) const { drumwav_groove_options_free(o); }
};

std::string bytes_of(const drumwav_result* r) {
  std::size_t size = 0;
  const void* bytes = drumwav_result_bytes(r, &size);
  return {static_cast<const char*>(bytes), size};
}

std::string diagnostics_of(const drumwav_result* r) {
  std::size_t size = 0;
  const char* text = drumwav_result_diagnostics(r, &size);
  return {text, size};
}

// The options as (name, value) pairs of text, set one by one through the
// C call that the programs' command lines share: a bad value raises
// ValueError with the programs' text for it.
template <class Options, class Set>
void set_options(Options* o, const std::vector<std::pair<std::string, std::string>>& given, Set set) {
  for (const auto& [name, value] : given) {
    drumwav_error err{};
    const int status = set(o, name.c_str(), value.c_str(), &err);
    if (status != DRUMWAV_OK) {
      raise(status, err);
    }
  }
}

// drumwav-check's findings as (line, level, code, message), its report for
// a file of that name and its status, with the GIL released while the
// script is checked: each check has its own render and exact mix.
py::tuple check(const py::bytes& script, const std::string& file_name) {
  const std::string_view s = view_of(script);
  drumwav_error err{};
  result_ptr c;
  {
    const py::gil_scoped_release unlocked;
    c.reset(drumwav_check(s.data(), s.size(), nullptr, file_name.c_str(), &err));
  }
  if (!c) {
    raise(err.status, err);
  }
  py::list findings;
  for (std::size_t i = 0; i < drumwav_result_finding_count(c.get()); ++i) {
    drumwav_finding f{};
    drumwav_result_finding(c.get(), i, &f);
    findings.append(py::make_tuple(f.line, f.level == DRUMWAV_ERROR ? "error" : "warning", py::str(f.code),
                                   py::str(f.message)));
  }
  return py::make_tuple(findings, py::str(bytes_of(c.get())), drumwav_result_status(c.get()));
}

// A program's options made by create (its defaults) with the given ones set
// through set: a bad one raises ValueError with the program's text.
template <class Options, class Deleter, class Create, class Set>
std::unique_ptr<Options, Deleter> options_with(const std::vector<std::pair<std::string, std::string>>& given,
                                               Create create, Set set) {
  std::unique_ptr<Options, Deleter> o(create());
  if (!o) {
    throw std::bad_alloc();
  }
  set_options(o.get(), given, set);
  return o;
}

using import_options_ptr = std::unique_ptr<drumwav_import_options, import_options_deleter>;

import_options_ptr import_options(const std::vector<std::pair<std::string, std::string>>& given) {
  return options_with<drumwav_import_options, import_options_deleter>(given, drumwav_import_options_create,
                                                                      drumwav_import_options_set);
}

// drumwav-import's conversion: (status, script, diagnostics), the status a
// drumwav_status.
py::tuple import_bytes(const py::bytes& input, const std::vector<std::pair<std::string, std::string>>& given,
                       const std::string& file_name) {
  const import_options_ptr o = import_options(given);
  const std::string_view s = view_of(input);
  drumwav_error err{};
  result_ptr m;
  {
    const py::gil_scoped_release unlocked;
    m.reset(drumwav_import(s.data(), s.size(), o.get(), file_name.c_str(), &err));
  }
  if (!m) {
    raise(err.status, err);
  }
  return py::make_tuple(drumwav_result_status(m.get()), py::str(bytes_of(m.get())),
                        py::str(diagnostics_of(m.get())));
}

// drumwav-import's options set on options of its own, to refuse a bad one
// with its text (ValueError) before the input is read.
void check_import_options(const std::vector<std::pair<std::string, std::string>>& given) {
  import_options(given);
}

// drumwav-export's output for the script, with the GIL released while the
// script is read: the MIDI file or the labels, with the options given, and
// the program's diagnostics (its warnings).
py::tuple export_script(const py::bytes& script, bool labels,
                        const std::vector<std::pair<std::string, std::string>>& given) {
  const auto o = options_with<drumwav_export_options, export_options_deleter>(
      given, drumwav_export_options_create, drumwav_export_options_set);
  const std::string_view s = view_of(script);
  drumwav_error err{};
  result_ptr x;
  {
    const py::gil_scoped_release unlocked;
    x.reset(labels ? drumwav_export_labels(s.data(), s.size(), o.get(), nullptr, &err)
                   : drumwav_export_midi(s.data(), s.size(), o.get(), nullptr, &err));
  }
  if (!x || drumwav_result_status(x.get()) != DRUMWAV_OK) {
    raise(err.status, err);
  }
  return py::make_tuple(py::bytes(bytes_of(x.get())), py::str(diagnostics_of(x.get())));
}

// Runs work(i, r) for every i below count on the library's batch workers
// (workers threads, 0: the library's default), each thread with a render
// object r of its own from the pool, with the GIL released. Between its
// items the calling thread, one of the workers, takes the GIL at most every
// 50 ms to let Python run its signal handlers: on Ctrl-C (any handler that raises) the workers stop
// before their next item and the exception is raised here. An exception in
// work (no memory) stops them too and is raised here.
template <class Work>
void run_parallel(std::size_t count, unsigned workers, Work work) {
  if (count == 0) {
    return;
  }
  struct batch {
    explicit batch(Work& w) : work(w) {}

    Work& work;
    std::thread::id caller = std::this_thread::get_id();
    std::chrono::steady_clock::time_point checked = std::chrono::steady_clock::now();
    bool interrupted = false;  // read and written on the calling thread only
    std::mutex mutex;
    std::exception_ptr failure;

    static int call(void* user, std::size_t i, drumwav_render* r) {
      auto& b = *static_cast<batch*>(user);
      try {
        b.work(i, r);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(b.mutex);
        if (!b.failure) {
          b.failure = std::current_exception();
        }
        return 1;
      }
      if (std::this_thread::get_id() != b.caller) {
        return 0;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - b.checked < std::chrono::milliseconds(50)) {
        return 0;
      }
      b.checked = now;
      const py::gil_scoped_acquire locked;
      b.interrupted = PyErr_CheckSignals() != 0;
      return b.interrupted ? 1 : 0;
    }
  };
  batch b(work);
  const pooled_renders renders(
      std::min<std::size_t>(count, workers != 0 ? workers : drumwav_default_threads()));
  drumwav_error err{};
  int status = DRUMWAV_OK;
  {
    const py::gil_scoped_release unlocked;
    status = drumwav_run_each_on(renders.data(), renders.size(), count, &batch::call, &b, &err);
  }
  if (b.interrupted) {
    throw py::error_already_set();
  }
  if (b.failure) {
    std::rethrow_exception(b.failure);
  }
  if (status != DRUMWAV_OK) {
    raise(status, err);
  }
}

using groove_options_ptr = std::unique_ptr<drumwav_groove_options, groove_options_deleter>;

// drumwav-groove's options with the given ones set: a bad one raises
// ValueError with the program's text.
groove_options_ptr groove_options(const std::vector<std::pair<std::string, std::string>>& given) {
  return options_with<drumwav_groove_options, groove_options_deleter>(given, drumwav_groove_options_create,
                                                                      drumwav_groove_options_set);
}

// drumwav-groove's script for each list of options (name and value as
// text), every option set (and a bad one refused) before any is made, then
// made on as many threads as there are processors with the GIL released.
std::vector<std::string> grooves(const std::vector<std::vector<std::pair<std::string, std::string>>>& each) {
  std::vector<groove_options_ptr> options;
  options.reserve(each.size());
  for (const auto& given : each) {
    options.push_back(groove_options(given));
  }
  std::vector<std::string> scripts(each.size());
  std::vector<drumwav_error> errors(each.size());
  run_parallel(options.size(), 0, [&](std::size_t i, drumwav_render* /*unused*/) {
    const result_ptr g(drumwav_groove(options[i].get(), &errors[i]));
    if (g) {
      scripts[i] = bytes_of(g.get());
    } else if (errors[i].status == DRUMWAV_OK) {
      errors[i].status = DRUMWAV_INTERNAL_ERROR;
    }
  });
  for (const drumwav_error& err : errors) {
    if (err.status != DRUMWAV_OK) {
      raise(err.status, err);
    }
  }
  return scripts;
}

// Sets the options on options of drumwav-groove's own, to refuse a bad one
// with its text (ValueError) before anything is made.
void check_groove_options(const std::vector<std::pair<std::string, std::string>>& given) {
  groove_options(given);
}

// The styles as (name, description), in the library's order.
std::vector<std::pair<std::string, std::string>> groove_styles() {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < drumwav_groove_style_count(); ++i) {
    out.emplace_back(drumwav_groove_style_name(i), drumwav_groove_style_description(i));
  }
  return out;
}

// The failure of one item of many: (index, status, line, message).
py::tuple failure_of(std::size_t index, int status, const drumwav_error& err) {
  return py::make_tuple(index, status, err.line,
                        py::str(err.message[0] != '\0' ? err.message : drumwav_status_text(status)));
}

// Samples s[0 .. n) into out: int16 as they are, float32 divided by 32768
// (exact: an int16 is a float exactly, and the quotient by a power of two
// too), as numpy's astype(float32) / float32(32768) gives.
void store(const std::int16_t* s, std::size_t n, std::int16_t* out) { std::copy_n(s, n, out); }

void store(const std::int16_t* s, std::size_t n, float* out) {
  for (std::size_t j = 0; j < n; ++j) {
    out[j] = static_cast<float>(s[j]) / 32768.0F;
  }
}

// Renders every script once for each voice mask of masks (0xF the whole
// mix) on workers threads (0: the library's default) with the GIL
// released, into one array for the whole batch: script i's arrays, in the
// masks' order, lie one after the other from starts[i], counts[i] samples
// each, and the scripts one after the other. The scripts' sample counts are
// read first (a small part of a render's cost), so the array is allocated
// once and every sample is copied once, from the render into its place.
// out, when not None, is that array (1-D, contiguous, writable, of the
// dtype asked for, large enough); else one is made. Returns (array,
// starts, counts, failures): starts[i] -1 where script i failed, failures
// as (index, status, line, message).
template <class Sample>
py::tuple render_many_as(const std::vector<py::bytes>& scripts, unsigned workers,
                         const std::vector<unsigned>& masks, const py::object& out) {
  std::vector<std::string_view> data;
  data.reserve(scripts.size());
  for (const py::bytes& b : scripts) {
    data.push_back(view_of(b));
  }
  struct counted {
    std::size_t samples = 0;
    int status = DRUMWAV_OK;
    drumwav_error err{};
  };
  std::vector<counted> each(data.size());
  run_parallel(data.size(), workers, [&](std::size_t i, drumwav_render* r) {
    counted& c = each[i];
    c.status = drumwav_render_count(r, data[i].data(), data[i].size(), &c.samples, &c.err);
  });
  std::vector<std::int64_t> starts(data.size(), -1);
  std::size_t total = 0;
  for (std::size_t i = 0; i < each.size(); ++i) {
    if (each[i].status == DRUMWAV_OK) {
      starts[i] = static_cast<std::int64_t>(total);
      total += each[i].samples * masks.size();
    }
  }
  py::array_t<Sample> array;
  if (out.is_none()) {
    array = py::array_t<Sample>(static_cast<py::ssize_t>(total));
  } else {
    if (!py::isinstance<py::array_t<Sample, py::array::c_style>>(out)) {
      throw call_failure{DRUMWAV_INVALID_ARGUMENT, "out: a contiguous array of the dtype asked for"};
    }
    array = py::reinterpret_borrow<py::array_t<Sample>>(out);
    if (array.ndim() != 1 || !array.writeable()) {
      throw call_failure{DRUMWAV_INVALID_ARGUMENT, "out: a writable 1-D array"};
    }
    if (static_cast<std::size_t>(array.size()) < total) {
      throw call_failure{DRUMWAV_INVALID_ARGUMENT, "out: holds " + std::to_string(array.size()) +
                                                       " samples, the scripts' need " +
                                                       std::to_string(total)};
    }
  }
  Sample* base = array.mutable_data();
  run_parallel(data.size(), workers, [&](std::size_t i, drumwav_render* r) {
    counted& c = each[i];
    if (c.status != DRUMWAV_OK) {
      return;
    }
    Sample* at = base + starts[i];
    for (const unsigned mask : masks) {
      const int status = mask == 0xF ? drumwav_render_script(r, data[i].data(), data[i].size(), &c.err)
                                     : drumwav_render_voices(r, data[i].data(), data[i].size(), mask, &c.err);
      std::size_t n = 0;
      const std::int16_t* samples = drumwav_render_samples(r, &n);
      if (status != DRUMWAV_OK || n != c.samples) {
        // The count read is a render's, always: an internal fault if not.
        throw call_failure{DRUMWAV_INTERNAL_ERROR, "a render's sample count differs from its script's"};
      }
      store(samples, n, at);
      at += n;
    }
  });
  py::list failures;
  std::vector<std::size_t> counts(each.size());
  for (std::size_t i = 0; i < each.size(); ++i) {
    counts[i] = each[i].samples;
    if (each[i].status != DRUMWAV_OK) {
      failures.append(failure_of(i, each[i].status, each[i].err));
    }
  }
  return py::make_tuple(array, starts, counts, failures);
}

py::tuple render_many(const std::vector<py::bytes>& scripts, unsigned workers,
                      const std::vector<unsigned>& masks, bool as_float, const py::object& out) {
  return as_float ? render_many_as<float>(scripts, workers, masks, out)
                  : render_many_as<std::int16_t>(scripts, workers, masks, out);
}

// Writes data to path whole: into path.part, renamed over path, so that a
// file under its own name is always complete.
void write_whole(const std::string& path, const void* data, std::size_t size) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (f == nullptr) {
    throw call_failure{DRUMWAV_UNWRITABLE, part + ": " + std::strerror(errno)};
  }
  const bool written = std::fwrite(data, 1, size, f) == size;
  const int errnum = errno;
  if (std::fclose(f) != 0 || !written) {
    std::remove(part.c_str());
    throw call_failure{DRUMWAV_UNWRITABLE, part + ": " + std::strerror(written ? errno : errnum)};
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(part.c_str());
    throw call_failure{DRUMWAV_UNWRITABLE, path + ": " + std::strerror(e)};
  }
}

// The last render's WAV file, written whole to path.
void write_wav(const drumwav_render* r, const std::string& path, std::vector<char>& buffer) {
  std::size_t size = 0;
  drumwav_render_copy_wav(r, nullptr, 0, &size, nullptr);
  buffer.resize(size);
  drumwav_error err{};
  if (drumwav_render_copy_wav(r, buffer.data(), buffer.size(), &size, &err) != DRUMWAV_OK) {
    throw call_failure{err.status, err.message};
  }
  write_whole(path, buffer.data(), size);
}

// One item of a data set: its script and the files it is written to (an
// empty labels path: none; stems: none, or one path per voice).
struct dataset_item {
  py::bytes script;
  std::string wav;
  std::string labels;
  std::vector<std::string> stems;
};

// Writes each item's files on workers threads with the GIL released: the
// WAV file of drumwav, the labels of drumwav-export in the format asked
// for, and the stems; each file whole or not at all. Returns, per item,
// (status, line, message, samples, hits per voice).
py::list write_items(
    const std::vector<std::tuple<py::bytes, std::string, std::string, std::vector<std::string>>>& given,
    bool csv, unsigned workers) {
  std::vector<dataset_item> items;
  items.reserve(given.size());
  for (const auto& [script, wav, labels, stems] : given) {
    if (!stems.empty() && stems.size() != DRUMWAV_VOICE_COUNT) {
      throw call_failure{DRUMWAV_INVALID_ARGUMENT, "stems: one path per voice"};
    }
    items.push_back({script, wav, labels, stems});
  }
  std::vector<std::string_view> scripts;
  scripts.reserve(items.size());
  for (const dataset_item& item : items) {
    scripts.push_back(view_of(item.script));
  }
  const std::unique_ptr<drumwav_export_options, export_options_deleter> o(drumwav_export_options_create());
  if (!o ||
      drumwav_export_options_set(o.get(), "labels-format", csv ? "csv" : "tsv", nullptr) != DRUMWAV_OK) {
    throw std::bad_alloc();
  }
  struct written {
    int status = DRUMWAV_OK;
    drumwav_error err{};
    std::size_t samples = 0;
    std::array<std::int64_t, DRUMWAV_VOICE_COUNT> hits{};
  };
  std::vector<written> results(items.size());
  run_parallel(items.size(), workers, [&](std::size_t i, drumwav_render* r) {
    const dataset_item& item = items[i];
    const std::string_view s = scripts[i];
    written& out = results[i];
    out.status = drumwav_render_script(r, s.data(), s.size(), &out.err);
    if (out.status != DRUMWAV_OK) {
      return;
    }
    std::vector<char> buffer;
    drumwav_render_samples(r, &out.samples);
    // The heard hits, for the counts, before any file: the stems reuse r.
    std::size_t count = 0;
    std::vector<drumwav_hit> hits;
    int status = drumwav_hits(s.data(), s.size(), nullptr, 0, &count, nullptr, nullptr, &out.err);
    if (status == DRUMWAV_BUFFER_TOO_SMALL) {
      hits.resize(count);
      status = drumwav_hits(s.data(), s.size(), hits.data(), hits.size(), &count, nullptr, nullptr, &out.err);
    }
    if (status != DRUMWAV_OK) {
      throw call_failure{status, out.err.message};
    }
    for (const drumwav_hit& h : hits) {
      ++out.hits[static_cast<std::size_t>(h.voice)];
    }
    write_wav(r, item.wav, buffer);
    if (!item.labels.empty()) {
      const result_ptr x(drumwav_export_labels(s.data(), s.size(), o.get(), nullptr, &out.err));
      if (!x || drumwav_result_status(x.get()) != DRUMWAV_OK) {
        throw call_failure{x ? drumwav_result_status(x.get()) : out.err.status, out.err.message};
      }
      const std::string text = bytes_of(x.get());
      write_whole(item.labels, text.data(), text.size());
    }
    for (std::size_t v = 0; v < item.stems.size(); ++v) {
      drumwav_error err{};
      if (drumwav_render_voices(r, s.data(), s.size(), 1U << v, &err) != DRUMWAV_OK) {
        throw call_failure{err.status, err.message};
      }
      write_wav(r, item.stems[v], buffer);
    }
  });
  py::list rows;
  for (const written& w : results) {
    rows.append(py::make_tuple(w.status, w.err.line, py::str(w.err.message), w.samples,
                               py::make_tuple(w.hits[0], w.hits[1], w.hits[2], w.hits[3])));
  }
  return rows;
}

}  // namespace

PYBIND11_MODULE(_drumwav, m) {
  m.doc() = "drumwav's native module; use the drumwav package.";
  m.attr("__version__") = drumwav_version_string();
  m.attr("SAMPLE_RATE") = DRUMWAV_SAMPLE_RATE;
  m.attr("MAX_SAMPLES") = DRUMWAV_MAX_SAMPLES;
  m.attr("HIT_SIZE") = sizeof(drumwav_hit);
  m.attr("HIT_OFFSETS") = py::make_tuple(offsetof(drumwav_hit, voice), offsetof(drumwav_hit, start),
                                         offsetof(drumwav_hit, length), offsetof(drumwav_hit, amplitude),
                                         offsetof(drumwav_hit, line));
  // The statuses and the programs, as include/drumwav/drumwav.h names them.
  for (const auto& [name, value] :
       std::initializer_list<std::pair<const char*, int>>{{"OK", DRUMWAV_OK},
                                                          {"DATA_MISSING", DRUMWAV_DATA_MISSING},
                                                          {"BUFFER_TOO_SMALL", DRUMWAV_BUFFER_TOO_SMALL},
                                                          {"INVALID_ARGUMENT", DRUMWAV_INVALID_ARGUMENT},
                                                          {"NO_MEMORY", DRUMWAV_NO_MEMORY},
                                                          {"IMPORT_FAILED", DRUMWAV_IMPORT_FAILED},
                                                          {"INTERNAL_ERROR", DRUMWAV_INTERNAL_ERROR},
                                                          {"EXPORT_FAILED", DRUMWAV_EXPORT_FAILED},
                                                          {"WARNINGS", DRUMWAV_WARNINGS},
                                                          {"UNREADABLE", DRUMWAV_UNREADABLE},
                                                          {"UNWRITABLE", DRUMWAV_UNWRITABLE},
                                                          {"RENDERER", DRUMWAV_RENDERER},
                                                          {"CHECKER", DRUMWAV_CHECKER},
                                                          {"IMPORTER", DRUMWAV_IMPORTER},
                                                          {"EXPORTER", DRUMWAV_EXPORTER},
                                                          {"GROOVER", DRUMWAV_GROOVER}}) {
    m.attr(name) = value;
  }
  // Replaced by the package's ScriptError when it loads.
  m.attr("ScriptError") = py::reinterpret_borrow<py::object>(PyExc_ValueError);

  // pybind11 takes a translator of this exact type, the pointer by value.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) {
        std::rethrow_exception(p);
      }
    } catch (const script_failure& e) {
      const py::object cls = py::module_::import("drumwav._drumwav").attr("ScriptError");
      const py::object error = cls(e.message, e.line, e.index);
      PyErr_SetObject(cls.ptr(), error.ptr());
    } catch (const call_failure& e) {
      if (e.status == DRUMWAV_NO_MEMORY) {
        PyErr_SetString(PyExc_MemoryError, e.message.c_str());
      } else if (e.status == DRUMWAV_UNWRITABLE) {
        PyErr_SetString(PyExc_OSError, e.message.c_str());
      } else {
        PyErr_SetString(PyExc_ValueError, e.message.c_str());
      }
    }
  });

  m.def("render", &render, py::arg("script"), py::arg("voices") = 0xFU);
  m.def("render_wav", &render_wav, py::arg("script"));
  m.def("hits", &hits, py::arg("script"));
  m.def("check", &check, py::arg("script"), py::arg("file_name"));
  m.def("import_bytes", &import_bytes, py::arg("input"), py::arg("options"), py::arg("file_name"));
  m.def("check_import_options", &check_import_options, py::arg("options"));
  m.def("export", &export_script, py::arg("script"), py::arg("labels"), py::arg("options"));
  m.def(
      "exit_status", [](int program, int status) { return drumwav_exit_status(program, status); },
      py::arg("program"), py::arg("status"));
  m.def("render_many", &render_many, py::arg("scripts"), py::arg("workers"), py::arg("masks"),
        py::arg("as_float"), py::arg("out"));
  m.def("default_workers", &drumwav_default_threads);
  m.def("write_items", &write_items, py::arg("items"), py::arg("csv"), py::arg("workers"));
  m.def("grooves", &grooves, py::arg("options"));
  m.def("groove_styles", &groove_styles);
  m.def("check_groove_options", &check_groove_options, py::arg("options"));
}
