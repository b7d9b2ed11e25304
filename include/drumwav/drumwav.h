/* drumwav as a library: render scripts into memory the caller owns, list the
 * hits a script makes heard, check a script, import drum tabs and MIDI files,
 * export a script's hits as a MIDI file or onset labels and generate seeded
 * grooves as scripts, from C or C++.
 *
 * Every call returns a status (DRUMWAV_OK or an error) or an object (NULL
 * on an error) and, when the caller passes a drumwav_error, fills it with
 * the status, the script line that caused it and a message. The library keeps no global state, throws no
 * exception across this boundary, never aborts and writes nothing to the
 * standard streams. Objects are independent: any number of them may be used
 * in any number of threads at once, as long as one object is used by one
 * thread at a time.
 *
 * The samples are those of drumwav's file for the same script, exactly:
 * mono, 16-bit, 44,100 per second, at most DRUMWAV_MAX_SAMPLES of them.
 */
#ifndef DRUMWAV_DRUMWAV_H
#define DRUMWAV_DRUMWAV_H

#include <stddef.h>
#include <stdint.h>

#if defined(DRUMWAV_BUILDING_LIBRARY) && defined(__GNUC__)
#define DRUMWAV_API __attribute__((visibility("default")))
#else
#define DRUMWAV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library this header belongs to. The major version
 * changes when a call or a structure changes incompatibly; it is the shared
 * library's soname version (libdrumwav.so.MAJOR). */
#define DRUMWAV_VERSION_MAJOR 2
#define DRUMWAV_VERSION_MINOR 0
#define DRUMWAV_VERSION_PATCH 0
#define DRUMWAV_VERSION_STRING "2.0.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if. */
#define DRUMWAV_VERSION_NUMBER \
  (DRUMWAV_VERSION_MAJOR * 10000 + DRUMWAV_VERSION_MINOR * 100 + DRUMWAV_VERSION_PATCH)

/* The version of the library actually loaded, as DRUMWAV_VERSION_NUMBER
 * gives it, and as text ("2.0.0"). */
DRUMWAV_API int drumwav_version(void);
DRUMWAV_API const char* drumwav_version_string(void);

#define DRUMWAV_SAMPLE_RATE 44100
/* Ten seconds: the most samples a render holds. */
#define DRUMWAV_MAX_SAMPLES 441000
/* Bytes of the WAV file's header in front of the samples. */
#define DRUMWAV_WAV_HEADER_SIZE 44

/* The one vocabulary of outcomes: every call, every result and, through
 * drumwav_exit_status, every program's exit status says what happened in
 * these words. */
typedef enum drumwav_status {
  DRUMWAV_OK = 0,
  /* A script line holds no space: drumwav stops with "error : data missing"
   * and writes no file. The error's line is that line. */
  DRUMWAV_DATA_MISSING = 1,
  /* The caller's buffer is too small; the count it needs was stored. */
  DRUMWAV_BUFFER_TOO_SMALL = 2,
  /* A null pointer where one is not allowed, memory too small or misaligned,
   * an unknown option or a bad value (a program's bad command line). */
  DRUMWAV_INVALID_ARGUMENT = 3,
  DRUMWAV_NO_MEMORY = 4,
  /* drumwav-import cannot convert the input (its diagnostics say why). */
  DRUMWAV_IMPORT_FAILED = 5,
  /* A thread could not be started, or an unexpected failure inside. */
  DRUMWAV_INTERNAL_ERROR = 6,
  /* drumwav-export cannot write the script's hits (its diagnostics say
   * why); a script that stops drumwav is DRUMWAV_DATA_MISSING instead. */
  DRUMWAV_EXPORT_FAILED = 7,
  /* drumwav-check's findings are warnings only: drumwav writes its file. */
  DRUMWAV_WARNINGS = 8,
  /* The input cannot be opened or read. */
  DRUMWAV_UNREADABLE = 9,
  /* The output cannot be written. */
  DRUMWAV_UNWRITABLE = 10
} drumwav_status;

/* The programs, for drumwav_exit_status. */
typedef enum drumwav_program {
  DRUMWAV_RENDERER = 0, /* drumwav */
  DRUMWAV_CHECKER = 1,  /* drumwav-check */
  DRUMWAV_IMPORTER = 2, /* drumwav-import */
  DRUMWAV_EXPORTER = 3, /* drumwav-export */
  DRUMWAV_GROOVER = 4   /* drumwav-groove */
} drumwav_program;

