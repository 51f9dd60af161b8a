"""A second WebRTC stack for the engine's tests: it answers offers and plays the far side of a connection.

It reads one JSON object a line on standard input and writes one a line on standard output. Everything stays on
loopback: host candidates are 127.0.0.1 only and no STUN server is asked.

Commands:
  {"op": "offer", "sdp": ..., "video": "VP8"|"H264"|null, "audio_slot": N|null, "stream_id": ..., "trickle": bool,
   "clicks": bool}
      with "clicks" the audio slot carries short bursts after silence instead of the tone, two a second, each
      reported as {"op": "click_sent", "t": ...} as it goes to the encoder;
      answers with {"op": "answer", "sdp": ...}; with trickle the answer's candidates come first, one
      {"op": "candidate", ...} each, and the answer carries none.
  {"op": "candidate", "candidate": ..., "sdpMid": ..., "sdpMLineIndex": N}
  {"op": "send", "label": ..., "count": N, "size": S}   sends N numbered messages of S bytes
  {"op": "resize", "width": W, "height": H}             changes the size of the video it sends
  {"op": "close"}                                        closes the connection
Events: {"op": "state", ...}, {"op": "open", "label": ...}, {"op": "message", "label", "index", "size", "ok"},
  {"op": "audio", "rms": ..., "hz": ...} about twice a second while a track arrives from the engine;
  {"op": "click_heard", "t": ...} for each burst after silence in that track, with the time its packet arrived.
Times are the system's monotonic clock in seconds, the one that the engine's steady clock reads too.
"""

import asyncio
import fractions
import json
import math
import struct
import sys
import time

import aioice.ice
import numpy
from aiortc import (RTCConfiguration, RTCPeerConnection, RTCRtpSender, RTCSessionDescription, VideoStreamTrack)
from aiortc.mediastreams import AudioStreamTrack, MediaStreamError
from aiortc.rtcrtpreceiver import RTCRtpReceiver
from aiortc.rtcsctptransport import RTCSctpCapabilities, RTCSctpTransport
from aiortc.sdp import candidate_from_sdp
import av

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]
RTCSctpTransport.getCapabilities = classmethod(lambda cls: RTCSctpCapabilities(maxMessageSize=262144))

# When each RTP packet arrived, by its timestamp counted from the track's first as a decoded frame's is, so that a
# sound found in a decoded frame can be dated to the moment its packet came off the wire, before this stack's own
# jitter buffer and decoder.
ARRIVALS: dict[int, float] = {}
_handle_rtp_packet = RTCRtpReceiver._handle_rtp_packet


async def _dated_rtp_packet(self, packet, arrival_time_ms):
    if len(ARRIVALS) > 4096:
        ARRIVALS.clear()
    origin = self.__dict__.setdefault("_first_timestamp", packet.timestamp)
    ARRIVALS.setdefault((packet.timestamp - origin) % (1 << 32), time.monotonic())
    await _handle_rtp_packet(self, packet, arrival_time_ms)


RTCRtpReceiver._handle_rtp_packet = _dated_rtp_packet

CLICK_LEVEL = 0.1
QUIET_LEVEL = 0.02
QUIET_FRAMES = 5
CHANNELS = {"transforms": dict(id=1, ordered=True), "transforms-lossy": dict(id=2, ordered=False, maxRetransmits=0)}
VIDEO_COLOUR = (200, 40, 60)


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def pattern(index, size):
    """A message that tells its own number and whose every byte can be checked."""
    body = bytes((index * 7 + i) & 0xFF for i in range(max(size - 4, 0)))
    return struct.pack("<I", index) + body


def check(message):
    if len(message) < 4:
        return -1, False
    index = struct.unpack("<I", message[:4])[0]
    return index, message == pattern(index, len(message))


