"""What the host PC hears of a client's microphone: whether a steady 440 Hz tone is in it, and how loud.

The client can send a pure 440 Hz sine in place of its microphone; a test asks the host whether it arrived. The
ear looks at half a second of sound at a time and measures the tone's amplitude there with a single-bin Fourier
sum, so that the codec's noise and a voice's other frequencies do not count towards it.
"""

from __future__ import annotations

import numpy as np

from .voice import mono_samples

TONE_HZ = 440.0
WINDOW_SECONDS = 0.5
# The client's tone has an amplitude of 0.4; a lost or mangled tone is far below this.
HEARD_AMPLITUDE = 0.1
# Of the window's whole power, the tone's share when it is the sound rather than a part of it.
HEARD_SHARE = 0.8
INT16_FULL_SCALE = 32768.0


class Ear:
    def __init__(self) -> None:
        self.frames = 0
        self.heard_tone = False
        self.tone_level = 0.0
        self._pending: list[np.ndarray] = []
        self._pending_samples = 0

    def hear(self, frame) -> None:
        """One decoded audio frame of the track."""
        self.frames += 1
        samples = self._first_channel(frame)
        self._pending.append(samples)
        self._pending_samples += len(samples)
        window = int(frame.sample_rate * WINDOW_SECONDS)
        if self._pending_samples >= window:
            self._judge(np.concatenate(self._pending)[:window], frame.sample_rate)
            self._pending, self._pending_samples = [], 0

    @staticmethod
    def _first_channel(frame) -> np.ndarray:
        return mono_samples(frame).astype(np.float64) / INT16_FULL_SCALE

    def _judge(self, samples: np.ndarray, rate: int) -> None:
        times = np.arange(len(samples)) / rate
        amplitude = 2 * abs(np.sum(samples * np.exp(-2j * np.pi * TONE_HZ * times))) / len(samples)
        power = np.mean(samples**2)
        share = (amplitude**2 / 2) / power if power > 0 else 0.0
        self.tone_level = round(float(amplitude), 3)
        if amplitude >= HEARD_AMPLITUDE and share >= HEARD_SHARE:
            self.heard_tone = True

    def to_json(self) -> dict:
        return {"frames": self.frames, "heard_tone": self.heard_tone, "tone_level": self.tone_level}
