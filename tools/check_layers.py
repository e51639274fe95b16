#!/usr/bin/env python3
"""Holds the tree to the layer order of cmake/layers.txt.

Fails when a source file includes a header of a later layer, or when a CMakeLists.txt links a
library (or a target depends on one) of a later layer. Tests beside the code count as their
folder's code. Folders outside the list (fuzz, bench) sit on top of everything and are not checked.
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.c', '.in')
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
COMMAND_RE = re.compile(r'\b(karvell_library|target_link_libraries|add_dependencies)\s*\(([^)]*)\)', re.S)
DEFINE_RE = re.compile(r'\b(karvell_library|add_library|add_executable)\s*\(\s*([\w:.-]+)', re.S)
UNCHECKED_TOP = ('fuzz', 'bench', 'build', 'cmake')


def read_layers(root):
    layers = []
    with open(os.path.join(root, 'cmake', 'layers.txt'), encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                layers.append(line.strip('/'))
    return layers


def layer_of(path, layers):
    """Index of the layer that owns a repository-relative path (longest folder prefix), or None."""
    best = None
    best_len = -1
    for i, folder in enumerate(layers):
        if (path == folder or path.startswith(folder + '/')) and len(folder) > best_len:
            best, best_len = i, len(folder)
    return best


def strip_cmake_comments(text):
    return '\n'.join(re.sub(r'#.*$', '', line) for line in text.splitlines())


def walk(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, '/')
        if rel_dir == '.':
            dirnames[:] = [d for d in dirnames if not d.startswith('.') and d not in UNCHECKED_TOP]
            continue
        dirnames[:] = [d for d in dirnames if not d.startswith('.') and d != 'testdata']
        for name in filenames:
            yield rel_dir, name


def check(root):
    layers = read_layers(root)
    problems = []
    cmake_files = []

    for rel_dir, name in walk(root):
        rel = rel_dir + '/' + name
        own = layer_of(rel, layers)
        if name == 'CMakeLists.txt':
            if own is None:
                problems.append(f'{rel}: folder {rel_dir} is not in cmake/layers.txt')
                continue
            cmake_files.append((rel, own))
            continue
        if own is None or not name.endswith(SOURCE_SUFFIXES):
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            text = f.read()
        for m in INCLUDE_RE.finditer(text):
            target = layer_of(m.group(1), layers)
            if target is not None and target > own:
                line = text.count('\n', 0, m.start()) + 1
                problems.append(f'{rel}:{line}: includes {m.group(1)} of the later layer '
                                f'{layers[target]} (this file is in {layers[own]})')

    # Which folder defines which target.
    owner = {}
    texts = {}
    for rel, own in cmake_files:
        with open(os.path.join(root, rel), encoding='utf-8') as f:
            texts[rel] = strip_cmake_comments(f.read())
        for m in DEFINE_RE.finditer(texts[rel]):
            name = m.group(2)
            if m.group(1) == 'karvell_library':
                owner['karvell_' + name] = own
                owner['karvell_' + name + '_tests'] = own
            else:
                owner[name] = own

    for rel, own in cmake_files:
        text = texts[rel]
        for m in COMMAND_RE.finditer(text):
            args = m.group(2).split()
            if not args:
                continue
            subject = 'karvell_' + args[0] if m.group(1) == 'karvell_library' else args[0]
            subject_layer = owner.get(subject, own)
            for dep in args[1:]:
                dep_layer = owner.get(dep)
                if dep_layer is not None and dep_layer > subject_layer:
                    line = text.count('\n', 0, m.start()) + 1
                    problems.append(f'{rel}:{line}: {subject} ({layers[subject_layer]}) depends on '
                                    f'{dep} of the later layer {layers[dep_layer]}')
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} dependencies point up the layer order of cmake/layers.txt')
        return 1
    print('Every include and library dependency points down the layer order.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
