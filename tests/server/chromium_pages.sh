#!/usr/bin/env bash
# The ranking service's pages as a browser reads them: the real service on a
# free loopback port with a fresh SQLite database, a few registrations (some
# with hostile URLs), then headless Chromium loads the confirmation page, the
# entry page a registration leads to, the ranking page and the site page
# "/?hvx", and the DOM it built is checked: the expected Japanese texts, only
# the elements our pages are made of (no <img> or <script> from player data,
# no event-handler attributes), and every link either ours or an http(s)
# link marked rel="nofollow ugc noopener noreferrer". The confirmation form
# as Chromium parsed it is then sent like its "登録" button would, and must
# register exactly what was submitted.
# Usage: chromium_pages.sh path/to/huevex-ranking
# Then a verified game with its answers and a held entry are laid out at 1280
# and 390 px (page_layout.py, over Chromium's DevTools pipe): no page is
# wider than the screen, names do not wrap per letter, phones see rank, name
# and score only, the entry page has its chart, the help pages have the
# site's header, a readable width and their examples in their colours; the
# chart's texts are drawn 11 px high or more, and no heading of the profile's
# table is broken over two lines.
# With HVX_SHOT_DIR set, 1100x900 screenshots of the four pages and
# full-page screenshots of the laid-out ones are saved there.
set -euo pipefail

name=$(basename "$0" .sh)
# shellcheck source=../support/private_env.sh
source "$(dirname "$0")/../support/private_env.sh"
# A bound on a hang of what must happen, not a measure of the machine.
wait_limit=${HVX_WAIT:-90}
work=""
service_pid=""
browser_pids=()

note() { printf '%s: %s\n' "$name" "$*"; }

cleanup()
{
    local rc=$? pid
    set +e
    for pid in "${browser_pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
        kill "$service_pid" 2>/dev/null
        wait "$service_pid" 2>/dev/null
    fi
    if [ -n "$work" ] && [ -d "$work" ]; then
        if [ -n "${HVX_KEEP_WORK:-}" ]; then
            echo "$name: work folder kept: $work" >&2
        else
            rm -rf "$work"
        fi
    fi
    exit "$rc"
}

fail()
{
    printf '%s: FAIL: %s\n' "$name" "$*" >&2
    if [ -n "$work" ] && [ -s "$work/service.log" ]; then
        echo "----- service.log -----" >&2
        tail -n 20 "$work/service.log" >&2
    fi
    exit 1
}

