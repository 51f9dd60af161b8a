"""Seats end to end, from the real client in a headset of the test runtime, in the cinema lounge: aiming the right
controller at a sofa highlights its diamond and draws the laser, the trigger asks the host, who seats the user or,
for a seat a guest holds, says no and the seat pulses; B stands the user up."""

import math
import re
import shutil

import pytest

from harness import DebugChannel, Launcher, StandIn, built_worlds, wait_until
import test_presence as presence
from test_presence import orientation
from test_screenshots import keep_picture

BOOT_TIMEOUT = 90.0
WORLD_TIMEOUT = 180.0
SEAT_TIMEOUT = 30.0
HEAD = (0.0, 1.6, 0.0)
RIGHT_HAND = (0.2, 1.25, -0.3)
# The right sofa's diamond, in the room: the manifest's seat at (3.3, 0.53, -2.6) with z turned, 0.65 m up.
SOFA = (3.3, 1.18, 2.6)


def aim_at(origin_stage, target_room, rig):
    """The yaw and pitch that point -z from a point of the stage at a point of the room, with the stage placed in the
    room at `rig` (x, y, z, yaw in degrees) and z turned."""
    rx, ry, rz, ryaw = rig
    yaw = math.radians(ryaw)
    dx, dy, dz = target_room[0] - rx, target_room[1] - ry, target_room[2] - rz
    # Into the stage's frame: undo the rig's turn, then turn z.
    lx = dx * math.cos(yaw) - dz * math.sin(yaw)
    lz = dx * math.sin(yaw) + dz * math.cos(yaw)
    sx, sy, sz = lx - origin_stage[0], dy - origin_stage[1], -lz - origin_stage[2]
    return math.degrees(math.atan2(-sx, -sz)), math.degrees(math.atan2(sy, math.hypot(sx, sz)))


class Headset(presence.Headset):
    """The headset of the presence test, held so that the right controller points where the test says."""

    def write(self, yaw, pitch, controls):
        head = orientation(yaw, 0)
        aim = orientation(yaw, pitch)
        lines = ["eye_size 320 240", "frame_rate 30", "head " + " ".join(f"{v:g}" for v in HEAD) + " " + head,
                 "grip right " + " ".join(f"{v:g}" for v in RIGHT_HAND) + " " + aim,
                 "aim right " + " ".join(f"{v:g}" for v in RIGHT_HAND) + " " + aim]
        lines += [f"control right {path} {value:g}" for path, value in controls.items()]
        self.publish(lines)

    def eye(self, name):
        shot = self.folder / "eye-right.png"
        wait_until(shot.exists, BOOT_TIMEOUT, "the right eye's picture")
        kept = self.folder / name
        shutil.copyfile(shot, kept)
        keep_picture(kept, name)


@pytest.fixture
def lounge(client_exe, tmp_path):
    built = built_worlds()
    if built is None:
        pytest.skip("no built worlds beside the client: build the worlds first")
    backend = StandIn.start(tmp_path, ["--worlds", str(built), "--world", "cinema-lounge"])
    launcher = Launcher(client_exe, backend, tmp_path)
    try:
        yield backend, launcher
    finally:
        try:
            launcher.close()
        finally:
            backend.stop()


def seats_of(standin):
    return standin.call("GET", "/_standin/host")["rooms"][0]["state"]["peer_seats"]


