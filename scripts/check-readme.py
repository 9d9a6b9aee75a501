#!/usr/bin/env python3
"""Keeps the README's account of the installed files true to what the package installs.

Reads which targets packaging/CMakeLists.txt installs into the plugin folder, finds each one's
kind (a loadable module or a program) in the source tree's CMake files, and checks that the
README's "Installing" section names every installed file, and that no sentence of the README
counts the plugins differently. Exits non-zero and lists each finding.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')

INSTALL = re.compile(r'install\(TARGETS\s+([^)]*?)\s+(?:LIBRARY|RUNTIME)\s+DESTINATION\s+\$\{plugin_dir\}\)')
NUMBERS = {'one': 1, 'two': 2, 'three': 3, 'four': 4, 'five': 5, 'six': 6, 'seven': 7, 'eight': 8}
COUNTED = re.compile(r'\b(' + '|'.join(NUMBERS) + r')\s+plugins\b', re.IGNORECASE)


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding='utf-8') as handle:
        return handle.read()


def cmake_sources():
    for folder in ('src', 'tools'):
        for base, _, files in os.walk(os.path.join(ROOT, folder)):
            if 'CMakeLists.txt' in files:
                with open(os.path.join(base, 'CMakeLists.txt'), encoding='utf-8') as handle:
                    yield handle.read()


def installed_files():
    """(file name, is a plugin) for every target installed into the plugin folder."""
    targets = []
    for match in INSTALL.finditer(read('packaging', 'CMakeLists.txt')):
        targets += match.group(1).split()
    cmake = '\n'.join(cmake_sources())
    files = []
    for target in targets:
        if re.search(r'add_library\(' + re.escape(target) + r'\s+MODULE\b', cmake):
            files.append(('lib' + target + '.so', True))
        elif re.search(r'add_executable\(' + re.escape(target) + r'\b', cmake):
            files.append((target, False))
        else:
            files.append((target, None))
    return files


def section(text, title):
    start = text.find('\n## ' + title + '\n')
    if start < 0:
        return ''
    end = text.find('\n## ', start + 1)
    return text[start:end if end >= 0 else len(text)]


def main():
    readme = read('README.md')
    installing = section(readme, 'Installing')
    findings = []
    if not installing:
        findings.append('the README has no "Installing" section')
    files = installed_files()
    if not files:
        findings.append('packaging/CMakeLists.txt installs nothing into the plugin folder (the pattern is stale)')
    for name, plugin in files:
        if plugin is None:
            findings.append(f'{name}: installed into the plugin folder, but no module or program of that name')
        elif name not in installing:
            findings.append(f'{name}: installed into the plugin folder, but the Installing section does not name it')
    plugins = sum(1 for _, plugin in files if plugin)
    for match in COUNTED.finditer(readme):
        if NUMBERS[match.group(1).lower()] != plugins:
            findings.append(f'the README says "{match.group(0)}"; the package installs {plugins}')
    for finding in findings:
        print('check-readme: ' + finding, file=sys.stderr)
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
