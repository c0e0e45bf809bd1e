#!/usr/bin/env python3
"""Checks that each source folder includes only the layers below it.

    check_layers.py SRC LAYER=DEP,DEP ...   checks the tree under SRC against the table
    check_layers.py --self-test LAYER=...   proves the check refuses a back edge

The table comes from CMakeLists.txt, where the same lists link the libraries: a layer may include
itself and every layer its dependencies reach. The core layers include no Qt, FFmpeg, PortAudio or
LAME header; only platform does, and the desktop app's layers (app, ui) include Qt. Exits 1 and names every offending line when the tree breaks a rule.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# Headers of the libraries that only the platform layer (and the app) may see.
PLATFORM_ONLY = re.compile(r'^(Q[A-Za-z]*(/|$)|Qt[A-Za-z]*/|libav[a-z]*/|libsw[a-z]*/|portaudio\.h$|lame/)')
QT = re.compile(r'^(Q[A-Za-z]*(/|$)|Qt[A-Za-z]*/)')
# The desktop app's layers: the only ones besides platform that see Qt.
QT_LAYERS = {"app", "ui"}


def parse_table(entries):
    deps = {}
    for entry in entries:
        layer, _, listed = entry.partition("=")
        deps[layer] = [d for d in listed.split(",") if d]
    for layer, below in deps.items():
        for d in below:
            if d not in deps:
                sys.exit(f"check_layers: {layer} depends on unknown layer {d}")
    return deps


def reachable(deps):
    reach = {}

    def visit(layer, path):
        if layer in path:
            sys.exit("check_layers: the layer table has a cycle: " + " -> ".join(path + [layer]))
        if layer not in reach:
            seen = {layer}
            for d in deps[layer]:
                seen |= visit(d, path + [layer])
            reach[layer] = seen
        return reach[layer]

    for layer in deps:
        visit(layer, [])
    return reach


def faults(src, deps):
    reach = reachable(deps)
    found = []
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src)
        layer = rel.split(os.sep)[0]
        if layer not in deps:
            continue
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f"{os.path.relpath(path, src)}:{number}"
                    if kind == "<":
                        allowed = layer == "platform" or (layer in QT_LAYERS and QT.match(target))
                        if not allowed and PLATFORM_ONLY.match(target):
                            found.append(f"{where}: {layer} includes the library header <{target}>")
                        continue
                    top = target.split("/")[0]
                    if "/" in target and top in deps and top not in reach[layer]:
                        found.append(f"{where}: {layer} includes \"{target}\" from the layer above it")
    return found


def self_test(deps):
    # A lowest and a highest layer, with a header in the lowest that reaches up.
    order = sorted(deps, key=lambda layer: len(reachable(deps)[layer]))
    low, high = order[0], order[-1]
    with tempfile.TemporaryDirectory() as src:
        for layer in deps:
            os.makedirs(os.path.join(src, layer))
        with open(os.path.join(src, high, "top.h"), "w") as f:
            f.write(f'#include "{low}/bottom.h"\n')
        with open(os.path.join(src, low, "bottom.h"), "w") as f:
            f.write("#include <vector>\n")
        if faults(src, deps):
            print("check_layers: a downward include was refused")
            return 1
        with open(os.path.join(src, low, "bottom.h"), "a") as f:
            f.write(f'#include "{high}/top.h"\n')
        if not faults(src, deps):
            print(f"check_layers: an include from {low} up to {high} was not refused")
            return 1
        with open(os.path.join(src, low, "bottom.h"), "w") as f:
            f.write("#include <QWidget>\n")
        if low != "platform" and not faults(src, deps):
            print(f"check_layers: a Qt header in {low} was not refused")
            return 1
    print("check_layers: refuses back edges and library headers")
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "--self-test":
        return self_test(parse_table(argv[2:]))
    if len(argv) < 3:
        print(__doc__)
        return 2
    found = faults(argv[1], parse_table(argv[2:]))
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) break the layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