class Tone(AudioStreamTrack):
    """440 Hz at a third of full scale, in 20 ms frames paced in real time."""

    def __init__(self):
        super().__init__()
        self._sent = 0

    async def recv(self):
        frame = await super().recv()
        samples = frame.samples
        t = (numpy.arange(samples) + self._sent) / 48000.0
        self._sent += samples
        wave = (numpy.sin(2 * math.pi * 440 * t) * 0.33 * 32767).astype(numpy.int16)
        out = av.AudioFrame.from_ndarray(wave.reshape(1, -1), format="s16", layout="mono")
        out.sample_rate = 48000
        out.pts = frame.pts
        out.time_base = fractions.Fraction(1, 48000)
        return out


class Clicks(AudioStreamTrack):
    """Silence with a 20 ms burst of 1 kHz at half of full scale every half second, paced in real time."""

    PERIOD_FRAMES = 25

    def __init__(self):
        super().__init__()
        self._frames = 0

    async def recv(self):
        frame = await super().recv()
        samples = frame.samples
        burst = self._frames % self.PERIOD_FRAMES == 0
        self._frames += 1
        t = numpy.arange(samples) / 48000.0
        wave = numpy.sin(2 * math.pi * 1000 * t) * 0.5 * 32767 if burst else numpy.zeros(samples)
        out = av.AudioFrame.from_ndarray(wave.astype(numpy.int16).reshape(1, -1), format="s16", layout="mono")
        out.sample_rate = 48000
        out.pts = frame.pts
        out.time_base = fractions.Fraction(1, 48000)
        if burst:
            # The sender encodes and sends the frame as soon as this returns.
            emit(op="click_sent", t=time.monotonic())
        return out


class Picture(VideoStreamTrack):
    """A flat colour whose size a test can change."""

    def __init__(self):
        super().__init__()
        self.size = (320, 240)

    async def recv(self):
        pts, time_base = await self.next_timestamp()
        width, height = self.size
        rgb = numpy.zeros((height, width, 3), numpy.uint8)
        rgb[:, :] = VIDEO_COLOUR
        frame = av.VideoFrame.from_ndarray(rgb, format="rgb24")
        frame.pts = pts
        frame.time_base = time_base
        return frame