[ $# -eq 1 ] || fail "usage: $0 path/to/huevex-ranking"
ranking_bin=$1
[ -x "$ranking_bin" ] || fail "the ranking service is not there or not executable: $ranking_bin"
for t in curl perl chromium python3 sqlite3; do
    type -P "$t" >/dev/null 2>&1 || fail "missing tool: $t (scripts/deps.sh installs it)"
done
perl -MJSON::PP -e 1 2>/dev/null || fail "perl's JSON::PP is missing (Debian package perl)"

work=$(mktemp -d "${TMPDIR:-/tmp}/hvx-chromium.XXXXXX")
trap cleanup EXIT
trap 'exit 130' INT TERM

# until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds.
until_ok()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Every program started here (the service, Chromium) runs with a home of its
# own, the time zone UTC and nothing else of the caller's environment.
hvx_private_home "$work/home"

# ---- The service -----------------------------------------------------------
# The entries below are made up in no order of score: no margin over the
# best holds any of them for a moderator.
"${HVX_PRIVATE_RUN[@]}" "$ranking_bin" --listen 127.0.0.1:0 --db "$work/r.sqlite" --rate-limit 0 --unverified show --record-margin 1000000 --near-top 1000000 >"$work/service.log" 2>&1 &
service_pid=$!
port_or_gone()
{
    ! kill -0 "$service_pid" 2>/dev/null || grep -q '^listening on 127.0.0.1 port [0-9]*$' "$work/service.log"
}
until_ok "$wait_limit" port_or_gone || fail "the service did not say its port within $wait_limit s"
port=$(sed -n 's/^listening on 127.0.0.1 port \([0-9]*\)$/\1/p' "$work/service.log")
[ -n "$port" ] || fail "the service ended at its start"
site="http://127.0.0.1:$port"
base="$site/soft/hvx/rank300sec"

# fetch NAME URL [CURL ARGS...]: status, headers and body into $work/NAME.*
fetch()
{
    local n=$1 url=$2
    shift 2
    curl -sS --max-time "$wait_limit" -D "$work/$n.head" -o "$work/$n.body" \
        -w '%{http_code}' "$@" "$url" >"$work/$n.status" || fail "curl could not fetch $url"
}
expect_status()
{
    [ "$(cat "$work/$1.status")" = "$2" ] \
        || fail "$1: status $(cat "$work/$1.status"), expected $2; body: $(head -c 600 "$work/$1.body")"
}

# The game's record of a game: base - score, the speed it shows, base -
# right, base - wrong, hhmmss, each character scrambled.
record()
{
    local score=$1 right=$2 wrong=$3 time=$4 speed
    speed=$(awk -v n=$((right + wrong)) 'BEGIN { printf "%.2f", n / 299 }')
    printf '%s/%s/%s/%s/%s' $((50000 - score)) "$speed" $((50000 - right)) $((50000 - wrong)) "$time" \
        | tr '0123456789./' 'KTAWNEQHUCPX'
}
# Percent-encodes every byte but the unreserved ones, as the game does.
pct() { perl -e 'print join "", map { /[A-Za-z0-9._~-]/ ? $_ : sprintf("%%%02X", ord) } split //, $ARGV[0]' "$1"; }
# raw_query SCORE RIGHT WRONG HHMMSS MODE NAME URL: what the game appends to record.cgi?
raw_query() { printf '%s&%s&%s&%s' "$(record "$1" "$2" "$3" "$4")" "$5" "$(pct "$6")" "$(pct "$7")"; }

# register LABEL RAW_QUERY: registers as the confirmation form does; the
# entry page's address goes into $work/LABEL.location.
register()
{
    fetch "$1" "$base/record.cgi" --data-urlencode "q=$2"
    expect_status "$1" 303
    tr -d '\r' <"$work/$1.head" | sed -n 's/^[Ll]ocation: //p' >"$work/$1.location"
    grep -Eq '^/soft/hvx/rank300sec/entry\.cgi\?id=[0-9]+&new=1$' "$work/$1.location" \
        || fail "$1: the registration led to [$(cat "$work/$1.location")], expected a new entry"
}

# ---- Entries -------------------------------------------------------------------
img_url='"><img src=x onerror=alert(1)>'
script_url='http://example.com/"><script>alert(1)</script>'
register mallory "$(raw_query 500 80 2 101010 4 Mallory "$img_url")"
register eve "$(raw_query 300 60 5 111111 4 Eve 'javascript:alert(1)')"
register trudy "$(raw_query 200 50 0 121212 4 Trudy "$script_url")"
register zed "$(raw_query 100 40 1 131313 3 Zed 'https://example.org/3')"
register alice "$(raw_query 900 95 1 141414 4 Alice 'https://example.com/')"
# Shown on the confirmation page only, registered at the end through the
# form as Chromium read it: "&" and "<" must come back as they were.
dave_url='https://example.com/a?b=1&c=<img src=x>'
dave_query=$(raw_query 50 30 3 151515 4 Dave "$dave_url")

# ---- The four pages in Chromium ------------------------------------------------------
# One Chromium per page, all at once (each takes a few seconds to start, and
# longer when the four share a busy machine: their time-outs only bound a
# hang); each dumps the DOM it built and, with HVX_SHOT_DIR, saves a
# screenshot.
# No host name resolves, so nothing but the service's loopback address can be
# reached, whatever the browser would fetch in the background; its home is
# in the work folder, so it reads no setting of the caller's and leaves
# nothing behind.
declare -A pages=(
    [confirm]="$base/record.cgi?$dave_query"
    [entry]="$site$(cat "$work/alice.location")"
    [ranking]="$base/ranking.cgi"
    [site]="$site/?hvx"
)
if [ -n "${HVX_SHOT_DIR:-}" ]; then
    mkdir -p "$HVX_SHOT_DIR"
fi
for page in "${!pages[@]}"; do
    shot=()
    [ -z "${HVX_SHOT_DIR:-}" ] || shot=(--screenshot="$HVX_SHOT_DIR/ranking-$page.png")
    mkdir -p "$work/profile-$page"
    "${HVX_PRIVATE_RUN[@]}" timeout -k 5 300 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --host-resolver-rules='MAP * ~NOTFOUND, EXCLUDE 127.0.0.1' \
        --user-data-dir="$work/profile-$page" --window-size=1100,900 "${shot[@]}" \
        --dump-dom "${pages[$page]}" >"$work/$page.dom" 2>"$work/$page.chromium.log" &
    browser_pids+=($!)
done
for i in "${!browser_pids[@]}"; do
    wait "${browser_pids[$i]}" || fail "Chromium failed (exit $?); its log: $(tail -n 5 "$work"/*.chromium.log)"
done
browser_pids=()

# expect_dom PAGE TEXT...: the page's DOM holds each text (as serialised:
# "&", "<" and ">" in text appear as &amp; &lt; &gt;).
expect_dom()
{
    local page=$1 text
    shift
    [ -s "$work/$page.dom" ] || fail "$page: Chromium dumped no DOM for ${pages[$page]}"
    for text in "$@"; do
        grep -qF -- "$text" "$work/$page.dom" \
            || fail "$page: the DOM lacks [$text]; DOM: $(head -c 3000 "$work/$page.dom")"
    done
}
expect_dom confirm '<title>スコア登録の確認 - Huevex!</title>' '<h1>スコア登録の確認</h1>' \
    '<th>名前</th><td>Dave</td>' '<th>得点</th><td>50</td>' \
    '<th>URL</th><td>https://example.com/a?b=1&amp;c=&lt;img src=x&gt;</td>' \
    '<button type="submit">登録</button>'
expect_dom entry '<h1>登録しました</h1>' '4文字4色モード 第1位 / 4件' \
    '<tr class="mine"><td class="n">1</td><td class="name"><a href="https://example.com/" rel="nofollow ugc noopener noreferrer">Alice</a></td><td class="n">900</td>' \
    '<td class="name">Mallory</td>'
expect_dom ranking '<h1>スコアランキング</h1>' '4文字4色モード <small>全 4 件</small>' \
    '3文字3色モード <small>全 1 件</small>' \
    '<td class="name"><a href="https://example.com/" rel="nofollow ugc noopener noreferrer">Alice</a></td>' \
    '<td class="name">Mallory</td>' '<td class="name">Eve</td>' '<td class="name">Trudy</td>' \
    '<a href="https://example.org/3" rel="nofollow ugc noopener noreferrer">Zed</a>'
expect_dom site '<h1>Huevex! 認知力チェックゲーム</h1>' 'スコアランキングを見る' \
    '<a href="/soft/hvx/help/scoring.html">得点の計算</a>'

# Every element is one our pages are made of, no element has an event
# handler, and every link is ours (a path on this site or "#...") or an
# http(s) link with the rel that keeps it from vouching for the target.
cat >"$work/check_dom.pl" <<'PERL'
use strict;
use warnings;
# Harmless structure and text elements; anything else (img, script, iframe,
# svg, style, base, object ...) has no place in these pages.
my %allowed = map { $_ => 1 } qw(html head meta title link body header nav main footer
    section article aside div span p br hr h1 h2 h3 h4 small strong em b i code kbd abbr time
    a ul ol li dl dt dd table caption colgroup col thead tbody tfoot tr th td
    form input button label);
my $rel = 'nofollow ugc noopener noreferrer';
my $bad = 0;
for my $file (@ARGV) {
    open(my $fh, '<:raw', $file) or die "cannot read $file\n";
    my $dom = do { local $/; <$fh> };
    # The serialiser writes every attribute value in double quotes with
    # '"' as &quot;, so a tag ends at the first ">" outside quotes.
    while ($dom =~ /<([A-Za-z][A-Za-z0-9-]*)((?:\s+[^\s="'>\/]+(?:="[^"]*")?)*)\s*\/?>/g) {
        my ($tag, $attrs) = (lc $1, $2);
        my %a;
        while ($attrs =~ /([^\s="'>\/]+)(?:="([^"]*)")?/g) {
            my ($k, $v) = (lc $1, $2 // '');
            $v =~ s/&quot;/"/g; $v =~ s/&lt;/</g; $v =~ s/&gt;/>/g; $v =~ s/&amp;/&/g;
            $a{$k} = $v;
        }
        if (!$allowed{$tag}) {
            print "$file: element <$tag$attrs> is not one of our pages' elements\n";
            $bad++;
        }
        for my $k (grep { /^on/ || $_ eq 'style' || $_ eq 'srcdoc' } keys %a) {
            print "$file: <$tag> has the attribute $k=\"$a{$k}\"\n";
            $bad++;
        }
        next unless $tag eq 'a';
        my $href = $a{href} // '';
        if ($href =~ m{^(/(?!/)|#)}) {
            next;
        } elsif ($href =~ m{^https?://[^/?#\s"<>]+}i) {
            next if ($a{rel} // '') eq $rel;
            print "$file: the link to $href has rel=\"" . ($a{rel} // '') . "\", expected \"$rel\"\n";
        } else {
            print "$file: the link href=\"$href\" is neither ours nor http(s)\n";
        }
        $bad++;
    }
}
exit($bad ? 1 : 0);
PERL
problems=$(perl "$work/check_dom.pl" "$work"/confirm.dom "$work"/entry.dom "$work"/ranking.dom "$work"/site.dom) \
    || fail "unsafe or unexpected markup in the pages:"$'\n'"$problems"

# ---- The confirmation form as Chromium read it ---------------------------------------
form=$(perl -ne 'print "$1\n" if /<form method="post" action="([^"]*)">/' "$work/confirm.dom")
[ "$form" = /soft/hvx/rank300sec/record.cgi ] || fail "the confirmation form posts to [$form]"
q=$(perl -ne 'if (/<input type="hidden" name="q" value="([^"]*)">/) { $_ = $1; s/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/&/g; print }' "$work/confirm.dom")
[ "$q" = "$dave_query" ] || fail "the form's hidden q holds [$q] in Chromium, the page was asked for [$dave_query]"
register dave "$q"
fetch list "$base/ranking.json?mode=4"
expect_status list 200
perl -MJSON::PP -e '
    my ($file, $url) = @ARGV;
    open(my $fh, "<:raw", $file) or die "cannot read $file\n";
    my $doc = decode_json(do { local $/; <$fh> });
    my %by = map { $_->{name} => $_ } @{ $doc->{entries} };
    my $d = $by{Dave} or die "Dave is not listed\n";
    die "Dave: url [$d->{url}] score $d->{score} rank $d->{rank}\n"
        unless $d->{url} eq $url && $d->{score} == 50 && $d->{rank} == 5 && $doc->{total} == 5;
    my $m = $by{Mallory} or die "Mallory is not listed\n";
    die "Mallory: url [$m->{url}]\n" unless $m->{url} eq q{"><img src=x onerror=alert(1)>};
' "$work/list.body" "$dave_url" 2>"$work/list.err" \
    || fail "ranking.json after the form was sent: $(cat "$work/list.err"); body: $(cat "$work/list.body")"

# ---- Layout at 1280 and 390 px ------------------------------------------------------
# A verified game with its answers and a held entry, written into the
# database as the registration will write them; the service sees another
# writer's commit and makes its pages anew.
cat >"$work/evidence.pl" <<'PERL'
use strict;
use warnings;
use MIME::Base64;
# evidence.pl START KEYS_AND_MS...: the written evidence of a game, each
# answer "E600" (Enter after 600 ms) or "S850" (Space after 850 ms).
my ($start, @answers) = @ARGV;
my $bits = sprintf('%040b', $start);
my $count = sprintf('%b', @answers + 1);
$bits .= ('0' x (length($count) - 1)) . $count;
for (@answers) {
    my ($key, $ms) = /^([ES])(\d+)$/ or die "bad answer $_\n";
    $bits .= ($key eq 'E' ? '1' : '0') . ('1' x ($ms >> 8)) . '0' . sprintf('%08b', $ms & 255);
}
$bits .= '0' x ((8 - length($bits) % 8) % 8);
my $text = encode_base64(pack('B*', $bits), '');
$text =~ tr{+/}{-_};
$text =~ s/=+$//;
print "A$text";
PERL
register stroop "$(raw_query 700 320 80 161616 4 Stroop 'https://example.net/')"
register hal "$(raw_query 800 90 3 171717 4 Hal '')"
stroop_id=$(sed -n 's/.*id=\([0-9]*\)&.*/\1/p' "$work/stroop.location")
hal_id=$(sed -n 's/.*id=\([0-9]*\)&.*/\1/p' "$work/hal.location")
# The questions come from the start second alone: a first pass with every
# answer Enter tells which are 一致; the game then answers four in five
# right, 一致 ones quicker, with two long pauses.
start=1765000000
first=$(perl "$work/evidence.pl" "$start" $(for i in $(seq 400); do printf 'E600 '; done))
sqlite3 "$work/r.sqlite" "UPDATE entries SET answers = '$first' WHERE id = $stroop_id"
fetch probe "$base/entry.json?id=$stroop_id"
expect_status probe 200
answers=$(perl -MJSON::PP -e '
    open(my $fh, "<:raw", $ARGV[0]) or die; my $doc = decode_json(do { local $/; <$fh> });
    my @out;
    for my $a (@{ $doc->{answers} }) {
        my $n = $a->{n};
        my $right = $n % 5 != 0;
        my $enter = $a->{congruent} ? $right : !$right;
        my $ms = ($a->{congruent} ? 520 : 680) + ($n * 37) % 260;
        $ms = 9000 if $n == 40 || $n == 250;
        push @out, ($enter ? "E" : "S") . $ms;
    }
    print join(" ", @out);' "$work/probe.body")
evidence=$(perl "$work/evidence.pl" "$start" $answers)
sqlite3 "$work/r.sqlite" "UPDATE entries SET answers = '$evidence', verified = 1, interference = 160 WHERE id = $stroop_id;
    UPDATE entries SET held = 1, held_reason = 'test' WHERE id = $hal_id"
fetch stroopjson "$base/entry.json?id=$stroop_id"
grep -q '"verified":true' "$work/stroopjson.body" || fail "the verified entry's JSON: $(head -c 400 "$work/stroopjson.body")"

shots=${HVX_SHOT_DIR:-$work/shots}
layout_pages=()
for width in 1280 390; do
    layout_pages+=("$width:ranking:$base/ranking.cgi" "$width:entry-chart:$base/entry.cgi?id=$stroop_id"
                   "$width:entry-held:$base/entry.cgi?id=$hal_id" "$width:help-index:$site/soft/hvx/help/index.html"
                   "$width:help-modes:$site/soft/hvx/help/modes.html")
done
mkdir -p "$work/layout-profile"
"${HVX_PRIVATE_RUN[@]}" timeout -k 5 300 python3 "$(dirname "$0")/page_layout.py" "$work/layout-profile" "$shots" \
    "${layout_pages[@]}" >"$work/layout.json" 2>"$work/layout.err" \
    || fail "laying out the pages failed: $(tail -n 5 "$work/layout.err")"
perl -MJSON::PP -e '
    my $bad = 0;
    my %ink = ("ink-red" => "rgb(255, 0, 0)", "ink-blue" => "rgb(0, 0, 255)",
               "ink-yellow" => "rgb(255, 255, 0)", "ink-green" => "rgb(0, 128, 0)");
    my $seen = 0;
    while (my $line = <STDIN>) {
        my $f = decode_json($line);
        my $at = "$f->{name} at $f->{width} px";
        $seen++;
        if ($f->{overflow} > 0) { print "$at: $f->{overflow} px wider than the screen\n"; $bad++ }
        if ($f->{lettersPerLine}) { print "$at: $f->{lettersPerLine} names wrap after every letter\n"; $bad++ }
        if (!$f->{header}) { print "$at: no site header\n"; $bad++ }
        if ($f->{width} < 600 && $f->{hiddenShown}) { print "$at: $f->{hiddenShown} wide-screen cells shown\n"; $bad++ }
        if ($f->{width} >= 600 && $f->{name} eq "ranking" && !$f->{hiddenShown}) { print "$at: the figures are hidden\n"; $bad++ }
        if ($f->{name} eq "entry-chart" && !$f->{svg}) { print "$at: no chart\n"; $bad++ }
        if ($f->{name} eq "entry-chart" && $f->{chartTextPx} < 11) {
            print "$at: the chart has text of $f->{chartTextPx} px\n"; $bad++
        }
        for my $h (@{ $f->{brokenHeadings} }) { print "$at: the heading \"$h\" is broken over two lines\n"; $bad++ }
        if ($f->{name} =~ /^help/ && $f->{width} >= 600 && $f->{mainWidth} > 800) {
            print "$at: the help runs $f->{mainWidth} px wide\n"; $bad++
        }
        if ($f->{name} =~ /^help/) {
            my $n = 0;
            for my $k (sort keys %{ $f->{colours} }) {
                my ($class) = $k =~ /(ink-\w+)/ or next;
                $n++;
                next if $f->{colours}{$k} eq $ink{$class};
                print "$at: [$k] shows $f->{colours}{$k}, expected $ink{$class}\n";
                $bad++;
            }
            if ($n < 4) { print "$at: only $n coloured examples found\n"; $bad++ }
        }
    }
    if ($seen != 10) { print "$seen pages laid out, expected 10\n"; $bad++ }
    exit($bad ? 1 : 0);' <"$work/layout.json" >"$work/layout.problems" \
    || fail "layout:"$'\n'"$(cat "$work/layout.problems")"$'\n'"$(cat "$work/layout.json")"

kill -0 "$service_pid" 2>/dev/null || fail "the service ended during the test"
[ -z "${HVX_SHOT_DIR:-}" ] || note "screenshots in $HVX_SHOT_DIR: ranking-{confirm,entry,ranking,site}.png and {ranking,entry-chart,entry-held,help-index,help-modes}-{1280,390}.png"
note "ok"