def test_aiming_at_a_seat_highlights_it_the_host_seats_or_denies_and_b_stands_up(lounge, client_exe, tmp_path):
    standin, launch = lounge
    headset = Headset(tmp_path / "headset")
    client = launch(display="openxr", env={"DISPLAY": None, **headset.env(client_exe)})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    DebugChannel(client.instance_dir).send("join 123456")
    placed = client.wait_for_log(r"\[WorldHost\] teleported rig: rig\.pos=\(([-\d.]+), ([-\d.]+), ([-\d.]+)\).* "
                                 r"rig\.yaw=([-\d.]+)", timeout=WORLD_TIMEOUT)
    client.wait_for_log(r"\[LoadingCurtain\] last ticket released", timeout=WORLD_TIMEOUT)
    rig = tuple(float(placed.group(i)) for i in range(1, 5))

    yaw, pitch = aim_at(RIGHT_HAND, SOFA, rig)
    channel = DebugChannel(client.instance_dir)
    # Aimed over the seat at the ceiling first, then at the seat: it is highlighted and the laser drawn to it.
    headset.write(yaw, pitch + 45, {})
    channel.send("seataim ctrl", lines=2)
    headset.eye("seat-unaimed.png")
    mark = client.mark()
    headset.write(yaw, pitch, {})
    client.wait_for_log(r"\[SeatInteractor\] aiming at seat=sofa-right", timeout=SEAT_TIMEOUT, since=mark)
    probe = channel.send("seataim ctrl", lines=2)
    assert "CHOSE seat='sofa-right' angle=0.0deg" in probe[1].text, probe[1].text
    headset.eye("seat-aimed.png")

    # A guest has the seat, and the state that says so is late: the host refuses the user, and the seat pulses.
    guest = standin.call("POST", "/_standin/guests", {"display_name": "Robin"}, expect=201)["peer_id"]
    standin.call("POST", f"/_standin/guests/{guest}/sit", {"seat": "sofa-right", "quiet": True})
    mark = client.mark()
    headset.write(yaw, pitch, {"trigger/value": 1})
    client.wait_for_log(r"trigger DOWN over seat=sofa-right", timeout=SEAT_TIMEOUT, since=mark)
    client.wait_for_log(r"\[SitController\] sit\.denied for seat=sofa-right; pulsing it\.", timeout=SEAT_TIMEOUT,
                        since=mark)
    assert seats_of(standin) == [{"seat_id": "sofa-right", "peer_id": guest}]
    headset.write(yaw, pitch, {})
    standin.call("DELETE", f"/_standin/guests/{guest}")

    # Asked again, the free seat is the user's: the rig moves onto it, the head over the seat facing its way.
    wait_until(lambda: seats_of(standin) == [], SEAT_TIMEOUT, "the guest's seat to be free")
    # The probe's answer comes a poll later, so the client has seen the trigger let go by then.
    assert re.search(r"\[sofa-right ang=[\d.]+deg dist=[\d.]+ vacant\]", channel.send("seataim ctrl", lines=2)[0].text)
    mark = client.mark()
    headset.write(yaw, pitch, {"trigger/value": 1})
    seated = client.wait_for_log(r"\[SitController\] teleport to seat=sofa-right: .*\(target cam pos=\(([-\d.]+), "
                                 r"([-\d.]+), ([-\d.]+)\).* rig\.yaw=([-\d.]+) \(target yaw=([-\d.]+)",
                                 timeout=SEAT_TIMEOUT, since=mark)
    assert [entry["seat_id"] for entry in seats_of(standin)] == ["sofa-right"]
    assert (float(seated.group(1)), float(seated.group(3))) == pytest.approx((SOFA[0], SOFA[2]), abs=0.01)
    assert float(seated.group(5)) == pytest.approx(180 - 210)
    mark = client.mark()
    channel.send("dumpstate")
    head = client.wait_for_log(r"STATE scene=.* pos=\(([-\d.]+), [-\d.]+, ([-\d.]+)\) fwd=", since=mark)
    assert (float(head.group(1)), float(head.group(2))) == pytest.approx((SOFA[0], SOFA[2]), abs=0.05)
    headset.eye("seat-seated.png")
    channel.send("screenshot seat-seated")
    wait_until((client.instance_dir / "seat-seated.png").exists, SEAT_TIMEOUT, "the screenshot")
    client.wait_for_log(r"\[ScreenshotRequestHandler\] wrote .*seat-seated\.png")
    keep_picture(client.instance_dir / "seat-seated.png", "seat-seated-window.png")

    # B asks to stand up; the host frees the seat.
    headset.write(yaw, pitch, {"b/click": 1})
    wait_until(lambda: seats_of(standin) == [], SEAT_TIMEOUT, "the host to free the seat")
    interactions = standin.call("GET", "/_standin/host")["rooms"][0]["interactions"]
    assert [(entry["type"], entry["id"]) for entry in interactions] == [
        ("sit.request", "sofa-right"), ("sit.request", "sofa-right"), ("sit.release", "sofa-right")]
