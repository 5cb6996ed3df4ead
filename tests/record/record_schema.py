"""Reading result-record files and checking each line against schemas/result-record.schema.json,
for the Linux, Wine and QEMU tests of the result record."""
import json
import pathlib

import jsonschema

SCHEMA = pathlib.Path(__file__).resolve().parents[2] / "schemas" / "result-record.schema.json"


def validator():
    schema = json.loads(SCHEMA.read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def read_records(data, check=None):
    """The records of a result file's bytes, each line checked whole: it ends in a line feed,
    parses as JSON and validates. Raises AssertionError naming the line that does not."""
    check = check or validator()
    text = data.decode("utf-8") if isinstance(data, bytes) else data
    assert text.endswith("\n"), "the last record has no line end: %r" % text[-80:]
    records = []
    for number, line in enumerate(text[:-1].split("\n"), 1):
        try:
            record = json.loads(line)
        except json.JSONDecodeError as e:
            raise AssertionError("line %d is no JSON (%s): %r" % (number, e, line[:200]))
        errors = sorted(check.iter_errors(record), key=str)
        assert not errors, "line %d breaks the schema: %s\n%s" % (number, errors[0].message, line)
        records.append(record)
    return records
