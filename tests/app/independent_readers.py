#!/usr/bin/env python3
"""Reads the editor's output files with Python's own readers, for the C++ tests to compare.

  trashinfo FILE   the desktop trash's info file: "path=<decoded Path>", "date=<DeletionDate>"
  wav FILE...      one JSON object per file: the wave module's view, a walk over every RIFF
                   chunk, the LIST/INFO texts and tomllib's reading of the settings chunk
  toml FILE...     one JSON object per preset file: tomllib's "name" and "ravik", and whether
                   every line ends in CR LF
"""
import configparser
import datetime
import json
import struct
import sys
import tomllib
import urllib.parse
import wave


def trashinfo(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    section = parser["Trash Info"]
    date = section["DeletionDate"]
    datetime.datetime.strptime(date, "%Y-%m-%dT%H:%M:%S")
    print("path=" + urllib.parse.unquote(section["Path"], errors="strict"))
    print("date=" + date)


def riff_chunks(data):
    """Every chunk of the file in order, as (id, payload); raises on any inconsistency."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not RIFF/WAVE")
    size = struct.unpack_from("<I", data, 4)[0]
    if size + 8 != len(data):
        raise ValueError("RIFF size %d for %d bytes" % (size, len(data)))
    chunks, at = [], 12
    while at < len(data):
        if at + 8 > len(data):
            raise ValueError("cut chunk header")
        cid = data[at:at + 4].decode("ascii")
        n = struct.unpack_from("<I", data, at + 4)[0]
        if at + 8 + n > len(data):
            raise ValueError("chunk %s past the end" % cid)
        chunks.append((cid, data[at + 8:at + 8 + n]))
        at += 8 + n + (n & 1)
    if at != len(data):
        raise ValueError("trailing bytes")
    return chunks


def info_texts(payload):
    if payload[:4] != b"INFO":
        raise ValueError("LIST is not INFO")
    texts, at = {}, 4
    while at < len(payload):
        cid = payload[at:at + 4].decode("ascii")
        n = struct.unpack_from("<I", payload, at + 4)[0]
        raw = payload[at + 8:at + 8 + n]
        if not raw.endswith(b"\0"):
            raise ValueError("text without its zero")
        texts[cid] = raw[:-1].decode("utf-8")
        at += 8 + n + (n & 1)
    return texts


def wav(path):
    with wave.open(path, "rb") as w:
        rate, width, channels, frames = w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()
        samples = w.readframes(frames)
    last = int.from_bytes(samples[-width:], "little", signed=True) if frames else None
    with open(path, "rb") as f:
        data = f.read()
    chunks = riff_chunks(data)
    out = {"rate": rate, "bits": width * 8, "channels": channels, "frames": frames, "last": last,
           "chunks": [c for c, _ in chunks], "info": {}, "settingsName": None, "settingsRavik": None}
    for cid, payload in chunks:
        if cid == "LIST":
            out["info"] = info_texts(payload)
        elif cid == "rvik":
            if not payload.endswith(b"\0"):
                raise ValueError("settings without their zero")
            doc = tomllib.loads(payload[:-1].decode("utf-8"))
            out["settingsName"] = doc.get("name")
            out["settingsRavik"] = doc.get("ravik")
    print(json.dumps(out))


def preset(path):
    with open(path, "rb") as f:
        raw = f.read()
    lines = raw.split(b"\n")
    crlf = raw.endswith(b"\r\n") and all(line.endswith(b"\r") for line in lines[:-1])
    doc = tomllib.loads(raw.decode("utf-8"))
    print(json.dumps({"name": doc.get("name"), "ravik": doc.get("ravik"), "box": doc.get("box"),
                      "crlf": crlf, "bom": raw.startswith(b"\xef\xbb\xbf")}))


def main():
    command, files = sys.argv[1], sys.argv[2:]
    for path in files:
        {"trashinfo": trashinfo, "wav": wav, "toml": preset}[command](path)


if __name__ == "__main__":
    main()
