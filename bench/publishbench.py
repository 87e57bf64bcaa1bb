#!/usr/bin/python3
"""A day's small change published to a site already online: the program's search and update run
(and its command `webkiste --publish`) against sitecopy --update and weex, on one local vsftpd,
on loopback and through a line delaying every reply by 20 ms.

Also the check of that site in step with its server folder (`webkiste --check`) against lftp's
mirror -R --dry-run (check_small); --check-only measures that alone.

Run as root by scripts/bench publish [--runs N] [--no-wan] [--check-only]: installs vsftpd, sitecopy and weex
where missing, adds the local test user (bench/ftpbench.py), starts vsftpd on 127.0.0.1 with its
protocol log in the temporary folder, measures, and stops it again. Every tool keeps its
configuration and state in the temporary folder: sitecopy its rc file and storage folder (given
with --rcfile and --storepath), weex its ~/.weexrc and cache below a HOME of its own, the
program's command its configuration folder (--config-dir).

Each tool's up-to-date state is made once by its own first upload (untimed, on loopback: a new
server folder, a new local copy of the site, the upload) and kept; each run of each tool starts
from a fresh copy of that state, the same change (made with a fixed seed) is applied to the local
copy, the tool's publish is timed, and the server folder must equal the local copy byte for byte
afterwards. The FTP commands each
publish sent are counted in vsftpd's protocol log."""
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

import ftpbench
from figures import report
from ftpbench import PASSWORD, USER, sh

ROOT = ftpbench.ROOT
WEBKISTE = os.path.join(ROOT, "build", "bin", "webkiste")
REGISTRY = "zzz.rgs"


