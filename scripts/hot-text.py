#!/usr/bin/python3
"""Writes cmake/hot-text.ld: the functions the program runs when it starts
and when it prints price tags, laid together at the head of its code.

    scripts/hot-text.py [BUILD_DIR]

The system maps a program's code into memory 64 KB at a time around each
piece it runs, so a few small functions spread over the file make most of
it resident. The linker script puts the functions run on these roads side
by side (the build compiles each function into a section of its own), the
print's first, so that the print touches a few stretches of code and the
rest of the file stays on disk.

The functions are those callgrind (valgrind's) sees run in the benchmarks
of the two roads from BUILD_DIR (build/ by default): BM_PrintTicketsToPdf
at 1 000 and 10 000 tags in app_bench and the program's own start to its
painted main window (BM_ProgramStartToExit). Run it again when the roads
change much; a function missing from the list, or one named that is gone,
only costs memory, never correctness. Needs valgrind and a built
BUILD_DIR; takes about two minutes.
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "cmake", "hot-text.ld")
# A section name the linker script can spell: what the compiler makes of a
# function's symbol (clones end in .constprop.0, .isra.0, .part.0).
PLAIN = re.compile(r"^[A-Za-z_][A-Za-z0-9_.$]*$")
# A constructor or destructor runs under its complete-object name (C1, D1),
# an alias of the base-object one (C2, D2) that names the section.
COMPLETE = re.compile(r"(?<=[A-Za-z0-9_])([CD])1(?=[EI])")
HEADER = """\
/* The functions the program runs on its start and on a print of price
   tags, the print's first: the build's linker script (cmake/Project.cmake)
   puts them together at the head of the program's code, so that these
   roads make few pages of the program file resident. Written by
   scripts/hot-text.py from callgrind runs of the benchmarks; a name that
   matches no function is passed over. */
"""


def functions_run(profile, program):
    """Names (as symbols) of the functions of the program file named program
    that ran in a callgrind profile; callgrind names a name once and then by
    number."""
    objects, names = {}, {}
    current, found = None, set()
    with open(profile, errors="replace") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if not sep or key not in ("ob", "cob", "fn", "cfn"):
                continue
            table = objects if key in ("ob", "cob") else names
            m = re.match(r"\((\d+)\)(?: (.*))?$", value)
            if m:
                if m.group(2) is not None:
                    table[m.group(1)] = m.group(2)
                value = table.get(m.group(1), "")
            if key == "ob":
                current = value
            elif key == "fn" and current and current.endswith("/" + program):
                # A recursive call's cost is named fn'2.
                found.add(re.sub(r"'\d+$", "", value))
    return {n for n in found if PLAIN.match(n)}


def sections(name):
    """The section names a function may have: its own, and for a
    constructor or destructor also its base-object one."""
    base = COMPLETE.sub(r"\g<1>2", name)
    return [name] if base == name else [name, base]


def same_code(path):
    """For each function symbol of the program file at path, the names of
    every function symbol at its address: the compiler lets identical
    functions share one body, whose section bears one of their names."""
    at, names = {}, {}
    out = subprocess.run(["nm", "--defined-only", path], check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW":
            at[fields[2]] = fields[0]
            names.setdefault(fields[0], []).append(fields[2])
    return {name: names[address] for name, address in at.items()}


def profile(tmp, name, program, argv, children=False):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                    "--trace-children=%s" % ("yes" if children else "no"),
                    "--callgrind-out-file=%s" % os.path.join(tmp, name + ".%p")] + argv,
                   check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = set()
    for f in os.listdir(tmp):
        if f.startswith(name + "."):
            found |= functions_run(os.path.join(tmp, f), program)
    return found


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    bench = os.path.join(build, "bench", "app_bench")
    with tempfile.TemporaryDirectory() as tmp:
        printing = profile(tmp, "print", "app_bench",
                           [bench, "--benchmark_filter=^BM_PrintTicketsToPdf/(1000|10000)/"])
        # The benchmark starts the program itself in new processes.
        start = profile(tmp, "start", "pricetags",
                        [bench, "--benchmark_filter=^BM_ProgramStartToExit$",
                         "--benchmark_min_time=0.01"], children=True)
    if not printing or not start:
        raise SystemExit("no functions found: is %s built?" % build)
    shared = same_code(bench)
    shared.update(same_code(os.path.join(build, "app", "pricetags")))
    written = set()
    with open(OUTPUT, "w") as out:
        out.write(HEADER)
        for name in sorted(printing) + sorted(start - printing):
            for alike in [name] + sorted(set(shared.get(name, [])) - {name}):
                for section in sections(alike):
                    if section not in written:
                        written.add(section)
                        out.write("*(.text.%s)\n" % section)
    print("%s: %d functions of the print, %d more of the start"
          % (os.path.relpath(OUTPUT, ROOT), len(printing), len(start - printing)))


if __name__ == "__main__":
    main()
