#!/usr/bin/env python3
"""Fails on `co_return` of a value that outlives the coroutine.

QCoro 0.8's promise takes what `co_return` names through a forwarding `return_value(U &&)` and
moves from it, so with g++ 12 `co_return m_value;` leaves `m_value` empty after the first call.
A local of the coroutine may be named (it dies anyway); anything else has to be returned as a
copy (`const QString copy = m_value; co_return copy;`). This check reports `co_return` of:
  - a data member: `m_…`, `this->…`, or, in a member function or a lambda that captures `this`
    or has a default capture, a name the function does not declare;
  - a name the coroutine lambda captured, by value, by reference or with an initialiser;
  - a non-const reference: a reference parameter or a local declared `auto &x = …`.
Only expressions that name an object are reported (`x`, `x.y`, `x->y`, `x[i]`, `*x`,
`x.first()` and the like); calls, casts and arithmetic yield temporaries and are fine.

Usage: scripts/check-coreturn-copies.py [file...]    (default: src/, tools/, tests/, bench/)
"""
import os
import re
import sys

DIRS = ['src', 'tools', 'tests', 'bench']

IDENT = r'[A-Za-z_]\w*'
# An expression that names an object: a name, then members, subscripts and the accessors that
# return a reference into their object.
LVALUE = re.compile(
    r'^(?P<deref>(?:\*\s*)*)(?P<this>this\s*->\s*)?(?P<root>' + IDENT + r')'
    r'(?:\s*(?:\.|->)\s*' + IDENT + r'(?:\s*\(\s*\))?|\s*\[[^\[\]]*\])*$')
# Accessors in the chain above that yield a value rather than a reference: a chain that calls
# anything else is not an object.
REFERENCE_ACCESSORS = {'first', 'last', 'front', 'back', 'value'}
CALL_IN_CHAIN = re.compile(r'(?:\.|->)\s*(' + IDENT + r')\s*\(\s*\)')

KEYWORDS = {
    'return', 'co_return', 'co_yield', 'co_await', 'case', 'throw', 'delete', 'else', 'new', 'sizeof',
    'if', 'for', 'while', 'switch', 'catch', 'do', 'try', 'goto', 'not', 'and', 'or', 'typeid',
    'alignof', 'decltype', 'noexcept', 'static_assert', 'using', 'namespace', 'operator',
    'Q_FOREACH', 'foreach', 'emit', 'Q_EMIT',
}
LITERAL_NAMES = {'true', 'false', 'nullptr', 'this'}
CONTROL = {'if', 'for', 'while', 'switch', 'catch', 'foreach', 'Q_FOREACH', 'sizeof', 'decltype',
           'noexcept', 'alignof', 'requires', 'return', 'co_return', 'co_await', 'co_yield'}
SPECIFIERS = re.compile(
    r'(?:\s*\b(?:const|override|final|mutable|constexpr|consteval|volatile|noexcept|static)\b'
    r'|\s*&&?|\s*\bnoexcept\s*\([^()]*\))\s*$')
TRAILING_RETURN = re.compile(r'->\s*[\w:<>,\s*&]+$')


def blank_comments_and_literals(text):
    """The text with comments and string and character literals replaced by spaces (lines kept)."""
    out = []
    i, n = 0, len(text)
    raw = re.compile(r'R"([^()\\ ]{0,16})\(')
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c == 'R' and raw.match(text, i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')
                                                  or text[i - 1] in 'uUL8'):
            m = raw.match(text, i)
            end = text.find(')' + m.group(1) + '"', m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r'[^\n]', ' ', text[i + 2:j]))
            i = j
        elif c in '"\'':
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() \
                    and re.match(r"[0-9a-fA-F']", text[i + 1]) and re.search(r"\b\d[\w']*$", text[max(0, i - 40):i]):
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(c + ' ' * max(0, j - i - 2) + (c if j - i >= 2 else ''))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def matching_open(code, close_at, open_char, close_char):
    depth = 0
    for k in range(close_at, -1, -1):
        if code[k] == close_char:
            depth += 1
        elif code[k] == open_char:
            depth -= 1
            if depth == 0:
                return k
    return -1


def expression_end(code, start):
    """Index of the ';' that ends the expression starting at start."""
    depth = 0
    for k in range(start, len(code)):
        ch = code[k]
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
            if depth < 0:
                return k
        elif ch == ';' and depth == 0:
            return k
    return len(code)


class Scope:
    """A function body: its braces, its parameters, and for a lambda its capture list."""

    def __init__(self, kind, body_open, params, captures, header):
        self.kind = kind  # 'function', 'member' (Class::name or inside a class) or 'lambda'
        self.body_open = body_open
        self.params = params
        self.captures = captures
        self.header = header


