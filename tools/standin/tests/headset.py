"""A second aiortc peer that joins a room the way the headset does: the join call, the signaling socket, an offer
with eight audio m-lines (the first one carrying a microphone), one receive-only video m-line and both
pre-negotiated data channels, and its candidates trickled as ICE records rather than inside the offer."""

from __future__ import annotations

import asyncio
import json

import numpy as np
from aiohttp import WSMsgType
from aiohttp.test_utils import TestClient
from aiortc import RTCSessionDescription
from aiortc.mediastreams import AudioStreamTrack
from av import AudioFrame

from standin import frames, rtc

AUDIO_SLOTS = 8
WAIT_SECONDS = 10


def envelope(kind: str, sdp: str = "", candidate: str = "") -> str:
    return json.dumps({"type": kind, "peer_id": "", "sdp": sdp, "candidate": candidate, "reason": ""})


def without_candidates(sdp: str) -> tuple[str, list[dict]]:
    """The offer without its candidate lines, and those lines as ICE records: every other one by m-line index
    alone, as the client's WebRTC stack gives them."""
    lines, wires, index, mid = [], [], -1, ""
    for line in sdp.splitlines():
        if line.startswith("m="):
            index += 1
        elif line.startswith("a=mid:"):
            mid = line[len("a=mid:") :]
        if line.startswith("a=candidate:"):
            alone = len(wires) % 2 == 1
            wires.append({"candidate": line[2:], "sdpMid": "" if alone else mid, "sdpMLineIndex": index})
            continue
        if line.startswith("a=end-of-candidates"):
            continue
        lines.append(line)
    return "\r\n".join(lines) + "\r\n", wires


class Headset:
    def __init__(self, client: TestClient, anon_id: str, name: str = "", microphone=None, video: bool = True):
        """`video` False offers no video m-line: one process that decodes the desktop for two headsets and encodes
        it for both can fall behind its own sockets, which then lose packets."""
        self.client = client
        self.wants_video = video
        self.microphone = microphone or AudioStreamTrack()
        self.anon_id = anon_id
        self.name = name or anon_id.title()
        self.ticket: dict = {}
        self.socket = None
        self.pc = rtc.peer_connection()
        self.video = None
        self.audio: dict[str, object] = {}  # stream id -> remote audio track, as the answer names its stream
        self._unnamed_audio: list = []
        self.answer = ""
        self.packets: asyncio.Queue[bytes] = asyncio.Queue()
        self.opened = asyncio.Event()
        self._answered = asyncio.Event()
        self._reader = None

    async def join(self, room_code: str = "123456") -> dict:
        reply = await self.client.post(
            "/api/rooms/join",
            headers={"X-QUAMEL-Anon-Id": self.anon_id},
            json={
                "room_code": room_code,
                "device_kind": "quest",
                "anon_user_id": self.anon_id,
                "display_name": self.name,
            },
        )
        assert reply.status == 200, await reply.text()
        self.ticket = await reply.json()
        return self.ticket

    async def open_signaling(self, token: str | None = None, code: str | None = None):
        query = {
            "role": "client",
            "code": code or self.ticket["room_code"],
            "token": token or self.ticket["signal_token"],
        }
        self.socket = await self.client.session.ws_connect(self.ticket["signaling_url"], params=query)
        return self.socket

    async def connect(self) -> None:
        """Joins, signals and waits until the reliable channel is open."""
        if not self.ticket:
            await self.join()
        await self.open_signaling()
        self._build()
        await self.pc.setLocalDescription(await self.pc.createOffer())
        offer, candidates = without_candidates(self.pc.localDescription.sdp)
        await self.socket.send_str(envelope("offer", sdp=offer))
        for wire in candidates:
            await self.socket.send_str(envelope("ice", candidate=json.dumps(wire)))
        self._reader = asyncio.ensure_future(self._read_signaling())
        await asyncio.wait_for(self._answered.wait(), WAIT_SECONDS)
        await asyncio.wait_for(self.opened.wait(), WAIT_SECONDS)

    def _build(self) -> None:
        self.pc.addTransceiver(self.microphone, direction="sendrecv")
        for _ in range(AUDIO_SLOTS - 1):
            self.pc.addTransceiver("audio", direction="recvonly")
        if self.wants_video:
            self.pc.addTransceiver("video", direction="recvonly")
        self.reliable = self.pc.createDataChannel("transforms", negotiated=True, id=1, ordered=True)
        self.lossy = self.pc.createDataChannel(
            "transforms-lossy", negotiated=True, id=2, ordered=False, maxRetransmits=0
        )
        self.reliable.on("open", self.opened.set)
        for channel in (self.reliable, self.lossy):
            channel.on("message", self._received)

        @self.pc.on("track")
        def track(track) -> None:
            if track.kind == "video":
                self.video = track
            else:
                self._unnamed_audio.append(track)

    def _received(self, data) -> None:
        self.packets.put_nowait(data if isinstance(data, bytes) else data.encode())

    async def _read_signaling(self) -> None:
        async for message in self.socket:
            if message.type != WSMsgType.TEXT:
                continue
            body = json.loads(message.data)
            if body.get("type") == "answer":
                self.answer = body["sdp"]
                await self.pc.setRemoteDescription(RTCSessionDescription(sdp=body["sdp"], type="answer"))
                self._answered.set()

    async def audio_track(self, stream_id: str, seconds: float = WAIT_SECONDS):
        """The remote audio track of that stream, by the answer's msid line of its m-line."""
        async def named():
            while True:
                for track in self._unnamed_audio:
                    transceiver = next(t for t in self.pc.getTransceivers() if t.receiver.track is track)
                    self.audio[stream_of(self.answer, transceiver.mid)] = track
                self._unnamed_audio.clear()
                if stream_id in self.audio:
                    return self.audio[stream_id]
                await asyncio.sleep(0.05)

        return await asyncio.wait_for(named(), seconds)

    async def next_packet(self, kind: int, seconds: float = WAIT_SECONDS) -> bytes:
        """The next packet of that kind; those of other kinds before it are dropped."""
        async def wanted() -> bytes:
            while True:
                data = await self.packets.get()
                if data and data[0] == kind:
                    return data

        return await asyncio.wait_for(wanted(), seconds)

    async def next_state(self, seconds: float = WAIT_SECONDS) -> dict:
        _, payload = frames.read_packet(await self.next_packet(2, seconds))
        return json.loads(payload)

    def send(self, kind: int, payload) -> None:
        self.reliable.send(frames.packet(kind, frames.compact_json(payload)))

    def datagrams_received(self) -> list[int]:
        """A running count of the datagrams that reach this headset's connection from now on."""
        count = [0]
        connection = self.pc.sctp.transport.transport._connection
        for protocol in connection._protocols:
            heard = protocol.datagram_received

            def counted(data, addr, heard=heard):
                count[0] += 1
                heard(data, addr)

            protocol.datagram_received = counted
        return count

    async def close(self) -> None:
        if self._reader:
            self._reader.cancel()
        if self.socket is not None:
            await self.socket.close()
        await self.pc.close()


