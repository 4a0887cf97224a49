#!/usr/bin/env python3
"""The include graph between the game's folders under src/.

Counts the `#include "folder/..."` lines of each game folder by the folder they reach,
lists the pairs of folders that include each other and the cycles of the folder graph,
and, with --check, the includes that go against the order in cmake/GameFolders.txt.

  tools/includes.py            the graph, mutual pairs and cycles
  tools/includes.py --check    also the includes against the order; exit 1 if any
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
ROOT = pathlib.Path(__file__).resolve().parent.parent


def read_order(path):
    """Folder -> set of folders it may include, from the rules file (lowest first)."""
    allowed = {}
    for n, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        if ':' not in line:
            sys.exit(f'{path}:{n}: expected "folder: folders it may include"')
        name, deps = line.split(':', 1)
        for dep in deps.split():
            if dep not in allowed:
                sys.exit(f'{path}:{n}: {name.strip()} may name only folders listed above it, '
                         f'not {dep}')
        allowed[name.strip()] = set(deps.split())
    return allowed


def scan(src, folders):
    """(folder, file, line number, included folder) for each include across folders."""
    for folder in folders:
        for f in sorted((src / folder).rglob('*')):
            if f.suffix not in ('.h', '.cpp'):
                continue
            for n, line in enumerate(f.read_text(errors='replace').splitlines(), 1):
                m = INCLUDE.match(line)
                if m and m.group(1) != folder and m.group(1) in folders:
                    yield folder, f.relative_to(src.parent), n, m.group(1)


def cycles(edges, nodes):
    """Strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--src', type=pathlib.Path, default=ROOT / 'src')
    ap.add_argument('--order', type=pathlib.Path, default=ROOT / 'cmake/GameFolders.txt')
    ap.add_argument('--check', action='store_true')
    args = ap.parse_args()

    allowed = read_order(args.order)
    folders = {p.name for p in args.src.iterdir() if p.is_dir()}
    counts, edges, bad = {}, {}, []
    for folder, f, n, target in scan(args.src, folders):
        counts[(folder, target)] = counts.get((folder, target), 0) + 1
        edges.setdefault(folder, set()).add(target)
        if folder in allowed and target not in allowed[folder]:
            bad.append(f'{f}:{n}: {folder}/ may not include {target}/')

    print('includes between folders (from -> to: lines)')
    for (a, b), c in sorted(counts.items()):
        print(f'  {a} -> {b}: {c}')
    mutual = sorted((a, b) for (a, b) in counts if a < b and (b, a) in counts)
    print('folders that include each other:', 'none' if not mutual else '')
    for a, b in mutual:
        print(f'  {a} <-> {b} ({counts[(a, b)]} / {counts[(b, a)]})')
    found = cycles(edges, folders)
    print('cycles:', 'none' if not found else '')
    for comp in found:
        print('  ' + ' '.join(comp))
    if args.check:
        unknown = sorted(folders - set(allowed))
        for folder in unknown:
            bad.append(f'{args.src.name}/{folder}: folder missing from {args.order.name}')
        print('includes against the order:', 'none' if not bad else '')
        for b in bad:
            print('  ' + b)
        return 1 if bad else 0
    return 0


if __name__ == '__main__':
    sys.exit(main())
