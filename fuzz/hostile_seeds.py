#!/usr/bin/env python3
"""Writes the hostile inputs of the tests, in miniature, as fuzz seeds.

Each pattern that once crashed a reader or took gigabytes (see
tests/e2e/test_hostile_*.py for the full-size inputs) is kept here at a
scale of a few hundred repetitions, so the seeds stay small and the fuzzer
grows them from there. Run from anywhere; it rewrites fuzz/corpus/*/hostile-*.
"""

import os

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def rpc(body):
    """The rpc_answer target's input: status 200, tag 0, then the body."""
    return bytes([100, 0]) + bytes(8) + body


SEEDS = {
    "index_page": {
        "svg-td": b"<svg>" + b"<td>" * 200,
        "optgroup": b"<optgroup>" * 200,
        "open-formatting": b"<p>" + b"".join(b"<b id=%d>" % i for i in range(250)) + b"<p>x" * 40,
        "rt": b"<rt>" * 300,
        "svg-nested-links": b"<svg>" + b"<a>x.torrent</q>" * 100,
        "unquoted-quote": b'<x a=b">' + b"<span>" * 300 + b"<b>" + b"x" * 300,
        "rt-then-text": b"<rt>" * 300 + b"<b>" + b"x" * 300,
        "unclosed-by-end-tags": b"<span></q>" * 300 + b"<b>" + b"x" * 300,
        "comments-then-dashes": b"<!---->" * 300 + b"-" * 3000,
        "bang-comments-then-dashes": b"<!----!>" * 300 + b"-" * 3000,
    },
    "rpc_answer": {
        "deep-arguments": rpc(b'{"tag":0,"result":"success","arguments":' + b"[" * 100 +
                              b"]" * 100 + b"}"),
        "result-controls": rpc(b'{"tag":0,"result":"bad \\u001b[31m\\n2099/01/01 x\xe2\x80\xae"}'),
        "empty-torrents": rpc(b'{"tag":0,"result":"success","arguments":{"torrents":[' +
                              b",".join([b"{}"] * 300) + b"]}}"),
        "odd-torrents": rpc(b'{"tag":0,"result":"success","arguments":{"torrents":[{"name":"a",'
                            b'"hashString":[1],"percentDone":1},5,null],"torrents":{}},'
                            b'"arguments":[]}'),
    },
    "release_feed": {
        "deep-url": b'{"assets":[{"browser_download_url":' + b"[" * 100 + b"]" * 100 + b"}]}",
    },
    "release_list": {
        "deep-info": b'{"releases":[{"version":"1","info":' + b"[" * 100 + b"]" * 100 + b"}]}",
    },
    "magnet_list": {
        "long-line": b"\x10magnet:?xt=urn:btih:1\n" + b"x" * 1000 + b"\nmagnet:?xt=urn:btih:2",
    },
}


def main():
    for target, seeds in SEEDS.items():
        for name, data in seeds.items():
            with open(os.path.join(CORPUS, target, "hostile-" + name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
