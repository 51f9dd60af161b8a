"""Runs the stand-in (backend, signaling service and host PC) on a loopback address until SIGINT or SIGTERM.

Once it listens it prints "standin listening on http://HOST:PORT" and flushes, so that a script or a test
can start it on port 0 and read the port it got.
"""

from __future__ import annotations

import argparse
import asyncio
import ipaddress
import signal
import sys
from pathlib import Path

from aiohttp import web

from .app import make_app
from .guests import MAX_GUESTS
from .host import VIDEO_CODECS
from .store import ONLINE_WINDOW_SECONDS, Backend

DEFAULT_PORT = 8000  # the client's development origin
SHUTDOWN_GRACE_SECONDS = 1.0


def parse_args(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="standin", description="Stand-in backend for development and tests.")
    parser.add_argument("--host", default="127.0.0.1", help="a loopback address (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="0 picks a free port (default 8000)")
    parser.add_argument(
        "--online-window",
        type=float,
        default=ONLINE_WINDOW_SECONDS,
        help="seconds since its last call during which a user counts as online (default 60)",
    )
    parser.add_argument("--worlds", type=Path, help="the host PC's folder of world archives (default: none)")
    parser.add_argument("--world", default="", help="the world id that rooms start with (default: none)")
    parser.add_argument(
        "--avatars",
        type=Path,
        action="append",
        default=[],
        help="a folder whose VRM files start the host's avatar pool (may be given again; default: none)",
    )
    parser.add_argument(
        "--guest",
        action="append",
        default=[],
        metavar="NAME",
        help="seats a scripted guest of that name in room 123456 (may be given again)",
    )
    parser.add_argument(
        "--video-codec", choices=sorted(VIDEO_CODECS), default="vp8", help="the desktop's codec (default vp8)"
    )
    args = parser.parse_args(argv)
    try:
        loopback = ipaddress.ip_address(args.host).is_loopback
    except ValueError:
        loopback = False
    if not loopback:
        parser.error(f"--host must be a loopback address, not {args.host!r}")
    if args.online_window <= 0:
        parser.error("--online-window must be positive")
    if args.worlds is not None and not args.worlds.is_dir():
        parser.error(f"--worlds must name a folder, not {str(args.worlds)!r}")
    for folder in args.avatars:
        if not folder.is_dir():
            parser.error(f"--avatars must name a folder, not {str(folder)!r}")
    if len(args.guest) > MAX_GUESTS:
        parser.error(f"at most {MAX_GUESTS} guests")
    return args


def origin(host: str, port: int) -> str:
    return f"http://[{host}]:{port}" if ":" in host else f"http://{host}:{port}"


async def serve(args: argparse.Namespace) -> None:
    backend = Backend(online_window=args.online_window, world_id=args.world)
    app = make_app(backend, worlds=args.worlds, video_codec=args.video_codec, avatars=args.avatars, guests=args.guest)
    runner = web.AppRunner(app, access_log=None, handle_signals=False)
    await runner.setup()
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(signum, stop.set)
    try:
        site = web.TCPSite(runner, args.host, args.port, shutdown_timeout=SHUTDOWN_GRACE_SECONDS)
        await site.start()
        port = runner.addresses[0][1]
        print(f"standin listening on {origin(args.host, port)}", flush=True)
        await stop.wait()
    finally:
        await runner.cleanup()


def main(argv: list[str] | None = None) -> int:
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        asyncio.run(serve(args))
    except OSError as error:
        print(f"standin: cannot listen on {args.host}:{args.port}: {error}", file=sys.stderr)
        return 1
    return 0
