"""The loopback world of every distribution's fixture (fixtures.py): what
follow, status, check and bench_follow read of a distribution's newest
release, served in the shape its fixture's "world" names.

page(host, path, body, headers) serves a page (headers [(name, value)]);
torrent(host, path, name) serves a small torrent named `name` at that path
and returns what its caller wants back. Every torrent file a page links is
served, so taking a wrong one would show as one more add.
"""

import importlib
import json

from e2e import cdimage_pages
from e2e.test_add_archlinux import ARCHLINUX, LIST_PATH, release, release_list, torrent_path
from e2e.test_add_latest import GITHUB_API, HTML, ROCKY, ROCKY_ARCHS, listing
from e2e.test_add_scraped import ROCKY_ARCHS_FROM_10

DOWNLOADS = "github.com"  # where the NixOS feed's assets lie
NIXOS_FEED = "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest"
ROCKY_INDEX = "/pub/rocky/"
JSON = [("Content-Type", "application/json")]

def _fixed(fixture, world, page, torrent):
    """The release index; the newest torrents at the addresses the release
    gives them ("torrent_paths"), on the same host."""
    page(world["host"], world["index"], listing(world["index"], world["entries"]), HTML)
    return [(torrent(world["host"], path, name), name)
            for path, name in zip(world["torrent_paths"], fixture.newest_torrents)]


def _links(fixture, world, page, torrent):
    """A page add reads, linking "files" (every .torrent among them served,
    under "folder", the page by default); a release index apart from it
    where the world names one ("index", "entries")."""
    host = world["host"]
    if "index" in world:
        page(host, world["index"], listing(world["index"], world["entries"]), HTML)
    page(host, world["page"], listing(world["page"], world["files"], cut=False), HTML)
    folder = world.get("folder", world["page"] + "/")
    served = {f[:-len(".torrent")]: torrent(host, folder + f, f[:-len(".torrent")])
              for f in world["files"] if f.endswith(".torrent")}
    return [(served[name], name) for name in fixture.newest_torrents if name in served]


def _release_list(fixture, world, page, torrent):
    """The release list, newest first, as the list's server writes it."""
    page(ARCHLINUX, LIST_PATH, release_list([
        release(v, available=v not in world["unavailable"]) for v in world["releases"]],
        fixture.newest), JSON)
    name = "archlinux-%s-x86_64.iso" % fixture.newest
    return [(torrent(ARCHLINUX, torrent_path(fixture.newest), name), name)]


def _release_feed(fixture, world, page, torrent):
    """The feed's latest release, tagged "tag", its assets the newest
    torrents."""
    folder = "/AnimMouse/NixOS-ISO-Torrents/releases/download/%s/" % world["tag"]
    adds = [(torrent(DOWNLOADS, folder + name + ".torrent", name), name)
            for name in fixture.newest_torrents]
    page(GITHUB_API, NIXOS_FEED, json.dumps({"tag_name": world["tag"], "assets": [
        {"browser_download_url": "https://%s%s%s.torrent" % (DOWNLOADS, folder, name)}
        for name in fixture.newest_torrents]}).encode(), JSON)
    return adds


def serve_rocky(page, torrent, entries, *releases):
    """Rocky's index with `entries`, and for each release its architecture
    pages (riscv64's too from 10 on); only the x86_64 one links a torrent.
    Returns {release: what torrent() returned for it}."""
    page(ROCKY, ROCKY_INDEX, listing(ROCKY_INDEX, entries), HTML)
    served = {}
    for version in releases:
        name = "Rocky-%s-x86_64-minimal" % version
        from_10 = int(version.split(".")[0]) >= 10
        for arch in ROCKY_ARCHS_FROM_10 if from_10 else ROCKY_ARCHS:
            folder = "/pub/rocky/%s/isos/%s/" % (version, arch)
            files = ["Rocky-%s-%s-dvd.iso" % (version, arch), "CHECKSUM"]
            page(ROCKY, folder, listing(folder, files + [name + ".torrent"] * (
                arch == "x86_64"), cut=False), HTML)
        served[version] = torrent(ROCKY, folder + "/" + name + ".torrent", name)
    return served


def _rocky(fixture, world, page, torrent):
    name = "Rocky-%s-x86_64-minimal" % fixture.newest
    return [(serve_rocky(page, torrent, world["entries"], fixture.newest)[fixture.newest], name)]


def _newest_of(fixture, serve_newest, page, torrent):
    """A pages module's newest release, which must be the fixture's, as must
    its older torrent."""
    def named(host, path, name):
        return torrent(host, path, name), name
    newest, adds, older = serve_newest(page, named)
    if newest != fixture.newest or not set(fixture.older_torrents) <= set(older):
        raise AssertionError("%s: its pages serve %s and %r, its fixture says %s and %r" % (
            fixture.word, newest, older, fixture.newest, fixture.older_torrents))
    return adds


def _module(fixture, world, page, torrent):
    """The world of a pages module of tests/e2e ("module"), its function
    "serve" taking (page, torrent)."""
    serve_newest = getattr(importlib.import_module("e2e." + world["module"]), world["serve"])
    return _newest_of(fixture, serve_newest, page, torrent)


def _cdimage(fixture, world, page, torrent):
    """A flavour on the flavours' image server (cdimage_pages.py)."""
    return _newest_of(fixture, lambda p, t: cdimage_pages.serve_newest(fixture.word, p, t),
                      page, torrent)


SHAPES = {"fixed": _fixed, "links": _links, "release_list": _release_list,
          "release_feed": _release_feed, "rocky": _rocky, "module": _module,
          "cdimage": _cdimage, "none": lambda *_: []}


def serve(fixture, page, torrent):
    """Serves the fixture's world; returns what torrent() returned for each
    torrent add takes of the newest release, in the order add takes them.
    Raises AssertionError where those are not the fixture's newest
    torrents."""
    adds = SHAPES[fixture.world["pages"]](fixture, fixture.world, page, torrent)
    names = tuple(name for _, name in adds)
    if names != fixture.newest_torrents:
        raise AssertionError("%s: its world serves %r, its fixture says %r" % (
            fixture.word, names, fixture.newest_torrents))
    return [result for result, _ in adds]
