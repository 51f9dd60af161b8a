"""A browser as the far side of a test connection: headless Chromium answers offers on a small local page.

It speaks the same JSON lines on standard input and output as rtc_answerer.py, so one driver serves both. The
page is served from a loopback aiohttp server and talks to this process over a WebSocket; commands go to it as
they come, and what it reports comes back out as it is. Everything stays on loopback: the browser gathers only
127.0.0.1 and asks no STUN server; it makes no background requests of its own.

Commands: "offer", "candidate", "send", "close" as rtc_answerer.py takes them ("video" is the codec the page
prefers, "stream_id" the stream its canvas track goes in). Events: as rtc_answerer.py reports them, and
  {"op": "inbound", "kind": "audio", "packets": N, "bytes": N} about twice a second while audio arrives.
If no browser is installed, {"op": "unavailable", "why": ...} is the only event.
"""

import asyncio
import json
import os
import shutil
import signal
import sys
import tempfile

from aiohttp import WSMsgType, web

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "chromium_answerer.html")

# Headless, on loopback only, with no prompts for the fake camera and no traffic of the browser's own.
BROWSER_FLAGS = [
    "--headless=new",
    "--no-sandbox",
    "--remote-debugging-port=0",
    "--disable-features=WebRtcHideLocalIpsWithMdns,MediaRouter,OptimizationHints,Translate",
    "--allow-loopback-in-peer-connection",
    "--force-webrtc-ip-handling-policy=default",
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    "--autoplay-policy=no-user-gesture-required",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-default-apps",
    "--disable-domain-reliability",
    "--disable-sync",
    "--disable-extensions",
    "--disable-breakpad",
    "--metrics-recording-only",
    "--no-first-run",
    "--no-default-browser-check",
    "--no-pings",
    "--disable-gpu",
    "--mute-audio",
    "--password-store=basic",
]


def emit(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def find_browser():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


class Browser:
    """The browser process, started in a session of its own so that its helpers end with it."""

    def __init__(self, executable, url):
        self.profile = tempfile.mkdtemp(prefix="answerer-profile-")
        self.executable = executable
        self.url = url
        self.process = None

    async def start(self):
        self.process = await asyncio.create_subprocess_exec(
            self.executable, *BROWSER_FLAGS, f"--user-data-dir={self.profile}", self.url,
            stdin=asyncio.subprocess.DEVNULL, stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.PIPE,
            start_new_session=True)
        asyncio.ensure_future(self.keep_errors())

    async def keep_errors(self):
        # Read so that the browser never blocks on a full pipe; what it says is shown only when asked for.
        verbose = os.environ.get("QUAMEL_BROWSER_LOG")
        while self.process and self.process.stderr:
            line = await self.process.stderr.readline()
            if not line:
                return
            if verbose:
                sys.stderr.write(line.decode(errors="replace"))

    async def stop(self):
        if self.process and self.process.returncode is None:
            pgid = self.process.pid
            self.process.terminate()
            try:
                await asyncio.wait_for(self.process.wait(), 3)
            except asyncio.TimeoutError:
                self.process.kill()
                await self.process.wait()
            # Helpers of the browser we started that outlived it share its session's group.
            try:
                os.killpg(pgid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)


class Relay:
    """Carries commands to the page and its events back; commands that come before the page are held."""

    def __init__(self):
        self.socket = None
        self.held = []
        self.connected = asyncio.Event()

    async def page(self, request):
        return web.FileResponse(PAGE)

    async def websocket(self, request):
        socket = web.WebSocketResponse(max_msg_size=0)
        await socket.prepare(request)
        if self.socket is not None:
            await socket.close()
            return socket
        self.socket = socket
        for command in self.held:
            await socket.send_str(command)
        self.held = []
        self.connected.set()
        async for message in socket:
            if message.type == WSMsgType.TEXT:
                emit(json.loads(message.data))
        return socket

    async def send(self, line):
        if self.socket is None:
            self.held.append(line)
        else:
            await self.socket.send_str(line)


async def main():
    executable = find_browser()
    if not executable:
        emit({"op": "unavailable", "why": "no chromium on the path"})
        return
    relay = Relay()
    app = web.Application()
    app.router.add_get("/", relay.page)
    app.router.add_get("/signal", relay.websocket)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]

    browser = Browser(executable, f"http://127.0.0.1:{port}/")
    try:
        await browser.start()
        try:
            await asyncio.wait_for(relay.connected.wait(), 20)
        except asyncio.TimeoutError:
            emit({"op": "error", "what": "the browser did not open the page"})
            return
        loop = asyncio.get_running_loop()
        reader = asyncio.StreamReader(limit=1 << 24)
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            line = await reader.readline()
            if not line:
                break
            await relay.send(line.decode().strip())
    finally:
        await browser.stop()
        await runner.cleanup()


if __name__ == "__main__":
    asyncio.run(main())
