#!/usr/bin/env python3
"""Fails on the coroutine forms that g++ 12 gets wrong (docs/coroutines.md, rules 2 to 5).

Rule 1 (`co_return` of an object that outlives the coroutine) is check-coreturn-copies.py's.
This check reports, in code with comments and literals blanked:
  - rule 2: a braced list with elements written as an argument inside the operand of a
    `co_await` (`co_await call({ a, b })`); name the list first;
  - rule 3: a lambda that holds copies written there (`co_await run([name] { ... })`); name the
    callable first. A capture by reference, of `this`, of an address, or of a name declared
    before as a pointer or a number holds nothing that a destructor runs for. Whether a braced
    temporary (`Type { a, b }`) is an aggregate the text does not tell: that part of rule 3 is
    left to review;
  - rule 4: a `co_await` inside a conditional operator (`c ? co_await a : b`); use if/else;
  - rule 5: a `co_await` in the condition of an `if`, `while`, `for` or `switch`
    (`if (!co_await probe()) co_return;`); await into a named variable first. A condition that
    declares its variable (`if (const auto x = co_await f())`) is a named variable already.
    Rule 5 names the form whose branch leaves the coroutine; the check takes every branch:
    with nothing declared before it in the coroutine, the form crashes whatever the branch does.

Usage: scripts/check-coroutine-forms.py [file...]    (default: src/, tools/, tests/, bench/)
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location('coreturn', os.path.join(HERE, 'check-coreturn-copies.py'))
coreturn = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(coreturn)

DIRS = coreturn.DIRS
OPENERS, CLOSERS = '([{', ')]}'
CO_AWAIT = re.compile(r'\bco_await\b')
CONDITION_KEYWORD = re.compile(r'\b(if|while|for|switch)\s*(?:constexpr\s*)?\(')
# A condition that declares its variable: a type (with qualifiers, template arguments, pointers
# or references) and a name, then `=` or a braced initialiser.
DECLARATION = re.compile(
    r'^\s*(?:(?:const|volatile|static|constexpr)\s+)*[A-Za-z_][\w:]*\s*(?:<[^;{}]*>)?'
    r'(?:\s*(?:const\b|\*|&&?))*\s+[*&]*\s*[A-Za-z_]\w*\s*(?:=(?!=)|\{)')


def matching(code, at):
    """Index of the bracket closing the one that opens at `at` (len(code) when unclosed)."""
    depth = 0
    for k in range(at, len(code)):
        if code[k] in OPENERS:
            depth += 1
        elif code[k] in CLOSERS:
            depth -= 1
            if depth == 0:
                return k
    return len(code)


def split_top(text, sep):
    """Text split at `sep` characters outside brackets, with each part's offset."""
    parts, depth, start = [], 0, 0
    for k, ch in enumerate(text):
        if ch in OPENERS:
            depth += 1
        elif ch in CLOSERS:
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append((start, text[start:k]))
            start = k + 1
    parts.append((start, text[start:]))
    return parts


def operand_end(code, start):
    """End of the unary expression a `co_await` at start awaits: a name with its member
    accesses, calls, subscripts and template arguments, up to an operator outside them."""
    k, n = start, len(code)
    while k < n:
        ch = code[k]
        if ch in '([{':
            k = matching(code, k) + 1
        elif ch.isalnum() or ch in '_: \t\n.!*&':
            if code.startswith('&&', k):
                break
            if ch == ':' and not code.startswith('::', k) and not code.startswith('::', k - 1):
                break
            k += 1
        elif code.startswith('->', k):
            k += 2
        elif ch == '<':
            # Template arguments: a name right before, and a '>' before anything that ends an
            # expression.
            close = re.match(r'<[\w:\s,<>*&]*>', code[k:])
            if not close or not re.search(r'\w\s*$', code[start:k]):
                break
            k += close.end()
        else:
            break
    return k


# A captured name the check can tell is trivially destroyed: declared before as a raw pointer
# or a number.
TRIVIAL_DECLARATION = r'(?:\*\s*(?:const\s+)?|\b(?:bool|int|unsigned|long|double|float|char|qint\d+|quint\d+|qsizetype|size_t)\s+)'


def trivially_destroyed(code, before, capture):
    """Whether a by-value capture holds nothing with a destructor, as far as the text tells."""
    if capture in ('this', '&') or capture.startswith('&'):
        return True
    m = re.match(r'([A-Za-z_]\w*)\s*(?:=|\{|\()\s*(.*)$', capture, re.S)
    if m:  # an initialiser: an address is a pointer
        return m.group(2).lstrip().startswith(('&', 'this'))
    if not re.fullmatch(r'[A-Za-z_]\w*', capture):
        return False  # `=`, `*this`, a pack
    decl = re.compile(TRIVIAL_DECLARATION + re.escape(capture) + r'\s*[,)=;{\[]')
    return bool(decl.search(code, 0, before))


