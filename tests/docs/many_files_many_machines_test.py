#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the many-machines commands of doc/many-files.md across sshd of its own on 127.0.0.1:

    PYTHONPATH=tests/support python3 tests/docs/many_files_many_machines_test.py \
        MANY_FILES_MD PROGRAM_DIRECTORY [--sanitized] [--emulator=WORD;...]

The hosts are this machine: each is an sshd of our own on a free port of
127.0.0.1, with a host key, the client's key and an ssh client configuration
made for the run (given to GNU parallel through PARALLEL_SSH). sshd sets PATH
so that the built pbmtoyz is found there, as an installed one would be. The
host name gone points at a port that this test holds and where nothing
listens: a host that is down. Of the three sshd, host3's is killed in the
middle of a run: a host lost. The commands are the document's, as written;
the test writes the file of hosts they read. Each host has a TMPDIR of its
own, where the recipe unpacks its batches, and a HOME of its own; both must
be empty after every run.

Its last line is the rate of the many-machines run on 2,000 or more small
files against the one-machine command's on the same files, measured in the
same run, with as many conversions at once in both; the line before it the
rate of the one-machine command without its error handling (the stand-in
under "How fast"). The rates are printed, not checked: the machine may be
busy with other work. --sanitized says that the programs are built with a
sanitizer, which makes each start of one many times slower: the rates then
come from one round on 2,000 files, rather than the faster of two rounds on
two batches for each of the hosts' slots.
"""
import collections
import filecmp
import os
import pwd
import random
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm

DOCUMENT = None
PROGRAMS = None
SANITIZED = False

# A run takes seconds; a hung one should fail the test, not stall it.
SECONDS_FOR_A_RUN = 120
SECONDS_FOR_SSHD_TO_LISTEN = 10

# Where Debian's sshd, started as root, insists on its privilege separation
# directory; its service makes it, but no service runs here.
PRIVILEGE_SEPARATION_DIRECTORY = "/run/sshd"


def documented_block(heading):
    """The first shell block under HEADING, a whole heading line of the document."""
    with open(DOCUMENT, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n" + heading + "\n", 1)[1]
    return re.search(r"```sh\n(.*?)```", section, re.S).group(1)


def find_sshd():
    return shutil.which("sshd") or shutil.which("sshd", path="/usr/sbin:/usr/local/sbin:/sbin")


def why_not_here():
    """Why the test cannot run here, or None when it can."""
    if programs.emulator_name():
        return "the hosts run pbmtoyz by name, which a cross build's program is not"
    missing = [name for name in ("ssh", "ssh-keygen", "parallel", "perl", "bash", "find", "xargs", "tar", "base64", "mktemp") if shutil.which(name) is None]
    if find_sshd() is None:
        missing.insert(0, "sshd")
    if missing:
        return "needs " + ", ".join(missing) + " (Debian: openssh-server openssh-client parallel)"
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ManyMachines(unittest.TestCase):
    # Each test skips with this reason when the hosts cannot be had here
    # (a skip of the whole class would not count as skipped tests).
    why_skipped = None

    @classmethod
    def setUpClass(cls):
        cls.why_skipped = why_not_here()
        if cls.why_skipped:
            return
        cls.user = pwd.getpwuid(os.getuid())
        cls.work = tempfile.mkdtemp(prefix="many_machines.")
        cls.servers = []
        cls.sshd_logs = []
        cls.host_temporary_directories = []
        cls.server_of = {}
        cls.down_host_socket = None
        cls.rates = None
        try:
            cls.start_hosts()
        except unittest.SkipTest as skip:
            cls.why_skipped = str(skip)
            cls.tearDownClass()
        except BaseException:
            cls.tearDownClass()
            raise

    def setUp(self):
        if self.why_skipped:
            self.skipTest(self.why_skipped)

    @classmethod
    def tearDownClass(cls):
        if not hasattr(cls, "work"):
            return
        if cls.rates:
            print(cls.rates, file=sys.stderr)
        while cls.servers:
            server = cls.servers.pop()
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        if cls.down_host_socket is not None:
            cls.down_host_socket.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def start_hosts(cls):
        def keygen(name):
            path = os.path.join(cls.work, name)
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", path], check=True)
            return path

        if os.getuid() == 0:
            os.makedirs(PRIVILEGE_SEPARATION_DIRECTORY, mode=0o755, exist_ok=True)
        client_key = keygen("client_key")
        cls.remote_home = os.path.join(cls.work, "remote_home")
        os.mkdir(cls.remote_home)
        ports = {}
        known_hosts = []
        # host3 is lost in the middle of a run by the test that needs it.
        for host in ("host1", "host2", "host3"):
            host_key = keygen(host + "_key")
            ports[host] = cls.start_sshd(host, host_key, client_key + ".pub")
            cls.server_of[host] = cls.servers[-1]
            with open(host_key + ".pub", encoding="ascii") as f:
                known_hosts.append(f"[127.0.0.1]:{ports[host]} {f.read()}")
        # Bound but not listening: connections are refused, and no one else
        # can take the port while the test holds it.
        cls.down_host_socket = socket.socket()
        cls.down_host_socket.bind(("127.0.0.1", 0))
        ports["gone"] = cls.down_host_socket.getsockname()[1]

        known_hosts_file = os.path.join(cls.work, "known_hosts")
        with open(known_hosts_file, "w", encoding="ascii") as f:
            f.writelines(known_hosts)
        cls.client_config = os.path.join(cls.work, "ssh_config")
        with open(cls.client_config, "w", encoding="utf-8") as f:
            for host, port in ports.items():
                f.write(f"Host {host}\n  HostName 127.0.0.1\n  Port {port}\n")
            # The default post-quantum key exchange costs a fifth of a second
            # of processor a connection; this one a fiftieth.
            f.write(f"Host *\n  User {cls.user.pw_name}\n  IdentityFile {client_key}\n  IdentitiesOnly yes\n"
                    f"  BatchMode yes\n  StrictHostKeyChecking yes\n  UserKnownHostsFile {known_hosts_file}\n"
                    "  GlobalKnownHostsFile /dev/null\n  KexAlgorithms curve25519-sha256\n  ConnectTimeout 10\n")

        # GNU parallel's own files and its citation notice: in a home of the
        # test's, where will-cite says the notice has been read.
        cls.home = os.path.join(cls.work, "home")
        os.makedirs(os.path.join(cls.home, ".parallel"))
        open(os.path.join(cls.home, ".parallel", "will-cite"), "w").close()
        cls.environment = {name: value for name, value in os.environ.items()
                           if not name.startswith("PARALLEL") and name != "SSH_AUTH_SOCK"}
        cls.environment.update(HOME=cls.home, PARALLEL_SSH="ssh -F " + shlex.quote(cls.client_config))
        cls.check_login()

    @classmethod
    def start_sshd(cls, host, host_key, authorized_keys):
        """Starts an sshd for HOST on a free port of 127.0.0.1 and returns the port."""
        config = os.path.join(cls.work, host + "_sshd_config")
        log = os.path.join(cls.work, host + "_sshd.log")
        temporary = os.path.join(cls.work, host + "_tmp")
        os.mkdir(temporary)
        cls.host_temporary_directories.append(temporary)
        for _ in range(5):
            port = free_port()
            with open(config, "w", encoding="utf-8") as f:
                f.write(f"ListenAddress 127.0.0.1:{port}\nHostKey {host_key}\n"
                        f"PidFile {os.path.join(cls.work, host + '_sshd.pid')}\n"
                        f"AuthorizedKeysFile {authorized_keys}\nAuthenticationMethods publickey\n"
                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                        "PermitRootLogin prohibit-password\nUsePAM no\n"
                        # The keys lie in a temporary directory under /tmp,
                        # which strict modes would refuse.
                        "StrictModes no\n"
                        # A command over ssh gets sshd's PATH, not a login
                        # shell's: this is where the hosts find pbmtoyz.
                        f'SetEnv "PATH={PROGRAMS}:/usr/bin:/bin"'
                        # An empty HOME: the hosts' shells read none of the
                        # startup files of the user running the test, which
                        # may be slow or print. A TMPDIR of the host's own,
                        # where the recipe's batches are unpacked.
                        f' "HOME={cls.remote_home}" "TMPDIR={temporary}"\n')
            with open(log, "wb") as log_file:
                server = subprocess.Popen([find_sshd(), "-D", "-e", "-f", config], stdin=subprocess.DEVNULL,
                                          stdout=log_file, stderr=log_file, start_new_session=True)
            deadline = time.monotonic() + SECONDS_FOR_SSHD_TO_LISTEN
            while server.poll() is None and time.monotonic() < deadline:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    cls.servers.append(server)
                    cls.sshd_logs.append(log)
                    return port
                except OSError:
                    time.sleep(0.02)
            if server.poll() is None:
                server.kill()
            server.wait()
            with open(log, encoding="utf-8", errors="replace") as f:
                said = f.read()
            if "Address already in use" not in said:
                raise RuntimeError(f"sshd for {host} did not start listening:\n{said}")
        raise RuntimeError(f"no free port for {host}'s sshd after 5 tries")

    @classmethod
    def check_login(cls):
        result = subprocess.run(["ssh", "-F", cls.client_config, "host1", "true"], env=cls.environment,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        if result.returncode == 0:
            return
        said = ""
        for log in cls.sshd_logs:
            with open(log, encoding="utf-8", errors="replace") as f:
                said += f.read()
        refusal = re.search(r"User \S+ not allowed because[^\n]*", said)
        if refusal or os.getuid() != 0:
            raise unittest.SkipTest(f"sshd run by {cls.user.pw_name} will not log {cls.user.pw_name} in: "
                                    + (refusal.group(0) if refusal else result.stderr.decode(errors="replace").strip()))
        raise RuntimeError(f"ssh to host1 failed: {result.stderr.decode(errors='replace')}\nsshd said:\n{said}")

    def assert_nothing_left_on_the_hosts(self):
        """The hosts' TMPDIR and HOME are the test's own: nothing of a run stays in them."""
        for directory in self.host_temporary_directories + [self.remote_home]:
            self.assertEqual(os.listdir(directory), [], f"left on a host in {directory}")

    def run_documented(self, heading, tree, hosts, path=None):
        """Runs the shell block under HEADING in TREE with the file hosts holding HOSTS.

        PATH, when given, is put in front of the local PATH.
        """
        with open(os.path.join(tree, "hosts"), "w", encoding="utf-8") as f:
            f.write("".join(host + "\n" for host in hosts))
        # A session of its own, so that a hung run is stopped whole.
        process = subprocess.Popen(["bash", "-c", documented_block(heading)], cwd=tree,
                                   env=dict(self.environment, PATH=path + os.pathsep + self.environment["PATH"])
                                   if path else self.environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            stdout, stderr = process.communicate(timeout=SECONDS_FOR_A_RUN)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise
        return process.returncode, stdout.decode(errors="replace"), stderr.decode(errors="replace")

    def make_tree(self, files):
        tree = tempfile.mkdtemp(dir=self.work, prefix="tree.")
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            with open(os.path.join(tree, name), "wb") as f:
                f.write(data)
        return tree

    def converted_locally(self, path):
        return subprocess.run(programs.command(os.path.join(PROGRAMS, "pbmtoyz"), path),
                              capture_output=True, check=True).stdout

    def joblog(self, tree):
        """(host, exit value, command) of each job in the run's convert.log."""
        with open(os.path.join(tree, "convert.log"), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0].split("\t")[:2], ["Seq", "Host"])
        return [(fields[1], int(fields[6]), fields[8]) for fields in (line.split("\t", 8) for line in lines[1:])]

    def assert_good_files_converted(self, tree, good):
        for name in good:
            with open(os.path.join(tree, name[: -len(".pbm")] + ".yz"), "rb") as f:
                self.assertEqual(f.read(), self.converted_locally(os.path.join(tree, name)), name)

    def good_files(self):
        first, second = random_image(21, 4, seed=22), random_image(9, 17, seed=23)
        # Names the shells on both sides, ssh and tar all have to leave alone.
        return {"scans/a.pbm": raw_pbm(first, 21), "scans/deep/b c.pbm": plain_pbm(first, 21),
                "scans/deep/it's \"$HOME\".pbm": raw_pbm(second, 9), "scans/deep/new\nline.pbm": plain_pbm(second, 9),
                "scans/e.pbm": raw_pbm(second, 9)}

    def test_every_host_finds_pbmtoyz(self):
        status, stdout, stderr = self.run_documented("### What each host needs", self.make_tree({}), ["host1", "host2"])
        self.assertEqual(status, 0, stderr)
        where = os.path.join(PROGRAMS, "pbmtoyz")
        self.assertEqual(sorted(stdout.splitlines()), [f"host1\t{where}", f"host2\t{where}"])

    def test_both_hosts_convert_the_good_files_and_name_the_bad(self):
        good = self.good_files()
        tree = self.make_tree({**good, "scans/broken.pbm": b"P4\n21 4\n\x00",
                               "scans/broken.yz": b"left from an earlier run of a good broken.pbm"})
        status, stdout, stderr = self.run_documented("### The run", tree, ["2/host1", "2/host2"])
        # parallel's status is the number of failed batches: all the files
        # are one batch here, tried on both hosts, and shown once.
        self.assertEqual(status, 1, stderr)
        self.assertEqual(stdout, "")
        self.assertEqual(stderr.splitlines(), ["pbmtoyz: scans/broken.pbm: premature end of file in row 1 of 4"])
        self.assert_good_files_converted(tree, good)
        self.assertFalse(os.path.exists(os.path.join(tree, "scans/broken.yz")))
        jobs = self.joblog(tree)
        self.assertEqual([exit_value for _, exit_value, _ in jobs][-1:], [1], jobs)
        self.assert_nothing_left_on_the_hosts()

    def test_the_batches_sent_to_a_host_that_is_down_are_run_on_the_others(self):
        # One batch at a time on each host, and more batches than hosts:
        # parallel starts one on each of the three at once, so the host that
        # is down is given at least one.
        good = self.good_files()
        rows = random_image(16, 3, seed=24)
        good.update({f"scans/many/{n}.pbm": raw_pbm(rows, 16) for n in range(3 * self.batch_size())})
        tree = self.make_tree(good)
        status, stdout, stderr = self.run_documented("### The run", tree, ["1/host1", "1/gone", "1/host2"])
        self.assertEqual(status, 0, stderr)
        self.assertEqual((stdout, stderr), ("", ""))
        self.assert_good_files_converted(tree, good)
        jobs = self.joblog(tree)
        self.assertGreaterEqual(len(jobs), 3)
        self.assertTrue(all(exit_value == 0 and host in ("host1", "host2") for host, exit_value, _ in jobs), jobs)
        self.assert_nothing_left_on_the_hosts()

    def test_the_batch_of_a_host_lost_in_the_middle_of_a_run_is_run_on_the_other(self):
        good = self.good_files()
        rows = random_image(16, 3, seed=26)
        good.update({f"scans/many/{n}.pbm": raw_pbm(rows, 16) for n in range(4 * self.batch_size())})
        tree = self.make_tree(good)
        lost = self.server_of["host3"]
        temporary = os.path.join(self.work, "host3_tmp")
        with open(os.path.join(tree, "hosts"), "w", encoding="utf-8") as f:
            f.write("1/host1\n1/host3\n")
        process = subprocess.Popen(["bash", "-c", documented_block("### The run")], cwd=tree, env=self.environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            # As soon as host3 has made the folder of a batch, its sshd and
            # the sshd of each of its connections are killed: the host is
            # gone, with no time to say so.
            deadline = time.monotonic() + SECONDS_FOR_A_RUN
            while not os.listdir(temporary):
                self.assertIsNone(process.poll(), "the run ended before host3 had a batch")
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.005)
            for pid in [lost.pid] + self.descendants(lost.pid):
                if self.command_name(pid) == "sshd":
                    os.kill(pid, signal.SIGKILL)
            stdout, stderr = process.communicate(timeout=SECONDS_FOR_A_RUN)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.communicate()
        self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""), stderr)
        self.assert_good_files_converted(tree, good)
        jobs = self.joblog(tree)
        self.assertTrue(all(exit_value == 0 and host == "host1" for host, exit_value, _ in jobs), jobs)
        # The lost host's batch was stopped by parallel's side on the host,
        # which sees sshd gone within a second or so; the batch's shell
        # removes its folder as it ends.
        deadline = time.monotonic() + 10
        while os.listdir(temporary) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assert_nothing_left_on_the_hosts()

    @staticmethod
    def descendants(pid):
        """The processes under PID, from /proc."""
        children = collections.defaultdict(list)
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    continue
                children[parent].append(int(entry))
        found, waiting = [], [pid]
        while waiting:
            for child in children[waiting.pop()]:
                found.append(child)
                waiting.append(child)
        return found

    @staticmethod
    def command_name(pid):
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as f:
                return f.read().strip()
        except OSError:
            return None

    def test_two_hosts_convert_many_small_files_at_a_rate_near_one_machine(self):
        # Files of 64x64, as one machine's command converts them and as the
        # two hosts do, with as many conversions at once in both: half this
        # machine's processors on each host. At least 2,000, and two batches
        # for each of the hosts' slots, so that none waits for work.
        # sshd's MaxSessions (10) bounds the sessions over a shared connection.
        slots = min(8, max(1, len(os.sched_getaffinity(0)) // 2))
        count = 2000 if SANITIZED else max(2000, 2 * 2 * slots * self.batch_size())
        # 64 pixels are 8 whole bytes a row: any 512 bytes are an image.
        rng = random.Random(25)
        files = {f"scans/{n % 10}/{n}.pbm": b"P4\n64 64\n" + rng.randbytes(512) for n in range(count)}
        direct, alone, together = self.make_tree(files), self.make_tree(files), self.make_tree(files)
        runs = {"direct": (direct, "## How fast", [], PROGRAMS), "alone": (alone, "## One machine", [], PROGRAMS),
                "together": (together, "### The run", [f"{slots}/host1", f"{slots}/host2"], None)}
        # Two rounds, one command after the other in each (the second in
        # the other order), and the faster run of each command: the machine
        # may be busy with other work.
        rates = collections.defaultdict(float)
        for order in (1,) if SANITIZED else (1, -1):
            for name, (tree, heading, hosts, path) in list(runs.items())[::order]:
                subprocess.run(["find", "scans", "-name", "*.yz", "-delete"], cwd=tree, check=True)
                started = time.monotonic()
                result = self.run_documented(heading, tree, hosts, path=path)
                rates[name] = max(rates[name], len(files) / (time.monotonic() - started))
                self.assertEqual(result, (0, "", ""), name)
        for name in files:
            yz = name[: -len(".pbm")] + ".yz"
            for tree in (direct, together):
                self.assertTrue(filecmp.cmp(os.path.join(alone, yz), os.path.join(tree, yz), shallow=False), yz)
        self.assert_good_files_converted(alone, list(files)[:20])
        per_host = collections.Counter(host for host, _, _ in self.joblog(together))
        self.assertEqual(set(per_host), {"host1", "host2"}, per_host)
        self.assert_nothing_left_on_the_hosts()
        type(self).rates = (f"one machine, xargs calling pbmtoyz without the recipe's error handling: "
                            f"{rates['direct']:.0f} files/s\n"
                            f"many machines: {rates['together']:.0f} files/s across 2 hosts; "
                            f"one machine: {rates['alone']:.0f} files/s")

    def batch_size(self):
        """The number of files in a batch of the documented run."""
        return int(re.search(r"xargs -0 -n (\d+) sh", documented_block("### The run")).group(1))

if __name__ == "__main__":
    programs.take_emulator_option()
    DOCUMENT = os.path.abspath(sys.argv.pop(1))
    PROGRAMS = os.path.abspath(sys.argv.pop(1))
    if "--sanitized" in sys.argv:
        sys.argv.remove("--sanitized")
        SANITIZED = True
    programs.main()
