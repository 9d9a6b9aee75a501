#!/usr/bin/env python3
"""The heavy tests' declared cost reaches ctest: every allowlist execution test that discovery
finds is listed by `ctest --show-only=json-v1` with the processors, cost and time limit that
cmake/HeavyTestCost.cmake gives it (a script read before discovery saw no tests to give them to).

Usage: heavy-test-cost.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys

WANTED = {"PROCESSORS": 2, "COST": 1000, "TIMEOUT": 600}


def main() -> int:
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--show-only=json-v1", "-R", r"^ExecAllowlistExecution\."], cwd=build,
                             capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout).get("tests", [])
    if not tests:
        print("heavy-test-cost: ctest lists no ExecAllowlistExecution tests", file=sys.stderr)
        return 1
    wrong = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        got = {name: properties.get(name) for name in WANTED}
        if got != WANTED:
            wrong.append(f"{test['name']}: {got}")
    for line in wrong:
        print(f"heavy-test-cost: {line}, wanted {WANTED}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
