#!/usr/bin/env bash
# The study mode's BIDS output as the BIDS validator reads it.
#
#   bids_validator.sh WRITER PROTOCOL CACHE
#   bids_validator.sh --dataset DIR CACHE
#
# The second form validates a dataset written elsewhere (a study played
# with real keys) and requires no error in it.
#
# WRITER (study_sessionwriter) writes a small study with the PROTOCOL: a
# complete, a stopped and an unfinished session of two participants. The
# validator must find no error in its bids/ folder; its warnings are shown.
# To be sure the check can fail at all, a copy with a file BIDS does not
# know must give an error.
#
# The validator is the npm package bids-validator 1.15.0, the last of its
# JavaScript line (Debian has none). Its command is one bundled file, so
# `npm pack` fetches the package alone (about 20 MB, once) into CACHE,
# without the hundreds of packages its manifest lists for development.
set -euo pipefail

dataset=""
if [ "$1" = --dataset ]; then
    dataset=$2
else
    writer=$1
    protocol=$2
fi
cache=$3
version=1.15.0
package=$cache/node_modules/bids-validator

for tool in node npm; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "$tool was not found; scripts/deps.sh installs it (npm)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$cache"
(
    flock 9
    if [ "$(node -p "require('$package/package.json').version" 2>/dev/null)" != "$version" ]; then
        echo "fetching bids-validator $version from npm into $cache"
        (cd "$work" && npm pack --silent "bids-validator@$version" >/dev/null) ||
            { echo "npm could not fetch bids-validator $version" >&2; exit 1; }
        rm -rf "$package" "$cache/unpacked"
        mkdir -p "$cache/unpacked" "$cache/node_modules"
        tar -xzf "$work/bids-validator-$version.tgz" -C "$cache/unpacked" --strip-components=1
        mv "$cache/unpacked" "$package"
    fi
) 9>"$cache/.lock"

# validate DIR: runs the validator on DIR, prints its errors and warnings
# and the number of errors last.
validate()
{
    # The validator's command finds its own package as node_modules/bids-validator.
    node "$package/bin/bids-validator" "$1" --json 2>"$work/stderr" >"$work/report.json" || true
    node -e '
        const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        for (const kind of ["errors", "warnings"])
            for (const issue of report.issues[kind]) {
                console.error(`${kind === "errors" ? "ERROR" : "warning"} ${issue.key}: ${issue.reason}`);
                for (const f of issue.files.slice(0, 3))
                    if (f.file) console.error(`    ${f.file.relativePath}${f.evidence ? ": " + f.evidence : ""}`);
            }
        console.log(report.issues.errors.length);
    ' "$work/report.json" || { cat "$work/stderr" >&2; echo "the validator wrote no report" >&2; exit 1; }
}

if [ -n "$dataset" ]; then
    echo "bids-validator $version on $dataset:"
    errors=$(validate "$dataset")
    [ "$errors" = 0 ] || { echo "FAIL: the validator found $errors error(s) in $dataset" >&2; exit 1; }
    echo "no error"
    exit 0
fi

"$writer" sample "$work/study" "$protocol"

for f in sub-P01/ses-1/beh/sub-P01_ses-1_task-stroop_beh.tsv sub-P01/ses-2/beh/sub-P01_ses-2_task-stroop_beh.tsv \
    sub-P02/ses-1/beh/sub-P02_ses-1_task-stroop_beh.tsv sub-P01/sub-P01_sessions.tsv; do
    [ -s "$work/study/bids/$f" ] || { echo "the writer made no bids/$f" >&2; exit 1; }
done

echo "bids-validator $version on the study's bids/:"
errors=$(validate "$work/study/bids")
if [ "$errors" != 0 ]; then
    echo "FAIL: the validator found $errors error(s) in the BIDS output" >&2
    exit 1
fi
echo "no error"

cp -r "$work/study/bids" "$work/damaged"
echo "not BIDS" >"$work/damaged/sub-P01/ses-1/beh/notes.txt"
echo "bids-validator $version on a copy with a file BIDS does not know:"
errors=$(validate "$work/damaged")
if [ "$errors" = 0 ]; then
    echo "FAIL: the validator found no error in a dataset with a stray file; the check cannot fail" >&2
    exit 1
fi
echo "$errors error(s), as it should"