class Answerer:
    def __init__(self):
        self.pc = None
        self.channels = {}
        self.picture = None
        self.tasks = []

    async def close(self):
        for task in self.tasks:
            task.cancel()
        self.tasks = []
        if self.pc:
            await self.pc.close()
        self.pc = None
        self.channels = {}

    async def offer(self, command):
        await self.close()
        pc = self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        pc.on("connectionstatechange", lambda: emit(op="state", state=pc.connectionState))
        pc.on("track", self.on_track)
        await pc.setRemoteDescription(RTCSessionDescription(sdp=command["sdp"], type="offer"))
        for label, options in CHANNELS.items():
            self.open_channel(label, options)
        self.add_media(command)
        await pc.setLocalDescription(await pc.createAnswer())
        sdp = pc.localDescription.sdp
        if command.get("trickle"):
            sdp = self.trickle(sdp)
        emit(op="answer", sdp=sdp)

    def add_media(self, command):
        transceivers = self.pc.getTransceivers()
        audio = [t for t in transceivers if t.kind == "audio"]
        video = [t for t in transceivers if t.kind == "video"]
        stream = command.get("stream_id") or "answerer-stream"
        if command.get("video") and video:
            self.picture = Picture()
            self.send_on(video[0], self.picture, stream)
            wanted = "video/" + command["video"]
            codecs = [c for c in RTCRtpSender.getCapabilities("video").codecs if c.mimeType == wanted]
            video[0].setCodecPreferences(codecs)
            # The codecs were chosen with the offer; narrow them to the one asked for.
            video[0]._codecs = [c for c in video[0]._codecs if c.mimeType == wanted]
        slot = command.get("audio_slot")
        if slot is not None and slot < len(audio):
            self.send_on(audio[slot], Clicks() if command.get("clicks") else Tone(), stream + "-audio")

    @staticmethod
    def send_on(transceiver, track, stream):
        transceiver.sender.replaceTrack(track)
        transceiver.direction = "sendrecv" if transceiver.direction in ("sendrecv", "recvonly") else "sendonly"
        transceiver.sender._stream_id = stream

    def trickle(self, sdp):
        lines, mid, index = [], None, -1
        for line in sdp.splitlines():
            if line.startswith("m="):
                index += 1
            if line.startswith("a=mid:"):
                mid = line[6:]
            if line.startswith("a=candidate:"):
                emit(op="candidate", candidate=line[2:], sdpMid=mid, sdpMLineIndex=max(index, 0))
                continue
            if line.startswith("a=end-of-candidates"):
                continue
            lines.append(line)
        return "\r\n".join(lines) + "\r\n"

    def open_channel(self, label, options):
        channel = self.pc.createDataChannel(label, negotiated=True, **options)
        self.channels[label] = channel
        channel.on("open", lambda: emit(op="open", label=label))

        @channel.on("message")
        def on_message(message):
            data = message.encode() if isinstance(message, str) else message
            index, ok = check(data)
            emit(op="message", label=label, index=index, size=len(data), ok=ok)

    def on_track(self, track):
        if track.kind == "audio":
            self.tasks.append(asyncio.ensure_future(self.listen(track)))

    async def listen(self, track):
        gathered = []
        quiet = 0
        armed = False
        while True:
            try:
                frame = await track.recv()
            except MediaStreamError:
                return
            samples = frame.to_ndarray().astype(numpy.float32).reshape(-1) / 32768.0
            if frame.layout.name == "stereo":
                samples = samples[::2]
            # Armed by a stretch of quiet, fired by the first loud frame: the codec smears a little of a burst into
            # the frame before it.
            peak = numpy.abs(samples).max(initial=0)
            if armed and peak > CLICK_LEVEL:
                armed = False
                if frame.pts in ARRIVALS:
                    emit(op="click_heard", t=ARRIVALS[frame.pts])
            quiet = quiet + 1 if peak < QUIET_LEVEL else 0
            armed = armed or quiet >= QUIET_FRAMES
            gathered.append(samples)
            if sum(len(s) for s in gathered) >= 24000:
                block = numpy.concatenate(gathered)
                gathered = []
                spectrum = numpy.abs(numpy.fft.rfft(block))
                peak = int(numpy.argmax(spectrum[1:])) + 1
                emit(op="audio", rms=float(numpy.sqrt(numpy.mean(block ** 2))),
                     hz=peak * frame.sample_rate / len(block))

    async def candidate(self, command):
        if not self.pc or not command.get("candidate"):
            return
        line = command["candidate"]
        candidate = candidate_from_sdp(line.split(":", 1)[1] if line.startswith("candidate:") else line)
        candidate.sdpMid = command.get("sdpMid")
        candidate.sdpMLineIndex = command.get("sdpMLineIndex")
        await self.pc.addIceCandidate(candidate)

    def send(self, command):
        channel = self.channels.get(command["label"])
        for index in range(command["count"]):
            channel.send(pattern(index, command["size"]))

    def resize(self, command):
        if self.picture:
            self.picture.size = (command["width"], command["height"])


async def main():
    answerer = Answerer()
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    emit(op="ready")
    while True:
        line = await reader.readline()
        if not line:
            break
        command = json.loads(line)
        op = command["op"]
        try:
            if op == "offer":
                await answerer.offer(command)
            elif op == "candidate":
                await answerer.candidate(command)
            elif op == "send":
                answerer.send(command)
            elif op == "resize":
                answerer.resize(command)
            elif op == "close":
                await answerer.close()
                emit(op="closed")
        except Exception as error:  # the test reads this rather than a silent hang
            emit(op="error", what=f"{op}: {type(error).__name__}: {error}")
    await answerer.close()


if __name__ == "__main__":
    asyncio.run(main())
