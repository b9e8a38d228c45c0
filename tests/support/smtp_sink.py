#!/usr/bin/python3
"""A local SMTP server for tests: every accepted message becomes one JSON file
(envelope, raw text, decoded headers and bodies) in the given folder.

  smtp_sink.py --port P --folder DIR [--user U --password W]
               [--tls starttls|implicit --cert C --key K --key-password X]
               [--require-starttls] [--refuse-sender ADDR] [--stall]

Writes DIR/ready once it listens. With --stall it accepts connections and
never says a word, which is what a hung server looks like to a client.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def decoded_message(raw):
    """Headers and leaf bodies as a reader sees them; a message the parser
    cannot take keeps its raw text and an error note instead."""
    try:
        message = email.message_from_bytes(raw, policy=email.policy.default)
        headers = [[name, str(value)] for name, value in message.items()]
        bodies = []
        for part in message.walk():
            if part.is_multipart():
                continue
            bodies.append({
                "type": part.get_content_type(),
                "charset": part.get_content_charset() or "",
                "encoding": str(part.get("Content-Transfer-Encoding", "")),
                # Line ends as a program sees them, whatever went over the wire.
                "text": part.get_content().replace("\r\n", "\n"),
            })
        return {"headers": headers, "bodies": bodies, "parse_error": ""}
    except Exception as error:  # the raw text is still worth keeping
        return {"headers": [], "bodies": [], "parse_error": str(error)}


class Store:
    def __init__(self, folder, refused_sender):
        self.folder = folder
        self.refused_sender = refused_sender.lower()
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, options):
        if self.refused_sender and address.lower() == self.refused_sender:
            return "550 5.7.1 Sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "raw": raw.decode("utf-8", errors="replace"),
            "auth_user": "",
            "tls": server.transport.get_extra_info("ssl_object") is not None,
        }
        if session.authenticated and isinstance(session.auth_data, LoginPassword):
            record["auth_user"] = session.auth_data.login.decode("utf-8", errors="replace")
        record.update(decoded_message(raw))
        self.count += 1
        name = os.path.join(self.folder, "message-%05d.json" % self.count)
        # Written aside and renamed so that a reader never sees half a file.
        with open(name + ".part", "w", encoding="utf-8") as out:
            json.dump(record, out, ensure_ascii=False)
        os.replace(name + ".part", name)
        return "250 Message accepted"


def authenticator_for(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode() and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
    return authenticate


def tls_context(args):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key, password=args.key_password or None)
    return context


async def stall(reader, writer):
    await asyncio.sleep(3600)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    parser.add_argument("--key-password", default="")
    parser.add_argument("--require-starttls", action="store_true")
    parser.add_argument("--refuse-sender", default="")
    parser.add_argument("--stall", action="store_true")
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    if args.stall:
        server = await asyncio.start_server(stall, "127.0.0.1", args.port)
    else:
        store = Store(args.folder, args.refuse_sender)
        context = tls_context(args) if args.tls != "none" else None

        def protocol():
            options = dict(hostname="sink.localhost", enable_SMTPUTF8=True, auth_require_tls=False)
            if args.user:
                options.update(auth_required=True, authenticator=authenticator_for(args.user, args.password))
            if args.tls == "starttls":
                options.update(tls_context=context, require_starttls=args.require_starttls)
            return SMTP(store, **options)

        server = await loop.create_server(protocol, "127.0.0.1", args.port,
                                          ssl=context if args.tls == "implicit" else None)
    with open(os.path.join(args.folder, "ready"), "w") as out:
        out.write("%d\n" % os.getpid())
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