def braced_operands(code):
    """(position, rule, what) of each co_await whose operand builds a braced list with elements
    as an argument, or a lambda that holds copies."""
    found = []
    for m in CO_AWAIT.finditer(code):
        start, end = m.end(), operand_end(code, m.end())
        operand = code[start:end]
        k = start
        while k < end:
            ch = code[k]
            before = code[start:k].rstrip()
            if ch == '[' and before.endswith(('(', ',')):
                close = matching(code, k)
                captures = [c.strip() for c in split_top(code[k + 1:close], ',') for c in [c[1]] if c.strip()]
                copied = [c for c in captures if not trivially_destroyed(code, m.start(), c)]
                if copied:
                    found.append((m.start(), 'rule 3',
                                  f'a lambda holding copies ({", ".join(copied)}) made inside the awaited '
                                  f'expression: co_await {short(operand)}'))
                k = close + 1
            elif ch == '{' and before.endswith(('(', ',')):
                close = matching(code, k)
                if code[k + 1:close].strip():
                    found.append((m.start(), 'rule 2',
                                  f'a braced list inside the awaited expression: co_await {short(operand)}'))
                k = close + 1
            else:
                k += 1
    return found


def conditional_spans(code):
    """(start, end) of the operands of each conditional operator: from the enclosing bracket,
    statement start or comma to the matching end on the right."""
    spans = []
    for k, ch in enumerate(code):
        if ch != '?':
            continue
        depth, left = 0, k
        while left > 0:
            c = code[left - 1]
            if c in CLOSERS:
                if c == '}' and depth == 0:
                    break
                depth += 1
            elif c in OPENERS:
                if depth == 0:
                    break
                depth -= 1
            elif c in ';,' and depth == 0:
                break
            left -= 1
        depth, right = 0, k + 1
        while right < len(code):
            c = code[right]
            if c in OPENERS:
                if c == '{' and depth == 0:
                    break
                depth += 1
            elif c in CLOSERS:
                if depth == 0:
                    break
                depth -= 1
            elif c in ';,' and depth == 0:
                break
            right += 1
        spans.append((left, right))
    return spans


def awaited_conditions(code):
    """(keyword position, keyword, condition) of each if/while/for/switch condition that
    awaits without declaring its variable."""
    found = []
    for m in CONDITION_KEYWORD.finditer(code):
        open_at = m.end() - 1
        inside = code[open_at + 1:matching(code, open_at)]
        parts = split_top(inside, ';')
        if m.group(1) == 'for':
            if len(parts) < 3:
                continue  # a range-for declares its variable
            condition = parts[1][1]
        else:
            condition = parts[-1][1]
        if not CO_AWAIT.search(condition) or DECLARATION.match(condition):
            continue
        found.append((m.start(), m.group(1), condition))
    return found


def line_of(code, pos):
    return code.count('\n', 0, pos) + 1


def short(text):
    text = ' '.join(text.split())
    return text if len(text) <= 70 else text[:67] + '...'


def check_file(path, text):
    code = coreturn.blank_comments_and_literals(text)
    if not CO_AWAIT.search(code):
        return []
    problems = []
    problems += [(line_of(code, pos), rule, what) for pos, rule, what in braced_operands(code)]
    reported = set()
    for left, right in conditional_spans(code):
        for m in CO_AWAIT.finditer(code, left, right):
            inner = code[left:m.start()]
            if inner.count('{') > inner.count('}'):
                continue  # in a lambda's body: another coroutine
            if m.start() not in reported:
                reported.add(m.start())
                problems.append((line_of(code, m.start()), 'rule 4',
                                 f'co_await inside a conditional operator: {short(code[left:right])}'))
    for pos, keyword, condition in awaited_conditions(code):
        problems.append((line_of(code, pos), 'rule 5',
                         f'co_await in the condition of {keyword}: {keyword} ({short(condition)})'))
    problems.sort()
    return [f'{path}:{line}: {rule}: {what}' for line, rule, what in problems]


def main(argv):
    root = os.path.abspath(os.path.join(HERE, '..'))
    files = []
    if argv:
        files = [os.path.abspath(a) for a in argv]
    else:
        for d in DIRS:
            for dirpath, _, names in os.walk(os.path.join(root, d)):
                files += [os.path.join(dirpath, n) for n in sorted(names) if n.endswith(('.h', '.cpp', '.hpp'))]
    problems = []
    for full in sorted(files):
        with open(full, encoding='utf-8', errors='replace') as f:
            text = f.read()
        if 'co_await' not in text:
            continue
        problems += check_file(os.path.relpath(full, root), text)
    if problems:
        print('coroutine forms that g++ 12 gets wrong (see docs/coroutines.md):')
        for p in problems:
            print('  ' + p)
        return 1
    print(f'coroutine forms: ok ({len(files)} files)')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