/* The exit status a program (a drumwav_program) ends with for a status, as
 * its man page lists them. drumwav: 0 written, 253 (-3) the file cannot be
 * written, else 255 (-1). drumwav-check: 0 nothing to report, 1 warnings, 2
 * drumwav would stop. drumwav-import and drumwav-export: 0 done (warnings
 * allowed), 2 the input cannot be converted or the script's hits exported
 * (a script that stops drumwav included). Those three: 3 the input cannot
 * be read, the output cannot be written, or memory ran out; 4 a bad command
 * line. drumwav-groove: 0 written, 3 the script cannot be written or memory
 * ran out, 4 a bad command line. Inline, so that the programs, which do not link the library, map
 * their statuses in this one place too. */
static inline int drumwav_exit_status(int program, int status) {
  if (program == DRUMWAV_RENDERER) {
    return status == DRUMWAV_OK ? 0 : status == DRUMWAV_UNWRITABLE ? 253 : 255;
  }
  switch (status) {
    case DRUMWAV_OK:
      return 0;
    case DRUMWAV_WARNINGS:
      return program == DRUMWAV_CHECKER ? 1 : 0;
    case DRUMWAV_DATA_MISSING:
    case DRUMWAV_IMPORT_FAILED:
    case DRUMWAV_EXPORT_FAILED:
      return 2;
    case DRUMWAV_INVALID_ARGUMENT:
      return 4;
    default: /* unreadable, unwritable, out of memory, internal */
      return 3;
  }
}

typedef struct drumwav_error {
  int status;   /* a drumwav_status */
  int64_t line; /* 1-based script line the error concerns, 0 if none */
  char message[256];
} drumwav_error;

/* A fixed text for a status ("ok", "error : data missing", ...). */
DRUMWAV_API const char* drumwav_status_text(int status);

/* ---- Rendering ------------------------------------------------------- */

/* A render: the mix buffer, the noise source and the fast path's tables of
 * one render. After drumwav_render_script it holds that script's samples
 * until the next render into it. Renders into the same object start from the
 * start state every time, nothing kept from the render before (no table, no
 * value worked out); the object only saves its memory, whose pages stay
 * allocated. */
typedef struct drumwav_render drumwav_render;

/* The bytes and the alignment a render object needs (about 8.8 MB). */
DRUMWAV_API size_t drumwav_render_size(void);
DRUMWAV_API size_t drumwav_render_alignment(void);

/* A render object in memory of its own (zeroed pages, which cost nothing
 * until a render touches them), or NULL when there is no memory. Free it
 * with drumwav_render_free. */
DRUMWAV_API drumwav_render* drumwav_render_create(void);
DRUMWAV_API void drumwav_render_free(drumwav_render* r);

/* A render object in the caller's memory, for renders that allocate nothing:
 * size bytes at memory, at least drumwav_render_size(), aligned to
 * drumwav_render_alignment() and all zero. Returns memory as a render object,
 * or NULL (status DRUMWAV_INVALID_ARGUMENT in err) when it is too small or
 * misaligned. The memory stays the caller's: do not pass the object to
 * drumwav_render_free. */
DRUMWAV_API drumwav_render* drumwav_render_place(void* memory, size_t size, drumwav_error* err);

/* Renders the script given as size bytes (not necessarily terminated) into r,
 * read exactly as drumwav reads its standard input. DRUMWAV_DATA_MISSING
 * leaves r holding no samples. Allocates nothing. */
DRUMWAV_API int drumwav_render_script(drumwav_render* r, const char* script, size_t size, drumwav_error* err);

/* The samples of the last render, and their number; valid until the next
 * render into r. */
DRUMWAV_API const int16_t* drumwav_render_samples(const drumwav_render* r, size_t* count);

/* The number of samples drumwav_render_script gives for the script, found by
 * reading it the same way without rendering any voice: at a small part of a
 * render's cost, to size the memory for many renders' samples before
 * rendering them. The same status and error as the render
 * (DRUMWAV_DATA_MISSING, count 0, where drumwav stops). r is the reader's
 * room and holds no samples afterwards. */
DRUMWAV_API int drumwav_render_count(drumwav_render* r, const char* script, size_t size, size_t* count,
                                     drumwav_error* err);

