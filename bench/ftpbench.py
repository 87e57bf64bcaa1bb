#!/usr/bin/python3
"""FTP benchmarks: the update run against lftp and curl, on a local vsftpd (plain and with TLS) and
OpenSSH's sftp server (loopback only), and the window's share of the update run's processor time.

Run as root by scripts/bench ftp: installs vsftpd, lftp, curl and sshd where missing (and, for the
window's rows, Xvfb, a session bus and the accessibility bus), adds a local test user, starts the
servers on 127.0.0.1 with configurations of their own, measures, and stops them again.
--only=PREFIX[,PREFIX...] measures only the figures whose names start so."""
import hashlib
import os
import pwd
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

from figures import report

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "bench", "webkiste_bench")
WINDOW_BENCH = os.path.join(ROOT, "build", "bench", "webkiste_window_bench")
USER, PASSWORD = "webkistebench", "Bench-Passwort-1"


def sh(*args, **kw):
    return subprocess.run(args, check=True, **kw)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# What the window's row with accessibility needs: an X server (Qt's AT-SPI bridge comes with the
# xcb platform, not with offscreen), a session bus, the accessibility bus and the client's Python.
WINDOW_TOOLS = (("xvfb", "/usr/bin/Xvfb"), ("dbus-daemon", "/usr/bin/dbus-daemon"),
                ("at-spi2-core", "/usr/libexec/at-spi-bus-launcher"), ("python3-dbus", "/usr/lib/python3/dist-packages/dbus"),
                ("python3-gi", "/usr/lib/python3/dist-packages/gi"))


def ensure_tools(window=False):
    tools = (("vsftpd", "/usr/sbin/vsftpd"), ("lftp", "/usr/bin/lftp"), ("curl", "/usr/bin/curl"),
             ("openssh-server", "/usr/sbin/sshd")) + (WINDOW_TOOLS if window else ())
    missing = [p for p, tool in tools if not os.path.exists(tool)]
    if missing:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        sh("apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing, env=env)
    try:
        pwd.getpwnam(USER)
    except KeyError:
        sh("useradd", "-M", "-d", "/nonexistent", "-s", "/bin/sh", USER)
    sh("chpasswd", input=("%s:%s\n" % (USER, PASSWORD)).encode())
    os.makedirs("/var/run/vsftpd/empty", exist_ok=True)


def make_certificate(tmp):
    """A self-signed certificate for 127.0.0.1 with its key, and its SHA-256 fingerprint."""
    pem = os.path.join(tmp, "server.pem")
    sh(sys.executable, os.path.join(ROOT, "tests", "ftpserver.py"), "--make-cert", pem)
    with open(pem) as f:
        text = f.read()
    end = "-----END CERTIFICATE-----"
    der = ssl.PEM_cert_to_DER_cert(text[:text.index(end) + len(end)])
    digest = hashlib.sha256(der).hexdigest().upper()
    return pem, ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def tls_settings(pem):
    """vsftpd's FTP over TLS, as providers run it: required for login and data, and every data
    connection must resume the control connection's TLS session (vsftpd's default)."""
    return ["ssl_enable=YES", "force_local_logins_ssl=YES", "force_local_data_ssl=YES", "require_ssl_reuse=YES",
            "ssl_ciphers=HIGH", "rsa_cert_file=%s" % pem, "rsa_private_key_file=%s" % pem]


def make_server_root(tmp):
    """The folder below tmp the bench user's FTP and SFTP logins land in, owned by that user."""
    os.chmod(tmp, 0o755)
    server_root = os.path.join(tmp, "server")
    os.makedirs(server_root)
    os.chown(server_root, pwd.getpwnam(USER).pw_uid, -1)
    sh("usermod", "-d", server_root, USER)
    return server_root


def start_vsftpd(tmp, server_root, extra=()):
    port = free_port()
    conf = os.path.join(tmp, "vsftpd-%d.conf" % port)
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_address=127.0.0.1", "listen_port=%d" % port, "background=NO",
            "anonymous_enable=NO", "local_enable=YES", "write_enable=YES", "local_umask=022",
            "local_root=%s" % server_root, "pasv_enable=YES", "pasv_address=127.0.0.1",
            "seccomp_sandbox=NO", "pam_service_name=vsftpd", "utf8_filesystem=YES",
            "secure_chroot_dir=/var/run/vsftpd/empty", "xferlog_enable=NO", "use_localtime=NO",
            "check_shell=NO", "userlist_enable=NO", "chroot_local_user=YES",
            "allow_writeable_chroot=YES", *extra, ""]))
    process = subprocess.Popen(["/usr/sbin/vsftpd", conf])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return process, port
        except OSError:
            time.sleep(0.05)
    process.kill()
    raise RuntimeError("vsftpd did not start")


