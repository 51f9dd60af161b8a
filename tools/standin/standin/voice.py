"""The room's sound as the host PC sends it: each participant's voice on a voice slot, and the desktop's sound.

A client offers eight audio m-lines. The host answers the first with the desktop's sound and each of the others
with one voice slot, whose stream id is "quamel-mic-slot-" and its number; a kind-29 packet tells the client
which participant a slot carries. A slot plays what its participant's microphone sends (or what a guest says),
and nothing at all while it is unmapped, so that a voice never outlives its speaker. Nobody's own voice is ever
mapped on one of their own slots.

Every track sends 20 ms frames of 48 kHz mono, paced by the clock; a voice that sends nothing for a while is
heard as silence, and one that sends too much is cut to the newest `MAX_QUEUED_SECONDS`, so that a slot's delay
stays short.
"""

from __future__ import annotations

import asyncio
import fractions
import math
import time

import numpy as np
from aiortc.mediastreams import MediaStreamError, MediaStreamTrack
from av import AudioFrame

RATE = 48_000
FRAME_SAMPLES = 960  # 20 ms, what the Opus encoder takes
FRAME_SECONDS = FRAME_SAMPLES / RATE
TIME_BASE = fractions.Fraction(1, RATE)
MAX_QUEUED_SECONDS = 0.14
PREFILL_SECONDS = 0.06
HUSH_POLL_SECONDS = 0.1
# Listeners who lag behind the present by up to this many frames still share the frames worked out for the others.
MAX_SYNTH_FRAMES_KEPT = 25
SLOT_STREAM_PREFIX = "quamel-mic-slot-"
INT16_FULL_SCALE = 32767
# The desktop's sound: a quiet, steady C major chord, easy to tell from a voice and to measure.
DESKTOP_CHORD_HZ = (261.63, 329.63, 392.0)
DESKTOP_NOTE_AMPLITUDE = 0.05


def mono_samples(frame) -> np.ndarray:
    """The first channel of a decoded audio frame, as 16-bit samples."""
    channels = len(frame.layout.channels)
    data = frame.to_ndarray()
    mono = data[0] if frame.format.is_planar else data.reshape(-1)[::channels]
    if frame.format.name.startswith("s16"):
        return mono.astype(np.int16)
    return np.clip(mono * INT16_FULL_SCALE, -INT16_FULL_SCALE, INT16_FULL_SCALE).astype(np.int16)


class Listening:
    """What one slot has still to play of a voice that arrives over the network.

    Frames come in small bursts, as the receiver's jitter buffer lets them go; the slot plays only once
    `PREFILL_SECONDS` of sound wait, and waits so again after running dry, so that a voice does not break into
    pieces between the bursts. `dropped` and `missing` count the samples cut from a backlog and those played as
    silence for want of sound."""

    def __init__(self) -> None:
        self._pending: list[np.ndarray] = []
        self._count = 0
        self._primed = False
        self.dropped = 0
        self.missing = 0

    def push(self, samples: np.ndarray) -> None:
        self._pending.append(samples)
        self._count += len(samples)
        limit = int(RATE * MAX_QUEUED_SECONDS)
        while self._count - len(self._pending[0]) >= limit:
            self.dropped += len(self._pending[0])
            self._count -= len(self._pending.pop(0))

    def read(self, count: int) -> np.ndarray:
        """`count` samples, silence where nothing has arrived."""
        out = np.zeros(count, dtype=np.int16)
        filled = 0
        if not self._primed and self._count < int(RATE * PREFILL_SECONDS):
            self.missing += count
            return out
        self._primed = True
        while filled < count and self._pending:
            head = self._pending[0]
            take = min(count - filled, len(head))
            out[filled : filled + take] = head[:take]
            filled += take
            if take == len(head):
                self._pending.pop(0)
            else:
                self._pending[0] = head[take:]
        self._count -= filled
        if filled < count:
            self._primed = False
            self.missing += count - filled
        return out


