/* lv2host.c - minimal offline LV2 host for timing peer plug-ins side by side with ours (bench/peers.sh).
 *
 * Unlike lv2bench (which runs every plug-in on a zero-filled buffer with
 * default controls), this feeds a real signal, sets controls by symbol and
 * times only the run() calls with the thread CPU clock.
 *
 *   lv2host -l URI                      list ports
 *   lv2host -i in.f32 [-o out.f32] [-s sym=val]... [-g pregain_dB]
 *           [-b block] [-r reps] [-n name] [--no-ftz] URI
 *
 * in/out: raw interleaved float32 stereo, 48 kHz.  A mono plug-in (1 in /
 * 1 out) is run as two instances (L and R) so every figure is per stereo frame.
 * Each repetition uses a fresh instance (instantiate/activate untimed).
 * Prints one line:  RESULT name=.. frames=.. reps=.. cpu_med_s=.. ... rtf=.. ns_per_frame=..
 */
#define _GNU_SOURCE
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xmmintrin.h>

/* Used as the rate for instantiation and the sampleRate option, and to turn frame counts into
   seconds of audio. */
#define FS 48000.0
/* Once MAXSET -s options are stored, a further -s fails its own test and is reported as an unknown
   option. */
#define MAXSET 64
/* Byte size of each atom sequence buffer, also offered as the sequenceSize option and as the
   output capacity before every run. */
#define ATOM_CAP 65536

/* ---------- URID map ---------- */
static char **uris = NULL;
static size_t n_uris = 0;
/* URIDs are the table index plus one, so 0 is never handed out. The search is linear, a known URI
   returns its old id, and a new one is stored as a strdup copy. */
static LV2_URID map_uri(LV2_URID_Map_Handle h, const char *uri) {
  (void)h;
  for (size_t i = 0; i < n_uris; ++i)
    if (!strcmp(uris[i], uri)) return (LV2_URID)(i + 1);
  uris = realloc(uris, (n_uris + 1) * sizeof(char *));
  uris[n_uris++] = strdup(uri);
  return (LV2_URID)n_uris;
}
static const char *unmap_uri(LV2_URID_Unmap_Handle h, LV2_URID u) {
  (void)h;
  /* Ids outside 1..n_uris, including 0, give NULL. */
  return (u >= 1 && u <= n_uris) ? uris[u - 1] : NULL;
}
static int log_vprintf(LV2_Log_Handle h, LV2_URID t, const char *fmt, va_list ap) {
  (void)h; (void)t;
  /* Plug-in log messages go to stderr; the message type is ignored. */
  return vfprintf(stderr, fmt, ap);
}
static int log_printf(LV2_Log_Handle h, LV2_URID t, const char *fmt, ...) {
  va_list ap; va_start(ap, fmt);
  int r = log_vprintf(h, t, fmt, ap);
  va_end(ap);
  return r;
}

