"""The debug verbs that read and drive the face of the user's own avatar, through the real client: its emotes at
Home and in a room, its mouth shapes held by hand, and a synthetic voice moving its lips."""

import re

import pytest

from harness import DebugChannel, wait_until
from test_room_join import JOIN_TIMEOUT, host_session, join

BOOT_TIMEOUT = 60.0
WORN = r"\[LocalAvatarMirror\] swapped to VRM with \d+ renderer"
KIND_EMOTE = 20
MOUTH_SHAPES = ("aa", "ih", "ou", "ee", "oh")


def wearing_the_bundled_avatar(client):
    client.wait_for_log(WORN, timeout=BOOT_TIMEOUT)
    if not any("[AvatarLoader] VRM loaded: name=" in line for line in client.lines):
        pytest.skip("this build imports no VRM yet: the bundled avatar is worn as the robot")
    return DebugChannel(client.instance_dir)


def deformed(channel):
    """The blend shapes that `blendshapes` lists, by name, with their weights in percent."""
    shapes = {}
    for result in channel.send("blendshapes", until=r"^blendshapes: "):
        match = re.fullmatch(r"blendshape '[^']*'\.(\S+) = ([\d.]+)", result.text)
        if match:
            shapes[match.group(1)] = float(match.group(2))
    return shapes


def test_at_home_the_verbs_list_play_and_hold_the_avatars_face_and_a_lip_clip_moves_its_mouth(launch):
    client = launch()
    channel = wearing_the_bundled_avatar(client)

    [catalogue] = channel.send("emote")
    match = re.fullmatch(r"emote catalogue: avatar='([^']+)' → (.*) \| gestures: wave \(count=(\d+)\)", catalogue.text)
    assert match, catalogue.text
    avatar, emotes = match.group(1), match.group(2).split()
    assert {"happy", "angry", "sad", "relaxed", "surprised"} <= set(emotes)
    assert not set(emotes) & {"blink", "neutral", *MOUTH_SHAPES}, "what lip sync and blinking drive is no emote"
    assert int(match.group(3)) == len(emotes) + 1

    [played] = channel.send("emote happy 0")
    assert played.text == "emote 'happy' ms=0 via=applier(local)"
    client.wait_for_log(r"\[EmoteApplier\] Play 'happy' hold=infinite")
    wait_until(lambda: deformed(channel).get("happy", 0) > 99, 10, "the happy face on the mesh")
    [cleared] = channel.send("emote clear")
    assert cleared.text == "emote clear"
    wait_until(lambda: "happy" not in deformed(channel), 10, "the happy face to fade")

    [mouths, held] = channel.send("viseme O 2", lines=2)
    listed = re.fullmatch(rf"viseme catalogue: avatar='{re.escape(avatar)}' mouth_visemes=5 \|viseme mouth-keys:(.*)",
                          mouths.text)
    assert listed and sorted(listed.group(1).split()) == sorted(MOUTH_SHAPES), mouths.text
    held_line = re.fullmatch(
        rf"viseme set O\(oh\)=2\.00 readback=1\.00 \(disabled (\d+) lipsync driver\(s\)\) on '{re.escape(avatar)}'",
        held.text,
    )
    assert held_line, held.text
    assert int(held_line.group(1)) >= 2, "the microphone's lip sync and its analyser"
    wait_until(lambda: deformed(channel).get("oh", 0) == 100.0, 10, "the held mouth shape on the mesh")
    assert channel.send("viseme o", lines=2)[1].text.endswith("(disabled 0 lipsync driver(s)) on " + f"'{avatar}'")

    [clip] = channel.send("lipclip")
    assert clip.text == (
        f"lipclip: playing vowel-formant clip via Vrm10LipSyncBridge on '{avatar}' — run 'blendshapes' to read "
        "driven visemes"
    )
    # The clip alternates an open A with an O; the open one shows as aa on the mouth.
    wait_until(lambda: deformed(channel).get("aa", 0) > 30, 20, "the lip clip to open the mouth")
    assert any(re.search(r"\[Vrm10LipSyncBridge\] vol=0\.\d+ .* ph='[AO]'", line) for line in client.lines)


def test_in_a_room_an_emote_plays_here_and_goes_to_the_host_with_our_peer_id(launch, standin):
    client, mark = join(launch, "123456")
    client.wait_for_log(r"\[RoomSession\] transforms DC open", timeout=JOIN_TIMEOUT, since=mark)
    channel = wearing_the_bundled_avatar(client)
    peer = f"anon-{client.anon_id}:quest"
    client.wait_for_log(rf"\[RoomSession\] data pipeline finalised: dispatcher bound, LocalPeerId={re.escape(peer)}",
                        since=mark)

    assert channel.send("emote sad 1200")[0].text == "emote 'sad' ms=1200 via=EmoteSync(broadcast)"
    client.wait_for_log(rf"\[EmoteSync\] Trigger key='sad' ms=1200 peer='{re.escape(peer)}' channelOpen=True")
    client.wait_for_log(r"\[EmoteApplier\] Play 'sad' hold=0\.68s")
    assert channel.send("emote wave")[0].text == "emote 'wave' ms=0 via=EmoteSync(broadcast)"
    assert channel.send("emote clear")[0].text == "emote clear"

    def emotes_at_host():
        packets = [p for p in host_session(standin)["packets"] if p["kind"] == KIND_EMOTE]
        return packets if len(packets) >= 3 else None

    sent = wait_until(emotes_at_host, JOIN_TIMEOUT, "the three emotes at the host")
    assert [p["channel"] for p in sent] == ["transforms"] * 3, "emotes go reliably"
    # The host reads a peer-prefixed frame's head as a packet frame: its "payload" is the sender's peer id.
    assert [p["payload"] for p in sent] == [peer] * 3
    assert not any("[EmoteSync] DC send failed" in line for line in client.lines)
