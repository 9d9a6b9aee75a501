#!/usr/bin/env python3
"""Keeps the source folders in their order: a folder includes only itself and folders below it.

The modules, bottom first: VantrelProtocol, VantrelIPC, VantrelKit, VantrelDiscovery, VantrelChatUI,
Vantrel. Inside
src/Vantrel the folders follow FOLDER_ORDER, bottom first; a folder's Widgets/ subfolder is
part of that folder, but only views include views: no file outside a Widgets/ folder or App/
includes one. A folder that is not listed fails the check, so each new subsystem takes its
place here. Exits non-zero and lists every include that breaks the order.
"""
import os
import re
import sys

MODULES = ['VantrelProtocol', 'VantrelIPC', 'VantrelKit', 'VantrelDiscovery', 'VantrelChatUI', 'Vantrel']

# src/Vantrel, bottom first. main.cpp sits above them all.
FOLDER_ORDER = [
    'Support',     # small shared helpers
    'Resources',   # data compiled into the app
    'Platform',    # our layers over the desktop and the system
    'Logging',
    'Config',
    'Gateway',     # the local gateway's runtime and tools
    'ExecApprovals',  # exec policy, approvals file, command analysis, approvals socket
    'Connection',  # the gateway connection, control channel and endpoints
    'State',       # the app's state store
    'Channels',    # the gateway's messaging channels and the configuration draft
    'Remote',      # remote gateway over SSH, the remote probe, Tailscale
    'Discovery',   # picking a discovered gateway: live searches, selection, the list view
    'Sessions',
    'Usage',
    'Health',      # gateway health, heartbeat, presence beacons
    'ChannelsPane',  # the Channels settings tab: status texts, the schema form and their views
    'ConfigPane',  # the Config settings tab: sections of the gateway's schema and their view
    'Pairing',
    'Skills',      # the agent's skills: records, settings model, default skills, workspace, Skills tab
    'ExecApprovalsPrompting',  # gateway approval prompter, skill bins, approvals settings and views
    'Chat',
    'StatusItem',
    'Overlay',
    'Shell',       # the app shell's services: deep links, hot key, notifications, sounds
    'Permissions', # desktop permissions, their monitor and pane, the automation bridge host
    'VoiceWake',   # always-on listening: wake-word gate, capture, chimes, trigger sync
    'VoiceOverlay',  # voice sessions and the floating transcript overlay
    'PushToTalk',  # push-to-talk capture and its hot keys
    'Dictation',   # the chat composers' dictation engine
    'Talk',        # talk mode: the spoken conversation loop, its controller, the orb overlay
    'NodeMode',    # the node registration loop, the invoke dispatcher and the system commands
    'Canvas',      # the canvas panel, its URL scheme, the agent-to-UI bridge and the node's canvas commands
    'Instances',   # the connected-instances list and its pane
    'SettingsPanes',  # the settings panes' host and the About pane
    'VoiceSettings',  # the voice settings pane: trigger test, microphone level, languages, chimes
    'Account',     # the web account: session store, sign-in listener and flow, account manager
    'MainWindow',  # the main window: home, conversation, history, palette, guide
    'GeneralPane',  # the General settings pane: account card, switches, connection, data, legal
    'Debug',       # the Debug settings tab: maintenance actions, its controller and view
    'AccountSettings',  # the account settings pane and the sign-in page
    'Onboarding',  # the first-run window: page flow, gateway choice, setup wizard
    'ChatPanel',   # the chat panel under the tray icon and its manager
    'Tasks',       # the gateway scheduler's tasks: store, list model, editor rules; the Tasks tab, its cards and the editor sheet
    'App',         # the composition root
]
VIEW_ROOTS = {'App'}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def module_and_folder(path):
    """(module, folder, is_view) of a path below src/, or None outside it."""
    parts = path.split('/')
    if len(parts) < 2 or parts[0] not in MODULES:
        return None
    module = parts[0]
    folder = parts[1] if module == 'Vantrel' and len(parts) > 2 else None
    is_view = module == 'Vantrel' and (folder in VIEW_ROOTS or 'Widgets' in parts[2:-1])
    return module, folder, is_view


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
    src = os.path.join(root, 'src')
    problems = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src)
            here = module_and_folder(rel)
            if here is None:
                continue
            module, folder, is_view = here
            if folder is not None and folder not in FOLDER_ORDER:
                problems.append(f'src/{rel}: folder {folder}/ has no place in the folder order')
                continue
            with open(full, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                # Quoted includes resolve next to the file first, then from src/.
                local = os.path.normpath(os.path.join(os.path.dirname(rel), target))
                resolved = local if os.path.exists(os.path.join(src, local)) else os.path.normpath(target)
                there = module_and_folder(resolved)
                if there is None:
                    continue
                t_module, t_folder, t_view = there
                line = f'src/{rel} includes "{target}"'
                if MODULES.index(t_module) > MODULES.index(module):
                    problems.append(f'{line}: module {t_module} is above {module}')
                    continue
                if module != 'Vantrel' or t_module != 'Vantrel':
                    continue
                if folder is None:  # main.cpp
                    continue
                if t_folder not in FOLDER_ORDER:
                    continue  # reported for the file itself
                if FOLDER_ORDER.index(t_folder) > FOLDER_ORDER.index(folder):
                    problems.append(f'{line}: {t_folder}/ is above {folder}/')
                elif t_view and not is_view:
                    problems.append(f'{line}: logic includes a view')
    if problems:
        print('Folder order broken:')
        for p in problems:
            print('  ' + p)
        print('Order (bottom first): ' + ' < '.join(FOLDER_ORDER))
        return 1
    print(f'folder order: ok ({" < ".join(FOLDER_ORDER)})')
    return 0


if __name__ == '__main__':
    sys.exit(main())