def classify_brace(code, brace):
    """A Scope when the '{' at brace opens a function or lambda body, else None."""
    head = code[:brace].rstrip()
    # Peel specifiers and a trailing return type, in any order they come.
    while True:
        before = head
        head = TRAILING_RETURN.sub('', head).rstrip()
        head = SPECIFIERS.sub('', head).rstrip()
        if head == before:
            break
    if head.endswith(']'):
        lb = matching_open(head, len(head) - 1, '[', ']')
        if lb < 0 or not is_lambda_introducer(head, lb):
            return None
        return Scope('lambda', brace, '', head[lb + 1:-1], head[lb:])
    if not head.endswith(')'):
        return None
    lp = matching_open(head, len(head) - 1, '(', ')')
    if lp < 0:
        return None
    params = head[lp + 1:-1]
    before = head[:lp].rstrip()
    if before.endswith(']'):
        lb = matching_open(before, len(before) - 1, '[', ']')
        if lb >= 0 and is_lambda_introducer(before, lb):
            return Scope('lambda', brace, params, before[lb + 1:-1], before[lb:])
        return None
    m = re.search(r'((?:' + IDENT + r'\s*::\s*)*~?' + IDENT + r')\s*(?:<[^<>;{}]*>)?$', before)
    if not m:
        m = re.search(r'operator\s*\S+$', before)
        if not m:
            return None
    name = m.group(0)
    last = re.split(r'\s*::\s*', name)[-1].split('<')[0].strip()
    if last in CONTROL:
        return None
    # A constructor's initialiser list (`: m_a(x) {`) is no coroutine body; neither is a macro
    # call; neither matters here.
    qualified = '::' in name or before[:m.start()].rstrip().endswith('::')  # Foo<T>::name
    kind = 'member' if qualified else 'function'
    return Scope(kind, brace, params, None, before[m.start():])


def is_lambda_introducer(code, lb):
    """An opening '[' that starts a lambda rather than a subscript or an attribute."""
    prev = code[:lb].rstrip()
    if prev.endswith('['):
        return False  # [[attribute]]
    if not prev:
        return True
    last = prev[-1]
    if last.isalnum() or last == '_':
        word = re.search(IDENT + r'$', prev).group(0)
        return word in ('return', 'co_return', 'co_await', 'co_yield', 'throw', 'else', 'case')
    return last not in ')]>' and not prev.endswith('->')


def enclosing_class_body(code, brace_stack_opens, scope_index):
    """True when the function at scope_index is defined inside a class or struct body."""
    if scope_index == 0:
        return False
    outer = brace_stack_opens[scope_index - 1]
    head = code[:outer].rstrip()
    return bool(re.search(r'\b(?:class|struct|union)\b[^;{}()]*$', head))


