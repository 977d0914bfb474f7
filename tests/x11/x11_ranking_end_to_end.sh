#!/usr/bin/env bash
# A game registered in the real ranking service, end to end: the real game
# is played with real keys in Xvfb (every question answered rightly, Tab
# jumps the clock), the results dialog "ゲーム結果" opens, Ctrl+R and a typed
# name hand the submission address to the "browser". The test then does what
# a browser does with it: fetches the address from the service (which the
# game's built-in addresses name, localhost:8080), finds the confirmation
# page with the score the results dialog showed, sends its form as the
# "登録" button would, follows the 303 to the entry page, and finds the name
# with that very score in ranking.json and on the ranking page the game's
# Ctrl+S opens.
#
# Port 8080 may be taken on this machine, so the whole test runs in a network
# namespace of its own (unshare --net as root, else inside a user namespace
# with root mapped), where only its loopback exists. It is skipped (77) when
# no such namespace can be made.
# Usage: x11_ranking_end_to_end.sh path/to/huevex path/to/HVX.chm path/to/huevex-ranking
# With HVX_SHOT_DIR set, screenshots of the dialogs are saved there.

if [ -z "${HVX_E2E_IN_NETNS:-}" ]; then
    if [ $# -ne 3 ]; then
        echo "usage: $0 path/to/huevex path/to/HVX.chm path/to/huevex-ranking" >&2
        exit 2
    fi
    ways=()
    if [ "$(id -u)" = 0 ]; then
        ways+=("unshare --net")
    fi
    ways+=("unshare --user --map-root-user --net")
    for way in "${ways[@]}"; do
        # shellcheck disable=SC2086 # the words of the command
        if $way true 2>/dev/null; then
            export HVX_E2E_IN_NETNS=1
            # shellcheck disable=SC2086
            exec $way bash "$0" "$@"
        fi
    done
    echo "$(basename "$0" .sh): SKIP: cannot make a private network namespace (tried: ${ways[*]})" >&2
    exit 77
fi

source "$(dirname "$0")/lib.sh"

ranking_bin=${3:-}
[ -x "$ranking_bin" ] || hvx_fail "the ranking service is not there or not executable: $ranking_bin"
for t in curl perl; do
    type -P "$t" >/dev/null 2>&1 || hvx_fail "missing tool: $t (scripts/deps.sh installs it)"
done
perl -MJSON::PP -e 1 2>/dev/null || hvx_fail "perl's JSON::PP is missing (Debian package perl)"

# Only this namespace's loopback exists: bring it up.
ip_tool=$(command -v ip || echo /usr/sbin/ip)
"$ip_tool" link set lo up || hvx_fail "could not bring up the loopback in the private namespace (iproute2's ip)"

hvx_init "$1" "$2"

site='http://localhost:8080'
base="$site/soft/hvx/rank300sec"
record_url="$base/record.cgi"
ranking_url="$base/ranking.cgi"
new_name='E2E-Player7'
answers_to_give=5
service_pid=""

# The service is stopped before lib.sh's clean-up removes the work folder
# that holds its database.
e2e_cleanup()
{
    local rc=$?
    set +e
    if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
        kill "$service_pid" 2>/dev/null
        wait "$service_pid" 2>/dev/null
    fi
    (exit "$rc")
    hvx_cleanup
}
trap e2e_cleanup EXIT

e2e_fail()
{
    if [ -s "$HVX_WORK/service.log" ]; then
        echo "----- service.log -----" >&2
        tail -n 20 "$HVX_WORK/service.log" >&2
    fi
    hvx_fail "$@"
}

# fetch NAME URL [CURL ARGS...]: the answer's status into $NAME.status, its
# headers into $NAME.head and its body into $NAME.body, all in the work folder.
fetch()
{
    local name=$1 url=$2
    shift 2
    curl -sS --max-time "$HVX_WAIT" -D "$HVX_WORK/$name.head" -o "$HVX_WORK/$name.body" \
        -w '%{http_code}' "$@" "$url" >"$HVX_WORK/$name.status" \
        || e2e_fail "curl could not fetch $url"
}
status_of() { cat "$HVX_WORK/$1.status"; }
body_of() { cat "$HVX_WORK/$1.body"; }
expect_status()
{
    [ "$(status_of "$1")" = "$2" ] \
        || e2e_fail "$1: status $(status_of "$1"), expected $2; body: $(head -c 600 "$HVX_WORK/$1.body")"
}
expect_text()
{
    grep -qF -- "$2" "$HVX_WORK/$1.body" \
        || e2e_fail "$1: the page lacks [$2]; body: $(head -c 1500 "$HVX_WORK/$1.body")"
}
# The text of HTML attribute values as a browser reads them.
html_unescape() { sed -e 's/&quot;/"/g' -e "s/&#39;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'; }

service_healthy() { curl -sf --max-time "$HVX_WAIT" "$site/healthz" >/dev/null 2>&1; }
service_up_or_gone() { ! kill -0 "$service_pid" 2>/dev/null || service_healthy; }

# ---- The service ---------------------------------------------------------------
# With a home of its own and nothing of the caller's environment.
hvx_private_home "$HVX_WORK/service-home"
"${HVX_PRIVATE_RUN[@]}" "$ranking_bin" --listen localhost:8080 --db "$HVX_WORK/r.sqlite" --rate-limit 0 \
    >"$HVX_WORK/service.log" 2>&1 &
service_pid=$!
hvx_until "$HVX_WAIT" service_up_or_gone || e2e_fail "the service did not answer /healthz within $HVX_WAIT s"
kill -0 "$service_pid" 2>/dev/null || e2e_fail "the service ended at its start"
grep -q '^listening on 127.0.0.1 port 8080$' "$HVX_WORK/service.log" \
    || e2e_fail "the service does not listen on 127.0.0.1 port 8080"
fetch before "$base/ranking.json?mode=4"
expect_status before 200
expect_text before '"total":0'

# ---- The game ------------------------------------------------------------------
hvx_make_program_folder
# High scores 0 and 0, the name "oldname", no URL.
printf '0\f0\foldname\f \f' >"$HVX_PROG_DIR/HVX.dat"
hvx_start_game
hvx_focus_game
mark=$(hvx_trace_lines)
hvx_start_round
# At a person's pace: the ranking holds a game answered faster than people
# answer, and this one is to be shown.
hvx_answer_right "$answers_to_give" 600
hvx_key Tab
hvx_wait_game_end 1
hvx_wait_window 'ゲーム結果'
hvx_screenshot e2e-results

# The score the results dialog shows, from the answers the trace records.
[ "$(hvx_trace_answers_since "$mark")" = "$HVX_ANSWERS_SENT" ] \
    || hvx_fail "the trace holds $(hvx_trace_answers_since "$mark") answers, $HVX_ANSWERS_SENT were sent"
score=$(hvx_trace_score_since "$mark")
hvx_note "the game ended with $HVX_ANSWERS_SENT right answers, score $score"

# ---- Registration in the game ----------------------------------------------------
hvx_key ctrl+r
hvx_wait_window 'スコア登録準備'
xdotool type --delay 20 "$new_name"
hvx_key Return
hvx_wait_lines "$HVX_OPEN_LOG" 1
address=$(sed -n 1p "$HVX_OPEN_LOG")
hvx_note "the browser was asked for $address"
case "$address" in
    "$record_url?"*) ;;
    *) hvx_fail "the address [$address] does not start with [$record_url?]" ;;