static double now(clockid_t c) {
  struct timespec ts;
  clock_gettime(c, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}
/* Ascending comparator for qsort; it returns -1, 0 or 1 and never subtracts the two doubles. */
static int cmpd(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  const char *in_path = NULL, *out_path = NULL, *name = NULL, *uri_str = NULL;
  /* Parallel arrays that hold the symbol and value of each -s option. */
  const char *set_sym[MAXSET]; float set_val[MAXSET]; int n_set = 0;
  int block = 512, reps = 5, list = 0, ftz = 1;
  double pregain_db = 0.0;
  /* An option that takes a value consumes the next argument only if one exists; otherwise it falls
     through to "unknown option". Any argument not starting with '-' is the URI, and the last one
     given wins. */
  for (int a = 1; a < argc; ++a) {
    if (!strcmp(argv[a], "-l")) list = 1;
    else if (!strcmp(argv[a], "-i") && a + 1 < argc) in_path = argv[++a];
    else if (!strcmp(argv[a], "-o") && a + 1 < argc) out_path = argv[++a];
    else if (!strcmp(argv[a], "-n") && a + 1 < argc) name = argv[++a];
    else if (!strcmp(argv[a], "-b") && a + 1 < argc) block = atoi(argv[++a]);
    else if (!strcmp(argv[a], "-r") && a + 1 < argc) reps = atoi(argv[++a]);
    else if (!strcmp(argv[a], "-g") && a + 1 < argc) pregain_db = atof(argv[++a]);
    else if (!strcmp(argv[a], "--no-ftz")) ftz = 0;
    else if (!strcmp(argv[a], "-s") && a + 1 < argc && n_set < MAXSET) {
      /* The copy lets '=' be overwritten with a terminator, so "drive=0.5" yields the symbol
         "drive" and the value 0.5. */
      char *s = strdup(argv[++a]), *eq = strchr(s, '=');
      if (!eq) { fprintf(stderr, "bad -s %s\n", s); return 1; }
      *eq = 0; set_sym[n_set] = s; set_val[n_set++] = (float)atof(eq + 1);
    } else if (argv[a][0] != '-') uri_str = argv[a];
    else { fprintf(stderr, "unknown option %s\n", argv[a]); return 1; }
  }
  /* A URI is always required; an input file is required unless ports are only being listed. */
  if (!uri_str || (!list && !in_path)) {
    fprintf(stderr, "usage: lv2host -l URI | lv2host -i in.f32 [-o out.f32] [-s sym=val].. [-g dB] [-b block] [-r reps] [-n name] URI\n");
    return 1;
  }
  if (!name) name = uri_str;
  if (ftz) _mm_setcsr(_mm_getcsr() | 0x8040); /* FTZ|DAZ like a DAW audio thread */

  LilvWorld *world = lilv_world_new();
  lilv_world_load_all(world);
  LilvNode *uri = lilv_new_uri(world, uri_str);
  const LilvPlugin *p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  /* lilv_world_load_all reads every installed bundle, so the URI is looked up among all plug-ins
     found. */
  if (!p) { fprintf(stderr, "plugin %s not found\n", uri_str); return 1; }
  LilvNode *c_audio = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode *c_cv = lilv_new_uri(world, LV2_CORE__CVPort);
  LilvNode *c_ctrl = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode *c_in = lilv_new_uri(world, LV2_CORE__InputPort);
  LilvNode *c_out = lilv_new_uri(world, LV2_CORE__OutputPort);
  LilvNode *c_atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
  LilvNode *c_latency = lilv_new_uri(world, LV2_CORE__reportsLatency);

  const uint32_t np = lilv_plugin_get_num_ports(p);
  float *mins = calloc(np, 4), *maxs = calloc(np, 4), *defs = calloc(np, 4);
  /* Entries a port does not define are left NaN, which the control setup below falls back from. */
  lilv_plugin_get_port_ranges_float(p, mins, maxs, defs);

  int n_ain = 0, n_aout = 0;
  for (uint32_t i = 0; i < np; ++i) {
    const LilvPort *port = lilv_plugin_get_port_by_index(p, i);
    if (lilv_port_is_a(p, port, c_audio)) {
      /* An audio port that is not an input is counted as an output. */
      if (lilv_port_is_a(p, port, c_in)) n_ain++; else n_aout++;
    }
  }
  /* Listing ends the program before any input file is read. */
  if (list) {
    printf("%s: %u ports, %d audio in, %d audio out\n", uri_str, np, n_ain, n_aout);
    for (uint32_t i = 0; i < np; ++i) {
      const LilvPort *port = lilv_plugin_get_port_by_index(p, i);
      const char *sym = lilv_node_as_string(lilv_port_get_symbol(p, port));
      const char *kind = lilv_port_is_a(p, port, c_audio) ? "audio" : lilv_port_is_a(p, port, c_ctrl) ? "control"
                        : lilv_port_is_a(p, port, c_atom) ? "atom" : lilv_port_is_a(p, port, c_cv) ? "cv" : "?";
      printf("%3u %-7s %-3s %-20s min=%g max=%g def=%g\n", i, kind, lilv_port_is_a(p, port, c_in) ? "in" : "out",
             sym, mins[i], maxs[i], defs[i]);
    }
    return 0;
  }
  /* Only a plug-in with exactly one audio input and one audio output counts as mono; any other
     layout runs as a single instance. */
  const int mono = (n_ain == 1 && n_aout == 1);
  const int n_inst = mono ? 2 : 1;

  /* ---- input ---- */
  FILE *f = fopen(in_path, "rb");
  if (!f) { perror(in_path); return 1; }
  fseek(f, 0, SEEK_END); long bytes = ftell(f); fseek(f, 0, SEEK_SET);
  /* Eight bytes per interleaved stereo float frame; a trailing partial frame is ignored. One
     second at 48 kHz is 384000 bytes, giving 48000 frames. */
  const long frames = bytes / 8;
  float *inter = malloc(bytes);
  if (fread(inter, 1, bytes, f) != (size_t)bytes) { perror("read"); return 1; }
  fclose(f);
  /* Decibels to linear gain: -6 dB gives about 0.501, and 0 dB gives 1. */
  const double pg = pow(10.0, pregain_db / 20.0);
  /* The byte count is rounded up to a multiple of 64, as aligned_alloc needs, plus 1024 spare
     bytes. 48000 frames is 192000 bytes, already a multiple, so 193024 bytes are allocated. */
  float *inL = aligned_alloc(64, ((frames * 4 + 63) / 64) * 64 + 64 * 16);
  float *inR = aligned_alloc(64, ((frames * 4 + 63) / 64) * 64 + 64 * 16);
  float *outL = aligned_alloc(64, ((frames * 4 + 63) / 64) * 64 + 64 * 16);
  float *outR = aligned_alloc(64, ((frames * 4 + 63) / 64) * 64 + 64 * 16);
  for (long i = 0; i < frames; ++i) { inL[i] = inter[2 * i] * pg; inR[i] = inter[2 * i + 1] * pg; }
  memset(outL, 0, frames * 4); memset(outR, 0, frames * 4); /* pre-fault: no page faults inside the timed loop */
  /* Block-sized placeholders for audio and CV ports: inputs read the zeroed buffer, and outputs
     write into scratch. */
  float *zero = calloc(block, 4), *scratch = calloc(block, 4);

  /* ---- features ---- */
  LV2_URID_Map map = {NULL, map_uri};
  LV2_URID_Unmap unmap = {NULL, unmap_uri};
  LV2_Log_Log logf = {NULL, log_printf, log_vprintf};
  /* Declares blocks of 1 to block frames, with block as the nominal length. */
  int32_t minb = 1, maxb = block, nomb = block, seqsz = ATOM_CAP;
  float srate = (float)FS;
  LV2_URID t_int = map_uri(NULL, LV2_ATOM__Int), t_float = map_uri(NULL, LV2_ATOM__Float);
  LV2_Options_Option opts[] = {
      {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), t_int, &minb},
      {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), t_int, &maxb},
      {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), t_int, &nomb},
      {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), t_int, &seqsz},
      {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_PARAMETERS__sampleRate), sizeof(float), t_float, &srate},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL}};
  LV2_Feature f_map = {LV2_URID__map, &map}, f_unmap = {LV2_URID__unmap, &unmap}, f_log = {LV2_LOG__log, &logf},
              f_opts = {LV2_OPTIONS__options, opts}, f_bbl = {LV2_BUF_SIZE__boundedBlockLength, NULL},
              f_fbl = {LV2_BUF_SIZE__fixedBlockLength, NULL}, f_p2 = {LV2_BUF_SIZE__powerOf2BlockLength, NULL};
  const LV2_Feature *features[] = {&f_map, &f_unmap, &f_log, &f_opts, &f_bbl, &f_fbl, &f_p2, NULL};
  /* Lists every URI a plug-in may require. Two entries are accepted by name only and have no
     feature data in the features array. */
  const char *provided[] = {LV2_URID__map, LV2_URID__unmap, LV2_LOG__log, LV2_OPTIONS__options,
                            LV2_BUF_SIZE__boundedBlockLength, LV2_BUF_SIZE__fixedBlockLength,
                            LV2_BUF_SIZE__powerOf2BlockLength, "http://lv2plug.in/ns/lv2core#hardRTCapable",
                            "http://lv2plug.in/ns/lv2core#inPlaceBroken", NULL};
  LilvNodes *req = lilv_plugin_get_required_features(p);
  /* Any required feature missing from the list stops the program with status 2, before anything is
     instantiated. */
  LILV_FOREACH(nodes, it, req) {
    const char *fu = lilv_node_as_uri(lilv_nodes_get(req, it));
    int ok = 0;
    for (int k = 0; provided[k]; ++k) if (!strcmp(provided[k], fu)) ok = 1;
    if (!ok) { fprintf(stderr, "required feature %s not provided\n", fu); return 2; }
  }

  /* control values */
  float *ctrl = malloc(np * 4);
  for (uint32_t i = 0; i < np; ++i) {
    ctrl[i] = defs[i];
    /* If a port has no default, its minimum is used, then its maximum, then 0. */
    if (isnan(ctrl[i])) ctrl[i] = !isnan(mins[i]) ? mins[i] : !isnan(maxs[i]) ? maxs[i] : 0.f;
  }
  /* Overrides are applied in argument order, so the last -s for a symbol wins. An unknown symbol
     exits with status 1. */
  for (int k = 0; k < n_set; ++k) {
    LilvNode *sym = lilv_new_string(world, set_sym[k]);
    const LilvPort *port = lilv_plugin_get_port_by_symbol(p, sym);
    if (!port) { fprintf(stderr, "no port with symbol %s\n", set_sym[k]); return 1; }
    ctrl[lilv_port_get_index(p, port)] = set_val[k];
    lilv_node_free(sym);
  }
  int lat_port = -1;
  /* If several output control ports report latency, the last one found is used. */
  for (uint32_t i = 0; i < np; ++i) {
    const LilvPort *port = lilv_plugin_get_port_by_index(p, i);
    if (lilv_port_is_a(p, port, c_out) && lilv_port_is_a(p, port, c_ctrl) && lilv_port_has_property(p, port, c_latency))
      lat_port = (int)i;
  }

  LV2_URID t_seq = map_uri(NULL, LV2_ATOM__Sequence), t_chunk = map_uri(NULL, LV2_ATOM__Chunk);
  double *tcpu = calloc(reps, 8), *pcpu = calloc(reps, 8), *wall = calloc(reps, 8);
  float latency = 0.f;
  /* Each repetition instantiates and activates fresh instances, so no state carries over between
     timings. */
  for (int r = 0; r < reps; ++r) {
    LilvInstance *inst[2] = {NULL, NULL};
    float *ctl[2]; LV2_Atom_Sequence *seq_in[2], *seq_out[2];
    uint32_t ain_idx[2][8], aout_idx[2][8];
    int nai = 0, nao = 0;
    for (int k = 0; k < n_inst; ++k) {
      inst[k] = lilv_plugin_instantiate(p, FS, features);
      if (!inst[k]) { fprintf(stderr, "instantiate failed\n"); return 1; }
      /* Each instance gets its own copy of the control values, so output controls of the two mono
         instances stay apart. */
      ctl[k] = malloc(np * 4); memcpy(ctl[k], ctrl, np * 4);
      seq_in[k] = aligned_alloc(64, ATOM_CAP + 64); seq_out[k] = aligned_alloc(64, ATOM_CAP + 64);
      /* The input sequence holds only its body header, which makes it empty. */
      seq_in[k]->atom.size = sizeof(LV2_Atom_Sequence_Body); seq_in[k]->atom.type = t_seq;
      seq_in[k]->body.unit = 0; seq_in[k]->body.pad = 0;
      nai = nao = 0;
      for (uint32_t i = 0; i < np; ++i) {
        const LilvPort *port = lilv_plugin_get_port_by_index(p, i);
        int is_in = lilv_port_is_a(p, port, c_in);
        if (lilv_port_is_a(p, port, c_ctrl)) lilv_instance_connect_port(inst[k], i, &ctl[k][i]);
        else if (lilv_port_is_a(p, port, c_audio)) {
          if (is_in) ain_idx[k][nai++] = i; else aout_idx[k][nao++] = i;
          /* Audio ports point at the placeholders until activation; the file buffers are connected
             block by block in the timed loop. */
          lilv_instance_connect_port(inst[k], i, is_in ? zero : scratch);
        } else if (lilv_port_is_a(p, port, c_cv)) lilv_instance_connect_port(inst[k], i, is_in ? zero : scratch);
        else if (lilv_port_is_a(p, port, c_atom)) lilv_instance_connect_port(inst[k], i, is_in ? (void *)seq_in[k] : (void *)seq_out[k]);
        else lilv_instance_connect_port(inst[k], i, NULL);
      }
      lilv_instance_activate(inst[k]);
    }
    /* map file channels to plug-in ports: stereo -> ports 0,1; mono -> instance k gets channel k */
    float *chan_in[2] = {inL, inR}, *chan_out[2] = {outL, outR};
    /* Thread CPU is the main figure, and process CPU and wall time are kept alongside it. */
    double t0 = now(CLOCK_THREAD_CPUTIME_ID), p0 = now(CLOCK_PROCESS_CPUTIME_ID), w0 = now(CLOCK_MONOTONIC);
    for (long pos = 0; pos < frames; pos += block) {
      /* The last block may be short: 48000 frames in blocks of 512 give 93 full blocks and a final
         one of 384. */
      uint32_t n = (uint32_t)((frames - pos) < block ? (frames - pos) : block);
      for (int k = 0; k < n_inst; ++k) {
        /* Ports are reconnected at the current offset. Stereo maps channel c to port c, and mono
           gives instance k channel k; audio ports past the first two stay on the placeholders. */
        for (int c = 0; c < nai && c < 2; ++c) lilv_instance_connect_port(inst[k], ain_idx[k][c], chan_in[mono ? k : c] + pos);
        for (int c = 0; c < nao && c < 2; ++c) lilv_instance_connect_port(inst[k], aout_idx[k][c], chan_out[mono ? k : c] + pos);
        /* The sequences are reset before every run: the input is made empty again, and the output
           gets its full capacity for the plug-in to write into. */
        seq_in[k]->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq_out[k]->atom.size = ATOM_CAP; seq_out[k]->atom.type = t_chunk;
        lilv_instance_run(inst[k], n);
      }
    }
    tcpu[r] = now(CLOCK_THREAD_CPUTIME_ID) - t0; pcpu[r] = now(CLOCK_PROCESS_CPUTIME_ID) - p0; wall[r] = now(CLOCK_MONOTONIC) - w0;
    /* Latency is read from the first instance, as it stands after the last run of this repetition. */
    if (lat_port >= 0) latency = ctl[0][lat_port];
    for (int k = 0; k < n_inst; ++k) {
      lilv_instance_deactivate(inst[k]); lilv_instance_free(inst[k]);
      free(ctl[k]); free(seq_in[k]); free(seq_out[k]);
    }
  }
  if (out_path) {
    FILE *o = fopen(out_path, "wb");
    /* Every repetition overwrites outL and outR, so the file holds the output of the last one;
       inter is reused for re-interleaving. */
    for (long i = 0; i < frames; ++i) { inter[2 * i] = outL[i]; inter[2 * i + 1] = outR[i]; }
    fwrite(inter, 8, frames, o); fclose(o);
  }
  double peak = 0;
  for (long i = 0; i < frames; ++i) { if (fabs(outL[i]) > peak) peak = fabs(outL[i]); if (fabs(outR[i]) > peak) peak = fabs(outR[i]); }
  double tmin = tcpu[0];
  for (int r = 0; r < reps; ++r) if (tcpu[r] < tmin) tmin = tcpu[r];
  /* With 5 repetitions the median is index 2; with an even count, reps / 2 picks the upper of the
     two middle values. */
  qsort(tcpu, reps, 8, cmpd); qsort(pcpu, reps, 8, cmpd); qsort(wall, reps, 8, cmpd);
  double med = tcpu[reps / 2], audio_s = frames / FS;
  /* rtf is seconds of audio per second of median thread CPU. The 1e-30 keeps log10 finite, so
     silent output prints -600 dBFS. */
  printf("RESULT name=%s kind=lv2 frames=%ld reps=%d instances=%d cpu_med_s=%.6f cpu_min_s=%.6f proc_cpu_med_s=%.6f wall_med_s=%.6f "
         "rtf=%.1f ns_per_frame=%.2f latency=%g out_peak_dbfs=%.2f\n",
         name, frames, reps, n_inst, med, tmin, pcpu[reps / 2], wall[reps / 2], audio_s / med, med / frames * 1e9, latency,
         20 * log10(peak + 1e-30));
  return 0;
}
