#!/usr/bin/env python3
"""Sorts source files into unity batches in which no two files declare the
same file-local name.

Usage: UnityBatches.py <batch size> <file>...
Prints one line per file, "<batch number> <file>", files in the order given.

A file-local name is one declared at the top of an unnamed namespace (with
the enumerators of its enums), a static at the start of a line, or a macro.
A file never shares a batch with another that names one of its file-local
names at all (declares it too, calls another of that name, or includes a
header of the project that declares a type or alias of that name); a name
this misses shows as a redefinition or an ambiguous call when the batch
compiles.
A "using namespace" reaches every file after it in a batch: files share a
batch only when they have the same such directives.
"""
import os
import re
import sys


def strip(text):
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\\n])+'", "''", text)


def block(text, start):
    """The text from `start` up to the brace closing the one before it."""
    depth, i = 1, start
    while depth and i < len(text):
        depth += {'{': 1, '}': -1}.get(text[i], 0)
        i += 1
    return text[start:i - 1]


def top_level(body):
    """The statements at the top of `body`, each with the text of the braces
    that follow its head, if any."""
    parts, depth, head, i = [], 0, '', 0
    while i < len(body):
        c = body[i]
        if c == '{' and depth == 0:
            inner = block(body, i + 1)
            parts.append((head, inner))
            head = ''
            i += len(inner) + 2
            continue
        if c == ';':
            parts.append((head, ''))
            head = ''
        else:
            head += c
        i += 1
    parts.append((head, ''))
    return parts


DECLARED = re.compile(r'\b(\w+)\s*(?:\[[^\]]*\])?\s*(?:=|\(|$)')
TYPE = re.compile(r'\b(?:struct|class|union|enum(?:\s+class|\s+struct)?|using|namespace)\s+(\w+)')


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', flags=re.M)
header_words = {}


def included_types(path, root, seen):
    """The types, aliases and namespaces the project's headers the file
    includes (directly or not) declare: a file-local name of another file in
    the batch that is one of them is ambiguous there."""
    words = set()
    for name in INCLUDE.findall(open(path, encoding='utf-8', errors='replace').read()):
        header = os.path.join(root, name)
        if header in seen or not os.path.isfile(header):
            continue
        seen.add(header)
        if header not in header_words:
            header_words[header] = set(TYPE.findall(strip(open(header, encoding='utf-8', errors='replace').read())))
        words |= header_words[header] | included_types(header, root, seen)
    return words


def names(path):
    """The file's own local names, and every word in its code with the types
    the project's headers it includes declare."""
    text = strip(open(path, encoding='utf-8', errors='replace').read())
    words = set(re.findall(r'\b[A-Za-z_]\w*', text))
    root = path[:path.rfind('/src/') + len('/src/')] if '/src/' in path else os.path.dirname(path)
    words |= included_types(path, root, set())
    using = tuple(sorted(set(re.findall(r'^\s*using\s+namespace\s+([\w:]+)\s*;', text, flags=re.M))))
    found = set(re.findall(r'^\s*#\s*define\s+(\w+)', text, flags=re.M))
    found |= set(m.group(1) for m in re.finditer(r'^static\s+[^;{=(]*?\b(\w+)\s*[(=\[{]', text, flags=re.M))
    for m in re.finditer(r'\bnamespace\s*\{', text):
        for head, inner in top_level(block(text, m.end())):
            head = re.sub(r'template\s*<[^;{]*?>', ' ', head.strip())
            kind = TYPE.search(head)
            if kind:
                found.add(kind.group(1))
                if re.search(r'\benum\b(?!\s+(class|struct))', head):
                    found |= set(re.findall(r'(?:^|,)\s*(\w+)', inner))
                continue
            head = re.sub(r'\([^()]*\)\s*(const)?\s*(->.*)?$', '(', head)
            declared = DECLARED.search(head.split('=')[0] + ('=' if '=' in head else ''))
            if declared:
                found.add(declared.group(1))
    return found - {'operator', 'const', 'constexpr', 'inline', 'static'}, words, using


def main():
    size = int(sys.argv[1])
    batches = []  # [local names, words, count, using]
    for path in sys.argv[2:]:
        own, words, using = names(path)
        for number, (local, used, count, directives) in enumerate(batches):
            if count < size and directives == using and not (local & words) and not (own & used):
                break
        else:
            number = len(batches)
            batches.append([set(), set(), 0, using])
        batches[number][0] |= own
        batches[number][1] |= words
        batches[number][2] += 1
        print(number, path)


if __name__ == '__main__':
    main()