class MicVoice:
    """A client's microphone, as the host hands it on to every slot that carries it."""

    def __init__(self) -> None:
        self._listeners: list[Listening] = []

    def reader(self) -> Listening:
        listening = Listening()
        self._listeners.append(listening)
        return listening

    def forget(self, reader) -> None:
        if reader in self._listeners:
            self._listeners.remove(reader)

    def hear(self, frame) -> None:
        if frame.sample_rate != RATE:
            return  # Opus always decodes at 48 kHz; anything else is not a voice we can pass on
        samples = mono_samples(frame)
        for listening in self._listeners:
            listening.push(samples)


class Synth:
    """A sound made here, heard live: `wave(t)` gives the samples at the times `t` in seconds since it began, -1 to 1.
    A slot that starts playing it joins at the present moment, on a frame's boundary, so that every listener hears the
    same moment and each frame is worked out once for all of them."""

    def __init__(self, wave, clock=time.monotonic) -> None:
        self._wave = wave
        self._clock = clock
        self._start = clock()
        self._made: dict[tuple[int, int], np.ndarray] = {}
        self.frames_made = 0

    def reader(self) -> "SynthReading":
        now = int((self._clock() - self._start) * RATE)
        return SynthReading(self, now - now % FRAME_SAMPLES)

    def forget(self, reader) -> None:
        pass

    def samples(self, at: int, count: int) -> np.ndarray:
        key = (at, count)
        if key not in self._made:
            if len(self._made) >= MAX_SYNTH_FRAMES_KEPT:
                del self._made[next(iter(self._made))]
            times = (at + np.arange(count)) / RATE
            self._made[key] = (np.clip(self._wave(times), -1.0, 1.0) * INT16_FULL_SCALE).astype(np.int16)
            self.frames_made += 1
        return self._made[key]


class SynthReading:
    def __init__(self, synth: Synth, at: int) -> None:
        self._synth = synth
        self._at = at

    def read(self, count: int) -> np.ndarray:
        samples = self._synth.samples(self._at, count)
        self._at += count
        return samples


def tone(hertz: float, amplitude: float):
    return lambda t: amplitude * np.sin(2 * np.pi * hertz * t)


# Rough first and second formants of five vowels, in hertz: enough for a mouth to follow.
VOWEL_FORMANTS = ((800, 1200), (500, 1900), (300, 2300), (500, 900), (320, 800))
SYLLABLE_SECONDS = 0.28
PAUSE_SECONDS = 0.12
PHRASE_SYLLABLES = 7
PHRASE_PAUSE_SECONDS = 1.2
FORMANT_WIDTH_HZ = 90.0
HARMONICS = 30


def speech(pitch_hz: float, amplitude: float):
    """A voice that talks in syllables of the five vowels, phrase by phrase: harmonics of `pitch_hz` shaped by each
    vowel's formants, each syllable faded in and out. It has the rhythm and the spectrum of speech, so that a
    speaking badge blinks and a mouth moves, but says nothing."""
    syllable_period = SYLLABLE_SECONDS + PAUSE_SECONDS
    phrase_seconds = PHRASE_SYLLABLES * syllable_period + PHRASE_PAUSE_SECONDS
    partials = []
    for first, second in VOWEL_FORMANTS:
        weights = []
        for k in range(1, HARMONICS + 1):
            f = k * pitch_hz
            weight = sum(1 / (1 + ((f - formant) / FORMANT_WIDTH_HZ) ** 2) for formant in (first, second))
            weights.append(weight / k**0.5)
        total = sum(weights)
        partials.append([w / total for w in weights])

    def wave(t: np.ndarray) -> np.ndarray:
        in_phrase = np.mod(t, phrase_seconds)
        syllable = np.floor(in_phrase / syllable_period).astype(int)
        in_syllable = in_phrase - syllable * syllable_period
        spoken = (syllable < PHRASE_SYLLABLES) & (in_syllable < SYLLABLE_SECONDS)
        envelope = np.where(spoken, np.sin(np.pi * np.clip(in_syllable / SYLLABLE_SECONDS, 0, 1)), 0.0)
        vowel = (syllable + np.floor(t / phrase_seconds).astype(int)) % len(VOWEL_FORMANTS)
        # A slight rise and fall of the pitch over each syllable, as a voice has.
        phase = 2 * np.pi * pitch_hz * (t + 0.02 * np.sin(2 * np.pi * 1.5 * t) / (2 * np.pi * 1.5))
        out = np.zeros_like(t)
        for index, weights in enumerate(partials):
            chosen = vowel == index
            if not chosen.any():
                continue
            harmonic = sum(w * np.sin(k * phase[chosen]) for k, w in enumerate(weights, start=1))
            out[chosen] = harmonic
        return amplitude * 3 * envelope * out

    return wave


