"""Test torrents: bencode, single- and multi-file .torrent writers, payload files, magnets."""

import hashlib
import os
import urllib.parse

def bencode(value) -> bytes:
    """Encode ints, bytes, str, lists and dicts (keys sorted, as BEP 3 requires)."""
    if isinstance(value, bool):
        raise TypeError("bencode has no booleans")
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode("utf-8")
    if isinstance(value, (bytes, bytearray)):
        return b"%d:%s" % (len(value), bytes(value))
    if isinstance(value, (list, tuple)):
        return b"l" + b"".join(bencode(v) for v in value) + b"e"
    if isinstance(value, dict):
        items = sorted((k.encode("utf-8") if isinstance(k, str) else k, v)
                       for k, v in value.items())
        return b"d" + b"".join(bencode(k) + bencode(v) for k, v in items) + b"e"
    raise TypeError(f"cannot bencode {type(value).__name__}")


def _check_loopback(announce):
    host = urllib.parse.urlsplit(announce).hostname or ""
    if host not in ("127.0.0.1", "localhost", "::1") and not host.startswith("127."):
        raise ValueError(f"announce must be a loopback URL, got {announce!r}")


def make_torrent(out_path, name, data: bytes, piece_length=16384, announce=None) -> str:
    """Write a single-file .torrent for `data`; return its v1 info hash (hex)."""
    pieces = b"".join(hashlib.sha1(data[i:i + piece_length]).digest()
                      for i in range(0, len(data), piece_length))
    info = {"name": name, "length": len(data),
            "piece length": piece_length, "pieces": pieces}
    meta = {"info": info}
    if announce is not None:
        _check_loopback(announce)
        meta["announce"] = announce
    with open(out_path, "wb") as f:
        f.write(bencode(meta))
    return hashlib.sha1(bencode(info)).hexdigest()


def make_multi_file_torrent(out_path, name, files, piece_length=16384) -> str:
    """Write a tracker-less .torrent of the folder `name` holding `files`,
    [(file name, data)] in order; return its v1 info hash (hex)."""
    data = b"".join(content for _, content in files)
    pieces = b"".join(hashlib.sha1(data[i:i + piece_length]).digest()
                      for i in range(0, len(data), piece_length))
    info = {"name": name, "piece length": piece_length, "pieces": pieces,
            "files": [{"length": len(content), "path": [file]} for file, content in files]}
    with open(out_path, "wb") as f:
        f.write(bencode({"info": info}))
    return hashlib.sha1(bencode(info)).hexdigest()


def make_data_file(dir, name, size) -> bytes:
    """Create dir/name with `size` deterministic bytes; return the bytes."""
    block = hashlib.sha256(name.encode("utf-8")).digest()
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(block + counter.to_bytes(8, "big")).digest()
        counter += 1
    data = bytes(out[:size])
    os.makedirs(dir, exist_ok=True)
    with open(os.path.join(dir, name), "wb") as f:
        f.write(data)
    return data


def magnet(info_hash_hex, display_name) -> str:
    """A tracker-less magnet link with a percent-encoded display name."""
    dn = urllib.parse.quote(display_name, safe="")
    return f"magnet:?xt=urn:btih:{info_hash_hex}&dn={dn}"
