"""scripts/tx4-daemon.sh where / is not a mount point: in a chroot, unshare
cannot make a mount namespace private (it changes the propagation of /), so
the script keeps the propagation as it is, and unmounts after each step
whatever the step left mounted under the root; where no namespace can be
made at all, it says unshare's own error and what to do instead.

The chroot is made in a private mount namespace of the module's own: the
machine's /usr, /etc, /dev, /proc and /sys bound into an empty folder, the
source tree beside them, and / made shared there, as on a systemd machine,
so that a mount left behind would show. debootstrap is a stand-in that
unpacks a root of a shell, env and their libraries, whose second stage says
where it ran; the next step (apt-get, which that root lacks) fails, so
nothing is downloaded. Needs root.
"""

import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ME = "scripts/tx4-daemon.sh: "
TIMEOUT = 120.0

# Runs in the module's mount namespace: makes the chroot, runs the script in
# it as CASE, and lists what is left mounted under the root it was given.
CHROOT_RUN = textwrap.dedent(r"""
    set -eu
    mount --make-rshared /
    c=$WORK/chroot
    mkdir -p "$c/src" "$c/tmp" "$c/root"
    for d in usr etc dev proc sys; do
      mkdir -p "$c/$d"
      mount --rbind "/$d" "$c/$d"
    done
    for d in bin lib lib64 sbin; do
      if [ -L "/$d" ]; then
        ln -s "$(readlink "/$d")" "$c/$d"
      elif [ -d "/$d" ]; then
        mkdir -p "$c/$d"
        mount --rbind "/$d" "$c/$d"
      fi
    done
    mount --bind "$REPO" "$c/src"
    cp -a "$WORK/stand-ins" "$WORK/template" "$c/"
    status=0
    chroot "$c" /usr/bin/env -i PATH="$STAND_INS:/usr/sbin:/usr/bin:/sbin:/bin" HOME=/root \
      ISOFERRY_TX4_ROOT=/tmp/tx4 bash /src/scripts/tx4-daemon.sh \
      >"$WORK/out" 2>"$WORK/err" || status=$?
    echo "$status" >"$WORK/status"
    awk -v r="$c/tmp/tx4" '$5 == r || index($5, r "/") == 1 { print $5 }' \
      /proc/self/mountinfo >"$WORK/left"
    cp "$c/tmp/tx4.log" "$WORK/log" 2>/dev/null || true
""")

# The first stage: a root of the template. Its second stage tells whether
# it ran as the first process of a process namespace, with its own /proc.
FAKE_DEBOOTSTRAP = textwrap.dedent("""\
    #!/bin/sh
    [ "$2" = --foreign ] || exit 3
    cp -a /template/. "$5/"
    """)
SECOND_STAGE = textwrap.dedent("""\
    #!/bin/sh
    echo "second stage: pid $$"
    [ -r /proc/1/status ] && echo "second stage: its own /proc"
    exit 0
    """)
NO_UNSHARE = "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n"


def libraries(program):
    """The shared objects `program` loads, as ldd names them."""
    done = subprocess.run(["ldd", program], capture_output=True, text=True, check=True)
    found = []
    for line in done.stdout.splitlines():
        words = line.split()
        if "=>" in words and len(words) > 2 and words[2].startswith("/"):
            found.append(words[2])
        elif words and words[0].startswith("/"):
            found.append(words[0])
    return found


def make_template(path):
    """A root that runs /usr/bin/env and /bin/sh, and nothing else."""
    for program in ("/usr/bin/env", "/bin/sh"):
        for name in [program] + libraries(program):
            target = os.path.join(path, name.lstrip("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(name, target)  # follows links: a file in its place
    for folder in ("proc", "usr/sbin", "etc", "debootstrap"):
        os.makedirs(os.path.join(path, folder), exist_ok=True)
    with open(os.path.join(path, "etc", "resolv.conf"), "w") as f:
        f.write("nameserver 127.0.0.1\n")
    write_program(os.path.join(path, "debootstrap", "debootstrap"), SECOND_STAGE)


def write_program(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


@unittest.skipUnless(os.getuid() == 0, "makes mounts and a chroot: needs root")
class ChrootTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                          capture_output=True).returncode != 0:
            self.skipTest("no private mount namespace here to make the chroot in")
        self.work = tempfile.mkdtemp(prefix="isoferry-tx4-chroot-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        make_template(os.path.join(self.work, "template"))
        stand_ins = os.path.join(self.work, "stand-ins")
        for folder in ("all", "no-unshare"):
            os.makedirs(os.path.join(stand_ins, folder))
            write_program(os.path.join(stand_ins, folder, "debootstrap"), FAKE_DEBOOTSTRAP)
        write_program(os.path.join(stand_ins, "no-unshare", "unshare"), NO_UNSHARE)

    def run_in_chroot(self, stand_ins):
        """(status, stdout lines, stderr lines, the log, mounts left)."""
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "WORK": self.work, "REPO": REPO,
               "STAND_INS": "/stand-ins/" + stand_ins}
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", "bash", "-c",
                               CHROOT_RUN], env=env, capture_output=True, text=True,
                              timeout=TIMEOUT)
        self.assertEqual((done.returncode, done.stderr), (0, ""))

        def read(name):
            try:
                with open(os.path.join(self.work, name)) as f:
                    return f.read()
            except FileNotFoundError:
                return ""
        err = read("err").splitlines()
        if err and err[-1].startswith(ME + "no Debian archive found"):
            self.skipTest("this machine's apt names no Debian archive: " + err[-1])
        return (int(read("status")), read("out").splitlines(), err, read("log"),
                read("left").splitlines())

    def test_the_root_is_made_with_the_propagation_left_as_it_is(self):
        status, out, err, log, left = self.run_in_chroot("all")
        self.assertEqual(out[0], ME + (
            "note: unshare: cannot change root filesystem propagation: Invalid argument; the "
            "namespaces keep the propagation of / as it is (/ is not a mount point here, as in "
            "a chroot), and what a step leaves mounted under /tmp/tx4 is unmounted after it"))
        self.assertTrue(out[1].startswith(ME + "preparing the Transmission 4 daemon in /tmp/tx4"),
                        out)
        # The second stage ran in the namespaces; the next step is the first
        # the stand-in root cannot do.
        self.assertEqual((status, err[-1]),
                         (1, ME + "apt-get update in the root failed (see /tmp/tx4.log)"))
        self.assertIn("second stage: pid 1\nsecond stage: its own /proc\n", log)
        self.assertEqual(left, [])

    def test_where_no_namespace_can_be_made_the_cause_and_the_ways_out_are_said(self):
        status, out, err, log, left = self.run_in_chroot("no-unshare")
        self.assertEqual((status, out, err), (1, [], [ME + (
            "no private network, mount and process namespace can be made here: unshare: "
            "unshare failed: Operation not permitted. Outside CI, ISOFERRY_SKIP_TX4=1 skips the "
            "Transmission 4 tests; or run on a full system (a machine, virtual machine or "
            "container whose / is a mount point, as root)")]))
        self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main()
