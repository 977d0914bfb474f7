# Reading the lines of hvx_frame_probe (tests/platform/frame_probe_main.cpp)
# in the frame timing tests under X and under Wayland. Source it after
# lib.sh, with the probe's output file in $out and its process in
# HVX_GAME_PID.

# The system's Python checks the lines: a version manager's shim in front of
# it on PATH can take seconds to start on a busy machine.
PROBE_PYTHON=/usr/bin/python3
[ -x "$PROBE_PYTHON" ] || PROBE_PYTHON=python3

# probe_now_ns: CLOCK_MONOTONIC in nanoseconds, good to a microsecond (Perl
# starts in a few milliseconds).
probe_now_ns() { perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC -e 'printf "%.0f\n", clock_gettime(CLOCK_MONOTONIC) * 1e9'; }

probe_has_line() { grep -Eq "$1" "$out" 2>/dev/null; }

probe_line_or_gone() { probe_has_line "$1" || hvx_game_gone; }

# probe_wait_line REGEX: waits until the probe writes a line matching REGEX.
probe_wait_line()
{
    hvx_until "$HVX_WAIT" probe_line_or_gone "$1" || hvx_fail "the probe wrote no line matching [$1] within $HVX_WAIT s"
    probe_has_line "$1" || hvx_fail "the probe ended before writing a line matching [$1]"
}

# probe_check_frame FRAME SOURCES SENT_NS [STAMP_MS]: the onset of FRAME
# came from one of SOURCES (names separated by "|"), after the frame was
# drawn and no later than SENT_NS, the moment the key answering it was sent;
# that key arrived stamped STAMP_MS when given (the sender's own stamp). The
# program takes a key's stamp only when it lies no more than a second before
# the moment it handles the key (FrameTiming.h, keyStampNs): a stamp it took
# lies on the same clock between SENT_NS (to the millisecond) and that
# moment, and the reaction time is the stamp minus the onset; a stamp it
# refused (no reaction time) must be one that rule refuses.
probe_check_frame()
{
    local frame=$1 source=$2 sent=$3 stamp_ms=${4:-} onset key
    onset=$(grep -E "^onset $frame " "$out" | head -n 1)
    key=$(grep -E "^key [^ ]+ [^ ]+ [^ ]+ $frame " "$out" | head -n 1)
    "$PROBE_PYTHON" - "$frame" "$source" "$sent" "$stamp_ms" "$onset" "$key" <<'PY' || hvx_fail "frame $frame: see above"
import sys
frame, source, sent, stamp_ms, onset, key = sys.argv[1:7]
sent = int(sent)
o, k = onset.split(" "), key.split(" ")
def fail(why):
    print(f"frame {frame}: {why}\n  {onset}\n  {key}")
    sys.exit(1)
if len(o) < 10 or len(k) < 6:
    fail("the onset or key line is missing")
if o[2] not in source.split("|"):
    fail(f"the onset came from {o[2]}, expected {source}")
onset_ns, request_ns, handed_ns, missed = int(o[3]), int(o[4]), int(o[5]), int(o[9])
if not request_ns <= handed_ns:
    fail("the frame was handed over before it was drawn")
if not request_ns <= onset_ns:
    fail("the onset lies before the frame was drawn")
if not onset_ns <= sent:
    fail(f"the onset lies after the key that answers it was sent ({sent})")
if missed < -1:
    fail(f"missed frames {missed}")
raw, handled_ns, rt = int(k[1]), int(k[3]), k[5]
if stamp_ms and raw != int(stamp_ms):
    fail(f"the key arrived stamped {raw}, sent stamped {stamp_ms}")
# How far the stamp lies before the handling, in the 32-bit milliseconds it
# wraps in; a millisecond ahead reads as -1.
age = (handled_ns // 1000000 - raw) % 2**32
if age == 2**32 - 1:
    age = -1
if k[2] == "-":
    if raw != 0 and age <= 1000:
        fail(f"the key stamp was refused, though it lies {age} ms before the key was handled")
    if rt != "-":
        fail(f"a reaction time {rt} from a refused stamp")
    print(f"frame {frame}: the key's stamp was refused: " + ("none" if raw == 0 else
          f"{age} ms before its handling" if age >= 0 and age < 2**31 else "after its handling"))
    sys.exit(0)
stamp_ns = int(k[2])
if age > 1000:
    fail(f"the key stamp was taken, though it lies {age} ms before the key was handled")
# The stamp is cut to the millisecond; the reading of the moment of sending
# may be a microsecond off, so a millisecond is allowed on that side.
if not stamp_ns >= sent - sent % 1000000 - 1000000:
    fail(f"the key stamp lies before the key was sent ({sent})")
if not stamp_ns <= handled_ns:
    fail("the key stamp lies after the key was handled")
if stamp_ns % 1000000 or (stamp_ns // 1000000) % 2**32 != raw % 2**32:
    fail(f"the stamp {raw} ms became {stamp_ns} ns")
if rt == "-" or int(rt) != stamp_ns - onset_ns:
    fail(f"the reaction time {rt} is not the stamp minus the onset")
PY
}

# The reasons the program gives for a frame whose onset fell back to its
# hand-over when the display, not the program, is the cause: the compositor
# kept silent about the frame (or gave up on it after several), discarded
# it, reported an earlier commit's refresh again, or the window was not on
# the screen; the X server gave no Present answer in time. Extended regular
# expressions, each matching the start of the note.
PROBE_WAYLAND_REASONS='the compositor gave no presentation time|the compositor discarded the frame|the window was not on the screen|the compositor reported refresh [0-9]+ again'
PROBE_X_REASONS='the X server gave no Present answer within'

# probe_expect_handover_reasons REASONS: every onset that fell back to the
# frame's hand-over says why, and the reason is one of REASONS. A reason
# that is a fault of ours (a display's time on a clock that is not ours, a
# lost connection), an unknown one or none fails.
probe_expect_handover_reasons()
{
    local line note
    while IFS= read -r line; do
        note=$(cut -d' ' -f11- <<<"$line")
        [ -n "$note" ] || hvx_fail "a frame fell back to its hand-over without a reason: $line"
        grep -Eq "^($1)" <<<"$note" \
            || hvx_fail "a frame fell back to its hand-over for a reason that is not the display's: $line"
    done < <(grep '^onset [0-9]* handed-over ' "$out" || true)
}

# probe_expect_stamped: at least one key was timed by its own stamp (the
# checks of probe_check_frame only say when a refused stamp had to be).
probe_expect_stamped()
{
    local stamped
    stamped=$(awk '$1 == "key" && $3 != "-"' "$out" | wc -l)
    [ "$stamped" -ge 1 ] || hvx_fail "no key was timed by its own stamp: $(grep '^key ' "$out" | paste -sd';' -)"
}

# probe_wait_gone: the probe ends by itself after the last key, with 0.
probe_wait_gone()
{
    hvx_until "$HVX_WAIT" hvx_game_gone || hvx_fail "the probe did not end after its last frame"
    local rc=0
    wait "$HVX_GAME_PID" || rc=$?
    HVX_GAME_PID=""
    [ "$rc" -eq 0 ] || hvx_fail "the probe ended with exit code $rc"
}