def split_top(text, sep=','):
    parts, depth, cur = [], 0, []
    for ch in text:
        if ch in '([{<':
            depth += 1
        elif ch in ')]}>':
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(''.join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append(''.join(cur))
    return [p.strip() for p in parts if p.strip()]


def parameter_names(params):
    """{name: kind} of a parameter list (see declared_kind)."""
    names = {}
    for p in split_top(params):
        p = p.split('=')[0].strip()
        m = re.search(r'(' + IDENT + r')\s*(?:\[[^\]]*\])?$', p)
        if not m:
            continue
        type_text = p[:m.start()]
        if not type_text.strip():
            continue
        names[m.group(1)] = declared_kind(type_text)
    return names


POINTERS = re.compile(r'\b(?:shared_ptr|unique_ptr|QSharedPointer|QPointer|QScopedPointer)\s*<')


def declared_kind(type_text):
    """'reference' for a non-const lvalue reference, 'pointer' for a pointer (or smart pointer)
    to a non-const object, else 'value'."""
    t = type_text.strip()
    if t.endswith('&') and not t.endswith('&&') and not re.search(r'\bconst\b', t):
        return 'reference'
    pointee = t[:-1] if t.endswith('*') else (POINTERS.search(t) and t[POINTERS.search(t).end():])
    if pointee is not None and pointee is not False and not re.match(r'\s*const\b', pointee) \
            and not re.search(r'\bconst\s*\*?$', pointee.strip()):
        return 'pointer'
    return 'value'


def capture_names(captures):
    """(explicit {name: kind}, default capture '=' / '&' / None, captures this)."""
    names, default, this = {}, None, False
    for c in split_top(captures or ''):
        if c in ('=', '&'):
            default = c
        elif c in ('this', '*this'):
            this = True
        else:
            m = re.match(r'(&?)\s*(' + IDENT + r')\s*(\.\.\.)?\s*(=|\{|\()?', c)
            if m:
                names[m.group(2)] = 'init' if m.group(4) else ('reference' if m.group(1) else 'value')
    return names, default, this


def local_declaration(body, name):
    """None when body does not declare name; else its kind (see declared_kind)."""
    found = None
    decl = re.compile(
        r'(?P<type>(?:\b' + IDENT + r'\b|>|\]|\))(?:\s*(?:\*|&)(?!&))?)\s*\b' + re.escape(name) +
        r'\b(?=\s*(?:=(?!=)|;|,|\)|\{|\(|\[|:(?!:)))')
    for m in decl.finditer(body):
        start = m.start('type')
        type_word = re.match(IDENT, body[start:])
        if type_word and type_word.group(0) in KEYWORDS:
            continue
        prefix = body[:start].rstrip()
        if prefix.endswith(('.', '->', '::')) and not type_word:
            continue
        if prefix.endswith(('.', '->')):
            continue  # x.y name is no declaration
        if body[start] in ')':
            # `foo(x) name` is only a declaration after a cast-free type such as decltype(..).
            if not re.search(r'decltype\s*\([^()]*$', body[:start + 1].rsplit('(', 1)[0] + '('):
                continue
        if body[start] == ']':
            continue  # a[i] name is no declaration
        # The whole declared type, from the start of the statement.
        stmt_start = max(body.rfind(';', 0, start), body.rfind('{', 0, start), body.rfind('}', 0, start),
                         body.rfind('(', 0, start), body.rfind(',', 0, start))
        kind = declared_kind(body[stmt_start + 1:m.end('type')])
        found = kind if found in (None, 'value') else found
    # Structured bindings: auto [a, b] = ...
    for m in re.finditer(r'\bauto\s*(&?)\s*\[([^\]]*)\]', body):
        if name in [s.strip() for s in m.group(2).split(',')]:
            kind = 'reference' if m.group(1) else 'value'
            found = kind if found in (None, 'value') else found
    return found


def check_file(path, text):
    code = blank_comments_and_literals(text)
    problems = []
    # Each '{' with its Scope (or None), so a co_return finds its innermost function body.
    stack = []
    scopes_at = {}
    events = []
    for k, ch in enumerate(code):
        if ch == '{':
            stack.append(k)
        elif ch == '}':
            if stack:
                stack.pop()
        elif ch == 'c' and code.startswith('co_return', k) and (k == 0 or not (code[k - 1].isalnum() or code[k - 1] == '_')) \
                and not (code[k + 9:k + 10].isalnum() or code[k + 9:k + 10] == '_'):
            events.append((k, list(stack)))
    for pos, braces in events:
        end = expression_end(code, pos + 9)
        expr = code[pos + 9:end].strip()
        while expr.startswith('(') and matching_close(expr, 0) == len(expr) - 1:
            expr = expr[1:-1].strip()
        m = LVALUE.match(expr)
        if not m:
            continue
        if any(call not in REFERENCE_ACCESSORS for call in CALL_IN_CHAIN.findall(expr)):
            continue
        root = m.group('root')
        if root in LITERAL_NAMES:
            continue
        # Through a pointer (`*p`, `p->x`) the object named lives on after the coroutine.
        through = bool(m.group('deref')) or '->' in expr
        line = code.count('\n', 0, pos) + 1
        where = f'{path}:{line}: co_return {" ".join(expr.split())};'
        if m.group('this') or root.startswith('m_'):
            problems.append(f'{where} names a data member')
            continue
        # The innermost enclosing function or lambda body.
        scope, index = None, -1
        for i in range(len(braces) - 1, -1, -1):
            b = braces[i]
            if b not in scopes_at:
                scopes_at[b] = classify_brace(code, b)
            if scopes_at[b] is not None:
                scope, index = scopes_at[b], i
                break
        if scope is None:
            continue
        params = parameter_names(scope.params)
        if root in params:
            kind = params[root]
            if kind == 'reference' or (through and kind == 'pointer'):
                problems.append(f'{where} names what a parameter refers to')
            continue
        body = code[scope.body_open + 1:pos]
        declared = local_declaration(body, root)
        if declared is not None:
            if declared == 'reference' or (through and declared == 'pointer'):
                problems.append(f'{where} names what a local refers to')
            continue
        # A constant of the file (`const QString fallback = ...;`) is copied, never moved.
        if re.search(r'(?m)^(?:static\s+|inline\s+)*const(?:expr)?\b[^;{}()]*\b' + re.escape(root) + r'\s*(?:=|\{)',
                     code[:scope.body_open]):
            continue
        if scope.kind == 'lambda':
            explicit, default, this = capture_names(scope.captures)
            if root in explicit:
                problems.append(f'{where} names a capture of the lambda')
            elif default or this:
                problems.append(f'{where} names what the lambda captured')
            continue
        member = scope.kind == 'member' or enclosing_class_body(code, braces, index)
        if member:
            problems.append(f'{where} names a data member')
    return problems


def matching_close(text, open_at):
    depth = 0
    for k in range(open_at, len(text)):
        if text[k] == '(':
            depth += 1
        elif text[k] == ')':
            depth -= 1
            if depth == 0:
                return k
    return -1


def main(argv):
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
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
        if 'co_return' not in text:
            continue
        problems += check_file(os.path.relpath(full, root), text)
    if problems:
        print('co_return moves these out of objects that outlive the coroutine (return a copy):')
        for p in problems:
            print('  ' + p)
        return 1
    print(f'co_return copies: ok ({len(files)} files)')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
