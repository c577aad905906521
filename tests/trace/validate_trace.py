"""Checks JSON traces against the kit's schema of their lines:
validate_trace.py SCHEMA VERSION FILE...

Each line of each FILE must be a JSON object the schema accepts; the first
the trace's metadata, with VERSION as its version; the last its end, but
in a FILE given as open:FILE (the tracing proxy's own trace, which ends
with its process). Each fault is said as FILE:LINE: error: WHAT, at most
10 for a file; then one line of what was checked. Exit status 1 on any
fault. The line also names the keys of a call the schema lists that no
call of the traces has, so that a trace for each is among them."""
import json
import sys

try:
    from jsonschema import Draft202012Validator
except ImportError:
    sys.exit("validate_trace.py: needs python3-jsonschema (apt-get install python3-jsonschema)")


def check_file(validator, version, path, faults):
    ends = not path.startswith("open:")
    path = path.removeprefix("open:")
    events = []
    first_fault = len(faults)
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            where = f"{path}:{number}"
            try:
                event = json.loads(line)
            except json.JSONDecodeError as error:
                faults.append(f"{where}: error: not JSON: {error}")
                continue
            for error in sorted(validator.iter_errors(event), key=str):
                place = "/".join(str(p) for p in error.absolute_path)
                faults.append(f"{where}: error: {place or 'the line'}: {error.message}")
            events.append((where, event.get("event") if isinstance(event, dict) else None, event))
    del faults[first_fault + 10:]
    if not events:
        faults.append(f"{path}: error: no lines")
        return events
    where, kind, first = events[0]
    if kind != "trace":
        faults.append(f"{where}: error: the first line is {kind}, not the trace's metadata")
    elif first.get("version") != version:
        faults.append(f"{where}: error: version {first.get('version')}, not {version}")
    if ends and events[-1][1] != "end":
        faults.append(f"{events[-1][0]}: error: the last line is {events[-1][1]}, not end")
    return events


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as file:
        schema = json.load(file)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    faults = []
    kinds = set()
    unseen = set(schema["$defs"]["call"]["properties"])
    lines = 0
    for path in sys.argv[3:]:
        events = check_file(validator, sys.argv[2], path, faults)
        lines += len(events)
        kinds.update(kind for _, kind, _ in events)
        unseen.difference_update(key for _, kind, event in events
                                 if kind in ("kcall", "interrupt", "service") for key in event)
    for fault in faults:
        print(fault)
    print(f"{lines} lines of {len(sys.argv) - 3} traces checked, {len(faults)} faults; "
          f"events: {', '.join(sorted(str(kind) for kind in kinds))}; "
          f"keys of a call in none: {', '.join(sorted(unseen)) or 'none'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
