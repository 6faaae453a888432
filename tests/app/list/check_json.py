#!/usr/bin/python3
"""Reads chronomap-list --json output on stdin with Python's JSON parser and
prints what it holds, one value per line, checking every type on the way.
Characters outside printable ASCII show as <hex>."""
import json
import math
import re
import sys


def refuse(constant):
    raise ValueError("not JSON: " + constant)


def show(text):
    assert isinstance(text, str), text
    return "".join(c if " " <= c <= "~" else "<%X>" % ord(c) for c in text)


doc = json.loads(sys.stdin.buffer.read().decode("utf-8"), parse_constant=refuse)
moment = doc.pop("moment", None)
assert sorted(doc) == ["local_clock", "places", "zone_status"], sorted(doc)
if moment is not None:
    assert sorted(moment) == ["fit", "in", "wall_time"], sorted(moment)
    assert moment["fit"] in ("exact", "skipped", "repeated"), moment["fit"]
    print("moment %s in %s, %s" % (moment["wall_time"], show(moment["in"]), moment["fit"]))
print(show(doc["local_clock"]))
print(show(doc["zone_status"]))
for place in doc["places"]:
    assert sorted(place) == ["clock", "daylight_saving", "gmt_offset_hours", "name",
                             "utc_offset_hours", "wall_time", "wall_time_offset"], sorted(place)
    utc = place["utc_offset_hours"]
    assert type(utc) in (int, float) and math.isfinite(utc), utc
    assert re.fullmatch(r"[+-]\d\d+:\d\d(:\d\d)?", place["wall_time_offset"]), place["wall_time_offset"]
    offset = place["gmt_offset_hours"]
    assert type(offset) in (int, float) and math.isfinite(offset), offset
    assert type(place["daylight_saving"]) is bool
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d", place["wall_time"]), place["wall_time"]
    print("%s|%s|%g|%s|%s" % (show(place["name"]), show(place["clock"]), offset,
                              place["daylight_saving"], place["wall_time"]))
