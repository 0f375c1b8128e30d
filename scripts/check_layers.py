#!/usr/bin/env python3
"""Checks that the program's folders include one another one way only.

Every #include "..." of the source folders is mapped to the folder it names.
A file may include its own folder and any layer below its own; it may not
include a higher layer, nor a folder of its own layer unless the table lets it.
Each offence is printed as one line

    file:line include -> reason

and the check fails (exit 1). With --tests the test folders are checked too:
tests/<folder>/ is held to <folder>'s layer (each test program links only its
folder's library and those below); tests/support/ holds the helpers shared by
the test programs: its own files sit on the lowest layer, those of
tests/support/<folder>/ on <folder>'s layer.

Usage: scripts/check-layers [--tests] [--root DIR]
"""

import os
import re
import sys

# The layers, bottom up. A layer may hold more than one folder (siblings);
# a folder includes its own layer's siblings only where SIBLING_INCLUDES says so.
LAYERS = [
    ["platform"],                 # seams over the operating system and Debian's libraries;
                                  # text, code pages, clock, atomic writes, program state
    ["foundation"],               # routine library, grids, edit controls, evaluator, master-data access, logs
    ["workspace"],                # the order, its header, settings values and files, batch state
    ["masterdata", "optimiser"],  # the subsystems
    ["export"],                   # files
    ["reports"],                  # documents (may call file writers)
    ["app"],                      # windows, menu commands, batch runner, start-up
]
# (from, to): sibling includes the table allows.
SIBLING_INCLUDES = set()
# Files at the top of the tree that belong to a layer.
TOP_FILES = {"main.cpp": "app"}
# tests/support/ itself sits on the lowest layer.
TEST_SUPPORT_LAYER = LAYERS[0][0]
# ----------------------------------------------------------------------------

RANK = {folder: i for i, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def support_layer(parts):
    """The layer of a file of tests/support/ (parts: its path split at "/"),
    or None for a folder of it that names no layer."""
    if len(parts) == 3:
        return TEST_SUPPORT_LAYER
    return parts[2] if parts[2] in RANK else None


def layer_of_source(path):
    """The folder whose rules a file of the tree follows, or None."""
    if path in TOP_FILES:
        return TOP_FILES[path]
    parts = path.split("/")
    if parts[0] in RANK and len(parts) > 1:
        return parts[0]
    if parts[0] == "tests" and len(parts) > 2:
        if parts[1] == "support":
            return support_layer(parts)
        if parts[1] in RANK:
            return parts[1]
    return None


def folder_of_target(path):
    parts = path.split("/")
    if parts[0] in RANK and len(parts) > 1:
        return parts[0]
    if parts[0] == "tests" and len(parts) > 2:
        if parts[1] == "support":
            return support_layer(parts)
        if parts[1] in RANK:
            return parts[1]  # a fixture of a test folder: that folder's layer
    return None


def includes(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def free_header(root, rel):
    """A header outside the layers that includes nothing of the program
    (for example a benchmark's order generator shared with tests)."""
    full = os.path.join(root, rel)
    if not os.path.isfile(full):
        return False
    return not any(True for _ in includes(root, rel))


def source_files(root, with_tests):
    tops = [folder for layer in LAYERS for folder in layer]
    if with_tests:
        tops.append("tests")
    for top in tops:
        for dirpath, dirnames, names in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(dirpath, name), root)
    for name in TOP_FILES:
        if os.path.isfile(os.path.join(root, name)):
            yield name


def check(root, with_tests):
    """(file, include, line of the report) for every include against the layers."""
    offences = []
    for rel in source_files(root, with_tests):
        own = layer_of_source(rel)
        if own is None:
            continue
        for number, target in includes(root, rel):
            if target.endswith(".moc"):
                continue
            if "/" not in target or target.startswith("."):  # relative to the file
                target = os.path.normpath(os.path.join(os.path.dirname(rel), target))
            to = folder_of_target(target)
            where = "%s:%d %s" % (rel, number, target)
            reason = None
            if to is None:
                if rel.startswith("tests/") and free_header(root, target):
                    continue
                reason = "not a folder of the program"
            elif to == own:
                continue
            elif RANK[to] > RANK[own]:
                reason = "%s is above %s" % (to, own)
            elif RANK[to] == RANK[own] and (own, to) not in SIBLING_INCLUDES:
                reason = "%s and %s are siblings that do not include each other" % (own, to)
            if reason:
                offences.append((rel, target, "%s -> %s" % (where, reason)))
    return offences


def main(argv):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    with_tests = False
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--tests":
            with_tests = True
        elif a == "--root" and args:
            root = args.pop(0)
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    offences = check(os.path.normpath(root), with_tests)
    for _, _, line in offences:
        print(line)
    if offences:
        print("check-layers: %d include(s) against the layers" % len(offences), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
