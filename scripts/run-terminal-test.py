#!/usr/bin/env python3
"""What `make run` (scripts/run.sh) shows in its terminal, against the real development gateway
and a stand-in app that prints what the app prints in a working run.

Usage: run-terminal-test.py BUILD_DIR

The stand-in prints a message of Qt's before the app's logging is up, a routine warning and an
error in the app's log format, then ends with the status it is told. The terminal must show the
addresses, the error and where the rest went, but neither the routine lines nor the session
bus's; the log must hold them all. An app ending with an error status is told with the end of
its log. Exits non-zero and lists each finding.
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
RUN = os.path.join(ROOT, 'scripts', 'run.sh')

STAND_IN = """#!/bin/sh
echo "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-test'" >&2
echo "2026-01-02T03:04:05.678Z warning ai.vantrel[DefaultSkills] Install of skill apple-notes failed" >&2
echo "2026-01-02T03:04:05.679Z error ai.vantrel[gateway] gateway ws receive failed" >&2
exit "${STAND_IN_STATUS:-0}"
"""


def make_build(folder, gateway):
    os.makedirs(os.path.join(folder, 'tools', 'devgateway'))
    os.makedirs(os.path.join(folder, 'src', 'Vantrel'))
    os.symlink(gateway, os.path.join(folder, 'tools', 'devgateway', 'vantrel-devgateway'))
    app = os.path.join(folder, 'src', 'Vantrel', 'Vantrel')
    with open(app, 'w', encoding='utf-8') as handle:
        handle.write(STAND_IN)
    os.chmod(app, 0o755)


def run(folder, temp, status=0):
    env = {
        'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
        'HOME': os.path.join(temp, 'home'),
        'TMPDIR': temp,
        'LANG': os.environ.get('LANG', 'C.UTF-8'),
        'STAND_IN_STATUS': str(status),
    }
    os.makedirs(env['HOME'], exist_ok=True)
    result = subprocess.run(['bash', RUN, folder], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=120, check=False)
    return result


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    gateway = os.path.join(os.path.abspath(sys.argv[1]), 'tools', 'devgateway', 'vantrel-devgateway')
    if not os.access(gateway, os.X_OK):
        print(f'run-terminal: no development gateway at {gateway} (build it first)')
        return 2
    findings = []
    temp = tempfile.mkdtemp(prefix='vantrel-run-test-')
    try:
        folder = os.path.join(temp, 'build')
        make_build(folder, gateway)
        log = os.path.join(folder, 'run', 'logs', 'app.log')

        result = run(folder, temp)
        terminal = result.stdout + result.stderr
        if result.returncode != 0:
            findings.append(f'a working run ended with {result.returncode}:\n{terminal}')
        for wanted in ('run: development gateway ws://127.0.0.1:', 'gateway ws receive failed', log,
                       'Ctrl+C ends the run'):
            if wanted not in terminal:
                findings.append(f'the terminal does not show "{wanted}":\n{terminal}')
        for unwanted in ('Install of skill', 'QStandardPaths', 'dbus-daemon', 'Failed to'):
            if unwanted in terminal:
                findings.append(f'the terminal shows "{unwanted}":\n{terminal}')
        logged = ''
        if os.path.exists(log):
            with open(log, encoding='utf-8') as handle:
                logged = handle.read()
        for wanted in ('QStandardPaths', 'Install of skill apple-notes failed', 'gateway ws receive failed'):
            if wanted not in logged:
                findings.append(f'{log} lacks "{wanted}"')

        result = run(folder, temp, status=3)
        terminal = result.stdout + result.stderr
        if result.returncode != 3 or 'run: the app ended with status 3' not in terminal \
                or 'Install of skill apple-notes failed' not in terminal:
            findings.append(f'an app that ended with status 3 was not told with its log:\n{terminal}')

    finally:
        shutil.rmtree(temp, ignore_errors=True)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