/* Copies the last render's samples to out, which holds capacity samples.
 * count receives the number of samples (also when out is too small, then
 * DRUMWAV_BUFFER_TOO_SMALL and nothing is copied). */
DRUMWAV_API int drumwav_render_copy_samples(const drumwav_render* r, int16_t* out, size_t capacity,
                                            size_t* count, drumwav_error* err);

/* The WAV file of the last render, as drumwav writes it: DRUMWAV_WAV_HEADER_SIZE
 * bytes of header, then the samples, little-endian. size receives the file's
 * length (44 + 2 x samples); out, of capacity bytes, receives the file. */
DRUMWAV_API int drumwav_render_copy_wav(const drumwav_render* r, void* out, size_t capacity, size_t* size,
                                        drumwav_error* err);

/* The DRUMWAV_WAV_HEADER_SIZE bytes of header that drumwav_render_copy_wav
 * puts in front of the last render's samples, into out (capacity bytes), for
 * a caller that takes the samples from drumwav_render_samples itself: the
 * header and then the samples, little-endian (as they lie in memory on a
 * little-endian machine), are the file, without copying the samples twice. */
DRUMWAV_API int drumwav_render_wav_header(const drumwav_render* r, void* out, size_t capacity,
                                          drumwav_error* err);

/* Voices, in the order drumwav-check lists them. */
typedef enum drumwav_voice {
  DRUMWAV_BD = 0,  /* s_bd, bass drum */
  DRUMWAV_SD = 1,  /* s_sd, snare drum */
  DRUMWAV_HHC = 2, /* s_hhc, closed hi-hat */
  DRUMWAV_HHO = 3  /* s_hho, open hi-hat */
} drumwav_voice;
#define DRUMWAV_VOICE_COUNT 4

/* drumwav_render_script with only the voices whose bit (1 << drumwav_voice)
 * is set in voices heard: the others render with amplitude 0, so they still
 * draw their noise and every voice sounds as in the full mix. The renders of
 * the four voices add up to the full render modulo 65536. */
DRUMWAV_API int drumwav_render_voices(drumwav_render* r, const char* script, size_t size, unsigned voices,
                                      drumwav_error* err);

/* ---- Many renders on several threads --------------------------------- */

typedef struct drumwav_batch_entry {
  /* in: the script */
  const char* script;
  size_t script_size;
  /* in: where its samples go, capacity samples; may be NULL with capacity 0
   * when only the count is wanted */
  int16_t* samples;
  size_t capacity;
  /* out: the number of samples, and the entry's own status: a script that
   * stops, or a buffer too small (nothing copied), fails this entry only */
  size_t sample_count;
  drumwav_error error;
} drumwav_batch_entry;

/* The number of threads a batch runs on when asked for 0: the processors
 * the process may run on (its affinity mask, where the system has one, as
 * taskset sets it), else the processors the system has; at least 1. */
DRUMWAV_API unsigned drumwav_default_threads(void);

/* Renders count scripts on threads threads (0: drumwav_default_threads()), each
 * exactly as drumwav_render_script renders it. Returns DRUMWAV_OK when every
 * entry did, else the first failed entry's status (the others still render);
 * err then describes the batch itself, not an entry (see each entry's error). */
DRUMWAV_API int drumwav_render_batch(drumwav_batch_entry* entries, size_t count, unsigned threads,
                                     drumwav_error* err);

/* Called once per script of drumwav_render_each, from the worker threads and
 * concurrently for different scripts: index is the script's place in the
 * list, r its render (read it with drumwav_render_samples or copy it; it is
 * valid during the call only), status and err the render's result. From
 * C++, done must not throw: it runs on the library's worker threads. */
typedef void (*drumwav_each_fn)(void* user, size_t index, const drumwav_render* r, int status,
                                const drumwav_error* err);

/* Renders count scripts (scripts[i], sizes[i] bytes) on threads threads (0:
 * drumwav_default_threads()) and hands each result to done. Returns DRUMWAV_OK, or an
 * error when the batch could not run at all (then done was not called). */
DRUMWAV_API int drumwav_render_each(const char* const* scripts, const size_t* sizes, size_t count,
                                    unsigned threads, drumwav_each_fn done, void* user, drumwav_error* err);

/* Called by drumwav_run_each once per index below count, from the worker
 * threads and concurrently for different indexes, with the thread's own
 * render object r (render into it as with any render object; another call
 * on the same thread may reuse it). Returning non-zero stops the batch: no
 * worker takes another index, the calls under way finish. From C++, work
 * must not throw: it runs on the library's worker threads. */
