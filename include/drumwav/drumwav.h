/* drumwav as a library: render scripts into memory the caller owns, list the
 * hits a script makes heard, check a script, import drum tabs and MIDI files
 * and export a script's hits as a MIDI file or onset labels, from C or C++.
 *
 * Every call returns a status (DRUMWAV_OK or an error) and, when the caller
 * passes a drumwav_error, fills it with the status, the script line that
 * caused it and a message. The library keeps no global state, throws no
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
#define DRUMWAV_VERSION_MAJOR 1
#define DRUMWAV_VERSION_MINOR 0
#define DRUMWAV_VERSION_PATCH 0
#define DRUMWAV_VERSION_STRING "1.0.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if. */
#define DRUMWAV_VERSION_NUMBER \
  (DRUMWAV_VERSION_MAJOR * 10000 + DRUMWAV_VERSION_MINOR * 100 + DRUMWAV_VERSION_PATCH)

/* The version of the library actually loaded, as DRUMWAV_VERSION_NUMBER
 * gives it, and as text ("1.0.0"). */
DRUMWAV_API int drumwav_version(void);
DRUMWAV_API const char* drumwav_version_string(void);

#define DRUMWAV_SAMPLE_RATE 44100
/* Ten seconds: the most samples a render holds. */
#define DRUMWAV_MAX_SAMPLES 441000
/* Bytes of the WAV file's header in front of the samples. */
#define DRUMWAV_WAV_HEADER_SIZE 44

typedef enum drumwav_status {
  DRUMWAV_OK = 0,
  /* A script line holds no space: drumwav stops with "error : data missing"
   * and writes no file. The error's line is that line. */
  DRUMWAV_DATA_MISSING = 1,
  /* The caller's buffer is too small; the count it needs was stored. */
  DRUMWAV_BUFFER_TOO_SMALL = 2,
  /* A null pointer where one is not allowed, memory too small or misaligned,
   * an option out of range. */
  DRUMWAV_INVALID_ARGUMENT = 3,
  DRUMWAV_NO_MEMORY = 4,
  /* drumwav-import cannot convert the input (its diagnostics say why). */
  DRUMWAV_IMPORT_FAILED = 5,
  /* A thread could not be started, or an unexpected failure inside. */
  DRUMWAV_INTERNAL_ERROR = 6,
  /* drumwav-export cannot write the script's hits (its diagnostics say
   * why); a script that stops drumwav is DRUMWAV_DATA_MISSING instead. */
  DRUMWAV_EXPORT_FAILED = 7
} drumwav_status;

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
 * start state every time; the object only saves its memory and tables. */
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

/* Renders count scripts on threads threads (0: one per processor), each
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
 * one per processor) and hands each result to done. Returns DRUMWAV_OK, or an
 * error when the batch could not run at all (then done was not called). */
DRUMWAV_API int drumwav_render_each(const char* const* scripts, const size_t* sizes, size_t count,
                                    unsigned threads, drumwav_each_fn done, void* user, drumwav_error* err);

/* ---- Heard hits ------------------------------------------------------ */

typedef struct drumwav_hit {
  int32_t voice;  /* a drumwav_voice */
  int32_t start;  /* first sample: trunc(44.1 x start ms) */
  int32_t length; /* samples: trunc(44.1 x duration ms), positive */
  float amplitude;
  int64_t line; /* the script line */
} drumwav_hit;

/* The hits the script makes heard, in script order, by the rule
 * drumwav-check counts with (after the last len, starting before the file's
 * end, at least one value inside the file not 0): what an export of the
 * script holds. count receives their number; out, of capacity hits,
 * receives them (DRUMWAV_BUFFER_TOO_SMALL when it is too small: call again
 * with count hits). sample_count (may be NULL) receives the file's samples. */
DRUMWAV_API int drumwav_hits(const char* script, size_t size, drumwav_hit* out, size_t capacity,
                             size_t* count, size_t* sample_count, drumwav_error* err);

/* ---- drumwav-check --------------------------------------------------- */

typedef struct drumwav_check_result drumwav_check_result;

typedef enum drumwav_level { DRUMWAV_WARNING = 0, DRUMWAV_ERROR = 1 } drumwav_level;

typedef struct drumwav_finding {
  int64_t line;        /* 0 for the whole script */
  int level;           /* a drumwav_level */
  const char* message; /* owned by the result */
} drumwav_finding;

/* What drumwav-check finds in a script, or NULL (see err). Free with
 * drumwav_check_free. */
DRUMWAV_API drumwav_check_result* drumwav_check(const char* script, size_t size, drumwav_error* err);
DRUMWAV_API void drumwav_check_free(drumwav_check_result* c);
DRUMWAV_API size_t drumwav_check_count(const drumwav_check_result* c);
/* Finding i (0 .. count-1), or one with a NULL message when i is out of range. */
DRUMWAV_API drumwav_finding drumwav_check_finding(const drumwav_check_result* c, size_t i);
/* drumwav-check's exit status: 0 nothing to report, 1 warnings, 2 drumwav
 * would stop with an error. */
DRUMWAV_API int drumwav_check_status(const drumwav_check_result* c);
/* The report as drumwav-check prints it for a file of that name, closing
 * summary line included; owned by the result, valid until it is freed or the
 * next call of this function on it. */
DRUMWAV_API const char* drumwav_check_report(drumwav_check_result* c, const char* file_name);

/* ---- drumwav-import -------------------------------------------------- */

typedef enum drumwav_import_format {
  DRUMWAV_DETECT = 0,
  DRUMWAV_TAB = 1,
  DRUMWAV_MIDI = 2
} drumwav_import_format;

