#!/usr/bin/env python3
"""Checks the include rules two ways on a small tree made per case: the build's check
(cmake/CheckGameIncludes.cmake) and tools/includes.py. Usage: includes_test.py CMAKE"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "cmake", "CheckGameIncludes.cmake")
TOOL = os.path.join(ROOT, "tools", "includes.py")

RULES = "# lowest first\nplatform:\nlow: platform\nhigh: platform low\n"
# A tree that keeps the rules: the platform alone includes a third-party header.
TREE = {
    "src/platform/Core.h": "#pragma once\n#include <SDL2/SDL.h>\n",
    "src/low/A.h": "#pragma once\n\n#include \"platform/Core.h\"\n",
    "src/high/B.h": "#pragma once\n#include \"low/A.h\"\n",
    "src/high/B.cpp": "#include \"high/B.h\"\n\n#include <vector>\n#include \"backends/x.h\"\n",
}

# name, lines added to files (or a file's whole text), rules, what the build's check says
# (None: it passes), and the cycle includes.py reports.
CASES = [
    ("clean", {}, RULES, None, None),
    ("upward", {"src/low/A.h": "// the wrong way\n#include \"high/B.h\"\n"}, RULES,
     'src/low/A.h:5: #include "high/B.h": low/ may include only platform (not high/)',
     "high low"),
    ("upward_spaced", {"src/low/A.h": "  #  include \"high/B.h\"\n"}, RULES,
     'src/low/A.h:4: #  include "high/B.h": low/ may include only platform (not high/)',
     "high low"),
    ("platform_to_game", {"src/platform/Core.h": "#include \"low/A.h\"\n"}, RULES,
     'src/platform/Core.h:3: #include "low/A.h": platform/ may include only no other folder'
     ' (not low/)', "low platform"),
    ("third_party", {"src/high/B.cpp": "#include <nlohmann/json.hpp>\n"}, RULES,
     "src/high/B.cpp:5: #include <nlohmann/json.hpp>: only src/platform may include"
     " third-party headers", None),
    ("unlisted_folder", {"src/extra/C.h": "#pragma once\n"}, RULES,
     "src/extra/C.h: its folder src/extra is not in", None),
    ("rules_upward", {}, RULES + "platform2: high later\nlater:\n", "may name only folders"
     " listed above it, not later", None),
]


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def make_tree(tmp, added):
    files = dict(TREE)
    for path, text in added.items():
        files[path] = files.get(path, "") + text
    for path, text in files.items():
        full = os.path.join(tmp, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return sorted(files)


def main():
    cmake = sys.argv[1]
    for name, added, rules, says, cycle in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            files = make_tree(tmp, added)
            rules_file = os.path.join(tmp, "rules.txt")
            with open(rules_file, "w") as f:
                f.write(rules)
            stamp = os.path.join(tmp, "stamp")
            listed = os.path.join(tmp, "files")
            with open(listed, "w") as f:
                f.write(";".join(files))
            p = subprocess.run([cmake, "-DROOT=" + tmp, "-DLIST=" + listed,
                                "-DRULES=" + rules_file, "-DSTAMP=" + stamp, "-P", CHECK],
                               capture_output=True, text=True, timeout=60)
            out = p.stdout + p.stderr
            if says is None:
                if p.returncode != 0 or not os.path.exists(stamp):
                    fail("%s: the check failed on a good tree\n%s" % (name, out))
            else:
                # CMake wraps long messages: compare with the line breaks taken out.
                flat = " ".join(out.split())
                if p.returncode == 0 or os.path.exists(stamp):
                    fail("%s: the check passed\n%s" % (name, out))
                if " ".join(says.split()) not in flat:
                    fail("%s: expected %r in\n%s" % (name, says, out))
            t = subprocess.run([sys.executable, TOOL, "--src", os.path.join(tmp, "src"),
                                "--order", rules_file, "--check"],
                               capture_output=True, text=True, timeout=60)
            if name == "rules_upward":
                if t.returncode == 0 or "not later" not in t.stderr:
                    fail("%s: includes.py took the rules\n%s%s" % (name, t.stdout, t.stderr))
                continue
            cycles = t.stdout.split("cycles:")[1].split("\n")
            if cycle is None:
                if cycles[0].strip() != "none":
                    fail("%s: includes.py found a cycle\n%s" % (name, t.stdout))
            elif cycles[1].strip() != cycle:
                fail("%s: includes.py: expected the cycle %r\n%s" % (name, cycle, t.stdout))
            wants = 0 if says is None or name == "third_party" else 1
            if t.returncode != wants:
                fail("%s: includes.py exit %d, expected %d\n%s%s" %
                     (name, t.returncode, wants, t.stdout, t.stderr))
    print("ok")


if __name__ == "__main__":
    main()
