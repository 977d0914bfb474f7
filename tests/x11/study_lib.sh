# A whole short study played with real keys, under X (x11_study) and under
# Wayland (wayland_study). Source it after lib.sh (X) or ../wayland/lib.sh;
# the test defines study_press KEY, which sends one key and prints the
# moment it was sent (CLOCK_MONOTONIC ns) and, when the sender stamped the
# press itself, that stamp in ms.
#
#   study_write_protocol [WINDOW]  the protocol file in $HVX_WORK, with a
#                                  fixed window size when WINDOW is
#                                  "window", full screen otherwise
#   study_start                    starts huevex --study with it
#   study_play                     plays the session to its end page, one
#                                  key a trial, a screenshot of the
#                                  instructions, of a trial and of the end
#   study_check SOURCE REASONS MIN the files against what was sent, the
#                                  summary against the CSV
#   study_close                    Esc closes the end page; the program
#                                  ends with 0
#   study_kill_mid_block           a second session killed in its first
#                                  test block, after three trials: they are
#                                  kept, and it reads back as incomplete

STUDY_NAME="色と言葉の一致判断テスト"
STUDY_TRIALS=10 # 2 practice trials, then two test blocks of 4

study_write_protocol()
{
    local window=""
    [ "${1:-}" = window ] && window='"window": {"width": 800, "height": 600},'
    cat >"$HVX_WORK/protocol.json" <<EOF
{
  "name": "$STUDY_NAME",
  "instructions": "文字の意味と色が同じなら Enter キーを、違うならスペースキーを押してください。\\n準備ができたら Enter キーを押してください。",
  $window
  "seed": 20260301,
  "timing": {"fixationMs": 300, "deadlineMs": 5000, "feedbackMs": 300, "pauseMs": 300},
  "blocks": [
    {"kind": "practice", "name": "練習", "trials": 2, "passMark": 0, "maxRounds": 1},
    {"kind": "test", "name": "本番 1", "trials": 4},
    {"kind": "test", "name": "本番 2", "trials": 4}
  ]
}
EOF
    [ "$(type -t wl_give)" = function ] && wl_give "$HVX_WORK/protocol.json"
    return 0
}

study_start()
{
    HVX_GAME_ARGS=(--study "$HVX_WORK/protocol.json" --participant P-01)
    hvx_start_game
}

study_folder() { echo "$HVX_WORK/home/Documents/huevex-studies/$STUDY_NAME"; }

# study_page N KEY: leaves the window's Nth page with KEY once it is shown.
study_page()
{
    hvx_wait_trace page "$1"
    study_press "$2" >/dev/null
}

study_play()
{
    local trial key sent
    : >"$HVX_WORK/sent.txt"
    hvx_wait_trace page 1
    hvx_screenshot study-instructions
    study_page 1 Return # the instructions
    study_page 2 Return # the practice block's page
    for trial in $(seq 0 $((STUDY_TRIALS - 1))); do
        hvx_wait_trace onset $((trial + 1))
        # Enter and Space in turn: right or wrong does not matter here.
        key=Return
        [ $((trial % 2)) -eq 1 ] && key=space
        [ "$trial" -eq 2 ] && hvx_screenshot study-trial
        sent=$(study_press "$key")
        echo "$trial $sent" >>"$HVX_WORK/sent.txt"
        hvx_wait_trace response $((trial + 1))
        # The pages after the practice round and between the blocks.
        case "$trial" in
            1) study_page 3 Return; study_page 4 Return ;;
            5) study_page 5 space; study_page 6 Return ;;
        esac
    done
    hvx_wait_trace end 1
    hvx_screenshot study-end
}

