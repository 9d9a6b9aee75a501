#!/usr/bin/env python3
"""Cases for check-coroutine-forms.py: what it must report and what it must leave alone."""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('check', os.path.join(HERE, 'check-coroutine-forms.py'))
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

# (name, source, reported): reported lists (line, rule) of what the check must report.
CASES = [
    ('an awaited condition whose branch leaves', '''
QCoro::Task<bool> Store::put() {
    if (co_await backend.addData(data))
        co_return true;
    if (!co_await probe())
        throw Error();
    if (ready && !co_await hasMicrophone()) co_return false;
    co_return false;
}''', [(3, 'rule 5'), (5, 'rule 5'), (7, 'rule 5')]),
    ('every condition that awaits, whatever its branch does', '''
QCoro::Task<void> f() {
    if (co_await a()) found = 1;
    else if (co_await b()) found = 2;
    while (co_await more()) ++n;
    for (int i = 0; co_await next(i); ++i) {}
    switch (co_await kind()) { default: break; }
    do { ++n; } while (!co_await done());
}''', [(3, 'rule 5'), (4, 'rule 5'), (5, 'rule 5'), (6, 'rule 5'), (7, 'rule 5'), (8, 'rule 5')]),
    ('conditions that name what they await, and awaits inside the branch', '''
QCoro::Task<void> f() {
    const bool ok = co_await probe();
    if (!ok)
        co_return;
    if (const auto port = co_await remotePort()) use(*port);
    if (const Run reload = co_await systemctl(words); !reload.ok) co_return;
    while (auto v = co_await stream.next()) use(*v);
    for (auto item : co_await list()) use(item);
    for (auto x = co_await first(); x; ++x) {}
    if (ok) {
        co_await later();
        co_return;
    }
    // if (co_await commented()) co_return;
    log("if (co_await quoted()) co_return;");
}''', []),
    ('a braced list with elements inside the awaited expression', '''
QCoro::Task<void> f() {
    co_await send({ a, b });
    const auto r = co_await connection.request(method, { { "k", v } }, 5000);
    co_await send(key, {}, Options {});
    co_await send(Params { a, b });
    const QList<int> named { 1, 2 };
    co_await send(named);
}''', [(3, 'rule 2'), (4, 'rule 2')]),
    ('a lambda holding copies inside the awaited expression', '''
QCoro::Task<void> f(Harness *h, QString text) {
    co_await run([text] { return text; });
    co_await run([=] { return text; });
    co_await run([copy = text]() { return copy; });
    co_await run([&] { return text; }, [&text] { return text; });
    co_await run([this](Token t) { return step(t); }, [] { return 1; });
    co_await run([h](const State &s) { h->seen << s; });
    co_await run([p = &text] { return *p; });
    int count = 0;
    co_await run([count] { return count; });
    auto named = [text] { return text; };
    co_await run(named);
    co_await table[key];
}''', [(3, 'rule 3'), (4, 'rule 3'), (5, 'rule 3')]),
    ('an await inside a conditional operator', '''
QCoro::Task<int> f() {
    const int x = ready ? co_await fast() : 0;
    const int y = (co_await probe()) ? 1 : 2;
    call(a, flag ? b : c, co_await d());
    co_await show(params ? params->placement : std::nullopt);
    Sleep s = given ? given : Sleep([](int ms) -> QCoro::Task<void> { co_await sleepFor(ms); });
    co_return x + y;
}''', [(3, 'rule 4'), (4, 'rule 4')]),
]


def main():
    failures = 0
    for name, source, expected in CASES:
        found = check.check_file('case.cpp', source)
        got = [(int(p.split(':')[1]), p.split(': ')[1]) for p in found]
        if got != expected:
            failures += 1
            print(f'{name}: reported {got}, expected {expected}')
            for p in found:
                print('    ' + p)
    print(f'{len(CASES) - failures} of {len(CASES)} cases pass')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