/* drumwav-import's options. Fill with drumwav_import_options_init first,
 * which sets every field to the program's default and size to the size this
 * header knows. */
typedef struct drumwav_import_options {
  size_t size;     /* sizeof(drumwav_import_options) */
  int format;      /* a drumwav_import_format */
  double bpm;      /* tab tempo; 0: the tab's own, else 120 */
  int meter_beats; /* a tab bar holds meter_beats notes of 1/meter_unit */
  int meter_unit;
  int channel; /* MIDI channel 1 to 16, 0 for all */
  /* each voice's duration in ms, by drumwav_voice; 0 keeps the default */
  double length_ms[DRUMWAV_VOICE_COUNT];
  double gain;     /* every amplitude is multiplied by it */
  int gain_fit;    /* non-zero: lower the gain until nothing wraps */
  double start_ms; /* start of the 10-second window */
  double len_ms;   /* negative: the script's own len */
  /* map_count entries "LABEL=VOICE" (a tab's row label) or "NOTE=VOICE" (a
   * MIDI note number), VOICE a command name such as s_sd; a later entry for
   * the same label or note holds. May be NULL with map_count 0. */
  const char* const* map;
  size_t map_count;
  /* A tab's swing in percent, 50 (straight) to 75, or 0 for the tab's own
   * "Swing:" line; swing_unit 16 swings sixteenths, 8 eighths. */
  double swing;
  int swing_unit;
  /* Non-zero: meter_beats and meter_unit win over the tab's own "Time:" line,
   * as the program's --meter does. */
  int meter_fixed;
} drumwav_import_options;

DRUMWAV_API void drumwav_import_options_init(drumwav_import_options* o);

typedef struct drumwav_import_result drumwav_import_result;

/* Converts a tab or Standard MIDI File held in size bytes; file_name (may be
 * NULL) names it in the diagnostics. Returns NULL only when the call itself
 * fails (no memory, bad options: see err); a conversion that fails gives a
 * result whose status is not 0 and whose diagnostics say why. options may be
 * NULL for the defaults. */
DRUMWAV_API drumwav_import_result* drumwav_import(const void* bytes, size_t size,
                                                  const drumwav_import_options* options,
                                                  const char* file_name, drumwav_error* err);
DRUMWAV_API void drumwav_import_free(drumwav_import_result* m);
/* drumwav-import's exit status: 0 converted, 2 cannot be converted, 3
 * unreadable. */
DRUMWAV_API int drumwav_import_status(const drumwav_import_result* m);
/* The script (empty unless the status is 0) and the diagnostics, one message a
 * line, as the program writes them to standard error; size may be NULL. */
DRUMWAV_API const char* drumwav_import_script(const drumwav_import_result* m, size_t* size);
DRUMWAV_API const char* drumwav_import_diagnostics(const drumwav_import_result* m, size_t* size);

/* ---- drumwav-export -------------------------------------------------- */

/* drumwav-export's MIDI options. Fill with drumwav_export_options_init
 * first, which sets every field to the program's default and size to the
 * size this header knows. */
typedef struct drumwav_export_options {
  size_t size; /* sizeof(drumwav_export_options) */
  /* the file's tempo in quarter notes per minute, 4 to 10000, taken to the
   * thousandth as --bpm takes it; 0: 120 */
  double bpm;
} drumwav_export_options;

DRUMWAV_API void drumwav_export_options_init(drumwav_export_options* o);

/* The labels' forms, as --labels-format names them. */
typedef enum drumwav_label_format {
  DRUMWAV_LABELS_TSV = 0, /* SECONDS<TAB>CLASS lines */
  DRUMWAV_LABELS_CSV = 1  /* a header, then onset_sample,onset_seconds,voice,... */
} drumwav_label_format;

typedef struct drumwav_export_result drumwav_export_result;

/* drumwav-export's output for the script given as size bytes, read exactly
 * as drumwav reads it: the Standard MIDI File of --midi (options may be NULL
 * for the defaults) or the labels of --labels in a drumwav_label_format.
 * file_name (may be NULL) names the script in the diagnostics. Returns NULL
 * only when the call itself fails (no memory, bad options: see err). A
 * script that stops drumwav gives a result of status 2 and no bytes, and err
 * gets DRUMWAV_DATA_MISSING with the line; any other export that fails gives
 * DRUMWAV_EXPORT_FAILED and the first diagnostic line. */
DRUMWAV_API drumwav_export_result* drumwav_export_midi(const char* script, size_t size,
                                                       const drumwav_export_options* options,
                                                       const char* file_name, drumwav_error* err);
DRUMWAV_API drumwav_export_result* drumwav_export_labels(const char* script, size_t size, int format,
                                                         const char* file_name, drumwav_error* err);
DRUMWAV_API void drumwav_export_free(drumwav_export_result* x);
/* drumwav-export's exit status: 0 written (warnings allowed), 2 the script
 * stops drumwav or its hits cannot be exported. */
DRUMWAV_API int drumwav_export_status(const drumwav_export_result* x);
/* The file's bytes (none unless the status is 0; the labels are text, also
 * terminated) and the diagnostics, one message a line, as the program writes
 * them to standard error; size may be NULL. Owned by the result. */
DRUMWAV_API const void* drumwav_export_bytes(const drumwav_export_result* x, size_t* size);
DRUMWAV_API const char* drumwav_export_diagnostics(const drumwav_export_result* x, size_t* size);

#ifdef __cplusplus
}
#endif

#endif