typedef int (*drumwav_work_fn)(void* user, size_t index, drumwav_render* r);

/* Runs work for every index below count (until one call returns non-zero)
 * on threads threads (0: drumwav_default_threads()), the calling thread one of
 * them: the batch's workers for work of the caller's own, such as rendering
 * and writing each script's files. Returns DRUMWAV_OK, or an error when the
 * batch could not run at all (then work was not called). */
DRUMWAV_API int drumwav_run_each(size_t count, unsigned threads, drumwav_work_fn work, void* user,
                                 drumwav_error* err);

/* drumwav_run_each on render objects of the caller's, one thread for each
 * of the threads objects of renders (renders[0] the calling thread's), so
 * that batch after batch renders into memory already in use rather than
 * into new objects, whose pages each cost a fault again. Each object is
 * used by its one thread for the whole call, and holds nothing of a batch
 * before: every render starts from the start state. Distinct objects,
 * none used elsewhere during the call. */
DRUMWAV_API int drumwav_run_each_on(drumwav_render* const* renders, size_t threads, size_t count,
                                    drumwav_work_fn work, void* user, drumwav_error* err);

/* ---- Heard hits ------------------------------------------------------ */

typedef struct drumwav_hit {
  int32_t voice;  /* a drumwav_voice */
  int32_t start;  /* first sample: trunc(44.1 x start ms) */
  int32_t length; /* samples: trunc(44.1 x duration ms), positive */
  float amplitude;
  int64_t line; /* the script line */
} drumwav_hit;

/* The voice commands drumwav_hits leaves out, counted by why. */
typedef struct drumwav_left_out {
  int64_t cleared; /* a later len zeroed it where it lay in the file */
  int64_t outside; /* it starts at or after the file's end, or ends before its start */
  int64_t empty;   /* a duration of no samples: it renders nothing */
  int64_t silent;  /* every value it adds inside the file is 0 */
} drumwav_left_out;

/* The hits the script makes heard, in script order, by the rule
 * drumwav-check counts with: a hit is heard when it reaches the file (placed
 * after the last len, starting before the file's end) and at least one value
 * it adds inside the file is not 0. What an export of the script holds.
 * count receives their number; out, of capacity hits, receives them
 * (DRUMWAV_BUFFER_TOO_SMALL when it is too small: call again with count
 * hits). sample_count and left_out (each may be NULL) receive the file's
 * samples and the voice commands left out. */
DRUMWAV_API int drumwav_hits(const char* script, size_t size, drumwav_hit* out, size_t capacity,
                             size_t* count, size_t* sample_count, drumwav_left_out* left_out,
                             drumwav_error* err);

/* ---- Results of drumwav-check, drumwav-import and drumwav-export ----- */

/* What drumwav_check, drumwav_import and drumwav_export_* give: a status,
 * the bytes made (drumwav-check's report, drumwav-import's script,
 * drumwav-export's file), the diagnostics the program writes to standard
 * error, and drumwav-check's findings. A result is filled once, when the call
 * makes it, and never changes: every pointer its accessors hand out stays
 * valid until drumwav_result_free. */
typedef struct drumwav_result drumwav_result;

DRUMWAV_API void drumwav_result_free(drumwav_result* r);

/* A drumwav_status: DRUMWAV_OK, or what the call's section says it gives.
 * drumwav_exit_status(program, it) is the program's exit status. NULL gives
 * DRUMWAV_INVALID_ARGUMENT. */
DRUMWAV_API int drumwav_result_status(const drumwav_result* r);

/* The bytes the call made, followed by a 0 byte that size does not count
 * (text results read as C strings); size may be NULL. Empty when the status
 * is not DRUMWAV_OK or DRUMWAV_WARNINGS. */
DRUMWAV_API const void* drumwav_result_bytes(const drumwav_result* r, size_t* size);

/* The diagnostics, one message a line, as the program writes them to
 * standard error; size may be NULL. Empty for drumwav-check, whose report is
 * its bytes. */
DRUMWAV_API const char* drumwav_result_diagnostics(const drumwav_result* r, size_t* size);

typedef enum drumwav_level { DRUMWAV_WARNING = 0, DRUMWAV_ERROR = 1 } drumwav_level;

