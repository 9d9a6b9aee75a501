#!/usr/bin/env python3
"""Cases for check-coreturn-copies.py: what it must report and what it must leave alone."""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('check', os.path.join(HERE, 'check-coreturn-copies.py'))
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

# (name, source, reported): reported is the list of co_return expressions the check must name.
CASES = [
    ('member', '''
QCoro::Task<QString> Store::token() { co_return m_token; }''', ['m_token']),
    ('this member', '''
QCoro::Task<QString> Store::token() { co_return this->token; }''', ['this->token']),
    ('member through a pointer and an accessor', '''
QCoro::Task<QImage> Fake::shot() { co_return m_page->picture; }
QCoro::Task<QString> Fake::first() { co_return m_list.first(); }
QCoro::Task<QString> Fake::opt() { co_return *m_cached; }''', ['m_page->picture', 'm_list.first()', '*m_cached']),
    ('plain member of a class body', '''
struct Fake : Port {
    bool answer = true;
    QCoro::Task<bool> ask() override { co_return answer; }
};''', ['answer']),
    ('out-of-line member without prefix', '''
QCoro::Task<QString> Store::name() { co_return name; }
template<typename T> QCoro::Task<T> Box<T>::get() const { co_return value; }''', ['name', 'value']),
    ('captured by value, by reference, with an initialiser, through this and by default', '''
void f() {
    auto a = [result]() -> QCoro::Task<R> { co_return result; };
    auto b = [&listener](int) -> QCoro::Task<D> { co_return listener; };
    auto c = [copy = value]() mutable -> QCoro::Task<V> { co_return copy; };
    auto d = [this]() -> QCoro::Task<bool> { co_return ready; };
    auto e = [&]() -> QCoro::Task<R> { seen = 1; co_return *next; };
}''', ['result', 'listener', 'copy', 'ready', '*next']),
    ('references and pointers the coroutine holds', '''
QCoro::Task<QString> pick(QString &out) { co_return out; }
QCoro::Task<QString> Store::entry(const QString &k) {
    auto &slot = m_map[k];
    co_return slot;
}
QCoro::Task<QString> Store::viaPointer() {
    Entry *e = &m_entry;
    co_return e->name;
}
QCoro::Task<QString> viaShared(std::shared_ptr<Entry> e) { co_return e->name; }
QCoro::Task<Item> Store::firstOk() {
    for (auto &item : m_items)
        if (item.ok)
            co_return item;
    co_return Item {};
}''',
     ['out', 'slot', 'e->name', 'e->name', 'item']),
    ('locals, by-value parameters, temporaries and constants', '''
const QString fallbackKey = QStringLiteral("main");
QCoro::Task<QString> Store::load(QString given, const QString &key) {
    QString result = co_await fetch();
    if (result.isEmpty())
        co_return given;
    if (key.isEmpty())
        co_return key;
    const auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        co_return it->value;
    for (const auto &item : m_items)
        if (item.ok)
            co_return item;
    auto [a, b] = split(result);
    if (a)
        co_return b;
    std::optional<QString> cached = m_cached;
    if (cached)
        co_return *cached;
    if (!result.isEmpty())
        co_return m_token.trimmed();
    if (m_flag)
        co_return QString(m_token);
    co_return result.isEmpty() ? fallbackKey : result;
}
QCoro::Task<QString> Store::fallback() { co_return fallbackKey; }
QCoro::Task<int> Store::count() { co_return m_items.size() + 1; }
QCoro::Task<void> Store::nothing() { co_return; }
QCoro::Task<bool> Store::flag() { co_return true; }
QCoro::Task<std::optional<int>> Store::none() { co_return std::nullopt; }
QCoro::Task<R> g() {
    auto lambda = []() -> QCoro::Task<R> { R made; co_return made; };
    co_return co_await lambda();
}''', []),
    ('comments and strings are not code', '''
QCoro::Task<QString> Store::text() {
    // co_return m_token;
    const char *s = "co_return m_token;";
    co_return QString::fromLatin1(s);
}''', []),
]


def main():
    failures = 0
    for name, source, expected in CASES:
        found = check.check_file('case.cpp', source)
        got = [p.split(': co_return ', 1)[1].split(';', 1)[0] for p in found]
        if got != expected:
            failures += 1
            print(f'{name}: reported {got}, expected {expected}')
            for p in found:
                print('    ' + p)
    print(f'{len(CASES) - failures} of {len(CASES)} cases pass')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
