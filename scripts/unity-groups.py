#!/usr/bin/env python3
"""Sorts each target's sources into unity batches whose files can share one translation unit.

Input (the file named as the first argument): lines "target<TAB>source". Output on stdout: lines
"target<TAB>source<TAB>batch", the batch "-" for a file that stays out of the batches: one that
several targets compile (a batch would bring its definitions into a program twice). Two files go into the same batch only if they define no name twice
at namespace scope (helpers in unnamed namespaces, file-level constants, local classes), and a
file that defines a macro gets a batch of its own. Names are found by a light scan of the source,
not by a compiler: a clash it misses shows as a "redefinition" error, and renaming the helper
mends it.
"""
import re
import sys

BATCH = int(sys.argv[2]) if len(sys.argv) > 2 else 8

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "static_assert", "operator",
            "decltype", "alignof", "template", "typename", "else", "do", "case", "default"}


def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"(?<![\w])'(\\.|[^'\\\n])+'", "''", text)
    return re.sub(r"^[ \t]*#[^\n]*(\\\n[^\n]*)*", "", text, flags=re.M)


def declared(statement):
    """The name a namespace-scope declaration introduces, or None."""
    s = " ".join(statement.split())
    if not s or s.startswith(("namespace", "using namespace", 'extern "C"', "TEST", "INSTANTIATE_", "static_assert")):
        return None
    s = re.sub(r"^template\s*<.*?>\s*(?=\w)", "", s)
    m = re.match(r"^using\s+(\w+)\s*=", s)
    if m:
        return m.group(1)
    m = re.match(r"^typedef\s.*?(\w+)\s*$", s)
    if m:
        return m.group(1)
    m = re.match(r"^(?:enum\s+class|enum\s+struct|class|struct|enum|union)\s+(?:\[\[.*?\]\]\s*)?(\w+)", s)
    if m:
        return m.group(1)
    head = re.split(r"\(|=|\[|\{", s, maxsplit=1)[0].strip()
    words = head.split()
    if len(words) < 2:
        return None
    m = re.search(r"([\w:~]+)\s*$", head)
    if not m or "::" in m.group(1) or m.group(1) in KEYWORDS:
        return None
    return m.group(1)


def names_of(path):
    """Names defined at namespace scope in the file; None when the file defines a macro."""
    raw = open(path, errors="replace").read()
    if re.search(r"^[ \t]*#[ \t]*define\b", raw, flags=re.M):
        return None
    names = set()
    scopes = []  # True for a namespace (or extern "C") brace, False for any other
    statement = ""
    for token in re.findall(r"[{};]|[^{};]+", strip(raw)):
        at_namespace_scope = all(scopes)
        if token == "{":
            head = " ".join(statement.split())
            if at_namespace_scope:
                name = declared(head)
                if name:
                    names.add(name)
            scopes.append(bool(re.match(r"^(inline\s+)?namespace\b", head)) or head.startswith('extern "C"'))
            statement = ""
        elif token == "}":
            if scopes:
                scopes.pop()
            statement = ""
        elif token == ";":
            if at_namespace_scope:
                name = declared(statement)
                if name:
                    names.add(name)
            statement = ""
        else:
            statement += token
    return names


def main():
    targets = {}
    for line in open(sys.argv[1]):
        line = line.rstrip("\n")
        if "\t" in line:
            target, source = line.split("\t", 1)
            targets.setdefault(target, []).append(source)
    users = {}
    for sources in targets.values():
        for source in set(sources):
            users[source] = users.get(source, 0) + 1
    for target, sources in targets.items():
        batches = []  # [names, size]
        for source in sorted(set(sources)):
            if users[source] > 1:
                print(f"{target}\t{source}\t-")
                continue
            try:
                names = names_of(source)
            except OSError:
                names = None
            if names is None:
                batches.append([None, BATCH])
                index = len(batches) - 1
            else:
                index = next((i for i, (taken, size) in enumerate(batches)
                              if taken is not None and size < BATCH and not (taken & names)), None)
                if index is None:
                    batches.append([set(), 0])
                    index = len(batches) - 1
                batches[index][0] |= names
                batches[index][1] += 1
            print(f"{target}\t{source}\tb{index}")


if __name__ == "__main__":
    main()
