"""Loopback servers for the internet-session tests.

Usage: inet_servers.py http|https|ftp FOLDER [USER PASSWORD]

Listens on 127.0.0.1 at a free port, prints "PORT <n>" and serves until it
is ended, its parent goes, or a minute has passed. The https server uses a
self-signed certificate made in FOLDER; the ftp server lets USER with
PASSWORD write into FOLDER.

The http servers also play a drawing's web server: every request line is
appended to FOLDER/requests.log; /static/NAME serves FOLDER/static/NAME;
/cgi-bin/NAME.pl answers with FOLDER/cgi/NAME.reply (404 when absent);
POST /upload/NAME stores the body as FOLDER/uploads/NAME (POST /fault/500
refuses it); any request whose query holds "redirect-to=ADDRESS" (the
address percent-encoded) is answered with a 302 to that address, or a 307
with "redirect-code=307" (a POST's body then goes along); /fault/404,
/fault/500, /fault/cgi-error and /fault/pieces (a reply sent in delayed
pieces) give their faults on demand.
"""
import base64
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def watchdog():
    parent = os.getppid()
    start = time.time()
    while time.time() - start < 60 and os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_request_line(self):
        with open(os.path.join(Handler.folder, "requests.log"), "a") as log:
            log.write("%s %s\n" % (self.command, self.path))

    def local_file(self, prefix, sub):
        name = self.path[len(prefix):].split("?", 1)[0]
        if not name or ".." in name.split("/") or name.startswith("/"):
            return None
        return os.path.join(Handler.folder, sub, name)

    def redirect(self):
        query = urllib.parse.parse_qs(self.path.split("?", 1)[1]) if "?" in self.path else {}
        if "redirect-to" not in query:
            return False
        code = int(query.get("redirect-code", ["302"])[0])
        self.reply(code, b"moved", [("Location", query["redirect-to"][0])])
        return True

    def server_side(self):
        path = self.path
        if self.redirect():
            return True
        if path.startswith("/static/"):
            name = self.local_file("/static/", "static")
            if name and os.path.isfile(name):
                with open(name, "rb") as f:
                    self.reply(200, f.read())
                return True
        elif path.startswith("/cgi-bin/"):
            script = path[len("/cgi-bin/"):].split("?", 1)[0]
            name = os.path.join(Handler.folder, "cgi", script.replace(".pl", ".reply"))
            if script.endswith(".pl") and "/" not in script and os.path.isfile(name):
                with open(name, "rb") as f:
                    self.reply(200, f.read())
                return True
        elif path == "/fault/404":
            self.reply(404, b"gone")
            return True
        elif path == "/fault/500":
            self.reply(500, b"broken")
            return True
        elif path == "/fault/cgi-error":
            self.reply(200, b"<html><h1>CGI Error</h1>The script failed.</html>")
            return True
        elif path == "/fault/pieces":
            pieces = [b"first piece;", b"second piece;", b"third piece"]
            self.send_response(200)
            self.send_header("Content-Length", str(sum(len(p) for p in pieces)))
            self.end_headers()
            for piece in pieces:
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(0.2)
            return True
        return False

    def do_GET(self):
        path = self.path
        self.log_request_line()
        if self.server_side():
            return
        if path.startswith("http://"):  # a request through us as proxy
            self.reply(200, ("proxied " + path).encode())
        elif path == "/hello":
            self.reply(200, b"hello world")
        elif path == "/version":
            self.reply(200, self.request_version.encode())
        elif path.startswith("/echo-path"):
            self.reply(200, path.encode())
        elif path == "/to-hello":
            self.reply(302, b"", [("Location", "/hello")])
        elif path == "/loop":
            self.reply(302, b"", [("Location", "/loop")])
        elif path == "/loop-lingering":
            # The same loop, but a connection that is to close (an HTTP/1.0
            # request) lingers a while after the reply, as a busy server's
            # may: a client that sends its next request on it is reset.
            self.reply(302, b"", [("Location", "/loop-lingering")])
            if self.close_connection:
                self.wfile.flush()
                time.sleep(0.3)
        elif path == "/to-file":
            self.reply(302, b"", [("Location", "file:///etc/passwd")])
        elif path == "/slow":
            time.sleep(5)
            self.reply(200, b"late")
        elif path.split("?")[0] == "/drip":
            # One byte a second: a transfer that stalls.
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            try:
                for _ in range(100):
                    self.wfile.write(b"d")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
        elif path == "/big":
            self.reply(200, b"x" * 300000)
        elif path.startswith("/files/"):
            # A file of the server's folder by its plain name (query and
            # fragment ignored), for the host's download tests.
            name = path[len("/files/"):].split("?")[0].split("#")[0]
            full = os.path.join(self.server.folder, name)
            if "/" in name or name.startswith(".") or not os.path.isfile(full):
                self.reply(404, b"missing")
            else:
                with open(full, "rb") as f:
                    self.reply(200, f.read())
        elif path == "/auth":
            wanted = "Basic " + base64.b64encode(b"webuser:webpass").decode()
            if self.headers.get("Authorization") == wanted:
                self.reply(200, b"auth ok")
            else:
                self.reply(401, b"no", [("WWW-Authenticate", 'Basic realm="t"')])
        else:
            self.reply(404, b'<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML 2.0//EN"><p>missing</p>')

    def do_POST(self):
        self.log_request_line()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.redirect():
            return
        if self.path == "/fault/500":
            self.reply(500, b"broken")
            return
        if self.path.startswith("/upload/"):
            name = self.local_file("/upload/", "uploads")
            if not name:
                self.reply(403, b"no")
                return
            os.makedirs(os.path.dirname(name), exist_ok=True)
            with open(name, "wb") as f:
                f.write(body)
            self.reply(200, b"stored")
            return
        head = ("POST %s %s %d\n" % (self.path, self.request_version, length)).encode()
        self.reply(200, head + body)


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up (time limits, refused certificates) are expected


def serve_http(folder, secure):
    Handler.folder = folder
    server = QuietServer(("127.0.0.1", 0), Handler)
    server.folder = folder
    if secure:
        key = os.path.join(folder, "key.pem")
        cert = os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                        "-keyout", key, "-out", cert, "-subj", "/CN=localhost", "-days", "2"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


def serve_ftp(folder, user, password):
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    logging.disable(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.masquerade_address = "127.0.0.1"
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


def main():
    threading.Thread(target=watchdog, daemon=True).start()
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == "ftp":
        serve_ftp(folder, sys.argv[3], sys.argv[4])
    else:
        serve_http(folder, mode == "https")


main()
