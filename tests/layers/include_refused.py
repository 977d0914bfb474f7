#!/usr/bin/env python3
"""Each library compiles only against its own headers and those of the
libraries it names: a probe source, preprocessed with exactly the flags of
one of the library's own sources (from the build's compile_commands.json),
includes a header the library may use, which must be found, and one from a
layer it does not name, which the compiler must refuse as not found. (The
preprocessor alone finds headers; the build compiles the rest.)

usage: include_refused.py BUILD_DIR
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# library, a header it names, a header against the layers' order
CASES = [
    ("hvxcommon", "common/Formats.h", "game/AnswerLog.h"),
    ("hvxplatform", "platform/Clock.h", "widgets/Widgets.h"),
    ("hvxgame", "common/GameRules.h", "scores/History.h"),
    ("hvxscores", "game/AnswerLog.h", "stats/StatsForm.h"),
    ("hvxranking", "widgets/Widgets.h", "app/GameForm.h"),
    ("hvxstudy", "common/StroopFigures.h", "studywindow/StudyWindow.h"),
    ("hvxhttp", "server/http/Reply.h", "server/Store.h"),
    ("hvxserverlib", "server/http/Reply.h", "game/Stats.h"),
]


def command_of(entries, library):
    marker = f"/CMakeFiles/{library}.dir/"
    for e in entries:
        out = e.get("output", "")
        if marker in e.get("command", "") or marker in out:
            if e["file"].endswith((".cpp", ".cxx")) and "_autogen" not in e["file"]:
                return e
    return None


def compile_probe(entry, header, probe_dir):
    probe = os.path.join(probe_dir, "probe.cpp")
    with open(probe, "w") as f:
        f.write(f'#include "{header}"\nint probe_main();\n')
    args = shlex.split(entry["command"])
    kept = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD") or a == entry["file"]:
            continue
        kept.append(a)
    kept += ["-E", "-o", os.devnull, probe]
    return subprocess.run(kept, cwd=entry["directory"], capture_output=True, text=True)


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    failures = 0
    with tempfile.TemporaryDirectory() as probe_dir:
        for n, (library, allowed, refused) in enumerate(CASES):
            entry = command_of(entries, library)
            if entry is None:
                print(f"FAIL {library}: no compile command of its own in compile_commands.json")
                failures += 1
                continue
            own = os.path.join(probe_dir, str(n))
            os.makedirs(own)
            ok = compile_probe(entry, allowed, own)
            if ok.returncode != 0:
                print(f"FAIL {library}: a header it names, {allowed}, was not found:\n{ok.stderr}")
                failures += 1
            bad = compile_probe(entry, refused, own)
            if bad.returncode == 0:
                print(f"FAIL {library}: #include \"{refused}\" compiled, against the layers' order")
                failures += 1
            elif "No such file or directory" not in bad.stderr or refused not in bad.stderr:
                print(f"FAIL {library}: #include \"{refused}\" failed for another reason:\n{bad.stderr}")
                failures += 1
            else:
                said = next(l for l in bad.stderr.splitlines() if "fatal error" in l)
                print(f"ok   {library}: {allowed} compiles; {refused} is refused: {said.split('fatal error:')[1].strip()}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
