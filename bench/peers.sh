#!/usr/bin/env bash
# Side-by-side speed of the signal chain against what a user would pick instead, on one pinned core,
# in one run:
#
#   bash bench/peers.sh [ROUNDS] [-- more VantorelliBench arguments]
#
#   ROUNDS   rounds of peers and ours, alternating (default 5); the minimum of each side is kept,
#            so a busy machine slows both sides alike and the ratios hold better than the figures
#   BENCH    the benchmark binary (default build/bench/VantorelliBench; build it first)
#   FILTER   which benchmark cases to time (default every processBlock case the binary has)
#   CORE     the core to pin to (default the last one)
#
# Peers, installed from Debian when missing (with sudo when not root): ffmpeg's asoftclip tanh at 1x
# (the yardstick for ZERO) and the LSP Limiter stereo with full-band 2x and 4x oversampling, 2 lobes
# (the yardsticks for HQ and ULTRA), both fed 10 s of stereo noise at 48 kHz. LSP is timed through
# bench/lv2host.c, which feeds the file block by block and times only the plug-in's run() calls.
# Every figure is ns per stereo frame; ours come from the benchmark's time_per_frame counter.
# Prints one Markdown table per benchmark case: ratio = peer / ours, above 1 means we are faster.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
if [ "${1:-}" = "--" ]; then shift; fi
case "$rounds" in '' | *[!0-9]* | 0) echo "usage: bash bench/peers.sh [ROUNDS] [-- more VantorelliBench arguments]" >&2; exit 2 ;; esac
bench=${BENCH:-build/bench/VantorelliBench}
filter=${FILTER:-processBlock}
core=${CORE:-$(( $(nproc) - 1 ))}
[ -x "$bench" ] || { echo "no $bench: build first (bash scripts/build.sh)" >&2; exit 1; }

bash scripts/install-dependencies.sh ffmpeg lsp-plugins-lv2 liblilv-dev lv2-dev gcc pkg-config python3

work=build/bench/peers
mkdir -p "$work"
host=$work/lv2host
[ -x "$host" ] && [ "$host" -nt bench/lv2host.c ] || \
    gcc -O2 -o "$host" bench/lv2host.c $(pkg-config --cflags --libs lilv-0) -lm
signal=$work/noise10s.f32
[ -f "$signal" ] || python3 -c "
import array, random
r = random.Random(1)
array.array('f', (r.uniform(-0.5, 0.5) for _ in range(2 * 480000))).tofile(open('$signal', 'wb'))"

pinned() { taskset -c "$core" "$@"; }
lsp() { # ovs: 11 = full x2 (2 lobes), 15 = full x4 (2 lobes); +12 dB in, threshold -1 dB
    pinned "$host" -i "$signal" -r 3 -s g_in=3.98107 -s th=0.891251 -s boost=0 -s alr=0 -s ovs="$1" \
        http://lsp-plug.in/plugins/lv2/limiter_stereo | grep -o 'ns_per_frame=[0-9.]*' | cut -d= -f2
}
ffmpeg_cpu() { # user + system seconds of one pass over the signal looped ten times
    pinned ffmpeg -hide_banner -nostdin -nostats -threads 1 -filter_threads 1 -benchmark -stream_loop 9 \
        -f f32le -ar 48000 -ac 2 -i "$signal" -af "$1" -f null - 2>&1 \
        | grep -o 'utime=[0-9.]*s stime=[0-9.]*s' | tr -d 'us=time' | awk '{ print $1 + $2 }'
}
ffmpeg_tanh() { # the filter's own share: minus a pass through anull
    python3 -c "print(($(ffmpeg_cpu asoftclip=type=tanh:threshold=0.891251) - $(ffmpeg_cpu anull)) / 4800000 * 1e9)"
}
ours() {
    pinned "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.2 --benchmark_format=json "$@" 2>/dev/null
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for r in $(seq "$rounds"); do
    { echo "ffmpeg $(ffmpeg_tanh)"; echo "lsp2 $(lsp 11)"; echo "lsp4 $(lsp 15)"; } >>"$tmp/peers"
    ours "$@" >"$tmp/ours-$r.json"
    echo "round $r of $rounds done, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
done

python3 - "$tmp" "$rounds" "$core" <<'PY'
import collections, glob, json, os, re, sys
tmp, rounds, core = sys.argv[1], int(sys.argv[2]), sys.argv[3]
peers = collections.defaultdict(list)
for line in open(os.path.join(tmp, "peers")):
    key, value = line.split()
    peers[key].append(float(value))
peer = {k: min(v) for k, v in peers.items()}

# Names look like processBlock/<choice>/<mode>[/<more>] (or with "name:" before each value);
# everything but the choice and mode names the case, so added signals get tables of their own.
ours = collections.defaultdict(list)
labels = {}
context = {}
for path in sorted(glob.glob(os.path.join(tmp, "ours-*.json"))):
    report = json.load(open(path))
    context = report["context"]
    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or "time_per_frame" not in b:
            continue
        parts = b["name"].split("/")
        values = [p.split(":")[-1] for p in parts[1:]]
        if len(values) < 2 or not values[0].isdigit() or not values[1].isdigit():
            continue
        case = "/".join([parts[0]] + parts[3:])
        ours[(case, int(values[0]), int(values[1]))].append(b["time_per_frame"])
        labels.setdefault(case, re.sub(r"^(ZERO|HQ|ULTRA) mode \d+ ?", "", b.get("label", "")))
if not ours:
    sys.exit("no processBlock/<choice>/<mode> cases matched the filter")

modes = ["Hard", "Soft", "Tube", "Tape", "Diode", "FET", "Iron", "Console", "Exciter", "Crush"]
yardsticks = [("ffmpeg", peer["ffmpeg"]), ("LSP x2", peer["lsp2"]), ("LSP x4", peer["lsp4"])]
print(f"{rounds} rounds on core {core} of {context.get('num_cpus', '?')}, {context.get('date', '')}; "
      "ns per stereo frame, minimum of each side; ratio = peer / ours, above 1: VANTORELLI is faster")
for case in sorted({c for c, _, _ in ours}):
    print()
    print(f"{case}" + (f" ({labels[case]})" if labels[case] else ""))
    print()
    header = ["mode"]
    for choice, (name, ns) in zip(["ZERO", "HQ", "ULTRA"], yardsticks):
        header += [f"{choice} ns", f"ratio vs {name} ({ns:.0f} ns)"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for m, mode in enumerate(modes):
        row = [mode]
        for c, (_, ns) in enumerate(yardsticks):
            times = ours.get((case, c, m))
            row += [f"{min(times):.0f}", f"{ns / min(times):.2f}"] if times else ["", ""]
        if any(row[1:]):
            print("| " + " | ".join(row) + " |")
PY
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