def ensure_peers():
    """sitecopy and weex from the distribution, for the benchmark only."""
    missing = [p for p in ("sitecopy", "weex") if not shutil.which(p)]
    if missing:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        sh("apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing, env=env)


# ---------------------------------------------------------------------------------------------
# The site and the change


def make_base(path):
    """2,000 files of 1-20 KB in 100 folders; one folder keeps only three of its files (the
    others move up to its parent), so that the change can delete it with its files."""
    sh(sys.executable, os.path.join(ROOT, "bench", "gensite.py"), path, "2000", "100", "1", "20")
    leaf = sorted(d for d, subdirs, _ in os.walk(path) if not subdirs and d != path)[-1]
    names = sorted(os.listdir(leaf))
    for name in names[3:]:
        os.rename(os.path.join(leaf, name), os.path.join(os.path.dirname(leaf), name))
    return os.path.relpath(leaf, path)


def plan_change(base, doomed_folder):
    """The change, from a fixed seed: 20 pages edited (5 of them at the same size), 15 new (5 of
    them in a new folder), 8 deleted (3 of them with their folder). A list of steps that apply()
    makes in every tool's copy alike."""
    rng = random.Random(30)
    files = sorted(os.path.relpath(os.path.join(d, n), base) for d, _, names in os.walk(base) for n in names)
    doomed = sorted(f for f in files if os.path.dirname(f) == doomed_folder)
    assert len(doomed) == 3
    others = [f for f in files if os.path.dirname(f) != doomed_folder]
    chosen = rng.sample(others, 25)
    edited, deleted = chosen[:20], chosen[20:]
    steps = []
    for i, rel in enumerate(edited):
        size = os.path.getsize(os.path.join(base, rel))
        if i >= 5:
            size = rng.randint(1024, 20 * 1024)
            if size == os.path.getsize(os.path.join(base, rel)):
                size += 1
        steps.append(("write", rel, rng.randbytes(size)))
    folders = sorted({os.path.dirname(f) for f in others if os.path.dirname(f)})
    for i in range(10):
        steps.append(("write", os.path.join(rng.choice(folders), "neu%02d.html" % i),
                      rng.randbytes(rng.randint(1024, 20 * 1024))))
    for i in range(5):
        steps.append(("write", os.path.join("neuer-ordner", "seite%02d.html" % i),
                      rng.randbytes(rng.randint(1024, 20 * 1024))))
    for rel in deleted + doomed:
        steps.append(("delete", rel, None))
    steps.append(("rmdir", doomed_folder, None))
    return steps


def apply_change(site, steps):
    # A page written now is younger than anything the first upload recorded.
    stamp = time.time() + 2
    for kind, rel, content in steps:
        path = os.path.join(site, rel)
        if kind == "write":
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
            os.utime(path, (stamp, stamp))
        elif kind == "delete":
            os.remove(path)
        else:
            # The program's registry of the folder goes with it.
            shutil.rmtree(path)


def tree(folder):
    """Every folder and file below `folder` with the file's bytes, the program's registries
    left out."""
    found = {}
    for d, _, names in os.walk(folder):
        rel = os.path.relpath(d, folder)
        if rel != ".":
            found[rel + "/"] = None
        for n in names:
            if n == REGISTRY:
                continue
            with open(os.path.join(d, n), "rb") as f:
                found[os.path.normpath(os.path.join(rel, n))] = f.read()
    return found


def check_equal(site, server_folder, who):
    """A run that left the server other than the site is no measurement."""
    local, remote = tree(site), tree(server_folder)
    if local != remote:
        missing = sorted(k for k in local if local[k] != remote.get(k, 0))
        extra = sorted(k for k in remote if k not in local)
        raise RuntimeError("%s left the server unequal to the site: differing or missing %s; extra %s"
                           % (who, missing[:10], extra[:10]))


def local_copy(base, tmp, name):
    path = os.path.join(tmp, "local", name)
    shutil.rmtree(path, ignore_errors=True)
    shutil.copytree(base, path)
    return path


# ---------------------------------------------------------------------------------------------
# vsftpd's protocol log


class ProtocolLog:
    """The FTP commands vsftpd logged since mark()."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def mark(self):
        self.offset = os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def commands(self):
        # The server's sessions log their last lines as the client leaves.
        time.sleep(0.3)
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            text = f.read().decode("utf-8", "replace")
        verbs = collections.Counter()
        for m in re.finditer(r'FTP command: Client "[^"]*", "([A-Za-z]+)', text):
            verbs[m.group(1).upper()] += 1
        return verbs


def protocol_settings(log_file):
    return ["xferlog_enable=YES", "xferlog_std_format=NO", "dual_log_enable=NO", "log_ftp_protocol=YES",
            "vsftpd_log_file=%s" % log_file, "syslog_enable=NO"]


def describe_verbs(verbs):
    return " ".join("%s %d" % (v, n) for v, n in sorted(verbs.items(), key=lambda kv: (-kv[1], kv[0])))


# ---------------------------------------------------------------------------------------------
# The tools, each: setup() makes its up-to-date state once, prepare(steps) starts a run from a
# fresh copy of it with the change applied, publish(port) is timed.


def timed(args, env=None, cwd=None):
    start = time.perf_counter()
    done = subprocess.run(args, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        print(done.stdout, file=sys.stderr)
        raise RuntimeError("%s ended with %d" % (args[0], done.returncode))
    return seconds


class UpToDate:
    """A tool's up-to-date state, made once by its own first upload (untimed, on loopback) and
    kept: the server folder, the local copy (with the program's registries) and the tool's own
    state (rc file, storage folder, cache). Every run starts from a fresh copy of it, with the
    owners and times of everything as they were."""

    def state_folders(self):
        return [os.path.dirname(self.server_folder), self.site] + ([self.home] if hasattr(self, "home") else [])

    def setup(self):
        self.first_upload()
        self.kept = []
        for i, folder in enumerate(self.state_folders()):
            copy = os.path.join(self.tmp, "kept", self.name, str(i))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            sh("cp", "-a", folder, copy)
            self.kept.append((folder, copy))

    def prepare(self, steps):
        for folder, copy in self.kept:
            shutil.rmtree(folder)
            sh("cp", "-a", copy, folder)
        apply_change(self.site, steps)


class Program(UpToDate):
    """The program's search and update run (webkiste_bench publish: the two clicks timed)."""
    label = "the program"

    def __init__(self, tmp, server_root, base, port, name="prog"):
        self.tmp, self.server_root, self.base, self.port, self.name = tmp, server_root, base, port, name

    def first_upload(self):
        self.server_folder = ftpbench.fresh(self.server_root, self.name)
        self.site = local_copy(self.base, self.tmp, self.name)
        # The update run sends the whole site and records the registries.
        ftpbench.run_program("update", self.site, self.port, self.name, "Übertragung Abgeschlossen")

    def publish(self, port):
        done = subprocess.run([ftpbench.BENCH, "publish", self.site, "127.0.0.1:%d" % port, USER, PASSWORD],
                              capture_output=True, text=True, cwd=self.site,
                              env=dict(os.environ, WEBKISTE_BENCH_SERVER_DIRECTORY="/%s/site/" % self.name))
        values = ftpbench.values_of(done.stdout)
        if done.returncode != 0 or "Übertragung Abgeschlossen" not in done.stdout:
            print(done.stdout, done.stderr, file=sys.stderr)
            raise RuntimeError("the program's publish did not succeed")
        return float(values["seconds"])


class Command(Program):
    """The command `webkiste --config-dir DIR --project Bench --publish`, whole process."""
    label = "webkiste --publish"

    def __init__(self, tmp, server_root, base, port):
        super().__init__(tmp, server_root, base, port, "cmd")
        self.config = os.path.join(tmp, "webkiste-config")

    def publish(self, port):
        return self.command(port, "--publish")

    def command(self, port, *action):
        shutil.rmtree(self.config, ignore_errors=True)
        env = dict(os.environ, WEBKISTE_BENCH_CONFIG_DIR=self.config,
                   WEBKISTE_BENCH_SERVER_DIRECTORY="/%s/site/" % self.name)
        sh(ftpbench.BENCH, "project", self.site, "127.0.0.1:%d" % port, USER, PASSWORD, env=env,
           stdout=subprocess.DEVNULL)
        # As a script starts it: no display, settings and home in the temporary folder.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(XDG_CONFIG_HOME=os.path.join(self.config, "xdg"), HOME=self.config, LC_ALL="C.UTF-8")
        return timed([WEBKISTE, "--config-dir", self.config, "--project", "Bench", *action], env=env,
                     cwd=self.config)


class Check(Command):
    """The command `webkiste --check` on a site in step with its server folder (whole process),
    against lftp's mirror -R --dry-run of the same folder (which lists the server and compares it
    with the site the same way, sending nothing)."""
    label = "webkiste --check"

    def __init__(self, tmp, server_root, base, port):
        super().__init__(tmp, server_root, base, port)
        self.name = "chk"
        self.config = os.path.join(tmp, "webkiste-check-config")

    def check(self, port):
        return self.command(port, "--check")

    def lftp(self, port, sizes_only=False):
        """lftp compares times too, where its listing's minutes do not do, with a command for each
        file; with --ignore-time only the sizes, as the check does."""
        return ftpbench.lftp(port, "mirror -R --dry-run %s--exclude-glob %s %s /%s/site"
                             % ("--ignore-time " if sizes_only else "", REGISTRY, self.site, self.name))


def bench_check(tmp, server_root, base, lines, runs):
    tool = Check(tmp, server_root, base, lines[0][1])
    tool.setup()
    seconds = {line: {"check": [], "lftp": [], "sizes": []} for line, _ in lines}
    for _ in range(runs):
        for line, port in lines:
            # Alternating, so that all see the same load.
            os.sync()
            seconds[line]["check"].append(tool.check(port))
            seconds[line]["lftp"].append(tool.lftp(port))
            seconds[line]["sizes"].append(tool.lftp(port, sizes_only=True))
            check_equal(tool.site, tool.server_folder, tool.label)
    for line, where, suffix in (("loopback", "vsftpd on loopback", ""),
                                ("wan", "through a line delaying every server reply by 20 ms", "_wan")):
        if line not in seconds:
            continue
        times = seconds[line]
        report("check_small%s_vs_lftp" % suffix,
               "webkiste --check (whole process: the search and the listing of the whole server directory, "
               "compared) of a site of 2,000 files of 1-20 KB in 100 folders in step with its server folder, %s, "
               "against lftp mirror -R --dry-run of the same folder; webkiste %s s, lftp %s s; load %s"
               % (where, ", ".join("%.3f" % x for x in times["check"]), ", ".join("%.3f" % x for x in times["lftp"]),
                  " ".join("%.2f" % x for x in os.getloadavg())),
               [a / b for a, b in zip(times["check"], times["lftp"])])
        report("check_small%s_vs_lftp_sizes" % suffix,
               "the same against lftp mirror -R --dry-run --ignore-time (sizes only, no command for each file); "
               "lftp %s s" % ", ".join("%.3f" % x for x in times["sizes"]),
               [a / b for a, b in zip(times["check"], times["sizes"])])


class Sitecopy(UpToDate):
    """sitecopy --update, configured as its manual says: an rc file (600) and a storage folder
    (700), here both in the temporary folder, named with --rcfile and --storepath."""
    label = "sitecopy"
    name = "sitecopy"

    def __init__(self, tmp, server_root, base, port):
        self.tmp, self.server_root, self.base, self.port = tmp, server_root, base, port
        self.home = os.path.join(tmp, "sitecopy-home")
        self.rc = os.path.join(self.home, "sitecopyrc")
        self.store = os.path.join(self.home, "store")

    def configure(self, port):
        with open(self.rc, "w") as f:
            f.write("site bench\n  server 127.0.0.1\n  port %d\n  protocol ftp\n  username %s\n  password %s\n"
                    "  local %s\n  remote /%s/site\n" % (port, USER, PASSWORD, self.site, self.name))
        os.chmod(self.rc, 0o600)

    def run(self, *mode):
        return timed(["sitecopy", "--rcfile", self.rc, "--storepath", self.store, *mode, "bench"],
                     env=dict(os.environ, HOME=self.home))

    def first_upload(self):
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.store, mode=0o700)
        os.chmod(self.home, 0o700)
        self.server_folder = ftpbench.fresh(self.server_root, self.name)
        self.site = local_copy(self.base, self.tmp, self.name)
        self.configure(self.port)
        # A new remote site: --init, then the first update sends everything.
        self.run("--init")
        self.run("--update", "--quiet")

    def publish(self, port):
        self.configure(port)
        return self.run("--update", "--quiet")


class Weex(UpToDate):
    """weex with its ~/.weexrc (600) and its cache (~/.weex/) below a HOME of its own."""
    label = "weex"
    name = "weex"

    def __init__(self, tmp, server_root, base, port):
        self.tmp, self.server_root, self.base, self.port = tmp, server_root, base, port
        self.home = os.path.join(tmp, "weex-home")

    def configure(self, port):
        rc = os.path.join(self.home, ".weexrc")
        with open(rc, "w") as f:
            # weex wants a [default] section, even an empty one.
            f.write("[default]\n\n[bench]\nHostName = 127.0.0.1:%d\nLoginName = %s\nPassword = %s\nSrcDir = %s\nDestDir = /%s/site\n"
                    "Silent = true\nMonochrome = true\n" % (port, USER, PASSWORD, self.site, self.name))
        os.chmod(rc, 0o600)

    def run(self):
        return timed(["weex", "bench"], env=dict(os.environ, HOME=self.home), cwd=self.home)

    def first_upload(self):
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.home, mode=0o700)
        self.server_folder = ftpbench.fresh(self.server_root, self.name)
        self.site = local_copy(self.base, self.tmp, self.name)
        self.configure(self.port)
        # The first run sends everything and makes weex's cache.
        self.run()

    def publish(self, port):
        self.configure(port)
        return self.run()