# study_check SOURCE REASONS MIN: the session's files hold every trial,
# complete, each onset from the display's SOURCE (at least MIN of them), or
# from the frame's hand-over with one of REASONS (frame_probe_lib.sh) as the
# note; each reaction time is the key's stamp minus the onset as the trace
# gave it: no earlier than the key was sent, and equal to the sender's own
# stamp when it stamped the key. A key may be timed when it was handled
# instead only where the program refuses its stamp (handled more than a
# second after it), and at least one key is timed by its stamp.
study_check()
{
    local source=$1 reasons=$2 min=$3 folder
    folder=$(study_folder)
    [ -f "$folder/csv/sub-P01_ses-1.csv" ] || hvx_fail "the session's CSV was not written in $folder"
    "$PROBE_PYTHON" - "$source" "$folder" "$HVX_TRACE" "$HVX_WORK/sent.txt" "$STUDY_TRIALS" "$reasons" "$min" <<'PY' \
        || hvx_fail "see above"
import csv, json, re, sys
source, folder, trace, sent_file, trials, reasons, minimum = sys.argv[1:8]
trials, minimum = int(trials), int(minimum)
def fail(why):
    print(why)
    sys.exit(1)
record = json.load(open(f"{folder}/sessions/sub-P01_ses-1.json", encoding="utf-8"))
if record.get("status") != "complete":
    fail(f"the session's record says {record.get('status')}, expected complete")
rows = list(csv.DictReader(open(f"{folder}/csv/sub-P01_ses-1.csv", encoding="utf-8", newline="")))
if len(rows) != trials:
    fail(f"the CSV holds {len(rows)} trials, expected {trials}")
onsets, responses = {}, {}
for line in open(trace):
    f = line.split()
    if f[0] == "onset":
        onsets[int(f[2])] = (int(f[3]), f[4])
    elif f[0] == "response":
        responses[int(f[2])] = float(f[3])
sent = {}
for line in open(sent_file):
    f = line.split()
    sent[int(f[0])] = (int(f[1]), int(f[2]) if len(f) > 2 else None)
names = {"x-present": "x11_present", "wayland-presentation": "wp_presentation", "handed-over": "handover"}
refused_note = "key: timed when handled, its own time stamp is not on the monotonic clock"
stamped = 0
for i, row in enumerate(rows):
    if int(row["trialIndex"]) != i:
        fail(f"row {i} has trialIndex {row['trialIndex']}")
    onset_us, traced_source = onsets[i]
    if traced_source not in (source, "handed-over"):
        fail(f"trial {i}: onset from {traced_source}, expected {source} or its hand-over")
    if row["onsetSource"] != names[traced_source]:
        fail(f"trial {i}: the CSV says {row['onsetSource']}, the trace {traced_source}")
    notes = row["notes"].split("; ") if row["notes"] else []
    if traced_source == "handed-over":
        why = [n[len("onset: "):] for n in notes if n.startswith("onset: ")]
        if not why or not re.match(f"({reasons})", why[0]):
            fail(f"trial {i}: the onset fell back to the hand-over without the display's part as the reason: {row['notes']}")
    if "keyboard focus" in row["notes"]:
        fail(f"trial {i}: the window says it lost the focus: {row['notes']}")
    if row["rt"] == "" or row["key"] == "":
        fail(f"trial {i}: no key or reaction time in the CSV: {row}")
    rt = float(row["rt"])
    if abs(rt - responses[i]) > 0.0015:
        fail(f"trial {i}: the CSV's rt {rt} is not the one the window measured ({responses[i]})")
    sent_ns, stamp_ms = sent[i]
    # The key was sent after the onset was traced; its stamp is no earlier
    # than its sending (to the millisecond).
    sent_rt = (sent_ns - onset_us * 1000) / 1e6
    if rt < sent_rt - 1.001:
        fail(f"trial {i}: rt {rt} ms, but the key was sent {sent_rt:.3f} ms after the onset")
    if refused_note in notes:
        # Timed when handled: the program refuses a stamp more than a second
        # (1001 whole ms) before its handling, and the stamp is no earlier
        # than the sending (the sender's own stamp where it gave one).
        handled_ms = onset_us / 1000 + rt
        stamp = stamp_ms if stamp_ms is not None else sent_ns / 1e6
        if handled_ms - stamp < 1001 - 0.01:
            fail(f"trial {i}: the key was timed when handled, {handled_ms - stamp:.3f} ms after its stamp or "
                 f"sending, though the program takes a stamp up to a second old")
        print(f"trial {i}: the key was handled {handled_ms - stamp:.3f} ms after its stamp or sending, "
              "and timed when handled")
        continue
    stamped += 1
    if stamp_ms is not None and abs(rt - (stamp_ms * 1000 - onset_us) / 1000) > 0.0015:
        fail(f"trial {i}: rt {rt} ms is not the sender's stamp {stamp_ms} ms minus the onset {onset_us} us")
    if traced_source != "handed-over" and float(row["frameInterval"]) <= 0:
        fail(f"trial {i}: no frame interval with a display-given onset")
if stamped == 0:
    fail("no key was timed by its own stamp")
presented = sum(1 for _, s in onsets.values() if s == source)
if presented < minimum:
    fail(f"{presented} onsets from {source}, expected at least {minimum}")
# The record's summary against the CSV worked out here: per condition the
# test trials, the share right, and the mean and median of the right
# answers' reaction times (none for a condition without a right answer).
summary = record.get("summary") or fail("the complete session's record has no summary")
for name, flag in (("congruent", "1"), ("incongruent", "0")):
    test = [r for r in rows if r["blockType"] == "test" and r["congruent"] == flag]
    right = sorted(float(r["rt"]) for r in test if r["correct"] == "1")
    got = summary[name]
    want = {"trials": len(test), "right": len(right),
            "accuracy": len(right) / len(test) if test else None,
            "meanMs": sum(right) / len(right) if right else None,
            "medianMs": (right[(len(right) - 1) // 2] + right[len(right) // 2]) / 2 if right else None}
    for key, value in want.items():
        # The CSV keeps times to the microsecond, the record's figures are unrounded.
        allowed = 0.0006 if key.endswith("Ms") else 1e-9
        if (value is None) != (got.get(key) is None) or (value is not None and abs(got[key] - value) > allowed):
            fail(f"the summary's {name} {key} is {got.get(key)}, the CSV gives {value}")
print(f"{len(rows)} trials, onsets from {sorted(set(s for _, s in onsets.values()))}, "
      f"rt minus the time from onset to sending: "
      f"{min(float(r['rt']) - (sent[i][0] - onsets[i][0] * 1000) / 1e6 for i, r in enumerate(rows)):.3f} to "
      f"{max(float(r['rt']) - (sent[i][0] - onsets[i][0] * 1000) / 1e6 for i, r in enumerate(rows)):.3f} ms")
PY
}

study_close()
{
    hvx_key Escape
    hvx_until "$HVX_WAIT" hvx_game_gone || hvx_fail "the program did not end when Esc closed the end page"
    local rc=0
    wait "$HVX_GAME_PID" || rc=$?
    HVX_GAME_PID=""
    [ "$rc" -eq 0 ] || hvx_fail "the program ended with exit code $rc after a complete session"
}

study_kill_mid_block()
{
    local pages onsets trial folder
    pages=$(hvx_count page)
    onsets=$(hvx_count onset)
    study_start
    study_page $((pages + 1)) Return
    study_page $((pages + 2)) Return
    # The two practice trials, the pages after them, a test trial.
    for trial in 1 2 3; do
        hvx_wait_trace onset $((onsets + trial))
        study_press Return >/dev/null
        hvx_wait_trace response $((onsets + trial))
        if [ "$trial" -eq 2 ]; then
            study_page $((pages + 3)) Return
            study_page $((pages + 4)) Return
        fi
    done
    kill -KILL "$HVX_GAME_PID"
    wait "$HVX_GAME_PID" 2>/dev/null || true
    HVX_GAME_PID=""
    folder=$(study_folder)
    "$PROBE_PYTHON" - "$folder" <<'PY' || hvx_fail "see above"
import csv, json, sys
folder = sys.argv[1]
record = json.load(open(f"{folder}/sessions/sub-P01_ses-2.json", encoding="utf-8"))
rows = list(csv.DictReader(open(f"{folder}/csv/sub-P01_ses-2.csv", encoding="utf-8", newline="")))
if record.get("status") != "incomplete":
    raise SystemExit(f"the killed session's record says {record.get('status')}, expected incomplete")
if len(rows) != 3 or any(r["rt"] == "" for r in rows):
    raise SystemExit(f"the killed session kept {len(rows)} trials, expected the 3 answered: {rows}")
print("killed after 3 trials: 3 kept, the session reads back as incomplete")
PY
}