def desktop_sound():
    return lambda t: sum(DESKTOP_NOTE_AMPLITUDE * np.sin(2 * np.pi * hertz * t) for hertz in DESKTOP_CHORD_HZ)


class PacedTrack(MediaStreamTrack):
    """An audio track that sends one 20 ms frame every 20 ms from its reader, and nothing while it has none or
    while `hushed()` says so.

    After a pause its time stamps jump by the pause, so that the receiver hears time pass."""

    kind = "audio"

    def __init__(self, clock=time.monotonic, hushed=lambda: False):
        super().__init__()
        self._clock = clock
        self._hushed = hushed
        self._epoch: float | None = None
        self._index = 0
        self._resumed = asyncio.Event()
        self._reader = None
        self.frames_sent = 0

    def play(self, reader) -> None:
        self._reader = reader
        if reader is None:
            self._resumed.clear()
        else:
            self._resumed.set()

    async def recv(self) -> AudioFrame:
        if self.readyState != "live":
            raise MediaStreamError
        while self._reader is None or self._hushed():
            if self._reader is None:
                await self._resumed.wait()
            else:
                await asyncio.sleep(HUSH_POLL_SECONDS)
        now = self._clock()
        if self._epoch is None:
            self._epoch = now
        else:
            self._index += 1
            due = self._epoch + self._index * FRAME_SECONDS
            if due < now - FRAME_SECONDS:
                self._index = math.ceil((now - self._epoch) / FRAME_SECONDS)  # back from a pause
            elif due > now:
                await asyncio.sleep(due - now)
        samples = self._reader.read(FRAME_SAMPLES) if self._reader is not None else np.zeros(FRAME_SAMPLES, np.int16)
        frame = AudioFrame.from_ndarray(samples.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate, frame.pts, frame.time_base = RATE, self._index * FRAME_SAMPLES, TIME_BASE
        self.frames_sent += 1
        return frame


class VoiceSlots:
    """One client's voice slots: which participant each carries. Slot numbers count from 0."""

    def __init__(self, count: int, hushed=lambda: False):
        self.tracks = [PacedTrack(hushed=hushed) for _ in range(count)]
        self.peers: list[str] = [""] * count
        self._voices: list = [None] * count

    def stream_id(self, slot: int) -> str:
        return SLOT_STREAM_PREFIX + str(slot)

    def slot_of(self, peer_id: str) -> int | None:
        return self.peers.index(peer_id) if peer_id and peer_id in self.peers else None

    def assign(self, peer_id: str, voice) -> int | None:
        """The slot that carries `peer_id` from now on, or None when every slot is taken."""
        slot = self.slot_of(peer_id)
        if slot is None:
            if "" not in self.peers:
                return None
            slot = self.peers.index("")
        self._stop(slot)
        self.peers[slot] = peer_id
        reader = voice.reader()
        self._voices[slot] = (voice, reader)
        self.tracks[slot].play(reader)
        return slot

    def release(self, peer_id: str) -> int | None:
        """The slot that carried `peer_id`, now silent and free; None when none did."""
        slot = self.slot_of(peer_id)
        if slot is not None:
            self._stop(slot)
            self.peers[slot] = ""
        return slot

    def _stop(self, slot: int) -> None:
        if self._voices[slot] is not None:
            voice, reader = self._voices[slot]
            voice.forget(reader)
            self._voices[slot] = None
        self.tracks[slot].play(None)

    def to_json(self) -> dict:
        return {str(slot): peer for slot, peer in enumerate(self.peers) if peer}
