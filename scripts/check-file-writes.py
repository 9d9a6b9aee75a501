#!/usr/bin/env python3
"""Keeps every file the app writes going through its writers, which never lose a file.

A file written again goes through PrivateFiles::replaceFile() (src/VantrelKit/Identity): the old
file stays whole or the new one is put in place whole, and a failure is returned with its reason.
QSaveFile gives neither on a full disk (its commit() reports success and puts an empty or cut
file in place), a QFile opened for writing replaces a file in place, and a file that QSettings
writes can be left empty with no error reported (QSettings writes through QSaveFile).
Settings suites are read through SettingsSuite::open() (read-only) and written only through
SettingsSuite::write(); log lines are appended through PrivateAppend.

This check reports, in src/ with comments and literals blanked:
  - QSaveFile, anywhere;
  - a QFile (or any device but a QBuffer) opened for writing: WriteOnly, ReadWrite, Append or
    Truncate in the arguments of an open() call, and QFile::copy();
  - a raw ::open() for writing (O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND), fopen(), creat(),
    std::ofstream;
  - QTemporaryFile, which writes a file of its own;
  - a QSettings object made outside SettingsSuite (a `const QSettings` only reads), and a
    sync() call in a file that uses QSettings or SettingsSuite, outside SettingsSuite.
The writers themselves are not checked; the writes that are justified are in ALLOWED, each with
its reason. An entry of ALLOWED that matches nothing is reported too, so that the list stays true.

Usage: scripts/check-file-writes.py [--cases]    (--cases runs the check's own cases)
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
_spec = importlib.util.spec_from_file_location('coreturn', os.path.join(HERE, 'check-coreturn-copies.py'))
coreturn = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(coreturn)

# The writers: the only places that may write files directly (SettingsSuite lets QSettings encode
# into a scratch folder and checks what it wrote before the suite's file is replaced).
WRITERS = {
    'src/VantrelKit/Identity/PrivateFiles.cpp',
    'src/VantrelKit/Platform/PrivateAppend.cpp',
    'src/VantrelKit/Platform/SettingsSuite.cpp',
}

# (file, kind): why the write may bypass the writers.
ALLOWED = {
    ('src/Vantrel/Config/VantrelConfigFile.cpp', 'write-open'):
        'the copy of an unreadable configuration, made NewOnly under a fresh name and removed when not whole',
    ('src/Vantrel/Platform/UserDefaults.cpp', 'write-open'):
        'QFile::copy of an unreadable settings file to a name beside it; the original is never touched',
    ('src/Vantrel/Logging/DiagnosticsFileLog.cpp', 'write-open'):
        'the diagnostics log: appended a line at a time, never rewritten',
    ('src/VantrelChatUI/ChatStreamTrace.cpp', 'raw-open'):
        'a debugging trace appended a line at a time, never rewritten',
    ('src/VantrelKit/Platform/PrivateFolder.cpp', 'raw-open'):
        'a settings file created empty and private before QSettings writes it; nothing written to it',
    ('src/Vantrel/Platform/SingleInstance.cpp', 'raw-open'):
        'the lock file: opened to be locked, nothing written to it',
    ('src/Vantrel/Platform/DirectoryLock.cpp', 'write-open'):
        'the owner record of a lock folder, written new in a folder made aside and put in place by one rename',
    ('src/Vantrel/Chat/ChatHtmlArtifact.cpp', 'temporary-file'):
        'a new file of a unique name opened in the browser; removed when not written whole',
    ('src/Vantrel/Platform/SpeechEngine/PocketSphinxDecodingWorker.cpp', 'temporary-file'):
        'the phrase list handed to the decoder, a temporary file that goes with the call',
}

MESSAGES = {
    'save-file': 'QSaveFile: its commit() reports success on a full disk; use PrivateFiles::replaceFile()',
    'write-open': 'a file opened for writing in place; use PrivateFiles::replaceFile() (or PrivateAppend)',
    'raw-open': 'a file opened for writing in place; use PrivateFiles::replaceFile() (or PrivateAppend)',
    'temporary-file': 'QTemporaryFile writes a file outside the writers',
    'settings-object': 'a QSettings made outside SettingsSuite; open it with SettingsSuite::open()/openFile()',
    'settings-sync': 'QSettings synced outside SettingsSuite; write with SettingsSuite::write()',
}

SAVE_FILE = re.compile(r'\bQSaveFile\b')
OPEN_CALL = re.compile(r'([A-Za-z_]\w*)\s*(?:\.|->)\s*open\s*\(')
WRITE_MODES = re.compile(r'\b(?:WriteOnly|ReadWrite|Append|Truncate)\b')
FILE_COPY = re.compile(r'\bQFile\s*::\s*copy\s*\(|\bQFile\s*::\s*link\s*\(')
RAW_OPEN = re.compile(r'(?:::|\b)(?:open|openat)\s*\(')
RAW_WRITE_FLAGS = re.compile(r'\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b')
OTHER_WRITERS = re.compile(r'\bfopen\s*\(|\bcreat\s*\(|\bstd\s*::\s*(?:w?ofstream|w?fstream)\b')
TEMPORARY_FILE = re.compile(r'\bQTemporaryFile\b')
SETTINGS_OBJECT = re.compile(
    r'(?<!const )\bQSettings\s+[A-Za-z_]\w*\s*[({]|make_unique\s*<\s*QSettings\s*>|make_shared\s*<\s*QSettings\s*>'
    r'|\bnew\s+QSettings\b')
SYNC_CALL = re.compile(r'(?:\.|->)\s*sync\s*\(\s*\)')
USES_SETTINGS = re.compile(r'\bQSettings\b|\bSettingsSuite\s*::')


def line_of(code, at):
    return code.count('\n', 0, at) + 1


def arguments(code, open_paren):
    """The text between the bracket at `open_paren` and the one closing it."""
    depth = 0
    for k in range(open_paren, len(code)):
        if code[k] == '(':
            depth += 1
        elif code[k] == ')':
            depth -= 1
            if depth == 0:
                return code[open_paren + 1:k]
    return code[open_paren + 1:]


def findings(text):
    """(line, kind) of every write in `text` that bypasses the writers."""
    code = coreturn.blank_comments_and_literals(text)
    found = []
    buffers = set(re.findall(r'\bQBuffer\s+([A-Za-z_]\w*)', code))
    for m in SAVE_FILE.finditer(code):
        if not code[:m.start()].rstrip().endswith('#include <'):
            found.append((line_of(code, m.start()), 'save-file'))
    for m in OPEN_CALL.finditer(code):
        if m.group(1) in buffers:
            continue
        if WRITE_MODES.search(arguments(code, m.end() - 1)):
            found.append((line_of(code, m.start()), 'write-open'))
    for m in FILE_COPY.finditer(code):
        found.append((line_of(code, m.start()), 'write-open'))
    for m in RAW_OPEN.finditer(code):
        before = code[max(0, m.start() - 1):m.start()]
        if before in ('.', '>'):
            continue  # a member's open(), seen above
        if RAW_WRITE_FLAGS.search(arguments(code, m.end() - 1)):
            found.append((line_of(code, m.start()), 'raw-open'))
    for m in OTHER_WRITERS.finditer(code):
        found.append((line_of(code, m.start()), 'raw-open'))
    for m in TEMPORARY_FILE.finditer(code):
        if not code[:m.start()].rstrip().endswith('#include <'):
            found.append((line_of(code, m.start()), 'temporary-file'))
    for m in SETTINGS_OBJECT.finditer(code):
        found.append((line_of(code, m.start()), 'settings-object'))
    if USES_SETTINGS.search(code):
        for m in SYNC_CALL.finditer(code):
            found.append((line_of(code, m.start()), 'settings-sync'))
    return found


def sources():
    for folder, _, names in os.walk(os.path.join(ROOT, 'src')):
        for name in sorted(names):
            if name.endswith(('.cpp', '.h')):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, ROOT).replace(os.sep, '/'), path


def check():
    problems = []
    used = set()
    for relative, path in sources():
        if relative in WRITERS:
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for line, kind in findings(text):
            if (relative, kind) in ALLOWED:
                used.add((relative, kind))
                continue
            problems.append(f'{relative}:{line}: {MESSAGES[kind]}')
    for entry in sorted(set(ALLOWED) - used):
        problems.append(f'{entry[0]}: allowed "{entry[1]}" matches nothing; remove it from ALLOWED')
    for problem in problems:
        print(problem)
    if problems:
        print(f'check-file-writes: {len(problems)} write(s) outside the writers (see the script\'s header)')
        return 1
    return 0


# (name, source, reported kinds with their lines)
CASES = [
    ('QSaveFile and QFile writes', '''
#include <QSaveFile>
void f() {
    QSaveFile file(path);
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    log->open(QIODevice::Append);
    QFile::copy(a, b);
}''', [(4, 'save-file'), (6, 'write-open'), (7, 'write-open'), (8, 'write-open')]),
    ('reads, buffers and words in comments or texts are left alone', '''
void f() {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QSaveFile would say it saved
    const QString s = QStringLiteral("QFile::copy WriteOnly");
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
}''', []),
    ('raw writes', '''
void f() {
    const int fd = ::open(name, O_WRONLY | O_CREAT, 0600);
    FILE *g = fopen(name, "w");
    std::ofstream out(name);
    QTemporaryFile t;
}''', [(3, 'raw-open'), (4, 'raw-open'), (5, 'raw-open'), (6, 'temporary-file')]),
    ('settings made or synced outside the suite', '''
void f() {
    QSettings settings(path, QSettings::IniFormat);
    auto other = std::make_unique<QSettings>(path, QSettings::IniFormat);
    const auto suite = SettingsSuite::open(name);
    suite->setValue(key, value);
    suite->sync();
    const QSettings kde(path, QSettings::IniFormat);
    SettingsSuite::write(name, changes);
}''', [(3, 'settings-object'), (4, 'settings-object'), (7, 'settings-sync')]),
    ('a sync() of something else in a file without settings', '''
void f() {
    m_form->sync();
}''', []),
]


def cases():
    failed = 0
    for name, source, expected in CASES:
        got = sorted(findings(source))
        if got != sorted(expected):
            failed += 1
            print(f'case "{name}": reported {got}, expected {sorted(expected)}')
    print(f'check-file-writes cases: {len(CASES) - failed} of {len(CASES)} hold')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(cases() if sys.argv[1:] == ['--cases'] else check())
