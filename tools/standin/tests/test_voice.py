"""What a voice slot plays: a network voice without breaks or a growing delay, and a made voice shared by all."""

import numpy as np

from standin import voice
from standin_client import FakeClock

FRAME = voice.FRAME_SAMPLES


def frame_of(value: int) -> np.ndarray:
    return np.full(FRAME, value, dtype=np.int16)


def test_a_network_voice_waits_for_a_little_sound_before_it_plays_and_again_after_running_dry():
    listening = voice.Listening()
    listening.push(frame_of(1))
    assert not listening.read(FRAME).any(), "one frame is not yet enough to start on"
    listening.push(frame_of(2))
    listening.push(frame_of(3))
    assert [listening.read(FRAME)[0] for _ in range(3)] == [1, 2, 3]
    assert not listening.read(FRAME).any()
    listening.push(frame_of(4))
    assert not listening.read(FRAME).any(), "after running dry it waits to fill again"
    assert listening.missing == 3 * FRAME


def test_a_network_voice_keeps_only_its_newest_sound_so_that_its_delay_stays_short():
    listening = voice.Listening()
    for value in range(1, 21):  # 400 ms arriving at once
        listening.push(frame_of(value))
    kept = int(voice.RATE * voice.MAX_QUEUED_SECONDS) // FRAME
    played = [listening.read(FRAME)[0] for _ in range(kept)]
    assert played == list(range(21 - kept, 21))
    assert listening.dropped == (20 - kept) * FRAME


def test_a_made_voice_is_heard_live_and_worked_out_once_for_every_listener():
    clock = FakeClock(100.0)
    synth = voice.Synth(voice.tone(313.0, 0.5), clock)
    first = synth.reader()
    clock.advance(0.5)
    late, also_late = synth.reader(), synth.reader()
    heard_first = [first.read(FRAME) for _ in range(26)]
    heard_late = late.read(FRAME)
    assert not np.array_equal(heard_first[0], heard_first[25]), "the moments differ"
    assert np.array_equal(heard_late, heard_first[25]) and np.array_equal(also_late.read(FRAME), heard_late)
    assert synth.frames_made == 26, "the late listeners joined at the present and shared its frames"


def test_a_slot_is_given_once_a_speaker_and_freed_when_they_go():
    slots = voice.VoiceSlots(2)
    ann, bob, cat = voice.MicVoice(), voice.MicVoice(), voice.MicVoice()
    assert slots.assign("ann", ann) == 0 and slots.assign("bob", bob) == 1
    assert slots.assign("cat", cat) is None, "every slot is taken"
    assert slots.assign("ann", ann) == 0, "a speaker keeps their slot"
    assert slots.release("ann") == 0 and slots.release("ann") is None
    assert slots.assign("cat", cat) == 0 and slots.to_json() == {"0": "cat", "1": "bob"}
    assert ann._listeners == [] and len(cat._listeners) == 1


def test_a_received_voice_waits_for_one_later_packet_and_not_four():
    from aiortc import rtcrtpreceiver
    from aiortc.rtp import RtpPacket

    from standin import rtc  # noqa: F401  (its import patches the receivers)

    buffer = rtcrtpreceiver.JitterBuffer(capacity=16, prefetch=4)
    released = []
    for n in range(3):
        packet = RtpPacket(sequence_number=n, timestamp=n * FRAME)
        packet._data = b"opus"  # what the receiver puts there from the payload
        released.append(buffer.add(packet)[1])
    assert released[0] is None and released[1].timestamp == 0 and released[2].timestamp == FRAME