# ---------------------------------------------------------------------------------------------


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def main():
    if os.geteuid() != 0:
        print("# scripts/bench publish needs root (it installs vsftpd, sitecopy and weex and adds a local test user)")
        return
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5
    with_wan = "--no-wan" not in sys.argv
    ftpbench.ensure_tools()
    ensure_peers()
    with tempfile.TemporaryDirectory(prefix="webkiste-publishbench-") as tmp:
        server_root = ftpbench.make_server_root(tmp)
        log_file = os.path.join(tmp, "vsftpd.log")
        log = ProtocolLog(log_file)
        vsftpd, port = ftpbench.start_vsftpd(tmp, server_root, protocol_settings(log_file))
        proxy = None
        try:
            base = os.path.join(tmp, "base")
            steps = plan_change(base, make_base(base))
            lines = [("loopback", port)]
            if with_wan:
                proxy, slow_port = ftpbench.start_delay_proxy(port, 20)
                lines.append(("wan", slow_port))
            if "--check-only" in sys.argv:
                bench_check(tmp, server_root, base, lines, runs)
                return
            tools = [Program(tmp, server_root, base, port), Command(tmp, server_root, base, port),
                     Sitecopy(tmp, server_root, base, port), Weex(tmp, server_root, base, port)]
            for tool in tools:
                tool.setup()
            seconds = {(t.label, line): [] for t in tools for line, _ in lines}
            counts = {(t.label, line): [] for t in tools for line, _ in lines}
            for run in range(runs):
                for line, line_port in lines:
                    # The tools one after another, so that each sees the same load as its peers.
                    for tool in tools:
                        tool.prepare(steps)
                        os.sync()
                        log.mark()
                        seconds[(tool.label, line)].append(tool.publish(line_port))
                        counts[(tool.label, line)].append(log.commands())
                        check_equal(tool.site, tool.server_folder, tool.label)
                print("# run %d of %d done" % (run + 1, runs), file=sys.stderr)
            bench_check(tmp, server_root, base, lines, runs)
        finally:
            if proxy:
                proxy.terminate()
                proxy.wait()
            vsftpd.terminate()
            vsftpd.wait()

    change = ("20 pages edited (5 at the same size), 15 new (5 in a new folder), 8 deleted (3 with their "
              "folder) on a site of 2,000 files of 1-20 KB in 100 folders already online")

    def ratios(a, b, line):
        return [x / y for x, y in zip(seconds[(a, line)], seconds[(b, line)])]

    def secs(label, line):
        return "%s %s s (%s)" % (label, "%.3f" % median(seconds[(label, line)]),
                                 ", ".join("%.3f" % s for s in seconds[(label, line)]))

    for line, where, suffix in (("loopback", "vsftpd on loopback", ""),
                                ("wan", "through a line delaying every server reply by 20 ms", "_wan")):
        if (Program.label, line) not in seconds:
            continue
        report("publish_small%s_vs_sitecopy" % suffix,
               "the program's search and update run (both clicks timed, registries in place) publishing %s, %s, "
               "against sitecopy --update; %s; %s" % (change, where, secs(Program.label, line), secs("sitecopy", line)),
               ratios(Program.label, "sitecopy", line))
        report("publish_small%s_vs_weex" % suffix,
               "the same against weex; %s" % secs("weex", line), ratios(Program.label, "weex", line))
        report("publish_small%s_command_vs_sitecopy" % suffix,
               "the command webkiste --config-dir DIR --project NAME --publish (whole process) against sitecopy "
               "--update (whole process), the same change %s; %s" % (where, secs(Command.label, line)),
               ratios(Command.label, "sitecopy", line))

    def per_tool(label, line):
        """Commands and logins of every run, and the commands of the run nearest the median."""
        runs_ = counts[(label, line)]
        middle = median([sum(v.values()) for v in runs_])
        typical = min(runs_, key=lambda v: abs(sum(v.values()) - middle))
        return ("%s: %g commands, %g logins (commands/logins of the runs: %s; the median run: %s)" % (
            label, middle, median([v["USER"] for v in runs_]),
            ", ".join("%d/%d" % (sum(v.values()), v["USER"]) for v in runs_), describe_verbs(typical)))

    others = "; ".join(per_tool(t, "loopback") for t in ("sitecopy", "weex", Command.label))
    report("publish_small_commands", "FTP commands the program's search and update run sent for that change on "
           "loopback (vsftpd's protocol log), %s; the others: %s" % (per_tool(Program.label, "loopback"), others),
           [sum(v.values()) for v in counts[(Program.label, "loopback")]], "commands")
    report("publish_small_logins", "logins (USER) of those runs", [v["USER"] for v in counts[(Program.label, "loopback")]],
           "logins")
    if with_wan:
        print("# through the 20 ms line: %s" % "; ".join(per_tool(t.label, "wan") for t in tools))


if __name__ == "__main__":
    main()