def start_sshd(tmp):
    """OpenSSH's sftp server on 127.0.0.1 for the bench user, who logs in with the password."""
    key = os.path.join(tmp, "ssh_host_ed25519")
    sh("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key)
    port = free_port()
    conf = os.path.join(tmp, "sshd_config")
    with open(conf, "w") as f:
        f.write("\n".join([
            "Port %d" % port, "ListenAddress 127.0.0.1", "HostKey %s" % key, "PidFile %s/sshd.pid" % tmp,
            "UsePAM no", "PasswordAuthentication yes", "KbdInteractiveAuthentication no", "PubkeyAuthentication no",
            "PermitRootLogin no", "AllowUsers %s" % USER, "ForceCommand internal-sftp",
            "Subsystem sftp internal-sftp", "StrictModes no", "LogLevel ERROR", ""]))
    os.makedirs("/run/sshd", exist_ok=True)
    process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", conf])
    for _ in range(100):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5) as probe:
                if probe.recv(4) == b"SSH-":
                    with open(key + ".pub") as pub:
                        return process, port, " ".join(pub.read().split()[:2])
        except OSError:
            pass
        time.sleep(0.05)
    process.kill()
    raise RuntimeError("sshd did not start")


def fresh(server_root, name):
    path = os.path.join(server_root, name, "site")
    shutil.rmtree(os.path.join(server_root, name), ignore_errors=True)
    os.makedirs(path)
    uid = pwd.getpwnam(USER).pw_uid
    for d in (os.path.join(server_root, name), path):
        os.chown(d, uid, -1)
    return path


def remove_registries(site):
    """The program leaves its registries in the site; a reference must not send them as well."""
    for folder, _, files in os.walk(site):
        for name in files:
            if name.endswith(".rgs"):
                os.remove(os.path.join(folder, name))


def values_of(out):
    return dict(re.findall(r"(\w+) (\S+)", out))


def run_program(mode, folder, port, name, success, scheme="", trust="", root=""):
    """The bench program's output for `mode` on the server folder /<name>/site/ below the
    user's root (`root` in front, where the server shows its whole file system); an error unless
    it says `success`. `trust`: the certificate's fingerprint or the host key the program is to
    trust for the server."""
    out = subprocess.run([BENCH, mode, folder, "%s127.0.0.1:%d" % (scheme, port), USER, PASSWORD],
                         check=True, capture_output=True, text=True, cwd=folder,
                         env=dict(os.environ, WEBKISTE_BENCH_SERVER_DIRECTORY="%s/%s/site/" % (root, name),
                                  WEBKISTE_BENCH_TRUST=trust)).stdout
    if success not in out:
        print(out, file=sys.stderr)
        raise RuntimeError("the %s did not succeed" % mode)
    return values_of(out)


def program_update(site, port, server_root, name, scheme="", trust="", cpu=False):
    """Seconds (or with cpu, the processor time) and peak memory of the update run sending the
    whole site to a fresh server folder."""
    fresh(server_root, name)
    remove_registries(site)
    values = run_program("update", site, port, name, "Übertragung Abgeschlossen", scheme, trust,
                         server_root if scheme == "sftp://" else "")
    check_sent(site, server_root, name, "the program")
    return float(values["cpu_seconds" if cpu else "seconds"]), int(values["peak_rss_mb"])


