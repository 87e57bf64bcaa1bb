#!/usr/bin/python3
"""A local FTP server for the tests: pyftpdlib on 127.0.0.1, an ephemeral port, one user.

It can also misbehave on purpose:
  --refuse CMD=REPLY     answer every CMD with REPLY (for example "MKD=550 Nope")
  --drop-after N         close the control connection instead of answering any command
                         after the first N (over all connections)
  --hangup-421 CMD       answer CMD with 421 and close the control connection
  --no-pasv-port         announce passive ports on which nobody listens
  --no-data              as --no-pasv-port, and refuse PORT and EPRT: no data connection opens
  --stall CMD            accept CMD (150) and then neither send nor read data nor answer
  --close-data CMD       accept CMD (RETR or STOR), move half of a RETR's data, then close the
                         data connection and answer 426
  --lose-reply CMD       carry out the first CMD, then close the control connection instead of
                         answering it (the effect happened, the client never hears of it)
  --listing DIR=FILE     serve the names in FILE (one per line, UTF-8 or raw bytes) as the
                         listing of the server folder DIR, for LIST and NLST (LIST shows a name
                         without a dot as a folder, any other as a file)
  --hide-dotfiles        as vsftpd: LIST and NLST leave out names starting with "." unless
                         asked with "-a" (then "." and ".." are listed as well)
  --no-list-options      refuse LIST and NLST with an option ("-a") with 501
  --ignore-list-options  take LIST and NLST with an option ("-a") but ignore it
  --refuse-once CMD=REPLY  answer the first CMD with REPLY
  --silent CMD           never answer CMD
  --endless CMD          accept CMD (LIST, NLST or RETR) and send data for ever, fast
  --drip CMD             accept CMD (LIST or NLST) and send two bytes a second for ever
  --endless-depth        every folder holds a folder "sub", which can be entered
  --idle-timeout S       close a control connection idle for S seconds, without a word
  --log-commands FILE    append every command received (over all connections) to FILE
  --log-connections      begin each line of that file with the client's port and a blank
  --one-connection       refuse a second connection at the same time (421)
  --reply-delay S        send every reply S seconds late, in order: a slow line
  --login-delay S        answer a right password S seconds late, as a server hashing it does
  --tls MODE             FTP over TLS, "explicit" (AUTH TLS, required before the login and for
                         data) or "implicit" (TLS from the first byte), with the certificate and
                         key in the PEM file --cert, read anew for every connection
The port is written to --port-file once the server listens.

  ftpserver.py --make-cert FILE [--name NAME] [--signed-by CA] [--ca] [--expired]
makes a certificate and its key for NAME (127.0.0.1), self-signed or signed by the certificate
and key in the PEM file CA, and writes both to the PEM file FILE.
"""
import argparse
import logging
import os
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def make_certificate(path, name, signed_by=None, ca=False, expired=False, name_only_in_cn=False):
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
    cert.get_subject().CN = name
    if expired:
        cert.gmtime_adj_notBefore(-60 * 86400)
        cert.gmtime_adj_notAfter(-30 * 86400)
    else:
        cert.gmtime_adj_notBefore(-3600)
        cert.gmtime_adj_notAfter(30 * 86400)
    cert.set_pubkey(key)
    alt = ("IP:" if name.replace(".", "").isdigit() else "DNS:") + name
    extensions = [crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE" if ca else b"CA:FALSE")]
    if not ca and not name_only_in_cn:
        extensions.append(crypto.X509Extension(b"subjectAltName", False, alt.encode()))
    cert.add_extensions(extensions)
    if signed_by:
        with open(signed_by, "rb") as f:
            pem = f.read()
        issuer = crypto.load_certificate(crypto.FILETYPE_PEM, pem)
        issuer_key = crypto.load_privatekey(crypto.FILETYPE_PEM, pem)
        cert.set_issuer(issuer.get_subject())
        cert.sign(issuer_key, "sha256")
    else:
        cert.set_issuer(cert.get_subject())
        cert.sign(key, "sha256")
    with open(path + ".tmp", "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
    os.rename(path + ".tmp", path)


def main():
    if "--make-cert" in sys.argv:
        parser = argparse.ArgumentParser()
        parser.add_argument("--make-cert", required=True)
        parser.add_argument("--name", default="127.0.0.1")
        parser.add_argument("--signed-by", default="")
        parser.add_argument("--ca", action="store_true")
        parser.add_argument("--expired", action="store_true")
        parser.add_argument("--name-only-in-cn", action="store_true")  # no subjectAltName, as old self-made ones
        args = parser.parse_args()
        make_certificate(args.make_cert, args.name, args.signed_by, args.ca, args.expired, args.name_only_in_cn)
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="webkiste")
    parser.add_argument("--password", default="geheim")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--drop-after", type=int, default=0)
    parser.add_argument("--hangup-421", default="")
    parser.add_argument("--no-pasv-port", action="store_true")
    parser.add_argument("--no-data", action="store_true")
    parser.add_argument("--stall", action="append", default=[])
    parser.add_argument("--close-data", action="append", default=[])
    parser.add_argument("--listing", action="append", default=[])
    parser.add_argument("--lose-reply", action="append", default=[])
    parser.add_argument("--hide-dotfiles", action="store_true")
    parser.add_argument("--store-nothing", action="store_true")  # 226 to STOR, but nothing kept
    parser.add_argument("--no-rename-over", action="store_true")  # RNTO onto an existing name refused
    parser.add_argument("--no-list-options", action="store_true")
    parser.add_argument("--ignore-list-options", action="store_true")
    parser.add_argument("--refuse-once", action="append", default=[])
    parser.add_argument("--silent", action="append", default=[])
    parser.add_argument("--endless", action="append", default=[])
    parser.add_argument("--drip", action="append", default=[])
    parser.add_argument("--endless-depth", action="store_true")
    parser.add_argument("--idle-timeout", type=float, default=0)
    parser.add_argument("--log-commands", default="")
    parser.add_argument("--log-connections", action="store_true")
    parser.add_argument("--one-connection", action="store_true")
    parser.add_argument("--reply-delay", type=float, default=0)
    parser.add_argument("--login-delay", type=float, default=0)
    parser.add_argument("--throttle", type=int, default=0)  # bytes per second on each data connection
    parser.add_argument("--tls", choices=["explicit", "implicit"], default="")
    parser.add_argument("--cert", default="")
    args = parser.parse_args()
    config_logging(level=logging.WARNING)

    refused = {}
    for item in args.refuse:
        cmd, reply = item.split("=", 1)
        refused[cmd.upper()] = reply
    refused_once = {}
    for item in args.refuse_once:
        cmd, reply = item.split("=", 1)
        refused_once[cmd.upper()] = reply
    listings = {}
    for item in args.listing:
        folder, path = item.split("=", 1)
        with open(path, "rb") as f:
            listings[folder.rstrip("/") or "/"] = [l for l in f.read().split(b"\n") if l]

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    seen = [0]  # commands over all connections: a reconnect does not reset it
    lose_reply = set(c.upper() for c in args.lose_reply)

    class Filesystem(AbstractedFS):
        def listdir(self, path):
            names = super().listdir(path)
            if args.hide_dotfiles:
                if getattr(self.cmd_channel, "show_hidden", False):
                    names = [".", ".."] + names
                else:
                    names = [n for n in names if not n.startswith(".")]
            return names

        def open(self, filename, mode):
            if args.store_nothing and ("w" in mode or "a" in mode):
                return open(os.devnull, mode)
            return super().open(filename, mode)

    class Endless:
        def __init__(self, cmd):
            self.line = b"-rw-r--r--   1 owner group 10 Jan 01 2020 " if cmd == "LIST" else b""
            self.count = 0

        def more(self):
            chunk = []
            for _ in range(1000):
                self.count += 1
                chunk.append(self.line + b"datei%d.htm\r\n" % self.count)
            return b"".join(chunk)

    if args.tls:
        from OpenSSL import SSL
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class DataChannel(TLS_DTPHandler):
            # libcurl shakes hands on a data connection before it sends the command; pyftpdlib
            # takes a data connection readable that early for one the client closed.
            def readable(self):
                if not self.receive and not self._initialized:
                    return True
                return super().readable()

        class Base(TLS_FTPHandler):
            tls_control_required = True
            tls_data_required = True
            dtp_handler = DataChannel

            @classmethod
            def get_ssl_context(cls):
                # Read for every connection: a test replaces the certificate between them.
                context = SSL.Context(SSL.TLS_SERVER_METHOD)
                context.use_certificate_chain_file(args.cert)
                context.use_privatekey_file(args.cert)
                context.set_options(cls.ssl_options)
                return context

            if args.tls == "implicit":
                def handle(self):
                    self.secure_connection(self.ssl_context)

                def handle_ssl_established(self):
                    if not getattr(self, "greeted", False):
                        self.greeted = True
                        TLS_FTPHandler.handle(self)
    else:
        Base = FTPHandler

    class Handler(Base):
        def pre_process_command(self, line, cmd, arg):
            seen[0] += 1
            if args.log_commands:
                with open(args.log_commands, "a", encoding="utf-8", errors="replace") as log:
                    log.write(("%d " % self.remote_port if args.log_connections else "") + line + "\n")
            if cmd in ("LIST", "NLST"):
                words = (arg or "").split()
                options = [w for w in words if w.startswith("-")]
                if options and args.no_list_options:
                    # As a real server does: a refused transfer ends the data connection made
                    # for it, so that a late one is never taken for the next transfer's.
                    self._shutdown_connecting_dtp()
                    if self.data_channel is not None:
                        self.data_channel.close()
                    self.respond("501 Unknown option.")
                    return
                self.show_hidden = "-a" in options and not args.ignore_list_options
                arg = " ".join(w for w in words if not w.startswith("-"))
            if args.drop_after and seen[0] > args.drop_after:
                self.close()
                return
            if cmd == args.hangup_421.upper():
                self.respond("421 Service not available, closing control connection.")
                self.close_when_done()
                return
            if cmd in lose_reply:
                lose_reply.discard(cmd)
                self.lose_next_reply = True
            if cmd in refused:
                self.respond(refused[cmd])
                return
            if cmd in refused_once:
                self.respond(refused_once.pop(cmd))
                return
            if cmd in [c.upper() for c in args.silent]:
                return
            if cmd in [c.upper() for c in args.close_data]:
                self.respond("150 File status okay. About to open data connection.")

                def half_then_close(channel):
                    if cmd == "RETR":
                        with open(self.fs.ftp2fs(self.fs.ftpnorm(arg)), "rb") as f:
                            data = f.read()
                        channel.push(data[: len(data) // 2])

                    def abort():
                        channel._resp = ("426 Connection closed; transfer aborted.", logging.debug)
                        channel.close()

                    self.ioloop.call_later(0.3, abort)

                self.with_data_channel(half_then_close)
                return
            if cmd in [c.upper() for c in args.stall]:
                self.respond("150 File status okay. About to open data connection.")
                return
            if cmd in [c.upper() for c in args.endless]:
                self.respond("150 File status okay. About to open data connection.")
                self.with_data_channel(lambda channel: channel.push_with_producer(Endless(cmd)))
                return
            if cmd in [c.upper() for c in args.drip]:
                self.respond("150 File status okay. About to open data connection.")

                def drip(channel):
                    if channel.connected and not channel._closed:
                        channel.push(b"ab")
                        self.ioloop.call_later(1.0, drip, channel)

                self.with_data_channel(drip)
                return
            if args.no_data and cmd in ("PORT", "EPRT"):
                self.respond("500 Active mode not allowed here.")
                return
            if (args.no_pasv_port or args.no_data) and cmd in ("PASV", "EPSV"):
                probe = socket.socket()
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
                probe.close()
                if cmd == "EPSV":
                    self.respond("229 Entering extended passive mode (|||%d|)." % port)
                else:
                    self.respond("227 Entering passive mode (127,0,0,1,%d,%d)." % (port >> 8, port & 0xFF))
                return
            return super().pre_process_command(line, cmd, arg)

        def respond(self, resp, logfun=logging.debug):
            if getattr(self, "lose_next_reply", False):
                self.lose_next_reply = False
                self.close()
                return
            delay = args.reply_delay + (args.login_delay if resp.startswith("230") else 0)
            if delay:
                # Each reply after the one before it: the moments only grow.
                due = max(time.monotonic() + delay, getattr(self, "last_due", 0) + 1e-6)
                self.last_due = due
                send = super().respond
                self.ioloop.call_later(due - time.monotonic(), lambda: not self._closed and send(resp, logfun))
                return
            super().respond(resp, logfun)

        def with_data_channel(self, action, tries=500):
            """Runs action on the data connection once the client has opened it (a command can
            arrive before the server has taken the connection in)."""
            if self.data_channel is not None:
                action(self.data_channel)
            elif tries > 0:
                self.ioloop.call_later(0.01, self.with_data_channel, action, tries - 1)

        def handle_timeout(self):
            self.close()

        def served(self, path):
            folder = self.fs.fs2ftp(path).rstrip("/") or "/"
            if args.endless_depth and folder.endswith("/sub"):
                return [b"sub"]
            return listings.get(folder)

        def ftp_CWD(self, path):
            if args.endless_depth and self.fs.fs2ftp(path).rstrip("/").endswith("/sub"):
                self.fs.cwd = self.fs.fs2ftp(path)
                self.respond('250 "%s" is the current directory.' % self.fs.cwd)
                return path
            return super().ftp_CWD(path)

        def ftp_RNTO(self, path):
            if args.no_rename_over and os.path.exists(path):
                self.respond("550 File exists.")
                return
            return super().ftp_RNTO(path)

        def ftp_NLST(self, path):
            names = self.served(path)
            if names is None:
                return super().ftp_NLST(path)
            self.push_dtp_data(b"".join(n + b"\r\n" for n in names), cmd="NLST")
            return path

        def ftp_LIST(self, path):
            names = self.served(path)
            if names is None:
                return super().ftp_LIST(path)
            # Served names are folders where they hold no dot, as the names alone would say.
            lines = [(b"-" if b"." in n else b"d") + b"rw-r--r--   1 owner group 10 Jan 01 2020 " + n + b"\r\n"
                     for n in names]
            self.push_dtp_data(b"".join(lines), cmd="LIST")
            return path

    Handler.authorizer = authorizer
    if args.throttle:
        class SlowData(ThrottledDTPHandler):
            read_limit = write_limit = args.throttle
        Handler.dtp_handler = SlowData
    Handler.abstracted_fs = Filesystem
    if args.idle_timeout:
        Handler.timeout = args.idle_timeout
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = True
    server = FTPServer(("127.0.0.1", 0), Handler)
    if args.one_connection:
        server.max_cons_per_ip = 1
    port = server.socket.getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, args.port_file)
    sys.stdout.flush()
    # A poll time-out keeps timers (the idle time-out) running after their reset.
    server.serve_forever(timeout=0.2, handle_exit=True)


if __name__ == "__main__":
    main()
