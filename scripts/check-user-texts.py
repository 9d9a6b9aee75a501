#!/usr/bin/env python3
"""Keeps words meant for the user in this app's own terms.

Every string literal in src/ is read (comments are not). A literal fails when it writes an
ellipsis as three dots (the typographic one is used), or names the service manager, the window
dock or the permission of another desktop system. Log lines and data formats that keep three dots
on purpose are listed in ALLOWED with the reason. Exits non-zero and lists each finding.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')

STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
LINE_COMMENT = re.compile(r'//.*$')

RULES = [
    (re.compile(r'\.\.\.'), 'three dots for an ellipsis: write \u2026 (\\u2026)'),
    (re.compile(r'\blaunchd\b', re.IGNORECASE), 'names another system\'s service manager: say systemd or service'),
    (re.compile(r'\bLaunch ?agent\b', re.IGNORECASE), 'names another system\'s launch agent: say gateway service'),
    (re.compile(r'\bdock icon\b', re.IGNORECASE), 'names another system\'s dock: say tray icon'),
]

# (file suffix, literal): kept on purpose.
ALLOWED = {
    # A marker inside tool output sent on to the agent, not prose.
    ('ExecApprovals/ExecEventPayload.cpp', '... (truncated) '),
    # A tool result's line cut to the gateway's 220 characters, three of them the dots, as the
    # gateway's own formatter cuts it.
    ('VantrelChatUI/ToolResultTextFormatter.cpp', '...'),
    ('VantrelChatUI/ToolResultTextFormatter.cpp', '... +%1 more'),
    # The marker file the gateway tool also reads, and the switch it passes.
    ('Config/VantrelRuntimeState.cpp', 'disable-launchagent'),
    ('Gateway/GatewayLaunchAgentManager.cpp', 'removed stale disable-launchagent marker at '),
    ('App/AppDelegate.cpp', '--no-launchd'),
    # The app's own switch, named in its help, and the usage line's conventional repeat marks.
    ('App/AppCommandLine.cpp', '--no-launchd'),
    ('App/AppCommandLine.cpp', 'Usage: Vantrel [OPTION]... [vantrel:LINK]...\\n'),
    # The gateway's command-line switch and its log category, shared with the gateway tool.
    ('Gateway/GatewayLaunchAgentManager.cpp', '--no-launchd'),
    ('Gateway/GatewayLaunchAgentManager.cpp', 'gateway.launchd'),
}


def literals(text):
    in_block = False
    for number, line in enumerate(text.splitlines(), 1):
        if in_block:
            end = line.find('*/')
            if end < 0:
                continue
            line = line[end + 2:]
            in_block = False
        # Drop comments outside literals (a rough cut: a "//" inside a literal is kept).
        code = ''
        rest = line
        while rest:
            match = STRING.search(rest)
            head = rest[:match.start()] if match else rest
            comment = head.find('//')
            block = head.find('/*')
            if comment >= 0 and (block < 0 or comment < block):
                code += head[:comment]
                rest = ''
                break
            if block >= 0:
                code += head[:block]
                end = rest.find('*/', block + 2)
                if end < 0:
                    in_block = True
                    rest = ''
                    break
                rest = rest[end + 2:]
                continue
            if not match:
                code += rest
                break
            yield number, match.group(1)
            rest = rest[match.end():]


def main():
    findings = []
    for folder, _, files in os.walk(ROOT):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, ROOT)
            with open(path, encoding='utf-8') as source:
                text = source.read()
            for number, literal in literals(text):
                if literal.startswith('#include') or any(relative.endswith(f) and literal == l for f, l in ALLOWED):
                    continue
                for pattern, why in RULES:
                    if pattern.search(literal):
                        findings.append(f'src/{relative}:{number}: "{literal}": {why}')
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
