#!/usr/bin/python3
"""FTP benchmarks: the update run against lftp and curl, on a local vsftpd (loopback only).

Run as root by scripts/bench ftp: installs vsftpd, lftp and curl where missing, adds a local test
user, starts vsftpd on 127.0.0.1 with a configuration of its own, measures, and stops it again."""
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "bench", "webkiste_bench")
USER, PASSWORD = "webkistebench", "Bench-Passwort-1"


def sh(*args, **kw):
    return subprocess.run(args, check=True, **kw)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def ensure_tools():
    missing = [p for p, tool in (("vsftpd", "/usr/sbin/vsftpd"), ("lftp", "/usr/bin/lftp"), ("curl", "/usr/bin/curl"))
               if not os.path.exists(tool)]
    if missing:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        sh("apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing, env=env)
    try:
        pwd.getpwnam(USER)
    except KeyError:
        sh("useradd", "-M", "-d", "/nonexistent", "-s", "/bin/sh", USER)
    sh("chpasswd", input=("%s:%s\n" % (USER, PASSWORD)).encode())
    os.makedirs("/var/run/vsftpd/empty", exist_ok=True)


def start_vsftpd(tmp, server_root):
    port = free_port()
    conf = os.path.join(tmp, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_address=127.0.0.1", "listen_port=%d" % port, "background=NO",
            "anonymous_enable=NO", "local_enable=YES", "write_enable=YES", "local_umask=022",
            "local_root=%s" % server_root, "pasv_enable=YES", "pasv_address=127.0.0.1",
            "seccomp_sandbox=NO", "pam_service_name=vsftpd", "utf8_filesystem=YES",
            "secure_chroot_dir=/var/run/vsftpd/empty", "xferlog_enable=NO", "use_localtime=NO",
            "check_shell=NO", "userlist_enable=NO", "chroot_local_user=YES",
            "allow_writeable_chroot=YES", ""]))
    process = subprocess.Popen(["/usr/sbin/vsftpd", conf])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return process, port
        except OSError:
            time.sleep(0.05)
    process.kill()
    raise RuntimeError("vsftpd did not start")


def fresh(server_root, name):
    path = os.path.join(server_root, name, "site")
    shutil.rmtree(os.path.join(server_root, name), ignore_errors=True)
    os.makedirs(path)
    uid = pwd.getpwnam(USER).pw_uid
    for d in (os.path.join(server_root, name), path):
        os.chown(d, uid, -1)
    return path


def program_update(site, port, server_root, name):
    fresh(server_root, name)
    # The bench program works on the server folder /site/ below the user's root: give it one.
    out = subprocess.run([BENCH, "update", site, "127.0.0.1:%d" % port, USER, PASSWORD],
                         check=True, capture_output=True, text=True, cwd=site,
                         env=dict(os.environ, WEBKISTE_BENCH_SERVER_DIRECTORY="/%s/site/" % name)).stdout
    values = dict(re.findall(r"(\w+) (\S+)", out))
    if "Übertragung Abgeschlossen" not in out:
        print(out, file=sys.stderr)
        raise RuntimeError("the update run did not succeed")
    return float(values["seconds"]), int(values["peak_rss_mb"]), out


def lftp_mirror(site, port, server_root, name, connections):
    """Seconds lftp takes to mirror the site into a fresh server folder on that many connections."""
    fresh(server_root, name)
    start = time.perf_counter()
    sh("lftp", "-u", "%s,%s" % (USER, PASSWORD), "-p", str(port), "-e",
       "set ftp:passive-mode on; set net:max-retries 1; mirror -R --parallel=%d %s /%s/site; quit"
       % (connections, site, name), "127.0.0.1", stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    if os.geteuid() != 0:
        print("# scripts/bench ftp needs root (it installs vsftpd and adds a local test user)")
        return
    ensure_tools()
    with tempfile.TemporaryDirectory(prefix="webkiste-ftpbench-") as tmp:
        os.chmod(tmp, 0o755)
        server_root = os.path.join(tmp, "server")
        os.makedirs(server_root)
        os.chown(server_root, pwd.getpwnam(USER).pw_uid, -1)
        sh("usermod", "-d", server_root, USER)
        vsftpd, port = start_vsftpd(tmp, server_root)
        try:
            small = os.path.join(tmp, "small")
            sh(sys.executable, os.path.join(ROOT, "bench", "gensite.py"), small, "2000", "100", "1", "20")
            prog, peak_small, out = program_update(small, port, server_root, "prog")
            lftp = lftp_mirror(small, port, server_root, "lftp", 1)
            print("# update run uploading 2,000 files of 1-20 KB in 100 folders (registries absent) to vsftpd on "
                  "loopback: %.2f s; lftp mirror -R (one connection) to a fresh folder: %.2f s" % (prog, lftp))
            print("bench update_small_vs_lftp %.2f ratio" % (prog / lftp))
            lftp4 = lftp_mirror(small, port, server_root, "lftp4", 4)
            print("# the same update run (four connections) against lftp mirror -R --parallel=4: %.2f s" % lftp4)
            print("bench update_small_vs_lftp_parallel %.2f ratio" % (prog / lftp4))

            # The backup of what the update run sent, against lftp mirror (download) of the same.
            backup_into = os.path.join(tmp, "backup-prog")
            os.makedirs(backup_into)
            out = subprocess.run([BENCH, "backup", backup_into, "127.0.0.1:%d" % port, USER, PASSWORD],
                                 check=True, capture_output=True, text=True, cwd=backup_into,
                                 env=dict(os.environ, WEBKISTE_BENCH_SERVER_DIRECTORY="/prog/site/")).stdout
            if "FTPBackup erfolgreich" not in out:
                print(out, file=sys.stderr)
                raise RuntimeError("the backup did not succeed")
            backup = float(dict(re.findall(r"(\w+) (\S+)", out))["seconds"])
            start = time.perf_counter()
            sh("lftp", "-u", "%s,%s" % (USER, PASSWORD), "-p", str(port), "-e",
               "set ftp:passive-mode on; set net:max-retries 1; mirror --parallel=1 /prog/site %s; quit"
               % os.path.join(tmp, "backup-lftp"), "127.0.0.1", stdout=subprocess.DEVNULL)
            lftp_down = time.perf_counter() - start
            print("# backup of those 2,000 files (four connections): %.2f s; lftp mirror (download, one "
                  "connection): %.2f s" % (backup, lftp_down))
            print("bench backup_small_vs_lftp %.2f ratio" % (backup / lftp_down))

            big = os.path.join(tmp, "big")
            os.makedirs(big)
            with open(os.path.join(big, "gross.bin"), "wb") as f:
                for _ in range(200):
                    f.write(os.urandom(1 << 20))
            progbig, peak_big, _ = program_update(big, port, server_root, "progbig")
            fresh(server_root, "curl")
            start = time.perf_counter()
            sh("curl", "-s", "-T", os.path.join(big, "gross.bin"), "-u", "%s:%s" % (USER, PASSWORD),
               "ftp://127.0.0.1:%d/curl/site/" % port)
            curl = time.perf_counter() - start
            print("# one 200 MB file through the update run: %.2f s; curl -T to the same server: %.2f s" % (progbig, curl))
            print("bench upload_big_vs_curl %.2f ratio" % (progbig / curl))
            print("# peak resident memory of the program during these runs")
            print("bench update_peak_rss %d MB" % max(peak_small, peak_big))
        finally:
            vsftpd.terminate()
            vsftpd.wait()


if __name__ == "__main__":
    main()