def stream_of(sdp: str, mid: str) -> str:
    """The stream id that an SDP gives the m-line of that media id."""
    current = None
    for line in sdp.splitlines():
        if line.startswith("m="):
            current = None
        elif line.startswith("a=mid:"):
            current = line[len("a=mid:") :].strip()
        elif line.startswith("a=msid:") and current == mid:
            return line[len("a=msid:") :].split()[0]
    return ""


async def loudness(track, hertz: float, seconds: float = 1.0) -> tuple[float, float]:
    """Of `seconds` of the track's sound: the amplitude of the `hertz` component, the median over windows of 0.1 s
    so that a lost packet's jump in phase does not hide it, and the RMS of it all, both 0 to 1."""
    samples, rate = [], 48_000
    while sum(len(s) for s in samples) < seconds * rate:
        frame = await asyncio.wait_for(track.recv(), WAIT_SECONDS)
        rate = frame.sample_rate
        data = frame.to_ndarray().reshape(-1)[:: len(frame.layout.channels)].astype(np.float64) / 32768
        samples.append(data)
    sound = np.concatenate(samples)
    window = rate // 10
    times = np.arange(window) / rate
    probe = np.exp(-2j * np.pi * hertz * times)
    amplitudes = [
        2 * abs(np.sum(sound[start : start + window] * probe)) / window
        for start in range(0, len(sound) - window + 1, window)
    ]
    return float(np.median(amplitudes)), float(np.sqrt(np.mean(sound**2)))


class ToneTrack(AudioStreamTrack):
    """A microphone that says nothing but a sine of `hertz` at `amplitude`, as the client's test tone does."""

    def __init__(self, hertz: float = 440.0, amplitude: float = 0.4):
        super().__init__()
        self._hertz = hertz
        self._amplitude = amplitude
        self._sent = 0

    async def recv(self) -> AudioFrame:
        silence = await super().recv()
        count = silence.samples
        times = (self._sent + np.arange(count)) / silence.sample_rate
        self._sent += count
        wave = (np.sin(2 * np.pi * self._hertz * times) * self._amplitude * 32767).astype(np.int16)
        frame = AudioFrame.from_ndarray(wave.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate, frame.pts, frame.time_base = silence.sample_rate, silence.pts, silence.time_base
        return frame