/* One of drumwav-check's findings. */
typedef struct drumwav_finding {
  int64_t line;        /* 1-based script line, 0 for the whole script */
  int level;           /* a drumwav_level */
  const char* code;    /* what kind of finding: a short name that stays the
                        * same from version to version ("" when none) */
  const char* message; /* the report's text after "warning: " or "error: " */
} drumwav_finding;

/* The number of findings (0 but for drumwav_check), and finding i of them
 * into out. DRUMWAV_INVALID_ARGUMENT when i is out of range (out is then
 * all zero, its texts NULL). The texts are owned by the result. */
DRUMWAV_API size_t drumwav_result_finding_count(const drumwav_result* r);
DRUMWAV_API int drumwav_result_finding(const drumwav_result* r, size_t i, drumwav_finding* out);

/* drumwav-check's summary, the text of its report's closing line after
 * "summary: " (without the newline), and its step grid as --grid draws it
 * with the check's options ("" when the script stops drumwav); both ""
 * but for drumwav_check. size may be NULL. Owned by the result. */
DRUMWAV_API const char* drumwav_result_summary(const drumwav_result* r, size_t* size);
DRUMWAV_API const char* drumwav_result_grid(const drumwav_result* r, size_t* size);

/* A run of the file's samples whose exact mix leaves the 16-bit range (the
 * file holds them wrapped around): sample indices first to end - 1. */
typedef struct drumwav_run {
  int64_t first;
  int64_t end;
} drumwav_run;

/* The number of runs of wrapped samples drumwav_check found (0 but for
 * drumwav_check), in time order and apart, and run i of them into out.
 * DRUMWAV_INVALID_ARGUMENT when i is out of range (out is then all zero). */
DRUMWAV_API size_t drumwav_result_wrapped_count(const drumwav_result* r);
DRUMWAV_API int drumwav_result_wrapped(const drumwav_result* r, size_t i, drumwav_run* out);

/* ---- Options of drumwav-check, drumwav-import and drumwav-export ---- */

/* The programs' options, set by name from text through the programs' own
 * table of options: "bpm" with "120" as --bpm 120 (the name may be written
 * "--bpm" too). A value the program refuses is refused with the program's
 * message, the option spelled as name is written here: "bpm: bad value '0'
 * (1 to 10000)" where drumwav-import says "--bpm: bad value '0' (1 to
 * 10000)". A set that fails (DRUMWAV_INVALID_ARGUMENT, the message in err)
 * leaves the options as they were. An option set twice holds the second
 * value; those the program repeats (drumwav-import's map and length) add
 * up as the program's do. */

/* drumwav-import's options: from, bpm, meter, swing, map, channel, length,
 * gain, start and len, with the values drumwav-import --help lists. */
typedef struct drumwav_import_options drumwav_import_options;

/* The program's defaults, or NULL when there is no memory. */
DRUMWAV_API drumwav_import_options* drumwav_import_options_create(void);
DRUMWAV_API void drumwav_import_options_free(drumwav_import_options* o);
DRUMWAV_API int drumwav_import_options_set(drumwav_import_options* o, const char* name, const char* value,
                                           drumwav_error* err);

/* drumwav-export's options: bpm (the MIDI file's tempo) and labels-format
 * (tsv or csv); the program's --midi and --labels, which name its output,
 * are the calls drumwav_export_midi and drumwav_export_labels. */
typedef struct drumwav_export_options drumwav_export_options;

DRUMWAV_API drumwav_export_options* drumwav_export_options_create(void);
DRUMWAV_API void drumwav_export_options_free(drumwav_export_options* o);
DRUMWAV_API int drumwav_export_options_set(drumwav_export_options* o, const char* name, const char* value,
                                           drumwav_error* err);

/* drumwav-check's options: its grid's bpm (beats per minute, 1 to 1000) and
 * steps-per-beat (columns a beat, 1 to 64), set by name as the program's
 * --bpm and --steps-per-beat; a value refused with the program's words:
 * "bpm wants a number of beats per minute from 1 to 1000" where
 * drumwav-check says "--bpm wants ...". */
typedef struct drumwav_check_options drumwav_check_options;

DRUMWAV_API drumwav_check_options* drumwav_check_options_create(void);
DRUMWAV_API void drumwav_check_options_free(drumwav_check_options* o);
DRUMWAV_API int drumwav_check_options_set(drumwav_check_options* o, const char* name, const char* value,
                                          drumwav_error* err);

