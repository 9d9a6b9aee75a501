#!/usr/bin/env python3
"""Prints the largest classes by implementation lines, counted over all their files.

A class's implementation is every out-of-line member definition (`Type::name(...) { ... }`,
constructors and destructors included) in any .cpp file, from the first line of its
declaration to its closing brace. Bodies written inside a class declaration are not counted:
they are the declaration's business, and headers stay small. A nested class counts on its own
(`Outer::Inner`). The count is a guide for where to split, not an exact measure.

Usage: scripts/class-sizes.py [-n COUNT] [--files] [dir...]    (default: src/, top ten)
"""
import argparse
import collections
import os
import re
import sys

QUALIFIED = re.compile(r'((?:[A-Za-z_]\w*(?:<[^<>()]*>)?::)+)(~?[A-Za-z_]\w*|operator\s*[^\s(]+)\s*$')
NAMESPACE_HEAD = re.compile(r'(^|\W)(namespace(\s+[\w:]+)?|extern\s+"C")\s*$')
TYPE_HEAD = re.compile(r'(^|\W)(class|struct|union|enum)\W')


def strip(text):
    """The text with comments and the contents of string and character literals blanked out
    (newlines kept), so that braces inside them do not count."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            i = j
            continue
        if text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            end = text.find(')' + raw.group(1) + '"', i + raw.end())
            j = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""' + re.sub(r'[^\n]', ' ', text[i + 2:j]))
            i = j
            continue
        if c in '"\'':
            # A digit separator (1'000) is not a character literal.
            if c == '\'' and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (min(j, n) - i - 1) + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def definitions(path):
    """(class, first line, last line) of each out-of-line member definition in a file."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = strip(f.read())
    stack = []  # 'ns', 'body' (a function or class we are inside) or 'init' (a brace initialiser)
    head_start = 0
    found = []
    body = None  # (class, start line, depth) of the definition we are inside
    line = 1
    for i, c in enumerate(text):
        if c == '\n':
            line += 1
        elif c in ';' and not any(s != 'ns' for s in stack):
            head_start = i + 1
        elif c == '{':
            if any(s != 'ns' for s in stack):
                stack.append('body')
                continue
            head = text[head_start:i]
            if NAMESPACE_HEAD.search(head.strip()):
                stack.append('ns')
                head_start = i + 1
                continue
            before = head.rstrip()
            paren = head.find('(')
            # `m_x{...}` in a constructor's initialiser list: the head goes on after it.
            if paren >= 0 and before and (before[-1].isalnum() or before[-1] in '_>') \
                    and re.search(r'\)\s*(noexcept\s*)?:', head) and not re.search(r'\)\s*(const\s*)?$', before):
                stack.append('init')
                continue
            stack.append('body')
            if paren < 0 or TYPE_HEAD.search(head[:paren]):
                continue
            match = QUALIFIED.search(head[:paren])
            if not match:
                continue
            owner = re.sub(r'<[^<>()]*>', '', match.group(1)[:-2]).replace(' ', '')
            start = line - text[head_start:i].lstrip().count('\n')
            body = (owner, start, len(stack))
        elif c == '}':
            if not stack:
                continue
            kind = stack.pop()
            if kind == 'init':
                continue
            if body and len(stack) == body[2] - 1:
                found.append((body[0], body[1], line))
                body = None
            if not any(s != 'ns' for s in stack):
                head_start = i + 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('-n', type=int, default=10, help='how many classes to print')
    parser.add_argument('--files', action='store_true', help='list the lines per file under each class')
    parser.add_argument('dirs', nargs='*', default=['src'])
    args = parser.parse_args()
    lines = collections.Counter()
    per_file = collections.defaultdict(collections.Counter)
    for top in args.dirs:
        for root, _, files in os.walk(top):
            for name in files:
                if not name.endswith(('.cpp', '.cc', '.cxx')):
                    continue
                path = os.path.join(root, name)
                for owner, first, last in definitions(path):
                    # Namespaces look like classes from here: `Foo::bar()` in `namespace Foo`
                    # or `vantrel::Foo::bar()`. The leading project namespace is dropped.
                    owner = re.sub(r'^(vantrel|protocol)::', '', owner)
                    lines[owner] += last - first + 1
                    per_file[owner][path] += last - first + 1
    for owner, count in lines.most_common(args.n):
        print(f'{count:6d}  {owner}  ({len(per_file[owner])} files)')
        if args.files:
            for path, part in per_file[owner].most_common():
                print(f'        {part:6d}  {path}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