def window_update(site, port, server_root, name, env=None):
    """Processor time of the update run started through the real main window (as program_update
    sends it), whether the accessibility was active, and the status line the window shows."""
    fresh(server_root, name)
    remove_registries(site)
    out = subprocess.run([WINDOW_BENCH, "update", site, "127.0.0.1:%d" % port, USER, PASSWORD], check=True,
                         capture_output=True, text=True, cwd=site,
                         env=dict(env or dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                  WEBKISTE_BENCH_SERVER_DIRECTORY="/%s/site/" % name)).stdout
    if "status Übertragung Abgeschlossen" not in out:
        print(out, file=sys.stderr)
        raise RuntimeError("the update run through the window did not succeed")
    check_sent(site, server_root, name, "the window")
    values = values_of(out)
    return float(values["cpu_seconds"]), values["accessibility_active"] == "1"


class AccessibilityDesk:
    """An X server, a session bus with the accessibility bus on it, and a client listening to the
    events a screen reader follows; all in a folder of their own, stopped again by close()."""

    def __init__(self, tmp):
        self.processes = []
        runtime = os.path.join(tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        try:
            xvfb = self.start(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"])
            display = xvfb.stdout.readline().strip()
            bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"])
            address = bus.stdout.readline().strip()
            if not display or not address:
                raise RuntimeError("Xvfb or the session bus did not start")
            self.env = dict(os.environ, DISPLAY=":" + display, DBUS_SESSION_BUS_ADDRESS=address,
                            XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
            self.start(["/usr/libexec/at-spi-bus-launcher"], stdout=subprocess.DEVNULL)
            self.client = self.start(["/usr/bin/python3", os.path.join(ROOT, "bench", "a11yclient.py")])
            if self.client.stdout.readline().strip() != "ready":
                raise RuntimeError("the accessibility client did not start")
        except Exception:
            self.close()
            raise

    def start(self, args, stdout=subprocess.PIPE):
        process = subprocess.Popen(args, stdout=stdout, stderr=subprocess.DEVNULL, text=True,
                                   env=getattr(self, "env", None))
        self.processes.append(process)
        return process

    def events(self):
        """Ends the client; the events it received from the window."""
        self.client.terminate()
        out, _ = self.client.communicate(timeout=10)
        return int(values_of(out).get("events", "0"))

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()


def program_backup(port, name, into):
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    return float(run_program("backup", into, port, name, "FTPBackup erfolgreich")["seconds"])


# lftp with TLS forced for the login and the data, and the self-signed certificate taken.
LFTP_TLS = "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:verify-certificate no; "


# lftp over SFTP, through OpenSSH's client, the bench server's key taken unseen.
LFTP_SFTP = ("set sftp:auto-confirm yes; set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=no "
             "-o UserKnownHostsFile=/dev/null\"; ")


def lftp(port, commands, settings="", url="127.0.0.1"):
    start = time.perf_counter()
    sh("lftp", "-u", "%s,%s" % (USER, PASSWORD), "-p", str(port), "-e",
       "set ftp:passive-mode on; set net:max-retries 1; %s%s; quit" % (settings, commands), url,
       stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def lftp_mirror(site, port, server_root, name, connections, settings="", sftp=False):
    """Seconds lftp takes to mirror the site into a fresh server folder on that many connections."""
    fresh(server_root, name)
    remove_registries(site)
    target = "%s/%s/site" % (server_root if sftp else "", name)
    seconds = lftp(port, "mirror -R --parallel=%d %s %s" % (connections, site, target), settings,
                   "sftp://127.0.0.1" if sftp else "127.0.0.1")
    check_sent(site, server_root, name, "lftp")
    return seconds


def check_sent(site, server_root, name, who):
    """A run that sent less than the whole site is no measurement."""
    def count(folder):
        return sum(len([n for n in files if not n.endswith(".rgs")]) for _, _, files in os.walk(folder))
    sent, expected = count(os.path.join(server_root, name, "site")), count(site)
    if sent != expected:
        raise RuntimeError("%s sent %d of %d files" % (who, sent, expected))


def lftp_download(port, name, into):
    shutil.rmtree(into, ignore_errors=True)
    return lftp(port, "mirror --parallel=1 /%s/site %s" % (name, into))


def curl_upload(path, port, server_root, name):
    fresh(server_root, name)
    start = time.perf_counter()
    sh("curl", "-s", "-T", path, "-u", "%s:%s" % (USER, PASSWORD), "ftp://127.0.0.1:%d/%s/site/" % (port, name))
    return time.perf_counter() - start


def start_delay_proxy(target_port, delay_ms):
    port = free_port()
    process = subprocess.Popen([sys.executable, os.path.join(ROOT, "bench", "delayproxy.py"), str(port),
                                str(target_port), str(delay_ms)], stdout=subprocess.PIPE, text=True)
    if process.stdout.readline().strip() != "ready":
        process.kill()
        raise RuntimeError("the delaying proxy did not start")
    return process, port


FIGURES = ("update_small_vs_lftp", "update_small_vs_lftp_parallel", "update_small_ftps_vs_lftp",
           "update_small_sftp_vs_lftp", "update_wan_vs_lftp", "backup_small_vs_lftp", "upload_big_vs_curl",
           "update_peak_rss", "update_small_window_cpu_vs_headless", "update_small_window_cpu_vs_headless_a11y")


def chosen_figures():
    only = [a[len("--only="):] for a in sys.argv if a.startswith("--only=")]
    prefixes = [p for a in only for p in a.split(",") if p]
    wanted = {f for f in FIGURES if not prefixes or any(f.startswith(p) for p in prefixes)}
    if "--no-wan" in sys.argv:
        wanted.discard("update_wan_vs_lftp")
    if not wanted:
        raise SystemExit("no figure named so: %s" % ", ".join(FIGURES))
    return wanted


def main():
    if os.geteuid() != 0:
        print("# scripts/bench ftp needs root (it installs vsftpd and adds a local test user)")
        return
    runs = 5
    if "--runs" in sys.argv:
        runs = int(sys.argv[sys.argv.index("--runs") + 1])
    wanted = chosen_figures()
    window_a11y = "update_small_window_cpu_vs_headless_a11y" in wanted
    ensure_tools(window_a11y)
    # The servers each figure needs; the update run's own figures share the plain one.
    with_tls = "update_small_ftps_vs_lftp" in wanted
    with_sftp = "update_small_sftp_vs_lftp" in wanted
    with_wan = "update_wan_vs_lftp" in wanted
    with tempfile.TemporaryDirectory(prefix="webkiste-ftpbench-") as tmp:
        server_root = make_server_root(tmp)
        pem, fingerprint = make_certificate(tmp)
        vsftpd, port = start_vsftpd(tmp, server_root)
        servers = [vsftpd]
        desk = proxy = None
        try:
            if with_tls:
                vsftpd_tls, tls_port = start_vsftpd(tmp, server_root, tls_settings(pem))
                servers.append(vsftpd_tls)
            if with_sftp:
                sshd, sftp_port, host_key = start_sshd(tmp)
                servers.append(sshd)
            if window_a11y:
                desk = AccessibilityDesk(tmp)
            small = os.path.join(tmp, "small")
            sh(sys.executable, os.path.join(ROOT, "bench", "gensite.py"), small, "2000", "100", "1", "20")
            if "upload_big_vs_curl" in wanted:
                big = os.path.join(tmp, "big")
                os.makedirs(big)
                with open(os.path.join(big, "gross.bin"), "wb") as f:
                    for _ in range(200):
                        f.write(os.urandom(1 << 20))
            if with_wan:
                proxy, slow_port = start_delay_proxy(port, 20)
            figures = {k: [] for k in ("small", "parallel", "tls", "sftp", "wan", "backup", "big", "rss", "window",
                                       "window_a11y")}
            needs_update = wanted & {"update_small_vs_lftp", "update_small_vs_lftp_parallel", "update_peak_rss"}
            for run in range(runs):
                # Each figure against its reference right beside it, so that both see the same load.
                if needs_update:
                    prog, peak = program_update(small, port, server_root, "prog")
                    figures["small"].append(prog / lftp_mirror(small, port, server_root, "lftp", 1))
                    figures["parallel"].append(prog / lftp_mirror(small, port, server_root, "lftp4", 4))
                    figures["rss"].append(peak)
                if with_tls:
                    tls, _ = program_update(small, tls_port, server_root, "progtls", "ftpes://", fingerprint)
                    figures["tls"].append(tls / lftp_mirror(small, tls_port, server_root, "lftptls", 1, LFTP_TLS))
                if with_sftp:
                    over_ssh, _ = program_update(small, sftp_port, server_root, "progsftp", "sftp://", host_key)
                    figures["sftp"].append(over_ssh / lftp_mirror(small, sftp_port, server_root, "lftpsftp", 1,
                                                                  LFTP_SFTP, sftp=True))
                if "backup_small_vs_lftp" in wanted:
                    if not needs_update:
                        program_update(small, port, server_root, "prog")
                    backup = program_backup(port, "prog", os.path.join(tmp, "backup-prog"))
                    figures["backup"].append(backup / lftp_download(port, "prog", os.path.join(tmp, "backup-lftp")))
                if "upload_big_vs_curl" in wanted:
                    progbig, peak = program_update(big, port, server_root, "progbig")
                    figures["big"].append(progbig / curl_upload(os.path.join(big, "gross.bin"), port, server_root,
                                                                "curl"))
                    figures["rss"].append(peak)
                if with_wan:
                    wan, _ = program_update(small, slow_port, server_root, "progwan")
                    figures["wan"].append(wan / lftp_mirror(small, slow_port, server_root, "lftpwan", 1))
                if "update_small_window_cpu_vs_headless" in wanted or window_a11y:
                    headless, _ = program_update(small, port, server_root, "progcpu", cpu=True)
                    if "update_small_window_cpu_vs_headless" in wanted:
                        figures["window"].append(window_update(small, port, server_root, "progwin")[0] / headless)
                    if window_a11y:
                        cpu, active = window_update(small, port, server_root, "progwina11y", desk.env)
                        if not active:
                            raise RuntimeError("the window's accessibility bridge did not come up")
                        figures["window_a11y"].append(cpu / headless)
                print("# run %d of %d done" % (run + 1, runs), file=sys.stderr)
            if "update_small_vs_lftp" in wanted:
                report("update_small_vs_lftp", "update run sending 2,000 files of 1-20 KB in 100 folders (no "
                       "registries) on four connections to vsftpd on loopback, against lftp mirror -R on one "
                       "connection", figures["small"])
            if "update_small_vs_lftp_parallel" in wanted:
                report("update_small_vs_lftp_parallel", "the same update run against lftp mirror -R --parallel=4",
                       figures["parallel"])
            if with_tls:
                report("update_small_ftps_vs_lftp", "the same update run over FTP with TLS (ftpes://, vsftpd "
                       "requiring TLS session reuse), against lftp mirror -R with TLS forced on one connection",
                       figures["tls"])
            if with_sftp:
                report("update_small_sftp_vs_lftp", "the same update run over SFTP (OpenSSH's sshd on loopback), "
                       "against lftp mirror -R over sftp:// on one connection", figures["sftp"])
            if with_wan:
                report("update_wan_vs_lftp", "the same update run through a line delaying every server reply by "
                       "20 ms, against lftp mirror -R on one connection through the same line", figures["wan"])
            if "backup_small_vs_lftp" in wanted:
                report("backup_small_vs_lftp", "backup of those 2,000 files (four connections) against lftp "
                       "mirror (download, one connection)", figures["backup"])
            if "upload_big_vs_curl" in wanted:
                report("upload_big_vs_curl", "one 200 MB file through the update run against curl -T",
                       figures["big"])
            if "update_peak_rss" in wanted and figures["rss"]:
                report("update_peak_rss", "peak resident memory of the program during the update runs",
                       figures["rss"], "MB")
            if "update_small_window_cpu_vs_headless" in wanted:
                report("update_small_window_cpu_vs_headless", "processor time (user and system, the whole "
                       "process) of the update run of those 2,000 files started by a click in the real main "
                       "window (offscreen), against the same run without a window (webkiste_bench update)",
                       figures["window"])
            if window_a11y:
                report("update_small_window_cpu_vs_headless_a11y", "the same with Qt's accessibility bridge "
                       "active (xcb on Xvfb, the accessibility bus, and a client listening to the events a "
                       "screen reader follows, %d of which it received)" % desk.events(),
                       figures["window_a11y"])
        finally:
            if desk:
                desk.close()
            if proxy:
                proxy.terminate()
                proxy.wait()
            for server in servers:
                server.terminate()
                server.wait()


if __name__ == "__main__":
    main()