/* ---- drumwav-check, drumwav-import, drumwav-export ------------------- */

/* Every call here returns a result, or NULL only when the call itself fails
 * (a NULL pointer, bad options, no memory: see err). file_name (may be NULL)
 * names the input in the report or the diagnostics. err receives the
 * result's status, the line where drumwav stops, and, for a failure, the
 * first line of the diagnostics. */

/* What drumwav-check finds in a script: its report for a file of that name
 * (closing summary line included, no grid) as the bytes, its findings, its
 * summary, its grid drawn with the options (NULL for the defaults: 120 bpm,
 * 4 steps a beat) and the runs of wrapped samples. Status: DRUMWAV_OK
 * nothing to report, DRUMWAV_WARNINGS warnings only, DRUMWAV_DATA_MISSING
 * drumwav would stop with an error (err's line is where). */
DRUMWAV_API drumwav_result* drumwav_check(const char* script, size_t size,
                                          const drumwav_check_options* options, const char* file_name,
                                          drumwav_error* err);

/* drumwav-import's script for a tab or Standard MIDI File held in size
 * bytes (options may be NULL for the defaults). Status: DRUMWAV_OK
 * converted (warnings allowed, in the diagnostics), DRUMWAV_IMPORT_FAILED
 * the input cannot be converted (the diagnostics say why). */
DRUMWAV_API drumwav_result* drumwav_import(const void* bytes, size_t size,
                                           const drumwav_import_options* options, const char* file_name,
                                           drumwav_error* err);

/* drumwav-export's file for the script given as size bytes, read exactly as
 * drumwav reads it: the Standard MIDI File of --midi or the labels of
 * --labels (text), byte for byte (options may be NULL for the defaults; a
 * MIDI file refuses labels-format, labels refuse bpm, as the program does).
 * Status: DRUMWAV_OK written (warnings allowed, in the diagnostics),
 * DRUMWAV_DATA_MISSING the script stops drumwav (err's line is where; no
 * bytes), DRUMWAV_EXPORT_FAILED any other export that fails. */
DRUMWAV_API drumwav_result* drumwav_export_midi(const char* script, size_t size,
                                                const drumwav_export_options* options, const char* file_name,
                                                drumwav_error* err);
DRUMWAV_API drumwav_result* drumwav_export_labels(const char* script, size_t size,
                                                  const drumwav_export_options* options,
                                                  const char* file_name, drumwav_error* err);

/* ---- drumwav-groove ------------------------------------------------- */

/* drumwav-groove's options: style, seed, bars, bpm, swing, humanize, ghosts
 * and fills, set by name from text as the program's --style, --seed, ...
 * take them, with the values drumwav-groove --help lists ("seed" "42",
 * "bpm" "90" or "80-120"); a value refused with the program's message, the
 * option spelled as name is written here ("bars: bad value '17' (1 to
 * 16)"), leaving the options as they were. */
typedef struct drumwav_groove_options drumwav_groove_options;

/* The program's defaults (rock, seed 0, ...), or NULL when there is no
 * memory. */
DRUMWAV_API drumwav_groove_options* drumwav_groove_options_create(void);
DRUMWAV_API void drumwav_groove_options_free(drumwav_groove_options* o);
DRUMWAV_API int drumwav_groove_options_set(drumwav_groove_options* o, const char* name, const char* value,
                                           drumwav_error* err);

/* drumwav-groove's script for the options (NULL for the defaults), byte for
 * byte, as the result's bytes (status DRUMWAV_OK). NULL, with
 * DRUMWAV_INVALID_ARGUMENT in err, when the bars asked for do not fit in the
 * 10-second buffer at the slowest tempo asked for. The same options give
 * the same script on every platform. */
DRUMWAV_API drumwav_result* drumwav_groove(const drumwav_groove_options* options, drumwav_error* err);

/* The styles, in the order drumwav-groove --list-styles lists them: their
 * number, and style i's name (as "style" takes it) and one-line
 * description, or NULL when i is out of range. The texts are the library's,
 * valid for as long as it is loaded. */
DRUMWAV_API size_t drumwav_groove_style_count(void);
DRUMWAV_API const char* drumwav_groove_style_name(size_t i);
DRUMWAV_API const char* drumwav_groove_style_description(size_t i);

#ifdef __cplusplus
}
#endif

#endif
