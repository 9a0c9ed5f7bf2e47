#!/usr/bin/env python3
"""Judges the leak reports of the programs that run Qt WebEngine under AddressSanitizer.

Chromium inside Qt WebEngine leaves its singletons, threads and profile state to the end of the
process, and Debian's library carries no symbols for its internal functions, so its leaks cannot be
named in a suppression file. Those programs therefore write their sanitizer reports to a folder
instead of failing on them (tests/CMakeLists.txt), and this script reads them afterwards:

  leaks.py clear FOLDER                 empty the folder before the tests run
  leaks.py check FOLDER OURS [OURS...]  judge every report in it

A leak is WebEngine's when, walking its stack from the allocation towards the thread's start, a
frame of libQt6WebEngineCore comes before any frame of the project (a frame naming a file or
program under one of the OURS folders). Everything else fails the check: the project's own
allocations, also those made inside a WebEngine callback (the project's frame comes first), leaks
of other libraries that the suppression file does not name, and every other sanitizer report.
"""

import os
import re
import shutil
import sys

FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ ")
LEAK = re.compile(r"^(Direct|Indirect) leak of ")
WEBENGINE = "libQt6WebEngineCore.so"
RUNTIME = ("libsanitizer/", "libasan.so", "libubsan.so", "liblsan.so")
# Report lines that are neither a leak nor part of one and do not fail the check.
HARMLESS = re.compile(
    r"^(=+|==\d+==ERROR: LeakSanitizer: detected memory leaks|SUMMARY: AddressSanitizer: \d+ byte\(s\) "
    r"leaked in \d+ allocation\(s\)\.|==\d+==WARNING: ASan is ignoring requested __asan_handle_no_return.*|"
    r"False positive error reports may follow|For details see .*|)$")


def leaks_in(text):
    """Splits a report into its leaks (heading and frames) and the lines outside any leak."""
    leaks, other, current = [], [], None
    for line in text.splitlines():
        if LEAK.match(line):
            current = [line]
            leaks.append(current)
        elif current is not None and FRAME.match(line):
            current.append(line)
        else:
            current = None
            if not HARMLESS.match(line.strip()):
                other.append(line)
    return leaks, other


def owner(leak, ours):
    """'webengine', 'ours' or 'unexplained': whose frame comes first below the allocator."""
    for frame in leak[1:]:
        if any(part in frame for part in RUNTIME):
            continue
        if any(folder in frame for folder in ours):
            return "ours"
        if WEBENGINE in frame:
            return "webengine"
    return "unexplained"


def check(folder, ours):
    ours = [os.path.join(os.path.realpath(path), "") for path in ours]
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    failed, accepted = [], 0
    for name in names:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as report:
            leaks, other = leaks_in(report.read())
        for leak in leaks:
            verdict = owner(leak, ours)
            if verdict == "webengine":
                accepted += 1
                continue
            what = "the project's own leak" if verdict == "ours" else "a leak no suppression names"
            failed.append(f"{name}: {what}\n" + "\n".join(leak))
        if other:
            failed.append(f"{name}: a sanitizer report\n" + "\n".join(other))
    for text in failed:
        print(text + "\n")
    print(f"{len(names)} report(s), {accepted} leak(s) of Qt WebEngine's own, {len(failed)} problem(s)")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "clear":
        shutil.rmtree(argv[2], ignore_errors=True)
        os.makedirs(argv[2])
        return 0
    if len(argv) >= 4 and argv[1] == "check":
        return check(argv[2], argv[3:])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