esac
query=${address#"$record_url?"}

# ---- The browser: confirmation page ------------------------------------------------
fetch confirm "$address"
expect_status confirm 200
expect_text confirm 'スコア登録の確認'
expect_text confirm "<tr><th>名前</th><td>$new_name</td></tr>"
expect_text confirm "<tr><th>得点</th><td>$score</td></tr>"
expect_text confirm "<tr><th>正答数</th><td>$HVX_ANSWERS_SENT</td></tr>"
expect_text confirm '<tr><th>誤答数</th><td>0</td></tr>'
expect_text confirm '<form method="post" action="/soft/hvx/rank300sec/record.cgi">'
expect_text confirm '<button type="submit">登録</button>'
q=$(sed -n 's/.*<input type="hidden" name="q" value="\([^"]*\)">.*/\1/p' "$HVX_WORK/confirm.body" | html_unescape)
[ "$q" = "$query" ] || e2e_fail "the form's hidden q holds [$q], the address's query is [$query]"
# Nothing is registered before the button is pressed.
fetch still_empty "$base/ranking.json?mode=4"
expect_text still_empty '"total":0'

# ---- The browser: the "登録" button --------------------------------------------------
fetch post "$site/soft/hvx/rank300sec/record.cgi" --data-urlencode "q=$q"
expect_status post 303
location=$(tr -d '\r' <"$HVX_WORK/post.head" | sed -n 's/^[Ll]ocation: //p')
[[ "$location" =~ ^/soft/hvx/rank300sec/entry\.cgi\?id=([0-9]+)\&new=1$ ]] \
    || e2e_fail "the registration led to [$location], expected /soft/hvx/rank300sec/entry.cgi?id=N&new=1"
entry_id=${BASH_REMATCH[1]}
fetch entry "$site$location"
expect_status entry 200
expect_text entry '登録しました'
expect_text entry '4文字4色モード 第1位 / 1件'
# The game sent its answers: the service replayed them and marks the entry verified.
expect_text entry "<td class=\"name\">$new_name <span class=\"ok\" title=\"答えから再生して確認済み\">✓</span></td><td class=\"n\">$score</td>"

# ---- The ranking -----------------------------------------------------------------------
fetch json "$base/ranking.json?mode=4"
expect_status json 200
perl -MJSON::PP -e '
    my ($file, $name, $score, $right, $id) = @ARGV;
    open(my $fh, "<:raw", $file) or die "cannot read $file\n";
    my $doc = decode_json(do { local $/; <$fh> });
    my @e = @{ $doc->{entries} };
    die "total $doc->{total}, " . scalar(@e) . " entries, expected 1\n" unless $doc->{total} == 1 && @e == 1;
    my $e = $e[0];
    my @bad;
    push @bad, "name [$e->{name}] is not [$name]" unless $e->{name} eq $name;
    push @bad, "score $e->{score} is not the shown $score" unless $e->{score} == $score;
    push @bad, "right $e->{right} is not $right" unless $e->{right} == $right;
    push @bad, "wrong $e->{wrong} is not 0" unless $e->{wrong} == 0;
    push @bad, "mode $e->{mode} is not 4" unless $e->{mode} == 4;
    push @bad, "rank $e->{rank} is not 1" unless $e->{rank} == 1;
    push @bad, "id $e->{id} is not the entry page'"'"'s $id" unless $e->{id} == $id;
    push @bad, "url [$e->{url}] is not empty" unless $e->{url} eq "";
    die join("; ", @bad) . "\n" if @bad;
' "$HVX_WORK/json.body" "$new_name" "$score" "$HVX_ANSWERS_SENT" "$entry_id" 2>"$HVX_WORK/json.err" \
    || e2e_fail "ranking.json?mode=4: $(cat "$HVX_WORK/json.err"); body: $(body_of json)"

# ---- Back in the game: the ranking it opens --------------------------------------------
hvx_wait_window '^スコア登録$'
hvx_screenshot e2e-sent
hvx_key Return
hvx_wait_window_gone '^スコア登録$'
hvx_wait_window_gone 'スコア登録準備'
hvx_focus_window 'ゲーム結果'
hvx_key ctrl+s
hvx_wait_lines "$HVX_OPEN_LOG" 2
opened=$(sed -n 2p "$HVX_OPEN_LOG")
[ "$opened" = "$ranking_url" ] || hvx_fail "Ctrl+S in the results opened [$opened], expected [$ranking_url]"
fetch ranking "$opened"
expect_status ranking 200
expect_text ranking '4文字4色モード <small>全 1 件</small>'
expect_text ranking "<td class=\"name\">$new_name <span class=\"ok\" title=\"答えから再生して確認済み\">✓</span></td><td class=\"n\">$score</td>"

hvx_key Escape
hvx_wait_window_gone 'ゲーム結果'
hvx_focus_game
hvx_quit_game
hvx_expect_game_score_file "$HVX_PROG_DIR/HVX.dat" "$score" "$new_name"
kill -0 "$service_pid" 2>/dev/null || e2e_fail "the service ended during the test"
hvx_note "ok: $new_name registered with score $score (entry $entry_id)"
