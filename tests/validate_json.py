#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema (draft 2020-12).

    validate_json.py SCHEMA DOCUMENT...

Exit status: 0 when every document is valid, 1 when one is not (the first
error is printed), 77 when the jsonschema package is missing.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("validate_json.py: the jsonschema package is missing", file=sys.stderr)
    sys.exit(77)


def main(arguments):
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    for path in arguments[1:]:
        with open(path, encoding="utf-8") as document_file:
            document = json.load(document_file)
        error = jsonschema.exceptions.best_match(validator.iter_errors(document))
        if error is not None:
            print(f"{path}: {error.message[:300]} at {list(error.absolute_path)}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
