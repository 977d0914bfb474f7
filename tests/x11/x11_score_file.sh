#!/usr/bin/env bash
# The score file beside the real program: what it reads at start it writes
# back unchanged when it closes, and a file of garbage neither stops it from
# starting nor from closing cleanly.
# Usage: x11_score_file.sh path/to/huevex path/to/HVX.chm
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

hvx_make_program_folder
dat=$HVX_PROG_DIR/HVX.dat

# 1. High scores 123 and 45, the name "abc" and an empty URL (a blank).
printf '123\f45\fabc\f \f' >"$dat"
hvx_expect_bytes "$dat" "31 32 33 0c 34 35 0c 61 62 63 0c 20 0c"
hvx_start_game
hvx_focus_game
hvx_quit_game
hvx_expect_bytes "$dat" "31 32 33 0c 34 35 0c 61 62 63 0c 20 0c"

# 2. Garbage: bytes that are no Shift-JIS (0xFF, 0x80, 0xFD), lead bytes with
# no trail byte at the end of a field, runs of form feeds, a line feed and a
# zero byte past the fourth field, and a tail far beyond what is ever read.
# The high score fields still read as 0 ("\xff\x81": no digits) and 7
# ("7x\xfe": digits up to the first other byte).
{
    printf '\f\f\xff\x81\f7x\xfe\f\f\x82\xa0\x81\f\xe0\x80\xfd\xa0\x81\f\f\x81'
    printf 'tail\n\x00'
    for _ in $(seq 40); do printf '\xff\x81\x9f\xe0\xfc'; done
} >"$dat"
hvx_start_game
hvx_focus_game
hvx_quit_game
[ -f "$dat" ] || hvx_fail "HVX.dat was not written after starting from garbage"
got=$(hvx_hex "$dat")
# Four fields, each ended by a form feed, none of them empty.
case "$got" in
    "30 0c 37 0c "*) ;;
    *) hvx_fail "after garbage HVX.dat holds [$got], expected it to start with the high scores 0 and 7 [30 0c 37 0c]" ;;
esac
fields=$(od -An -v -tx1 "$dat" | tr -s ' \n' '\n' | grep -c '^0c$') || true
[ "$fields" = 4 ] || hvx_fail "after garbage HVX.dat holds $fields form feeds, expected 4: [$got]"
case " $got" in
    *" 0c") ;;
    *) hvx_fail "after garbage HVX.dat does not end with a form feed: [$got]" ;;
esac
case " $got" in
    *" 0c 0c"*) hvx_fail "after garbage HVX.dat has an empty field: [$got]" ;;
esac

hvx_expect_no_data_folder_score
hvx_note "ok"
